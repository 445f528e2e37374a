// The DGN (ODA) row: settings, the read through the kit's DGN layer, the view's cells
// and point strings, the sink's circles and texts, element attributes, the palette,
// units and extents, and the mended faults.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "base/msg.h"
#include "core/filter.h"
#include "formats/survey/survey_test_util.h"
#include "oda/oda.h"
#include "tests/oda/oda_test_util.h"
#include "tests/platform/cadkit/dgn/dgn_fixtures.h"

using namespace survey_test;
using namespace dgnfx;

namespace {

// A null value becomes an empty string, so a test that expects "" passes both for a field without
// a value and for one holding an empty text. The object comes in as an untyped pointer because
// lines, texts, points, polygons and nets share this helper; the caller must pair it with the
// fields of the collection it belongs to.
std::string field(ViFields *fields, const void *object, const char *name) {
    const char *v = sViFieldsGetFieldByName(fields, object, name);
    return v ? v : "";
}

// The count starts at one and grows at a part end only when another element follows, so the part
// end that closes the last part is not counted. A line with part ends after its second and fourth
// and last vertex gives 2. A line without elements also gives 1.
int parts(const LiLine *l) {
    int n = 1;
    for (LiElm *e = LiElmGetFirst(l); e; e = LiElmGetNext(l, e))
        if (LiElmGetType(e) == kLiElmPartEnd && LiElmGetNext(l, e)) ++n;
    return n;
}

// 1 master unit = 1000 positional units, named metres.
const std::string kHeader = header(1, 1000, "m");

// Opens, reads and closes a design file through row 24.
int readDgn(Context &rd, const std::string &data, const std::string &name = "in.dgn") {
    const std::string path = rd.path(name);
    writeFile(path, data);
    // A failed open gives -1 and skips the read and the close, which lets a test tell it from
    // whatever the read itself returns.
    if (!boOdaDgnOpen(rd, path.c_str(), "", 0)) return -1;
    int r = boOdaDgnRead(rd);
    // These are EXPECT checks because the ASSERT forms return without a value and do not compile
    // in a function that returns int. The read's result is taken before the close and handed back
    // for the caller to judge.
    EXPECT_EQ(boOdaDgnClose(rd), 1);
    EXPECT_EQ(rd->formatState, nullptr);
    return r;
}

// A shape whose vertex count (4095) is far more than the four vertices it holds.
std::string badShape() {
    std::string bytes = multi(6, {{0, 0}, {1000, 0}, {1000, 1000}, {0, 0}}).bytes();
    // The vertex count is the word at byte 36, right after the 36 bytes an element with an empty
    // body takes. Replacing two bytes by two keeps the element's length, so the element that
    // follows still starts where a decoder expects it.
    bytes.replace(36, 2, dgnbuild::w16(4095));
    return bytes;
}

// ---- In-memory databases -------------------------------------------------------------------------

OdDgDatabasePtr memoryDb() {
    OdDgDatabasePtr db = OdDgDatabase::create();
    OdDgViewGroupPtr group(new OdRxObjectImpl<OdDgViewGroup>());
    OdDgViewPtr view(new OdRxObjectImpl<OdDgView>());
    // The tests of the view need this flag: with the view hidden, or with no view group at all,
    // the vectorize pass makes no objects.
    view->setVisibleFlag(true);
    group->elements.emplace_back(view.get());
    db->setActiveViewGroup(group);
    // Levels 1 to 63 get a record. Level 0 and levels from 64 up have none, which the attribute
    // tests rely on: an element on level 70 comes out with an empty "Level ID".
    for (uint32_t l = 1; l <= 63; ++l) {
        OdDgLevelTableRecordPtr rec(new OdRxObjectImpl<OdDgLevelTableRecord>());
        rec->setEntryId(l);
        db->levelTable()->add(rec);
    }
    return db;
}

// Builds an element of any class that has a vertices member and a level entry id. The points are
// taken by value and moved in, so a caller's own vector can be used again for the next element.
template <class T>
OdSmartPtr<T> vertices(std::vector<OdGePoint3d> pts, uint32_t level = 1) {
    OdSmartPtr<T> e(new OdRxObjectImpl<T>());
    e->vertices = std::move(pts);
    e->setLevelEntryId(level);
    return e;
}

// The line lies on the x axis, and its coordinates reach the collections unscaled because no file
// header is involved. The typed pointer is passed on through get() to obtain a pointer to the base
// class, which is what addElement and a cell's add are given in these tests.
OdDgGraphicsElementPtr memLine(double x1, double x2, uint32_t level = 1) {
    return OdDgGraphicsElementPtr(vertices<OdDgLine>({{x1, 0, 0}, {x2, 0, 0}}, level).get());
}

// Runs the vectorize pass of a database into a context's collections.
void vectorize(Context &rd, const OdDgDatabasePtr &db, int blockrefMethod = 2, int renderMethod = 2) {
    // The pass runs without boOdaDgnOpen and boOdaDgnRead, so the settings come from the two
    // method arguments and not from an ini file or the environment. The services object lives on
    // the heap for this one pass and is deleted after it; the caller's smart pointer keeps the
    // database, so the same database can be drawn again.
    auto *m = new OdStaticRxObject<MyDgnServices>();
    m->database = db;
    m->setRenderMethod(renderMethod);
    OdaImportTargets targets{rd->lines, rd->points, rd->texts, rd->polygons, rd->trNets};
    vOdaDgnVectorize(m, &targets, blockrefMethod);
    delete m;
}

// A class derived from the 2D cell class under a name of its own.
class DerivedCell : public OdDgCellHeader2d {
public:
    static const OdRxClass *desc() {
        // The static local is built at the first call and keeps one address from then on, so a
        // class can be recognised by comparing descriptor pointers. The parent's descriptor is
        // passed in, which keeps the kinship to the 2D cell known.
        static const OdRxClass cls("DerivedCell", OdDgCellHeader2d::desc(), nullptr);
        return &cls;
    }
    // Without this override the object would report the 2D cell class as its own, and the test
    // could not tell an exact class match from a match by descent.
    const OdRxClass *isA() const override { return desc(); }
};

// An element that draws a shell: two triangles, the second with two corners closer than
// the clean-up's tolerance.
class ShellElement : public OdDgGraphicsElement {
public:
    static const OdRxClass *desc() {
        static const OdRxClass cls("ShellElement", OdDgGraphicsElement::desc(), nullptr);
        return &cls;
    }
    const OdRxClass *isA() const override { return desc(); }
    bool worldDraw(OdGiWorldDraw *wd) const override {
        // The last two corners differ by 0.00001 in y and by nothing else. That makes the second
        // triangle, 0-2-3, a sliver that collapses once they are merged.
        const OdGePoint3d v[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {1, 1.00001, 0}};
        // The face list is flat: a corner count, then that many indexes into the corners. Here 3,
        // 0, 1, 2 and 3, 0, 2, 3 give two triangles, and the 8 passed to shell is the length of
        // this list, not the number of faces.
        const int faces[8] = {3, 0, 1, 2, 3, 0, 2, 3};
        wd->geometry().shell(4, v, 8, faces);
        return true;
    }
};

// ---- Settings, units, palette ---------------------------------------------------------------------

TEST(DgnSettings, SectionAndEnvironmentKeys) {
    Context rd(false);
    // blockref_method stands in two sections with different values, 1 and 3. The expected 3 shows
    // that this row reads its own section and is not touched by that of the DWG import.
    writeFile(rd.path("personal/hlv2cnv.ini"),
              "[Cnv_DWGDIRECT_Import]\nblockref_method=1\n[Cnv_TEIGHADGN_Import]\nrender_method=1\nblockref_method=3\n"
              "unitoverride=7\nunitfactor=2.5\ndistanceBetweenKnots=9\n");
    // The environment key goes against render_method=1 in the ini file, and the 2 expected below
    // shows that the environment wins.
    vCnvSetEnv(rd, "DWG.RENDERMETHOD", "2");
    const std::string path = rd.path("a.dgn");
    writeFile(path, dgnbuild::file({line({{0, 0}, {1000, 0}})}, kHeader));
    ASSERT_EQ(boOdaDgnOpen(rd, path.c_str(), "", 0), 1);
    auto *s = static_cast<OdaDgnImportState *>(rd->formatState);
    EXPECT_EQ(s->render_method, 2);
    EXPECT_EQ(s->blockref_method, 3);
    // The file says 7 and the state holds 1: the setting is kept as a yes or no, not as the number
    // written.
    EXPECT_EQ(s->unitoverride, 1);
    EXPECT_DOUBLE_EQ(s->unitfactor, 2.5);
    EXPECT_EQ(s->distanceBetweenKnots, 9);
    // The ini file has no such key, so 16 is the value the setting has when nothing sets it.
    EXPECT_DOUBLE_EQ(s->circlesegmentation, 16);
    // Right after the open the services hold the factor of the file's own unit, although the state
    // already carries an override with factor 2.5.
    EXPECT_DOUBLE_EQ(s->services->unitFactor, 1.0);  // "m"
    // Without "TG_ModelerGeometry" the triangulation setters change nothing, silently.
    vMsgClearShown();
    EXPECT_EQ(boOdaDgnRead(rd), 1);
    EXPECT_EQ(iMsgShownCount(), 0);
    // The row scans nothing and says so with success.
    EXPECT_EQ(boOdaDgnScanAttributes(rd, path.c_str(), 0, nullptr), 1);
    EXPECT_EQ(boOdaDgnClose(rd), 1);
}

TEST(DgnUnits, CodesAbove20KeepTheFactor) {
    // Each factor is the length of one unit in metres. Besides the codes above 20, code 0 and the
    // negative code also give 1.0, so a code without a known unit leaves coordinates as they are.
    struct Case {
        int code;
        double factor;
    } cases[] = {{0, 1.0}, {4, 0.001}, {6, 1.0}, {2, 0.3048}, {14, 0.1}, {21, 1.0}, {24, 1.0}, {-1, 1.0}};
    for (const Case &c : cases) EXPECT_DOUBLE_EQ(dOdaDgnUnitFactor(c.code), c.factor) << c.code;
    // Millimetres: positional units 1000 per master unit become 1 mm = 0.001.
    Context rd(false);
    // The line ends at 5000 positional units. At 1000 per master unit that is 5 mm, and the factor
    // 0.001 turns it into 0.005.
    ASSERT_EQ(readDgn(rd, dgnbuild::file({line({{0, 0}, {5000, 0}})}, header(1, 1000, "mm"))), 1);
    Point3d p;
    LiLine *l = LiLinesGetFirst(rd->lines);
    vLiElmGetP(l, LiElmGetLast(l), &p);
    EXPECT_DOUBLE_EQ(p.x, 0.005);
}

TEST(DgnPalette, WhiteBackgroundTurnsOtherWhitesBlack) {
    // Entries 0 and 2 are pure white, entry 1 has three different channels to show the byte order,
    // and entry 3 is one step short of white to show that near whites are left alone.
    std::vector<std::vector<int>> rgb{{255, 255, 255}, {1, 2, 3}, {255, 255, 255}, {255, 255, 254}};
    struct Case {
        std::vector<int> background;
        // Entry 255 holds the background itself. On a white background it stays 0xFFFFFF while the
        // two white entries turn to 0, since they could not be seen; on a black one the whites
        // stay and entry 255 is 0.
        uint32_t entry0, entry2, entry255;
    } cases[] = {{{255, 255, 255}, 0, 0, 0xFFFFFF}, {{0, 0, 0}, 0xFFFFFF, 0xFFFFFF, 0}};
    for (const Case &c : cases) {
        OdDgDatabasePtr db = oddgReadBuffer(dgnbuild::file({colourTable(rgb, c.background)}, kHeader), "t.dgn");
        uint32_t pal[256];
        vOdaDgnDevicePalette(db.get(), pal);
        EXPECT_EQ(pal[0], c.entry0);
        EXPECT_EQ(pal[2], c.entry2);
        // Red is the low byte and blue the high one, so (255, 255, 254) becomes 0xFEFFFF and (1,
        // 2, 3) becomes 0x030201. Both hold for either background.
        EXPECT_EQ(pal[3], 0xFEFFFFu);
        EXPECT_EQ(pal[1], 0x030201u);
        EXPECT_EQ(pal[255], c.entry255);
    }
}

// ---- Reading a file -----------------------------------------------------------------------------

TEST(DgnRead, KindsAndTheirAttributes) {
    // The arguments of sym are colour, weight and style in that order: 2, 4, 1 here come back
    // below as "Color index" 2, "Line weight" 4 and "Line style" 1.
    std::vector<Element> v{line({{0, 0}, {2000, 0}}).lvl(3).sym(2, 4, 1),
                           multi(6, {{0, 0}, {1000, 0}, {1000, 1000}, {0, 0}}).lvl(4),
                           dgnfx::element(17, dgnbuild::textBody(1000, 2000, 30, "T\xE6st")),
                           dgnfx::element(16, dgnbuild::arcBody(0, 90, 1000, 1000, 0, 0, 0)),
                           multi(22, {{5000, 6000}, {7000, 8000}})};
    // This is the text, set to colour 3. Its "Color" is expected as 255, that is red in the low
    // byte, while the line's colour 2 gives 65280, or 0x00FF00.
    v[2].sym(3, 0, 0);
    Context rd(false);
    ASSERT_EQ(readDgn(rd, dgnbuild::file(v, kHeader)), 1);
    // The line and the arc are the two lines; the closed shape goes to the polygons. The point
    // string of two vertices adds one point, taken from its first vertex.
    ASSERT_EQ(iLiLinesGetCount(rd->lines), 2);
    EXPECT_EQ(iYgPolygonsGetCount(rd->polygons), 1);
    ASSERT_EQ(iTeTextsGetCount(rd->texts), 1);
    ASSERT_EQ(iPoPointsGetCount(rd->points), 1);
    LiLine *l = LiLinesGetFirst(rd->lines);
    struct Want {
        const char *name, *value;
    } wants[] = {{"Level ID", "3"},      {"Color", "65280"},    {"Color index", "2"},
                 {"Graphics group", "0"}, {"Line style", "1"}, {"Line weight", "4"}};
    for (const Want &w : wants) EXPECT_EQ(field(pViLFieldsGet(rd->lines), l, w.name), w.value) << w.name;
    TeText *t = TeTextsGetFirst(rd->texts);
    EXPECT_STREQ(sTeTextGetLabel(t), "T\xE6st");
    // Rotations are kept in radians, so the 30 degrees in the file are compared with pi / 6.
    EXPECT_NEAR(dTeTextGetRotation(t), kOdPi / 6, 1e-9);
    EXPECT_EQ(field(pViTFieldsGet(rd->texts), t, "Color"), "255");  // red
    // The arc is one three-point arc element.
    LiLine *arc = LiLinesGetNext(rd->lines, l);
    EXPECT_EQ(parts(arc), 1);
    PoPoint *p = PoPointsGetFirst(rd->points);
    EXPECT_DOUBLE_EQ(pPoPointGetP(p)->x, 5);
    EXPECT_DOUBLE_EQ(pPoPointGetP(p)->y, 6);
}

TEST(DgnRead, FullTurnArcsAreCirclesAndCirclesAreTwoArcs) {
    // An ellipse with equal axes, and an arc of a full turn: both a closed line of two
    // three-point arcs (4, 0)-(5, 1)-(6, 0) and (6, 0)-(5, -1)-(4, 0).
    std::vector<Element> v{dgnfx::element(15, dgnbuild::ellipseBody(1000, 1000, 0, 5000, 0)),
                           dgnfx::element(16, dgnbuild::arcBody(0, 360, 1000, 1000, 0, 5000, 0))};
    // Both elements have their centre at 5000 and a radius of 1000 positional units, hence 5 and 1
    // in metres. The start at (4, 0) is expected of the full-turn arc too, although its start
    // angle is 0.
    Context rd(false);
    ASSERT_EQ(readDgn(rd, dgnbuild::file(v, kHeader)), 1);
    ASSERT_EQ(iLiLinesGetCount(rd->lines), 2);
    for (LiLine *l = LiLinesGetFirst(rd->lines); l; l = LiLinesGetNext(rd->lines, l)) {
        std::vector<Point3d> pts;
        for (LiElm *e = LiElmGetFirst(l); e; e = LiElmGetNext(l, e)) {
            Point3d p;
            vLiElmGetP(l, e, &p);
            pts.push_back(p);
        }
        // The check must stop the test here, because front() and back() on an empty vector are
        // undefined.
        ASSERT_GE(pts.size(), 3u);
        EXPECT_NEAR(pts.front().x, 4, 1e-9);
        EXPECT_NEAR(pts.back().x, 4, 1e-9);
        bool throughTop = false, throughBottom = false;
        for (const Point3d &p : pts) {
            // The flags gather over the whole line, so the test asks for a vertex at (5, 1) and
            // one at (5, -1) wherever they stand. It holds for either direction of turn and for
            // any number of vertices between.
            throughTop = throughTop || (std::fabs(p.x - 5) < 1e-9 && std::fabs(p.y - 1) < 1e-9);
            throughBottom = throughBottom || (std::fabs(p.x - 5) < 1e-9 && std::fabs(p.y + 1) < 1e-9);
        }
        EXPECT_TRUE(throughTop && throughBottom);
    }
}

TEST(DgnRead, VersionEightShowsTheKitsTextAndFails) {
    vMsgClearShown();
    Context rd(false);
    std::string ole = std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(1000, '\0');
    // The -1 comes from the failed open, so the refusal happens before any read and no close is
    // run.
    EXPECT_EQ(readDgn(rd, ole), -1);
    std::string shown = strMsgShown();
    // Searching backwards from position 0 can match only at the start, which makes this a test of
    // the prefix. The version text may stand anywhere after it.
    EXPECT_EQ(shown.rfind("\nException Caught: ", 0), 0u) << shown;
    EXPECT_NE(shown.find("version 8"), std::string::npos) << shown;
    double e[4];
    // The extent query on the same file fails as well and reports it with 0; e is not looked at,
    // as it has no value then.
    EXPECT_EQ(boOdaDgnGetExtent(rd, rd.path("in.dgn").c_str(), e), 0);
}

TEST(DgnExtent, TheModelsExtentScaledAsTheObjects) {
    Context rd(false);
    const std::string path = rd.path("e.dgn");
    // The order of the result is least x, least y, greatest x, greatest y. The point at -1000
    // gives -1 mm or -0.001, and the line's far end at (3000, 5000) gives 0.003 and 0.005. The
    // point string must count, or the least x would be 0.001.
    writeFile(path, dgnbuild::file({line({{1000, 2000}, {3000, 5000}}), multi(22, {{-1000, 0}})}, header(1, 1000, "mm")));
    double e[4] = {0, 0, 0, 0};
    ASSERT_EQ(boOdaDgnGetExtent(rd, path.c_str(), e), 1);
    EXPECT_DOUBLE_EQ(e[0], -0.001);
    EXPECT_DOUBLE_EQ(e[1], 0);
    EXPECT_DOUBLE_EQ(e[2], 0.003);
    EXPECT_DOUBLE_EQ(e[3], 0.005);
    // A file with a valid header and no elements has no extent, and that is reported as failure,
    // not as a box of zeros.
    writeFile(path, dgnbuild::file({}, kHeader));
    EXPECT_EQ(boOdaDgnGetExtent(rd, path.c_str(), e), 0);
}

TEST(DgnRead, KindSwitchesAndTheFilterModes) {
    const std::string data = dgnbuild::file({line({{0, 0}, {1000, 0}}).lvl(3), line({{0, 0}, {2000, 0}}).lvl(4),
                                             multi(6, {{0, 0}, {1000, 0}, {1000, 1000}, {0, 0}})},
                                            kHeader);
    {
        // Lines switched off: none are made, polygons still are.
        Context rd(false);
        // The switch must be set before the open and the read, which is why this case has a
        // context of its own.
        rd->useLines = 0;
        ASSERT_EQ(readDgn(rd, data), 1);
        EXPECT_EQ(iLiLinesGetCount(rd->lines), 0);
        EXPECT_EQ(iYgPolygonsGetCount(rd->polygons), 1);
    }
    // The read is handed over as a function that takes a context. Of the three elements only the
    // first line is put on level 3, so it is the one the condition matches.
    oda_test::expectFilterActsInModes1And3("Level ID", "3", [&](Context &rd) { return readDgn(rd, data); });
}

TEST(DgnRead, ProgressTicksPerElementAndTheReadExtentFilters) {
    const std::string data =
        dgnbuild::file({line({{0, 0}, {1000, 0}}), line({{50000, 50000}, {51000, 50000}}), line({{2000, 0}, {3000, 0}})}, kHeader);
    Context rd(false);
    // A lambda passed as a plain callback cannot capture a local variable, so the counter is
    // static. It keeps its value between runs of the test in one process, hence the reset on the
    // next line.
    static int ticks = 0;
    ticks = 0;
    vCnvSetTickCallBack(rd, [](ConverterContext *) { ++ticks; });
    // The extent is in the units of the imported objects, not in positional units. The second line
    // runs from 50 to 51 m and falls outside; the others end at 1 m and 3 m and stay.
    const double extent[4] = {-1, -1, 10, 10};
    boCnvSetReadExtent(rd, extent);
    ASSERT_EQ(readDgn(rd, data), 1);
    // Render method 3: two passes over the three elements.
    EXPECT_EQ(ticks, 6);
    EXPECT_EQ(iLiLinesGetCount(rd->lines), 2);
}

// ---- The view ---------------------------------------------------------------------------------------

TEST(DgnView, SkippedClassesYieldNothing) {
    OdDgDatabasePtr db = memoryDb();
    std::vector<OdGePoint3d> two{{0, 0, 0}, {1, 1, 0}};
    // Dimensions, lights, OLE frames and detailing symbols are skipped by class. Most of them
    // carry valid vertices, so it is not missing geometry that keeps them out.
    db->addElement(OdDgGraphicsElementPtr(new OdRxObjectImpl<OdDgDimension>()));
    db->addElement(OdDgGraphicsElementPtr(vertices<OdDgLightPoint>(two).get()));
    db->addElement(OdDgGraphicsElementPtr(vertices<OdDgLightSpot>(two).get()));
    db->addElement(OdDgGraphicsElementPtr(vertices<OdDgOle2Frame2d>(two).get()));
    db->addElement(OdDgGraphicsElementPtr(vertices<OdDgOle2Frame3d>(two).get()));
    OdSmartPtr<OdDgDetailingSymbolCellHeader2d> symbol(new OdRxObjectImpl<OdDgDetailingSymbolCellHeader2d>());
    // The symbol holds a line that would be imported on its own; skipping the symbol must skip
    // what is inside it too.
    symbol->add(memLine(0, 1));
    db->addElement(OdDgGraphicsElementPtr(symbol.get()));
    // This ordinary line is the control: it shows that the pass ran and that the count of one is
    // not the result of an empty import.
    db->addElement(memLine(5, 6));
    Context rd(false);
    vectorize(rd, db);
    ASSERT_EQ(iLiLinesGetCount(rd->lines), 1);
    EXPECT_EQ(field(pViLFieldsGet(rd->lines), LiLinesGetFirst(rd->lines), "Level ID"), "1");
}

TEST(DgnView, PointStringsGiveOnePointWithItsOwnAttributes) {
    OdDgDatabasePtr db = memoryDb();
    db->set3d(true);
    // Five points go in and one is expected, the first, with its z of 3.
    auto ps = vertices<OdDgPointString3d>({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {1, 1, 1}, {2, 2, 2}}, 9);
    db->addElement(OdDgGraphicsElementPtr(ps.get()));
    // In a grouped cell the point keeps its own symbology; the cell's line the cell's.
    OdSmartPtr<OdDgCellHeader2d> cell(new OdRxObjectImpl<OdDgCellHeader2d>());
    cell->setLevelEntryId(5);
    // The line is built on level 2 and is expected on level 5, the cell's, while the point string
    // below keeps its own level 8. Three different levels make it plain where each value came
    // from.
    cell->add(memLine(0, 1, 2));
    cell->add(OdDgGraphicsElementPtr(vertices<OdDgPointString2d>({{10, 20, 30}}, 8).get()));
    db->addElement(OdDgGraphicsElementPtr(cell.get()));
    Context rd(false);
    vectorize(rd, db, 2);
    ASSERT_EQ(iPoPointsGetCount(rd->points), 2);
    PoPoint *p = PoPointsGetFirst(rd->points);
    EXPECT_DOUBLE_EQ(pPoPointGetP(p)->z, 3);
    EXPECT_EQ(field(pViPFieldsGet(rd->points), p, "Level ID"), "9");
    PoPoint *q = PoPointsGetNext(rd->points, p);
    EXPECT_DOUBLE_EQ(pPoPointGetP(q)->z, 0);  // a 2D element of a 3D drawing: z 0
    EXPECT_EQ(field(pViPFieldsGet(rd->points), q, "Level ID"), "8");
    ASSERT_EQ(iLiLinesGetCount(rd->lines), 1);
    EXPECT_EQ(field(pViLFieldsGet(rd->lines), LiLinesGetFirst(rd->lines), "Level ID"), "5");
}

// A cell on level 5 of two shapes on level 0, as GDAL writes a polygon with a hole,
// then a line.
std::string holeCellFile() {
    // The outer square turns counter-clockwise and is closed by repeating its first vertex, as is
    // the inner triangle. Neither gets a level, so both stay on level 0 while the cell is on level
    // 5.
    Element outer = multi(6, {{0, 0}, {10000, 0}, {10000, 10000}, {0, 10000}, {0, 0}}).cx();
    Element inner = multi(6, {{2000, 2000}, {4000, 2000}, {4000, 4000}, {2000, 2000}}).cx();
    // The bytes of the cell are its header alone, though the members are passed to it as well.
    // They must follow it in the file in the same order, or the reader would take other elements
    // as the cell's.
    return dgnbuild::file({cell2d("HOLE", 0, 0, {outer, inner}).lvl(5).sym(3, 0, 0), outer, inner,
                           line({{0, 0}, {1000, 0}}).lvl(7)},
                          kHeader);
}

TEST(DgnView, BlockrefMethodsOnACellWithAHole) {
    // Method 1 drops the cell. Method 2 makes one polygon of it with the cell's level 5 and colour
    // 3. Method 3 makes a polygon of each shape, with the shape's own attributes: no level and
    // colour 0. A null level means that there is no polygon to look at.
    struct Case {
        const char *method;
        int polygons, lines;
        const char *firstLevel;
    } cases[] = {{"1", 0, 1, nullptr}, {"2", 1, 1, "5"}, {"3", 2, 1, ""}};
    for (const Case &c : cases) {
        Context rd(false);
        vCnvSetEnv(rd, "DWG.BLOCKREFMETOD", c.method);
        ASSERT_EQ(readDgn(rd, holeCellFile()), 1);
        EXPECT_EQ(iYgPolygonsGetCount(rd->polygons), c.polygons) << c.method;
        ASSERT_EQ(iLiLinesGetCount(rd->lines), c.lines) << c.method;
        // The element after the cell is its own object with its own attributes.
        EXPECT_EQ(field(pViLFieldsGet(rd->lines), LiLinesGetFirst(rd->lines), "Level ID"), "7") << c.method;
        if (c.firstLevel) {
            YgPolygon *y = YgPolygonsGetFirst(rd->polygons);
            EXPECT_EQ(field(pViYFieldsGet(rd->polygons), y, "Level ID"), c.firstLevel) << c.method;
            EXPECT_EQ(field(pViYFieldsGet(rd->polygons), y, "Color index"), c.method[0] == '2' ? "3" : "0");
        }
    }
}

// GDAL writes a polygon with a hole as a cell of two shapes, all on level 0.
TEST(DgnGdal, BlockrefMethodsOnGdalsPolygonWithAHole) {
    // The test depends on a program that may not be on the machine; the skip also leaves the test
    // body, so nothing below runs without it.
    if (std::system("ogr2ogr --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "ogr2ogr not installed";
    Context maker(false);
    writeFile(maker.path("hole.csv"), "WKT,id\n\"POLYGON ((0 0,10 0,10 10,0 10,0 0),(2 2,4 2,4 4,2 2))\",1\n");
    const std::string dgn = maker.path("hole.dgn");
    ASSERT_EQ(std::system(("ogr2ogr -f DGN '" + dgn + "' '" + maker.path("hole.csv") + "' 2>/dev/null").c_str()), 0);
    // This checks the input before the import is judged: if GDAL wrote something other than two
    // shapes, the counts expected below would mean nothing.
    ASSERT_EQ(ogrFeatures(dgn).size(), 2u);  // GDAL reads its two shapes
    const std::string data = readFile(dgn);
    struct Case {
        const char *method;
        int polygons;
    } cases[] = {{"1", 0}, {"2", 1}, {"3", 2}};
    for (const Case &c : cases) {
        Context rd(false);
        vCnvSetEnv(rd, "DWG.BLOCKREFMETOD", c.method);
        ASSERT_EQ(readDgn(rd, data), 1);
        ASSERT_EQ(iYgPolygonsGetCount(rd->polygons), c.polygons) << c.method;
        // The cell itself is on level 0 here, so even the grouped polygon of method 2 has an empty
        // level and colour index 0. The attributes therefore cannot tell the methods apart; the
        // polygon count does.
        for (YgPolygon *y = YgPolygonsGetFirst(rd->polygons); y; y = YgPolygonsGetNext(rd->polygons, y)) {
            EXPECT_EQ(field(pViYFieldsGet(rd->polygons), y, "Level ID"), "") << c.method;
            EXPECT_EQ(field(pViYFieldsGet(rd->polygons), y, "Color index"), "0") << c.method;
        }
    }
}

// The signed areas of a polygon's rings (positive counter-clockwise), and their vertices.
struct Ring {
    double area = 0;
    size_t vertices = 0;
};
std::vector<Ring> rings(YgPolygon *y) {
    // The result starts with one ring, so even a polygon without elements gives a ring of area 0
    // with no vertices.
    std::vector<Ring> out(1);
    std::vector<Point3d> pts;
    auto close = [&] {
        for (size_t i = 0; i < pts.size(); ++i) {
            // The index wraps from the last vertex to the first, so a ring is measured as closed
            // whether or not its first vertex is repeated; a repeated one adds a term of zero. The
            // square from 0 to 10 gives 100 when it turns counter-clockwise and -100 when it turns
            // clockwise.
            const Point3d &a = pts[i], &b = pts[(i + 1) % pts.size()];
            out.back().area += (a.x * b.y - b.x * a.y) / 2;
        }
        out.back().vertices = pts.size();
        pts.clear();
    };
    for (LiElm *e = LiElmGetFirst(y); e; e = LiElmGetNext(y, e)) {
        Point3d p;
        vLiElmGetP(y, e, &p);
        pts.push_back(p);
        // A part end at the very end opens no further ring; the call after the loop closes the
        // last one. Without the second condition such a polygon would get an extra empty ring.
        if (LiElmGetType(e) == kLiElmPartEnd && LiElmGetNext(y, e)) {
            close();
            out.emplace_back();
        }
    }
    close();
    return out;
}

// The hole flag (bit 15 of the properties word, at byte 32) set on the element at offset.
std::string withHole(std::string file, size_t offset) {
    // The word is stored low byte first, so bit 15 of the word at byte 32 is the top bit of byte
    // 33. The file comes in by value and the caller's copy stays unflagged.
    file[offset + 33] = static_cast<char>(file[offset + 33] | 0x80);
    return file;
}

// A shape with the hole flag in a grouped cell is a hole of the cell's outer shape: it
// turns the other way, however the file winds it; one without the flag is another outer
// ring and turns as the first.
TEST(DgnView, ShapesWithTheHoleFlagAreHolesOfTheirCell) {
    const Element outer = multi(6, {{0, 0}, {10000, 0}, {10000, 10000}, {0, 10000}, {0, 0}}).cx();
    const Element same = multi(6, {{2000, 2000}, {4000, 2000}, {4000, 4000}, {2000, 2000}}).cx();
    const Element reversed = multi(6, {{2000, 2000}, {4000, 4000}, {4000, 2000}, {2000, 2000}}).cx();
    // The inner shape starts after the file header, the cell header and the outer shape. The
    // offset also fits the reversed triangle, which has the same number of vertices and so the
    // same length.
    const size_t innerAt = kHeader.size() + cell2d("HOLE", 0, 0, {outer, same}).bytes().size() + outer.bytes().size();
    struct Case {
        const char *what;
        std::string data;
        double innerSign;  // of the second ring, the first turning counter-clockwise
    } cases[] = {
        {"hole wound as the outer ring", withHole(dgnbuild::file({cell2d("HOLE", 0, 0, {outer, same}), outer, same}, kHeader), innerAt), -1},
        {"hole wound the other way", withHole(dgnbuild::file({cell2d("HOLE", 0, 0, {outer, reversed}), outer, reversed}, kHeader), innerAt), -1},
        {"no hole flag", dgnbuild::file({cell2d("HOLE", 0, 0, {outer, same}), outer, same}, kHeader), 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Context rd(false);
        ASSERT_EQ(readDgn(rd, c.data), 1);
        ASSERT_EQ(iYgPolygonsGetCount(rd->polygons), 1);
        const std::vector<Ring> r = rings(YgPolygonsGetFirst(rd->polygons));
        ASSERT_EQ(r.size(), 2u);
        EXPECT_NEAR(r[0].area, 100, 1e-9);
        // The triangle (2, 2), (4, 2), (4, 4) has an area of 2. The sign is what is tested: -2 for
        // both flagged shapes although they are wound in opposite ways, and +2 without the flag.
        EXPECT_NEAR(r[1].area, 2 * c.innerSign, 1e-9);
    }
    // The reviewers' cells: a complex shape and a shape, each with a square hole (its five
    // vertices closing it).
    Context rd(false);
    ASSERT_EQ(readDgn(rd, readFile(std::string(HV_TEST_FIXTURES) + "/oda/dgn_cells_with_holes.dgn")), 1);
    ASSERT_EQ(iYgPolygonsGetCount(rd->polygons), 2);
    for (YgPolygon *y = YgPolygonsGetFirst(rd->polygons); y; y = YgPolygonsGetNext(rd->polygons, y)) {
        const std::vector<Ring> r = rings(y);
        ASSERT_EQ(r.size(), 2u);
        EXPECT_EQ(r[1].vertices, 5u);
        // A negative product means that the two rings turn in opposite ways; which of them is
        // counter-clockwise is left open.
        EXPECT_LT(r[0].area * r[1].area, 0) << r[0].area << " " << r[1].area;
    }
}

// A 2D design file gives objects without heights; a 3D one keeps its z.
TEST(DgnRead, TwoDimensionalFilesGiveObjectsWithoutHeight) {
    for (bool is3d : {false, true}) {
        SCOPED_TRACE(is3d ? "3D" : "2D");
        // At 5 m in 3D (1000 positional units a metre).
        const Points square = is3d ? Points{{0, 0, 5000}, {1000, 0, 5000}, {1000, 1000, 5000}, {0, 0, 5000}}
                                   : Points{{0, 0}, {1000, 0}, {1000, 1000}, {0, 0}};
        const Points two = is3d ? Points{{0, 0, 5000}, {1000, 0, 5000}} : Points{{0, 0}, {1000, 0}};
        Context rd(false);
        // The last argument of header makes the file 3D, and the points must match it: with three
        // coordinates 5000 becomes a height of 5 m. In the 2D file a missing height is expected as
        // kHv2grNoHeight, which is not the same as a height of 0.
        ASSERT_EQ(readDgn(rd, dgnbuild::file({multi(6, square), multi(4, two), multi(22, two)}, header(1, 1000, "m", is3d))), 1);
        ASSERT_EQ(iYgPolygonsGetCount(rd->polygons), 1);
        ASSERT_EQ(iLiLinesGetCount(rd->lines), 1);
        ASSERT_EQ(iPoPointsGetCount(rd->points), 1);
        EXPECT_EQ(boYgPolygonIs3d(YgPolygonsGetFirst(rd->polygons)), is3d ? 1 : 0);
        EXPECT_EQ(boLiLineIs3d(LiLinesGetFirst(rd->lines)), is3d ? 1 : 0);
        EXPECT_DOUBLE_EQ(pPoPointGetP(PoPointsGetFirst(rd->points))->z, is3d ? 5.0 : kHv2grNoHeight);
        // The namespace must be written out, because the vertices template in this unnamed
        // namespace hides the function of that name from survey_test.
        const Point3d first = survey_test::vertices(LiLinesGetFirst(rd->lines)).front();
        EXPECT_DOUBLE_EQ(first.z, is3d ? 5.0 : kHv2grNoHeight);
    }
}

TEST(DgnView, OnlyExactCellClassesAndBRepCells) {
    // A plain cell and one marked as a BRep are read as one object, so their two lines become one
    // line of two parts. The derived class is not grouped, and its members come out as two
    // separate lines.
    struct Case {
        const char *what;
        int lines;
    } cases[] = {{"cell", 1}, {"derived", 2}, {"brep", 1}};
    for (const Case &c : cases) {
        OdDgDatabasePtr db = memoryDb();
        OdSmartPtr<OdDgComplexElement> cell;
        // The comparison goes through a string because two char pointers would be compared by
        // address, not by text.
        if (std::string(c.what) == "derived") {
            cell = OdSmartPtr<OdDgComplexElement>(new OdRxObjectImpl<DerivedCell>());
        } else {
            OdSmartPtr<OdDgCellHeader3d> c3(new OdRxObjectImpl<OdDgCellHeader3d>());
            c3->brep = std::string(c.what) == "brep";
            cell = OdSmartPtr<OdDgComplexElement>(c3.get());
        }
        cell->add(memLine(0, 1));
        cell->add(memLine(2, 3));
        db->addElement(OdDgGraphicsElementPtr(cell.get()));
        Context rd(false);
        vectorize(rd, db, 2);
        ASSERT_EQ(iLiLinesGetCount(rd->lines), c.lines) << c.what;
        if (c.lines == 1) {
            EXPECT_EQ(parts(LiLinesGetFirst(rd->lines)), 2) << c.what;
        }
    }
}

TEST(DgnAttributes, SymbologyTable) {
    struct Case {
        // In the first row level 70 has no record, and the by-level values leave colour, style and
        // weight empty but set their "By Level" fields. By cell, style and weight come out as
        // plain numbers instead. The colour index is printed unsigned in both, as 4294967295 and
        // 4294967294. The third row holds ordinary values; its colour 16711680 is 0xFF0000, blue
        // in the high byte.
        uint32_t level, colour;
        int32_t style;
        uint32_t weight;
        std::vector<std::pair<const char *, const char *>> want;
    } cases[] = {
        {70, kOdDgColorByLevel, kOdDgLineStyleByLevel, kOdDgLineWeightByLevel,
         {{"Level ID", ""}, {"Color", ""}, {"Color index", "4294967295"}, {"Color by level", "Yes"},
          {"LineStyle By Level", "Yes"}, {"Line style", ""}, {"Weight By Level", "Yes"}, {"Line weight", ""}}},
        {2, kOdDgColorByCell, kOdDgLineStyleByCell, kOdDgLineWeightByCell,
         {{"Level ID", "2"}, {"Color by cell", "Yes"}, {"Color index", "4294967294"}, {"Line style", "2147483646"},
          {"Line weight", "4294967294"}, {"Graphics group", "12"}}},
        {3, 1, 3, 31, {{"Color", "16711680"}, {"Color index", "1"}, {"Line style", "3"}, {"Line weight", "31"}}},
    };
    for (const Case &c : cases) {
        OdDgDatabasePtr db = memoryDb();
        OdDgGraphicsElementPtr l = memLine(0, 1, c.level);
        l->setColorIndex(c.colour);
        l->setLineStyleEntryId(c.style);
        l->setLineWeight(c.weight);
        l->setGraphicsGroupEntryId(12);
        db->addElement(l);
        Context rd(false);
        vectorize(rd, db);
        ASSERT_EQ(iLiLinesGetCount(rd->lines), 1);
        // A row lists the fields it cares about, so a field left out of it, such as "Color" in the
        // by-cell row, is not checked.
        for (const auto &[name, value] : c.want)
            EXPECT_EQ(field(pViLFieldsGet(rd->lines), LiLinesGetFirst(rd->lines), name), value) << c.level << " " << name;
    }
}

TEST(DgnView, ShellsAreCleanedUpWhenTheElementEnds) {
    OdDgDatabasePtr db = memoryDb();
    db->addElement(OdDgGraphicsElementPtr(new OdRxObjectImpl<ShellElement>()));
    Context rd(false);
    // Render method 1 replaces the helper's default of 2 here. The net can be checked right after
    // the call because the clean-up belongs to the end of the element.
    vectorize(rd, db, 2, 1);
    ASSERT_EQ(iTrNetsGetCount(rd->trNets), 1);
    TrNet *net = TrNetsGetFirst(rd->trNets);
    // The close corners are merged, which leaves the second triangle degenerate.
    EXPECT_EQ(iTrNetGetTriangleCount(net), 1);
    // The element was given neither level nor colour, so the net shows what the defaults look
    // like: no level text, and colour index 0.
    EXPECT_EQ(field(pViNFieldsGet(rd->trNets), net, "Level ID"), "");
    EXPECT_EQ(field(pViNFieldsGet(rd->trNets), net, "Color index"), "0");
}

TEST(DgnDumper, TextRotationAndSixteenBitTexts) {
    // The length is given because the text contains zero bytes, and a string built from the bare
    // literal would end at the first one.
    std::string wide = dgnbuild::textBody(0, 0, 30, std::string("\xFF\xFD\xC6\x00\xD8\x00", 6));
    // The four bodies are written with 30 degrees. The labels with a backslash code or percent
    // signs must come through letter for letter, and for these two the expected rotation is 0; the
    // plain and the 16-bit text keep pi / 6.
    struct Case {
        std::string body;
        const char *label;
        double rotation;
    } cases[] = {{dgnbuild::textBody(0, 0, 30, "ab"), "ab", kOdPi / 6},
                 {dgnbuild::textBody(0, 0, 30, "a\\Ub"), "a\\Ub", 0},
                 {dgnbuild::textBody(0, 0, 30, "%%c5"), "%%c5", 0},
                 {wide, "\xC6\xD8", kOdPi / 6}};
    for (const Case &c : cases) {
        Context rd(false);
        ASSERT_EQ(readDgn(rd, dgnbuild::file({dgnfx::element(17, c.body)}, kHeader)), 1);
        ASSERT_EQ(iTeTextsGetCount(rd->texts), 1);
        TeText *t = TeTextsGetFirst(rd->texts);
        EXPECT_STREQ(sTeTextGetLabel(t), c.label);
        EXPECT_NEAR(dTeTextGetRotation(t), c.rotation, 1e-9) << c.label;
    }
}

TEST(DgnView, NoVisibleViewImportsNothing) {
    OdDgDatabasePtr db = memoryDb();
    // The group holds its members by a general pointer, so the view has to be cast back before its
    // flag can be changed.
    static_cast<OdDgView *>(db->activeViewGroup()->elements[0].get())->setVisibleFlag(false);
    db->addElement(memLine(0, 1));
    Context rd(false);
    vectorize(rd, db);
    EXPECT_EQ(iLiLinesGetCount(rd->lines), 0);
    // The second case removes the group altogether; the pass must cope with a null group and not
    // look for a view in it.
    db->setActiveViewGroup(OdDgViewGroupPtr());
    vectorize(rd, db);
    EXPECT_EQ(iLiLinesGetCount(rd->lines), 0);
}

// ---- Row 23 ------------------------------------------------------------------------------------

// Opens, reads and closes a design file through row 23.
void readRow23(Context &rd, const std::string &data) {
    const std::string path = rd.path("in.dgn");
    writeFile(path, data);
    // The ASSERT checks are allowed because the function returns nothing, but a failure leaves
    // this helper alone and the calling test goes on. That is why the callers check the counts
    // themselves.
    ASSERT_EQ(boOdaDwgOpen(rd, path.c_str(), "", 0), 1);
    ASSERT_EQ(boOdaDwgRead(rd), 1);
    EXPECT_EQ(boOdaDwgClose(rd), 1);
}

// Row 23 says what the decoder left out of a design file: a broken element, one of a kind
// it does not read, and where the file ends.
TEST(DgnRow23, SaysWhatTheDecoderLeftOut) {
    const std::string ln = line({{0, 0}, {1000, 0}}).bytes();
    Context rd(false);
    // The faults stand between two whole lines, so the count of two shows that the decoder goes on
    // after a bad shape and after a kind it does not read. The last 30 bytes are the start of a
    // third line.
    readRow23(rd, kHeader + ln + badShape() + dgnfx::element(23, "").bytes() + ln + ln.substr(0, 30));
    EXPECT_EQ(iLiLinesGetCount(rd->lines), 2);
    // The reported position is where the cut element begins: after the header, two lines, the bad
    // shape and 36 bytes for the element with the empty body.
    const std::string cutAt = std::to_string(kHeader.size() + 2 * ln.size() + badShape().size() + 36);
    // The three findings are joined in one message in a fixed order: the cut, the broken record,
    // then the kind that is not read.
    ASSERT_EQ(g_errors.size(), 1u);
    EXPECT_EQ(g_errors[0], "DWG/DXF import: the design file ends inside the element at byte " + cutAt +
                               "; what comes before is read; 1 record that cannot be read is left out (1 DGN element); "
                               "1 element of a kind the kit does not read (cones, B-spline surfaces, 3D surfaces and "
                               "solids, shared cells, multi-lines) is left out");
}

// The DWG/DXF row reads design files too: levels as layers, styles as line types, group
// and weight as "DGN" attributes, element numbers as handles, cells as block references.
TEST(DgnRow23, ReadsDesignFilesAsDrawings) {
    std::string grouped = line({{0, 0}, {2000, 0}}).lvl(3).sym(2, 4, 1).bytes();
    // The graphics group is the word at byte 28; the patch puts 7 there, which comes back below as
    // "DGN.GG". It is made on the bytes, so this line is added to the file as a string and not as
    // an element.
    grouped.replace(28, 2, w16(7));
    Element a = line({{0, 0}, {1000, 0}}).cx();
    Element b = line({{2000, 0}, {3000, 0}}).cx();
    // The order matters in two places: the two member lines must follow the cell header at once,
    // and the first element's number, 1, is the handle expected as "Acad_ID".
    const std::string data = kHeader + grouped +
                             multi(6, {{0, 0}, {1000, 0}, {1000, 1000}, {0, 0}}).lvl(4).bytes() +
                             cell2d("BOX", 0, 0, {a, b}).lvl(5).bytes() + a.bytes() + b.bytes() +
                             multi(22, {{1000, 2000}, {3000, 4000}}).bytes() +
                             dgnfx::element(33, std::string(20, '\0')).bytes() + dgnbuild::kEndOfDesign;
    Context rd(false);
    readRow23(rd, data);
    // The line, the closed shape, and the cell as one object of two parts.
    ASSERT_EQ(iLiLinesGetCount(rd->lines), 3);
    // The point string gives a point for each of its two vertices here, while row 24 makes one
    // point of such a string. The closed shape is likewise a line in this row and a polygon in the
    // other.
    EXPECT_EQ(iPoPointsGetCount(rd->points), 2);
    LiLine *l = LiLinesGetFirst(rd->lines);
    struct Want {
        const char *name, *value;
    } wants[] = {{"Layer", "3"}, {"Linetype", "DGNSTYLE1"}, {"Acad_ID", "1"}, {"DGN.GG", "7"}, {"DGN.WEIGHT", "4"}};
    for (const Want &w : wants) EXPECT_EQ(field(pViLFieldsGet(rd->lines), l, w.name), w.value) << w.name;
    LiLine *shape = LiLinesGetNext(rd->lines, l);
    // The shape has no style set, and style 0 is named "Continuous"; the first line's style 1
    // becomes "DGNSTYLE1".
    EXPECT_EQ(field(pViLFieldsGet(rd->lines), shape, "Linetype"), "Continuous");
    LiLine *cell = LiLinesGetNext(rd->lines, shape);
    EXPECT_EQ(parts(cell), 2);
    EXPECT_EQ(field(pViLFieldsGet(rd->lines), cell, "BlockRef"), "BOX");
}

// ---- GDAL's files --------------------------------------------------------------------------------

TEST(DgnGdal, A3dFileWithTwoViewsImportsEachElementOnce) {
    const std::string path = std::string(HV_TEST_FIXTURES) + "/dgn7/gdal_3d.dgn";
    OdDgDatabasePtr db = oddgReadFile(path);
    int visible = 0;
    for (const auto &v : db->activeViewGroup()->elements) visible += static_cast<OdDgView *>(v.get())->getVisibleFlag();
    // The test needs a file with two visible views. Drawing both would import each element twice,
    // and the comparison below would then be off by a factor of two.
    EXPECT_EQ(visible, 2);
    Context rd(false);
    ASSERT_EQ(readDgn(rd, readFile(path)), 1);
    // The sum can match the number of elements only because this file holds kinds that give one
    // object apiece in these three collections; points and nets are not counted.
    const int objects = iLiLinesGetCount(rd->lines) + iYgPolygonsGetCount(rd->polygons) + iTeTextsGetCount(rd->texts);
    EXPECT_EQ(objects, static_cast<int>(db->activeModel()->elements().size()));
}

TEST(DgnGdal, CoordinatesAndSymbologyAgree) {
    if (!haveOgrinfo()) GTEST_SKIP() << "ogrinfo not installed";
    for (const char *name : {"dgn7/gdal_2d.dgn", "dgn7/gdal_3d.dgn"}) {
        const std::string path = std::string(HV_TEST_FIXTURES) + "/" + name;
        std::vector<Feature> features = ogrFeatures(path);
        ASSERT_FALSE(features.empty());
        Context rd(false);
        // Millimetres per master unit 1000: coordinates as GDAL gives them.
        writeFile(rd.path("personal/hlv2cnv.ini"), "[Cnv_TEIGHADGN_Import]\nunitoverride=1\nunitfactor=1000\n");
        ASSERT_EQ(readDgn(rd, readFile(path)), 1);
        // Each collection has its own cursor. The features are walked in file order, and the type
        // picks the cursor to compare and move on, which works only while a collection keeps the
        // order of the file.
        LiLine *l = LiLinesGetFirst(rd->lines);
        YgPolygon *y = YgPolygonsGetFirst(rd->polygons);
        TeText *t = TeTextsGetFirst(rd->texts);
        for (const Feature &f : features) {
            const std::string type = f.fields.at("Type");
            ViFields *fields = nullptr;
            void *obj = nullptr;
            Point3d first{};
            // Type 17 is compared with the texts and types 6 and 14 with the polygons; whatever
            // else the files hold is expected among the lines.
            if (type == "17") {
                ASSERT_NE(t, nullptr);
                fields = pViTFieldsGet(rd->texts), obj = t;
                first = *pTeTextGetP(t);
                // The cursor moves on before the fields are compared, so the comparisons below
                // must use obj and first, which still belong to the current feature.
                t = TeTextsGetNext(rd->texts, t);
            } else if (type == "6" || type == "14") {
                ASSERT_NE(y, nullptr);
                fields = pViYFieldsGet(rd->polygons), obj = y;
                vLiElmGetP(y, LiElmGetFirst(y), &first);
                y = YgPolygonsGetNext(rd->polygons, y);
            } else {
                ASSERT_NE(l, nullptr);
                fields = pViLFieldsGet(rd->lines), obj = l;
                vLiElmGetP(l, LiElmGetFirst(l), &first);
                l = LiLinesGetNext(rd->lines, l);
            }
            EXPECT_EQ(field(fields, obj, "Color index"), f.fields.at("ColorIndex")) << name;
            EXPECT_EQ(field(fields, obj, "Line weight"), f.fields.at("Weight")) << name;
            EXPECT_EQ(field(fields, obj, "Line style"), f.fields.at("Style")) << name;
            EXPECT_EQ(field(fields, obj, "Graphics group"), f.fields.at("GraphicGroup")) << name;
            const std::string level = f.fields.at("Level");
            // Level 0 has no "Level ID" in the import, while GDAL writes it as "0"; the two are
            // made equal here.
            EXPECT_EQ(field(fields, obj, "Level ID"), level == "0" ? "" : level) << name;
            // PEN colour against "Color".
            const size_t at = f.style.find("c:#");
            if (at != std::string::npos) {
                // The six digits after the mark are red, green, blue, and the import keeps red in
                // the low byte. The outer bytes are therefore swapped: FF0000 becomes 0x0000FF,
                // expected as "255".
                unsigned rgb = static_cast<unsigned>(std::stoul(f.style.substr(at + 3, 6), nullptr, 16));
                unsigned colour = (rgb >> 16) + (rgb & 0xFF00) + ((rgb & 0xFF) << 16);
                EXPECT_EQ(field(fields, obj, "Color"), std::to_string(colour)) << name;
            }
            // The first coordinate of GDAL's geometry text.
            const std::string &g = f.geometry;
            // The search finds the first digit or minus sign and then goes back to the bracket
            // before it. In "POLYGON ((0 0,10 0" that is the second bracket, so the text that is
            // parsed begins with "0 0".
            size_t open = g.find_last_of('(', g.find_first_of("0123456789-"));
            std::istringstream in(g.substr(open + 1));
            double x = 0, yv = 0;
            in >> x >> yv;
            EXPECT_NEAR(first.x, x, 1e-6) << name << " " << g.substr(0, 60);
            EXPECT_NEAR(first.y, yv, 1e-6) << name;
        }
        // The three cursors must have run out together with the features; one left over would mean
        // that the import made an object GDAL does not know.
        EXPECT_EQ(l, nullptr);
        EXPECT_EQ(y, nullptr);
        EXPECT_EQ(t, nullptr);
    }
}

}  // namespace

// ---- What a review found against GDAL ------------------------------------------------------

// A 3D text written turned by 45 degrees (the quaternion as GDAL's writer and the element
// description give it) reads at 45 degrees; an arc turned the same way starts where the
// turn puts it.
TEST(DgnRead, ThreeDTurnsHaveTheWritersSign) {
    const std::string h = header(1, 1000, "m", true);
    Context rd(false);
    // Text and arc are turned by different angles, so a mistake in the sign shows up in both: the
    // text would read at -45 degrees and the arc would start below its centre.
    ASSERT_EQ(readDgn(rd, dgnbuild::file({dgnfx::element(17, dgnbuild::text3dBody(1000, 2000, 3000,
                                                                                    dgnbuild::quaternion(45), "Tekst")),
                                           dgnfx::element(16, dgnbuild::arc3dBody(0, 90, 1000, 1000,
                                                                                  dgnbuild::quaternion(90), 0, 0, 0))},
                                          h)),
              1);
    ASSERT_EQ(iTeTextsGetCount(rd->texts), 1);
    EXPECT_NEAR(dTeTextGetRotation(TeTextsGetFirst(rd->texts)), kOdPi / 4, 1e-6);
    ASSERT_EQ(iLiLinesGetCount(rd->lines), 1);
    Point3d start{};
    LiLine *arc = LiLinesGetFirst(rd->lines);
    vLiElmGetP(arc, LiElmGetFirst(arc), &start);
    // The arc's start angle 0 turned by 90 degrees: straight up from the centre.
    EXPECT_NEAR(start.x, 0, 1e-6);
    EXPECT_NEAR(start.y, 1, 1e-6);
}

// Every text of a text node, and every object of a cell read as one group, carries the
// element's attributes; a line of length 0 keeps its two vertices.
TEST(DgnRead, EveryObjectOfAnElementHasItsAttributes) {
    const Element t1 = dgnfx::element(17, dgnbuild::textBody(0, 0, 0, "one")).cx();
    const Element t2 = dgnfx::element(17, dgnbuild::textBody(0, 1000, 0, "two")).cx();
    // The header of the text node states the number of its members and their total length in
    // words, so both must be changed together with the list. The texts themselves have no level;
    // the 9 is set on the node alone.
    Element node = complexHeader(7, 2, words(t1) + words(t2));
    node.lvl(9);
    const Element cellLine = line({{0, 0}, {1000, 0}}).cx();
    const Element cellShape = multi(6, {{0, 0}, {1000, 0}, {1000, 1000}, {0, 0}}).cx();
    const Element cellText = dgnfx::element(17, dgnbuild::textBody(0, 0, 0, "in cell")).cx();
    // The cell mixes a line, a shape and a text, which land in three different collections; its
    // level 12 has to be put on the object in each of them.
    Element cell = cell2d("C", 0, 0, {cellLine, cellShape, cellText});
    cell.lvl(12);
    Context rd(false);
    // The members follow their header at once and in the order given to it. The line of length 0
    // stands last, outside both groups, with a level of its own.
    ASSERT_EQ(readDgn(rd, dgnbuild::file({node, t1, t2, cell, cellLine, cellShape, cellText,
                                          line({{5000, 5000}, {5000, 5000}}).lvl(3)},
                                         kHeader)),
              1);
    std::vector<std::string> textLevels;
    for (TeText *t = TeTextsGetFirst(rd->texts); t; t = TeTextsGetNext(rd->texts, t))
        textLevels.push_back(std::string(sTeTextGetLabel(t)) + " " + field(pViTFieldsGet(rd->texts), t, "Level ID"));
    // Label and level are compared as one text, which checks the order too: the node's texts come
    // first, then the one from the cell.
    EXPECT_EQ(textLevels, (std::vector<std::string>{"one 9", "two 9", "in cell 12"}));
    ASSERT_EQ(iYgPolygonsGetCount(rd->polygons), 1);
    EXPECT_EQ(field(pViYFieldsGet(rd->polygons), YgPolygonsGetFirst(rd->polygons), "Level ID"), "12");
    ASSERT_EQ(iLiLinesGetCount(rd->lines), 2);
    EXPECT_EQ(field(pViLFieldsGet(rd->lines), LiLinesGetFirst(rd->lines), "Level ID"), "12");
    LiLine *zero = LiLinesGetNext(rd->lines, LiLinesGetFirst(rd->lines));
    EXPECT_EQ(field(pViLFieldsGet(rd->lines), zero, "Level ID"), "3");
    ASSERT_NE(LiElmGetFirst(zero), nullptr);
    // Two equal vertices could be taken for one; different first and last elements show that both
    // were kept.
    EXPECT_NE(LiElmGetFirst(zero), LiElmGetLast(zero)) << "two vertices";
}

// A file cut inside an element keeps what came before and says so; a file of only its
// header, and elements the import does not take, are said in the read's one message.
TEST(DgnRead, CutFilesEmptyFilesAndKindsNotTakenAreSaid) {
    const std::string ln = line({{0, 0}, {1000, 0}}).bytes();
    // The text in said is a part of the expected message, and lines is how many lines survive. The
    // cut leaves 30 bytes of the second line, and the position reported is where that line begins.
    // In the third case two elements of different kinds are added up in one count.
    const struct {
        const char *what;
        std::string data;
        int lines;
        std::string said;
    } cases[] = {
        {"cut inside its second line", kHeader + ln + ln.substr(0, 30), 1,
         "the file ends inside the element at byte " + std::to_string(kHeader.size() + ln.size()) +
             "; what was read before it is kept"},
        {"only its header", dgnbuild::file({}, kHeader), 0, "the file holds no graphic elements"},
        {"a dimension and a cone", dgnbuild::file({dgnfx::element(33, ""), dgnfx::element(23, ""), line({{0, 0}, {1, 1}})}, kHeader),
         1, "2 elements of kinds the import does not take"},
        // A shape counting more vertices than it holds, between two lines: the others read.
        {"a bad vertex count", kHeader + ln + badShape() + ln + dgnbuild::kEndOfDesign, 2,
         "1 element that cannot be read was left out"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Context rd(false);
        // A cut file, an empty one and one with elements left out still count as a successful
        // read; what was lost is told by the message and not by the return value.
        ASSERT_EQ(readDgn(rd, c.data), 1);
        EXPECT_EQ(iLiLinesGetCount(rd->lines), c.lines);
        // One message per read is the rule, whatever was found. It must begin with the row and the
        // file's path, and the case's own text may stand anywhere after that.
        ASSERT_EQ(g_errors.size(), 1u);
        EXPECT_EQ(g_errors[0].rfind("DGN (ODA): " + rd.path("in.dgn") + ": ", 0), 0u) << g_errors[0];
        EXPECT_NE(g_errors[0].find(c.said), std::string::npos) << g_errors[0];
    }
}
