// The codes of the R2007 container (AC1021) that its reader and tests share: the
// Reed-Solomon page coding, the 64-bit CRCs with their seeds, the data page checksum.
//
// R2007 pages are Reed-Solomon coded in blocks of 255 bytes: system pages (the file
// header, the page map, the section map) as (255, 239) codewords over GF(2^8) with
// x^8+x^6+x^5+x^3+1, data pages as (255, 251) codewords with x^8+x^4+x^3+x^2+1. The
// data comes first in a codeword and the parity after it; codeword byte i is the
// coefficient of x^i, and the code's roots are a^1 ... a^(255-k). "Interleaved" pages
// store byte i of codeword j at i * blocks + j; the others keep their data whole and are
// read as they stand.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/cadkit/odrx.h"

// The data bytes (the first k of each codeword) of `blocks` interleaved codewords at
// coded (blocks * 255 bytes), codeword after codeword.
CADKIT_API std::vector<uint8_t> dwgRsDeinterleave(const uint8_t *coded, size_t blocks, size_t k);

// The two codes: system pages (the file header and the maps) correct up to 8 bytes per
// codeword, data pages up to 2.
enum class DwgRsCode { kSystem, kData };

// Corrects the `blocks` interleaved codewords at coded (blocks * 255 bytes) in place.
// Returns how many bytes it corrected, or -1 when a codeword has more wrong bytes than
// the code corrects; the codewords before it are corrected then, it and those after it
// are left as they were.
CADKIT_API int dwgRsCorrect(uint8_t *coded, size_t blocks, DwgRsCode code);

// The seeds of the 64-bit CRCs: each mixes the length of the data into a seed.
CADKIT_API uint64_t dwgR2007Seed1(uint64_t seed, uint64_t length);
CADKIT_API uint64_t dwgR2007Seed2(uint64_t seed, uint64_t length);

// The 64-bit CRCs: "normal" on the ECMA-182 polynomial, most significant bit first and
// inverted at the end; "mirrored" least significant bit first on the reflected
// 0x95AC9329AC4BC9B5, not inverted. Both take the bytes of each group of 8 in the order
// 6 7 4 5 2 3 0 1 (a rest of 1-7 bytes: 0, 01, 012, 2301, 23014, 230145, 2301456).
CADKIT_API uint64_t dwgCrc64Normal(uint64_t seed, const uint8_t *data, size_t n);
CADKIT_API uint64_t dwgCrc64Mirrored(uint64_t seed, const uint8_t *data, size_t n);

// The 10-bit value a 64-bit word of the file header carries in ten of its bits (the
// rest is padding from a pseudo-random sequence).
CADKIT_API uint32_t dwgR2007Unspread(uint64_t word);

// The checksum of a data page's unpacked bytes (sums like the R2004 page checksum, the
// bytes in the order of the CRCs, the seed mixed with the length first).
CADKIT_API uint32_t dwgR2007Checksum(uint64_t seed, const uint8_t *data, size_t n);
