// DXF groups from ASCII and binary files (see dxf_groups.h).
#include "platform/cadkit/dxf/dxf_groups.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/cadkit/odrx.h"

namespace cadkit_dxf {

namespace {

// The largest group code the format defines.
constexpr int kMaxCode = 1071;

// Throws OdError rather than Bad or Cut. Loader::run() catches only Cut, so this error leaves it
// and the whole file is refused.
[[noreturn]] void broken(const std::string &where, const std::string &what) {
    throw OdError(eMalformedDxf, OdString::fromAnsi("Malformed DXF file, " + where + ": " + what));
}

// How a binary file stores the value of a group code.
enum class Stored { Text, Double, Int16, Int32, Int64, Byte, Chunk };

bool in(int code, int first, int last) { return code >= first && code <= last; }

// Decides how many bytes decodeBinary takes for a value, so a wrong class would make it read the
// next group code from the middle of a value. The ranges don't overlap, so the order of the tests
// is free. A code in no range, such as 5 or 330, is a zero-terminated text.
Stored storedAs(int code) {
    if (in(code, 310, 319) || code == 1004) return Stored::Chunk;
    if (in(code, 290, 299)) return Stored::Byte;
    if (in(code, 60, 79) || in(code, 170, 179) || in(code, 270, 289) || in(code, 370, 389) || in(code, 400, 409) ||
        in(code, 1060, 1070))
        return Stored::Int16;
    if (in(code, 90, 99) || in(code, 420, 429) || in(code, 440, 459) || code == 1071) return Stored::Int32;
    if (in(code, 160, 169)) return Stored::Int64;
    if (in(code, 10, 59) || in(code, 110, 149) || in(code, 210, 239) || in(code, 460, 469) || in(code, 1010, 1059))
        return Stored::Double;
    return Stored::Text;
}

// Starts at the highest byte and shifts down to the lowest: the bytes 2F 04 give 0x04, then
// 0x042F, which is 1071. The result is unsigned; callers cast it to the stored width to get the
// sign back.
uint64_t littleEndian(const unsigned char *p, int bytes) {
    uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | p[i];
    return v;
}

}  // namespace

// Strips blanks and tabs only, as readLine has already dropped the line ending. The result is a
// view into the same characters, and an all-blank input gives an empty one.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

GroupReader::GroupReader(std::string_view data) : data_(data) {
    // substr shortens its count at the end of the data, so a file shorter than the sentinel just
    // compares unequal and is read as ASCII.
    binary_ = data.substr(0, kBinarySentinel.size()) == kBinarySentinel;
    if (binary_) decodeBinary();
}

// Turns the whole binary body into groups_ up front. It doesn't throw when the data stops making
// sense: it records the place in binaryCut_, and next() raises the Cut once the groups before it
// have been handed out.
void GroupReader::decodeBinary() {
    const auto *bytes = reinterpret_cast<const unsigned char *>(data_.data());
    const size_t size = data_.size();
    size_t p = kBinarySentinel.size();
    // The first group is group 0 with a text: a zero byte after the first code byte
    // means codes of two bytes (R13 and later), a letter means codes of one (R12).
    const bool wide = p + 1 < size && bytes[p + 1] == 0;
    while (p < size) {
        const size_t start = p;
        int code = 0;
        if (wide) {
            if (p + 2 > size) break;
            code = static_cast<int>(littleEndian(bytes + p, 2));
            p += 2;
        } else if (bytes[p] == 255) {
            // The escape byte and the two code bytes must all be there: FF 2F 04 is code 1071.
            if (p + 3 > size) break;
            code = static_cast<int>(littleEndian(bytes + p + 1, 2));
            p += 3;
        } else {
            code = bytes[p++];
        }
        if (code > kMaxCode) {
            // The bytes lost their pairing here: what came before is kept, as before a cut.
            binaryCut_ = static_cast<int>(start);
            binaryCutWhat_ = "bad group code " + std::to_string(code);
            return;
        }
        std::string text;
        // Tests that n more bytes exist from the current p. Each case asks before it reads or
        // advances, so p never passes size.
        auto need = [&](size_t n) { return p + n <= size; };
        bool complete = true;
        switch (storedAs(code)) {
        case Stored::Text: {
            const void *zero = std::memchr(bytes + p, 0, size - p);
            if (!zero) {
                complete = false;
                break;
            }
            const size_t end = static_cast<size_t>(static_cast<const unsigned char *>(zero) - bytes);
            text.assign(data_.substr(p, end - p));
            // Steps over the terminating zero, which is not part of the text.
            p = end + 1;
            break;
        }
        case Stored::Double: {
            if (!(complete = need(8))) break;
            const uint64_t bits = littleEndian(bytes + p, 8);
            double d;
            std::memcpy(&d, &bits, sizeof d);
            char buf[40];
            std::snprintf(buf, sizeof buf, "%.17g", d);
            text = buf;
            p += 8;
            break;
        }
        case Stored::Int16:
            if (!(complete = need(2))) break;
            // The cast to the signed width restores negative values: FF FF is 65535 unsigned and
            // becomes "-1".
            text = std::to_string(static_cast<int16_t>(littleEndian(bytes + p, 2)));
            p += 2;
            break;
        case Stored::Int32:
            if (!(complete = need(4))) break;
            text = std::to_string(static_cast<int32_t>(littleEndian(bytes + p, 4)));
            p += 4;
            break;
        case Stored::Int64:
            if (!(complete = need(8))) break;
            text = std::to_string(static_cast<int64_t>(littleEndian(bytes + p, 8)));
            p += 8;
            break;
        case Stored::Byte:
            if (!(complete = need(1))) break;
            text = std::to_string(bytes[p]);
            p += 1;
            break;
        case Stored::Chunk: {
            // The length byte is known to exist before it is read, because && stops at the first
            // failure. The second test covers that byte and the data after it.
            if (!(complete = need(1) && need(1 + bytes[p]))) break;
            const size_t n = bytes[p++];
            static const char kHex[] = "0123456789ABCDEF";
            // Two hex digits per byte, high half first: a length of 3 with 01 AB FF gives
            // "01ABFF".
            for (size_t i = 0; i < n; ++i) {
                text.push_back(kHex[bytes[p + i] >> 4]);
                text.push_back(kHex[bytes[p + i] & 15]);
            }
            p += n;
            break;
        }
        }
        // The unfinished group is dropped and the cut is placed at its first byte, not where its
        // value ran out.
        if (!complete) {
            binaryCut_ = static_cast<int>(start);
            binaryCutWhat_ = "the data ends inside a group";
            return;
        }
        // The group's value is a view into the stored string. A deque leaves its elements in place
        // when it grows at the end, so earlier views stay valid; a vector would move the strings,
        // and short ones carry their characters inside the object.
        texts_.push_back(std::move(text));
        groups_.push_back({code, texts_.back(), static_cast<int>(start)});
    }
    // Bytes remain here only if the loop broke off inside a group code; a complete file ends with
    // p equal to size.
    if (p < size) {
        binaryCut_ = static_cast<int>(p);
        binaryCutWhat_ = "the data ends inside a group";
    }
}

// Returns the next line without its ending. A last line with no ending still counts, while an
// ending at the very end of the data starts no further empty line.
bool GroupReader::readLine(std::string_view &out) {
    const size_t size = data_.size();
    if (pos_ >= size) return false;
    const char *const base = data_.data();
    const char *p = base + pos_, *const stop = base + size;
    while (p < stop && *p != '\n' && *p != '\r') ++p;
    out = std::string_view(base + pos_, static_cast<size_t>(p - (base + pos_)));
    // CR LF, LF or CR ends the line.
    if (p < stop) p += *p == '\r' && p + 1 < stop && p[1] == '\n' ? 2 : 1;
    pos_ = static_cast<size_t>(p - base);
    ++line_;
    return true;
}

bool GroupReader::next(Group &g) {
    // An unread group comes first in both forms. Neither next_ nor line_ was moved back for it, so
    // reading then goes on after it.
    if (peeked_) {
        g = peek_;
        peeked_ = false;
        return true;
    }
    if (binary_) {
        if (next_ < groups_.size()) {
            g = groups_[next_++];
            return true;
        }
        // Reached only after all decoded groups are delivered, so the caller keeps everything
        // before the damage. Calling again throws again.
        if (binaryCut_ >= 0) throw Cut{binaryCut_, binaryCutWhat_};
        return false;
    }
    std::string_view codeLine;
    const int codeNo = line_ + 1;
    if (!readLine(codeLine)) return false;
    std::string_view c = trim(codeLine);
    // A blank line at the very end is no group.
    if (c.empty() && pos_ >= data_.size()) return false;
    int code = 0;
    auto [p, ec] = std::from_chars(c.data(), c.data() + c.size(), code);
    if (ec != std::errc() || p != c.data() + c.size() || code < 0 || code > kMaxCode) {
        // A code that doesn't parse on the last line is taken for a truncated file, and what was
        // read stays. With more data behind it, the code and value lines are out of step and the
        // file is refused.
        if (pos_ >= data_.size()) throw Cut{codeNo, "the last line is cut"};
        broken(where(codeNo), "bad group code '" + std::string(c.substr(0, 40)) + "'");
    }
    std::string_view value;
    if (!readLine(value)) throw Cut{codeNo, "group code " + std::to_string(code) + " has no value"};
    g = {code, value, codeNo};
    return true;
}

// There is one slot: a second unread before the next call of next() would replace the first group.
// Loader::readRecord uses it to give back the group 0 that starts the following record.
void GroupReader::unread(const Group &g) {
    peek_ = g;
    peeked_ = true;
}

std::string GroupReader::where(int at) const {
    return (binary_ ? "byte " : "line ") + std::to_string(at);
}

namespace {

// A plain decimal ("-123.4560", at most 19 digits, no exponent) whose digits make an
// integer below 2^53 and whose fraction has at most 22 digits: the one division of two
// exact doubles, rounded as the full conversion rounds it. False for anything else.
bool plainDecimal(std::string_view v, double &out) {
    static constexpr double kTens[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                       1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    size_t i = 0;
    const bool negative = !v.empty() && v[0] == '-';
    if (negative) ++i;
    uint64_t digits = 0;
    // A fraction of -1 means no point has been seen yet. A second point then fails the digit test
    // below and ends in false.
    int count = 0, fraction = -1;
    for (; i < v.size(); ++i) {
        const char c = v[i];
        if (c == '.' && fraction < 0) {
            fraction = 0;
            continue;
        }
        // Leading zeros count towards the 19 digits too. The limit keeps the sum below 10^19,
        // which fits in 64 bits without overflow.
        if (c < '0' || c > '9' || ++count > 19) return false;
        digits = digits * 10 + static_cast<uint64_t>(c - '0');
        if (fraction >= 0) ++fraction;
    }
    if (count == 0 || digits >= (uint64_t{1} << 53) || fraction > 22) return false;
    // "-123.4560" arrives as digits 1234560 with fraction 4, so 1234560 / 1e4 gives 123.456, and
    // the sign is put on afterwards.
    const double d = fraction > 0 ? static_cast<double>(digits) / kTens[fraction] : static_cast<double>(digits);
    out = negative ? -d : d;
    return true;
}

}  // namespace

double toDouble(const GroupReader &in, const Group &g) {
    std::string_view v = trim(g.value);
    // std::from_chars accepts no leading plus sign, so it is removed first.
    if (!v.empty() && v.front() == '+') v.remove_prefix(1);
    double d = 0;
    if (plainDecimal(v, d)) return d;
    auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), d);
    // The whole text must be used up, so "1.5x" is refused. from_chars also accepts "inf" and
    // "nan", which the finite test turns away.
    if (ec != std::errc() || p != v.data() + v.size() || !std::isfinite(d))
        throw Bad{g.at, "the value '" + std::string(v.substr(0, 40)) + "' of group " + std::to_string(g.code) +
                            " at " + in.where(in.binary() ? g.at : g.at + 1) + " is no number"};
    return d;
}

long long toInt(const GroupReader &in, const Group &g) {
    std::string_view v = trim(g.value);
    if (!v.empty() && v.front() == '+') v.remove_prefix(1);
    long long i = 0;
    auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), i);
    // "1.0" stops at the point and lands here, as does a number too large for long long.
    if (ec != std::errc() || p != v.data() + v.size()) {
        // Some writers put integer groups as "1.0".
        const double d = toDouble(in, g);
        // Up to 9e15, just below 2^53, a double holds every integer exactly, so the cast loses
        // nothing: "1.0" gives 1, while "1.5" throws Bad.
        if (d != std::floor(d) || std::fabs(d) > 9e15)
            throw Bad{g.at, "the value '" + std::string(v.substr(0, 40)) + "' of group " + std::to_string(g.code) +
                                " at " + in.where(in.binary() ? g.at : g.at + 1) + " is no integer"};
        return static_cast<long long>(d);
    }
    return i;
}

uint64_t toHandle(const GroupReader &in, const Group &g) {
    std::string_view v = trim(g.value);
    uint64_t h = 0;
    auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), h, 16);
    // Empty text, a "0x" prefix, a minus sign or a value beyond 64 bits all end here. In ASCII
    // files the message names the line after g.at, where the value stands.
    if (ec != std::errc() || p != v.data() + v.size())
        throw Bad{g.at, "the handle '" + std::string(v.substr(0, 40)) + "' at " +
                            in.where(in.binary() ? g.at : g.at + 1) + " is no hexadecimal number"};
    return h;
}

}  // namespace cadkit_dxf
