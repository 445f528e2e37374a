// Semicolon table export: one table per kind for points and texts, a vertex table and
// an attribute table for lines and for polygons.
#include "formats/family/sdv_export.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "base/num.h"
#include "base/path.h"
#include "base/str.h"
#include "core/attrlist.h"
#include "core/ledger.h"
#include "core/output.h"
#include "core/roads.h"

namespace {

// A header line, the joined values of a row, and a whole point or text row are each
// cut to this many characters.
constexpr size_t kRowMax = 1023;

constexpr double kPi = 3.14159265358979323846;

// What the tables cannot give as the host has it.
constexpr CnvLossKind kRotation{"point rotation not written: the points table has no column for it",
                                "point rotations not written: the points table has no column for them"};
constexpr CnvLossKind kAlignment{"text alignment not written: the texts table has no column for it",
                                 "text alignments not written: the texts table has no column for them"};
constexpr CnvLossKind kCurves{"line or polygon whose arcs and clothoids are written as straight parts",
                              "lines or polygons whose arcs and clothoids are written as straight parts"};
constexpr CnvLossKind kNoColumn{"attribute not written: its collection has no field of its name",
                                "attributes not written: their collections have no field of their names"};
constexpr CnvLossKind kRowCut{"row cut to 1023 characters", "rows cut to 1023 characters"};

struct Table {
    FILE *file = nullptr;
    char path[kPathSize] = "";
};

// The table beside the chosen path: its folder joined with title + suffix + ".txt".
std::string tablePath(const char *chosen, const char *suffix) {
    char title[kPathSize];
    sPathTitleN(chosen, title, sizeof title);
    char dir[kPathSize];
    sPathDirN(chosen, dir, sizeof dir);
    const std::string name = std::string(title) + suffix + ".txt";
    char joined[2 * kPathSize + 32];
    sPathJoinN(dir, name.c_str(), joined, sizeof joined);
    return joined;
}

bool openTable(ConverterContext *ctx, const char *chosen, const char *suffix, Table &t) {
    // A table path that does not fit is refused: cut, the tables would share one name.
    const std::string path = tablePath(chosen, suffix);
    if (path.size() >= static_cast<size_t>(kCnvPathSize)) {
        vCnvReportError(ctx, strCnvPathTooLong(path.c_str()).c_str());
        return false;
    }
    sStrCopyN(t.path, path.c_str(), kPathSize);
    t.file = pCnvOutputCreate(t.path);
    if (t.file) return true;
    vCnvReportErrorF(ctx, "ERROR: Could not create %s", t.path);
    return false;
}

void writeLine(Table &t, std::string_view line) {
    std::fwrite(line.data(), 1, line.size(), t.file);
    std::fwrite("\r\n", 1, 2, t.file);
}

// The numbers of a row as "%d" and "%.*f" put them, each followed by its separator.
void putInt(std::string &text, int value, char separator) {
    char digits[kNumIntTextSize];
    text.append(digits, static_cast<size_t>(iNumIntFastWrite(digits, value)));
    if (separator) text += separator;
}
void putFixed(std::string &text, double value, int decimals, char separator) {
    char digits[kNumFixedTextSize];
    text.append(digits, static_cast<size_t>(iNumFormatFixed(digits, value, 0, decimals)));
    if (separator) text += separator;
}

// Closes the table; false (with a message) when anything written did not reach it.
bool closeTable(ConverterContext *ctx, Table &t) {
    if (!t.file) return true;
    bool ok = std::ferror(t.file) == 0;
    ok = std::fclose(t.file) == 0 && ok;
    t.file = nullptr;
    if (!ok) vCnvReportErrorF(ctx, "ERROR: Could not write to %s", t.path);
    return ok;
}

// A header line, or (part of) a row, of at most kRowMax characters, built value by
// value. A value holding ";", a double quote or a line break is put in double quotes
// with its quotes doubled (the usual rule of semicolon tables), so that it stays one
// value of one row; other values go as they are. What does not fit is cut; a quoted
// value cut short keeps its closing quote.
class RowText {
public:
    // Empty again, for the next row.
    void clear() {
        text_.clear();
        full_ = false;
    }
    // Text of the row's own making (numbers, separators), never quoted.
    void put(std::string_view part) {
        if (full_) return;
        if (text_.size() + part.size() > kRowMax) {
            text_.append(part.substr(0, kRowMax - text_.size()));
            full_ = true;
            return;
        }
        text_.append(part);
    }

    void value(std::string_view v) {
        if (v.find_first_of(";\"\r\n") == std::string_view::npos) {
            put(v);
            return;
        }
        if (full_) return;
        std::string quoted = "\"";
        for (char c : v) {
            // Room for this character (a quote goes doubled) and the closing quote.
            const size_t need = c == '"' ? 2 : 1;
            if (text_.size() + quoted.size() + need + 1 > kRowMax) {
                full_ = true;
                break;
            }
            quoted.append(need, c);
        }
        // Not even the two quotes fit: the value is left out, the row ends before it.
        if (text_.size() + quoted.size() + 1 > kRowMax) return;
        text_ += quoted;
        text_ += '"';
    }

    // Values joined by ";" (nothing after the last).
    void values(const std::vector<std::string> &vs) {
        for (size_t i = 0; i < vs.size(); ++i) {
            if (i) put(";");
            value(vs[i]);
        }
    }

    const std::string &text() const { return text_; }
    // Something of the row was cut.
    bool full() const { return full_; }

private:
    std::string text_;
    bool full_ = false;
};

// ---- Attribute columns ---------------------------------------------------------------

// The attribute fields of the collection's field table, in table order, as (column,
// value) items.
void setUpColumns(AttributeList *columns, ViFields *fields) {
    vAttrListClear(columns);
    for (int i = iViFieldsFixedCount(fields); i < iViFieldsGetCount(fields); ++i)
        boAttrListAdd(columns, sViFieldsGetFieldName(fields, i), "", 0);
}

// The header line: fixed column names, then the attribute columns.
std::string header(const char *fixed, const AttributeList *columns) {
    std::vector<std::string> names;
    for (int i = 0; i < iAttrListCount(columns); ++i) names.emplace_back(sAttrListGetName(columns, i));
    RowText row;
    row.put(fixed);
    row.values(names);
    return row.text();
}

// Every column emptied, then each attribute with a column gives it its value;
// attributes without a column are dropped (a value said, where naming the row). The
// values in column order, into values (whose texts keep their memory from row to row).
const std::vector<std::string> &columnValues(ConverterContext *ctx, AttributeList *columns,
                                             const AttributeList *attrs, std::vector<std::string> &values,
                                             const std::string &where) {
    for (int i = 0; i < iAttrListCount(columns); ++i) boAttrListSetValue(columns, "", i);
    for (int i = 0; i < iAttrListCount(attrs); ++i) {
        const char *name = sAttrListGetName(attrs, i);
        if (!name[0]) continue;
        int column = iAttrListIndexOf(columns, name);
        if (column >= 0) {
            boAttrListSetValue(columns, sAttrListGetValue(attrs, i), column);
        } else if (sAttrListGetValue(attrs, i)[0]) {
            cnvLedger(ctx).count(kNoColumn, where, strCnvMessage("%s: the attribute '%s'", where.c_str(), name));
        }
    }
    values.resize(static_cast<size_t>(iAttrListCount(columns)));
    for (int i = 0; i < iAttrListCount(columns); ++i) values[i] = sAttrListGetValue(columns, i);
    return values;
}

// ---- The four kinds -----------------------------------------------------------------

int callHost(ConverterContext *ctx, int, PoPoints *points, PoPoint *point) {
    return iCnvCallWritePointAttr(ctx, points, point);
}
int callHost(ConverterContext *ctx, int, TeTexts *texts, TeText *text) {
    return iCnvCallWriteTextAttr(ctx, texts, text);
}
int callHost(ConverterContext *ctx, int kind, LiLines *shapes, LiLine *shape) {
    return kind == kKindPolygon ? iCnvCallWritePolygonAttr(ctx, shapes, shape)
                                : iCnvCallWriteLineAttr(ctx, shapes, shape);
}

// The writer's steps before an object is written: the tick, the host's attributes
// (its answer 0 skips the object) and the X-ref table.
template <class Collection, class Object>
bool hostAccepts(ConverterContext *ctx, int kind, Collection *collection, Object *object) {
    vCnvCallTick(ctx);
    vAttrListClear(ctx->objectAttrs);
    if (!callHost(ctx, kind, collection, object)) return false;
    boCnvApplyXref(ctx, kind, object, ctx->objectAttrs);
    return true;
}

struct Export {
    ConverterContext *ctx;
    const char *chosen;
    AttributeList *columns;
    // Kept from row to row: the row, its numbers and its values.
    RowText row{};
    std::string numbers{};
    std::vector<std::string> values{};
};

bool writePoints(Export &x, PoPoints *points) {
    ConverterContext *ctx = x.ctx;
    setUpColumns(x.columns, pViPFieldsGet(points));
    Table t;
    if (!openTable(ctx, x.chosen, "_points", t)) return false;
    writeLine(t, header("ID;X;Y;Z;", x.columns));
    int id = 1;
    for (PoPoint *pt = PoPointsGetFirst(points); pt; pt = PoPointsGetNext(points, pt)) {
        const Point3d *xyz = pPoPointGetP(pt);
        if (!xyz) continue;
        Point3d p = *xyz;
        if (!hostAccepts(ctx, kKindPoint, points, pt)) continue;
        // "%d;%lf;%lf;%lf;"
        x.numbers.clear();
        putInt(x.numbers, id, ';');
        putFixed(x.numbers, p.x, 6, ';');
        putFixed(x.numbers, p.y, 6, ';');
        putFixed(x.numbers, p.z, 6, ';');
        const std::string where = strCnvMessage("point row %d", id);
        x.row.clear();
        x.row.put(x.numbers);
        x.row.values(columnValues(ctx, x.columns, ctx->objectAttrs, x.values, where));
        writeLine(t, x.row.text());
        if (x.row.full()) cnvLedger(ctx).count(kRowCut, where, {});
        if (std::fabs(dPoPointGetRotation(pt)) > 1e-12) cnvLedger(ctx).count(kRotation, where, {});
        cnvLedger(ctx).written(kKindPoint);
        ++id;
    }
    return closeTable(ctx, t);
}

bool writeTexts(Export &x, TeTexts *texts) {
    ConverterContext *ctx = x.ctx;
    setUpColumns(x.columns, pViTFieldsGet(texts));
    Table t;
    if (!openTable(ctx, x.chosen, "_texts", t)) return false;
    writeLine(t, header("ID;X;Y;S_ROT;S_TEXT;", x.columns));
    int id = 1;
    for (TeText *te = TeTextsGetFirst(texts); te; te = TeTextsGetNext(texts, te)) {
        const Point2d *xy = pTeTextGetP2d(te);
        if (!xy) continue;
        Point2d p = *xy;
        std::string label = sTeTextGetLabel(te);
        double degrees = dTeTextGetRotation(te) * 180.0 / kPi;
        if (!hostAccepts(ctx, kKindText, texts, te)) continue;
        // "%d;%lf;%lf;%.3lf;"
        x.numbers.clear();
        putInt(x.numbers, id, ';');
        putFixed(x.numbers, p.x, 6, ';');
        putFixed(x.numbers, p.y, 6, ';');
        putFixed(x.numbers, degrees, 3, ';');
        const std::string where = strCnvMessage("text row %d", id);
        x.row.clear();
        x.row.put(x.numbers);
        x.row.value(label);
        x.row.put(";");
        x.row.values(columnValues(ctx, x.columns, ctx->objectAttrs, x.values, where));
        writeLine(t, x.row.text());
        if (x.row.full()) cnvLedger(ctx).count(kRowCut, where, {});
        if (iTeTextGetAlign(te) > 0) cnvLedger(ctx).count(kAlignment, where, {});
        cnvLedger(ctx).written(kKindText);
        ++id;
    }
    return closeTable(ctx, t);
}

bool hasCurves(const LiLine *line) {
    for (LiElm *e = LiElmGetFirst(line); e; e = LiElmGetNext(line, e)) {
        int type = LiElmGetType(e);
        if (type == kLiElmArc2p || type == kLiElmArc3pStart || type == kLiElmClothoid) return true;
    }
    return false;
}

// Lines and polygons: one vertex row per element, numbered from 0; the first vertex of
// each further part (a polygon's ring, a piece of a line) follows a gap of one number.
// Lines take the gap as polygons do: numbered straight on, a line's parts would read as
// one polyline with a segment from each part's end to the next part's start. A closed
// line's table holds a plain polyline, so each of its parts ends with its first vertex
// again (unless it ends there already), and a curved closing segment is straightened
// like any other; a polygon's rings are closed by the table's kind.
bool writeShapes(Export &x, LiLines *shapes, bool polygons) {
    ConverterContext *ctx = x.ctx;
    setUpColumns(x.columns, polygons ? pViYFieldsGet(shapes) : pViLFieldsGet(shapes));
    Table geom, attr;
    bool ok = openTable(ctx, x.chosen, polygons ? "_poly_geom" : "_lines_geom", geom) &&
              openTable(ctx, x.chosen, polygons ? "_poly_attr" : "_lines_attr", attr);
    LiLine *work = nullptr;
    if (ok) {
        writeLine(geom, "ID;LNO;X;Y;Z");
        writeLine(attr, header("ID;", x.columns));
        work = polygons ? YgPolygonCreate(0, nullptr, 1) : LiLineCreate(0, nullptr, 1);
        ok = work != nullptr;
    }
    int id = 1;
    for (LiLine *shape = ok ? LiLinesGetFirst(shapes) : nullptr; shape;
         shape = LiLinesGetNext(shapes, shape)) {
        if (!hostAccepts(ctx, polygons ? kKindPolygon : kKindLine, shapes, shape)) continue;
        const bool closedLine = !polygons && boLiLineIsPolygon(shape);
        const LiLine *written = shape;
        const std::string where = strCnvMessage(polygons ? "polygon %d" : "line %d", id);
        if (hasCurves(shape)) {
            cnvLedger(ctx).count(kCurves, where, {});
            vLiLineDeleteElms(work);
            boLiLineElmsCopy(work, shape);
            // The work line closes as the line does, so that its closing arc has an end.
            if (!polygons) vLiLineSetAsPolygon(work, closedLine ? 1 : 0);
            vSdvStraightenArcs(work);
            written = work;
        }
        int lno = 0;
        Point3d partFirst{};
        bool startsPart = true;
        const auto vertexRow = [&](const Point3d &p) {
            // "%d;%d;%lf;%lf;%lf"
            x.numbers.clear();
            putInt(x.numbers, id, ';');
            putInt(x.numbers, lno, ';');
            putFixed(x.numbers, p.x, 6, ';');
            putFixed(x.numbers, p.y, 6, ';');
            putFixed(x.numbers, p.z, 6, '\0');
            writeLine(geom, x.numbers);
        };
        for (LiElm *e = LiElmGetFirst(written); e; e = LiElmGetNext(written, e)) {
            Point3d p;
            vLiElmGetP(written, e, &p);
            if (startsPart) partFirst = p;
            vertexRow(p);
            const bool endsPart = LiElmGetType(e) == kLiElmPartEnd || !LiElmGetNext(written, e);
            if (closedLine && endsPart && !boCnvPoint3dEqual(p, partFirst)) {
                ++lno;
                vertexRow(partFirst);
            }
            lno += LiElmGetType(e) == kLiElmPartEnd ? 2 : 1;
            startsPart = LiElmGetType(e) == kLiElmPartEnd;
        }
        x.row.clear();
        x.row.values(columnValues(ctx, x.columns, ctx->objectAttrs, x.values, where));
        if (x.row.full()) cnvLedger(ctx).count(kRowCut, where, {});
        x.numbers.clear();
        putInt(x.numbers, id, ';');
        x.numbers += x.row.text();
        writeLine(attr, x.numbers);
        cnvLedger(ctx).written(polygons ? kKindPolygon : kKindLine);
        ++id;
    }
    vLiLineDelete(work);
    bool closed = closeTable(ctx, geom);
    closed = closeTable(ctx, attr) && closed;
    return ok && closed;
}

}  // namespace

int iSdvArcParts(double radius, double sweep) {
    double k = std::floor(2.2244 * std::sqrt(std::fabs(radius) / (1.0 / 24.0)));
    if (!(k >= 16.0)) k = 16.0;  // also for a NaN radius
    double n = std::floor(std::fabs(sweep) * k / (2.0 * kPi) + 0.5);
    if (!(n >= 1.0)) return 1;
    return n > 100000.0 ? 100000 : static_cast<int>(n);
}

void vSdvStraightenArcs(LiLine *line) {
    for (LiElm *e = LiElmGetFirst(line); e; e = LiElmGetNext(line, e)) {
        int type = LiElmGetType(e);
        if (type != kLiElmArc2p && type != kLiElmArc3pStart && type != kLiElmClothoid) continue;
        double start = 0, radius = 0, sweep = 0;
        Point2d centre{};
        // A curve without arc data keeps its element points; the curves after it are
        // still straightened.
        if (!boLiElmGetStartDelta(line, e, &start, &radius, &centre, &sweep)) continue;
        boLiElmMakeStraightParts(line, e, iSdvArcParts(radius, sweep));
    }
}

int boSdvOpen(ConverterContext *ctx, const char *path, const char *, int) {
    if (!ctx || !ctx->direction || !path) return 0;
    auto *chosen = static_cast<char *>(std::malloc(kCnvPathSize));
    if (!chosen) return 0;
    sStrCopyN(chosen, path, kCnvPathSize);
    std::free(ctx->formatState);
    ctx->formatState = chosen;
    return 1;
}

int boSdvClose(ConverterContext *ctx) {
    if (!ctx || !ctx->direction) return 0;
    std::free(ctx->formatState);
    ctx->formatState = nullptr;
    return 1;
}

int boSdvWrite(ConverterContext *ctx, LiLines *lines, PoPoints *points, TeTexts *texts,
               YgPolygons *polygons, TrNets *, PtClouds *) {
    if (!ctx || !ctx->direction || !ctx->formatState || !ctx->objectAttrs) return 0;
    if (!lines && !points && !texts && !polygons) return 0;
    CnvLedgerEntry entry(ctx, "Halvok DB(sdv)", static_cast<const char *>(ctx->formatState));
    AttributeList *columns = pAttrListNew(8);
    if (!columns) return 0;
    Export x{ctx, static_cast<const char *>(ctx->formatState), columns};
    bool ok = (!points || writePoints(x, points)) && (!texts || writeTexts(x, texts)) &&
              (!lines || writeShapes(x, lines, false)) &&
              (!polygons || writeShapes(x, polygons, true));
    vAttrListFree(columns);
    return ok ? 1 : 0;
}
