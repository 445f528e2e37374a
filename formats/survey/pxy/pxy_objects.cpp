// PXY point records <-> host objects: point-name runs become lines and back.
#include "formats/survey/common/survey_io.h"
#include "formats/survey/pxy/pxy.h"

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

void vSetPointField(ViFields *fields, PoPoint *point, const char *name, const std::string &value) {
    boViFieldsSetOrAddFieldByName(fields, point, name, value.c_str());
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
    const std::vector<PxyPointRecord> &rows = record.points;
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
        if (!boSurveyIsFinite(p)) {
            record.refused.emplace_back("point", lPoPointGetID(point));
            continue;
        }
        PxyPointRecord row;
        row.name = sViFieldsGetFieldByName(fields, point, "S_OBJID");
        row.x = p.x;
        row.y = p.y;
        row.z = p.z;
        row.code = sViFieldsGetFieldByName(fields, point, "S_FCODE");
        row.remark = sViFieldsGetFieldByName(fields, point, "S_REMARK");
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
            record.refused.emplace_back("line", lLiLineGetID(line));
            continue;
        }
        vertices.clear();
        size_t namesUsed = 0;
        bool endedPart = false;
        for (LiElm *elm = LiElmGetFirst(line); elm; elm = LiElmGetNext(line, elm)) {
            Vertex v{{}, endedPart};
            vLiElmGetP(line, elm, &v.p);
            v.p = ptSurveyWritable(v.p);
            vertices.push_back(v);
            namesUsed += v.skipName ? 2 : 1;
            endedPart = boSurveyEndsPart(elm);
        }
        std::string name = sLiLineGetField(line);
        if (name.empty()) name = strPxyUnnamedLineBase(unnamed++, namesUsed);
        for (const Vertex &v : vertices) {
            if (v.skipName) vPxyNameIncrement(name);
            PxyPointRecord row;
            row.name = name;
            row.x = v.p.x;
            row.y = v.p.y;
            row.z = v.p.z;
            record.points.push_back(std::move(row));
            vPxyNameIncrement(name);
        }
    }
    return true;
}
