// The codes of the R2007 container (see dwg_r2007.h).
#include "platform/cadkit/dwg/dwg_r2007.h"

#include <algorithm>
#include <array>
#include <iterator>

#include "platform/cadkit/dwg/dwg_r2004.h"

namespace {

// ---- Reed-Solomon -----------------------------------------------------------------------

constexpr size_t kCodeword = 255;

struct Field {
    std::array<uint8_t, 512> exp{};  // doubled, so a sum of two logarithms needs no reduction
    std::array<uint8_t, 256> log{};
    unsigned parity = 0;             // parity bytes per codeword: roots a^1 ... a^parity

    uint8_t mul(uint8_t a, uint8_t b) const { return a && b ? exp[log[a] + log[b]] : 0; }
    uint8_t div(uint8_t a, uint8_t b) const { return a ? exp[log[a] + 255 - log[b]] : 0; }
    // a * x^i at x = a^e, the power taken modulo the field's 255 nonzero elements.
    uint8_t term(uint8_t coefficient, unsigned e) const { return coefficient ? exp[(log[coefficient] + e % 255) % 255] : 0; }
};

Field makeField(unsigned polynomial, unsigned parity) {
    Field t;
    t.parity = parity;
    unsigned x = 1;
    for (unsigned i = 0; i < 255; ++i) {
        t.exp[i] = static_cast<uint8_t>(x);
        t.log[x] = static_cast<uint8_t>(i);
        x <<= 1;
        if (x & 0x100) x ^= polynomial;
    }
    for (unsigned i = 255; i < 512; ++i) t.exp[i] = t.exp[i - 255];
    return t;
}

const Field &fieldOf(DwgRsCode code) {
    static const Field system = makeField(0x169, 16);  // x^8 + x^6 + x^5 + x^3 + 1
    static const Field data = makeField(0x11D, 4);     // x^8 + x^4 + x^3 + x^2 + 1
    return code == DwgRsCode::kSystem ? system : data;
}

// Corrects one codeword whose byte i (the coefficient of x^i) is at c[i * stride]: the
// syndromes, the error locator by Berlekamp-Massey, its roots by trying every place
// (Chien), the values by Forney's formula. Returns the bytes corrected, -1 when there
// are more errors than the code corrects (then c is left as it was).
int correctCodeword(const Field &f, uint8_t *c, size_t stride) {
    const unsigned np = f.parity;
    uint8_t syndrome[16];
    bool clean = true;
    for (unsigned root = 1; root <= np; ++root) {
        // The codeword's value at a^root, by Horner's rule from the highest power.
        unsigned s = 0;
        for (size_t i = kCodeword; i-- > 0;) {
            s = s == 0 ? 0 : f.exp[f.log[s] + root];
            s ^= c[i * stride];
        }
        syndrome[root - 1] = static_cast<uint8_t>(s);
        clean = clean && s == 0;
    }
    if (clean) return 0;
    // Berlekamp-Massey: the shortest locator lambda whose recurrence gives the syndromes.
    uint8_t lambda[17] = {1}, before[17] = {1}, saved[17];
    unsigned length = 0, shift = 1;
    uint8_t lastDiscrepancy = 1;
    for (unsigned n = 0; n < np; ++n) {
        uint8_t d = syndrome[n];
        for (unsigned i = 1; i <= length; ++i) d ^= f.mul(lambda[i], syndrome[n - i]);
        if (d == 0) {
            ++shift;
            continue;
        }
        const uint8_t factor = f.div(d, lastDiscrepancy);
        std::copy(std::begin(lambda), std::end(lambda), saved);
        for (unsigned i = 0; i + shift <= np; ++i) lambda[i + shift] ^= f.mul(factor, before[i]);
        if (2 * length <= n) {
            length = n + 1 - length;
            std::copy(std::begin(saved), std::end(saved), before);
            lastDiscrepancy = d;
            shift = 1;
        } else {
            ++shift;
        }
    }
    if (2 * length > np) return -1;
    // The evaluator omega = syndromes x lambda, modulo x^np.
    uint8_t omega[16] = {};
    for (unsigned i = 0; i < np; ++i)
        for (unsigned j = 0; j <= i && j <= length; ++j) omega[i] ^= f.mul(lambda[j], syndrome[i - j]);
    // An error at byte i is a root of lambda at a^-i; its value is omega / lambda' there.
    size_t places[8];
    uint8_t values[8];
    unsigned found = 0;
    for (unsigned i = 0; i < kCodeword; ++i) {
        const unsigned inverse = (255 - i) % 255;
        uint8_t v = 0;
        for (unsigned j = 0; j <= length; ++j) v ^= f.term(lambda[j], inverse * j);
        if (v != 0) continue;
        if (found == length) return -1;
        uint8_t numerator = 0, derivative = 0;
        for (unsigned j = 0; j < np; ++j) numerator ^= f.term(omega[j], inverse * j);
        for (unsigned j = 1; j <= length; j += 2) derivative ^= f.term(lambda[j], inverse * (j - 1));
        if (derivative == 0) return -1;
        places[found] = i;
        values[found] = f.div(numerator, derivative);
        ++found;
    }
    // A locator with fewer roots than its degree: more errors than the code sees.
    if (found != length) return -1;
    for (unsigned k = 0; k < found; ++k) c[places[k] * stride] ^= values[k];
    return static_cast<int>(found);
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

int dwgRsCorrect(uint8_t *coded, size_t blocks, DwgRsCode code) {
    const Field &f = fieldOf(code);
    int corrected = 0;
    for (size_t j = 0; j < blocks; ++j) {
        const int n = correctCodeword(f, coded + j, blocks);
        if (n < 0) return -1;
        corrected += n;
    }
    return corrected;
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
