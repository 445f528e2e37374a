// HLV -> user format -> our reader, through the host's roads, for definitions made by
// reviewers (every field type, fixed columns, separators of every kind, multiline and
// sequence codes, latitude/longitude): every object, coordinate and value that a
// definition carries comes back, or the write or the read says what does not.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "testfiles.h"
#include "tests/fuzz/fuzz_roads.h"
#include "userformats/usrfmt.h"

namespace {

const std::string kFixtures = HV_TEST_FIXTURES "/userformats/roundtrip/";
constexpr double kRad = 0.017453292519943295;

std::string fieldOf(ViFields *fields, const void *object, const char *name) {
    const char *value = sViFieldsGetFieldByName(fields, object, name);
    return value ? value : "";
}

// Half a unit of the last decimal a field writes.
double halfUnit(int decimals) {
    return 0.5 * std::pow(10.0, -decimals) + 1e-9;
}

// What a definition carries, and how closely numbers come back.
struct Carried {
    bool xy = false;
    bool z = false;
    bool rotation = false;
    bool radius = false;
    double xyTolerance = 0;
    double zTolerance = 0;
    double rotationTolerance = 0;  // radians
    double radiusTolerance = 0;
    // Attribute names with the default a field writes (and reads) for an empty value;
    // of two fields of one name, the first.
    std::vector<std::pair<std::string, std::string>> pointAttrs;
    std::vector<std::pair<std::string, std::string>> lineAttrs;
};

void addCarried(std::vector<std::pair<std::string, std::string>> &attrs, const char *name, const char *defval) {
    for (const auto &a : attrs) {
        if (a.first == name) return;
    }
    attrs.emplace_back(name, defval);
}

Carried carriedBy(const UserFormat *uf) {
    Carried c;
    bool east = false;
    bool north = false;
    bool latLon = false;
    for (auto *f = static_cast<const UserFormatField *>(uf->fields.head); f; f = f->next) {
        switch (f->type) {
        case kUfEast:
        case kUfNorth:
            (f->type == kUfEast ? east : north) = true;
            c.xyTolerance = std::max(c.xyTolerance, halfUnit(f->decimals));
            break;
        case kUfHeight:
            c.z = true;
            c.zTolerance = halfUnit(f->decimals);
            break;
        case kUfRotation:
            c.rotation = true;
            c.rotationTolerance = halfUnit(f->decimals) * (f->radians ? 1 : kRad);
            break;
        case kUfRadius:
            c.radius = true;
            c.radiusTolerance = halfUnit(f->decimals);
            break;
        case kUfLatitude:
            latLon = true;
            break;
        case kUfFcode:
            addCarried(c.pointAttrs, "S_FCODE", f->defval);
            addCarried(c.lineAttrs, "S_FCODE", f->defval);
            break;
        case kUfPointName:
            addCarried(c.pointAttrs, "S_OBJID", f->defval);
            break;
        case kUfAttribute:
            addCarried(c.pointAttrs, f->name, f->defval);
            addCarried(c.lineAttrs, f->name, f->defval);
            break;
        case kUfLineId:
            if (*f->name) addCarried(c.lineAttrs, f->name, f->defval);
            break;
        default:
            break;
        }
    }
    c.xy = east && north;
    if (latLon) {
        // Latitude and longitude replace east and north: a unit of their last decimal,
        // in metres (a degree is at most 111.4 km, a second 31 m).
        const int d = uf->latLon.numDecimals;
        c.xyTolerance = std::max(c.xyTolerance, halfUnit(d) * (uf->latLon.useDecimalDegrees ? 111400 : 31) + 0.001);
        c.xy = true;
    }
    return c;
}

void expectAttrs(ViFields *srcFields, const void *src, ViFields *backFields, const void *back,
                 const std::vector<std::pair<std::string, std::string>> &attrs, const std::string &what) {
    for (const auto &[name, defval] : attrs) {
        std::string want = fieldOf(srcFields, src, name.c_str());
        if (want.empty()) want = defval;
        EXPECT_EQ(fieldOf(backFields, back, name.c_str()), want) << what << " " << name;
    }
}

void expectPoint(const Carried &c, const Point3d &got, const Point3d &want, const std::string &what) {
    if (c.xy) {
        EXPECT_NEAR(got.x, want.x, c.xyTolerance) << what;
        EXPECT_NEAR(got.y, want.y, c.xyTolerance) << what;
    }
    if (c.z) {
        EXPECT_NEAR(got.z, want.z, c.zTolerance) << what;
    }
}

// The lines and then the polygons of the source, as the objects read back (lines or
// polygons by the definition): vertices, arcs and attributes.
void expectLines(const Carried &c, ConverterContext *src, LiLines *backLines, ViFields *backFields,
                 const std::string &what) {
    std::vector<std::pair<LiLine *, ViFields *>> want;
    auto *lines = static_cast<LiLines *>(pCnvGetLines(src));
    auto *polygons = static_cast<YgPolygons *>(pCnvGetPolygons(src));
    for (LiLine *l = LiLinesGetFirst(lines); l; l = LiLinesGetNext(lines, l)) want.emplace_back(l, pViLFieldsGet(lines));
    for (LiLine *y = YgPolygonsGetFirst(polygons); y; y = YgPolygonsGetNext(polygons, y)) {
        want.emplace_back(y, pViYFieldsGet(polygons));
    }
    ASSERT_EQ(iLiLinesGetCount(backLines), static_cast<int>(want.size())) << what;
    LiLine *got = LiLinesGetFirst(backLines);
    for (const auto &[line, fields] : want) {
        const std::string which = what + " line " + std::to_string(lLiLineGetID(line));
        expectAttrs(fields, line, backFields, got, c.lineAttrs, which);
        LiElm *g = LiElmGetFirst(got);
        for (LiElm *e = LiElmGetFirst(line); e; e = LiElmGetNext(line, e), g = LiElmGetNext(got, g)) {
            ASSERT_NE(g, nullptr) << which;
            Point3d pw{};
            Point3d pg{};
            vLiElmGetP(line, e, &pw);
            vLiElmGetP(got, g, &pg);
            expectPoint(c, pg, pw, which);
            if (!c.radius) continue;
            EXPECT_EQ(LiElmGetType(g), LiElmGetType(e)) << which;
            double rw = 0;
            double rg = 0;
            if (boLiElmGetRadius(line, e, &rw, nullptr) && boLiElmGetRadius(got, g, &rg, nullptr)) {
                EXPECT_NEAR(rg, rw, c.radiusTolerance) << which;
            }
        }
        EXPECT_EQ(g, nullptr) << which;
        got = LiLinesGetNext(backLines, got);
    }
}

std::string joined(const std::vector<std::string> &messages) {
    std::string out;
    for (const std::string &m : messages) out += m + "\n";
    return out;
}

// said without the notes on values the format has no field for (the writer's own tests
// count them): the rotation note, which must come exactly when rotations are not carried,
// and the attribute note. "" when nothing else is said.
std::string withoutFieldNotes(const std::string &said, bool rotationCarried, const std::string &what) {
    const size_t colon = said.find(": ");
    if (said.empty() || colon == std::string::npos) return said;
    std::string body = said.substr(colon + 2);
    if (!body.empty() && body.back() == '\n') body.pop_back();
    std::string kept;
    bool rotationSaid = false;
    for (size_t start = 0; start <= body.size();) {
        size_t end = body.find("; ", start);
        if (end == std::string::npos) end = body.size();
        const std::string note = body.substr(start, end - start);
        start = end + 2;
        if (note.find("rotations of points and texts not written: this format has no Rotation field") !=
            std::string::npos) {
            rotationSaid = true;
        } else if (note.find("attribute values not written: no field of this format writes their attributes") ==
                   std::string::npos) {
            kept += (kept.empty() ? "" : "; ") + note;
        }
    }
    EXPECT_EQ(rotationSaid, !rotationCarried) << what << "\n" << said;
    return kept.empty() ? "" : said.substr(0, colon + 2) + kept + "\n";
}

struct Case {
    int id;
    const char *said;  // empty: everything comes back and nothing is said
    // What comes back as the other kind, or open, said as all the write says; the
    // vertices and attributes come back as they were.
    const char *kinds = "";
};

// The objects of the HLV file hlv written by each case's definition and read back.
void roundTrips(const char *hlv, std::initializer_list<Case> cases) {
    fuzz::RunDir dir(std::string("usrfmt_roundtrip_") + hlv);
    testfiles::writeFile(dir.personal() + "/cnvusrdef.ini", testfiles::readFile(kFixtures + "cnvusrdef.ini"));
    int result = 0;
    ConverterContext *src = fuzz::readModel(dir, 18, kFixtures + hlv, &result);
    ASSERT_EQ(result, 1);
    for (const Case &c : cases) {
        const std::string what = std::to_string(c.id) + " " + hlv;
        const std::string path = dir.path("out_" + std::to_string(c.id) + ".txt");
        fuzz::g_errors.clear();
        EXPECT_EQ(fuzz::exportRoad(dir, c.id, path, fuzz::collectionsOf(src)), 1) << what;
        ConverterContext *back = fuzz::readModel(dir, c.id, path, &result);
        EXPECT_EQ(result, 1) << what;
        const UserFormat *uf = pUsrFmtFind(back, c.id);
        ASSERT_NE(uf, nullptr) << what;
        const Carried carried = carriedBy(uf);
        const std::string said = withoutFieldNotes(joined(fuzz::g_errors), carried.rotation, what);
        if (*c.said) {
            EXPECT_NE(said.find(c.said), std::string::npos) << what << "\n" << said;
            pCnvFree(back);
            continue;
        }
        if (*c.kinds) {
            EXPECT_EQ(said.substr(said.find(": ") + 2), std::string(c.kinds) + "\n") << what;
        } else {
            EXPECT_EQ(said, "") << what << "\n" << testfiles::readFile(path);
        }
        auto *sp = static_cast<PoPoints *>(pCnvGetPoints(src));
        auto *bp = static_cast<PoPoints *>(pCnvGetPoints(back));
        ASSERT_EQ(iPoPointsGetCount(bp), iPoPointsGetCount(sp)) << what << "\n" << testfiles::readFile(path);
        PoPoint *g = PoPointsGetFirst(bp);
        for (PoPoint *p = PoPointsGetFirst(sp); p; p = PoPointsGetNext(sp, p), g = PoPointsGetNext(bp, g)) {
            const std::string which = what + " point " + std::to_string(lPoPointGetID(p));
            expectPoint(carried, *pPoPointGetP(g), *pPoPointGetP(p), which);
            expectAttrs(pViPFieldsGet(sp), p, pViPFieldsGet(bp), g, carried.pointAttrs, which);
            if (carried.rotation) {
                EXPECT_NEAR(dPoPointGetRotation(g), dPoPointGetRotation(p), carried.rotationTolerance) << which;
            }
        }
        LiLines *lines = uf->Polysequence ? static_cast<LiLines *>(pCnvGetPolygons(back))
                                          : static_cast<LiLines *>(pCnvGetLines(back));
        ViFields *fields = uf->Polysequence ? pViYFieldsGet(lines) : pViLFieldsGet(lines);
        expectLines(carried, src, lines, fields, what);
        pCnvFree(back);
    }
    pCnvFree(src);
}

}  // namespace

// Points with values that hold separators, quotes, leading blanks, or are empty or
// long, with heights and rotations.
TEST(UsrFmtRoundTrip, Points) {
    roundTrips("points.hlv", {
                                 {723, ""},  // a separator of two characters
                                 {724, ""},  // a blank one: empty values and values with blanks quoted
                                 {725, ""},
                                 {841, ""},  // a value that holds the separator is quoted
                                 {730, ""},  // a north that ends at column 512
                                 {731, ""},
                                 {732, ""},  // a delimited record longer than 521 characters
                                 {760, ""},
                                 {761, ""},  // points numbered 1 each, the last one too
                                 {770, ""},  // a header with an empty line
                                 {701, ""},  // latitude and longitude in DMS
                                 {702, ""},
                                 {780, ""},
                                 {790, "the operation \"x5\" of field 4 is no operation and is not applied"},
                             });
}

// What the formats' sequences make of the open line, the closed line and the polygon.
constexpr const char *kAsPolygons =
    "1 open lines read back as polygons: this format reads its sequences as polygons (Polysequence=1); 1 closed "
    "lines read back as polygons: this format reads its sequences as polygons (Polysequence=1)";
constexpr const char *kPolygonAsClosedLine =
    "1 polygons read back as closed lines: this format reads its sequences as lines (Polysequence=0)";
constexpr const char *kAsOpenLines =
    "1 polygons read back as open lines: this format reads its sequences as lines (Polysequence=0) and has no code "
    "for a closed line's last point; 1 closed lines read back open: this format has no code for a closed line's last "
    "point";

// The points with an open line holding an arc, a closed line of an empty Fcode, and a
// polygon.
TEST(UsrFmtRoundTrip, LinesAndPolygons) {
    roundTrips("objects.hlv",
               {
                   // multiline codes, attributes on the first record only
                   {744, "", kAsPolygons},
                   // the same with a blank separator and a header short of its size
                   {740, "", kPolygonAsClosedLine},
                   {743, "", kAsPolygons},
                   {750, "", kAsOpenLines},  // IDs, a radius from the previous point
                   {751, "", kAsOpenLines},  // and to the next
                   // every field type in fixed columns, DMS with a degree sign
                   {501, "", kPolygonAsClosedLine},
                   {723, "3 lines and polygons read back as points: no field of this format ties"},
                   {850, "3 lines and polygons read back as points"},
                   {761, "1 curved segments were simplified"},
                   {820, "1 curved segments were simplified"},
                   {741, "1 lines and polygons have an empty LineId and read back as points"},
                   {800, "records have a vertex role without a sequence code in the table"},
               });
}
