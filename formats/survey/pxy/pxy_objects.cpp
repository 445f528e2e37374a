// PXY point records <-> host objects: point-name runs become lines and back.
#include <fmt/format.h>

#include "base/num.h"
#include "formats/survey/common/survey_io.h"
#include "formats/survey/pxy/pxy.h"

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

void vSetPointField(ViFields *fields, PoPoint *point, const char *name, const std::string &value) {
    boViFieldsSetOrAddFieldByName(fields, point, name, value.c_str());
}

// Counts a value the writer changed to keep its columns; the first is kept to be named.
void vNote(PxyFileRecord &record, const char *column, int width, const std::string &was,
           const std::string &written) {
    for (PxyFitNote &note : record.notes) {
        if (std::string_view(note.column) != column) continue;
        ++note.count;
        return;
    }
    record.notes.push_back({column, width, 1, was, written});
}

// A text of the row cut to its columns, noted when it was longer.
void vFitText(PxyFileRecord &record, const char *column, size_t width, std::string &text) {
    if (text.size() <= width) return;
    const std::string was = text;
    text.resize(width);
    vNote(record, column, static_cast<int>(width), was, text);
}

// False when a coordinate does not fit its column even without decimals; a number
// written with fewer than its four decimals is noted.
bool boFitNumber(PxyFileRecord &record, const char *column, int width, double value) {
    std::string text;
    if (!boPxyNumberText(value, width, &text)) return false;
    char buf[kNumFixedTextSize];
    const std::string full(buf, static_cast<size_t>(iNumFormatFixed(buf, value, 0, 4)));
    if (full != text) vNote(record, column, width, full, text);
    return true;
}

bool boFitCoordinates(PxyFileRecord &record, const Point3d &p) {
    return boFitNumber(record, "north", 12, p.y) && boFitNumber(record, "east", 12, p.x) &&
           (p.z <= kHv2grHeightLimit || boFitNumber(record, "height", 10, p.z));
}

// The same test without noting: whether every vertex of a line fits.
bool boCoordinatesFit(const Point3d &p) {
    std::string text;
    return boPxyNumberText(p.y, 12, &text) && boPxyNumberText(p.x, 12, &text) &&
           (p.z <= kHv2grHeightLimit || boPxyNumberText(p.z, 10, &text));
}

}  // namespace

bool boPxyNameIsNumeric(std::string_view name) {
    const size_t dot = name.find('.');
    if (dot == std::string_view::npos) return false;
    for (size_t i = 0; i < name.size(); ++i) {
        if (i != dot && !isDigit(name[i])) return false;
    }
    return true;
}

bool boPxyNameIsSuccessor(std::string_view a, std::string_view b) {
    if (a.empty() || b.empty()) return false;
    size_t ia = a.size() - 1;
    size_t ib = b.size() - 1;
    if (a[ia] == '9') {
        if (b[ib] != '0' || ia == 0 || ib == 0) return false;
        --ia;
        --ib;
    }
    if (static_cast<unsigned char>(b[ib]) != static_cast<unsigned char>(a[ia]) + 1) return false;
    // What stands before the last characters must agree as far as a reaches.
    while (ia > 0) {
        --ia;
        if (ib == 0) return false;
        --ib;
        if (a[ia] != b[ib]) return false;
    }
    return true;
}

bool boPxyNameFollowsInDecimals(std::string_view a, std::string_view b) {
    const size_t dot = a.find('.');
    if (dot == std::string_view::npos || a.size() != b.size() || dot + 1 == a.size()) return false;
    std::string next(a);
    for (size_t i = next.size(); i-- > dot + 1;) {
        if (!isDigit(next[i])) return false;
        if (next[i] != '9') {
            ++next[i];
            return next == b;
        }
        next[i] = '0';
    }
    return false;  // the carry would reach the "."
}

bool boPxyIsConsecutivePair(const PxyPointRecord &p, const PxyPointRecord *q) {
    return !p.name.empty() && p.name.find('.') != std::string::npos &&
           boPxyNameIsNumeric(p.name) && q && boPxyNameIsNumeric(q->name) &&
           (boPxyNameIsSuccessor(p.name, q->name) || boPxyNameFollowsInDecimals(p.name, q->name));
}

void vPxyNameIncrement(std::string &name) {
    for (size_t i = name.size(); i-- > 0;) {
        unsigned char &c = reinterpret_cast<unsigned char &>(name[i]);
        // "9" carries; so does the last character code, which has no successor byte.
        if (c != '9' && c != 0xFF) {
            ++c;
            return;
        }
        c = '0';
    }
    // The carry ran past the first character ("99", or an empty name).
    name.insert(name.begin(), '1');
}

std::string strPxyUnnamedLineBase(int number, size_t nameCount) {
    // Two decimals give up to 99 names; each further decimal ten times as many.
    size_t decimals = 2;
    for (size_t most = 99; nameCount > most && decimals < 19; most = most * 10 + 9) ++decimals;
    return std::to_string(number) + "." + std::string(decimals - 1, '0') + "1";
}

void vPxyBuildObjects(ConverterContext *ctx, const PxyFileRecord &record) {
    const auto &rows = record.points;
    ViFields *fields = pViPFieldsGet(ctx->points);
    for (size_t i = 0; i < rows.size(); ++i) {
        const PxyPointRecord *next = i + 1 < rows.size() ? &rows[i + 1] : nullptr;
        if (boPxyIsConsecutivePair(rows[i], next)) {
            LiLine *line = LiLinesCreate3dLine(ctx->lines, 1, rows[i].name.c_str());
            const Point3d first{rows[i].x, rows[i].y, rows[i].z};
            LiLineAddP(line, nullptr, &first);
            while (i + 1 < rows.size() && boPxyIsConsecutivePair(rows[i], &rows[i + 1])) {
                ++i;
                const Point3d p{rows[i].x, rows[i].y, rows[i].z};
                LiLineAddP(line, nullptr, &p);
            }
            continue;
        }
        const PxyPointRecord &row = rows[i];
        PoPoint *point = PoPointsCreatePoint(ctx->points, 0, row.x, row.y, row.z,
                                             row.name.c_str(), nullptr);
        vSetPointField(fields, point, "S_OBJID", row.name);
        vSetPointField(fields, point, "S_FCODE", row.code);
        vSetPointField(fields, point, "S_REMARK", row.remark);
    }
}

bool boPxyBuildFileRecord(PoPoints *points, LiLines *lines, PxyFileRecord &record) {
    if (!points && !lines) return false;
    ViFields *fields = pViPFieldsGet(points);
    for (PoPoint *point = PoPointsGetFirst(points); point;
         point = PoPointsGetNext(points, point)) {
        const Point3d p = ptSurveyWritable(*pPoPointGetP(point));
        if (!boSurveyIsFinite(p) || !boCoordinatesFit(p)) {
            record.refused.push_back({"point", lPoPointGetID(point), !boSurveyIsFinite(p)});
            continue;
        }
        boFitCoordinates(record, p);
        PxyPointRecord row;
        row.name = sViFieldsGetFieldByName(fields, point, "S_OBJID");
        row.x = p.x;
        row.y = p.y;
        row.z = p.z;
        row.code = sViFieldsGetFieldByName(fields, point, "S_FCODE");
        row.remark = sViFieldsGetFieldByName(fields, point, "S_REMARK");
        vFitText(record, "name", 13, row.name);
        vFitText(record, "code", 8, row.code);
        vFitText(record, "remark", 12, row.remark);
        record.points.push_back(std::move(row));
    }
    int unnamed = 1;
    // A vertex that begins a further part of its line leaves one name out before it: the
    // run of names breaks there, so no segment joins the parts on reading (each comes
    // back as a line of its own), and every name stays unique.
    struct Vertex {
        Point3d p;
        bool skipName;
    };
    std::vector<Vertex> vertices;
    for (LiLine *line = LiLinesGetFirst(lines); line; line = LiLinesGetNext(lines, line)) {
        if (!boSurveyLineIsFinite(line)) {
            record.refused.push_back({"line", lLiLineGetID(line), true});
            continue;
        }
        vertices.clear();
        size_t namesUsed = 0;
        bool endedPart = false;
        bool fits = true;
        for (LiElm *elm = LiElmGetFirst(line); elm; elm = LiElmGetNext(line, elm)) {
            Vertex v{{}, endedPart};
            vLiElmGetP(line, elm, &v.p);
            v.p = ptSurveyWritable(v.p);
            fits = fits && boCoordinatesFit(v.p);
            vertices.push_back(v);
            namesUsed += v.skipName ? 2 : 1;
            endedPart = boSurveyEndsPart(elm);
        }
        if (!fits) {
            record.refused.push_back({"line", lLiLineGetID(line), false});
            continue;
        }
        std::string name = sLiLineGetField(line);
        if (name.empty()) name = strPxyUnnamedLineBase(unnamed++, namesUsed);
        for (const Vertex &v : vertices) {
            if (v.skipName) vPxyNameIncrement(name);
            boFitCoordinates(record, v.p);
            PxyPointRecord row;
            row.name = name;
            vFitText(record, "name", 13, row.name);
            row.x = v.p.x;
            row.y = v.p.y;
            row.z = v.p.z;
            record.points.push_back(std::move(row));
            vPxyNameIncrement(name);
        }
    }
    return true;
}
