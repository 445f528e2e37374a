// DXF groups from a text and the entity names the DXF reader tells apart.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "base/num.h"
#include "core/stream.h"
#include "formats/cadgis/dxf/dxf_groups.h"

// Splits a DXF text into pairs of code and value and interprets single values. iDxfReadGroup takes
// two lines a call, so a caller stays in step only by reading whole groups; value needs room for
// kDxfValueLineSize bytes and holds an empty string when -1 is returned. The trimming and number
// functions work on such a value, while iDxfEntityCode compares it untrimmed with the name table.
int iDxfReadGroup(TextReader *reader, char *value, bool *cut) {
    char codeLine[kDxfCodeLineSize];
    value[0] = '\0';
    if (!boTextRdGetLine(reader, codeLine, sizeof codeLine)) return -1;
    switch (iTextRdReadRaw(reader, value, kDxfValueLineSize - 1)) {
    case 0: break;
    case 1: {
        // The rest of the line is skipped up to its end.
        value[kDxfValueLineSize - 1] = '\0';
        char rest[1];
        boTextRdGetLine(reader, rest, 1);
        if (cut) *cut = true;
        break;
    }
    default:
        value[0] = '\0';
        return -1;
    }
    const int32_t code = iNumParseInt(codeLine, nullptr);
    return code < 0 ? kDxfGroupNegative : code;
}

std::string_view svDxfTrimmed(std::string_view value) {
    constexpr std::string_view kBlanks = " \t";
    const size_t first = value.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) return {};
    // For "  12 " first is 2 and the last character kept is at 3, so two characters remain.
    return value.substr(first, value.find_last_not_of(kBlanks) - first + 1);
}

bool boDxfNumber(const char *value, double *out) {
    std::string_view v = svDxfTrimmed(value);
    // from_chars takes a minus sign but no plus sign.
    if (!v.empty() && v[0] == '+') v.remove_prefix(1);
    double d = 0;
    const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), d);
    // from_chars also accepts "inf" and "nan", and it stops at the first character it cannot use:
    // "12a" fails because end falls short.
    if (ec != std::errc() || end != v.data() + v.size() || !std::isfinite(d)) return false;
    *out = d;
    return true;
}

const DxfEntityName kDxfEntityTable[kDxfEntityNames] = {
    {kDxfText, "TEXT"},      {kDxfPoint, "POINT"},   {kDxfPolyline, "POLYLINE"},
    {kDxfLine, "LINE"},      {kDxfLwPolyline, "LWPOLYLINE"}, {kDxfSolid, "SOLID"},
    {kDxfInsert, "INSERT"},  {kDxfMText, "MTEXT"},   {kDxfEndSec, "ENDSEC"},
    {kDxfVertex, "VERTEX"},  {kDxfSeqEnd, "SEQEND"}, {kDxfCircle, "CIRCLE"},
    {kDxfHatch, "HATCH"},    {kDxfArc, "ARC"},       {kDxfAttrib, "ATTRIB"},
    {kDxfExtMin, "$EXTMIN"}, {kDxfExtMax, "$EXTMAX"},
};

int iDxfEntityCode(const char *value) {
    if (!value) return kDxfUnknown;
    for (const DxfEntityName &row : kDxfEntityTable) {
        if (strcmp(row.name, value) == 0) return row.code;
    }
    return kDxfUnknown;
}
