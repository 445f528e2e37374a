// Named code pages into the ANSI page (see cpnamed.h).
#include "base/cpnamed.h"

#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <vector>

#include "base/codepage.h"

namespace {

// The name folded for comparison: upper case, without blanks, '-' and '_'.
std::string folded(std::string_view name) {
    // Only the ASCII letters a-z are raised, by arithmetic and not by locale; digits, other
    // punctuation and high bytes pass as they are. "Windows-1252" becomes "WINDOWS1252".
    std::string out;
    for (char c : name) {
        if (c == ' ' || c == '-' || c == '_' || c == '\t') continue;
        out += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    }
    return out;
}

// The match is exact, so a listed name has to be in folded form, upper case without separators, or
// it is never found.
bool oneOf(const std::string &f, std::initializer_list<const char *> names) {
    for (const char *n : names)
        if (f == n) return true;
    return false;
}

// Adds the ANSI byte of a code point to out, counting a letter the page lacks.
void putAnsi(std::string &out, uint32_t cp, size_t &lost) {
    const unsigned char b = cCpFromUnicode(CodePage::Ansi, cp);
    // '?' is both a real character and the substitute, so it counts only when it came from another
    // code point: U+20AC gives byte 80 and no loss, U+0416 gives '?' and one loss.
    if (b == '?' && cp != '?') ++lost;
    out += static_cast<char>(b);
}

}  // namespace

// Owns one iconv descriptor. iconv_open reports failure as -1, so the same value marks a holder
// with nothing to close.
struct CpNamedDecoder::Iconv {
    iconv_t cd = reinterpret_cast<iconv_t>(-1);
    ~Iconv() {
        if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
    }
};

CpNamedDecoder::CpNamedDecoder() = default;
// Defined here because destroying the unique_ptr needs the complete Iconv type, which the header
// only declares.
CpNamedDecoder::~CpNamedDecoder() = default;

// Also true before the first open(), since kind_ starts as Ansi.
bool CpNamedDecoder::isAnsi() const { return kind_ == Kind::Ansi; }

bool CpNamedDecoder::open(std::string_view name) {
    std::string f = folded(name);
    // Windows and dBASE spellings of a page number: "ANSI1252", "WINDOWS1252", "CP1252",
    // "1252"; MapInfo's "WindowsLatin1" and "CodePage865" likewise.
    for (const char *prefix : {"ANSI", "WINDOWS", "CODEPAGE", "CP", "IBM", "MS"}) {
        const std::string p(prefix);
        // A prefix goes only when nothing but digits follows: "IBM850" becomes "850" and later
        // "CP850", while "WINDOWSLATIN1" stays whole and is matched by name below.
        if (f.size() > p.size() && f.compare(0, p.size(), p) == 0 &&
            f.find_first_not_of("0123456789", p.size()) == std::string::npos) {
            f.erase(0, p.size());
            break;
        }
    }
    if (oneOf(f, {"1252", "WINDOWSLATIN1", "WINLATIN1"})) {
        kind_ = Kind::Ansi;
        name_ = "CP1252";
    } else if (oneOf(f, {"865", "DOSNORDIC"})) {
        kind_ = Kind::Oem;
        name_ = "CP865";
    } else if (oneOf(f, {"UTF8", "65001"})) {
        kind_ = Kind::Utf8;
        name_ = "UTF-8";
    } else {
        // iconv's own spelling: a bare number is a Windows or DOS page, an ISO page is
        // "ISO-8859-n".
        std::string iconvName;
        if (!f.empty() && f.find_first_not_of("0123456789") == std::string::npos)
            iconvName = "CP" + f;
        else if (f.rfind("ISO8859", 0) == 0 && f.size() > 7)
            iconvName = "ISO-8859-" + f.substr(7);
        else if (f.rfind("8859", 0) == 0 && f.size() > 4)
            iconvName = "ISO-8859-" + f.substr(4);
        else
            iconvName = std::string(name);
        auto conv = std::make_unique<Iconv>();
        // The target comes first. UTF-32LE gives four bytes per code point in a fixed order and no
        // byte-order mark, which toUnicode relies on.
        conv->cd = iconv_open("UTF-32LE", iconvName.c_str());
        // No member has changed yet, so after a failure the former page, name, descriptor and
        // count stay in use.
        if (conv->cd == reinterpret_cast<iconv_t>(-1)) return false;
        kind_ = Kind::Iconv;
        name_ = iconvName;
        iconv_ = std::move(conv);
        lost_ = 0;
        return true;
    }
    // The table pages need no descriptor, so one left by an earlier page is closed.
    iconv_.reset();
    lost_ = 0;
    return true;
}

std::string CpNamedDecoder::toAnsi(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    switch (kind_) {
    case Kind::Ansi:
        out.assign(text);
        return out;
    case Kind::Oem:
        for (unsigned char c : text) putAnsi(out, uCpToUnicode(CodePage::Oem, c), lost_);
        return out;
    case Kind::Utf8:
        return strCpUtf8ToAnsiCounted(text, lost_);
    case Kind::Iconv:
        break;
    }
    // toUnicode has already counted undecodable input and put '?' there; putAnsi does not count a
    // '?' it is given, so no loss counts twice.
    for (char32_t c : toUnicode(text)) putAnsi(out, c, lost_);
    return out;
}

std::u32string CpNamedDecoder::toUnicode(std::string_view text) {
    std::u32string out;
    out.reserve(text.size());
    switch (kind_) {
    case Kind::Ansi:
    case Kind::Oem:
        for (unsigned char c : text) out.push_back(uCpToUnicode(kind_ == Kind::Ansi ? CodePage::Ansi : CodePage::Oem, c));
        return out;
    case Kind::Utf8:
        for (size_t pos = 0; pos < text.size();) out.push_back(uCpUtf8Decode(text, pos));
        return out;
    case Kind::Iconv:
        break;
    }
    // Clears any shift state an earlier call left in the descriptor, so each text is decoded from
    // the initial state.
    iconv(iconv_->cd, nullptr, nullptr, nullptr, nullptr);
    std::vector<char> buf(4 * text.size() + 16);
    char *in = const_cast<char *>(text.data());
    size_t inLeft = text.size();
    while (inLeft > 0) {
        char *o = buf.data();
        size_t oLeft = buf.size();
        // iconv moves in and inLeft past what it consumed even when it stops early, so the output
        // is collected before the error is looked at. E2BIG only means a full buffer: the next
        // pass refills it from the same place.
        const size_t r = iconv(iconv_->cd, &in, &inLeft, &o, &oLeft);
        const size_t produced = (buf.size() - oLeft) / 4;
        for (size_t i = 0; i < produced; ++i) {
            const unsigned char *q = reinterpret_cast<const unsigned char *>(buf.data()) + 4 * i;
            out.push_back(char32_t(q[0]) | char32_t(q[1]) << 8 | char32_t(q[2]) << 16 | char32_t(q[3]) << 24);
        }
        if (r == static_cast<size_t>(-1) && errno != E2BIG) {
            // A byte the page does not define, or a sequence cut at the end: one '?'.
            out.push_back(U'?');
            ++lost_;
            // Stepping over one byte guarantees progress; without it the same error would repeat
            // forever.
            ++in;
            --inLeft;
            iconv(iconv_->cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    return out;
}

std::string strCpUtf8ToAnsiCounted(std::string_view utf8, size_t &lost) {
    std::string out;
    out.reserve(utf8.size());
    size_t pos = 0;
    // The run may be empty, but the decoder then takes at least one byte, so the loop ends. Bytes
    // 61 C3 A9 62 copy 61, turn C3 A9 into E9 and copy 62.
    while (pos < utf8.size()) {
        const size_t run = uCpAsciiRunEnd(utf8, pos);
        out.append(utf8.data() + pos, run - pos);
        pos = run;
        if (pos < utf8.size()) putAnsi(out, uCpUtf8Decode(utf8, pos), lost);
    }
    return out;
}
