// Bit streams written by hand for the DWG tests: the bit codes as the format stores them,
// most significant bit first, and whole objects with their size and checksum.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/cadkit/dwg/dwg_bits.h"

namespace dwgtest {

class BitWriter {
public:
    BitWriter &bits(const std::string &pattern) {
        for (char c : pattern)
            if (c == '0' || c == '1') put(c == '1');
        return *this;
    }
    BitWriter &byte(uint8_t b) {
        for (int i = 7; i >= 0; --i) put((b >> i) & 1);
        return *this;
    }
    BitWriter &raw(const void *p, size_t n) {
        for (size_t i = 0; i < n; ++i) byte(static_cast<const uint8_t *>(p)[i]);
        return *this;
    }
    BitWriter &rd(double d) { return raw(&d, 8); }
    // The codes in their plain forms: B, BS and BL (always the 16 or 32 bits after "00"),
    // BD (1.0 and 0.0 in their short forms), 3BD, and a handle of code 0 or
    // a given one.
    BitWriter &b(bool v) { return bits(v ? "1" : "0"); }
    BitWriter &bs(int16_t v) { return bits("00").byte(static_cast<uint8_t>(v)).byte(static_cast<uint8_t>(v >> 8)); }
    BitWriter &bl(int32_t v) {
        bits("00");
        for (int i = 0; i < 4; ++i) byte(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
        return *this;
    }
    BitWriter &bd(double v) { return v == 1.0 ? bits("01") : v == 0.0 ? bits("10") : bits("00").rd(v); }
    BitWriter &p3(double x, double y, double z) { return bd(x).bd(y).bd(z); }
    BitWriter &h(uint64_t value, uint8_t code = 0) {
        std::vector<uint8_t> counter;
        for (uint64_t v = value; v != 0; v >>= 8) counter.insert(counter.begin(), static_cast<uint8_t>(v));
        byte(static_cast<uint8_t>(code << 4 | counter.size()));
        for (uint8_t c : counter) byte(c);
        return *this;
    }
    size_t size() const { return n_; }
    const std::vector<uint8_t> &bytes() {
        out_.resize((n_ + 7) / 8);
        return out_;
    }
    DwgBits reader(DwgVersion v) {
        bytes();
        DwgBits r(out_.data(), out_.size(), v);
        r.setEnd(n_);
        return r;
    }

private:
    void put(bool b) {
        if (n_ % 8 == 0) out_.push_back(0);
        if (b) out_[n_ / 8] |= static_cast<uint8_t>(0x80 >> (n_ % 8));
        ++n_;
    }
    std::vector<uint8_t> out_;
    size_t n_ = 0;
};

// An object as the objects section stores it: its size (a modular short), its data and
// the checksum over both.
inline std::vector<uint8_t> storedObject(BitWriter &data) {
    const std::vector<uint8_t> body = data.bytes();
    std::vector<uint8_t> out;
    size_t n = body.size();
    do {
        uint16_t word = static_cast<uint16_t>(n & 0x7FFF);
        n >>= 15;
        if (n) word |= 0x8000;
        out.push_back(static_cast<uint8_t>(word));
        out.push_back(static_cast<uint8_t>(word >> 8));
    } while (n);
    out.insert(out.end(), body.begin(), body.end());
    const uint16_t crc = dwgCrc8(0xC0C1, out.data(), out.size());
    out.push_back(static_cast<uint8_t>(crc));
    out.push_back(static_cast<uint8_t>(crc >> 8));
    return out;
}

}  // namespace dwgtest
