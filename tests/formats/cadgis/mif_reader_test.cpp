// Reading MIF/MID pairs: the object keywords with their parameter lines, rows kept in
// step with objects, header forms, heights, the read extent, the file extent and the
// scan; a hand-written pair compared with ogrinfo.
#include "mapinfo_test_util.h"

#include <functional>
#include <limits>
#include <numbers>

#include "core/filter.h"

using namespace mapinfo_test;

namespace {

// A pair in the context's folder: the header (comma-delimited, the columns given as
// definition lines) and the objects, and the .mid rows. Returns the .mif path.
std::string writePair(const Context &ctx, const std::string &columns, const std::string &objects,
                      const std::string &rows, const std::string &name = "t") {
    int n = 0;
    for (char c : columns) n += c == '\n';
    writeFile(ctx.path(name + ".mif"), "Version 300\r\nCharset \"WindowsLatin1\"\r\nDelimiter \",\"\r\nColumns " +
                                           std::to_string(n) + "\r\n" + columns + "Data\r\n\r\n" + objects);
    writeFile(ctx.path(name + ".mid"), rows);
    return ctx.path(name + ".mif");
}

const char *const kIdColumn = "  ID Integer\n";

// The ID values of a collection's objects, in creation order.
template <class O>
std::vector<std::string> ids(ViFields *fields, const std::vector<O *> &objects) {
    std::vector<std::string> out;
    for (O *o : objects) out.push_back(sViFieldsGetFieldByName(fields, o, "ID"));
    return out;
}

std::vector<std::string> lineIds(ConverterContext *ctx) {
    return ids(pViLFieldsGet(ctx->lines), all(ctx->lines));
}
std::vector<std::string> pointIds(ConverterContext *ctx) {
    return ids(pViPFieldsGet(ctx->points), all(ctx->points));
}
std::vector<std::string> polygonIds(ConverterContext *ctx) {
    return ids(pViYFieldsGet(ctx->polygons), all(ctx->polygons));
}
std::vector<std::string> textIds(ConverterContext *ctx) {
    return ids(pViTFieldsGet(ctx->texts), all(ctx->texts));
}

using Strings = std::vector<std::string>;

}  // namespace

// The edge cases of the keywords, each a small pair read through the entries.
TEST(MifReader, ObjectsOfEachKeyword) {
    const double pi = std::numbers::pi;
    struct Case {
        const char *what;
        std::string objects, rows;
        std::function<void(Context &)> check;
    };
    const Case cases[] = {
        {"Pline Multiple 2 gives one line of two parts",
         "Pline Multiple 2\r\n  3\r\n0 0\r\n1 1\r\n2 0\r\n  2\r\n5 5\r\n6 6\r\n    Pen (1,2,0)\r\n", "1\r\n",
         [](Context &rd) {
             const auto lines = all(rd->lines);
             ASSERT_EQ(lines.size(), 1u);
             expectSameParts(partsOf(lines[0]), {{{0, 0, 0}, {1, 1, 0}, {2, 0, 0}}, {{5, 5, 0}, {6, 6, 0}}}, 1e-12);
         }},
        {"Pline Multiple 1 reads its count line first", "Pline Multiple 1\r\n  2\r\n0 0\r\n1 1\r\n", "1\r\n",
         [](Context &rd) { expectSameParts(allVertices(rd->lines), {{{0, 0, 0}, {1, 1, 0}}}, 1e-12); }},
        {"Region 1 with four vertices", "Region 1\r\n  4\r\n0 0\r\n10 0\r\n10 10\r\n0 0\r\n", "1\r\n",
         [](Context &rd) {
             expectSameParts(allVertices(rd->polygons), {{{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 0, 0}}}, 1e-12);
         }},
        {"Rect 0 0 10 5 is a polygon", "Rect 0 0 10 5\r\n", "1\r\n",
         [](Context &rd) {
             expectSameParts(allVertices(rd->polygons), {{{0, 0, 0}, {10, 0, 0}, {10, 5, 0}, {0, 5, 0}}}, 1e-12);
         }},
        {"Ellipse 0 0 20 10 is a closed ring about (10, 5)", "Ellipse 0 0 20 10\r\n", "1\r\n",
         [](Context &rd) {
             const Parts got = allVertices(rd->lines);
             ASSERT_EQ(got.size(), 1u);
             ASSERT_GE(got[0].size(), 2u);
             EXPECT_LE(got[0].size(), 30u);
             expectPoint(got[0].front(), 20, 5, kHv2grNoHeight);
             EXPECT_NEAR(got[0].back().x, 20, 1e-9);
             EXPECT_NEAR(got[0].back().y, 5, 1e-9);
             for (const Point3d &p : got[0]) {
                 const double u = (p.x - 10) / 10;
                 const double v = (p.y - 5) / 5;
                 EXPECT_NEAR(u * u + v * v, 1, 1e-9);
             }
         }},
        {"Text with a Font line and Angle 45",
         "Text\r\n    \"Hello\"\r\n    100 200 110 202\r\n    Font (\"Arial\",0,0,0)\r\n    Angle 45\r\n", "1\r\n",
         [pi](Context &rd) {
             const auto texts = all(rd->texts);
             ASSERT_EQ(texts.size(), 1u);
             EXPECT_STREQ(sTeTextGetLabel(texts[0]), "Hello");
             // The box holds the turned text: its base line starts the box's height
             // times the sine of the turn from the box's left side, as in a native table.
             expectPoint(*pTeTextGetP(texts[0]), 100 + 2 * std::sin(pi / 4), 200, kHv2grNoHeight);
             EXPECT_NEAR(dTeTextGetRotation(texts[0]), pi / 4, 1e-12);
         }},
        {"Text followed directly by a Point", "Text \"Hi\"\r\n    100 200 110 202\r\nPoint 1 2\r\n", "1\r\n2\r\n",
         [](Context &rd) {
             const auto texts = all(rd->texts);
             ASSERT_EQ(texts.size(), 1u);
             EXPECT_EQ(dTeTextGetRotation(texts[0]), 0);
             EXPECT_EQ(textIds(rd), Strings{"1"});
             const auto pts = all(rd->points);
             ASSERT_EQ(pts.size(), 1u);
             expectPoint(*pPoPointGetP(pts[0]), 1, 2, kHv2grNoHeight);
             EXPECT_EQ(pointIds(rd), Strings{"2"});
         }},
        {"a text string alone on its line is kept whole",
         "Text\r\n    \"" + std::string(3000, 'x') + "\"\r\n    1 2 3 4\r\n", "1\r\n",
         [](Context &rd) {
             const auto texts = all(rd->texts);
             ASSERT_EQ(texts.size(), 1u);
             EXPECT_EQ(std::string(sTeTextGetLabel(texts[0])), std::string(3000, 'x'));
         }},
        {"a Roundrect between two points takes its row", "Point 1 1\r\nRoundrect 0 0 10 10\r\n  2\r\nPoint 2 2\r\n",
         "1\r\n2\r\n3\r\n", [](Context &rd) { EXPECT_EQ(pointIds(rd), (Strings{"1", "3"})); }},
        {"NONE and MULTIPOINT take their rows",
         "NONE\r\nMultipoint 2\r\n  1 1\r\n  2 2\r\nPoint 5 5\r\n", "1\r\n2\r\n3\r\n",
         [](Context &rd) {
             EXPECT_EQ(pointIds(rd), Strings{"3"});
             EXPECT_EQ(iLiLinesGetCount(rd->lines), 0);
         }},
        {"a Collection's region and line share its row; its multipoint takes none",
         "Collection 3\r\n  Multipoint 1\r\n    7 7\r\n  Region 1\r\n    3\r\n0 0\r\n1 0\r\n0 1\r\n  Pline 2\r\n0 0\r\n"
         "5 5\r\nPoint 9 9\r\n",
         "1\r\n2\r\n",
         [](Context &rd) {
             EXPECT_EQ(polygonIds(rd), Strings{"1"});
             EXPECT_EQ(lineIds(rd), Strings{"1"});
             EXPECT_EQ(pointIds(rd), Strings{"2"});
         }},
        {"counts that run past a keyword end the object there",
         "Pline 5\r\n0 0\r\n1 1\r\nPoint 3 3\r\nRegion 2\r\n  3\r\n0 0\r\n1 0\r\n0 1\r\n  4\r\n5 5\r\nLine 0 0 1 1\r\n",
         "1\r\n2\r\n3\r\n4\r\n",
         [](Context &rd) {
             expectSameParts(allVertices(rd->lines), {{{0, 0, 0}, {1, 1, 0}}, {{0, 0, 0}, {1, 1, 0}}}, 1e-12);
             EXPECT_EQ(lineIds(rd), (Strings{"1", "4"}));
             EXPECT_EQ(pointIds(rd), Strings{"2"});
             // A region whose ring runs short is left out (and said), but keeps its row.
             EXPECT_EQ(iYgPolygonsGetCount(rd->polygons), 0);
         }},
        {"the count of a Pline may stand on the next line", "Pline\r\n  2\r\n0 0\r\n3 4\r\n", "1\r\n",
         [](Context &rd) { expectSameParts(allVertices(rd->lines), {{{0, 0, 0}, {3, 4, 0}}}, 1e-12); }},
        {"a flat ellipse gives finite points", "Ellipse 0 0 10 0\r\n", "1\r\n",
         [](Context &rd) {
             const Parts got = allVertices(rd->lines);
             ASSERT_EQ(got.size(), 1u);
             ASSERT_FALSE(got[0].empty());
             for (const Point3d &p : got[0]) {
                 EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
                 EXPECT_NEAR(p.y, 0, 1e-12);
             }
             expectPoint(got[0].front(), 10, 0, kHv2grNoHeight);
         }},
        {"an arc given from its upper corner and with its angles below still has points",
         "Arc 20 10 0 0\r\n  270 90\r\n", "1\r\n",
         [](Context &rd) {
             const Parts got = allVertices(rd->lines);
             ASSERT_EQ(got.size(), 1u);
             ASSERT_GE(got[0].size(), 2u);
             // Counter-clockwise from the bottom through the right to the top.
             expectPoint(got[0].front(), 10, 0, kHv2grNoHeight);
             EXPECT_NEAR(got[0].back().x, 10, 1e-9);
             EXPECT_NEAR(got[0].back().y, 10, 1e-9);
             for (const Point3d &p : got[0]) EXPECT_GE(p.x, 10 - 1e-9);
         }},
        {"objects are numbered from 0 in the order they are made", "Point 1 1\r\nLine 0 0 1 1\r\nPoint 2 2\r\n",
         "1\r\n2\r\n3\r\n",
         [](Context &rd) {
             const auto pts = all(rd->points);
             ASSERT_EQ(pts.size(), 2u);
             EXPECT_EQ(lPoPointGetID(pts[0]), 0);
             EXPECT_EQ(lLiLineGetID(LiLinesGetFirst(rd->lines)), 1);
             EXPECT_EQ(lPoPointGetID(pts[1]), 2);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Context rd(false);
        ASSERT_EQ(readMif(rd, writePair(rd, kIdColumn, c.objects, c.rows)), 1);
        c.check(rd);
    }
}

// A .mid row is split at the header's delimiter; quoted values keep it and lose their
// quotes. A quoted tab is the tab.
TEST(MifReader, DelimitersSplitTheRows) {
    const struct {
        const char *header, *row;
    } cases[] = {
        {"Delimiter \",\"", "\"a, b\",7"},
        {"Delimiter \";\"", "\"a, b\";7"},
        {"Delimiter \"\t\"", "\"a, b\"\t7"},
        {"Delimiter ;", "a, b;7"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.header);
        Context rd(false);
        writeFile(rd.path("t.mif"),
                  std::string("Version 300\n") + c.header + "\nColumns 2\n  NAME Char(10)\n  N Integer\nData\nPoint 1 2\n");
        writeFile(rd.path("t.mid"), std::string(c.row) + "\n");
        ASSERT_EQ(readMif(rd, rd.path("t.mif")), 1);
        const auto pts = all(rd->points);
        ASSERT_EQ(pts.size(), 1u);
        EXPECT_EQ(pointField(rd, pts[0], "NAME"), "a, b");
        EXPECT_EQ(pointField(rd, pts[0], "N"), "7");
    }
}

// With use_attrZ and attrZ_name HOEYDE the row's HOEYDE value is the height; a row
// without a number there, or a pair without that column, gives no height.
TEST(MifReader, HeightsComeFromTheNamedColumn) {
    Context rd(false);
    setHeightAttribute(rd, "HOEYDE");
    ASSERT_EQ(readMif(rd, writePair(rd, "  ID Integer\n  HOEYDE Float\n",
                                    "Point 1 2\r\nLine 0 0 1 1\r\nRegion 1\r\n  3\r\n0 0\r\n1 0\r\n0 1\r\nPoint 3 4\r\n"
                                    "Text \"t\"\r\n  5 6 7 8\r\n",
                                    "1,12.5\r\n2,12.5\r\n3,-3\r\n4,\r\n5,2\r\n")),
              1);
    const auto pts = all(rd->points);
    ASSERT_EQ(pts.size(), 2u);
    expectPoint(*pPoPointGetP(pts[0]), 1, 2, 12.5);
    expectPoint(*pPoPointGetP(pts[1]), 3, 4, kHv2grNoHeight);
    double h = 0;
    ASSERT_TRUE(boLiLineGetHeight(LiLinesGetFirst(rd->lines), &h));
    EXPECT_EQ(h, 12.5);
    EXPECT_FALSE(boLiLineIs3d(LiLinesGetFirst(rd->lines)));
    ASSERT_TRUE(boYgPolygonGetHeight(YgPolygonsGetFirst(rd->polygons), &h));
    EXPECT_EQ(h, -3);
    expectPoint(*pTeTextGetP(TeTextsGetFirst(rd->texts)), 5, 6, 2);

    Context other(false);
    setHeightAttribute(other, "HOEYDE");
    ASSERT_EQ(readMif(other, writePair(other, kIdColumn, "Point 1 2\r\nLine 0 0 1 1\r\n", "1\r\n2\r\n")), 1);
    expectPoint(*pPoPointGetP(PoPointsGetFirst(other->points)), 1, 2, kHv2grNoHeight);
    EXPECT_FALSE(boLiLineGetHeight(LiLinesGetFirst(other->lines), &h));
}

// Sixty columns are all kept, and every definition line is a column line, so columns
// named Data or Point neither end the header nor start objects.
TEST(MifReader, SixtyColumnsAllKept) {
    Context rd(false, true);
    std::string columns;
    std::string row;
    for (int i = 1; i <= 60; ++i) {
        const std::string name = i == 50 ? "Data" : i == 55 ? "Point" : "C" + std::to_string(i);
        columns += "  " + name + " Char(5)\n";
        row += (i > 1 ? "," : "") + std::to_string(i);
    }
    ASSERT_EQ(readMif(rd, writePair(rd, columns, "Point 1 2\r\n", row + "\r\n")), 1);
    const auto pts = all(rd->points);
    ASSERT_EQ(pts.size(), 1u);
    ViFields *fields = pViPFieldsGet(rd->points);
    EXPECT_EQ(iViFieldsGetCount(fields) - iViFieldsFixedCount(fields), 60);
    EXPECT_EQ(pointField(rd, pts[0], "C1"), "1");
    EXPECT_EQ(pointField(rd, pts[0], "Data"), "50");
    EXPECT_EQ(pointField(rd, pts[0], "C60"), "60");
}

// Without a .mid every value is empty; without a .mif the open fails. The .mid is found
// whatever the case of its extension.
TEST(MifReader, MissingFiles) {
    Context rd(false);
    const std::string mif = writePair(rd, kIdColumn, "Point 1 2\r\n", "");
    std::filesystem::remove(rd.path("t.mid"));
    ASSERT_EQ(readMif(rd, mif), 1);
    ASSERT_EQ(iPoPointsGetCount(rd->points), 1);
    EXPECT_EQ(pointField(rd, PoPointsGetFirst(rd->points), "ID"), "");
    EXPECT_EQ(readMif(rd, rd.path("none.mif")), -1);

    Context upper(false);
    writePair(upper, kIdColumn, "Point 1 2\r\n", "7\r\n", "u");
    std::filesystem::rename(upper.path("u.mid"), upper.path("u.MID"));
    std::filesystem::rename(upper.path("u.mif"), upper.path("u.MIF"));
    ASSERT_EQ(readMif(upper, upper.path("u.MIF")), 1);
    ASSERT_EQ(iPoPointsGetCount(upper->points), 1);
    EXPECT_EQ(pointField(upper, PoPointsGetFirst(upper->points), "ID"), "7");
}

// The read extent keeps points and texts inside it and other objects overlapping it.
TEST(MifReader, ReadExtentKeepsWhatLiesInIt) {
    Context rd(false);
    const std::string mif =
        writePair(rd, kIdColumn,
                  "Point 5 5\r\nPoint 50 50\r\nLine 9 9 20 20\r\nLine 11 11 20 20\r\nText \"in\"\r\n  10 10 12 12\r\n"
                  "Text \"out\"\r\n  10.5 1 12 2\r\nRect -5 -5 0 0\r\n",
                  "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n");
    const double extent[4] = {0, 0, 10, 10};
    ASSERT_EQ(boCnvSetReadExtent(rd, extent), 1);
    ASSERT_EQ(readMif(rd, mif), 1);
    EXPECT_EQ(pointIds(rd), Strings{"1"});
    EXPECT_EQ(lineIds(rd), Strings{"3"});
    EXPECT_EQ(textIds(rd), Strings{"5"});
    EXPECT_EQ(polygonIds(rd), Strings{"7"});
}

// The extent covers every object; afterwards the same reader reads every object from
// the first, rows in step, header not taken for objects.
TEST(MifReader, ExtentThenReadFromTheStart) {
    Context rd(false);
    const std::string mif = writePair(rd, "  ID Integer\n  Point Char(3)\n",
                                      "Point -5 2\r\nLine 0 0 10 30\r\nText \"t\"\r\n  40 1 41 2\r\nNONE\r\nPoint 1 1\r\n",
                                      "1,a\r\n2,b\r\n3,c\r\n4,d\r\n5,e\r\n");
    MifFileReader *r = pMifFileOpen(mif.c_str());
    ASSERT_NE(r, nullptr);
    Rect2d e{};
    ASSERT_EQ(boMifFileGetExtent(r, &e), 1);
    EXPECT_EQ(e.xmin, -5);
    EXPECT_EQ(e.ymin, 0);
    EXPECT_EQ(e.xmax, 40);
    EXPECT_EQ(e.ymax, 30);
    Strings seen;
    while (boMifFileNextObject(r, nullptr)) seen.push_back(sMifFileColumnValue(r, 0));
    EXPECT_EQ(seen, (Strings{"1", "2", "3", "5"}));
    vMifFileFree(r);

    double extent[4] = {};
    ASSERT_EQ(boMifGetExtent(rd, mif.c_str(), extent), 1);
    EXPECT_EQ(extent[2], 40);
    EXPECT_EQ(boMifGetExtent(rd, rd.path("none.mif").c_str(), extent), 0);
}

// The scan records each column's values under the kind of the object that has them.
TEST(MifReader, ScanRecordsValuesPerKind) {
    Context rd(false);
    const std::string mif = writePair(rd, "  CODE Char(5)\n", "Point 1 1\r\nLine 0 0 1 1\r\nPoint 2 2\r\nNONE\r\n",
                                      "p1\r\nl1\r\np2\r\nnone\r\n");
    rd->valueCatalogue = pValCatNew();
    ASSERT_EQ(boCnvScanFileAttributes(rd, mif.c_str()), 1);
    const auto values = [&](int kind) {
        Strings out;
        if (ValueCatalogueEntry *e = pValCatFind(rd->valueCatalogue, "CODE", kind))
            for (const char *v = sValCatFirstValue(e); v; v = sValCatNextValue(e)) out.push_back(v);
        return out;
    };
    EXPECT_EQ(values(kKindPoint), (Strings{"p1", "p2"}));
    EXPECT_EQ(values(kKindLine), Strings{"l1"});
    EXPECT_TRUE(values(kKindPolygon).empty());
}

// The object filter drops objects by their row's values; their numbers are not used.
TEST(MifReader, ObjectFilterDropsObjects) {
    Context rd(false);
    dropCode(rd, kKindPoint, "2");
    ASSERT_EQ(readMif(rd, writePair(rd, "  S_FCODE Char(5)\n", "Point 1 1\r\nPoint 2 2\r\nPoint 3 3\r\n",
                                    "1\r\n2\r\n3\r\n")),
              1);
    const auto pts = all(rd->points);
    ASSERT_EQ(pts.size(), 2u);
    EXPECT_EQ(lPoPointGetID(pts[1]), 1);
    EXPECT_EQ(pointField(rd, pts[1], "S_FCODE"), "3");
}

// Every object of a hand-written pair (NONE, MULTIPOINT, a COLLECTION, both ARC forms, a
// PLINE with its count below, a ROUNDRECT, a column named Data) carries the row that
// ogrinfo gives the feature of the same geometry.
TEST(MifReader, RowsPairAsOgrinfoPairsThem) {
    MAPINFO_NEEDS_GDAL();
    const std::string mif = fixture("pairing.mif");
    std::map<std::string, OgrFeature> byId;
    for (const OgrFeature &f : ogrFeatures(mif)) byId[f.fields.at("ID")] = f;
    ASSERT_EQ(byId.size(), 13u);
    Context rd(false);
    ASSERT_EQ(readMif(rd, mif), 1);
    const auto sameRow = [&](const std::string &id, const std::string &data, const std::string &code) {
        ASSERT_TRUE(byId.count(id)) << id;
        EXPECT_EQ(byId[id].fields["Data"], data) << id;
        EXPECT_EQ(byId[id].fields["Code"], code) << id;
    };
    // Points, lines, polygons: the feature's coordinates; arcs and ellipses (sampled
    // otherwise by GDAL): their end points and extents.
    for (PoPoint *p : all(rd->points)) {
        const std::string id = pointField(rd, p, "ID");
        sameRow(id, pointField(rd, p, "Data"), pointField(rd, p, "Code"));
        expectSameParts({{*pPoPointGetP(p)}}, wktParts(byId[id].wkt), 1e-9);
    }
    int members = 0;
    const auto sameShape = [&](const std::string &id, const Parts &got) {
        Parts want = wktParts(byId[id].wkt);
        if (byId[id].wkt.rfind("GEOMETRYCOLLECTION", 0) == 0) {
            // Our parts of a collection come one per object, in the collection's order.
            want = {want[static_cast<size_t>(members++)]};
        }
        if (got.size() == 1 && want.size() == 1 && got[0].size() != want[0].size()) {
            const Rect2d a = extentOf(got[0]);
            const Rect2d b = extentOf(want[0]);
            // Our 30 points miss the extremes by a little more than GDAL's many do.
            EXPECT_NEAR(a.xmin, b.xmin, 0.5) << id;
            EXPECT_NEAR(a.ymin, b.ymin, 0.5) << id;
            EXPECT_NEAR(a.xmax, b.xmax, 0.5) << id;
            EXPECT_NEAR(a.ymax, b.ymax, 0.5) << id;
            expectSameParts({{got[0].front()}, {got[0].back()}}, {{want[0].front()}, {want[0].back()}}, 1e-6);
        } else {
            expectSameParts(got, want, 1e-9);
        }
    };
    for (YgPolygon *y : all(rd->polygons)) {
        const std::string id = polygonField(rd, y, "ID");
        sameRow(id, polygonField(rd, y, "Data"), polygonField(rd, y, "Code"));
        if (id != "10") sameShape(id, partsOf(y));  // GDAL closes the rectangle
    }
    for (LiLine *l : all(rd->lines)) {
        const std::string id = lineField(rd, l, "ID");
        sameRow(id, lineField(rd, l, "Data"), lineField(rd, l, "Code"));
        sameShape(id, partsOf(l));
    }
    for (TeText *t : all(rd->texts)) {
        const std::string id = textField(rd, t, "ID");
        sameRow(id, textField(rd, t, "Data"), textField(rd, t, "Code"));
        EXPECT_EQ(sTeTextGetLabel(t), byId[id].label);
        EXPECT_NEAR(dTeTextGetRotation(t), byId[id].labelAngle * std::numbers::pi / 180, 1e-9);
    }
    EXPECT_EQ(pointIds(rd), (Strings{"1", "13"}));
    EXPECT_EQ(lineIds(rd), (Strings{"4", "5", "6", "7", "8", "11"}));
    EXPECT_EQ(polygonIds(rd), (Strings{"5", "10"}));
    EXPECT_EQ(textIds(rd), Strings{"12"});
}

// ---- What MapInfo means and GDAL reads --------------------------------------------------

// Two regions whose rings turn as they happen to: two squares apart turning apart, and
// a hole turning as its outer ring. Rings are outer rings or holes by containment, so
// the Shape writer gives what GDAL reads from the pair: two outer rings (200), one
// polygon with a hole (96), both valid.
TEST(MifReader, RegionRingsByContainment) {
    Context rd(false);
    const std::string mif = writePair(rd, "  N Char(10)\n",
                                      "Region 2\r\n  5\r\n0 0\r\n10 0\r\n10 10\r\n0 10\r\n0 0\r\n"
                                      "  5\r\n20 0\r\n20 10\r\n30 10\r\n30 0\r\n20 0\r\n"
                                      "Region 2\r\n  5\r\n2 2\r\n2 4\r\n4 4\r\n4 2\r\n2 2\r\n"
                                      "  5\r\n0 0\r\n0 10\r\n10 10\r\n10 0\r\n0 0\r\n",
                                      "\"disjoint\"\r\n\"holefirst\"\r\n");
    ASSERT_EQ(readMif(rd, mif), 1);
    const auto polygons = all(rd->polygons);
    ASSERT_EQ(polygons.size(), 2u);
    const Parts apart = partsOf(polygons[0]);
    ASSERT_EQ(apart.size(), 2u);
    EXPECT_GT(signedArea(apart[0]) * signedArea(apart[1]), 0);
    EXPECT_DOUBLE_EQ(ringsArea(apart), 200);
    const Parts holed = partsOf(polygons[1]);
    ASSERT_EQ(holed.size(), 2u);
    EXPECT_DOUBLE_EQ(std::fabs(signedArea(holed[0])), 200) << "the outer ring first";
    EXPECT_LT(signedArea(holed[0]) * signedArea(holed[1]), 0);
    EXPECT_DOUBLE_EQ(ringsArea(holed), 96);
    if (!shape_test::haveTool("ogrinfo")) return;
    Context wr(true);
    const std::string shp = polygonsAsShape(rd->polygons, wr, "out");
    const auto ours = shape_test::ogrPolygonFacts(shp, "out_poly");
    const auto gdal = shape_test::ogrPolygonFacts(mif, "t");
    ASSERT_EQ(ours.size(), 2u);
    ASSERT_EQ(gdal.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_DOUBLE_EQ(ours[i].area, gdal[i].area) << i;
        EXPECT_EQ(ours[i].valid, 1) << i;
        EXPECT_EQ(ours[i].polygons, gdal[i].polygons) << i;
    }
}

// Rows and texts as GDAL reads them: a doubled quote is one quote, a quoted value runs
// over line breaks, the character set the header names is honoured, and a turned
// text's box places it where a native table places the same text.
TEST(MifReader, RowsAndTextsAsGdalReadsThem) {
    const struct {
        const char *what;
        std::string charset;
        std::string objects, rows;
        std::vector<std::string> names;  // the N column of the objects, in order
        std::string label;               // of the text, when there is one
    } cases[] = {
        {"doubled quotes", "Neutral", "Point 1 1\r\nPoint 2 2\r\n", "\"He said \"\"x, y\"\"\",7\r\n\"plain\",8\r\n",
         {"He said \"x, y\"", "plain"}, ""},
        {"values over several lines", "Neutral", "Point 1 1\r\nPoint 2 2\r\n",
         "\"NAME1\",\"MULTI\r\n\r\nLINE\"\r\n\"NAME2\",\"one\r\ntwo\"\r\n", {"NAME1", "NAME2"}, ""},
        {"CodePage865", "CodePage865", "Point 1 1\r\nText \"\x92r\x9B\"\r\n  1 1 2 2\r\n",
         "\"\x92r\x9B \x9D\",1\r\n\"x\",2\r\n", {"\xC6r\xF8 \xD8", "x"}, "\xC6r\xF8"},
        {"WindowsLatin1 with a text of quotes and line breaks", "WindowsLatin1",
         "Text\r\n  \"Linje med \"\"sitat\"\" og \\n ny\"\r\n  10 20 30 25\r\n  Angle 45\r\n", "\"t\",1\r\n", {"t"},
         "Linje med \"sitat\" og \n ny"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Context rd(false);
        writeFile(rd.path("t.mif"), "Version 300\r\nCharset \"" + c.charset +
                                        "\"\r\nDelimiter \",\"\r\nColumns 2\r\n  N Char(20)\r\n  M Char(20)\r\nData\r\n" +
                                        c.objects);
        writeFile(rd.path("t.mid"), c.rows);
        ASSERT_EQ(readMif(rd, rd.path("t.mif")), 1);
        Strings names;
        for (PoPoint *p : all(rd->points)) names.push_back(pointField(rd, p, "N"));
        for (TeText *t : all(rd->texts)) names.push_back(textField(rd, t, "N"));
        EXPECT_EQ(names, c.names);
        EXPECT_TRUE(g_errors.empty()) << g_errors.front();
        if (!c.label.empty()) {
            ASSERT_EQ(iTeTextsGetCount(rd->texts), 1);
            EXPECT_EQ(sTeTextGetLabel(TeTextsGetFirst(rd->texts)), c.label);
        }
        if (std::string(c.what) == "values over several lines") {
            EXPECT_EQ(pointField(rd, all(rd->points)[0], "M"), "MULTI\n\nLINE");
        }
        if (!shape_test::haveTool("ogrinfo")) continue;
        // GDAL: the same values (in UTF-8) and the text where we place it.
        const std::vector<OgrFeature> features = ogrFeatures(rd.path("t.mif"));
        ASSERT_EQ(features.size(), c.names.size());
        for (size_t i = 0; i < features.size(); ++i)
            EXPECT_EQ(sStrUtf8ToAnsi(features[i].fields.at("N").c_str()), c.names[i]) << i;
        if (!c.label.empty()) expectSameParts({{*pTeTextGetP(TeTextsGetFirst(rd->texts))}}, wktParts(features.back().wkt), 1e-9);
    }
}

// What a pair holds that gives no host object, or no value, is said in the read's one
// message; a pair of no objects reads as 0 objects and says nothing.
TEST(MifReader, WhatIsLeftOutIsSaidOnce) {
    const struct {
        const char *what;
        std::string charset, objects, rows;
        std::vector<const char *> said;
    } cases[] = {
        {"no objects", "WindowsLatin1", "", "", {}},
        {"NONE, a rounded rectangle and too few rows", "WindowsLatin1",
         "NONE\r\nRoundrect 0 0 1 1\r\n 1\r\nPoint 1 2\r\nPoint 3 4\r\n", "\"a\"\r\n\"b\"\r\n\"c\"\r\n",
         {"1 row without geometry (NONE) was left out", "1 rounded rectangle or multipoint was left out",
          "the .mid file has no row for the last object"}},
        {"rows left over", "WindowsLatin1", "Point 1 2\r\n", "\"a\"\r\n\"b\"\r\n\"c\"\r\n",
         {"the .mid file has 2 rows more than the .mif has objects"}},
        {"an unknown character set and a letter ANSI lacks", "NoSuchSet", "Point 1 2\r\n", "\"x\"\r\n",
         {"the code page NoSuchSet is not known"}},
        {"a letter ANSI lacks", "WindowsCyrillic", "Point 1 2\r\n", "\"\xC6\"\r\n",
         {"1 letter that the ANSI code page cannot hold became '?'"}},
        {"a quoted value without its end", "WindowsLatin1", "Point 1 2\r\n", "\"open\r\n",
         {"the last row of the .mid file ends inside a quoted value"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Context rd(false);
        writeFile(rd.path("t.mif"), "Version 300\r\nCharset \"" + c.charset +
                                        "\"\r\nDelimiter \",\"\r\nColumns 1\r\n  N Char(20)\r\nData\r\n" + c.objects);
        writeFile(rd.path("t.mid"), c.rows);
        ASSERT_EQ(readMif(rd, rd.path("t.mif")), 1);
        ASSERT_EQ(g_errors.size(), c.said.empty() ? 0u : 1u);
        if (c.said.empty()) continue;
        EXPECT_EQ(g_errors[0].rfind("MIF: " + rd.path("t.mif") + ": ", 0), 0u) << g_errors[0];
        for (const char *s : c.said) EXPECT_NE(g_errors[0].find(s), std::string::npos) << g_errors[0];
    }
}

// Objects whose lines do not hold what their counts and keywords say are left out and
// counted by the line they start on, never read as empty objects or with guessed
// coordinates; a .mif that ends inside an object says so. ogrinfo reads the same pairs
// (where GDAL is installed): it takes what it finds (a region of the points that
// follow, a coordinate that is no number as 0), so it has the objects we say we left
// out.
TEST(MifReader, ObjectsTheirLinesDoNotHold) {
    const struct {
        const char *what;
        std::string objects;
        int rows;
        size_t objectsRead;
        size_t gdalMore;  // the objects ogrinfo reads that we leave out
        const char *said;
        const char *logged;  // "" for nothing to look for
    } cases[] = {
        {"a ring of fewer points than its count", "Point 1 1\r\nRegion 1\r\n  5\r\n0 0\r\n1 0\r\n1 1\r\n0 1\r\n    Pen (1,2,0)\r\nPoint 2 2\r\n",
         3, 2, 1, "1 region whose rings do not hold the points their counts say left out (first at line 9)",
         "the region at line 9: ring 1 claims 5 points; 4 coordinate lines follow"},
        {"a ring of more points than its count", "Point 1 1\r\nRegion 1\r\n  3\r\n0 0\r\n1 0\r\n1 1\r\n0 1\r\nPoint 2 2\r\n",
         3, 2, 1, "1 region whose rings do not hold the points their counts say left out (first at line 9)",
         "ring 1 claims 3 points; more coordinate lines follow"},
        {"a coordinate that is no number", "Point 1 1\r\nLine 0 0 x 1\r\nPoint 2 2\r\n", 3, 2, 1,
         "1 object whose coordinates could not be read left out (first at line 9)", ""},
        {"a .mif cut inside a region", "Point 1 1\r\nRegion 1\r\n  5\r\n0 0\r\n1 0\r\n", 5, 1, 0,
         "the .mif file ends inside the Region at line 9, which is left out; the 3 rows of the .mid file after it "
         "have no object",
         ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Context rd(false, true);
        std::string rows;
        for (int i = 1; i <= c.rows; ++i) rows += std::to_string(i) + "\r\n";
        const std::string path = writePair(rd, kIdColumn, c.objects, rows);
        ASSERT_EQ(readMif(rd, path), 1);
        const size_t read = static_cast<size_t>(iPoPointsGetCount(rd->points) + iLiLinesGetCount(rd->lines) +
                                                iYgPolygonsGetCount(rd->polygons));
        EXPECT_EQ(read, c.objectsRead);
        EXPECT_EQ(pointIds(rd).front(), "1");
        ASSERT_EQ(g_errors.size(), 1u);
        EXPECT_NE(g_errors[0].find(c.said), std::string::npos) << g_errors[0];
        EXPECT_NE(rd.log().find(c.logged), std::string::npos) << rd.log();
        if (shape_test::haveTool("ogrinfo")) {
            EXPECT_EQ(ogrFeatures(path).size(), read + c.gdalMore);
        }
    }
}
