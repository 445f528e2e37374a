// REGION, 3DSOLID and BODY objects of DWG files and the data storage section that holds
// their ACIS data from 2013 on (see dwg_objects.h).
#include <algorithm>
#include <optional>

#include "platform/cadkit/dwg/dwg_objects.h"
#include "platform/cadkit/dwg/dwg_r2004.h"

namespace cadkit_dwg {

// REGION, 3DSOLID and BODY: the ACIS data of format 1, SAT text in blocks whose
// printable letters are stored as 159 minus the letter. Format 2 (a SAT or SAB file
// without its length) is kept empty: the kit then says it draws nothing.
OdDbEntityPtr readModelerGeometry(Reader &r, int type) {
    DwgBits &d = r.dat;
    OdSmartPtr<OdDbModelerGeometry> e = type == 37 ? OdSmartPtr<OdDbModelerGeometry>(make<OdDbRegion>())
                                       : type == 38 ? OdSmartPtr<OdDbModelerGeometry>(make<OdDb3dSolid>())
                                                    : OdSmartPtr<OdDbModelerGeometry>(make<OdDbBody>());
    if (d.B()) return e;  // no data
    d.B();
    const int format = d.BS();
    if (format == 2) {
        // An ACIS file without its length: SAB up to its end record, or SAT text up to
        // its end line.
        static const std::string_view kSabEnd("End\x0E\x02of\x0E\x04" "ACIS\x0D\x04" "data");
        static const std::string_view kSatEnd("End-of-ACIS-data");
        std::string file;
        while (d.remaining() >= 8) {
            file.push_back(static_cast<char>(d.RC()));
            if (file == "ACIS BinaryFile" || file == "ASM BinaryFile4") e->binary = true;
            const std::string_view end = e->binary ? kSabEnd : kSatEnd;
            if (file.size() >= end.size() && std::string_view(file).substr(file.size() - end.size()) == end) {
                e->acis = std::move(file);
                return e;
            }
        }
        throw DwgBitsError("ACIS data has no end");
    }
    if (format != 1) return e;
    std::string sat;
    for (;;) {
        const uint32_t n = d.BL();
        if (n == 0) break;
        if (n > d.remaining() / 8) throw DwgBitsError("ACIS block of " + std::to_string(n) + " bytes exceeds its data");
        for (uint32_t i = 0; i < n; ++i) {
            const uint8_t u = d.RC();
            sat.push_back(static_cast<char>(u >= 33 && u <= 126 ? 159 - u : u == '\t' ? ' ' : u));
        }
    }
    e->acis = std::move(sat);
    return e;
}

}  // namespace cadkit_dwg

// The data storage section (2013 on) holds the ACIS data of regions and solids as
// records by entity handle. Its file header gives the segment index (each segment's
// offset and size) and which segment is the data index; the data index lists the
// record headers (size, handle, offset of the data) inside data segments. Every
// segment starts with a 48-byte header, whose last word places a data segment's data
// (in units of 16 bytes from the segment's start). Record data larger than its segment
// (a reference to blob pages) is left out and counted.
void dwgReadDataStore(const std::vector<uint8_t> &s,
                      const std::function<OdDbModelerGeometry *(uint64_t)> &geometryOf,
                      const std::function<void(uint64_t, const std::string &)> &skip) {
    const size_t kSegmentHead = 48;
    auto le32 = [&](size_t at) -> std::optional<uint32_t> {
        if (at > s.size() || s.size() - at < 4) return std::nullopt;
        return dwgLe32(s.data() + at);
    };
    auto broken = [&](const std::string &why) { skip(0, "data storage " + why); };
    const auto indexAt = le32(24), indexCount = le32(32), dataIndex = le32(40);
    if (!indexAt || !indexCount || !dataIndex) return broken("header is cut short");
    // The segments' offsets and sizes.
    const size_t entries = size_t{*indexAt} + kSegmentHead;
    if (*indexCount > (s.size() - std::min(s.size(), entries)) / 12) return broken("segment index exceeds the section");
    auto segment = [&](uint32_t index, size_t &at, size_t &size) {
        if (index >= *indexCount) return false;
        const size_t e = entries + 12 * static_cast<size_t>(index);
        const uint64_t offset = dwgLe64(s.data() + e);
        size = dwgLe32(s.data() + e + 8);
        if (offset > s.size() || size > s.size() - offset || size < kSegmentHead) return false;
        at = static_cast<size_t>(offset);
        return true;
    };
    size_t dataIndexAt = 0, dataIndexSize = 0;
    if (!segment(*dataIndex, dataIndexAt, dataIndexSize)) return broken("data index lies outside the section");
    const auto count = le32(dataIndexAt + kSegmentHead);
    if (!count || dataIndexSize < kSegmentHead + 8 || *count > (dataIndexSize - kSegmentHead - 8) / 12)
        return broken("data index exceeds its segment");
    for (uint32_t i = 0; i < *count; ++i) {
        const size_t e = dataIndexAt + kSegmentHead + 8 + 12 * static_cast<size_t>(i);
        const uint32_t index = dwgLe32(s.data() + e), offset = dwgLe32(s.data() + e + 4);
        if (index == 0) continue;  // a stub
        size_t at = 0, size = 0;
        if (!segment(index, at, size) || uint64_t{offset} + 20 > size - kSegmentHead) {
            broken("record header lies outside its segment");
            continue;
        }
        const uint8_t *head = s.data() + at + kSegmentHead + offset;
        const uint64_t handle = dwgLe64(head + 8);
        const uint64_t start = uint64_t{dwgLe32(s.data() + at + 36)} * 16 + dwgLe32(head + 16);
        if (start > size || size - start < 4) {
            skip(handle, "data storage record lies outside its segment");
            continue;
        }
        const uint32_t dataSize = dwgLe32(s.data() + at + start);
        if (dataSize > size - start - 4) {
            skip(handle, "data storage record is kept in blob pages, which are not read");
            continue;
        }
        OdDbModelerGeometry *m = geometryOf(handle);
        if (!m || !m->acis.empty()) continue;  // previews and other records
        const char *data = reinterpret_cast<const char *>(s.data() + at + start + 4);
        m->acis.assign(data, dataSize);
        m->binary = true;  // SAB ("ACIS BinaryFile", "ASM BinaryFile4")
    }
}
