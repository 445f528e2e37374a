// GEO (SBG) file -> records -> host points, 3D lines and 3D polygons.
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <string_view>

#include "base/msg.h"
#include "base/str.h"
#include "core/roads.h"
#include "formats/survey/common/survey_io.h"
#include "formats/survey/geo/geo.h"

namespace {

constexpr int kFieldSize = kSbgGeoRowMax + 1;

bool isWhite(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

const char *skipWhite(const char *row) {
    while (isWhite(*row)) ++row;
    return row;
}

// Whether a row, its leading white space skipped, begins with the keyword (its first
// character tested here: most rows differ from most keywords there).
bool startsWith(const char *row, std::string_view keyword) {
    return row[0] == keyword[0] && std::strncmp(row, keyword.data(), keyword.size()) == 0;
}

// Field index of the row by the separator ("" when absent) into out, whose memory is
// kept from record to record.
void field(const char *row, char sep, int index, std::string &out) {
    char text[kFieldSize];
    boStrGetField(row, sep, index, text, kFieldSize);
    out.assign(text);
}

// The value between double quotes that begins at p once blanks are passed over, as the
// field reader gives a quoted field: false, and out untouched, when no quote begins
// there.
bool quotedValue(const char *p, char sep, std::string &out) {
    while (*p == ' ') ++p;
    if (*p != '"') return false;
    out.assign(svStrNextField(&p, sep));
    return true;
}

// Field 1 by blank of a row that begins with the keyword: most rows have a blank behind
// the keyword and a quoted value, taken without a pass over the rest of the row.
void keywordValue(const char *row, std::string_view keyword, std::string &out) {
    const char *p = row + keyword.size();
    if (*p == ' ' && quotedValue(p + 1, ' ', out)) return;
    field(row, ' ', 1, out);
}

// Field 1 by comma of text: mostly a comma and a quoted value.
void secondCommaValue(const char *text, std::string &out) {
    if (*text == ',' && quotedValue(text + 1, ',', out)) return;
    field(text, ',', 1, out);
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

// ---- Rows -----------------------------------------------------------------------------

constexpr CnvLossKind kUnplaced{"row left out: an attribute without a point or a vertex before any line",
                                       "rows left out: attributes without a point or vertices before any line"};

// The read ends early, said once.
void stop(SbgGeoReader &r, const std::string &why) {
    if (r.stopped) return;
    r.stopped = true;
    cnvLedger(r.ctx).note(why + "; what was read before it is kept", true);
}

// The next row (the pending one first). False at the end of the input, and from a row
// of 1000 characters or more on, which ends the read.
bool nextRow(SbgGeoReader &r) {
    if (r.pending) {
        r.pending = false;
        return true;
    }
    if (r.ended) return false;
    const int linesBefore = iTextRdLineNo(r.in);
    switch (iTextRdReadRaw(r.in, r.row, kSbgGeoRowMax + 1)) {
    case 0:
        ++r.rowNo;
        r.rowEnded = iTextRdLineNo(r.in) != linesBefore;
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

// A Point row into p, its attributes emptied. False, and p not numbered, when its north
// or east is missing or no number, or its height field is missing or holds no number
// (an empty height is a missing one): such a row is no point, never one at 0.
bool parsePoint(SbgGeoReader &r, const char *row, SbgGeoPointRecord &p) {
    // The fields as views into the row: a row holds fewer characters than a field may,
    // so none is cut.
    const char *cursor = commaBase(row, "Point");
    svStrNextField(&cursor, ',');  // the keyword (with the id when it is not quoted)
    double v[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i) {
        // A field follows when the text goes on, or the field before ended with a comma
        // (an empty last field): a row cut after its east has no height field at all.
        const bool present = cursor != nullptr && (*cursor != '\0' || (cursor > row && cursor[-1] == ','));
        const SurveyNum n = present ? eSurveyNumber(svStrNextField(&cursor, ','), &v[i]) : SurveyNum::kBad;
        if (n == SurveyNum::kEmpty && i == 2) {
            v[2] = kHv2grNoHeight;
        } else if (n != SurveyNum::kOk) {
            return false;
        }
    }
    p.number = r.nextPoint++;
    keywordValue(row, "Point", p.id);
    p.y = v[0];
    p.x = v[1];
    p.z = v[2];
    p.code.assign(svStrNextField(&cursor, ','));
    p.special.assign(svStrNextField(&cursor, ','));
    p.note.assign(svStrNextField(&cursor, ','));
    p.attributes.clear();
    return true;
}

constexpr CnvLossKind kUnknownRow{"row of no kind the lists hold, passed over",
                                  "rows of no kind the lists hold, passed over"};
constexpr CnvLossKind kStrayEnd{"\"end\" row after its section had ended, passed over",
                                "\"end\" rows after their sections had ended, passed over"};

// A Point row that parsePoint refused, counted.
void badPoint(SbgGeoReader &r) {
    const std::string where = strCnvMessage("row %d", r.rowNo);
    if (r.rowEnded) {
        cnvLedger(r.ctx).count(kSurveyRowBadNumber, where, where + ": a coordinate missing or no number");
    } else {
        cnvLedger(r.ctx).count(kSurveyRowCut, where, where + ": the file ends inside this row");
    }
}

void parseLineHead(const char *row, SbgGeoLineRecord &l) {
    keywordValue(row, "Line", l.id);
    const char *base = commaBase(row, "Line");
    field(base, ',', 1, l.polygonFlag);
    field(base, ',', 2, l.code);
}

void parseAttribute(const char *row, SbgGeoPointRecord &p) {
    auto &[name, value] = p.attributes.emplace_back();
    keywordValue(row, "Attribute", name);
    secondCommaValue(commaBase(row, "Attribute"), value);
}

// ---- Host objects (below) ---------------------------------------------------------------

void flushPoint(SbgGeoReader &r);
void flushLine(SbgGeoReader &r);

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
    // The section that follows the list: a row of it ends the list.
    const char *nextSection = lineList ? "AttributeList" : "LineList";
    if (!opens(r, keyword)) return;
    // The line being read: r.line, or the last polygon.
    SbgGeoLineRecord *line = nullptr;
    size_t *vertices = nullptr;  // its vertex count
    size_t polygonVertices = 0;
    bool dropped = false;   // the last Point row was left out: its attributes go with it
    bool reopened = false;  // an "end" too many was passed over and the list went on
    for (int depth = 1; depth > 0;) {
        if (!nextRow(r)) {
            endedInside(r, keyword);
            break;
        }
        const char *row = skipWhite(r.row);
        SbgGeoPointRecord *last = nullptr;
        if (dropped) {
            // no row to give an attribute to
        } else if (lineList) {
            if (line && *vertices > 0) last = &line->vertices[*vertices - 1];
        } else if (r.pointOpen) {
            last = &r.point;
        }
        if (startsWith(row, "begin")) {
            ++depth;
        } else if (startsWith(row, "end")) {
            --depth;
            if (depth > 0) continue;
            // An "end" too many must not end the list with rows of it still to come:
            // the rows up to the next section are looked at first.
            while (nextRow(r)) {
                const char *after = skipWhite(r.row);
                if (!*after) continue;
                if (startsWith(after, "end")) {
                    cnvLedger(r.ctx).count(kStrayEnd, strCnvMessage("row %d", r.rowNo), {});
                    continue;
                }
                unread(r);
                if (!startsWith(after, nextSection)) {
                    depth = 1;
                    reopened = true;
                }
                break;
            }
        } else if (depth == 1 && startsWith(row, nextSection)) {
            // The next section begins: the list ends here, also when its "end" is missing.
            unread(r);
            if (!reopened) {
                cnvLedger(r.ctx).note(strCnvMessage("the %s section has no \"end\" before the %s in row %d", keyword,
                                                    nextSection, r.rowNo));
            }
            break;
        } else if (lineList && startsWith(row, "Line")) {
            flushLine(r);
            dropped = false;
            SbgGeoLineRecord head;
            parseLineHead(row, head);
            if (head.polygonFlag == "1") {
                head.number = r.nextPolygon++;
                line = &r.polygons.emplace_back(std::move(head));
                polygonVertices = 0;
                vertices = &polygonVertices;
            } else {
                r.line.id = std::move(head.id);
                r.line.polygonFlag = std::move(head.polygonFlag);
                r.line.code = std::move(head.code);
                r.line.number = r.nextLine++;
                r.vertexCount = 0;
                r.lineOpen = true;
                line = &r.line;
                vertices = &r.vertexCount;
            }
        } else if ((lineList && startsWith(row, "PointList")) || startsWith(row, "AttributeList")) {
            // a section keyword inside the list carries nothing
        } else if (startsWith(row, "Point")) {
            if (!lineList) {
                flushPoint(r);
                dropped = !parsePoint(r, row, r.point);
                r.pointOpen = !dropped;
                if (dropped) badPoint(r);
            } else if (line) {
                if (*vertices == line->vertices.size()) line->vertices.emplace_back();
                dropped = !parsePoint(r, row, line->vertices[*vertices]);
                if (dropped) {
                    badPoint(r);
                } else {
                    ++*vertices;
                }
            } else {
                cnvLedger(r.ctx).count(kUnplaced, strCnvMessage("row %d: a vertex before any line is left out", r.rowNo));
            }
        } else if (startsWith(row, "Attribute")) {
            if (last) {
                parseAttribute(row, *last);
            } else {
                cnvLedger(r.ctx).count(kUnplaced,
                               strCnvMessage("row %d: an attribute without a point is left out", r.rowNo));
            }
        } else if (*row) {
            cnvLedger(r.ctx).count(kUnknownRow, strCnvMessage("row %d", r.rowNo), {});
        }
    }
    // What was read before a cut still becomes host objects.
    flushPoint(r);
    flushLine(r);
}

// ---- Host objects ---------------------------------------------------------------------

void setField(ViFields *fields, const void *object, const char *name, const std::string &value) {
    boViFieldsSetOrAddFieldByName(fields, object, name, value.c_str());
}

const char *idField(const SbgGeoReader &r) {
    return r.useGeoId ? "Geo_Id" : "S_OBJID";
}

// The index of the field of an attribute name: the names of the attributes are mostly
// the same from point to point, in the same order, so the index found for the k-th
// attribute of the point before is tried first.
int attributeField(SbgGeoReader &r, ViFields *fields, size_t k, const std::string &name) {
    if (k >= r.attributeFields.size()) r.attributeFields.resize(k + 1);
    auto &[cachedName, index] = r.attributeFields[k];
    if (index < 0 || cachedName != name) {
        index = iSurveyFieldIndex(fields, name.c_str());
        cachedName = name;
    }
    return index;
}

void makePoint(SbgGeoReader &r, PoPoints *points, const SbgGeoPointRecord &rec) {
    if (!points) return;
    PoPoint *point = PoPointsCreatePoint(points, rec.number, rec.x, rec.y, rec.z, "", "");
    if (!point) return;
    ViFields *fields = pViPFieldsGet(points);
    // The point fields are found (and added, in this order) with the first point; the
    // table keeps its fields' places while the file is read.
    if (!r.pointFieldsFound) {
        r.pointFieldsFound = true;
        const char *const names[] = {idField(r), "Geo_Note", "S_FCODE", "Geo_SpecialCode"};
        for (size_t i = 0; i < 4; ++i) r.pointFields[i] = iSurveyFieldIndex(fields, names[i]);
    }
    sViFieldsSetField(fields, point, r.pointFields[0], rec.id.c_str());
    sViFieldsSetField(fields, point, r.pointFields[1], rec.note.c_str());
    sViFieldsSetField(fields, point, r.pointFields[2], rec.code.c_str());
    sViFieldsSetField(fields, point, r.pointFields[3], rec.special.c_str());
    for (size_t k = 0; k < rec.attributes.size(); ++k) {
        const auto &[name, value] = rec.attributes[k];
        sViFieldsSetField(fields, point, attributeField(r, fields, k, name), value.c_str());
    }
}

// The radius of an arc that starts at v: its note as a number (0, no arc, when it holds
// none).
double radiusOf(const SbgGeoPointRecord &v) {
    return dSurveyAtof(v.note);
}

bool samePoint(const SbgGeoPointRecord &a, const SbgGeoPointRecord &b) {
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

// The line of rec with its first n vertices.
void makeLine(SbgGeoReader &r, LiLines *lines, PoPoints *points, const SbgGeoLineRecord &rec, size_t n) {
    LiLine *line = LiLinesCreate3dLine(lines, rec.number, "");
    if (!line) return;
    ViFields *fields = pViLFieldsGet(lines);
    setField(fields, line, idField(r), rec.id);
    if (!rec.code.empty()) {
        setField(fields, line, "S_FCODE", rec.code);
    } else if (n > 0) {
        setField(fields, line, "S_FCODE", rec.vertices.front().code);
    }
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

void makePolygon(SbgGeoReader &r, YgPolygons *polygons, PoPoints *points, const SbgGeoLineRecord &rec) {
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

void flushPoint(SbgGeoReader &r) {
    if (!r.pointOpen) return;
    r.pointOpen = false;
    makePoint(r, r.hostPoints, r.point);
}

void flushLine(SbgGeoReader &r) {
    if (!r.lineOpen) return;
    r.lineOpen = false;
    if (r.hostLines) makeLine(r, r.hostLines, r.hostPoints, r.line, r.vertexCount);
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
    r.hostLines = lines;
    r.hostPoints = points;
    r.hostPolygons = polygons;
    skipHeader(r);
    if (!r.stopped) readList(r, false);
    if (!r.stopped) readList(r, true);
    if (polygons) {
        for (const SbgGeoLineRecord &y : r.polygons) makePolygon(r, polygons, points, y);
    }
}
