// What the R2004 and R2007 container readers share, and the R2004 codes their tests
// reach: the header mask, the page checksum, the 32-bit CRC.
//
// Both readers take the file as one byte string and every offset, size and count they
// read is checked against it before use. A section unpacks to far more than its pages
// hold only through long back-references or pages of zeros the file leaves out, so the
// bytes all sections of one file may unpack to are bounded by dwgUnpackBudget: a broken
// or hostile size is refused before anything is allocated for it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cadkit/dwg/dwg_sections.h"
#include "platform/cadkit/odrx.h"

// Little-endian fields at p; the caller has checked that they lie inside the buffer.
inline uint16_t dwgLe16(const uint8_t *p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
inline uint32_t dwgLe32(const uint8_t *p) { return dwgLe16(p) | static_cast<uint32_t>(dwgLe16(p + 2)) << 16; }
inline uint64_t dwgLe64(const uint8_t *p) { return dwgLe32(p) | static_cast<uint64_t>(dwgLe32(p + 4)) << 32; }

// Throws OdError(eMalformedDwg) saying where (the header, a map, a section and page) and
// what does not hold.
[[noreturn]] CADKIT_API void dwgMalformed(const std::string &where, const std::string &what);
// The same for a message that names the place itself ("file header is cut short").
[[noreturn]] CADKIT_API void dwgMalformed(const std::string &what);

// A name read from the file as it may be shown in a message: printable ASCII stays,
// every other byte becomes \xNN.
CADKIT_API std::string dwgShownName(std::string_view raw);

// The most bytes the sections of a file of fileSize bytes may unpack to together.
CADKIT_API uint64_t dwgUnpackBudget(uint64_t fileSize);

// What both readers keep while they take a file apart: the sections read, the bytes they
// may still unpack to, the pages used, and the section being joined from its pages. The
// file must hold the first 0x15 bytes (version, maintenance release, code page).
class DwgContainer {
public:
    explicit DwgContainer(std::string_view file);

    // Takes n bytes of the budget.
    void spend(uint64_t n, const std::string &where);
    uint64_t budget() const { return budget_; }
    // A page is read once: a page that a section map lists again (a loop) is refused.
    void use(int64_t page, const std::string &where);

    // Starts the section of this name and size (neither empty nor there already); an
    // encrypted section is refused as not supported.
    void beginSection(std::string name, uint64_t size, bool encrypted, const std::string &where);
    // Checks that a page may start at offset: inside the section and after the pages
    // before it, which do not overlap.
    void checkPageStart(uint64_t offset, const std::string &where) const;
    // Puts a page's bytes at offset, cut at the section's end (the last page may unpack
    // past it); the next page may start `slot` bytes after offset. Pages left out of the
    // file are zeros.
    void putPage(uint64_t offset, const std::vector<uint8_t> &page, uint64_t slot);
    void endSection();
    // Runs read, which begins, fills and ends the section of this name. A side section
    // that fails there (an OdError) is left out with the error's text, and what it took
    // of the budget comes back; a drawing section's failure goes on to the caller.
    template <class Read>
    void readSection(const std::string &name, Read read) {
        if (dwgIsDrawingSection(name)) return read();
        const uint64_t budget = budget_;
        try {
            read();
        } catch (const OdError &e) {
            name_.clear();
            data_ = std::vector<uint8_t>();
            budget_ = budget;
            std::string why = e.description().ansi();
            const std::string prefix = "Malformed DWG file: ";
            if (why.compare(0, prefix.size(), prefix) == 0) why.erase(0, prefix.size());
            out_.leftOut.push_back({name, why});
        }
    }

    DwgSections &sections() { return out_; }

private:
    DwgSections out_;
    uint64_t budget_;
    std::set<int64_t> used_;
    std::string name_;
    std::vector<uint8_t> data_;
    uint64_t filled_ = 0;  // where the next page may start
};

// The R2004 file header's 0x6C bytes at 0x80 are masked with a fixed pseudo-random byte
// sequence; XOR-ing n bytes at data with it (from its start) masks and unmasks them.
CADKIT_API void dwgR2004Unmask(uint8_t *data, size_t n);

// The Adler-like page checksum of R2004 system and data pages, continued from seed.
CADKIT_API uint32_t dwgR2004Checksum(uint32_t seed, const uint8_t *data, size_t n);

// The table of a CRC taken least significant bit first on the reflected polynomial poly.
template <class T>
std::array<T, 256> dwgReflectedCrcTable(T poly) {
    std::array<T, 256> t{};
    for (unsigned i = 0; i < 256; ++i) {
        T c = i;
        for (int k = 0; k < 8; ++k) c = c & 1 ? c >> 1 ^ poly : c >> 1;
        t[i] = c;
    }
    return t;
}

// The CRC-32 of the R2004 file header (the reflected 0xEDB88320 polynomial, seed 0).
CADKIT_API uint32_t dwgCrc32(const uint8_t *data, size_t n);
