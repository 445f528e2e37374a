// The PXY file in both directions: header and point rows, without host objects.
#include <ctime>

#include <fmt/format.h>

#include "formats/survey/common/survey_io.h"
#include "formats/survey/pxy/pxy.h"

namespace {

constexpr std::string_view kSpace = " \t\n\v\f\r";

std::string trimmed(std::string_view text) {
    return std::string(svSurveyTrim(text, kSpace));
}

// A text field padded with blanks to width bytes (longer texts stay whole). Host texts
// are Windows-1252, so the padding counts bytes: {fmt} would measure a width as UTF-8
// code points and misplace the columns after a name such as "\xC3\x85S".
std::string padded(const std::string &text, size_t width) {
    std::string out = text;
    if (out.size() < width) out.append(width - out.size(), ' ');
    return out;
}

void vPutLine(FILE *out, const std::string &line) {
    vSurveyPutLine(out, line);
    fflush(out);
}

}  // namespace

void vPxyReadHeader(TextReader *in, PxyFileRecord &record) {
    std::string line;
    if (!boSurveyReadLine(in, line)) return;
    record.fileType = trimmed(svSurveyColumns(line, 1, 16));
    record.version = trimmed(svSurveyColumns(line, 18, 22));
    record.date = trimmed(svSurveyColumns(line, 24, 33));
    if (boSurveyReadLine(in, line)) record.headerLine2 = line.substr(0, 39);
}

const char *sPxyParsePointRow(std::string_view line, PxyPointRecord *point) {
    std::string_view north = svSurveyColumns(line, 15, 26);
    std::string_view east = svSurveyColumns(line, 28, 39);
    std::string_view height = svSurveyColumns(line, 41, 50);
    PxyPointRecord p;
    if (!boSurveyScanDbl(north, &p.y)) return "north";
    if (!boSurveyScanDbl(east, &p.x)) return "east";
    if (!boSurveyScanDbl(height, &p.z)) return "height";
    p.name = trimmed(svSurveyColumns(line, 1, 13));
    p.code = trimmed(svSurveyColumns(line, 52, 59));
    const std::string_view flag = svSurveyColumns(line, 61, 61);
    p.flag = flag.empty() ? ' ' : flag[0];
    p.remark = trimmed(svSurveyColumns(line, 63, 74));
    *point = std::move(p);
    return nullptr;
}

void vPxyReadPointRows(TextReader *in, PxyFileRecord &record, int firstLineNo) {
    std::string line;
    for (int lineNo = firstLineNo; boSurveyReadLine(in, line); ++lineNo) {
        if (boSurveyIsBlank(line)) continue;
        PxyPointRecord point;
        if (const char *column = sPxyParsePointRow(line, &point)) {
            record.errors.push_back({lineNo, column});
            continue;
        }
        record.points.push_back(std::move(point));
    }
}

PxyFileRecord pPxyFileRead(TextReader *in) {
    PxyFileRecord record;
    vPxyReadHeader(in, record);
    vPxyReadPointRows(in, record, 3);
    return record;
}

void vPxyTodayUtc(int *year, int *month, int *day) {
    const time_t now = time(nullptr);
    struct tm utc {};
    gmtime_r(&now, &utc);
    *year = utc.tm_year + 1900;
    *month = utc.tm_mon + 1;
    *day = utc.tm_mday;
}

std::string strPxyHeaderLine1(int year, int month, int day) {
    const std::string date = fmt::format("{0:4}-{1:0>2}-{2:0>2}", year, month, day);
    return fmt::format("{0:14}  ,{1:5},{2:10},{3:40},", "XYZ-COORD-FILE", "V1.00", date, "");
}

std::string strPxyHeaderLine2() {
    return fmt::format("{0:40},,{1:32},", "", "");
}

std::string strPxyPointRow(const PxyPointRecord &point) {
    // The numbers keep their field widths here; the texts come padded by bytes.
    return fmt::format("{0} {1:<12.4f} {2:<12.4f} {3:>10.4f} {4} {5} {6}{7}",
                       padded(point.name, 13), point.y, point.x, point.z, padded(point.code, 8),
                       point.flag, padded(point.remark, 12), ",");
}

bool boPxyFileWriteHeader(FILE *out) {
    int year = 0, month = 0, day = 0;
    vPxyTodayUtc(&year, &month, &day);
    vPutLine(out, strPxyHeaderLine1(year, month, day));
    vPutLine(out, strPxyHeaderLine2());
    return true;
}

bool boPxyFileWritePoint(FILE *out, const PxyPointRecord &point) {
    vPutLine(out, strPxyPointRow(point));
    return true;
}

bool boPxyFileWrite(FILE *out, const PxyFileRecord &record) {
    boPxyFileWriteHeader(out);
    for (const PxyPointRecord &point : record.points) boPxyFileWritePoint(out, point);
    return true;
}
