// DWG bit codes (see dwg_bits.h).
#include "platform/cadkit/dwg/dwg_bits.h"

#include <cstring>

namespace {

// Decodes the packed values of a DWG bit stream and computes the format's checksum. The simple
// codes end in bits(), which has need() check the remaining length before it touches the buffer
// and then moves the shared position pos_; the compound codes are built from the simple ones.
// Values carry no tags, so calls must follow the stored order exactly: one wrong code shifts
// whatever is read after it. Damaged input ends in DwgBitsError, with the position left where the
// last complete read put it.
[[noreturn]] void fail(const char *what) { throw DwgBitsError(what); }

// A colour's 32-bit value: its top byte says how it is given (0xC2 by RGB, 0xC3 by
// index, 0xC0 by layer, 0xC1 by block).
void setMethod(DwgColor &c, uint32_t value) {
    // Another top byte leaves the colour as the caller filled it. 0xC2FF0000 sets rgb to 0xFF0000
    // and keeps the index; 0xC3000005 sets the index to 5.
    switch (value >> 24) {
    case 0xC2:
        c.hasRgb = true;
        c.rgb = value & 0xFFFFFF;
        break;
    case 0xC3: c.index = static_cast<int>(value & 0xFF); break;
    case 0xC0: c.index = 256; break;
    case 0xC1: c.index = 0; break;
    default: break;
    }
}

// The checksum table of the format's 16-bit CRC (polynomial 0xA001, reflected).
struct Crc8Table {
    uint16_t v[256];
    Crc8Table() {
        for (unsigned i = 0; i < 256; ++i) {
            uint16_t c = static_cast<uint16_t>(i);
            for (int k = 0; k < 8; ++k) c = (c & 1) ? static_cast<uint16_t>((c >> 1) ^ 0xA001) : static_cast<uint16_t>(c >> 1);
            v[i] = c;
        }
    }
};

}  // namespace

uint64_t DwgHandleRef::absolute(uint64_t self) const {
    switch (code) {
    // Codes 6 and 8 ignore value. With self 0x50, code 6 gives 0x51, and code 0xC with value 3
    // gives 0x4D.
    case 0x6: return self + 1;
    case 0x8: return self - 1;
    case 0xA: return self + value;
    case 0xC: return self - value;
    default: return value;
    }
}

void DwgBits::seek(uint64_t bit) {
    if (bit > end_) fail("position beyond the end of its data");
    pos_ = bit;
}

void DwgBits::setEnd(uint64_t bit) {
    // The limit is the buffer, not the old end, so the end can move up as well as down. pos_ stays
    // put and may then lie past end_.
    if (bit > static_cast<uint64_t>(size_) * 8) fail("data end beyond its buffer");
    end_ = bit;
}

void DwgBits::need(uint64_t n) const {
    // pos_ is compared first because end_ - pos_ would wrap to a huge number once setEnd() or
    // alignByte() has left the position past the end.
    if (pos_ > end_ || n > end_ - pos_) fail("read past the end of its data");
}

uint64_t DwgBits::bits(unsigned n) {
    need(n);
    uint64_t v = 0;
    // Whole bytes when aligned, bit by bit across the edges otherwise.
    while (n > 0) {
        const unsigned off = static_cast<unsigned>(pos_ & 7);
        const uint8_t byte = data_[pos_ >> 3];
        const unsigned avail = 8 - off;
        const unsigned take = n < avail ? n : avail;
        const unsigned shift = avail - take;
        // Example: at bit offset 6 with n = 4, two bits come from the low end of this byte, then
        // two from the top of the next.
        v = (v << take) | ((byte >> shift) & ((1u << take) - 1));
        pos_ += take;
        n -= take;
    }
    return v;
}

bool DwgBits::B() { return bits(1) != 0; }
unsigned DwgBits::BB() { return static_cast<unsigned>(bits(2)); }

unsigned DwgBits::B3() {
    unsigned v = 0;
    for (int i = 0; i < 3; ++i) {
        const bool b = B();
        v = (v << 1) | (b ? 1u : 0u);
        // A zero bit ends the code, so the results are 0 (bits 0), 2 (10), 6 (110) and 7 (111).
        if (!b) break;
    }
    return v;
}

uint8_t DwgBits::RC() { return static_cast<uint8_t>(bits(8)); }

int16_t DwgBits::RS() {
    const unsigned lo = RC();
    const unsigned hi = RC();
    return static_cast<int16_t>(static_cast<uint16_t>(lo | hi << 8));
}

int32_t DwgBits::RL() {
    uint32_t v = 0;
    // Bytes come least significant first although the bits inside a byte run from the top down: 01
    // 02 00 00 gives 513.
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(RC()) << (8 * i);
    return static_cast<int32_t>(v);
}

double DwgBits::RD() {
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v |= static_cast<uint64_t>(RC()) << (8 * i);
    double d;
    std::memcpy(&d, &v, sizeof d);
    return d;
}

int16_t DwgBits::BS() {
    switch (BB()) {
    case 0: return RS();
    case 1: return RC();
    case 2: return 0;
    default: return 256;
    }
}

int32_t DwgBits::BL() {
    switch (BB()) {
    case 0: return RL();
    case 1: return RC();
    case 2: return 0;
    default: fail("bit long with the unused prefix 11");
    }
}

uint64_t DwgBits::BLL() {
    // Three bits give the number of bytes that follow.
    const unsigned n = static_cast<unsigned>(bits(3));
    uint64_t v = 0;
    for (unsigned i = 0; i < n; ++i) v |= static_cast<uint64_t>(RC()) << (8 * i);
    return v;
}

double DwgBits::BD() {
    switch (BB()) {
    case 0: return RD();
    case 1: return 1.0;
    case 2: return 0.0;
    default: fail("bit double with the unused prefix 11");
    }
}

double DwgBits::DD(double byDefault) {
    const unsigned code = BB();
    if (code == 0) return byDefault;
    if (code == 3) return RD();
    // The default's bytes are patched in place, b[0] being the lowest on a little-endian host.
    // Code 1 replaces the low four; code 2 replaces six, with bytes 4 and 5 stored ahead of 0 to
    // 3.
    uint8_t b[8];
    std::memcpy(b, &byDefault, 8);
    if (code == 1) {
        for (int i = 0; i < 4; ++i) b[i] = RC();
    } else {
        b[4] = RC();
        b[5] = RC();
        for (int i = 0; i < 4; ++i) b[i] = RC();
    }
    double d;
    std::memcpy(&d, b, 8);
    return d;
}

double DwgBits::BT() {
    if (version_ < kDwgR2000) return BD();
    return B() ? 0.0 : BD();
}

void DwgBits::BE(double &x, double &y, double &z) {
    // The release is tested first so that no flag bit is consumed before R2000.
    if (version_ >= kDwgR2000 && B()) {
        x = 0;
        y = 0;
        z = 1;
        return;
    }
    x = BD();
    y = BD();
    z = BD();
}

uint64_t DwgBits::MC() {
    uint64_t v = 0;
    for (unsigned shift = 0;; shift += 7) {
        const uint8_t c = RC();
        // The guard avoids a shift by 64 or more, which C++ leaves undefined.
        if (shift < 64) v |= static_cast<uint64_t>(c & 0x7F) << shift;
        if (!(c & 0x80)) return v;
        if (shift > 63) fail("modular char longer than ten bytes");
    }
}

int64_t DwgBits::MCSigned() {
    uint64_t v = 0;
    for (unsigned shift = 0;; shift += 7) {
        const uint8_t c = RC();
        if (!(c & 0x80)) {
            // The last byte holds six bits of the value and the sign.
            if (shift < 64) v |= static_cast<uint64_t>(c & 0x3F) << shift;
            const int64_t m = static_cast<int64_t>(v & 0x3FFFFFFFFFFFFFFFULL);
            // Example: 85 41 gives 5, then 1 << 7 = 128, and the 0x40 bit makes it -133.
            return (c & 0x40) ? -m : m;
        }
        if (shift < 64) v |= static_cast<uint64_t>(c & 0x7F) << shift;
        if (shift > 63) fail("modular char longer than ten bytes");
    }
}

uint32_t DwgBits::MS() {
    uint32_t v = 0;
    for (unsigned shift = 0;; shift += 15) {
        const uint16_t w = static_cast<uint16_t>(RS());
        if (shift < 32) v |= static_cast<uint32_t>(w & 0x7FFF) << shift;
        if (!(w & 0x8000)) return v;
        if (shift > 30) fail("modular short longer than three words");
    }
}

DwgHandleRef DwgBits::H() {
    DwgHandleRef h;
    const uint8_t head = RC();
    h.code = head >> 4;
    const unsigned counter = head & 0x0F;
    if (counter > 8) fail("handle longer than eight bytes");
    // The value is stored high byte first, unlike RL(): 42 01 2C is code 4 with value 300. A
    // counter of 0 leaves the value 0.
    for (unsigned i = 0; i < counter; ++i) h.value = (h.value << 8) | RC();
    return h;
}

int DwgBits::OT() {
    if (version_ < kDwgR2010) return static_cast<uint16_t>(BS());
    switch (BB()) {
    case 0: return RC();
    case 1: return RC() + 0x1F0;
    default: return static_cast<uint16_t>(RS());
    }
}

DwgColor DwgBits::CMC(DwgBits *strings) {
    DwgColor c;
    c.index = BS();
    if (version_ < kDwgR2004) return c;
    setMethod(c, static_cast<uint32_t>(BL()));
    const uint8_t flags = RC();
    // The names are dropped, but they must be read so that the stream holding them stands at its
    // next text.
    DwgBits &names = strings ? *strings : *this;
    if (flags & 1) names.TV();  // colour name
    if (flags & 2) names.TV();  // book name
    return c;
}

DwgColor DwgBits::ENC() {
    if (version_ < kDwgR2004) return CMC();
    DwgColor c;
    const uint16_t v = static_cast<uint16_t>(BS());
    c.index = v & 0x1FF;
    // A colour of a colour book (0x4000, with 0x8000) keeps its RGB in the book colour
    // object it refers to; only a plain true colour stores it here.
    if (v & 0x4000) {
        c.hasBook = true;
    } else if (v & 0x8000) {
        setMethod(c, static_cast<uint32_t>(BL()));
    }
    if (v & 0x2000) BL();  // transparency
    return c;
}

std::string DwgBits::bytes(size_t n) {
    // Checking before the string is allocated keeps a damaged length from asking for memory the
    // stream could never fill.
    need(static_cast<uint64_t>(n) * 8);
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(RC());
    return s;
}

std::string DwgBits::T() {
    const int n = static_cast<uint16_t>(BS());
    return bytes(static_cast<size_t>(n));
}

std::string DwgBits::TU() {
    const int n = static_cast<uint16_t>(BS());
    return bytes(static_cast<size_t>(n) * 2);
}

uint16_t dwgCrc8(uint16_t seed, const uint8_t *data, size_t size) {
    static const Crc8Table table;
    uint16_t dx = seed;
    for (size_t i = 0; i < size; ++i) {
        // The low byte of the running sum picks the table entry. An earlier result passed as seed
        // continues the sum over a further block, and size 0 returns the seed.
        const uint8_t al = static_cast<uint8_t>(data[i] ^ (dx & 0xFF));
        dx = static_cast<uint16_t>((dx >> 8) ^ table.v[al]);
    }
    return dx;
}

bool dwgStringStreamStart(const DwgBits &in, uint64_t endBit, uint64_t &start) {
    if (endBit == 0) return false;
    // Works on a copy, so the caller's position and end do not move.
    DwgBits r = in;
    r.setEnd(endBit);
    r.seek(endBit - 1);
    if (!r.B()) return false;
    if (endBit < 17) throw DwgBitsError("string stream size before the start of its data");
    // Example: with endBit 1000 the flag is bit 999 and the size starts at 983; a size of 200 puts
    // the start at 783.
    uint64_t at = endBit - 17;
    r.seek(at);
    uint64_t size = static_cast<uint16_t>(r.RS());
    if (size & 0x8000) {
        if (at < 16) throw DwgBitsError("string stream size before the start of its data");
        at -= 16;
        r.seek(at);
        const uint64_t hi = static_cast<uint16_t>(r.RS());
        // The top bit of the first word only announces a second one, which supplies the bits from
        // 15 up.
        size = (size & 0x7FFF) | (hi << 15);
    }
    if (size > at) throw DwgBitsError("string stream larger than its data");
    start = at - size;
    return true;
}
