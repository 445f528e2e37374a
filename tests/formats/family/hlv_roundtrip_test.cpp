// The round-trip property over generated models: read(write(M)) equals M up to the
// format's precision, and write(read(write(M))) is byte-identical to write(M).
#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <random>

#include "tests/formats/family/hlv_fixture.h"

using namespace hlvtest;

namespace {

// A seeded random source: within one build the same seed gives the same model, so a failing seed
// can be run again. Each call draws from the one engine, so an added, removed or moved call
// changes what later calls return for every seed.
struct Gen {
    std::mt19937 rng;
    explicit Gen(unsigned seed) : rng(seed) {}
    // Both ends are included, and lo must not be above hi.
    int num(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }
    bool chance(int percent) { return num(1, 100) <= percent; }
    // A coordinate with `decimals` decimals, now and then beyond 32 bits.
    double coord(int decimals) {
        // The fraction is added upwards, also to a negative whole part: with 2 decimals, -5 and 25
        // give -4.75, not -5.25. The top of the draw must fit an int, so 9 decimals is the limit.
        double scale = std::pow(10.0, decimals);
        double whole = chance(10) ? 3000000000.0 + num(0, 1000000) : num(-1000000, 1000000);
        return whole + num(0, static_cast<int>(scale) - 1) / scale;
    }
    // Gives 0 to maxLength characters, so callers that need a string must handle the empty one.
    // The plain set holds three single bytes above 0x7F, which have to survive the file unchanged.
    std::string text(int maxLength, bool special) {
        static const char plain[] = "abcXYZ019 _-.:\xC5\xD8\xE6";
        // The letter n stands here beside the backslash and the real line feed: a value may hold a
        // backslash followed by n, and that must not come back as a line feed.
        static const char specials[] = ";\\\n\rn";
        std::string s;
        int n = num(0, maxLength);
        for (int i = 0; i < n; ++i) {
            // The sizeof of each array counts its closing NUL, so the last usable index is sizeof
            // - 2; for the five special characters that is 6 - 2 = 4.
            if (special && chance(20))
                s += specials[num(0, sizeof specials - 2)];
            else
                s += plain[num(0, sizeof plain - 2)];
        }
        return s;
    }
    // Empty in 40 of 100 draws, else 1 to 46 characters with no regard to a real guid's layout.
    // With the closing NUL the longest takes 47 bytes, which fits the 48 that guidOf offers.
    std::string guid() {
        if (chance(40)) return "";
        static const char hex[] = "0123456789abcdef-";
        std::string s;
        int n = num(1, 46);
        for (int i = 0; i < n; ++i) s += hex[num(0, 16)];
        return s;
    }
    // Negative numbers are included and the range stays within 32 bits. Nothing keeps two objects
    // from drawing the same number, so the comparisons pair objects by their place in the
    // collection.
    int32_t id() { return num(-2000000000, 2000000000); }
};

// Gives the object a random subset of five named fields, so objects of one collection differ in
// which fields they fill. About one drawn value in twenty may be up to 3000 characters long, far
// more than the usual 12.
void setFields(Gen &g, ViFields *fields, void *object) {
    static const char *names[] = {"S_FCODE", "S_OBJID", "NAME", "NOTE", "X_1"};
    for (const char *n : names) {
        if (!g.chance(60)) continue;
        std::string v = g.text(g.chance(5) ? 3000 : 12, true);
        // A backslash as the very last character has nothing after it, and must still come back as
        // part of the value.
        if (g.chance(10)) v += "\\";
        // An empty value is not set, in line with fieldMap and the write callback, which both pass
        // over empty fields.
        if (!v.empty()) boViFieldsSetOrAddFieldByName(fields, object, n, v.c_str());
    }
}

// Element types on every element but the last (whose word would have no effect).
void setElementTypes(Gen &g, LiLine *line) {
    // The elements are gathered first so that the loop can see how many follow and can skip one.
    // It needs the vertices in place, so generate calls this after addVertices.
    std::vector<LiElm *> elms;
    for (LiElm *e = LiElmGetFirst(line); e; e = LiElmGetNext(line, e)) elms.push_back(e);
    for (size_t i = 0; i + 1 < elms.size(); ++i) {
        // The draws 0 and 5 fall to the default, so about a third of the elements keep the type
        // they were created with.
        switch (g.num(0, 5)) {
        // The radius has three decimals and either sign, from 0.001 to 100 in size, and is not
        // zero. The sign has to survive, as compareLines compares the signed value.
        case 1:
            boLiElmSet2pArc(line, elms[i], (g.chance(50) ? 1 : -1) * g.num(1, 100000) / 1000.0,
                            g.chance(30));
            break;
        case 2:
            // The first and third parameters stay above zero, while the second may be exactly 0.
            boLiElmSetClotoide(line, elms[i], g.num(1, 9999) / 100.0, g.num(0, 9999) / 100.0,
                               g.num(1, 99999) / 10.0);
            break;
        case 3:
            // The arc is set only where two more elements follow, and the extra step keeps its
            // middle element from getting a type of its own. With 4 elements it can start at index
            // 0 or 1; at index 2 the draw leaves the element as it is.
            if (i + 2 < elms.size()) {
                boLiElmSet3pArc(line, elms[i]);
                ++i;
            }
            break;
        case 4:
            boLiElmSetType(line, elms[i], kLiElmPartEnd);
            break;
        default:
            break;
        }
    }
}

// Adds n vertices with 6 decimals, the precision kXy allows for. A 2D line goes through the call
// without z and draws no third coordinate.
void addVertices(Gen &g, LiLine *line, bool is3d, int n) {
    for (int i = 0; i < n; ++i) {
        Point3d p{g.coord(6), g.coord(6), is3d ? g.coord(6) : 0};
        if (is3d)
            LiLineAddP(line, nullptr, &p);
        else {
            Point2d q{p.x, p.y};
            LiLineAddP2d(line, nullptr, &q);
        }
    }
}

// Fills the six collections of the model. Each loop draws its count once, as the start value of a
// countdown; there is at least one line, while the other collections may stay empty and so test a
// file without that kind.
void generate(Gen &g, Model &m) {
    for (int i = g.num(1, 4); i > 0; --i) {
        bool is3d = g.chance(50);
        LiLine *l = is3d ? LiLinesCreate3dLine(m.lines, g.id(), "") : LiLinesCreate2dLine(m.lines, g.id(), "");
        // Only 2D lines get a height of their own, from -99.999 to 999.999 in three decimals, and
        // half of them go without, so that having none is tested too.
        if (!is3d && g.chance(50)) vLiLineSetHeight(l, g.num(-99999, 999999) / 1000.0);
        addVertices(g, l, is3d, g.num(2, 8));
        setElementTypes(g, l);
        if (g.chance(30)) vLiLineSetAsPolygon(l, 1);
        vLiLineSetGuid(l, g.guid().c_str());
        setFields(g, pViLFieldsGet(m.lines), l);
    }
    // Polygons are filled through the same line functions as lines; only the collection, the guid
    // call and the field table differ. They get no arcs or clothoids, just the part end between
    // rings.
    for (int i = g.num(0, 3); i > 0; --i) {
        bool is3d = g.chance(50);
        YgPolygon *y = is3d ? YgPolygonsCreate3dLine(m.polygons, g.id(), "")
                            : YgPolygonsCreate2dLine(m.polygons, g.id(), "");
        addVertices(g, y, is3d, g.num(3, 6));
        if (g.chance(50)) {
            // An island: the outer ring ends with a part end.
            boLiElmSetType(y, LiElmGetLast(y), kLiElmPartEnd);
            // This must come after the part end is set: once the island's vertices are in, the
            // last element would be the island's and the outer ring would stay open to it.
            addVertices(g, y, is3d, g.num(3, 5));
        }
        vYgPolygonSetGuid(y, g.guid().c_str());
        setFields(g, pViYFieldsGet(m.polygons), y);
    }
    for (int i = g.num(0, 5); i > 0; --i) {
        // Three in ten points have no height, which is marked by a special value in z itself.
        double z = g.chance(30) ? kHv2grNoHeight : g.coord(3);
        PoPoint *p = PoPointsCreatePoint(m.points, g.id(), g.coord(6), g.coord(6), z, "", "");
        // Hundredths of a degree from -360 to 360, turned into radians. comparePoints does not
        // reduce the angle, so -270 degrees must not come back as 90.
        if (g.chance(50)) vPoPointSetRotation(p, g.num(-36000, 36000) / 100.0 * M_PI / 180.0);
        vPoPointSetGuid(p, g.guid().c_str());
        setFields(g, pViPFieldsGet(m.points), p);
    }
    for (int i = g.num(0, 4); i > 0; --i) {
        std::string label = g.text(30, true);
        // The writer leaves out a text whose string is empty, which would make the counts in
        // compareTexts differ. The upper limit of 30 characters is well under the 92 at which the
        // writer cuts.
        if (label.empty()) label = "t";
        TeText *t = TeTextsCreateText(m.texts, g.id(), g.coord(6), g.coord(6), "", label.c_str());
        // The last two values join a bit of each group: 34 is 32 + 2 and 68 is 64 + 4.
        static const int aligns[] = {0, 2, 4, 32, 64, 34, 68};
        vTeTextSetAlign(t, aligns[g.num(0, 6)]);
        if (g.chance(50)) vTeTextSetRotation(t, g.num(-18000, 18000) / 100.0 * M_PI / 180.0);
        vTeTextSetGuid(t, g.guid().c_str());
        setFields(g, pViTFieldsGet(m.texts), t);
    }
    for (int i = g.num(0, 2); i > 0; --i) {
        TrNet *n = TrNetsCreateNet(m.nets, g.id(), "");
        int points = g.num(3, 30);
        for (int k = 0; k < points; ++k) {
            // Four decimals, as kNet expects for nets. The large fixed parts, 123456 and 6543210,
            // leave the points within 10000 of each other while their coordinates have many
            // digits.
            Point3d p{123456.0 + g.num(0, 99999999) / 10000.0, 6543210.0 + g.num(0, 99999999) / 10000.0,
                      g.num(-99999, 99999) / 10000.0};
            vTrNetSetP(n, k, &p);
        }
        if (g.chance(50)) {
            // A fan: neighbouring triangles share their edges from point 0.
            for (int k = 1; k + 1 < points; ++k) vTrNetSetTriangle(n, k - 1, 0, k, k + 1);
        } else {
            // Up to 20 triangles with corners drawn freely: corners may coincide, triangles may
            // repeat and an edge may belong to more than two of them. Passing the present count as
            // the index appends; a draw of 0 leaves a net of points alone.
            for (int k = g.num(0, 20); k > 0; --k)
                vTrNetSetTriangle(n, iTrNetGetTriangleCount(n), g.num(0, points - 1),
                                  g.num(0, points - 1), g.num(0, points - 1));
        }
        // The file holds no neighbours: the reader computes them as the host does.
        vTrNetCalcNeighbours(n);
        if (g.chance(50)) {
            vTrNetSetUsePointAttrib(n, kTrNetAttribClass);
            // Values from -5 to 300 go below zero and past one byte. Nets that skip this block are
            // compared as well, so a missing attribute must read alike on both sides.
            for (int k = 0; k < points; ++k) boTrNetSetPointAttribInt(n, k, g.num(-5, 300), kTrNetAttribClass);
        }
        vTrNetSetGuid(n, g.guid().c_str());
        setFields(g, pViNFieldsGet(m.nets), n);
    }
    for (int i = g.num(0, 2); i > 0; --i) {
        PtCloud *c = PtCloudsCreateCloud(m.clouds, g.id(), "");
        // The cloud is made from a net that belongs to no collection. The points, intensities and
        // guid are put on that net, so they must all be in place before the conversion.
        TrNet *n = TrNetCreate(0);
        int points = g.num(1, 40);
        for (int k = 0; k < points; ++k) {
            Point3d p{g.num(0, 9999999) / 10000.0, g.num(0, 9999999) / 10000.0, g.num(0, 99999) / 10000.0};
            vTrNetSetP(n, k, &p);
        }
        vTrNetSetUsePointAttrib(n, kTrNetAttribIntensity);
        for (int k = 0; k < points; ++k) boTrNetSetPointAttribInt(n, k, g.num(0, 65535), kTrNetAttribIntensity);
        vTrNetSetGuid(n, g.guid().c_str());
        vTrNetConvertToPointCloud(c, n);
        // The net was created outside the model, so it has to be freed here; the cloud is still
        // filled and written after this.
        vTrNetDelete(n);
        setFields(g, pViCFieldsGet(m.clouds), c);
    }
}

// Collects the filled fields after the fixed ones by name, so two objects compare equal even if
// their collections hold the columns in another order, and a field left empty equals one that does
// not exist.
std::map<std::string, std::string> fieldMap(ViFields *f, const void *object) {
    std::map<std::string, std::string> m;
    for (int i = iViFieldsFixedCount(f); i < iViFieldsGetCount(f); ++i) {
        const char *v = sViFieldsGetField(f, object, i);
        if (v && v[0]) m[sViFieldsGetFieldName(f, i)] = v;
    }
    return m;
}

// Takes the getter as a parameter, so one helper serves the object kinds, whose getters share this
// shape.
template <class Object>
std::string guidOf(void (*get)(const Object *, char *, int), const Object *o) {
    char buf[48];
    get(o, buf, sizeof buf);
    return buf;
}

// Half a unit of the last decimal, with a little room for the arithmetic: 1.2345674 written as
// 1.234567 is off by 0.4e-6 and passes, while a wrong last digit is off by 1e-6 and fails.
constexpr double kXy = 0.51e-6;  // 6 decimals
constexpr double kNet = 0.51e-4;  // 4 decimals

// The relative part covers doubles whose own spacing nears the tolerance: close to 3000000000
// neighbouring values lie about 4.8e-7 apart, and the term adds 3e-6 there. Near 1000 it adds only
// 1e-12.
void expectNear3(const Point3d &a, const Point3d &b, double tol) {
    EXPECT_NEAR(a.x, b.x, tol + std::fabs(a.x) * 1e-15);
    EXPECT_NEAR(a.y, b.y, tol + std::fabs(a.y) * 1e-15);
    EXPECT_NEAR(a.z, b.z, tol + std::fabs(a.z) * 1e-15);
}

// Serves lines and polygons; the flag only picks the field table. An ASSERT in this and the other
// compare helpers leaves the helper, not the test, so the caller goes on and has to ask
// HasFailure.
void compareLines(LiLines *a, LiLines *b, bool polygons) {
    ASSERT_EQ(iLiLinesGetCount(a), iLiLinesGetCount(b));
    ViFields *fa = polygons ? pViYFieldsGet(a) : pViLFieldsGet(a);
    ViFields *fb = polygons ? pViYFieldsGet(b) : pViLFieldsGet(b);
    for (LiLine *x = LiLinesGetFirst(a), *y = LiLinesGetFirst(b); x && y;
         x = LiLinesGetNext(a, x), y = LiLinesGetNext(b, y)) {
        EXPECT_EQ(lLiLineGetID(x), lLiLineGetID(y));
        EXPECT_EQ(guidOf(vLiLineGetGuid, x), guidOf(vLiLineGetGuid, y));
        EXPECT_EQ(boLiLineIs3d(x), boLiLineIs3d(y));
        EXPECT_EQ(boLiLineIsPolygon(x), boLiLineIsPolygon(y));
        double ha = 0, hb = 0;
        // Both lines must have a height or both must lack one; without one the two zeros are
        // compared.
        ASSERT_EQ(boLiLineGetHeight(x, &ha), boLiLineGetHeight(y, &hb));
        EXPECT_NEAR(ha, hb, 0.51e-3);
        EXPECT_EQ(fieldMap(fa, x), fieldMap(fb, y));
        LiElm *ex = LiElmGetFirst(x), *ey = LiElmGetFirst(y);
        for (; ex && ey; ex = LiElmGetNext(x, ex), ey = LiElmGetNext(y, ey)) {
            // This must stop the helper on a difference, because the type of the first element
            // alone decides below which parameters are fetched from both.
            ASSERT_EQ(LiElmGetType(ex), LiElmGetType(ey));
            Point3d pa, pb;
            vLiElmGetP(x, ex, &pa);
            vLiElmGetP(y, ey, &pb);
            // A 2D line's vertices carry no height of their own, so whatever z the two calls give
            // is taken out of the comparison.
            if (!boLiLineIs3d(x)) pa.z = pb.z = 0;
            expectNear3(pa, pb, kXy);
            double ra = 0, rb = 0, c1 = 0, c2 = 0, c3 = 0, d1 = 0, d2 = 0, d3 = 0;
            int la = 0, lb = 0;
            if (LiElmGetType(ex) == kLiElmArc2p) {
                boLiElmGet2pArc(x, ex, &ra, &la);
                boLiElmGet2pArc(y, ey, &rb, &lb);
                EXPECT_NEAR(ra, rb, kXy);
                EXPECT_EQ(la, lb);
            }
            if (LiElmGetType(ex) == kLiElmClothoid) {
                boLiElmGetClotoide(x, ex, &c1, &c2, &c3);
                boLiElmGetClotoide(y, ey, &d1, &d2, &d3);
                EXPECT_NEAR(c1, d1, kXy);
                EXPECT_NEAR(c2, d2, kXy);
                EXPECT_NEAR(c3, d3, kXy);
            }
        }
        // The loop ends with the shorter line, so this is what finds a vertex lost or added at the
        // end.
        EXPECT_TRUE(!ex && !ey);
    }
}

void comparePoints(PoPoints *a, PoPoints *b) {
    ASSERT_EQ(iPoPointsGetCount(a), iPoPointsGetCount(b));
    for (PoPoint *x = PoPointsGetFirst(a), *y = PoPointsGetFirst(b); x && y;
         x = PoPointsGetNext(a, x), y = PoPointsGetNext(b, y)) {
        EXPECT_EQ(lPoPointGetID(x), lPoPointGetID(y));
        EXPECT_EQ(guidOf(vPoPointGetGuid, x), guidOf(vPoPointGetGuid, y));
        // A missing height is an ordinary number in z, so this also finds a height that was lost
        // or made up.
        expectNear3(*pPoPointGetP(x), *pPoPointGetP(y), kXy);
        EXPECT_NEAR(dPoPointGetRotation(x), dPoPointGetRotation(y), 1e-6);
        EXPECT_EQ(fieldMap(pViPFieldsGet(a), x), fieldMap(pViPFieldsGet(b), y));
    }
}

void compareTexts(TeTexts *a, TeTexts *b) {
    ASSERT_EQ(iTeTextsGetCount(a), iTeTextsGetCount(b));
    for (TeText *x = TeTextsGetFirst(a), *y = TeTextsGetFirst(b); x && y;
         x = TeTextsGetNext(a, x), y = TeTextsGetNext(b, y)) {
        EXPECT_EQ(lTeTextGetID(x), lTeTextGetID(y));
        EXPECT_EQ(guidOf(vTeTextGetGuid, x), guidOf(vTeTextGetGuid, y));
        // The string must match byte for byte, line feeds and backslashes included.
        EXPECT_STREQ(sTeTextGetLabel(x), sTeTextGetLabel(y));
        EXPECT_EQ(iTeTextGetAlign(x), iTeTextGetAlign(y));
        expectNear3(*pTeTextGetP(x), *pTeTextGetP(y), kXy);
        EXPECT_NEAR(dTeTextGetRotation(x), dTeTextGetRotation(y), 1e-6);
        EXPECT_EQ(fieldMap(pViTFieldsGet(a), x), fieldMap(pViTFieldsGet(b), y));
    }
}

// Points and triangles are compared by index, so a net with the same content in another order
// fails.
void compareNets(TrNets *a, TrNets *b) {
    ASSERT_EQ(iTrNetsGetCount(a), iTrNetsGetCount(b));
    for (TrNet *x = TrNetsGetFirst(a), *y = TrNetsGetFirst(b); x && y;
         x = TrNetsGetNext(a, x), y = TrNetsGetNext(b, y)) {
        EXPECT_EQ(lTrNetGetID(x), lTrNetGetID(y));
        EXPECT_EQ(guidOf(vTrNetGetGuid, x), guidOf(vTrNetGetGuid, y));
        ASSERT_EQ(iTrNetGetPointCount(x), iTrNetGetPointCount(y));
        ASSERT_EQ(iTrNetGetTriangleCount(x), iTrNetGetTriangleCount(y));
        for (int i = 0; i < iTrNetGetPointCount(x); ++i) {
            Point3d p, q;
            boTrNetGetP(x, i, &p);
            boTrNetGetP(y, i, &q);
            expectNear3(p, q, kNet);
            EXPECT_EQ(iTrNetGetPointAttribInt(x, i, 0), iTrNetGetPointAttribInt(y, i, 0));
        }
        for (int i = 0; i < iTrNetGetTriangleCount(x); ++i) {
            int t1[3], t2[3];
            boTrNetGetTriangle(x, i, &t1[0], &t1[1], &t1[2]);
            boTrNetGetTriangle(y, i, &t2[0], &t2[1], &t2[2]);
            // The corners must also keep their order: 0 1 2 read back as 1 2 0 counts as a
            // difference, though it is the same triangle.
            EXPECT_EQ(std::vector<int>(t1, t1 + 3), std::vector<int>(t2, t2 + 3));
            // The arrays are used again for the neighbours, which the model's side got from
            // vTrNetCalcNeighbours. A net compared here must have had that call.
            boTrNetGetTriangleNeighbours(x, i, &t1[0], &t1[1], &t1[2]);
            boTrNetGetTriangleNeighbours(y, i, &t2[0], &t2[1], &t2[2]);
            EXPECT_EQ(std::vector<int>(t1, t1 + 3), std::vector<int>(t2, t2 + 3));
        }
        EXPECT_EQ(fieldMap(pViNFieldsGet(a), x), fieldMap(pViNFieldsGet(b), y));
    }
}

// Works as compareNets does, without triangles and with the intensity in place of the class.
void compareClouds(PtClouds *a, PtClouds *b) {
    ASSERT_EQ(iPtCloudsGetCount(a), iPtCloudsGetCount(b));
    for (PtCloud *x = PtCloudsGetFirst(a), *y = PtCloudsGetFirst(b); x && y;
         x = PtCloudsGetNext(a, x), y = PtCloudsGetNext(b, y)) {
        EXPECT_EQ(lPtCloudGetID(x), lPtCloudGetID(y));
        EXPECT_EQ(guidOf(vPtCloudGetGuid, x), guidOf(vPtCloudGetGuid, y));
        ASSERT_EQ(iPtCloudGetPointCount(x), iPtCloudGetPointCount(y));
        for (int i = 0; i < iPtCloudGetPointCount(x); ++i) {
            Point3d p, q;
            boPtCloudGetP(x, i, &p);
            boPtCloudGetP(y, i, &q);
            expectNear3(p, q, kNet);
            EXPECT_EQ(iPtCloudGetPointAttribInt(x, i, 1), iPtCloudGetPointAttribInt(y, i, 1));
        }
        EXPECT_EQ(fieldMap(pViCFieldsGet(a), x), fieldMap(pViCFieldsGet(b), y));
    }
}

}  // namespace

TEST_F(HlvTest, GeneratedModelsRoundTrip) {
    for (unsigned seed = 1; seed <= 40; ++seed) {
        // Adds the seed to each failure message, which is what is needed to build the same model
        // again.
        SCOPED_TRACE(seed);
        Gen g(seed);
        Model m;
        generate(g, m);
        std::string first = path("first.hlv");
        ASSERT_EQ(writeModel(first, m), 1);
        int ok = 0;
        ConverterContext *ctx = readFileCtx(first, &ok);
        ASSERT_EQ(ok, 1);
        // The message is evaluated only when the check fails, so front() is not called on an empty
        // list. The list is not cleared between the write and the read, so a complaint from either
        // one fails here.
        EXPECT_TRUE(errors.empty()) << errors.front();
        // These collections belong to the reading context and are used until the second write is
        // done, so the context is freed only after that.
        auto *lines = static_cast<LiLines *>(pCnvGetLines(ctx));
        auto *points = static_cast<PoPoints *>(pCnvGetPoints(ctx));
        auto *texts = static_cast<TeTexts *>(pCnvGetTexts(ctx));
        auto *polygons = static_cast<YgPolygons *>(pCnvGetPolygons(ctx));
        auto *nets = static_cast<TrNets *>(pCnvGetTrNets(ctx));
        auto *clouds = static_cast<PtClouds *>(pCnvGetPtClouds(ctx));
        compareLines(m.lines, lines, false);
        compareLines(m.polygons, polygons, true);
        comparePoints(m.points, points);
        compareTexts(m.texts, texts);
        compareNets(m.nets, nets);
        compareClouds(m.clouds, clouds);
        std::string second = path("second.hlv");
        ASSERT_EQ(writeModel(second, lines, points, texts, polygons, nets, clouds), 1);
        // Exact equality finds what the tolerances above let through, such as a last digit that
        // moves with each pass or fields written in another order.
        EXPECT_EQ(readFile(first), readFile(second));
        pCnvFree(ctx);
        // Stops at the first failing seed, also when the failure was an ASSERT that only left a
        // helper. It comes after the free, so the context is released first.
        if (HasFailure()) break;
    }
}

// Numbers the reader cannot take back ("nan", "inf" are no numbers): an object with a
// coordinate or clothoid parameter that is not finite is left out and counted in the
// write's message; the others are written, a height that is not finite as the missing
// -99999, a rotation that is not finite as none.
TEST_F(HlvTest, NonFiniteCoordinatesAreRefused) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    Model m;
    LiLine *bad = LiLinesCreate3dLine(m.lines, 1, "");
    const Point3d a{1, 2, 3}, b{nan, 5, 6}, c{7, 8, 9};
    LiLineAddP(bad, nullptr, &a);
    LiLineAddP(bad, nullptr, &b);
    LiLine *clothoid = LiLinesCreate3dLine(m.lines, 2, "");
    LiLineAddP(clothoid, nullptr, &a);
    LiLineAddP(clothoid, nullptr, &c);
    // The coordinates of this line are finite; only the second parameter is not. The writer counts
    // it with the bad coordinates, which gives the 2 lines in the message below.
    boLiElmSetClotoide(clothoid, LiElmGetFirst(clothoid), 150.0, inf, 0.0);
    LiLine *good = LiLinesCreate3dLine(m.lines, 3, "");
    LiLineAddP(good, nullptr, &a);
    LiLineAddP(good, nullptr, &c);
    PoPointsCreatePoint(m.points, 4, -inf, 1, 1, "", "");
    PoPoint *height = PoPointsCreatePoint(m.points, 5, 10, 20, nan, "", "");
    vPoPointSetRotation(height, inf);
    const std::string file = path("nonfinite.hlv");
    EXPECT_EQ(writeModel(file, m), 1);
    ASSERT_EQ(errors.size(), 1u) << ::testing::PrintToString(errors);
    EXPECT_NE(errors[0].find("2 lines not written: a coordinate is not a finite number (first at object 1); 1 "
                             "point not written: a coordinate is not a finite number (first at object 4)"),
              std::string::npos)
        << errors[0];
    const std::string text = readFile(file);
    // The model has no fields or texts, so no attribute value could bring these letters into the
    // file.
    EXPECT_EQ(text.find("nan"), std::string::npos) << text;
    EXPECT_EQ(text.find("inf"), std::string::npos) << text;
    EXPECT_NE(text.find("\r\n10 20 -99999\r\n"), std::string::npos) << text;

    errors.clear();
    int ok = 0;
    ConverterContext *ctx = readFileCtx(file, &ok);
    EXPECT_EQ(ok, 1);
    // Of three lines only number 3 is left, and of two points only number 5.
    EXPECT_EQ(iLiLinesGetCount(static_cast<LiLines *>(pCnvGetLines(ctx))), 1);
    EXPECT_EQ(iPoPointsGetCount(static_cast<PoPoints *>(pCnvGetPoints(ctx))), 1);
    pCnvFree(ctx);
}

// A net spanning nearly the whole range of a double: its points less the proposed
// offset would overflow to "inf"; it is written without an offset and reads back.
TEST_F(HlvTest, NetOverTheWholeRangeIsWrittenWithoutOffset) {
    Model m;
    TrNet *net = TrNetsCreateNet(m.nets, 1, "");
    // The largest double is about 1.8e308. With an offset near -1.7e308, the first point's y would
    // become 1.7e308 + 1.7e308 = 3.4e308, which is infinite.
    const Point3d pts[3] = {{0, 1.7e308, 1}, {0, -1.7e308, 2}, {1, 0, 3}};
    for (int i = 0; i < 3; ++i) vTrNetSetP(net, i, &pts[i]);
    vTrNetSetTriangle(net, 0, 0, 1, 2);
    const std::string file = path("wide.hlv");
    ASSERT_EQ(writeModel(file, m), 1);
    const std::string text = readFile(file);
    EXPECT_EQ(text.find("inf"), std::string::npos);
    EXPECT_NE(text.find("_OFFSET_NE 0.000000 0.000000"), std::string::npos);
    int ok = 0;
    ConverterContext *ctx = readFileCtx(file, &ok);
    EXPECT_EQ(ok, 1);
    TrNet *back = TrNetsGetFirst(static_cast<TrNets *>(pCnvGetTrNets(ctx)));
    Point3d p{};
    ASSERT_EQ(boTrNetGetP(back, 0, &p), 1);
    // Exact equality is right here: with an offset of zero nothing is added or taken away, so the
    // digits in the file must give the same double.
    EXPECT_EQ(p.y, 1.7e308);
    ASSERT_EQ(boTrNetGetP(back, 1, &p), 1);
    EXPECT_EQ(p.y, -1.7e308);
    pCnvFree(ctx);
}

// Large nets and clouds are formatted in blocks on several threads: the body comes out
// whole and in order (points, triangles and attribute rows of 16 read back as they were
// written), block edges and a short last block included.
TEST_F(HlvTest, LargeNetsAndCloudsReadBackInOrder) {
    Model m;
    TrNet *net = TrNetsCreateNet(m.nets, 7, "");
    const int points = 200003;
    for (int i = 0; i < points; ++i) {
        // Column and row come from the index, so no two points share x and y and a misplaced one
        // shows. The steps are exact in binary: point 1001 is 500000.25, 6600000.5, 3.
        const Point3d p{500000.0 + (i % 1000) * 0.25, 6600000.0 + (i / 1000) * 0.5, (i % 977) * 0.125};
        vTrNetSetP(net, i, &p);
    }
    // A strip of 200001 triangles in which triangle i starts at point i, so a triangle out of
    // place shows in its corners.
    for (int i = 0; i + 2 < points; ++i) vTrNetSetTriangle(net, i, i, i + 1, i + 2);
    vTrNetCalcNeighbours(net);
    vTrNetSetUsePointAttrib(net, kTrNetAttribClass);
    // Values run from -7 to 243 and repeat every 251, which is no multiple of the 16 in a row, so
    // neighbouring rows differ and a lost or swapped row is found.
    for (int i = 0; i < points; ++i) boTrNetSetPointAttribInt(net, i, i % 251 - 7, kTrNetAttribClass);
    TrNet *source = TrNetCreate(0);
    // This is 2^17 + 1, so for a block size that is a power of two up to 2^17 the last block holds
    // a single point.
    const int cloudPoints = 131073;
    for (int i = 0; i < cloudPoints; ++i) {
        const Point3d p{i * 0.001, -i * 0.002, static_cast<double>(i % 13)};
        vTrNetSetP(source, i, &p);
    }
    vTrNetSetUsePointAttrib(source, kTrNetAttribIntensity);
    for (int i = 0; i < cloudPoints; ++i) boTrNetSetPointAttribInt(source, i, i % 65536, kTrNetAttribIntensity);
    PtCloud *cloud = PtCloudsCreateCloud(m.clouds, 8, "");
    vTrNetConvertToPointCloud(cloud, source);
    vTrNetDelete(source);

    const std::string file = path("large.hlv");
    ASSERT_EQ(writeModel(file, m), 1);
    const std::string text = readFile(file);
    const size_t attribs = text.find("/PATTRIBS CLASS\r\n");
    // The positions below are counted from this one, so the test must stop if the heading is not
    // there.
    ASSERT_NE(attribs, std::string::npos);
    // Rows of 16 values; the last row holds the 3 left over.
    const size_t firstRowEnd = text.find("\r\n", attribs + 17);
    // The heading with its CR LF is 17 characters long, so the count starts at the first value.
    // Sixteen values have 15 blanks between them, and a blank at the end of the row would make it
    // 16.
    EXPECT_EQ(std::count(text.begin() + attribs + 17, text.begin() + firstRowEnd, ' '), 15);
    int ok = 0;
    ConverterContext *ctx = readFileCtx(file, &ok);
    ASSERT_EQ(ok, 1);
    compareNets(m.nets, static_cast<TrNets *>(pCnvGetTrNets(ctx)));
    compareClouds(m.clouds, static_cast<PtClouds *>(pCnvGetPtClouds(ctx)));
    pCnvFree(ctx);
}
