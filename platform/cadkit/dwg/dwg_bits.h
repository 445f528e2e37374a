// The bit codes of DWG files (R13 and later) as the published DWG layout describes them.
//
// Object data, header variables and classes are bit streams: values are packed without
// byte alignment, most of them behind a two-bit prefix that stores common values (0,
// 1.0, 256, defaults) in no further bits. DwgBits reads such a stream from a byte
// buffer between a start and an end bit; every read that would pass the end throws
// DwgBitsError instead, so that a damaged object can be skipped and nothing is read
// outside the buffer.
//
// Releases differ in a few codes (BT, BE, CMC, OT, text): the reader knows the release
// it reads. From R2007 on the texts of an object are kept in a string stream of their
// own, and from R2010 on its handles in a handle stream; those are separate DwgBits
// over the same bytes (see dwgStringStreamStart).
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "platform/cadkit/odrx.h"

// The releases, in order; comparisons like version >= kDwgR2000 are meaningful.
enum DwgVersion { kDwgR13, kDwgR14, kDwgR2000, kDwgR2004, kDwgR2007, kDwgR2010, kDwgR2013, kDwgR2018 };

// A read past the end of a stream, or a code the format does not allow.
class CADKIT_API DwgBitsError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A handle reference as stored: its code (the kind of reference, or for 6, 8, 0xA and
// 0xC an offset from the referring object's handle) and its value.
struct CADKIT_API DwgHandleRef {
    uint8_t code = 0;
    uint64_t value = 0;
    // The handle it names, for an object whose own handle is self; 0 for none.
    uint64_t absolute(uint64_t self) const;
};

struct DwgColor {
    int index = 256;   // colour number: 0 by block, 256 by layer
    bool hasRgb = false;
    uint32_t rgb = 0;  // 0x00RRGGBB
    bool hasBook = false;  // a colour-book reference follows in the handle stream
};

class CADKIT_API DwgBits {
public:
    DwgBits() = default;
    // The stream over size bytes from data, from bit 0 to bit 8 * size.
    DwgBits(const uint8_t *data, size_t size, DwgVersion version)
        : data_(data), size_(size), end_(static_cast<uint64_t>(size) * 8), version_(version) {}

    DwgVersion version() const { return version_; }
    uint64_t position() const { return pos_; }
    uint64_t end() const { return end_; }
    // Moves the read position (past the end only by throwing).
    void seek(uint64_t bit);
    // Makes the stream end at bit (never beyond its buffer).
    void setEnd(uint64_t bit);
    uint64_t remaining() const { return end_ > pos_ ? end_ - pos_ : 0; }
    // Skips to the next byte boundary.
    void alignByte() { pos_ = (pos_ + 7) & ~uint64_t(7); }
    // Throws unless n more bits are there.
    void need(uint64_t n) const;

    // ---- codes --------------------------------------------------------------------------
    bool B();
    unsigned BB();
    unsigned B3();                 // 3B: one to three bits, 0-7
    int16_t BS();
    int32_t BL();
    uint64_t BLL();                // a byte count in three bits, then the bytes
    double BD();
    double DD(double byDefault);   // bit double with default
    double BT();                   // thickness: BD in R13-R14, else a bit and maybe a BD
    void BE(double &x, double &y, double &z);  // extrusion, (0,0,1) when flagged
    uint8_t RC();
    int16_t RS();
    int32_t RL();
    double RD();
    uint64_t MC();                 // modular char, unsigned
    int64_t MCSigned();            // modular char, the 0x40 bit of its last byte a sign
    uint32_t MS();                 // modular short
    DwgHandleRef H();
    int OT();                      // object type: BS before R2010
    // Colour of table records and header variables; its names (from R2004 on) are texts
    // of strings, the stream's own before R2007 and the string stream after.
    DwgColor CMC(DwgBits *strings = nullptr);
    DwgColor ENC();                // colour of entities (with flags from R2004 on)
    // Text before R2007: a BS length and that many bytes of the drawing's code page.
    std::string T();
    // Text from R2007 on: a BS length and that many UTF-16 units, as UTF-16LE bytes.
    std::string TU();
    // T before R2007, TU after; the caller knows which one it got from version().
    std::string TV() { return version_ >= kDwgR2007 ? TU() : T(); }
    // n raw bytes (not aligned).
    std::string bytes(size_t n);
    // n bits as a number (n <= 64), most significant first.
    uint64_t bits(unsigned n);

private:
    const uint8_t *data_ = nullptr;
    size_t size_ = 0;
    uint64_t pos_ = 0, end_ = 0;
    DwgVersion version_ = kDwgR2000;
};

// The 16-bit checksum the format calls its 8-bit CRC (one table lookup per byte), over
// size bytes, started from seed.
CADKIT_API uint16_t dwgCrc8(uint16_t seed, const uint8_t *data, size_t size);

// Where the string stream of an object or section begins when its data (before the
// handles) ends at endBit: the bit before endBit says whether there is one, the 16 or 32
// bits before it its size. Returns false when there is none; throws DwgBitsError when
// the sizes point outside [0, endBit).
CADKIT_API bool dwgStringStreamStart(const DwgBits &in, uint64_t endBit, uint64_t &start);
