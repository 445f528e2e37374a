// DXF HEADER variables.
#include "formats/cadgis/dxf/dxf_header.h"

#include <cstring>
#include <string_view>

#include "base/num.h"
#include "formats/cadgis/dxf/dxf_groups.h"

// Collects a few HEADER variables into a DxfHeader. vDxfReadHeader remembers the variable last
// named by a group 9 and assigns the groups after it by that state, so one pass over the section
// is enough. utf8() then judges the stored version: "AC1015" gives 1015, which is below 1021,
// hence false.
bool DxfHeader::utf8() const {
    return version.size() > 2 && version.compare(0, 2, "AC") == 0 &&
           iNumParseInt(version.c_str() + 2, nullptr) >= kDxfFirstUtf8Version;
}

void vDxfReadHeader(TextReader *reader, DxfHeader *header) {
    enum Variable { kOrigin, kXAxis, kYAxis, kVersion, kCodePage, kOther };
    Point3d *const ucs[3] = {&header->ucsOrigin, &header->ucsXAxis, &header->ucsYAxis};
    Variable variable = kOther;
    char value[kDxfValueLineSize];
    for (int code; (code = iDxfReadGroup(reader, value)) != -1 && strcmp(value, "ENDSEC") != 0;) {
        if (code == kDxfGroupVariable) {
            const std::string_view name = svDxfTrimmed(value);
            variable = name == kDxfVarUcsOrigin  ? kOrigin
                       : name == kDxfVarUcsXAxis ? kXAxis
                       : name == kDxfVarUcsYAxis ? kYAxis
                       : name == kDxfVarVersion  ? kVersion
                       : name == kDxfVarCodePage ? kCodePage
                                                 : kOther;
            // kOrigin, kXAxis and kYAxis come first in the enum, so they index ucs and ucsSeen
            // directly.
            if (variable <= kYAxis) header->ucsSeen[variable] = true;
            continue;
        }
        if (code == kDxfGroupStart) variable = kOther;
        if (variable <= kYAxis && (code == kDxfGroupX || code == kDxfGroupY || code == kDxfGroupZ)) {
            Point3d &p = *ucs[variable];
            double d = 0;
            // d stays 0 in that case and is stored as the coordinate; ucsBad is what tells the
            // caller.
            if (!boDxfNumber(value, &d)) header->ucsBad = true;
            (code == kDxfGroupX ? p.x : code == kDxfGroupY ? p.y : p.z) = d;
        } else if (variable == kVersion && code == kDxfGroupText) {
            header->version = svDxfTrimmed(value);
        } else if (variable == kCodePage && code == kDxfGroupTextMore) {
            header->codePage = svDxfTrimmed(value);
        }
    }
}
