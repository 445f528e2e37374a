// PXY point records <-> host objects: point-name runs become lines and back.
#include "base/num.h"
#include "formats/survey/common/survey_io.h"
#include "formats/survey/pxy/pxy.h"

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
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

// Whether a number fits its column: with its four decimals (*shortened stays), or only
// with fewer (*shortened set).
bool boNumberFits(double value, int width, bool *shortened) {
    // Most numbers lie well inside their column: below 10^(width - 5) - 1 and above
    // -(10^(width - 6) - 1) a number keeps its four decimals however it rounds. Only
    // the others (and NaN) are written out to be measured.
    static constexpr double kPow10[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8};
    if (width >= 6 && width - 5 < 9 && value < kPow10[width - 5] - 1 && value > 1 - kPow10[width - 6]) return true;
    char buf[kNumFixedTextSize];
    if (iNumFormatFixed(buf, value, 0, 4) <= width) return true;
    *shortened = true;
    std::string text;
    return boPxyNumberText(value, width, &text);
}

// The same test without noting: whether every coordinate of a point or vertex fits,
// and whether any of them loses decimals (boFitCoordinates then notes it).
bool boCoordinatesFit(const Point3d &p, bool *shortened) {
    return boNumberFits(p.y, 12, shortened) && boNumberFits(p.x, 12, shortened) &&
           (p.z <= kHv2grHeightLimit || boNumberFits(p.z, 10, shortened));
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

PxyObjectBuilder::PxyObjectBuilder(ConverterContext *ctx) : ctx_(ctx), fields_(pViPFieldsGet(ctx->points)) {}

void PxyObjectBuilder::point(const PxyPointRecord &row) {
    PoPoint *point = PoPointsCreatePoint(ctx_->points, 0, row.x, row.y, row.z, row.name.c_str(), nullptr);
    if (!point) return;
    // The fields are found (and added, in this order) with the first point, then set by
    // their index: the table does not change while the rows are read.
    if (!fieldsFound_) {
        fieldsFound_ = true;
        const char *const names[] = {"S_OBJID", "S_FCODE", "S_REMARK"};
        for (int i = 0; i < 3; ++i) field_[i] = iSurveyFieldIndex(fields_, names[i]);
    }
    sViFieldsSetField(fields_, point, field_[0], row.name.c_str());
    sViFieldsSetField(fields_, point, field_[1], row.code.c_str());
    sViFieldsSetField(fields_, point, field_[2], row.remark.c_str());
}

void PxyObjectBuilder::add(PxyPointRecord &&row) {
    if (hasWaiting_ && boPxyIsConsecutivePair(waiting_, &row)) {
        if (!line_) {
            line_ = LiLinesCreate3dLine(ctx_->lines, 1, waiting_.name.c_str());
            const Point3d first{waiting_.x, waiting_.y, waiting_.z};
            LiLineAddP(line_, nullptr, &first);
        }
        const Point3d p{row.x, row.y, row.z};
        LiLineAddP(line_, nullptr, &p);
    } else {
        // The waiting row ends its run, or is a point of its own.
        if (hasWaiting_ && !line_) point(waiting_);
        line_ = nullptr;
    }
    // The rows trade their texts, which keeps their memory on both sides; the numbers
    // are copied.
    waiting_.name.swap(row.name);
    waiting_.code.swap(row.code);
    waiting_.remark.swap(row.remark);
    waiting_.x = row.x;
    waiting_.y = row.y;
    waiting_.z = row.z;
    waiting_.flag = row.flag;
    hasWaiting_ = true;
}

void PxyObjectBuilder::finish() {
    if (hasWaiting_ && !line_) point(waiting_);
    hasWaiting_ = false;
    line_ = nullptr;
}

bool boPxyMakeRows(PoPoints *points, LiLines *lines, PxyFileRecord &record,
                   const std::function<void(const PxyPointRecord &)> &take, SurveyWriteLosses *losses) {
    if (!points && !lines) return false;
    ViFields *fields = pViPFieldsGet(points);
    // Fields by index, looked up once: -1 (a field the table lacks) reads as "".
    const int nameField = iViFieldsIndexByName(fields, "S_OBJID");
    const int codeField = iViFieldsIndexByName(fields, "S_FCODE");
    const int remarkField = iViFieldsIndexByName(fields, "S_REMARK");
    PxyPointRecord row;
    for (PoPoint *point = PoPointsGetFirst(points); point;
         point = PoPointsGetNext(points, point)) {
        const Point3d p = ptSurveyWritable(*pPoPointGetP(point));
        bool shortened = false;
        if (!boSurveyIsFinite(p) || !boCoordinatesFit(p, &shortened)) {
            record.refused.push_back({"point", lPoPointGetID(point), !boSurveyIsFinite(p)});
            continue;
        }
        if (shortened) boFitCoordinates(record, p);
        row.name = sViFieldsGetField(fields, point, nameField);
        row.x = p.x;
        row.y = p.y;
        row.z = p.z;
        row.code = sViFieldsGetField(fields, point, codeField);
        row.remark = sViFieldsGetField(fields, point, remarkField);
        vFitText(record, "name", 13, row.name);
        vFitText(record, "code", 8, row.code);
        vFitText(record, "remark", 12, row.remark);
        if (losses) losses->point(point, fields);
        take(row);
        ++record.pointsWritten;
    }
    int unnamed = 1;
    // A vertex that begins a further part of its line leaves one name out before it: the
    // run of names breaks there, so no segment joins the parts on reading (each comes
    // back as a line of its own), and every name stays unique.
    struct Vertex {
        Point3d p;
        bool skipName;
        bool shortened;
    };
    std::vector<Vertex> vertices;
    ViFields *lineFields = pViLFieldsGet(lines);
    row.code.clear();
    row.remark.clear();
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
            Vertex v{{}, endedPart, false};
            vLiElmGetP(line, elm, &v.p);
            v.p = ptSurveyWritable(v.p);
            fits = fits && boCoordinatesFit(v.p, &v.shortened);
            vertices.push_back(v);
            namesUsed += v.skipName ? 2 : 1;
            endedPart = boSurveyEndsPart(elm);
        }
        if (!fits) {
            record.refused.push_back({"line", lLiLineGetID(line), false});
            continue;
        }
        // A line's rows hold its vertices and its name: its code and attributes, its arcs
        // and clothoids (its vertices are written, joined straight on reading) and its
        // closing are not, which is said.
        if (losses) losses->line(line, kKindLine, true, lineFields);
        std::string name = sLiLineGetField(line);
        if (name.empty()) name = strPxyUnnamedLineBase(unnamed++, namesUsed);
        for (const Vertex &v : vertices) {
            if (v.skipName) vPxyNameIncrement(name);
            if (v.shortened) boFitCoordinates(record, v.p);
            row.name = name;
            vFitText(record, "name", 13, row.name);
            row.x = v.p.x;
            row.y = v.p.y;
            row.z = v.p.z;
            take(row);
            vPxyNameIncrement(name);
        }
        ++record.linesWritten;
    }
    return true;
}
