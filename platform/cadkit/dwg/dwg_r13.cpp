// The container of R13 to R2000 files (AC1012, AC1014, AC1015): a file header that
// locates each section by a record of its number, file offset and size, closed by a
// checksum and a sentinel (see dwg_sections.h).
#include <cstring>

#include "platform/cadkit/dwg/dwg_bits.h"
#include "platform/cadkit/dwg/dwg_r2004.h"
#include "platform/cadkit/dwg/dwg_sections.h"

namespace {

uint32_t le32(std::string_view s, size_t at) {
    return static_cast<uint32_t>(static_cast<uint8_t>(s[at])) | static_cast<uint32_t>(static_cast<uint8_t>(s[at + 1])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(s[at + 2])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(s[at + 3])) << 24;
}

// The sentinel that closes the file header.
const uint8_t kFileHeaderEnd[16] = {0x95, 0xA0, 0x4E, 0x28, 0x99, 0x82, 0x1A, 0xE5,
                                    0x5E, 0x41, 0xE0, 0x5F, 0x9D, 0x3A, 0x4D, 0x00};

// The names the R2004 container gives the sections the records locate.
const char *const kRecordNames[] = {"AcDb:Header", "AcDb:Classes", "AcDb:Handles", "AcDb:ObjFreeSpace",
                                    "AcDb:Template", "AcDb:AuxHeader"};

}  // namespace

DwgSections dwgReadSectionsR13(std::string_view file) {
    // Version, five zeros and the maintenance release, an image seeker, the code page
    // at 0x13 and the number of locator records at 0x15.
    constexpr size_t kRecords = 0x19;
    if (file.size() < kRecords) dwgMalformed("file header is cut short");
    DwgSections out;
    out.version = std::string(file.substr(0, 6));
    out.maintenance = static_cast<uint8_t>(file[0x0B]);
    out.codePage = static_cast<uint16_t>(static_cast<uint8_t>(file[0x13]) | static_cast<uint8_t>(file[0x14]) << 8);
    const uint32_t count = le32(file, 0x15);
    // Files with three to six records are known; each has its own checksum mask.
    static const uint16_t kMask[] = {0xA598, 0x8101, 0x3CC4, 0x8461};
    if (count < 3 || count > 6) dwgMalformed("file header has " + std::to_string(count) + " section records");
    const size_t crcAt = kRecords + 9 * count;
    if (file.size() < crcAt + 2 + sizeof kFileHeaderEnd) dwgMalformed("file header is cut short");
    const auto *bytes = reinterpret_cast<const uint8_t *>(file.data());
    const uint16_t stored = static_cast<uint16_t>(bytes[crcAt] | bytes[crcAt + 1] << 8);
    if ((dwgCrc8(0, bytes, crcAt) ^ kMask[count - 3]) != stored) dwgMalformed("file header checksum does not match");
    if (std::memcmp(bytes + crcAt + 2, kFileHeaderEnd, sizeof kFileHeaderEnd) != 0)
        dwgMalformed("file header sentinel does not match");

    for (uint32_t i = 0; i < count; ++i) {
        const size_t at = kRecords + 9 * i;
        const unsigned number = bytes[at];
        const uint32_t offset = le32(file, at + 1), size = le32(file, at + 5);
        if (number >= sizeof kRecordNames / sizeof kRecordNames[0] || size == 0) continue;
        if (offset > file.size() || size > file.size() - offset)
            dwgMalformed(std::string("section ") + kRecordNames[number] + " lies beyond the end of the file");
        out.sections[kRecordNames[number]].assign(bytes + offset, bytes + offset + size);
    }
    for (const char *required : {"AcDb:Header", "AcDb:Classes", "AcDb:Handles"})
        if (!out.section(required)) dwgMalformed(std::string("section ") + required + " is missing");
    // The object map gives file offsets: the objects section is the whole file.
    out.sections["AcDb:AcDbObjects"].assign(bytes, bytes + file.size());
    return out;
}
