// SOSI file -> host objects: the main pass over the groups.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/geom/geom.h"
#include "base/log.h"
#include "base/num.h"
#include "base/str.h"
#include "core/filter.h"
#include "core/guard.h"
#include "core/ledger.h"
#include "core/roads.h"
#include "formats/survey/common/survey_io.h"
#include "formats/survey/sosi/sosi.h"
#include "formats/survey/sosi/sosi_reader.h"

namespace {

// Turns the groups of a SOSI file into lines, points, texts, surfaces and triangle nets of the
// host. boSosiRead reads the head, runs a prescan and then MainPass, which gathers one group at a
// time in a reused SosiGroup: a level-1 line finishes the group before it and starts the next.
// Surfaces and routes are queued with their reference numbers and assembled after the pass. What
// must outlast a group is kept in SosiReaderState, whose working tables ReadScope clears when the
// read ends.
constexpr size_t kLabelMax = 65535;  // the label buffer of a text: 64 KB

// Text from the file for a message or a log line: control bytes as \xNN.
std::string shown(std::string_view text) {
    std::string out;
    for (char c : text) {
        // The byte is made unsigned first: as a signed char, a letter such as 0xD8 would be
        // negative and count as below 0x20. A line feed thus becomes \x0A while Nordic letters
        // pass unchanged.
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7F) {
            vSurveyAppendF(out, "\\x%02X", static_cast<unsigned>(b));
        } else {
            out += c;
        }
    }
    return out;
}

// A count for a message.
int counted(size_t n) {
    // The message formats take an int, so a larger count is held at INT32_MAX instead of turning
    // negative.
    return static_cast<int>(std::min<size_t>(n, INT32_MAX));
}
// A height at or below this (in metres) on a "..N\xD8H" line means none.
constexpr double kNoHeightLimit = -999;

// A usable unit: a finite number above 0.
bool readUnit(const char *value, double *unit) {
    std::string_view text(value);
    double v = 0;
    // Written as !(v > 0) so that a NaN is refused along with zero and negative numbers. *unit is
    // untouched on failure, which lets the callers keep the unit in force.
    if (!boSurveyScanDbl(text, &v) || !(v > 0)) return false;
    *unit = v;
    return true;
}

// Field 'index' of a blank-separated value; "" when absent.
std::string field(const char *value, int index) {
    // Works on a shrinking view: each round drops leading blanks, cuts one field and moves past
    // it. With "82  200 0", index 1 gives "200" in spite of the double blank, and index 3 gives
    // "".
    std::string_view text(value);
    for (int i = 0;; ++i) {
        const size_t start = text.find_first_not_of(' ');
        if (start == std::string_view::npos) return "";
        text.remove_prefix(start);
        const size_t end = std::min(text.find(' '), text.size());
        if (i == index) return std::string(text.substr(0, end));
        text.remove_prefix(end);
    }
}

// KVALITET as the host's standard fields. The accuracies are centimetres: the plane one
// is spread over x and y. Only numbers give them ("*" is SOSI's unknown).
void kvalitetToFields(AttributeList *list, const char *value, bool isPoint) {
    boAttrListAdd(list, "S_MEASURINGMETHOD", field(value, 0).c_str(), 1);
    boAttrListAdd(list, "S_VISIBILITY", field(value, 2).c_str(), 1);
    boAttrListAdd(list, "S_H-MEASURINGMETHOD", field(value, 3).c_str(), 1);
    if (!isPoint) return;
    // Nothing but blanks may follow the number, so a field such as "20x" adds no deviation.
    const auto number = [&](int index, double *out) {
        const std::string text = field(value, index);
        std::string_view view(text);
        return boSurveyScanDbl(view, out) && boSurveyIsBlank(view);
    };
    double a = 0;
    double h = 0;
    // Equal shares in x and y mean a*a = 2*x*x, so each share is sqrt(a*a/2); the division by 100
    // turns centimetres into metres. An accuracy of 200 gives about 1.414 for x and the same for
    // y.
    if (number(1, &a)) {
        const std::string dev = sNumDblToStr(std::sqrt(a * a / 2) / 100, 5);
        boAttrListAdd(list, "S_STD_DEV_X", dev.c_str(), 1);
        boAttrListAdd(list, "S_STD_DEV_Y", dev.c_str(), 1);
    }
    if (number(4, &h)) boAttrListAdd(list, "S_STD_DEV_Z", sNumDblToStr(h / 100, 5), 1);
}

// Every attribute the profile wants as a field of the object.
void setFields(ConverterContext *ctx, int kind, ViFields *fields, void *object,
               const AttributeList *list) {
    for (int i = 0; i < iAttrListCount(list); ++i) {
        const char *name = sAttrListGetName(list, i);
        if (boCnvIsAttrWanted(ctx, kind, name)) {
            vAttrSetHostField(fields, object, name, sAttrListGetValue(list, i));
        }
    }
}

// The group's vertices with their heights: a 2D vertex takes the group's height.
void vertices(SosiGroup &group, std::vector<Point3d> &out) {
    out.clear();
    GeometryBuilder *b = group.builder;
    int kind = 0;
    for (bool more = boGeoBldFirst(b, &kind); more; more = boGeoBldNext(b, &kind)) {
        Point3d p{};
        // An element without a point to read is passed over, so the result can be shorter than the
        // builder's list. finish() takes an empty result as a group without coordinates.
        if (!boGeoBldCurPoint3d(b, &p.x, &p.y, &p.z)) continue;
        if (kind != kGeoBldPoint3d) p.z = group.hasHeight ? group.height : kHv2grNoHeight;
        out.push_back(p);
    }
}

Point2d plane(const Point3d &p) {
    return Point2d{p.x, p.y};
}

// One pass over the file. run() feeds start(), level2(), deeper() and dataLine(), which write into
// g; finish() reads g and makes the object. Since g is reused, whatever must outlive a group, such
// as its references, has to be copied into st before the next start().
struct MainPass {
    ConverterContext *ctx;
    SosiReaderState &st;
    SosiGroup &g;
    bool withPath;
    std::vector<Point3d> pts_;  // the finished group's vertices, kept between groups

    // ---- Line points ------------------------------------------------------------------

    // Point information on a line vertex ("...PTEMA 4301 ...GRPNR 12") makes a point
    // there unless one stands there already.
    void linePoint(const Point3d &p, const char *rest) {
        if (ctx->readExtentSet && !boGeoRectHasPoint(p.x, p.y, ctx->readExtent)) return;
        if (st.pointIndex.contains(plane(p))) return;
        AttributeList *list = st.pointAttrs;
        vAttrListClear(list);
        bool tema = false;
        bool group = false;
        bool onlyKp = true;
        // "...PTEMA 4301 ...GRPNR 12" gives the key "PTEMA" with "4301", the blank before the next
        // dots trimmed, and then "GRPNR" with "12". The theme is stored as S_FCODE, other keys
        // under their own names.
        for (const char *q = rest; *q;) {
            // After the first round q stands at a dot or at the end, so this turns away text that
            // does not begin with a dot, before anything is made.
            if (*q != '.') return;
            while (*q == '.') ++q;
            const char *name = q;
            while (*q && *q != ' ') ++q;
            std::string key(name, q);
            while (*q == ' ') ++q;
            const char *val = q;
            while (*q && *q != '.') ++q;
            std::string value(val, q);
            while (!value.empty() && value.back() == ' ') value.pop_back();
            if (key == "KP") continue;
            onlyKp = false;
            if (key == "PTEMA") {
                tema = true;
                boAttrListAdd(list, "S_FCODE", value.c_str(), 1);
                continue;
            }
            if (key == "GRPNR") group = true;
            boAttrListAdd(list, key.c_str(), value.c_str(), 1);
        }
        // A point needs a theme or a GRPNR. Other information on the vertex, or a lone KP, makes
        // none.
        if (onlyKp || (!tema && !group)) return;
        if (!boCnvIsObjectSelected(ctx, kKindPoint, list)) return;
        // Added after the selection test, so a filter judges such a point without an S_FCODE.
        if (!tema) boAttrListAdd(list, "S_FCODE", "999", 1);
        PoPoint *point = PoPointsCreatePoint(ctx->points, 1, p.x, p.y, p.z, "", "");
        boCnvApplyXref(ctx, kKindPoint, point, list);
        vAttrListToHostFields(pViPFieldsGet(ctx->points), point, list);
        // Entered at once, so that a neighbouring curve with the same information on the shared
        // vertex does not make a second point.
        st.pointIndex.add(plane(p));
    }

    // ---- Lines of the group -----------------------------------------------------------

    void dataLine(const char *text) {
        // A line without a keyword continues the last level-2 keyword, so lastCode decides whether
        // it holds coordinates or references. After an attribute keyword it is ignored.
        switch (g.lastCode) {
        case kSosiNo:
        case kSosiNoh:
        case kSosiNod: {
            const bool withHeight = g.lastCode != kSosiNo;
            SosiCoordRecord record{};
            const char *rest = nullptr;
            if (!boSosiParseCoords(text, &record, &rest, withHeight)) return;
            if (st.linePointAttrs && rest && boCnvIsKindUsed(ctx, kKindPoint)) {
                Point3d p = sSosiGroupWorld(st, g, record, g.lastCode);
                // The vertex's own height counts when the line type carries one above the limit;
                // otherwise the point takes the group's height, or none. The negated test sends a
                // NaN the same way.
                if (!(withHeight && p.z > kNoHeightLimit)) p.z = g.hasHeight ? g.height : kHv2grNoHeight;
                linePoint(p, rest);
            }
            // The vertex joins the group's geometry whether or not a point was made on it. A line
            // that does not parse has already been dropped above, so it adds neither.
            vSosiGroupAddVertex(st, g, record, g.lastCode);
            break;
        }
        case kSosiRef:
            addRefs(text);
            break;
        default:
            break;
        }
    }

    void addRefs(const char *text) {
        // Routes and surfaces are the groups that get their geometry from references; in other
        // groups such lines have no effect.
        if (g.code == kSosiTrase || g.code == kSosiFlate) vSosiRefListAdd(g.refs, text, 0);
    }

    // Appends to the label, up to its bound (a longer label is cut and counted).
    void addToLabel(const char *text, bool newLine) {
        // The line feed goes between pieces, not before the first: STRENG lines "A" and "B" give
        // "A\nB".
        if (newLine && !g.label.empty()) g.label += '\n';
        g.label += text;
        if (g.label.size() > kLabelMax) {
            g.label.resize(kLabelMax);
            ++st.notes.cutTexts;
        }
    }

    void level2(int code, const char *keyword, const char *value, const char *rawValue) {
        // Geometry settings such as height, radius and units are tried first, also for a group
        // that is not selected. What is taken here does not become an attribute of the object.
        if (boSosiGroupProperty(g, code, keyword, value)) {
            g.lastCode = code;
            return;
        }
        switch (code) {
        case kSosiNo:
        case kSosiNoh:
        case kSosiNod:
            if (code != kSosiNo) g.has3d = true;
            // Has to be set before dataLine() is called, because that reads it. The first
            // coordinates may stand on the keyword's own line, and they are handed over as the raw
            // text.
            g.lastCode = code;
            if (*value && g.selected) dataLine(rawValue);
            return;
        // In a text group the string is the label and stays out of the attributes; in other groups
        // it is gathered like any attribute.
        case kSosiStreng:
            if (g.kind == kKindText) {
                addToLabel(value, true);
            } else if (g.selected) {
                vSosiGroupGather(ctx, g, 2, code, keyword, value);
            }
            break;
        case kSosiRef:
            if (g.selected && *rawValue) addRefs(rawValue);
            break;
        case kSosiNivaa:
            break;
        default:
            if (g.selected) vSosiGroupGather(ctx, g, 2, code, keyword, value);
            break;
        }
        // This also ends a coordinate or reference block: data lines that follow an attribute
        // keyword are no longer vertices.
        g.lastCode = code;
    }

    // Leaves lastCode alone, so data lines after a level-3 keyword still belong to the level-2
    // keyword before it. A level-3 SNAVN replaces the label gathered so far and is stored as an
    // attribute too.
    void deeper(int level, int code, const char *keyword, const char *value) {
        if (level == 3 && strcmp(keyword, "SNAVN") == 0) {
            g.label.clear();
            addToLabel(value, false);
        }
        vSosiGroupGather(ctx, g, level, code, keyword, value);
    }

    // ---- Finishing a group ------------------------------------------------------------

    bool insideReadExtent(const std::vector<Point3d> &pts) {
        const Rect2d &r = ctx->readExtent;
        switch (g.kind) {
        // Judged at the vertex where makeText() will place the text: the first when there is one,
        // otherwise the second.
        case kKindText:
            if (pts.empty()) return false;
            return boGeoRectHasPoint(pts.size() == 1 ? pts[0].x : pts[1].x,
                                     pts.size() == 1 ? pts[0].y : pts[1].y, r);
        case kKindPolygon: {
            Rect2d extent{};
            // A surface whose extent cannot be worked out from its references is kept, not
            // dropped.
            return !boSosiSurfaceExtent(st, g.refs.items, &extent) || boGeoRectOverlaps(extent, r);
        }
        default: {
            if (g.code == kSosiTrase) return true;  // judged once its curves are in
            Rect2d extent{};
            return boGeoBldGetExtent(g.builder, &extent) && boGeoRectOverlaps(extent, r);
        }
        }
    }

    // Runs when the next level-1 line or the end of the reading closes the group. Attributes are
    // made final first because the filter judges them, then the extent is tested, and last a curve
    // turned down by either may still be kept for the surface or route that names it.
    void finish() {
        if (g.kind < 0) return;
        AttributeList *list = pSosiGroupAttrs(ctx, st, g);
        vertices(g, pts_);
        const std::vector<Point3d> &pts = pts_;
        if (g.selected) g.selected = boSosiGroupJudge(ctx, g, list);
        if (g.selected && ctx->readExtentSet == 1) g.selected = insideReadExtent(pts);
        // Comes after both tests, as either can clear selected. Such a curve goes to the private
        // lines, so a surface gets its whole border without the curve appearing among the host's
        // lines.
        if (g.kind == kKindLine && !g.selected) g.referenced = boSosiRefSerialWanted(st, g.serial);
        if (!g.selected && !g.referenced) return;
        // An object whose coordinates could not be read is not made. Surfaces and routes
        // are judged once their references are resolved.
        if (pts.empty() && g.kind != kKindPolygon && g.code != kSosiTrase) {
            // Only a selected group is reported; a curve kept just for its references is dropped
            // without a note.
            if (g.selected) noCoordinates(g.kind);
            return;
        }
        switch (g.kind) {
        case kKindLine:
            makeLine(pts, list);
            break;
        case kKindPoint:
            makePoints(pts, list);
            break;
        case kKindText:
            makeText(pts, list);
            break;
        case kKindPolygon:
            makePolygon(list);
            break;
        case kKindTrNet:
            makeNet(pts, list);
            break;
        default:
            break;
        }
    }

    // The curve's geometry by its group keyword.
    void curveGeometry(LiLine *line, const std::vector<Point3d> &pts) {
        // A case that breaks falls to the builder's plain line at the end, so an arc with two
        // vertices still becomes a line. A case that returns skips that step.
        switch (g.code) {
        case kSosiBuep:
            if (pts.size() < 3) break;
            {
                double radius = 0;
                int large = 0;
                Point2d centre{};
                // The three points give the radius and whether the arc is the large one, and the
                // arc is then added by its end points. If they give no circle, the three-point
                // form is used. Vertices beyond the third follow as ordinary line points.
                if (boGeoCircleFrom3Points(plane(pts[0]), plane(pts[1]), plane(pts[2]), &radius, &large,
                                           &centre)) {
                    LiLineAddP(line, nullptr, &pts[0]);
                    LiLineAddArc2PTo(line, nullptr, &pts[2], radius, large);
                } else {
                    LiLineAddArc3P(line, nullptr, &pts[0], &pts[1], &pts[2]);
                }
                for (size_t i = 3; i < pts.size(); ++i) LiLineAddP(line, nullptr, &pts[i]);
            }
            return;
        case kSosiSirkelp:
            if (pts.size() < 3) break;
            {
                LiLineAddArc3P(line, nullptr, &pts[0], &pts[1], &pts[2]);
                double radius = 0;
                int large = 0;
                // The closing arc lies on the same circle, turning the same way, over the
                // rest of it.
                if (boLiElmGetRadius(line, LiElmGetFirst(line), &radius, &large)) {
                    // The two arcs make up 360 degrees: if the first covers 240 it is the large
                    // one and the closing arc of 120 is the small one, hence the flag is turned
                    // round.
                    LiLineAddArc2PTo(line, nullptr, &pts[0], radius, large ? 0 : 1);
                } else {
                    LiLineAddP(line, nullptr, &pts[0]);
                }
            }
            return;
        // makeLine() has made sure of a centre and a positive radius, so pts[0] exists. Two half
        // circles are needed because equal end points and a radius do not define a full circle.
        // Centre (100, 50) with radius 10 runs from (90, 50) to (110, 50) and back.
        case kSosiSirkel: {
            const Point3d &c = pts[0];
            const double r = g.radius;
            const Point3d start{c.x - r, c.y, c.z};
            const Point3d across{c.x + r, c.y, c.z};
            LiLineAddP(line, nullptr, &start);
            LiLineAddArc2PTo(line, nullptr, &across, r, 0);
            LiLineAddArc2PTo(line, nullptr, &start, r, 0);
            return;
        }
        case kSosiKlotoide:
            if (pts.size() < 2) break;
            LiLineAddP(line, nullptr, &pts[0]);
            LiLineAddP(line, nullptr, &pts[1]);
            // The radii and the parameter were set by boSosiGroupProperty() and are 0 when the
            // group gave none. Vertices after the second are not used.
            boLiElmSetClotoide(line, LiElmGetFirst(line), g.klotrad1, g.klotrad2, g.klotpar);
            return;
        // A route has no geometry of its own here; its line waits for vSosiAssembleTrase().
        case kSosiTrase:
            return;
        default:
            break;
        }
        if (g.has3d && g.hasHeight) {
            boGeoBldToLine3d(g.builder, line, g.height);
        } else {
            boGeoBldToLine(g.builder, line);
        }
        // The radius belongs to one arc between two points. With more vertices or a radius of 0
        // the line stays as the builder made it. This must follow the conversion, since it changes
        // an element made there.
        if (g.code == kSosiBue && g.radius != 0 && iLiLineElmCount(line) == 2) {
            boLiElmSet2pArc(line, LiElmGetFirst(line), g.radius, g.largeArc);
        }
    }

    // Stops at 3, because the caller asks whether there are exactly 2; a curve of thousands of
    // vertices is not walked to its end.
    static int iLiLineElmCount(const LiLine *line) {
        int n = 0;
        for (LiElm *e = LiElmGetFirst(line); e && n < 3; e = LiElmGetNext(line, e)) ++n;
        return n;
    }

    // kind indexes the counters, so it must be a real object kind and not the -1 of a group that
    // makes nothing.
    void noCoordinates(int kind) {
        ++st.notes.noCoordinates[kind];
        if (ctx->logOn) iLogPrintf("SOSI read: group %d has no coordinates that could be read, skipped", g.serial);
    }

    void makeLine(const std::vector<Point3d> &pts, AttributeList *list) {
        if (g.code == kSosiSirkel && (pts.empty() || !(g.radius > 0))) {
            if (ctx->logOn) iLogPrintf("SOSI read: SIRKEL %d has no centre or no positive RADIUS, skipped", g.serial);
            if (g.selected) ++st.notes.noCoordinates[kKindLine];
            return;
        }
        // Curves needed just for references go to a container that ReadScope deletes after the
        // read; selected ones go to the host and stay.
        LiLines *lines = g.selected ? ctx->lines : st.privateLines;
        LiLine *line = g.has3d ? LiLinesCreate3dLine(lines, g.serial, "") : LiLinesCreate2dLine(lines, g.serial, "");
        if (!line) return;
        if (g.hasHeight) vLiLineSetHeight(line, g.height);
        curveGeometry(line, pts);
        if (g.selected) {
            // Curves are registered with their serial, the number that references use. The third
            // value marks LINJE and KURVE, the groups that boSosiRead may turn into closed lines
            // at the end.
            st.curves.push_back({g.serial, false, g.code == kSosiLinje || g.code == kSosiKurve, line});
            if (g.code == kSosiTrase) st.pendingRoutes.push_back({line, pendingRefs(), static_cast<uint32_t>(g.refs.items.size())});
            boCnvApplyXref(ctx, kKindLine, line, list);
            setFields(ctx, kKindLine, pViLFieldsGet(ctx->lines), line, list);
        } else {
            st.curves.push_back({g.serial, true, false, line});
        }
    }

    void makePoints(const std::vector<Point3d> &pts, AttributeList *list) {
        // Applied once, without an object, to the list that all points of the group share, and
        // before the fields are set from it.
        boCnvApplyXref(ctx, kKindPoint, nullptr, list);
        ViFields *fields = pViPFieldsGet(ctx->points);
        // A symbol is one point; its further vertices only give its direction.
        const size_t count = g.code == kSosiSymbol ? std::min<size_t>(pts.size(), 1) : pts.size();
        // A group of five vertices that is no symbol gives five points with the same number and
        // the same attributes.
        for (size_t i = 0; i < count; ++i) {
            const Point3d &p = pts[i];
            PoPoint *point = PoPointsCreatePoint(ctx->points, g.serial, p.x, p.y, p.z, "", "");
            if (!point) continue;
            // The direction runs from the first vertex to the third. With fewer vertices no
            // rotation is set.
            if (g.code == kSosiSymbol && pts.size() >= 3) {
                vPoPointSetRotation(point, dGeoDirection(p.x, p.y, pts[2].x, pts[2].y));
            }
            setFields(ctx, kKindPoint, fields, point, list);
            // A line vertex with point information at the same place, read later, then makes no
            // second point.
            if (st.linePointAttrs) st.pointIndex.add(plane(p));
        }
    }

    void makeText(const std::vector<Point3d> &pts, AttributeList *list) {
        if (pts.empty()) return;
        // One vertex is the text's position. With more, the text stands at the second, and a third
        // gives the direction as seen from the second; with one or two vertices the rotation is 0.
        const Point3d &at = pts.size() == 1 ? pts[0] : pts[1];
        const double rotation = pts.size() >= 3 ? dGeoDirection(pts[1].x, pts[1].y, pts[2].x, pts[2].y) : 0;
        std::string label = g.label;
        // Without a label from STRENG or SNAVN lines in the group, an attribute named STRENG
        // supplies the text.
        if (label.empty()) label = sAttrListLookup(list, "STRENG");
        TeText *text = TeTextsCreateText(ctx->texts, g.serial, at.x, at.y, nullptr, label.c_str());
        if (!text) return;
        vTeTextSetRotation(text, rotation);
        boCnvApplyXref(ctx, kKindText, text, list);
        setFields(ctx, kKindText, pViTFieldsGet(ctx->texts), text, list);
    }

    void makePolygon(AttributeList *list) {
        YgPolygon *polygon = g.hasHeight ? YgPolygonsCreate2dLine(ctx->polygons, g.serial, "")
                                         : YgPolygonsCreate3dLine(ctx->polygons, g.serial, "");
        if (!polygon) return;
        if (g.hasHeight) vYgPolygonSetHeight(polygon, g.height);
        setFields(ctx, kKindPolygon, pViYFieldsGet(ctx->polygons), polygon, list);
        // The polygon is made without a border and queued. Its curves may stand further down in
        // the file, so the outline has to wait until the pass is over.
        st.pendingPolygons.push_back({polygon, pendingRefs(), static_cast<uint32_t>(g.refs.items.size())});
    }

    // The group's references appended to the pending ones; where they begin.
    uint32_t pendingRefs() {
        // Surfaces and routes share one flat array, and each keeps a start and a count. With 7
        // numbers pending, a group of 3 gets start 7 and the array grows to 10. The copy is needed
        // because the next start() clears g.refs.
        const auto first = static_cast<uint32_t>(st.pendingRefs.size());
        st.pendingRefs.insert(st.pendingRefs.end(), g.refs.items.begin(), g.refs.items.end());
        return first;
    }

    void makeNet(const std::vector<Point3d> &pts, AttributeList *list) {
        TrNet *net = TrNetsCreateNet(ctx->trNets, g.serial, "");
        if (!net) return;
        boCnvApplyXref(ctx, kKindTrNet, net, list);
        setFields(ctx, kKindTrNet, pViNFieldsGet(ctx->trNets), net, list);
        for (size_t i = 0; i < pts.size(); ++i) vTrNetSetP(net, static_cast<int>(i), &pts[i]);
    }

    // ---- The level-1 line -------------------------------------------------------------

    void start(int code, const char *value) {
        // The reset leaves kind at -1. The head, the end mark and groups without a host kind keep
        // that value, so run() passes over their lines and finish() makes nothing of them.
        vSosiGroupReset(g, code, value, st.head);
        switch (code) {
        case kSosiHode:
            st.headFlags |= kSosiHeadSeen;
            return;
        case kSosiSlutt:
            st.headFlags |= kSosiEndSeen;
            return;
        case kSosiTekst:
            g.kind = kKindText;
            break;
        case kSosiPunkt:
        case kSosiSymbol:
            g.kind = kKindPoint;
            break;
        case kSosiFlate:
            g.kind = kKindPolygon;
            break;
        case kSosiSverm:
            g.kind = ctx->importPointCloudAsTriangleNet ? kKindTrNet : kKindPoint;
            break;
        case kSosiTrase:
            g.kind = kKindLine;
            break;
        default:
            if (!boSosiIsCurve(code)) return;
            g.kind = kKindLine;
            break;
        }
        g.selected = boCnvIsKindUsed(ctx, g.kind) != 0;
        // A curve that a wanted surface or route needs is read even with lines off.
        if (boSosiIsCurve(code) && !g.selected) g.selected = g.referenced = boSosiRefSerialWanted(st, g.serial);
    }

    void run() {
        vSosiForEachLine(st, &st.notes, [&](const char *line, int level, int code, const char *keyword,
                                            const char *value) {
            if (level == 1) {
                vCnvCallTick(ctx);
                // A group has no end mark of its own and is complete when the next level-1 line
                // comes. finish() must run before start(), which clears everything gathered.
                finish();
                start(code, value);
                // False stops the reading at .SLUTT. The finish() after the loop then meets kind
                // -1 and does nothing.
                return code != kSosiSlutt;
            }
            if (g.kind < 0) return true;
            if (level == 2) {
                level2(code, keyword, value, sSosiLineValueStart(line));
            } else if (level >= 3) {
                if (g.selected) deeper(level, code, keyword, value);
            } else if (g.selected) {
                dataLine(line);
            }
            return true;
        });
        // A file cut short ends inside its last group: that group is kept.
        finish();
        vSosiGroupReset(g, kSosiUnknown, "", st.head);
    }
};

// Unit, origin and level flags come from the head, but those for HODE and SLUTT are set during the
// main pass, so this has to be called after it.
void logMissingHeadParts(ConverterContext *ctx, int flags) {
    if (!ctx->logOn) return;
    const struct {
        int flag;
        const char *text;
    } checks[] = {{kSosiHeadSeen, "SOSI: Filen mangler HODE"},
                  {kSosiEndSeen, "SOSI: Filen mangler SLUTT"},
                  {kSosiUnitRead, "SOSI: Filen mangler ENHET"},
                  {kSosiOriginRead, "SOSI: Filen mangler ORIGO"},
                  {kSosiLevelKnown, "SOSI: Filen mangler NIVAA"}};
    for (const auto &c : checks) {
        if (!(flags & c.flag)) iLogPrintf("%s", c.text);
    }
}

// A part that the head lacks sets no key, so whatever value the key had before stays in place.
void setHeadKeys(ConverterContext *ctx, const SosiHead &head) {
    if (head.coordSys > 0) vCnvSetEnvValue(ctx, "SOSI.COSYS", sNumIntToStr(head.coordSys));
    if (!head.vertDatum.empty()) vCnvSetEnvValue(ctx, "SOSI.COSYSVER", head.vertDatum.c_str());
    if (!head.producer.empty()) vCnvSetEnvValue(ctx, "SOSI.PRODUCER", head.producer.c_str());
    if (!head.quality.empty()) vCnvSetEnvValue(ctx, "SOSI.QUALITY", head.quality.c_str());
}

// The objects of one read that live only while it runs.
struct ReadScope {
    SosiReaderState &st;
    SosiGroup &g;
    // Runs on every way out once the scope exists, failures included. The state outlives the read,
    // so its pointers are nulled and its tables emptied; the curve table must not survive, as it
    // points into the private lines deleted here. The group is a local of the read and needs no
    // nulling.
    ~ReadScope() {
        vLiLinesDelete(st.privateLines);
        st.privateLines = nullptr;
        vAttrListFree(st.pointAttrs);
        st.pointAttrs = nullptr;
        vAttrListFree(g.attrs);
        vAttrListFree(g.split);
        vAttrListFree(g.joined);
        vGeoBldFree(g.builder);
        st.lineExtents.clear();
        st.surfaces.clear();
        st.refSerials.clear();
        st.refSerialsMade = false;
        st.curves.clear();
        st.surfaceOuter.clear();
        st.outerRefs.clear();
        st.pendingPolygons.clear();
        st.pendingRoutes.clear();
        st.pendingRefs.clear();
        st.pointIndex = SosiPointIndex();
    }
};

}  // namespace

// ---- Shared group operations ------------------------------------------------------------

void vSosiGroupReset(SosiGroup &group, int code, const char *value, const SosiHead &head) {
    group.kind = -1;
    group.code = code;
    group.serial = iSurveyAtoi(value ? value : "");
    group.selected = false;
    group.referenced = false;
    group.lastCode = kSosiUnknown;
    group.has3d = false;
    group.height = kHv2grNoHeight;
    group.hasHeight = false;
    group.heightText[0] = '\0';
    // The head's units are put back, so an ENHET inside one group does not reach the next. Lists
    // and builder are emptied and kept for reuse, and notes stays as boSosiRead set it.
    group.unit = head.unit;
    group.unitH = head.unitH;
    group.unitD = head.unitD;
    group.temaSeen = false;
    group.radius = 0;
    group.largeArc = 0;
    group.klotrad1 = group.klotrad2 = group.klotpar = 0;
    vSosiRefListClear(group.refs);
    group.label.clear();
    vAttrListClear(group.attrs);
    vAttrListClear(group.split);
    vAttrListClear(group.joined);
    group.attrsCut = false;
    vGeoBldReset(group.builder);
}

// Attributes up to this many are looked over for repeats without a table.
constexpr int kSmallGroup = 8;

AttributeList *pSosiGroupAttrs(ConverterContext *ctx, const SosiReaderState &state,
                                     SosiGroup &group) {
    // The result is one of the group's own lists: attrs, split or joined. The group keeps
    // ownership, and the content holds until the next vSosiGroupReset().
    AttributeList *list = group.attrs;
    if (state.useSubattribs) {
        vSosiSplitGroups(group.attrs, group.split, ctx->sosiImportAttributesWithPath);
        list = group.split;
    }
    // A host field holds one value: an attribute given more than once keeps its values
    // joined by line feeds in one item, which the writer gives back as repeated lines.
    const int count = iAttrListCount(list);
    // The keys are views of names stored in list, so list must not change while the table is in
    // use. The additions below go to group.joined, which is a different list.
    std::unordered_map<std::string_view, int> first;
    bool repeats = false;
    if (count <= kSmallGroup) {
        // A group of a few attributes is compared pair by pair: no table for it.
        for (int i = 1; i < count && !repeats; ++i)
            for (int k = 0; k < i && !repeats; ++k) repeats = strcmp(sAttrListGetName(list, i), sAttrListGetName(list, k)) == 0;
    } else {
        for (int i = 0; i < count && !repeats; ++i) repeats = !first.emplace(sAttrListGetName(list, i), i).second;
    }
    if (!repeats) return list;
    // Made at the first group that needs it: an item is large, and few groups repeat.
    if (!group.joined) group.joined = pAttrListNew(count);
    // If the list cannot be made, the attributes are returned unjoined, repeats included.
    if (!group.joined) return list;
    vAttrListClear(group.joined);
    // The search for repeats stored positions in the source list; from here on the table holds
    // positions in the joined one. KODE=1, NAVN=x, KODE=2 becomes KODE="1\n2" at position 0 and
    // NAVN=x at 1.
    first.clear();
    for (int i = 0; i < count; ++i) {
        const char *name = sAttrListGetName(list, i);
        const char *value = sAttrListGetValue(list, i);
        const auto [at, added] = first.emplace(name, iAttrListCount(group.joined));
        if (added) {
            // The first occurrence decides the item's place and flag; later ones add just their
            // value.
            boAttrListAdd(group.joined, name, value, iAttrListGetFlag(list, i));
            continue;
        }
        std::string joined = sAttrListGetValue(group.joined, at->second);
        joined += '\n';
        joined += value;
        if (joined.size() >= static_cast<size_t>(kAttrValueSize) && group.notes) ++group.notes->cutTexts;
        boAttrListSetValue(group.joined, joined.c_str(), at->second);
    }
    return group.joined;
}

bool boSosiGroupJudge(ConverterContext *ctx, SosiGroup &group, const AttributeList *list) {
    if (boCnvIsObjectSelected(ctx, group.kind, list)) return true;
    // The height is not in the list, since boSosiGroupProperty() takes it, so a filter on it is
    // asked separately with the text as the file gave it. A curve read just for its references is
    // not let in by this.
    return !group.referenced && group.hasHeight &&
           boCnvFilterAcceptsValue(ctx, group.kind, "H\xD8YDE", group.heightText);
}

// Returns 1 for a keyword that belongs here even if its value is unusable, so that the caller does
// not store it as an attribute; 0 hands it back to the caller.
int boSosiGroupProperty(SosiGroup &group, int code, const char *keyword, const char *value) {
    switch (code) {
    case kSosiKlotrad1:
        group.klotrad1 = dSurveyAtof(value);
        return 1;
    case kSosiKlotrad2:
        group.klotrad2 = dSurveyAtof(value);
        return 1;
    case kSosiKlotpar:
        group.klotpar = dSurveyAtof(value);
        return 1;
    case kSosiHoyde: {
        std::string_view text(value);
        double h = 0;
        // Text that is no number changes nothing, so the group does not get a false height of 0.
        if (boSurveyScanDbl(text, &h)) {
            group.height = h;
            group.hasHeight = true;
            sStrCopyN(group.heightText, value, sizeof group.heightText);
        }
        return 1;
    }
    case kSosiRadius:
        // An arc ignores an empty radius and keeps the earlier one, 0 after a reset. In groups
        // other than these three the line is taken but has no effect.
        if ((group.code == kSosiBue && *value) || group.code == kSosiSirkel || group.code == kSosiSirkelp) {
            group.radius = dSurveyAtof(value);
        }
        return 1;
    case kSosiStorbue:
        if (group.code == kSosiBue) group.largeArc = iSurveyAtoi(value) != 0;
        return 1;
    case kSosiEnhet: {
        double unit = 0;
        // Works for the coordinates after it: vertices are scaled as they are read, and those
        // already added keep the earlier unit.
        if (*value && readUnit(value, &unit)) group.unit = unit;
        return 1;
    }
    default:
        if (strcmp(keyword, "ENHET-H") == 0 || strcmp(keyword, "ENHET-D") == 0) {
            double unit = 0;
            // Index 6 is the letter after "ENHET-": H sets the unit of heights, anything else here
            // is D, the unit of depths.
            if (*value && readUnit(value, &unit)) (keyword[6] == 'H' ? group.unitH : group.unitD) = unit;
            return 1;
        }
        return 0;
    }
}

void vSosiGroupGather(ConverterContext *ctx, SosiGroup &group, int level, int code,
                      const char *keyword, const char *value) {
    // The limit is tested before the line is stored and counts items, not lines. A KVALITET that
    // is split into several fields can therefore end somewhat above it.
    if (iAttrListCount(group.attrs) >= kSosiGroupAttrMax) {
        if (!group.attrsCut) {
            if (ctx->logOn) {
                iLogPrintf("SOSI read: group %d has more than %d attribute lines; the rest are left out",
                           group.serial, kSosiGroupAttrMax);
            }
            if (group.notes) ++group.notes->cutGroups;
        }
        // Remembered so that the log line and the count come once per group, however many lines
        // follow.
        group.attrsCut = true;
        return;
    }
    const int withPath = ctx->sosiImportAttributesWithPath;
    if (group.notes) {
        // The name as vSosiAddLevelAttr makes it: ".KEY" at level 3, the path before it
        // with withPath.
        size_t name = strlen(keyword);
        if (level > 2 && withPath) {
            name += strlen(sSosiKeywordPathPart(2, level - 1)) + 1;
        } else if (level == 3) {
            // Counts the dot put before a level-3 name: SNAVN is stored as ".SNAVN" and measured
            // as 6 characters.
            ++name;
        }
        // A length equal to the size is already too long. This only counts and logs; the attribute
        // is still stored below.
        if (name >= static_cast<size_t>(kAttrNameSize) || strlen(value) >= static_cast<size_t>(kAttrValueSize)) {
            ++group.notes->cutTexts;
            if (ctx->logOn) {
                iLogPrintf("SOSI read: group %d: attribute %s is longer than a field holds and is cut", group.serial,
                           shown(std::string_view(keyword).substr(0, 40)).c_str());
            }
        }
    }
    // A keyword without a value is stored with one blank, so its presence is not lost.
    const char *stored = *value ? value : " ";
    // Returns before the ordinary storing, so a KVALITET that is split does not also appear under
    // its own name. The unaltered value is passed on, not the blank used for an empty one.
    if (code == kSosiKvalitet && ctx->sosiSplitQuality) {
        kvalitetToFields(group.attrs, value, group.code == kSosiPunkt);
        return;
    }
    if (level == 2) {
        if (code == kSosiTema) {
            // The first TEMA of the group becomes the feature code; later ones are dropped.
            if (!group.temaSeen) boAttrListAdd(group.attrs, "S_FCODE", stored, 1);
            group.temaSeen = true;
            return;
        }
        boAttrListAdd(group.attrs, keyword, stored, 1);
        return;
    }
    if (level == 3) {
        const std::string name = std::string(".") + keyword;
        vSosiAddLevelAttr(group.attrs, name.c_str(), 3, stored, 1, withPath);
    } else {
        vSosiAddLevelAttr(group.attrs, keyword, level, stored, 1, withPath);
    }
}

Point3d sSosiGroupWorld(const SosiReaderState &state, const SosiGroup &group,
                        const SosiCoordRecord &record, int code) {
    // Heights and depths fall back to the plane unit, as 0 marks an absent one. With ENHET 0.01
    // and ENHET-H 0.1, N\xD8H heights use 0.1, while N\xD8D depths without ENHET-D use 0.01.
    double heightUnit = group.unit;
    if (code == kSosiNoh && group.unitH > 0) heightUnit = group.unitH;
    if (code == kSosiNod && group.unitD > 0) heightUnit = group.unitD;
    Point3d p{};
    vSosiScaleToWorld(state.head.origoEast, state.head.origoNorth, group.unit, heightUnit, record, &p);
    return p;
}

void vSosiGroupAddVertex(const SosiReaderState &state, SosiGroup &group,
                         const SosiCoordRecord &record, int code) {
    const Point3d p = sSosiGroupWorld(state, group, record, code);
    // A height of -999 or less means none, so the vertex is added as 2D. vertices() later gives it
    // the group's height if there is one, which a 3D vertex would not get.
    if (code != kSosiNo && p.z > kNoHeightLimit) {
        vGeoBldAddPoint3d(group.builder, p.x, p.y, p.z);
    } else {
        vGeoBldAddPoint2d(group.builder, p.x, p.y);
    }
}

int64_t SosiPointIndex::cell(double v) {
    // Cells are a millionth of a unit wide: 1.2345678 lies in cell 1234567. floor() keeps cells
    // equally wide around zero, where a plain cast would merge the two beside it.
    const double c = std::floor(v * 1e6);
    // Casting a double outside the range of int64_t is undefined, so such values are held at the
    // ends. The negated comparison also sends a NaN to INT64_MIN.
    if (!(c > -9e18)) return INT64_MIN;
    if (!(c < 9e18)) return INT64_MAX;
    return static_cast<int64_t>(c);
}

namespace {

// Two different cells may share a key. That costs time but gives no wrong answer, because
// contains() compares the stored points themselves. The arithmetic is unsigned, where wrapping is
// defined.
uint64_t cellKey(int64_t cx, int64_t cy) {
    return static_cast<uint64_t>(cx) * 0x9E3779B97F4A7C15ull ^ static_cast<uint64_t>(cy);
}

}  // namespace

// Nearly equal points can lie on two sides of a cell border: 0.9999999 is in cell 999999 and
// 1.0000001 in cell 1000000. The eight neighbouring cells are therefore searched along with the
// point's own.
bool SosiPointIndex::contains(const Point2d &p) const {
    const int64_t cx = cell(p.x);
    const int64_t cy = cell(p.y);
    for (int64_t dx = -1; dx <= 1; ++dx) {
        for (int64_t dy = -1; dy <= 1; ++dy) {
            // Cells held at the ends of the range have no neighbour beyond them, and computing one
            // would overflow a signed integer.
            if ((dx < 0 && cx == INT64_MIN) || (dx > 0 && cx == INT64_MAX)) continue;
            if ((dy < 0 && cy == INT64_MIN) || (dy > 0 && cy == INT64_MAX)) continue;
            const auto it = cells_.find(cellKey(cx + dx, cy + dy));
            if (it == cells_.end()) continue;
            for (const Point2d &q : it->second) {
                if (boCnvPoint2dEqual(p, q)) return true;
            }
        }
    }
    return false;
}

// Does not look for an equal point first; linePoint() asks contains() before it makes one.
void SosiPointIndex::add(const Point2d &p) {
    cells_[cellKey(cell(p.x), cell(p.y))].push_back(p);
}

// ---- The read entry ---------------------------------------------------------------------

namespace {

// The one message of a read about what it could not take as the file gave it.
void reportNotes(ConverterContext *ctx, const SosiReaderState &st, bool charsetKnown) {
    const SosiReadNotes &n = st.notes;
    std::vector<std::string> parts;
    if (n.endMissing) parts.push_back(strCnvMessage("the file ends without .SLUTT; what stood before the end is kept"));
    if (st.head.charsetOverruled) {
        parts.push_back(strCnvMessage("TEGNSETT says %s, but the text is UTF-8 and was read as UTF-8",
                                      shown(st.head.declaredCharset).c_str()));
    }
    if (!charsetKnown) {
        parts.push_back(strCnvMessage("TEGNSETT %s names no character set known here; the text was read as ANSI",
                                      shown(st.head.declaredCharset).c_str()));
    }
    if (n.lostLetters) {
        parts.push_back(strCnvMessage("%d letters that the ANSI code page lacks became '?'", counted(n.lostLetters)));
    }
    if (n.cutLines) {
        parts.push_back(strCnvMessage("%d lines longer than %d bytes were cut there", counted(n.cutLines),
                                      counted(kSosiLineMax)));
    }
    if (n.cutTexts) {
        parts.push_back(strCnvMessage("%d names, values or texts longer than a field holds were cut",
                                      counted(n.cutTexts)));
    }
    if (n.cutGroups) {
        parts.push_back(strCnvMessage("%d groups have more than %d attribute lines; the rest were left out",
                                      counted(n.cutGroups), kSosiGroupAttrMax));
    }
    // The order must match the object kinds, because noCoordinates() uses the kind as the index of
    // the counters read below.
    const char *const kinds[][2] = {{"line", "lines"}, {"point", "points"}, {"text", "texts"},
                                    {"surface", "surfaces"}, {"triangle net", "triangle nets"}};
    std::string skipped;
    for (int k = 0; k < 5; ++k) {
        if (!n.noCoordinates[k]) continue;
        if (!skipped.empty()) skipped += ", ";
        // One line and three points without coordinates give "1 line, 3 points", the singular
        // being chosen for a count of 1.
        skipped += std::to_string(n.noCoordinates[k]) + " " + strCnvMessage(kinds[k][n.noCoordinates[k] == 1 ? 0 : 1]);
    }
    if (!skipped.empty()) parts.push_back(strCnvMessage("%s whose coordinates could not be read were left out", skipped.c_str()));
    if (n.missingRefs) {
        parts.push_back(strCnvMessage("%d references name no curve or surface of the file (the first: %d)",
                                      counted(n.missingRefs), n.firstMissingRef));
    }
    CnvLedgerEntry entry(ctx, "SOSI", shown(st.path));
    for (std::string &part : parts) entry.ledger().note(std::move(part));
}

}  // namespace

int boSosiRead(ConverterContext *ctx) {
    if (!ctx || ctx->direction || !ctx->formatState) return 0;
    auto *st = static_cast<SosiReaderState *>(ctx->formatState);
    return cnvGuard(0, [&] {
        // Lets the same state serve another read: head, flags and notes start afresh here, and
        // ReadScope emptied the tables at the end of the one before.
        vSosiHeadInit(&st->head);
        st->headFlags = 0;
        st->notes = SosiReadNotes{};
        st->useSubattribs = boSosiUseSubattribs(ctx);
        st->linePointAttrs = iSurveyAtoi(sCnvGetEnvValue(ctx, "SOSI.USE_LINEPOINTATTRS")) > 0;
        // No level-1 keyword after the head means there are no groups, so the read ends with 0
        // before any object or list is made.
        if (!boSosiReadHead(st->reader, &st->head, ctx->logOn, &st->headFlags)) return 0;
        setHeadKeys(ctx, st->head);
        SosiCharsetDecoder charset;
        // This decoder converts no lines here; it is opened to learn whether the set's name is
        // known, for the log and the closing message.
        const bool charsetKnown = charset.open(st->head.charset, st->head.charsetName);
        if (ctx->logOn && st->head.charsetOverruled) {
            iLogPrintf("SOSI: TEGNSETT %s, but the text is UTF-8: read as UTF-8", shown(st->head.declaredCharset).c_str());
        }
        if (ctx->logOn && !charsetKnown) {
            iLogPrintf("SOSI: TEGNSETT %s is not known: read as ANSI", shown(st->head.declaredCharset).c_str());
        }

        SosiGroup group;
        // Declared after the group, so it is destroyed first, while the group still holds its
        // pointers, and before the allocations, so the early return below frees whatever had been
        // made by then.
        ReadScope scope{*st, group};
        group.attrs = pAttrListNew(25);
        group.split = pAttrListNew(25);
        group.builder = pGeoBldNew();
        group.notes = &st->notes;
        st->privateLines = LiLinesCreate(0, 0);
        if (st->linePointAttrs) st->pointAttrs = pAttrListNew(25);
        if (!group.attrs || !group.split || !group.builder || !st->privateLines ||
            (st->linePointAttrs && !st->pointAttrs)) {
            return 0;
        }
        vSosiPrescan(ctx, *st);
        MainPass pass{ctx, *st, group, ctx->sosiImportAttributesWithPath != 0, {}};
        pass.run();
        st->notes.endMissing = !(st->headFlags & kSosiEndSeen);

        logMissingHeadParts(ctx, st->headFlags);
        // The assembly waits for the whole file, since a reference may name a curve that stands
        // after the surface or route. The curves are indexed before either step looks them up.
        vSosiIndexCurves(*st);
        vSosiAssemblePolygons(ctx, *st);
        vSosiAssembleTrase(ctx, *st);
        // Curves outside the extent are removed only now, because surfaces and routes needed them
        // until here. Routes, which finish() let through unjudged, are tested here as well.
        // Private curves are skipped, as they go with their container.
        if (ctx->readExtentSet) {
            for (SosiCurveRef &curve : st->curves) {
                if (curve.isPrivate || !curve.line) continue;
                if (!boLiLineInsideRect(curve.line, &ctx->readExtent, 1) &&
                    !boLiLineIntersectsExtent(curve.line, &ctx->readExtent)) {
                    vLiLinesDeleteLine(ctx->lines, curve.line);
                    // The entry stays in the table, so it is nulled to keep the loop below away
                    // from a deleted line.
                    curve.line = nullptr;
                }
            }
        }
        // A curve that ends where it starts is a closed line, as a closed line is
        // written; its closing vertex was needed only while surfaces took the curve.
        for (const SosiCurveRef &curve : st->curves) {
            if (curve.straight && !curve.isPrivate && curve.line) boLiLineCheckAndSetAsPolygon2(curve.line, 1, 1);
        }
        // Comes last so that notes added while surfaces and routes were assembled are in the
        // message.
        reportNotes(ctx, *st, charsetKnown);
        return 1;
    });
}
