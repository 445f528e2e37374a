// The CAD kit's DXF loader and the drawing of what it reads: entity kinds in R12 and
// R2018, OCS, handles, code pages, refusals, skipped records and cut files, shells and
// transforms.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "tests/platform/cadkit/kit_fixtures.h"

namespace {

using kitfx::Recorder;

// A DXF text from (code, value) pairs.
std::string dxf(std::initializer_list<std::pair<int, std::string>> groups) {
    std::string s;
    for (const auto &[c, v] : groups) s += std::to_string(c) + "\n" + v + "\n";
    return s;
}

std::string entities(const std::string &body, const std::string &version = "AC1009") {
    return dxf({{0, "SECTION"}, {2, "HEADER"}, {9, "$ACADVER"}, {1, version}, {0, "ENDSEC"}, {0, "SECTION"}, {2, "ENTITIES"}}) +
           body + dxf({{0, "ENDSEC"}, {0, "EOF"}});
}

std::vector<std::string> classesOf(OdDbDatabase *db) {
    std::vector<std::string> out;
    for (const OdDbObjectId &id : db->modelSpace()->entities()) out.push_back(id.openObject()->isA()->name());
    return out;
}

TEST(DxfLoader, ReadsEveryEntityKindInBothReleases) {
    KITFX_REQUIRE();
    struct Case {
        const char *file;
        std::vector<std::string> classes;
    };
    const std::vector<std::string> common = {"AcDbLine", "AcDbPoint", "AcDbCircle", "AcDbArc", "AcDbText",
                                             "AcDb2dPolyline", "AcDb3dPolyline", "AcDbPolyFaceMesh", "AcDbPolygonMesh",
                                             "AcDbTrace", "AcDbTraceEntity", "AcDbFace", "AcDbBlockReference", "AcDbLine"};
    std::vector<std::string> r2018 = common;
    for (const char *c : {"AcDbPolyline", "AcDbEllipse", "AcDbSpline", "AcDbMText", "AcDbHatch", "AcDbSubDMesh", "AcDbSpline"})
        r2018.push_back(c);
    // Binary files (group codes of one byte in R12, two later) load as their ASCII
    // twins: the same entities, handles and layers, drawn over the same extents.
    for (const Case &c : {Case{"kinds_r12.dxf", common}, Case{"kinds_r2018.dxf", r2018},
                          Case{"kinds_r12_binary.dxf", common}, Case{"kinds_r2018_binary.dxf", r2018}}) {
        SCOPED_TRACE(c.file);
        OdDbDatabasePtr db = odDxfReadFile(kitfx::path(c.file));
        const std::string name(c.file);
        if (name.find("_binary") != std::string::npos) {
            OdDbDatabasePtr twin = odDxfReadFile(kitfx::path(name.substr(0, name.find("_binary")) + ".dxf"));
            const auto &mine = db->modelSpace()->entities(), &theirs = twin->modelSpace()->entities();
            ASSERT_EQ(mine.size(), theirs.size());
            for (size_t i = 0; i < mine.size(); ++i) {
                auto *a = static_cast<OdDbEntity *>(mine[i].openObject()), *b = static_cast<OdDbEntity *>(theirs[i].openObject());
                EXPECT_EQ(a->getDbHandle().value(), b->getDbHandle().value());
                EXPECT_EQ(a->layer(), b->layer());
                OdGeExtents3d ea, eb;
                ASSERT_EQ(a->getGeomExtents(ea), b->getGeomExtents(eb));
                EXPECT_NEAR(ea.minPoint().distanceTo(eb.minPoint()), 0, 1e-9) << i;
                EXPECT_NEAR(ea.maxPoint().distanceTo(eb.maxPoint()), 0, 1e-9) << i;
            }
            EXPECT_TRUE(db->loadReport().empty());
        }
        EXPECT_EQ(classesOf(db.get()), c.classes);
        EXPECT_EQ(db->getINSUNITS(), c.classes.size() == common.size() ? 0 : 6);  // R12 has no INSUNITS
        auto *walls = odCast<OdDbLayerTableRecord>(db->layerTable()->getAt(L"walls").openObject());
        ASSERT_NE(walls, nullptr);
        EXPECT_EQ(walls->color().colorIndex(), 3);
        auto *offl = odCast<OdDbLayerTableRecord>(db->layerTable()->getAt(L"OFFL").openObject());
        ASSERT_NE(offl, nullptr);
        EXPECT_TRUE(offl->isOff());
        // Every entity has a distinct handle, R12 ones too (given from $HANDSEED on).
        std::set<OdUInt64> handles;
        for (const OdDbObjectId &id : db->modelSpace()->entities()) handles.insert(id.openObject()->getDbHandle().value());
        EXPECT_EQ(handles.size(), db->modelSpace()->entities().size());
        EXPECT_EQ(handles.count(0), 0u);
        // The reference carries its attribute and its block.
        auto *ref = odCast<OdDbBlockReference>(db->modelSpace()->entities()[12].openObject());
        ASSERT_NE(ref, nullptr);
        ASSERT_EQ(ref->attributes().size(), 1u);
        auto *att = odCast<OdDbAttribute>(ref->attributes()[0].openObject());
        EXPECT_EQ(att->getTag().ansi(), "TAG1");
        EXPECT_EQ(att->textString().ansi(), "V1");
        EXPECT_EQ(static_cast<OdDbSymbolTableRecord *>(ref->blockTableRecord().openObject())->getName().ansi(), "B1");
    }
}

TEST(DxfLoader, DrawsEachKindAsItsPrimitives) {
    KITFX_REQUIRE();
    OdDbDatabasePtr db = odDxfReadFile(kitfx::path("kinds_r2018.dxf"));
    Recorder wire;
    kitfx::drawAll(db.get(), wire, 1);
    // The line on the off layer is not drawn; the reference draws its line, its
    // attribute (not the definition) where the attribute stands.
    int texts = wire.count("text");
    EXPECT_EQ(texts, 1 + 1 + 2);  // TEXT, ATTRIB, two MTEXT lines
    std::vector<std::wstring> labels;
    for (const auto &p : wire.prims)
        if (p.kind == "text") labels.push_back(p.text);
    EXPECT_EQ(labels, (std::vector<std::wstring>{L"Hello", L"V1", L"Line1", L"Line2"}));
    for (const auto &p : wire.prims)
        for (const auto &q : p.points) EXPECT_FALSE(q.y == -10 && p.kind == "polyline") << "off layer drawn";
    EXPECT_EQ(wire.count("circle"), 1);
    EXPECT_GE(wire.count("arc"), 2);  // ARC and the LWPOLYLINE bulge
    EXPECT_EQ(wire.count("triangle"), 0);
    // Shaded: the polyface (2 triangles), the 3 x 3 mesh (8), the 3DFACE (1) and the
    // MESH (2) come back as triangles.
    Recorder shaded;
    kitfx::drawAll(db.get(), shaded, 3);
    EXPECT_EQ(shaded.count("triangle"), 2 + 8 + 1 + 2);
}

// Arc length and jogged radius dimensions draw their block as a DIMENSION does; one whose
// block is missing draws nothing and says so (its group 70 of its own data is no type).
TEST(DxfLoader, ArcAndLargeRadialDimensionsDrawTheirBlock) {
    auto dimension = [](const char *kind, const char *block) {
        return dxf({{0, kind}, {100, "AcDbDimension"}, {2, block}, {10, "5"}, {20, "5"}, {70, "5"}, {42, "7.85"},
                    {100, "AcDbArcDimension"}, {13, "0"}, {14, "10"}, {15, "5"}, {70, "0"}});
    };
    const std::string text =
        dxf({{0, "SECTION"}, {2, "HEADER"}, {9, "$ACADVER"}, {1, "AC1018"}, {0, "ENDSEC"}, {0, "SECTION"}, {2, "BLOCKS"},
             {0, "BLOCK"}, {2, "*D1"}, {10, "0"}, {20, "0"}, {0, "LINE"}, {10, "0"}, {20, "0"}, {11, "10"}, {21, "0"},
             {0, "ENDBLK"}, {0, "ENDSEC"}, {0, "SECTION"}, {2, "ENTITIES"}}) +
        dimension("ARC_DIMENSION", "*D1") + dimension("LARGE_RADIAL_DIMENSION", "*D1") +
        dimension("ARC_DIMENSION", "*D9") + dxf({{0, "ENDSEC"}, {0, "EOF"}});
    OdDbDatabasePtr db = odDxfReadBuffer(text, "dims.dxf");
    EXPECT_TRUE(db->loadReport().empty());
    const auto &ids = db->modelSpace()->entities();
    ASSERT_EQ(ids.size(), 3u);
    const int kinds[] = {OdDbDimension::kArcLength, OdDbDimension::kLargeRadial, OdDbDimension::kArcLength};
    const char *notDrawn[] = {"", "", "ARC_DIMENSION"};
    for (size_t i = 0; i < 3; ++i) {
        auto *dim = odCast<OdDbDimension>(ids[i].openObject());
        ASSERT_NE(dim, nullptr) << i;
        EXPECT_EQ(dim->type, kinds[i]) << i;
        EXPECT_EQ(dim->notDrawnKind(), notDrawn[i]) << i;
    }
    Recorder rec;
    kitfx::drawAll(db.get(), rec);
    ASSERT_EQ(rec.prims.size(), 2u);
    for (const auto &p : rec.prims) {
        EXPECT_EQ(p.kind, "polyline");
        ASSERT_EQ(p.points.size(), 2u);
        EXPECT_EQ(p.points[1].x, 10);
    }
}

// An LWPOLYLINE keeps a bulge wherever it stands (the first vertex's too) and whatever
// widths stand beside it: straight runs and arcs come in the polyline's order.
TEST(DxfLoader, LwPolylineBulgesDrawWhereverTheyStand) {
    struct Group {
        int vertex, code;
        const char *value;
    };
    struct Case {
        std::vector<Group> after;  // groups after a vertex's point
        std::vector<std::string> kinds;
    };
    const std::vector<Case> cases = {
        {{}, {"polyline"}},
        {{{0, 42, "1"}}, {"arc", "polyline"}},
        {{{1, 42, "-0.5"}}, {"polyline", "arc", "polyline"}},
        {{{0, 40, "2"}, {2, 42, "1"}}, {"polyline", "arc"}},
        {{{0, 42, "1"}, {2, 41, "2"}}, {"arc", "polyline"}},
    };
    const double xy[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (const Case &c : cases) {
        std::string body = dxf({{0, "LWPOLYLINE"}, {8, "0"}, {90, "4"}, {70, "0"}});
        for (int v = 0; v < 4; ++v) {
            body += dxf({{10, std::to_string(xy[v][0])}, {20, std::to_string(xy[v][1])}});
            for (const Group &g : c.after)
                if (g.vertex == v) body += dxf({{g.code, g.value}});
        }
        OdDbDatabasePtr db = odDxfReadBuffer(entities(body, "AC1015"), "t");
        Recorder wire;
        kitfx::drawAll(db.get(), wire, 1);
        std::vector<std::string> kinds;
        for (const auto &p : wire.prims) kinds.push_back(p.kind);
        EXPECT_EQ(kinds, c.kinds) << body;
        // A straight one passes its vertices as they stand.
        std::set<std::pair<double, double>> drawn;
        for (const auto &p : wire.prims)
            for (const auto &q : p.points) drawn.insert({q.x, q.y});
        if (c.kinds.size() == 1) {
            for (const auto &v : xy) EXPECT_TRUE(drawn.count({v[0], v[1]})) << v[0] << " " << v[1];
        }
    }
}

// Coordinates read as the full conversion reads them, bit for bit, whatever their form.
TEST(DxfLoader, NumbersReadExactlyInEveryForm) {
    const char *const values[] = {"0.1",     "-0.0",     "1.",        ".5",        "+1.5",  " 2.5 ",  "6603798.108",
                                  "0.30000000000000004", "9007199254740993", "123456789012345678901", "1e5",
                                  "-2.5E-3", "0.0000000000000000000001", "00000000000000000000001.25"};
    for (const char *v : values) {
        OdDbDatabasePtr db = odDxfReadBuffer(
            entities(dxf({{0, "LINE"}, {8, "0"}, {10, v}, {20, "0"}, {30, "0"}, {11, "1"}, {21, "1"}, {31, "0"}})), "t");
        ASSERT_EQ(db->modelSpace()->entities().size(), 1u) << v;
        auto *line = odCast<OdDbLine>(db->modelSpace()->entities()[0].openObject());
        ASSERT_NE(line, nullptr);
        std::string_view t(v);
        while (t.front() == ' ') t.remove_prefix(1);
        while (t.back() == ' ') t.remove_suffix(1);
        if (t.front() == '+') t.remove_prefix(1);
        double expected = 0;
        std::from_chars(t.data(), t.data() + t.size(), expected);
        EXPECT_EQ(line->start.x, expected) << v;
        EXPECT_EQ(std::signbit(line->start.x), std::signbit(expected)) << v;
    }
}

// A multiline draws its lines and a wipeout its boundary where ezdxf draws them;
// infinite lines draw nothing and say so.
TEST(DxfLoader, AnnotationsDrawWhereEzdxfDoes) {
    KITFX_REQUIRE();
    OdDbDatabasePtr db = odDxfReadFile(kitfx::path("annotations.dxf"));
    std::vector<std::string> notDrawn;
    for (const OdDbObjectId &id : db->modelSpace()->entities())
        notDrawn.push_back(static_cast<OdDbEntity *>(id.openObject())->notDrawnKind());
    EXPECT_EQ(notDrawn, (std::vector<std::string>{"", "", "XLINE", "RAY"}));
    Recorder wire;
    kitfx::drawAll(db.get(), wire, 1);
    ASSERT_EQ(wire.count("polyline"), 3);  // two multiline elements and the wipeout
    // Each of ezdxf's segments joins two neighbours of one of our polylines.
    for (const auto &seg : kitfx::facts("mline")) {
        bool found = false;
        for (const auto &p : wire.prims)
            for (size_t i = 0; i + 1 < p.points.size(); ++i)
                found = found || (p.points[i].distanceTo({seg[0], seg[1], 0}) < 1e-9 &&
                                  p.points[i + 1].distanceTo({seg[2], seg[3], 0}) < 1e-9);
        EXPECT_TRUE(found) << seg[0] << " " << seg[1] << " " << seg[2] << " " << seg[3];
    }
    const auto boundary = kitfx::facts("wipeout");
    const auto &last = wire.prims.back().points;
    ASSERT_EQ(last.size(), boundary.size());
    for (size_t i = 0; i < last.size(); ++i) EXPECT_LT(last[i].distanceTo({boundary[i][0], boundary[i][1], 0}), 1e-9);
}

TEST(DxfLoader, ClosedPolygonMeshesWrapAround) {
    // A 3 x 3 polygon mesh; flag 1 closes it in M (its rows of vertices wrap), flag 32 in N.
    std::string body = dxf({{0, "POLYLINE"}, {8, "0"}, {66, "1"}, {10, "0"}, {20, "0"}, {30, "0"}, {70, "FLAGS"}, {71, "3"}, {72, "3"}});
    for (int m = 0; m < 3; ++m)
        for (int n = 0; n < 3; ++n)
            body += dxf({{0, "VERTEX"}, {8, "0"}, {10, std::to_string(n)}, {20, std::to_string(m)}, {30, "0"}, {70, "64"}});
    body += dxf({{0, "SEQEND"}, {8, "0"}});
    struct Case {
        int flags;
        size_t rowLines, rowPoints, colLines, colPoints;
        int triangles;
    } cases[] = {
        {16, 3, 3, 3, 3, 8},
        {16 | 1, 3, 3, 3, 4, 12},
        {16 | 32, 3, 4, 3, 3, 12},
        {16 | 1 | 32, 3, 4, 3, 4, 18},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.flags);
        std::string data = body;
        data.replace(data.find("FLAGS"), 5, std::to_string(c.flags));
        OdDbDatabasePtr db = odDxfReadBuffer(entities(data), "t");
        Recorder wire;
        kitfx::drawAll(db.get(), wire, 1);
        ASSERT_EQ(wire.prims.size(), c.rowLines + c.colLines);
        for (size_t k = 0; k < wire.prims.size(); ++k) {
            const auto &pts = wire.prims[k].points;
            bool row = k < c.rowLines;
            EXPECT_EQ(pts.size(), row ? c.rowPoints : c.colPoints) << k;
            if (pts.size() == 4) {
                EXPECT_TRUE(pts.front() == pts.back()) << "closed line " << k;
            }
        }
        Recorder shaded;
        kitfx::drawAll(db.get(), shaded, 3);
        EXPECT_EQ(shaded.count("triangle"), c.triangles);
    }
}

TEST(DxfLoader, ExtrusionsBecomeWorldGeometry) {
    KITFX_REQUIRE();
    OdDbDatabasePtr db = odDxfReadFile(kitfx::path("extrusion.dxf"));
    Recorder rec;
    kitfx::drawAll(db.get(), rec);
    ASSERT_EQ(rec.prims.size(), 3u);
    // OCS (5, 0) under normal (0, 0, -1) is world (-5, 0).
    EXPECT_NEAR(rec.prims[0].points[0].x, -5, 1e-12);
    EXPECT_NEAR(rec.prims[0].normal.z, -1, 1e-12);
    // The arc from 0 to 90 degrees in the mirrored plane runs from (-1, 0) to (0, 1).
    EXPECT_NEAR(rec.prims[1].points[1].x, -1, 1e-12);
    EXPECT_NEAR(rec.prims[1].points[2].y, 1, 1e-12);
    EXPECT_NEAR(rec.prims[2].normal.y, 1, 1e-12);
}

TEST(DxfLoader, ReferencesNestMirrorAndRepeat) {
    KITFX_REQUIRE();
    OdDbDatabasePtr db = odDxfReadFile(kitfx::path("nested.dxf"));
    Recorder rec;
    kitfx::drawAll(db.get(), rec);
    std::vector<Recorder::Prim> circles, ellipses;
    for (const auto &p : rec.prims)
        if (p.kind == "circle") circles.push_back(p);
    // OUTER at 100 (circle at 105), mirrored OUTER at 200 (circle at 195, normal
    // turned), and 2 x 3 cells of INNER at 400.
    ASSERT_EQ(circles.size(), 2u + 6u);
    EXPECT_NEAR(circles[0].points[0].x, 105, 1e-9);
    EXPECT_NEAR(circles[1].points[0].x, 195, 1e-9);
    EXPECT_NEAR(circles[1].normal.z, -1, 1e-12);
    EXPECT_NEAR(circles[7].points[0].x, 410, 1e-9);
    EXPECT_NEAR(circles[7].points[0].y, 40, 1e-9);
    // The non-uniform INNER at 300 comes as a tessellated ellipse 2 wide and 1 high.
    double maxX = -1e9, maxY = -1e9;
    for (const auto &p : rec.prims)
        if (p.kind == "polyline") {
            for (const auto &q : p.points) {
                if (q.x > 290 && q.x < 310) maxX = std::max(maxX, q.x), maxY = std::max(maxY, q.y);
            }
        }
    EXPECT_NEAR(maxX, 302, 1e-3);
    EXPECT_NEAR(maxY, 1, 1e-3);
}

TEST(DxfLoader, TextBeforeR2007IsAnsiAfterIsUtf8) {
    const std::string text = std::string("\xD8y \\U+00C5");
    struct Case {
        const char *version;
        std::string raw;
    } cases[] = {{"AC1015", text}, {"AC1021", "\xC3\x98y \\U+00C5"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.version);
        OdDbDatabasePtr db = odDxfReadBuffer(
            entities(dxf({{0, "TEXT"}, {8, "0"}, {10, "1"}, {20, "2"}, {30, "0"}, {40, "1"}, {1, c.raw}}), c.version), "t");
        auto *t = odCast<OdDbText>(db->modelSpace()->entities()[0].openObject());
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->textString().ansi(), "\xD8y \xC5");
    }
    // A path's 1252 bytes survive the string round trip; other characters become '?'.
    EXPECT_EQ(OdString("C:\\m\xE5l\\a.dxf", kOdCodePage1252).ansi(), "C:\\m\xE5l\\a.dxf");
    EXPECT_EQ(OdString(L"\x4E2D").ansi(), "?");
}

// A 2018 file repeats an MTEXT's position, height and direction for its columns after
// "101 Embedded Object"; a line end written as "^J" breaks the line as \P does.
TEST(DxfLoader, MTextTakesItsOwnPlaceAndBreaksAtLineEnds) {
    OdDbDatabasePtr db = odDxfReadBuffer(
        entities(dxf({{0, "MTEXT"}, {8, "0"}, {10, "1"}, {20, "2"}, {30, "3"}, {40, "2.5"}, {1, "a^Jb\\Pc^M^Jd"},
                      {50, "90"}, {101, "Embedded Object"}, {70, "1"}, {10, "9"}, {20, "9"}, {30, "0"},
                      {11, "100000"}, {21, "2000000"}, {31, "0"}, {40, "100"}, {1001, "APP"}, {1000, "x"}}),
                 "AC1032"),
        "t");
    auto *m = odCast<OdDbMText>(db->modelSpace()->entities()[0].openObject());
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->location, OdGePoint3d(1, 2, 3));
    EXPECT_DOUBLE_EQ(m->height, 2.5);
    EXPECT_NEAR(m->direction.x, 0, 1e-12);
    EXPECT_NEAR(m->direction.y, 1, 1e-12);
    EXPECT_EQ(m->plainLines(), (std::vector<std::wstring>{L"a", L"b", L"c", L"d"}));
    ASSERT_FALSE(m->xData().isNull());  // extended data after the repeated groups is still read
}

TEST(DxfLoader, RefusesForeignFilesByName) {
    struct Case {
        std::string data;
        OdResult code;
        const char *says;
    } cases[] = {
        {std::string("AC1009\0\0\0\0", 10), eDwgNotSupported, "AC1009"},
        {std::string("\x08\x09\xFE\x02", 4) + std::string(20, '\0'), eDgnNotSupported, "DGN version 7"},
        {std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + "xx", eDgnNotSupported, "OLE"},
        {"hello world\n", eNotADrawing, "Not a drawing"},
        {"AutoCAD Binary DXF\r\nxx", eMalformedDxf, "binary DXF sentinel is broken"},
    };
    for (const Case &c : cases) {
        try {
            odDxfReadBuffer(c.data, "x");
            ADD_FAILURE() << c.says;
        } catch (const OdError &e) {
            EXPECT_EQ(e.code(), c.code);
            EXPECT_NE(e.description().ansi().find(c.says), std::string::npos) << e.description().ansi();
        }
    }
}

// A record that cannot be read is left out with its reason, a file cut short keeps what
// came before the cut, and only a broken structure refuses the file.
TEST(DxfLoader, BadRecordsAreSkippedAndCutsKeepWhatCameBefore) {
    const std::string line = dxf({{0, "LINE"}, {10, "0"}, {20, "0"}, {11, "1"}, {21, "1"}});
    const std::string head = dxf({{0, "SECTION"}, {2, "ENTITIES"}});
    const std::string tail = dxf({{0, "ENDSEC"}, {0, "EOF"}});
    // Binary groups: a code of two bytes, then a text with its zero or a double.
    const auto code = [](int c) { return std::string{static_cast<char>(c & 255), static_cast<char>(c >> 8)}; };
    const auto text = [&](int c, const char *v) { return code(c) + v + std::string(1, '\0'); };
    const auto real = [&](int c, double v) {
        std::string bytes(8, '\0');
        std::memcpy(bytes.data(), &v, 8);
        return code(c) + bytes;
    };
    const std::string binLine = text(0, "LINE") + real(10, 0) + real(20, 0) + real(11, 1) + real(21, 1);
    const std::string binHead = std::string("AutoCAD Binary DXF\r\n\x1a\0", 22) + text(0, "SECTION") + text(2, "ENTITIES");
    struct Case {
        std::string data;
        const char *refused;  // the error's text, or null when the file loads
        size_t kept;
        const char *report;   // in the load report's reasons or cut
    } cases[] = {
        {head + "x1\nLINE\n" + tail, "line 5: bad group code 'x1'", 0, ""},
        {head + dxf({{0, "LINE"}, {10, "1,5"}}) + line + tail, nullptr, 1,
         "LINE: line 5: the value '1,5' of group 10 at line 8 is no number"},
        {head + line + dxf({{0, "LINE"}, {10, "1"}}), nullptr, 1,
         "the drawing ends inside the ENTITIES section after 1 entity (line 19: inside LINE)"},
        // The entity the data ends in is left out.
        {head + line + "10\n", nullptr, 0, "after 0 entities (line 15: group code 10 has no value)"},
        {head, nullptr, 0, "the drawing ends inside the ENTITIES section after 0 entities"},
        {head + dxf({{0, "LWPOLYLINE"}, {90, "3"}, {10, "0"}, {20, "0"}}) + line + tail, nullptr, 1,
         "LWPOLYLINE: line 5: its vertex count 3 disagrees with 1 vertices"},
        {head + dxf({{0, "HATCH"}, {91, "1000000000"}, {92, "2"}}) + line + tail, nullptr, 1,
         "its loop count 1000000000 exceeds its data"},
        {head + dxf({{0, "LINE"}, {5, "A"}}) + dxf({{0, "LINE"}, {5, "a"}}) + line + tail, nullptr, 2,
         "LINE: line 9: its handle A is used twice"},
        {head + dxf({{0, "SPLINE"}, {71, "3"}, {72, "8"}, {73, "4"}, {10, "0"}, {20, "0"}, {10, "1"}, {20, "1"},
                     {10, "2"}, {20, "0"}, {10, "3"}, {20, "1"}}) + line + tail,
         nullptr, 1, "SPLINE: line 5: its counts (8 knots, 4 control points, -1 fit points) disagree with its data (0, 4, 0)"},
        // Left without their end markers, a POLYLINE ends at the next record and a BLOCK
        // at the section's end.
        {head + dxf({{0, "POLYLINE"}, {70, "0"}, {0, "VERTEX"}, {10, "0"}, {20, "0"}}) + line + tail, nullptr, 2, ""},
        {dxf({{0, "SECTION"}, {2, "BLOCKS"}, {0, "BLOCK"}, {2, "B"}}) + line + dxf({{0, "ENDSEC"}}) + head + line + tail,
         nullptr, 1, ""},
        // Binary: a group code that is none, or data cut inside a number, keeps what
        // came before.
        {binHead + binLine + text(0, "LINE") + code(4000) + "xx", nullptr, 1, "(byte 97: bad group code 4000)"},
        {binHead + binLine + binLine.substr(0, 20), nullptr, 1, "(byte 107: the data ends inside a group)"},
        // Some writers leave out the "0 SECTION" before a section's name.
        {dxf({{0, "SECTION"}, {2, "TABLES"}, {0, "ENDSEC"}, {2, "ENTITIES"}}) + line + tail, nullptr, 1, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.data);
        OdDbDatabasePtr db;
        try {
            db = odDxfReadBuffer(c.data, "t");
        } catch (const OdError &e) {
            ASSERT_NE(c.refused, nullptr) << e.description().ansi();
            EXPECT_NE(e.description().ansi().find(c.refused), std::string::npos) << e.description().ansi();
            continue;
        }
        ASSERT_EQ(c.refused, nullptr);
        EXPECT_EQ(db->modelSpace()->entities().size(), c.kept);
        const OdDbLoadReport &report = db->loadReport();
        std::string said = report.cut();
        for (const std::string &r : report.reasons()) said += "|" + r;
        EXPECT_NE(said.find(c.report), std::string::npos) << said;
        if (!*c.report) {
            EXPECT_TRUE(report.empty()) << said;
        }
    }
}

TEST(DxfLoader, R12WithoutHandlesCountsFromHandseed) {
    std::string body = dxf({{0, "LINE"}, {10, "0"}, {20, "0"}, {11, "1"}, {21, "1"}, {0, "LINE"}, {10, "0"}, {20, "0"}, {11, "2"}, {21, "2"}});
    std::string data = dxf({{0, "SECTION"}, {2, "HEADER"}, {9, "$HANDSEED"}, {5, "2A"}, {0, "ENDSEC"}, {0, "SECTION"}, {2, "ENTITIES"}}) +
                       body + dxf({{0, "ENDSEC"}, {0, "EOF"}});
    OdDbDatabasePtr db = odDxfReadBuffer(data, "t");
    EXPECT_EQ(db->modelSpace()->entities()[0].openObject()->getDbHandle().ascii(), "2A");
    EXPECT_EQ(db->modelSpace()->entities()[1].openObject()->getDbHandle().ascii(), "2B");
}

// ACIS data in a 2000 DXF: SAT lines coded as 159 minus each printable letter, then
// the file's "^" escapes (a coded "A" is "^", written "^ "). Version 1.x (R14) has a
// header of one line and writes an edge's sense as 0 or 1; later versions have three
// header lines and sense words. Each region is a reversed three-quarter arc of the unit
// circle from (0,1) to (1,0) and the chord between them.
TEST(DxfLoader, AcisRegionsOfOldAndNewVersionsDrawTheirEdges) {
    const std::string records106 =
        "body $-1 $-1 $-1 $-1 #\n"
        "edge $-1 $2 $3 $-1 $6 1 #\n"
        "vertex $-1 $1 $4 #\nvertex $-1 $1 $5 #\n"
        "point $-1 1 0 0 #\npoint $-1 0 1 0 #\n"
        "ellipse-curve $-1 0 0 0 0 0 1 1 0 0 1 I I #\n"
        "edge $-1 $2 $3 $-1 $8 0 #\n"
        "straight-curve $-1 1 0 0 -1 1 0 I I #\n";
    const std::string records400 =
        "body $-1 $-1 $-1 $-1 #\n"
        "edge $-1 $2 $3 $-1 $6 reversed #\n"
        "vertex $-1 $1 $4 #\nvertex $-1 $1 $5 #\n"
        "point $-1 1 0 0 #\npoint $-1 0 1 0 #\n"
        "ellipse-curve $-1 0 0 0 0 0 1 1 0 0 1 I I #\n"
        "edge $-1 $2 $3 $-1 $8 forward #\n"
        "straight-curve $-1 1 0 0 -1 1 0 I I #\n";
    const std::string sats[] = {
        "106 9 1 0         \n" + records106 + "End-of-ACIS-data",
        "400 9 1 0\n16 Autodesk AutoCAD 19 ASM 223.0.1.1930 NT 24 Tue Dec  2 10:27:20 2025\n"
        "25.4 9.9999999999999995e-07 1e-10\n" + records400 + "End-of-ACIS-data"};
    for (const std::string &sat : sats) {
        SCOPED_TRACE(sat.substr(0, 3));
        std::string body = dxf({{0, "REGION"}, {5, "2F"}, {8, "0"}, {70, "1"}});
        size_t from = 0;
        while (from < sat.size()) {
            const size_t end = std::min(sat.find('\n', from), sat.size());
            std::string coded;
            for (char c : sat.substr(from, end - from)) {
                const char k = c >= 33 && c <= 126 ? static_cast<char>(159 - c) : c;
                coded += k == '^' ? std::string("^ ") : std::string(1, k);
            }
            body += dxf({{1, coded}});
            from = end + 1;
        }
        OdDbDatabasePtr db = odDxfReadBuffer(entities(body, "AC1015"), "t");
        ASSERT_EQ(db->modelSpace()->entities().size(), 1u);
        auto *region = odCast<OdDbModelerGeometry>(db->modelSpace()->entities()[0].openObject());
        ASSERT_NE(region, nullptr);
        EXPECT_EQ(region->acis, sat);
        EXPECT_EQ(region->notDrawnKind(), "");
        Recorder wire;
        kitfx::drawAll(db.get(), wire, 1);
        ASSERT_EQ(wire.count("polyline"), 2);
        const auto &arc = wire.prims[0].points, &chord = wire.prims[1].points;
        ASSERT_GT(arc.size(), 8u);
        EXPECT_NEAR(arc.front().distanceTo({0, 1, 0}), 0, 1e-9);
        EXPECT_NEAR(arc.back().distanceTo({1, 0, 0}), 0, 1e-9);
        double left = 0, bottom = 0;  // the long way round passes (-1,0) and (0,-1)
        for (const OdGePoint3d &p : arc) {
            EXPECT_NEAR(p.distanceTo(OdGePoint3d()), 1, 1e-9);
            left = std::min(left, p.x);
            bottom = std::min(bottom, p.y);
        }
        EXPECT_LT(left, -0.99);
        EXPECT_LT(bottom, -0.99);
        ASSERT_EQ(chord.size(), 2u);
        EXPECT_NEAR(chord[0].distanceTo({1, 0, 0}) + chord[1].distanceTo({0, 1, 0}), 0, 1e-12);
    }
}

}  // namespace
