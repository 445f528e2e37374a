// GEO (SBG) file -> records -> host points, 3D lines and 3D polygons.
#include <cstring>
#include <exception>
#include <memory>
#include <new>

#include "base/msg.h"
#include "base/str.h"
#include "core/roads.h"
#include "formats/survey/common/survey_io.h"
#include "formats/survey/geo/geo.h"

namespace {

constexpr int kFieldSize = kSbgGeoRowMax + 1;
constexpr char kWhite[] = " \t\r\n\v\f";

const char *skipWhite(const char *row) {
    while (*row && std::strchr(kWhite, *row)) ++row;
    return row;
}

// Field index of the row by the separator ("" when absent).
std::string field(const char *row, char sep, int index) {
    char out[kFieldSize];
    boStrGetField(row, sep, index, out, kFieldSize);
    return out;
}

// The text the comma fields of a row are counted in: behind the quoted first item after
// the keyword when there is one (its field 0 is then empty), else the whole row.
const char *commaBase(const char *row, const char *keyword) {
    const char *p = row + std::strlen(keyword);
    while (*p == ' ') ++p;
    if (*p != '"') return row;
    const char *close = std::strchr(p + 1, '"');
    return close ? close + 1 : row;
}

double number(const std::string &text) {
    return dSurveyAtof(text);
}

// ---- Rows -----------------------------------------------------------------------------

constexpr SurveyLosses::Kind kUnplaced{"row left out: an attribute without a point or a vertex before any line",
                                       "rows left out: attributes without a point or vertices before any line"};

// The read ends early, said once.
void stop(SbgGeoReader &r, const std::string &why) {
    if (r.stopped) return;
    r.stopped = true;
    r.losses.event(r.ctx, why + "; what was read before it is kept");
}

// The next row (the pending one first). False at the end of the input, and from a row
// of 1000 characters or more on, which ends the read.
bool nextRow(SbgGeoReader &r) {
    if (r.pending) {
        r.pending = false;
        return true;
    }
    if (r.ended) return false;
    switch (iTextRdReadRaw(r.in, r.row, kSbgGeoRowMax + 1)) {
    case 0:
        ++r.rowNo;
        return true;
    case 1:
        ++r.rowNo;
        r.row[0] = '\0';
        r.ended = true;
        stop(r, strCnvMessage("row %d has 1000 characters or more, more than a row may hold; the read ends there",
                              r.rowNo));
        return false;
    default:
        r.ended = true;
        return false;
    }
}

void unread(SbgGeoReader &r) {
    r.pending = true;
}

bool is(const SbgGeoReader &r, const char *keyword) {
    return boSbgGeoStartsWith(keyword, r.row) != 0;
}

// The end of the input inside a section.
void endedInside(SbgGeoReader &r, const char *section) {
    stop(r, strCnvMessage("the file ends inside its %s section after row %d", section, r.rowNo));
}

// ---- Records --------------------------------------------------------------------------

SbgGeoPointRecord parsePoint(SbgGeoReader &r, const char *row) {
    SbgGeoPointRecord p;
    p.number = r.nextPoint++;
    p.id = field(row, ' ', 1);
    const char *base = commaBase(row, "Point");
    p.y = number(field(base, ',', 1));
    p.x = number(field(base, ',', 2));
    p.z = number(field(base, ',', 3));
    p.code = field(base, ',', 4);
    p.special = field(base, ',', 5);
    p.note = field(base, ',', 6);
    return p;
}

SbgGeoLineRecord parseLineHead(const char *row) {
    SbgGeoLineRecord l;
    l.id = field(row, ' ', 1);
    const char *base = commaBase(row, "Line");
    l.polygonFlag = field(base, ',', 1);
    l.code = field(base, ',', 2);
    return l;
}

std::pair<std::string, std::string> parseAttribute(const char *row) {
    return {field(row, ' ', 1), field(commaBase(row, "Attribute"), ',', 1)};
}

// ---- Sections -------------------------------------------------------------------------

// A section's keyword row followed by its "begin" row, empty rows passed over. When
// the keyword row is not there, the reader stands before the row read instead; when
// "begin" is not, behind the keyword row.
bool opens(SbgGeoReader &r, const char *keyword) {
    for (const char *expected : {keyword, "begin"}) {
        do {
            if (!nextRow(r)) return false;
        } while (!*skipWhite(r.row));
        if (!is(r, expected)) {
            unread(r);
            return false;
        }
    }
    return true;
}

void skipHeader(SbgGeoReader &r) {
    if (!opens(r, "FileHeader")) return;
    while (nextRow(r)) {
        if (is(r, "end")) return;
    }
    endedInside(r, "FileHeader");
}

// The point list or the line list. Rows are classified by the first keyword that
// matches: begin, end, then in the line list Line, PointList, Point, and in both
// AttributeList before Attribute (so a "LineList" row there is a line head, and a
// "PointList" row in the point list a point).
void readList(SbgGeoReader &r, bool lineList) {
    const char *keyword = lineList ? "LineList" : "PointList";
    if (!opens(r, keyword)) return;
    SbgGeoLineRecord *line = nullptr;
    for (int depth = 1; depth > 0;) {
        if (!nextRow(r)) {
            endedInside(r, keyword);
            return;
        }
        const char *row = skipWhite(r.row);
        SbgGeoPointRecord *last = nullptr;
        if (lineList) {
            if (line && !line->vertices.empty()) last = &line->vertices.back();
        } else if (!r.points.empty()) {
            last = &r.points.back();
        }
        if (is(r, "begin")) {
            ++depth;
        } else if (is(r, "end")) {
            --depth;
        } else if (lineList && is(r, "Line")) {
            SbgGeoLineRecord head = parseLineHead(row);
            auto &records = head.polygonFlag == "1" ? r.polygons : r.lines;
            head.number = head.polygonFlag == "1" ? r.nextPolygon++ : r.nextLine++;
            records.push_back(std::move(head));
            line = &records.back();
        } else if ((lineList && is(r, "PointList")) || is(r, "AttributeList")) {
            // a section keyword inside the list carries nothing
        } else if (is(r, "Point")) {
            if (!lineList) {
                r.points.push_back(parsePoint(r, row));
            } else if (line) {
                line->vertices.push_back(parsePoint(r, row));
            } else {
                r.losses.count(r.ctx, kUnplaced, strCnvMessage("row %d: a vertex before any line is left out", r.rowNo));
            }
        } else if (is(r, "Attribute")) {
            if (last) {
                last->attributes.push_back(parseAttribute(row));
            } else {
                r.losses.count(r.ctx, kUnplaced,
                               strCnvMessage("row %d: an attribute without a point is left out", r.rowNo));
            }
        }
    }
}

// ---- Host objects ---------------------------------------------------------------------

void setField(ViFields *fields, const void *object, const char *name, const std::string &value) {
    boViFieldsSetOrAddFieldByName(fields, object, name, value.c_str());
}

const char *idField(const SbgGeoReader &r) {
    return r.useGeoId ? "Geo_Id" : "S_OBJID";
}

void makePoint(const SbgGeoReader &r, PoPoints *points, const SbgGeoPointRecord &rec) {
    if (!points) return;
    PoPoint *point = PoPointsCreatePoint(points, rec.number, rec.x, rec.y, rec.z, "", "");
    if (!point) return;
    ViFields *fields = pViPFieldsGet(points);
    setField(fields, point, idField(r), rec.id);
    setField(fields, point, "Geo_Note", rec.note);
    setField(fields, point, "S_FCODE", rec.code);
    setField(fields, point, "Geo_SpecialCode", rec.special);
    for (const auto &[name, value] : rec.attributes) setField(fields, point, name.c_str(), value);
}

// The radius of an arc that starts at v: its note as a number (0, no arc, when it holds
// none).
double radiusOf(const SbgGeoPointRecord &v) {
    return dSurveyAtof(v.note);
}

bool samePoint(const SbgGeoPointRecord &a, const SbgGeoPointRecord &b) {
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

void makeLine(const SbgGeoReader &r, LiLines *lines, PoPoints *points, const SbgGeoLineRecord &rec) {
    LiLine *line = LiLinesCreate3dLine(lines, rec.number, "");
    if (!line) return;
    ViFields *fields = pViLFieldsGet(lines);
    setField(fields, line, idField(r), rec.id);
    if (!rec.code.empty()) {
        setField(fields, line, "S_FCODE", rec.code);
    } else if (!rec.vertices.empty()) {
        setField(fields, line, "S_FCODE", rec.vertices.front().code);
    }
    const size_t n = rec.vertices.size();
    for (size_t i = 0; i < n; ++i) {
        const SbgGeoPointRecord &v = rec.vertices[i];
        const bool arcBefore = i > 0 && rec.vertices[i - 1].special == "R";
        if (i > 0 && i + 1 == n && samePoint(v, rec.vertices.front())) {
            // The repeated first vertex closes the line; an "R" before it makes the
            // closing segment the arc.
            vLiLineSetAsPolygon(line, 1);
            if (arcBefore) boLiElmSet2pArc(line, LiElmGetLast(line), radiusOf(rec.vertices[i - 1]), 0);
        } else {
            const Point3d p{v.x, v.y, v.z};
            LiElm *added = LiLineAddP(line, nullptr, &p);
            if (arcBefore && added) boLiElmSet2pArc(line, LiElmGetPrev(line, added), radiusOf(rec.vertices[i - 1]), 0);
        }
        makePoint(r, points, v);
    }
}

void makePolygon(const SbgGeoReader &r, YgPolygons *polygons, PoPoints *points, const SbgGeoLineRecord &rec) {
    YgPolygon *polygon = YgPolygonsCreate3dLine(polygons, rec.number, "");
    if (!polygon) return;
    ViFields *fields = pViYFieldsGet(polygons);
    setField(fields, polygon, idField(r), rec.id);
    setField(fields, polygon, "S_FCODE", rec.code);
    for (const SbgGeoPointRecord &v : rec.vertices) {
        const Point3d p{v.x, v.y, v.z};
        YgPolygonAddP(polygon, nullptr, &p);
        makePoint(r, points, v);
    }
}

void showOpenError(const std::string &text) {
    std::string box = "\n" + text + "\n";
    if (box.size() > 499) box.resize(499);
    iMsgError(box.c_str());
}

}  // namespace

int boSbgGeoStartsWith(const char *keyword, const char *row) {
    if (!keyword || !row) return 0;
    return std::strncmp(skipWhite(row), keyword, std::strlen(keyword)) == 0 ? 1 : 0;
}

SbgGeoReader *pSbgGeoFileOpen(const char *path) {
    if (!path) return nullptr;
    try {
        auto reader = std::make_unique<SbgGeoReader>();
        reader->path = path;
        reader->in = pTextRdOpen(path);
        if (!reader->in) {
            showOpenError(strCnvMessage("Error opening file %s", path));
            return nullptr;
        }
        return reader.release();
    } catch (const std::exception &e) {
        showOpenError(std::string("Exception Caught: ") + e.what());
        return nullptr;
    }
}

void vSbgGeoFileFreeReader(SbgGeoReader *reader) {
    if (!reader) return;
    vTextRdClose(reader->in);
    delete reader;
}

void vSbgGeoSetUseGeoId(SbgGeoReader *reader, int flags) {
    if (reader && flags == 0) reader->useGeoId = false;
}

void vSbgGeoFileRead(SbgGeoReader *reader, LiLines *lines, PoPoints *points, YgPolygons *polygons) {
    if (!reader) return;
    SbgGeoReader &r = *reader;
    skipHeader(r);
    if (!r.stopped) readList(r, false);
    if (!r.stopped) readList(r, true);
    // What was read before an error still becomes host objects.
    for (const SbgGeoPointRecord &p : r.points) makePoint(r, points, p);
    if (lines) {
        for (const SbgGeoLineRecord &l : r.lines) makeLine(r, lines, points, l);
    }
    if (polygons) {
        for (const SbgGeoLineRecord &y : r.polygons) makePolygon(r, polygons, points, y);
    }
}
