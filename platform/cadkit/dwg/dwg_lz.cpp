// The LZ77 variants of DWG files (see dwg_lz.h).
#include "platform/cadkit/dwg/dwg_lz.h"

#include <algorithm>
#include <array>

#include "platform/cadkit/dwg/dwg_r2004.h"

namespace {

// The input of one block, read front to back; running past its end is an error.
class Input {
public:
    Input(std::string_view src, const std::string &where) : src_(src), where_(where) {}
    bool atEnd() const { return pos_ >= src_.size(); }
    size_t pos() const { return pos_; }
    uint8_t peek() const {
        if (atEnd()) short_();
        return static_cast<uint8_t>(src_[pos_]);
    }
    uint8_t byte() {
        uint8_t b = peek();
        ++pos_;
        return b;
    }
    // The next n bytes, which must be there.
    std::string_view take(size_t n) {
        if (n > src_.size() - pos_) short_();
        std::string_view s = src_.substr(pos_, n);
        pos_ += n;
        return s;
    }

private:
    [[noreturn]] void short_() const { dwgMalformed(where_, "compressed data ends inside an instruction"); }

    std::string_view src_;
    const std::string &where_;
    size_t pos_ = 0;
};

// The output of one block, bounded by its capacity.
class Output {
public:
    Output(std::vector<uint8_t> &out, size_t capacity, const std::string &where)
        : out_(out), capacity_(capacity), where_(where) {
        out_.clear();
    }
    size_t size() const { return out_.size(); }
    void room(uint64_t n) const {
        if (n > capacity_ - out_.size()) dwgMalformed(where_, "compressed data unpacks to more than the " +
                                                          std::to_string(capacity_) + " bytes it may hold");
    }
    void literal(std::string_view bytes) {
        room(bytes.size());
        out_.insert(out_.end(), bytes.begin(), bytes.end());
    }
    // n bytes from distance bytes back; the copy may overlap what it writes.
    void backReference(uint64_t distance, uint64_t n) {
        if (distance == 0 || distance > out_.size())
            dwgMalformed(where_, "compressed data refers to " + std::to_string(distance) + " bytes back at output offset " +
                                     std::to_string(out_.size()));
        room(n);
        const size_t at = out_.size();
        out_.resize(at + static_cast<size_t>(n));
        uint8_t *to = out_.data() + at;
        const uint8_t *from = to - distance;
        for (uint64_t i = 0; i < n; ++i) to[i] = from[i];  // byte by byte: the ranges may overlap
    }
    std::vector<uint8_t> &bytes() { return out_; }

private:
    std::vector<uint8_t> &out_;
    size_t capacity_;
    const std::string &where_;
};

// ---- R2004 ------------------------------------------------------------------------------

// A literal run's length: 0x01-0x0F give 4-18, a byte with a high nibble is no length
// (run of 0; the byte is the next instruction and stays), 0x00 starts a sum of 0x0F plus
// 0xFF for each further 0x00 and the first non-zero byte.
uint64_t literalLength2004(Input &in) {
    uint8_t b = in.peek();
    if (b & 0xF0) return 0;
    in.byte();
    if (b != 0) return b + 3u;
    uint64_t total = 0x0F;
    for (;;) {
        b = in.byte();
        if (b != 0) return total + b + 3;
        total += 0xFF;
    }
}

// A long length: a non-zero byte as is, else 0xFF plus 0xFF for each further 0x00 and the
// first non-zero byte.
uint64_t longLength2004(Input &in) {
    uint8_t b = in.byte();
    if (b != 0) return b;
    uint64_t total = 0xFF;
    for (;;) {
        b = in.byte();
        if (b != 0) return total + b;
        total += 0xFF;
    }
}

}  // namespace

void dwgDecompressR2004(std::string_view src, size_t capacity, std::vector<uint8_t> &out, const std::string &where) {
    Input in(src, where);
    Output o(out, capacity, where);
    o.literal(in.take(literalLength2004(in)));
    for (;;) {
        uint8_t op = in.byte();
        if (op == 0x11) return;
        uint64_t count = 0, offset = 0, literal = 0;
        // The two-byte offset: 14 bits of offset and a literal count of 0-3 in its low bits.
        auto twoByte = [&] {
            uint8_t first = in.byte();
            offset = first >> 2 | static_cast<uint64_t>(in.byte()) << 6;
            literal = first & 3;
        };
        if (op < 0x10) {
            dwgMalformed(where, "compressed data has the unknown instruction " + std::to_string(op) + " at offset " +
                                    std::to_string(in.pos() - 1));
        } else if (op < 0x20) {  // far: 0x4000 bytes back and more
            count = op == 0x10 ? longLength2004(in) + 9 : (op & 0x0F) + 2u;
            twoByte();
            offset += 0x3FFF;
        } else if (op < 0x40) {
            count = op == 0x20 ? longLength2004(in) + 0x21 : op - 0x1Eu;
            twoByte();
        } else {  // near: count and offset in this byte and the next
            count = (op >> 4) - 1u;
            offset = static_cast<uint64_t>(in.byte()) << 2 | (op & 0x0C) >> 2;
            literal = op & 3;
        }
        if (literal == 0) literal = literalLength2004(in);
        // The offset counts from the last byte written: 0 repeats it.
        o.backReference(offset + 1, count);
        o.literal(in.take(literal));
    }
}

// ---- R2007 ------------------------------------------------------------------------------

namespace {

// Literal runs of R2007 store their bytes in a shuffled order: a run is taken in pieces
// of 32 bytes and a rest of 1-31, and a piece of n bytes is put together from smaller
// pieces of the stored bytes, each at its offset in the stored piece and itself shuffled
// the same way (pieces of 1 byte and of 4 keep their order). The table gives for each n
// its pieces (count, offset) in output order.
struct Piece {
    uint8_t count, offset;
};
constexpr Piece kPieces[33][5] = {
    {},
    {{1, 0}},
    {{1, 1}, {1, 0}},
    {{1, 2}, {1, 1}, {1, 0}},
    {{1, 0}, {1, 1}, {1, 2}, {1, 3}},
    {{1, 4}, {4, 0}},
    {{1, 5}, {4, 1}, {1, 0}},
    {{2, 5}, {4, 1}, {1, 0}},
    {{4, 0}, {4, 4}},
    {{1, 8}, {8, 0}},
    {{1, 9}, {8, 1}, {1, 0}},
    {{2, 9}, {8, 1}, {1, 0}},
    {{4, 8}, {8, 0}},
    {{1, 12}, {4, 8}, {8, 0}},
    {{1, 13}, {4, 9}, {8, 1}, {1, 0}},
    {{2, 13}, {4, 9}, {8, 1}, {1, 0}},
    {{8, 8}, {8, 0}},
    {{8, 9}, {1, 8}, {8, 0}},
    {{1, 17}, {16, 1}, {1, 0}},
    {{3, 16}, {16, 0}},
    {{4, 16}, {16, 0}},
    {{1, 20}, {4, 16}, {16, 0}},
    {{2, 20}, {4, 16}, {16, 0}},
    {{3, 20}, {4, 16}, {16, 0}},
    {{8, 16}, {16, 0}},
    {{8, 17}, {1, 16}, {16, 0}},
    {{1, 25}, {8, 17}, {1, 16}, {16, 0}},
    {{2, 25}, {8, 17}, {1, 16}, {16, 0}},
    {{4, 24}, {8, 16}, {16, 0}},
    {{1, 28}, {4, 24}, {8, 16}, {16, 0}},
    {{2, 28}, {4, 24}, {8, 16}, {16, 0}},
    {{1, 30}, {4, 26}, {8, 18}, {16, 2}, {2, 0}},
    {{16, 16}, {16, 0}},
};

// For each piece size n, the stored offset of each output byte.
using Shuffle = std::array<std::array<uint8_t, 32>, 33>;

void expand(size_t n, uint8_t base, uint8_t *&to) {
    if (n == 1 || n == 4) {  // kept in order
        for (size_t i = 0; i < n; ++i) *to++ = static_cast<uint8_t>(base + i);
        return;
    }
    for (const Piece &p : kPieces[n]) {
        if (p.count == 0) break;
        expand(p.count, static_cast<uint8_t>(base + p.offset), to);
    }
}

const Shuffle &shuffle() {
    static const Shuffle table = [] {
        Shuffle t{};
        for (size_t n = 1; n <= 32; ++n) {
            uint8_t *to = t[n].data();
            expand(n, 0, to);
        }
        return t;
    }();
    return table;
}

void literal2007(Input &in, Output &o, uint64_t n) {
    std::string_view stored = in.take(n);
    o.room(n);
    const Shuffle &table = shuffle();
    std::vector<uint8_t> &out = o.bytes();
    const size_t start = out.size();
    out.resize(start + stored.size());
    uint8_t *to = out.data() + start;
    for (size_t at = 0; at < stored.size(); at += 32) {
        const size_t piece = std::min<size_t>(32, stored.size() - at);
        const uint8_t *order = table[piece].data();
        for (size_t i = 0; i < piece; ++i) *to++ = static_cast<uint8_t>(stored[at + order[i]]);
    }
}

// A literal run's length from its instruction byte: 8 more than the byte; 0x17 goes on
// with a byte and, after 0xFF, with 16-bit words while they are 0xFFFF.
uint64_t literalLength2007(Input &in, uint8_t op) {
    uint64_t length = op + 8u;
    if (length != 0x17) return length;
    uint64_t n = in.byte();
    length += n;
    if (n != 0xFF) return length;
    do {
        n = in.byte();
        n |= static_cast<uint64_t>(in.byte()) << 8;
        length += n;
    } while (n == 0xFFFF);
    return length;
}

// The back-reference that op starts: its distance and length; op becomes the instruction's
// last byte, whose low three bits are the length of the literal run after it.
void backReference2007(Input &in, uint8_t &op, uint64_t &distance, uint64_t &length) {
    switch (op >> 4) {
    case 0: {
        length = (op & 0x0F) + 0x13u;
        distance = in.byte();
        op = in.byte();
        length += (op >> 3) & 0x10;
        distance += ((op & 0x78u) << 5) + 1;
        break;
    }
    case 1: {
        length = (op & 0x0F) + 3u;
        distance = in.byte();
        op = in.byte();
        distance += ((op & 0xF8u) << 5) + 1;
        break;
    }
    case 2: {
        distance = in.byte();
        distance |= static_cast<uint64_t>(in.byte()) << 8;
        length = op & 7;
        if ((op & 8) == 0) {
            op = in.byte();
            length += op & 0xF8;
        } else {
            ++distance;
            length += static_cast<uint64_t>(in.byte()) << 3;
            op = in.byte();
            length += ((op & 0xF8u) << 8) + 0x100;
        }
        break;
    }
    default: {
        length = op >> 4;
        distance = op & 0x0F;
        op = in.byte();
        distance += ((op & 0xF8u) << 1) + 1;
        break;
    }
    }
}

}  // namespace

void dwgDecompressR2007(std::string_view src, size_t capacity, std::vector<uint8_t> &out, const std::string &where) {
    Input in(src, where);
    Output o(out, capacity, where);
    if (in.atEnd()) return;
    uint8_t op = in.peek();
    uint64_t length = 0;
    bool haveOp = false;  // op is a literal-run instruction already read
    if ((op >> 4) == 2) {  // a block may start with 0x2? and two bytes, then the first run's length
        in.take(3);
        length = in.byte() & 7;
    }
    while (!in.atEnd()) {
        if (length == 0) {
            if (!haveOp) op = in.byte();
            haveOp = false;
            length = literalLength2007(in, op);
        }
        literal2007(in, o, length);
        length = 0;
        if (in.atEnd()) break;
        // One or more back-references; the last one's low bits may give the next run's
        // length, else a byte with a high nibble of 0 starts the next run, and 0xF? is
        // escaped to mean the 0x0? back-reference.
        op = in.byte();
        for (;;) {
            uint64_t distance = 0, count = 0;
            backReference2007(in, op, distance, count);
            o.backReference(distance, count);
            length = op & 7;
            if (length != 0 || in.atEnd()) break;
            op = in.byte();
            if ((op >> 4) == 0) {
                haveOp = true;
                break;
            }
            if ((op >> 4) == 0x0F) op &= 0x0F;
        }
    }
    // A run length given by the last back-reference with no input left for it.
    if (length != 0 || haveOp) dwgMalformed(where, "compressed data ends before its last literal run");
}
