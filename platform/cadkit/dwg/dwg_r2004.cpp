// The R2004 container of DWG files, used by AC1018, AC1024, AC1027 and AC1032 (see
// dwg_sections.h).
//
// Layout: a file header whose 0x6C bytes at 0x80 are masked (dwgR2004Unmask) and end
// with a CRC-32; it gives the page-map page's address and the section map's page number.
// The file after 0x100 is a run of pages, each 0x20-aligned. System pages (the page map,
// the section map) have a 0x14-byte header: type, unpacked size, packed size, compression
// type, checksum. The page map lists (page number, page size) for every page in file
// order, so a page's address is 0x100 plus the sizes before it; a negative number is a gap
// with 16 bytes of tree links after it. The section map describes each named section:
// size, page count, the unpacked size of its pages, whether they are compressed, its
// number, whether it is encrypted, its name, and per page (page number, packed size,
// offset in the section). A data page starts with 32 bytes masked with its own address:
// type, section number, packed size, page size, offset in the section (64 bits), header
// checksum, data checksum.
#include "platform/cadkit/dwg/dwg_r2004.h"

#include <algorithm>
#include <array>
#include <map>
#include <vector>

#include "platform/cadkit/dwg/dwg_lz.h"
#include "platform/cadkit/dwg/dwg_sections.h"

// ---- Shared helpers ---------------------------------------------------------------------

void dwgMalformed(const std::string &where, const std::string &what) { dwgMalformed(where + ": " + what); }

void dwgMalformed(const std::string &what) {
    throw OdError(eMalformedDwg, OdString::fromAnsi("Malformed DWG file: " + what));
}

std::string dwgShownName(std::string_view raw) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (char c : raw) {
        auto b = static_cast<uint8_t>(c);
        if (b >= 0x20 && b < 0x7F && b != '\\') {
            out += c;
        } else {
            out += "\\x";
            out += kHex[b >> 4];
            out += kHex[b & 15];
        }
    }
    return out;
}

bool dwgIsDrawingSection(std::string_view name) {
    return name == "AcDb:Header" || name == "AcDb:Classes" || name == "AcDb:Handles" || name == "AcDb:AcDbObjects";
}

uint64_t dwgUnpackBudget(uint64_t fileSize) {
    // Real sections unpack to a few times their pages; 256 times the file (plus room for
    // the small fixed sections of a tiny file) leaves real drawings far inside while a
    // forged size cannot ask for more memory than a large multiple of the file.
    return fileSize * 256 + (1u << 20);
}

DwgContainer::DwgContainer(std::string_view file) : budget_(dwgUnpackBudget(file.size())) {
    const auto *bytes = reinterpret_cast<const uint8_t *>(file.data());
    out_.version = std::string(file.substr(0, 6));
    out_.maintenance = bytes[0x0B];
    out_.codePage = dwgLe16(bytes + 0x13);
}

void DwgContainer::spend(uint64_t n, const std::string &where) {
    if (n > budget_) dwgMalformed(where, "unpacks to " + std::to_string(n) + " bytes, more than the file can hold");
    budget_ -= n;
}

void DwgContainer::use(int64_t page, const std::string &where) {
    if (!used_.insert(page).second) dwgMalformed(where, "is used twice");
}

void DwgContainer::beginSection(std::string name, uint64_t size, bool encrypted, const std::string &where) {
    if (encrypted)
        throw OdError(eDwgNotSupported, OdString::fromAnsi("DWG file with encrypted data (" + where +
                                                           ") is not supported"));
    if (out_.sections.count(name)) dwgMalformed(where, "appears twice in the section map");
    spend(size, where);
    name_ = std::move(name);
    data_.assign(size, 0);
    filled_ = 0;
}

void DwgContainer::checkPageStart(uint64_t offset, const std::string &where) const {
    if (offset < filled_ || offset >= data_.size())
        dwgMalformed(where, "starts at " + std::to_string(offset) + ", outside the section's free bytes");
}

void DwgContainer::putPage(uint64_t offset, const std::vector<uint8_t> &page, uint64_t slot) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(page.size(), data_.size() - offset));
    std::copy(page.begin(), page.begin() + n, data_.begin() + offset);
    filled_ = offset + slot;
}

void DwgContainer::endSection() { out_.sections.emplace(std::move(name_), std::move(data_)); }

void dwgR2004Unmask(uint8_t *data, size_t n) {
    uint32_t seed = 1;  // the linear congruential generator of the C runtime, from seed 1
    for (size_t i = 0; i < n; ++i) {
        seed = seed * 0x343FD + 0x269EC3;
        data[i] ^= static_cast<uint8_t>(seed >> 16);
    }
}

uint32_t dwgR2004Checksum(uint32_t seed, const uint8_t *data, size_t n) {
    uint32_t sum1 = seed & 0xFFFF, sum2 = seed >> 16;
    while (n != 0) {
        // The sums stay below 2^32 over 0x15B0 bytes before they are reduced.
        size_t chunk = n < 0x15B0 ? n : 0x15B0;
        n -= chunk;
        for (size_t i = 0; i < chunk; ++i) {
            sum1 += *data++;
            sum2 += sum1;
        }
        sum1 %= 0xFFF1;
        sum2 %= 0xFFF1;
    }
    return sum2 << 16 | (sum1 & 0xFFFF);
}

uint32_t dwgCrc32(const uint8_t *data, size_t n) {
    static const std::array<uint32_t, 256> table = dwgReflectedCrcTable<uint32_t>(0xEDB88320u);
    uint32_t c = ~0u;
    for (size_t i = 0; i < n; ++i) c = c >> 8 ^ table[(c ^ data[i]) & 0xFF];
    return ~c;
}

// ---- The R2004 reader -------------------------------------------------------------------

namespace {

constexpr size_t kHeaderAt = 0x80, kHeaderSize = 0x6C;
constexpr uint32_t kPageMapType = 0x41630E3B, kSectionMapType = 0x4163003B, kDataPageType = 0x4163043B;
constexpr size_t kSystemHeader = 0x14, kDataHeader = 0x20;
constexpr uint64_t kFirstPage = 0x100;
// A section description: fixed fields and a 64-byte name; a page entry after it.
constexpr size_t kSectionEntry = 0x60, kPageEntry = 0x10;

struct Page {
    uint64_t address = 0;
    uint32_t size = 0;
};

class Reader {
public:
    explicit Reader(std::string_view file)
        : file_(file), bytes_(reinterpret_cast<const uint8_t *>(file.data())), c_(file) {}

    DwgSections run();

private:
    // The page's bytes; the page must lie inside the file.
    const uint8_t *pageBytes(const Page &page, const std::string &where) const {
        if (page.address > file_.size() || page.size > file_.size() - page.address)
            dwgMalformed(where, "page at " + std::to_string(page.address) + " of " + std::to_string(page.size) +
                                    " bytes runs past the end of the file (" + std::to_string(file_.size()) +
                                    " bytes)");
        return bytes_ + page.address;
    }
    std::vector<uint8_t> systemPage(const Page &page, uint32_t type, const std::string &where);
    void readPageMap(uint64_t address);
    // A section as the section map describes it.
    struct Section {
        std::string name, where;
        uint64_t size = 0;
        uint32_t pageCount = 0, maxSize = 0, compressed = 0, number = 0;
        bool encrypted = false;
        const uint8_t *pages = nullptr;  // its page entries in the map
    };
    void readSection(const uint8_t *&at, const uint8_t *end);
    void readPages(const Section &d);

    std::string_view file_;
    const uint8_t *bytes_;
    DwgContainer c_;
    std::map<int32_t, Page> pages_;
};

std::vector<uint8_t> Reader::systemPage(const Page &page, uint32_t type, const std::string &where) {
    const uint8_t *p = pageBytes(page, where);
    if (page.size < kSystemHeader) dwgMalformed(where, "page is shorter than its header");
    if (dwgLe32(p) != type) dwgMalformed(where, "page has the wrong type");
    const uint32_t unpacked = dwgLe32(p + 4), packed = dwgLe32(p + 8), stored = dwgLe32(p + 16);
    if (dwgLe32(p + 12) != 2) dwgMalformed(where, "page has an unknown compression type");
    if (packed > page.size - kSystemHeader) dwgMalformed(where, "packed size runs past the page");
    // The checksum covers the header (its own field as zero), then continues over the data.
    std::array<uint8_t, kSystemHeader> header;
    std::copy(p, p + kSystemHeader, header.begin());
    std::fill(header.begin() + 16, header.end(), 0);
    uint32_t sum = dwgR2004Checksum(dwgR2004Checksum(0, header.data(), header.size()), p + kSystemHeader, packed);
    if (sum != stored) dwgMalformed(where, "page checksum does not match");
    c_.spend(unpacked, where);
    std::vector<uint8_t> out;
    dwgDecompressR2004(std::string_view(file_.data() + page.address + kSystemHeader, packed), unpacked, out, where);
    if (out.size() != unpacked) dwgMalformed(where, "page unpacks to fewer bytes than its header says");
    return out;
}

void Reader::readPageMap(uint64_t address) {
    const std::string where = "page map";
    if (address > file_.size()) dwgMalformed(where, "lies past the end of the file");
    // The page map's own size is known once it is read; its header says how far it goes.
    Page self{address, static_cast<uint32_t>(std::min<uint64_t>(file_.size() - address, UINT32_MAX))};
    std::vector<uint8_t> map = systemPage(self, kPageMapType, where);
    // Addresses past the file only matter when a page there is read; saturating keeps a
    // forged list of huge sizes from wrapping around.
    constexpr uint64_t kFar = UINT64_MAX / 2;
    uint64_t next = kFirstPage;
    for (size_t at = 0; at + 8 <= map.size(); at += 8) {
        auto number = static_cast<int32_t>(dwgLe32(&map[at]));
        uint32_t size = dwgLe32(&map[at + 4]);
        if (number < 0) {
            if (map.size() - at - 8 < 16) dwgMalformed(where, "gap entry is cut short");
            at += 16;
        } else if (!pages_.emplace(number, Page{next, size}).second) {
            dwgMalformed(where, "lists page " + std::to_string(number) + " twice");
        }
        next = size > kFar - next ? kFar : next + size;
    }
}

// The description of one section at `at` and its pages; at moves past them.
void Reader::readSection(const uint8_t *&at, const uint8_t *end) {
    if (static_cast<size_t>(end - at) < kSectionEntry) dwgMalformed("section map", "section description is cut short");
    Section d;
    d.size = dwgLe64(at);
    d.pageCount = dwgLe32(at + 8);
    d.maxSize = dwgLe32(at + 12);
    d.compressed = dwgLe32(at + 20);
    d.number = dwgLe32(at + 24);
    d.encrypted = dwgLe32(at + 28) == 1;
    const char *nameAt = reinterpret_cast<const char *>(at + 32);
    d.name.assign(nameAt, std::find(nameAt, nameAt + 64, '\0'));
    at += kSectionEntry;
    d.where = "section " + (d.name.empty() ? std::string("(unnamed)") : dwgShownName(d.name));
    if (d.pageCount > static_cast<size_t>(end - at) / kPageEntry) dwgMalformed(d.where, "page list is cut short");
    d.pages = at;
    at += d.pageCount * kPageEntry;
    // The unnamed first section holds nothing.
    if (d.name.empty()) return;
    c_.readSection(d.name, [&] { readPages(d); });
}

void Reader::readPages(const Section &d) {
    const std::string &where = d.where;
    const uint32_t pageCount = d.pageCount, maxSize = d.maxSize, compressed = d.compressed;
    const uint8_t *list = d.pages;
    c_.beginSection(d.name, d.size, d.encrypted, where);
    if (compressed != 1 && compressed != 2) dwgMalformed(where, "has an unknown compression flag");
    if (pageCount > 0 && (maxSize == 0 || maxSize > c_.budget())) dwgMalformed(where, "has pages of an impossible size");
    std::vector<uint8_t> page;
    for (uint32_t i = 0; i < pageCount; ++i, list += kPageEntry) {
        const auto pageNumber = static_cast<int32_t>(dwgLe32(list));
        const uint32_t packed = dwgLe32(list + 4);
        const uint64_t offset = dwgLe64(list + 8);
        const std::string pageWhere = where + ", page " + std::to_string(pageNumber);
        auto found = pages_.find(pageNumber);
        if (found == pages_.end()) dwgMalformed(pageWhere, "is not in the page map");
        c_.use(pageNumber, pageWhere);
        c_.checkPageStart(offset, pageWhere);
        const Page &pg = found->second;
        const uint8_t *p = pageBytes(pg, pageWhere);
        if (pg.size < kDataHeader) dwgMalformed(pageWhere, "is shorter than its header");
        std::array<uint8_t, kDataHeader> header;
        const uint32_t mask = 0x4164536B ^ static_cast<uint32_t>(pg.address);
        for (size_t k = 0; k < kDataHeader; k += 4) {
            uint32_t v = dwgLe32(p + k) ^ mask;
            for (size_t b = 0; b < 4; ++b) header[k + b] = static_cast<uint8_t>(v >> (8 * b));
        }
        if (dwgLe32(&header[0]) != kDataPageType) dwgMalformed(pageWhere, "has the wrong type");
        if (dwgLe32(&header[4]) != d.number) dwgMalformed(pageWhere, "belongs to another section");
        if (dwgLe32(&header[8]) != packed || packed > pg.size - kDataHeader)
            dwgMalformed(pageWhere, "packed size does not match the section map or the page");
        if (dwgLe64(&header[16]) != offset) dwgMalformed(pageWhere, "offset does not match the section map");
        // The data checksum (from 0) seeds the header's, which is taken with its own field
        // as zero.
        const uint32_t dataSum = dwgR2004Checksum(0, p + kDataHeader, packed);
        if (dataSum != dwgLe32(&header[28])) dwgMalformed(pageWhere, "data checksum does not match");
        const uint32_t headerSum = dwgLe32(&header[24]);
        std::fill(header.begin() + 24, header.begin() + 28, 0);
        if (dwgR2004Checksum(dataSum, header.data(), header.size()) != headerSum)
            dwgMalformed(pageWhere, "header checksum does not match");
        std::string_view stored(file_.data() + pg.address + kDataHeader, packed);
        if (compressed == 2) {
            dwgDecompressR2004(stored, maxSize, page, pageWhere);
        } else {
            if (packed > maxSize) dwgMalformed(pageWhere, "holds more than the section's page size");
            page.assign(stored.begin(), stored.end());
        }
        c_.putPage(offset, page, maxSize);
    }
    c_.endSection();
}

DwgSections Reader::run() {
    std::array<uint8_t, kHeaderSize> h;
    std::copy(bytes_ + kHeaderAt, bytes_ + kHeaderAt + kHeaderSize, h.begin());
    dwgR2004Unmask(h.data(), h.size());
    if (std::string_view(reinterpret_cast<const char *>(h.data()), 12) != std::string_view("AcFssFcAJMB\0", 12))
        dwgMalformed("file header", "identifier is missing");
    const uint32_t crc = dwgLe32(&h[0x68]);
    std::fill(h.begin() + 0x68, h.end(), 0);  // the CRC is taken with its own field as zero
    if (dwgCrc32(h.data(), h.size()) != crc) dwgMalformed("file header", "CRC does not match");
    const auto sectionMapId = static_cast<int32_t>(dwgLe32(&h[0x5C]));
    const uint64_t pageMapAddress = dwgLe64(&h[0x54]);
    if (pageMapAddress > file_.size()) dwgMalformed("page map", "lies past the end of the file");
    readPageMap(pageMapAddress + kFirstPage);

    auto found = pages_.find(sectionMapId);
    if (found == pages_.end()) dwgMalformed("section map", "page " + std::to_string(sectionMapId) + " is not in the page map");
    std::vector<uint8_t> map = systemPage(found->second, kSectionMapType, "section map");
    if (map.size() < 20) dwgMalformed("section map", "is shorter than its header");
    const uint32_t count = dwgLe32(&map[0]);
    const uint8_t *at = map.data() + 20, *end = map.data() + map.size();
    for (uint32_t i = 0; i < count; ++i) readSection(at, end);
    return std::move(c_.sections());
}

}  // namespace

DwgSections dwgReadSectionsR2004(std::string_view file) {
    if (file.size() < kFirstPage) dwgMalformed("file header", "file is shorter than its header");
    return Reader(file).run();
}
