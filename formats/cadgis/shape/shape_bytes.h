// Byte helpers of the Shape engine: the big- and little-endian words and the
// little-endian doubles of the file layouts, at offsets into a byte buffer.
#pragma once

#include <cstdint>
#include <cstring>

namespace shapebytes {

// Each byte is widened to uint32_t before its shift, because a promoted int would have a first
// byte of 0x80 or more shifted into its sign bit. The bytes 00 00 27 0A give 9994.
inline int32_t getBe32(const unsigned char *p) {
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
                                static_cast<uint32_t>(p[2]) << 8 | static_cast<uint32_t>(p[3]));
}

inline int32_t getLe32(const unsigned char *p) {
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

// The unsigned result keeps values from 32768 to 65535 positive; the bytes 41 01 give 321.
inline uint16_t getLe16(const unsigned char *p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

inline double getLeF64(const unsigned char *p) {
    uint64_t bits = 0;
    // Starting at p[7], the most significant byte, leaves p[0] lowest after eight rounds, whatever
    // the byte order of the host.
    for (int i = 7; i >= 0; --i) bits = bits << 8 | p[i];
    double d;
    // Copying the bits avoids the aliasing violation a pointer cast would bring.
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

inline void putBe32(unsigned char *p, int32_t value) {
    // Shifting the unsigned copy keeps negative values well defined: -1 is stored as FF FF FF FF
    // and getBe32 returns -1 again.
    const uint32_t v = static_cast<uint32_t>(value);
    p[0] = static_cast<unsigned char>(v >> 24);
    p[1] = static_cast<unsigned char>(v >> 16);
    p[2] = static_cast<unsigned char>(v >> 8);
    p[3] = static_cast<unsigned char>(v);
}

inline void putLe32(unsigned char *p, int32_t value) {
    const uint32_t v = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

// Only the low 16 bits are stored, so a value outside 0..65535 does not come back from getLe16
// unchanged.
inline void putLe16(unsigned char *p, int value) {
    p[0] = static_cast<unsigned char>(value);
    p[1] = static_cast<unsigned char>(value >> 8);
}

inline void putLeF64(unsigned char *p, double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    for (int i = 0; i < 8; ++i) p[i] = static_cast<unsigned char>(bits >> (8 * i));
}

}  // namespace shapebytes
