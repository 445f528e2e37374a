// The codes of the R2007 container (see dwg_r2007.h).
#include "platform/cadkit/dwg/dwg_r2007.h"

#include <array>

#include "platform/cadkit/dwg/dwg_r2004.h"

namespace {

// ---- Reed-Solomon -----------------------------------------------------------------------

constexpr size_t kCodeword = 255, kSystemParity = 16;

struct Field {
    std::array<uint8_t, 512> exp{};  // doubled, so a sum of two logarithms needs no reduction
    std::array<uint8_t, 256> log{};
};

const Field &systemField() {
    static const Field f = [] {
        Field t;
        unsigned x = 1;
        for (unsigned i = 0; i < 255; ++i) {
            t.exp[i] = static_cast<uint8_t>(x);
            t.log[x] = static_cast<uint8_t>(i);
            x <<= 1;
            if (x & 0x100) x ^= 0x169;  // x^8 + x^6 + x^5 + x^3 + 1
        }
        for (unsigned i = 255; i < 512; ++i) t.exp[i] = t.exp[i - 255];
        return t;
    }();
    return f;
}

// ---- The byte order of the sums and CRCs ------------------------------------------------

template <class Take>
void inSumOrder(const uint8_t *p, size_t n, Take take) {
    static constexpr uint8_t kRest[8][7] = {
        {}, {0}, {0, 1}, {0, 1, 2}, {2, 3, 0, 1}, {2, 3, 0, 1, 4}, {2, 3, 0, 1, 4, 5}, {2, 3, 0, 1, 4, 5, 6},
    };
    size_t at = 0;
    for (; n - at >= 8; at += 8) {
        const uint8_t *g = p + at;
        take(g[6]), take(g[7]), take(g[4]), take(g[5]), take(g[2]), take(g[3]), take(g[0]), take(g[1]);
    }
    const size_t rest = n - at;
    for (size_t i = 0; i < rest; ++i) take(p[at + kRest[rest][i]]);
}

}  // namespace

std::vector<uint8_t> dwgRsDeinterleave(const uint8_t *coded, size_t blocks, size_t k) {
    std::vector<uint8_t> out(blocks * k);
    uint8_t *to = out.data();
    for (size_t j = 0; j < blocks; ++j)
        for (size_t i = 0; i < k; ++i) *to++ = coded[i * blocks + j];
    return out;
}

bool dwgRsSystemValid(const uint8_t *coded, size_t blocks) {
    const Field &f = systemField();
    for (size_t j = 0; j < blocks; ++j) {
        for (unsigned root = 1; root <= kSystemParity; ++root) {
            // The codeword's value at a^root, by Horner's rule from the highest power.
            unsigned s = 0;
            for (size_t i = kCodeword; i-- > 0;) {
                s = s == 0 ? 0 : f.exp[f.log[s] + root];
                s ^= coded[i * blocks + j];
            }
            if (s != 0) return false;
        }
    }
    return true;
}

uint64_t dwgR2007Seed1(uint64_t seed, uint64_t length) {
    seed = (seed + length) * 0x343FD + 0x269EC3;
    seed |= seed * (0x343FDull << 32) + (0x269EC3ull << 32);
    return ~seed;
}

uint64_t dwgR2007Seed2(uint64_t seed, uint64_t length) {
    seed = (seed + length) * 0x343FD + 0x269EC3;
    seed = seed * ((1ull << 32) + 0x343FD) + (length + 0x269EC3);
    return ~seed;
}

uint64_t dwgCrc64Normal(uint64_t seed, const uint8_t *data, size_t n) {
    static const std::array<uint64_t, 256> table = [] {
        std::array<uint64_t, 256> t{};
        for (uint64_t i = 0; i < 256; ++i) {
            uint64_t c = i << 56;
            for (int k = 0; k < 8; ++k) c = c >> 63 ? c << 1 ^ 0x42F0E1EBA9EA3693ull : c << 1;
            t[i] = c;
        }
        return t;
    }();
    uint64_t crc = seed;
    inSumOrder(data, n, [&](uint8_t b) { crc = table[(b ^ crc >> 56) & 0xFF] ^ crc << 8; });
    return ~crc;
}

uint64_t dwgCrc64Mirrored(uint64_t seed, const uint8_t *data, size_t n) {
    static const std::array<uint64_t, 256> table = dwgReflectedCrcTable<uint64_t>(0x95AC9329AC4BC9B5ull);
    uint64_t crc = seed;
    inSumOrder(data, n, [&](uint8_t b) { crc = table[(crc ^ b) & 0xFF] ^ crc >> 8; });
    return crc;
}

uint32_t dwgR2007Unspread(uint64_t word) {
    // Value bit 9 down to 0 sit at these bits of the word.
    static constexpr uint8_t kAt[10] = {5, 11, 17, 23, 29, 35, 41, 47, 53, 59};
    uint32_t value = 0;
    for (size_t i = 0; i < 10; ++i)
        if (word >> kAt[i] & 1) value |= 1u << (9 - i);
    return value;
}

uint32_t dwgR2007Checksum(uint64_t seed, const uint8_t *data, size_t n) {
    seed = (seed + n) * 0x343FD + 0x269EC3;
    uint32_t sum1 = seed & 0xFFFF, sum2 = seed >> 16 & 0xFFFF;
    // Reduced every 0x15B0 bytes (a multiple of 8, so the byte order is the CRCs').
    while (n != 0) {
        const size_t chunk = n < 0x15B0 ? n : 0x15B0;
        inSumOrder(data, chunk, [&](uint8_t b) {
            sum1 += b;
            sum2 += sum1;
        });
        data += chunk;
        n -= chunk;
        sum1 %= 0xFFF1;
        sum2 %= 0xFFF1;
    }
    return sum2 << 16 | (sum1 & 0xFFFF);
}
