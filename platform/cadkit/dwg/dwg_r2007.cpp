// The R2007 container of DWG files, used by AC1021 (see dwg_sections.h and dwg_r2007.h).
//
// Layout: after the first 0x80 bytes (version, maintenance release, code page) comes a
// 0x400-byte file header: three interleaved system codewords (0x3D8 bytes with room to
// spare) whose data holds a 64-bit CRC, a key, the CRC of the packed header data, its
// packed size (negative when stored as is) and the packed data, which unpacks to 0x110
// bytes of 64-bit fields. Those give the page map and the section map: where they are
// (relative to 0x480, where the pages start), their packed and unpacked sizes and CRCs,
// how often their data is repeated in their page, and the seed of their CRCs. The page
// map lists (size, id) of every page in file order (a negative id is a gap); the section
// map describes each section (size, encryption, name length and encoding, page count,
// UTF-16 name) and each of its pages (offset in the section, page id, unpacked and
// packed size, checksum).
#include "platform/cadkit/dwg/dwg_r2007.h"

#include <algorithm>
#include <map>

#include "platform/cadkit/dwg/dwg_lz.h"
#include "platform/cadkit/dwg/dwg_r2004.h"
#include "platform/cadkit/dwg/dwg_sections.h"

namespace {

constexpr size_t kHeaderAt = 0x80, kHeaderBlocks = 3, kHeaderData = 0x110;
constexpr uint64_t kPagesAt = 0x480;
constexpr size_t kCodeword = 255, kSystemK = 239, kDataK = 251;
constexpr size_t kSectionEntry = 64, kPageEntry = 56;

// File header fields (offsets in its unpacked 0x110 bytes).
enum : size_t {
    kPagesMapCrcPacked = 0x10,
    kPagesMapFactor = 0x18,
    kPagesMapSeed = 0x20,
    kPagesMapOffset = 0x38,
    kPagesMapPacked = 0x50,
    kPagesMapUnpacked = 0x58,
    kPagesMapCrcUnpacked = 0x80,
    kSectionsMapCrcUnpacked = 0xA8,
    kSectionsMapPacked = 0xB0,
    kSectionsMapId = 0xC0,
    kSectionsMapUnpacked = 0xC8,
    kSectionsMapCrcPacked = 0xD0,
    kSectionsMapFactor = 0xD8,
    kSectionsMapSeed = 0xE0,
    kHeaderCrc = 0x108,
};

struct Page {
    uint64_t offset = 0;  // from kPagesAt
    uint64_t size = 0;
};

// A system page as the file header describes it.
struct SystemPage {
    uint64_t offset, packed, unpacked, factor, crcPacked, crcUnpacked;
    uint32_t seed;
};

class Reader {
public:
    explicit Reader(std::string_view file)
        : file_(file), bytes_(reinterpret_cast<const uint8_t *>(file.data())), c_(file) {}

    DwgSections run();

private:
    // The page's bytes, which must lie inside the file.
    const uint8_t *pageBytes(const Page &page, const std::string &where) const {
        const uint64_t room = file_.size() - kPagesAt;
        if (page.offset > room || page.size > room - page.offset)
            dwgMalformed(where, "page at " + std::to_string(kPagesAt + page.offset) + " of " + std::to_string(page.size) +
                                    " bytes runs past the end of the file (" + std::to_string(file_.size()) + " bytes)");
        return bytes_ + kPagesAt + page.offset;
    }
    // The data of `blocks` interleaved system codewords at coded, after the code has
    // corrected what it can; a codeword beyond it refuses the file.
    std::vector<uint8_t> corrected(const uint8_t *coded, size_t blocks, const std::string &where);
    std::vector<uint8_t> header();
    std::vector<uint8_t> systemPage(const SystemPage &sp, const std::string &where);
    void readPageMap(const std::vector<uint8_t> &map);
    void readSection(const uint8_t *&at, const uint8_t *end);
    // The pages of one section, whose description readSection has taken apart.
    void readPages(const std::string &name, uint64_t size, bool encrypted, uint64_t encoding, uint64_t pageCount,
                   const uint8_t *list, const std::string &where);

    std::string_view file_;
    const uint8_t *bytes_;
    DwgContainer c_;
    std::map<int64_t, Page> pages_;
};

std::vector<uint8_t> Reader::corrected(const uint8_t *coded, size_t blocks, const std::string &where) {
    std::vector<uint8_t> copy(coded, coded + blocks * kCodeword);
    const int fixed = dwgRsCorrect(copy.data(), blocks, DwgRsCode::kSystem);
    if (fixed < 0) dwgMalformed(where, "has more damaged bytes than its Reed-Solomon code corrects");
    c_.sections().corrected += static_cast<uint64_t>(fixed);
    return dwgRsDeinterleave(copy.data(), blocks, kSystemK);
}

std::vector<uint8_t> Reader::header() {
    const std::string where = "file header";
    std::vector<uint8_t> d = corrected(bytes_ + kHeaderAt, kHeaderBlocks, where);
    const auto stored = static_cast<int32_t>(dwgLe32(&d[24]));
    // Negative: the data is stored as is.
    const uint64_t n = stored < 0 ? 0 - static_cast<uint64_t>(static_cast<int64_t>(stored)) : stored;
    if (n > d.size() - 32) dwgMalformed(where, "packed data is larger than the header");
    const uint8_t *data = &d[32];
    if (dwgCrc64Normal(dwgR2007Seed2(0, n), data, n) != dwgLe64(&d[16]))
        dwgMalformed(where, "CRC of the packed data does not match");
    std::vector<uint8_t> h;
    if (stored > 0) {
        dwgDecompressR2007(std::string_view(reinterpret_cast<const char *>(data), n), kHeaderData, h, where);
    } else {
        h.assign(data, data + std::min<uint64_t>(n, kHeaderData));
    }
    if (h.size() != kHeaderData) dwgMalformed(where, "holds " + std::to_string(h.size()) + " bytes, not 272");
    const uint64_t crc = dwgLe64(&h[kHeaderCrc]);
    std::fill(h.begin() + kHeaderCrc, h.end(), 0);  // the CRC is taken with its own field as zero
    if (dwgCrc64Normal(dwgR2007Seed2(0, h.size()), h.data(), h.size()) != crc) dwgMalformed(where, "CRC does not match");
    return h;
}

std::vector<uint8_t> Reader::systemPage(const SystemPage &sp, const std::string &where) {
    // The packed data, padded to 8 bytes, is repeated `factor` times in codewords of 239.
    const uint64_t room = file_.size() - kPagesAt;
    if (sp.packed == 0 || sp.packed > room || sp.factor == 0 || sp.factor > room)
        dwgMalformed(where, "has impossible sizes in the file header");
    const uint64_t blocks = (((sp.packed + 7) & ~7ull) * sp.factor + kSystemK - 1) / kSystemK;
    if (blocks > room / kCodeword) dwgMalformed(where, "runs past the end of the file");
    std::vector<uint8_t> packed = corrected(pageBytes(Page{sp.offset, blocks * kCodeword}, where), blocks, where);
    packed.resize(sp.packed);
    if (dwgCrc64Mirrored(dwgR2007Seed1(sp.seed, sp.packed), packed.data(), packed.size()) != sp.crcPacked)
        dwgMalformed(where, "CRC of the packed data does not match");
    std::vector<uint8_t> out;
    if (sp.packed < sp.unpacked) {
        c_.spend(sp.unpacked, where);
        dwgDecompressR2007(std::string_view(reinterpret_cast<const char *>(packed.data()), packed.size()), sp.unpacked,
                           out, where);
        if (out.size() != sp.unpacked) dwgMalformed(where, "unpacks to fewer bytes than the file header says");
    } else if (sp.packed == sp.unpacked) {
        out = std::move(packed);
    } else {
        dwgMalformed(where, "packed size is larger than the unpacked size");
    }
    if (dwgCrc64Mirrored(dwgR2007Seed1(sp.seed, out.size()), out.data(), out.size()) != sp.crcUnpacked)
        dwgMalformed(where, "CRC does not match");
    return out;
}

void Reader::readPageMap(const std::vector<uint8_t> &map) {
    // Offsets past the file only matter when a page there is read; saturating keeps a
    // forged list of huge sizes from wrapping around.
    constexpr uint64_t kFar = UINT64_MAX / 2;
    uint64_t offset = 0;
    for (size_t at = 0; at + 16 <= map.size(); at += 16) {
        const auto size = static_cast<int64_t>(dwgLe64(&map[at]));
        const auto id = static_cast<int64_t>(dwgLe64(&map[at + 8]));
        if (size < 0) dwgMalformed("page map", "gives page " + std::to_string(id) + " a negative size");
        if (id > 0 && !pages_.emplace(id, Page{offset, static_cast<uint64_t>(size)}).second)
            dwgMalformed("page map", "lists page " + std::to_string(id) + " twice");
        offset = static_cast<uint64_t>(size) > kFar - offset ? kFar : offset + size;
    }
}

// The description of one section at `at` and its pages; at moves past them.
void Reader::readSection(const uint8_t *&at, const uint8_t *end) {
    if (static_cast<size_t>(end - at) < kSectionEntry) dwgMalformed("section map", "section description is cut short");
    const uint64_t size = dwgLe64(at), encryption = dwgLe64(at + 16), nameLength = dwgLe64(at + 32);
    const uint64_t encoding = dwgLe64(at + 48), pageCount = dwgLe64(at + 56);
    at += kSectionEntry;
    if (nameLength > static_cast<size_t>(end - at)) dwgMalformed("section map", "section name is cut short");
    // The name in UTF-16 and with its terminating zero; section names are ASCII.
    std::string name;
    for (size_t i = 0; i + 1 < nameLength; i += 2) {
        const uint16_t unit = dwgLe16(at + i);
        if (unit == 0) break;
        name += unit < 0x80 ? static_cast<char>(unit) : '?';
    }
    at += nameLength;
    const std::string where = "section " + (name.empty() ? std::string("(unnamed)") : dwgShownName(name));
    if (pageCount > static_cast<size_t>(end - at) / kPageEntry) dwgMalformed(where, "page list is cut short");
    const uint8_t *list = at;
    at += pageCount * kPageEntry;
    if (name.empty()) return;  // the unnamed last section holds nothing
    c_.readSection(name, [&] { readPages(name, size, encryption == 1, encoding, pageCount, list, where); });
}

void Reader::readPages(const std::string &name, uint64_t size, bool encrypted, uint64_t encoding, uint64_t pageCount,
                       const uint8_t *list, const std::string &where) {
    c_.beginSection(name, size, encrypted, where);
    if (encoding != 1 && encoding != 4) dwgMalformed(where, "has an unknown page coding");
    uint64_t corrected = 0;
    std::vector<uint8_t> page;
    for (uint64_t i = 0; i < pageCount; ++i, list += kPageEntry) {
        const uint64_t offset = dwgLe64(list);
        const auto id = static_cast<int64_t>(dwgLe64(list + 16));
        const uint64_t unpacked = dwgLe64(list + 24), packed = dwgLe64(list + 32), checksum = dwgLe64(list + 40);
        const std::string pageWhere = where + ", page " + std::to_string(id);
        auto found = pages_.find(id);
        if (found == pages_.end()) dwgMalformed(pageWhere, "is not in the page map");
        c_.use(id, pageWhere);
        c_.checkPageStart(offset, pageWhere);
        if (packed == 0 || packed > unpacked || unpacked > c_.budget())
            dwgMalformed(pageWhere, "has impossible packed and unpacked sizes");
        // The packed data, padded to 8 bytes, in codewords of 251 data bytes: interleaved
        // they fill whole codewords, else the data comes first and the parity after it.
        const Page &pg = found->second;
        const uint64_t blocks = ((packed + 7) / 8 * 8 + kDataK - 1) / kDataK;
        if (encoding == 4 ? blocks > pg.size / kCodeword : packed > pg.size)
            dwgMalformed(pageWhere, "packed data does not fit the page");
        const uint8_t *coded = pageBytes(pg, pageWhere);
        std::vector<uint8_t> stored;
        if (encoding == 4) {
            // Interleaved pages carry parity: what it corrects is corrected, and a page
            // beyond it goes on as stored for its checksum to judge.
            std::vector<uint8_t> copy(coded, coded + blocks * kCodeword);
            const int fixed = dwgRsCorrect(copy.data(), blocks, DwgRsCode::kData);
            if (fixed > 0) corrected += static_cast<uint64_t>(fixed);
            stored = dwgRsDeinterleave(fixed >= 0 ? copy.data() : coded, blocks, kDataK);
        } else {
            stored.assign(coded, coded + packed);
        }
        stored.resize(packed);
        if (packed < unpacked) {
            dwgDecompressR2007(std::string_view(reinterpret_cast<const char *>(stored.data()), stored.size()), unpacked,
                               page, pageWhere);
            if (page.size() != unpacked) dwgMalformed(pageWhere, "unpacks to fewer bytes than the section map says");
        } else {
            page = std::move(stored);
        }
        if (dwgR2007Checksum(0, page.data(), page.size()) != checksum) dwgMalformed(pageWhere, "checksum does not match");
        c_.putPage(offset, page, unpacked);
    }
    c_.endSection();
    c_.sections().corrected += corrected;
}

DwgSections Reader::run() {
    const std::vector<uint8_t> h = header();
    auto field = [&](size_t at) { return dwgLe64(&h[at]); };
    readPageMap(systemPage(SystemPage{field(kPagesMapOffset), field(kPagesMapPacked), field(kPagesMapUnpacked),
                                      field(kPagesMapFactor), field(kPagesMapCrcPacked), field(kPagesMapCrcUnpacked),
                                      dwgR2007Unspread(field(kPagesMapSeed))},
                           "page map"));
    const auto sectionsMapId = static_cast<int64_t>(field(kSectionsMapId));
    auto found = pages_.find(sectionsMapId);
    if (found == pages_.end())
        dwgMalformed("section map", "page " + std::to_string(sectionsMapId) + " is not in the page map");
    const std::vector<uint8_t> map =
        systemPage(SystemPage{found->second.offset, field(kSectionsMapPacked), field(kSectionsMapUnpacked),
                              field(kSectionsMapFactor), field(kSectionsMapCrcPacked), field(kSectionsMapCrcUnpacked),
                              dwgR2007Unspread(field(kSectionsMapSeed))},
                   "section map");
    const uint8_t *at = map.data(), *end = map.data() + map.size();
    while (at != end) readSection(at, end);
    return std::move(c_.sections());
}

}  // namespace

DwgSections dwgReadSectionsR2007(std::string_view file) {
    if (file.size() < kPagesAt) dwgMalformed("file header", "file is shorter than its header");
    return Reader(file).run();
}
