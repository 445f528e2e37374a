// Reading native MapInfo tables: the tables GDAL wrote (committed, and large ones made
// here) compared with ogrinfo; the coordinate and angle rules; the record decoder;
// tables built here for the objects GDAL does not write (arcs, ellipses) and for damage.
#include "mapinfo_test_util.h"

#include <cstring>
#include <functional>
#include <filesystem>
#include <numbers>

#include "core/filter.h"
#include "core/profile.h"

#include <fmt/format.h>

using namespace mapinfo_test;

namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

// Copies the four files of a committed table into the context's folder.
std::string copyTable(const Context &ctx, const std::string &name, const std::string &as = "") {
    const std::string to = as.empty() ? name : as;
    for (const char *ext : {"tab", "map", "id", "dat"})
        fs::copy_file(fixture(name + "." + ext), ctx.path(to + "." + ext), fs::copy_options::overwrite_existing);
    return ctx.path(to + ".tab");
}

void patch(const std::string &path, size_t at, const std::string &bytes) {
    std::string data = readFile(path);
    ASSERT_LE(at + bytes.size(), data.size());
    data.replace(at, bytes.size(), bytes);
    writeFile(path, data);
}

std::string le16(int v) {
    return std::string{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)};
}

std::string le32(int64_t v) {
    std::string s;
    for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
}

std::string leF64(double v) {
    unsigned char b[8];
    std::memcpy(b, &v, 8);
    return std::string(reinterpret_cast<const char *>(b), 8);
}

// A native table built here: a header block, one object block and chained coordinate
// blocks, with a .id of the objects, a .tab of one Char field NAME and its .dat.
struct TableBuilder {
    static constexpr int blockSize = 512;  // block 0 holds the header at 256
    int quadrant = 1;
    double scale = 100;
    int32_t centreX = 0;
    int32_t centreY = 0;
    std::string objects;                 // the object block's data, from byte 20
    std::vector<std::string> coordData;  // each coordinate block's data, from byte 8
    std::vector<int64_t> nextOf;         // -1: the following block (0 after the last)
    std::vector<int64_t> rows;           // object offsets in `objects`, -1 none
    std::vector<std::string> names;

    int64_t objectAddress(int64_t offset) const { return blockSize + 20 + offset; }
    int64_t coordAddress(int block, int offset) const { return static_cast<int64_t>(2 + block) * blockSize + 8 + offset; }

    // Starts an object of the type; its row is named.
    void object(int type, const std::string &name) {
        rows.push_back(static_cast<int64_t>(objects.size()));
        names.push_back(name);
        objects += static_cast<char>(type);
        objects += le32(static_cast<int64_t>(rows.size()));
    }
    void noGeometry(const std::string &name) {
        rows.push_back(-1);
        names.push_back(name);
    }

    std::string write(const Context &ctx, const std::string &name = "b") const {
        std::string map(static_cast<size_t>(blockSize) * (2 + coordData.size()), '\0');
        std::string head(256, '\0');
        head.replace(6, 2, le16(blockSize));
        head.replace(16, 16, le32(-100000000) + le32(-100000000) + le32(100000000) + le32(100000000));
        head[97] = static_cast<char>(quadrant);
        head.replace(112, 32, leF64(scale) + leF64(scale) + leF64(0) + leF64(0));
        map.replace(256, 256, head);
        std::string ob(static_cast<size_t>(blockSize), '\0');
        ob[0] = 2;
        ob.replace(4, 8, le32(centreX) + le32(centreY));
        ob.replace(20, objects.size(), objects);
        map.replace(static_cast<size_t>(blockSize), static_cast<size_t>(blockSize), ob);
        for (size_t k = 0; k < coordData.size(); ++k) {
            std::string cb(static_cast<size_t>(blockSize), '\0');
            cb[0] = 3;
            int64_t next = k < nextOf.size() && nextOf[k] >= 0 ? nextOf[k]
                           : k + 1 < coordData.size()           ? static_cast<int64_t>(3 + k) * blockSize
                                                                 : 0;
            cb.replace(4, 4, le32(next));
            cb.replace(8, coordData[k].size(), coordData[k]);
            map.replace(static_cast<size_t>(2 + k) * blockSize, static_cast<size_t>(blockSize), cb);
        }
        writeFile(ctx.path(name + ".map"), map);
        std::string id;
        for (int64_t r : rows) id += le32(r < 0 ? 0 : objectAddress(r));
        writeFile(ctx.path(name + ".id"), id);
        writeFile(ctx.path(name + ".tab"), "!table\n!version 300\n\nDefinition Table\n  Type NATIVE\n  Fields 1\n    NAME Char (10) ;\n");
        std::string dat(64, '\0');
        dat[0] = 3;
        dat.replace(8, 4, le16(65) + le16(11));
        dat.replace(32, 4, "NAME");
        dat[43] = 'C';
        dat[48] = 10;
        dat += '\x0D';
        for (const std::string &n : names) dat += " " + n + std::string(10 - n.size(), '\0');
        writeFile(ctx.path(name + ".dat"), dat);
        return ctx.path(name + ".tab");
    }
};

// What one read made, in a form the checks compare.
struct ReadLines {
    Parts lines;
    Strings names;
};

ReadLines linesOf(Context &rd) {
    ReadLines out;
    for (LiLine *l : all(rd->lines)) {
        out.lines.push_back(vertices(l));
        out.names.push_back(lineField(rd, l, "NAME"));
    }
    return out;
}

class TabReader : public ::testing::Test {};

}  // namespace

// ---- The rules -------------------------------------------------------------------------

// Integer to map coordinates: each axis is mirrored in the quadrants that say so.
TEST(TabRules, QuadrantsMirrorTheAxes) {
    const struct {
        int quadrant;
        double x, y;
    } cases[] = {{1, 123.45, 678.9}, {2, -123.45, 678.9}, {3, -123.45, -678.9}, {4, 123.45, -678.9}, {0, -123.45, -678.9}};
    for (const auto &c : cases) {
        TabMapHeader h;
        h.quadrant = c.quadrant;
        h.scaleX = 100;
        h.scaleY = 10;
        double x = 0;
        double y = 0;
        vMapInfoTabToMap(&h, 12345, 6789, &x, &y);
        EXPECT_NEAR(x, c.x, 1e-9) << c.quadrant;
        EXPECT_NEAR(y, c.y, 1e-9) << c.quadrant;
    }
    TabMapHeader h;
    h.quadrant = 1;
    h.scaleX = h.scaleY = 2;
    h.displacementX = 10;
    h.displacementY = -10;
    double x = 0;
    double y = 0;
    vMapInfoTabToMap(&h, 30, 30, &x, &y);
    EXPECT_EQ(x, 10);
    EXPECT_EQ(y, 20);
    h.quadrant = 3;
    vMapInfoTabToMap(&h, 30, 30, &x, &y);
    EXPECT_EQ(x, -20);
    EXPECT_EQ(y, -10);
}

// Arc angles: whole degrees, then swapped, mirrored about 90 and about 0 by quadrant.
TEST(TabRules, ArcAnglesFollowTheQuadrant) {
    const struct {
        int quadrant, a, b, start, end;
    } cases[] = {
        {1, 900, 1800, 90, 180}, {1, 455, 3599, 45, 359}, {2, 900, 1800, 0, 90},
        {3, 900, 1800, 270, 360}, {4, 900, 1800, 180, 270}, {0, 900, 1800, 270, 360},
        {2, 2700, 3000, 240, 270},
    };
    for (const auto &c : cases) {
        int32_t start = 0;
        int32_t end = 0;
        vMapInfoTabArcAngles(c.quadrant, c.a, c.b, &start, &end);
        EXPECT_EQ(start, c.start) << c.quadrant << " " << c.a << " " << c.b;
        EXPECT_EQ(end, c.end) << c.quadrant << " " << c.a << " " << c.b;
    }
}

// Field values from their record bytes, and nothing read beyond a field's width.
TEST(TabRules, RecordValues) {
    const struct {
        const char *what;
        int type;
        std::string bytes;
        const char *value;
    } cases[] = {
        {"char, trailing blanks cut", kTabChar, std::string("ab c  "), "ab c"},
        {"char, NUL padding cut", kTabChar, std::string("Bj\xF8rn\0\0\0", 8), "Bj\xF8rn"},
        {"decimal without its padding", kTabDecimal, std::string("    2.50"), "2.50"},
        {"integer", kTabInteger, le32(-123456), "-123456"},
        {"integer in a field too narrow", kTabInteger, std::string("\x01\x02", 2), ""},
        {"smallint", kTabSmallInt, le16(-2), "-2"},
        {"smallint in a field too narrow", kTabSmallInt, std::string("\x01", 1), ""},
        {"float with three decimals at least", kTabFloat, leF64(2.5), "2.500"},
        {"float with all its digits", kTabFloat, leF64(0.000123456789), "0.000123456789"},
        {"float too large for fixed notation", kTabFloat, leF64(-1.5e300), "-1.5e+300"},
        {"float in a field too narrow", kTabFloat, std::string("\x01\x02\x03\x04", 4), ""},
        {"float that is no number", kTabFloat, leF64(std::numeric_limits<double>::quiet_NaN()), ""},
        {"logical 0", kTabLogical, std::string("\0", 1), "0"},
        {"logical 1", kTabLogical, std::string("\x01", 1), "1"},
        {"date", kTabDate, le32(0x110507E8), "20240517"},
        {"date of zeros", kTabDate, le32(0), ""},
        {"time", kTabTime, le32(49556007), "134556007"},
        {"time without a value", kTabTime, le32(-1), ""},
        {"date and time", kTabDateTime, le32(0x110507E8) + le32(1000), "20240517000001000"},
        {"large integer", kTabLargeInt, le32(0) + le32(0x80000000), "-9223372036854775808"},
        {"unknown type", kTabFieldUnknown, std::string("abc"), ""},
        {"no width", kTabChar, std::string(), ""},
    };
    for (const auto &c : cases) {
        const std::string v = strMapInfoTabFieldValue(c.type, reinterpret_cast<const unsigned char *>(c.bytes.data()),
                                                      static_cast<int>(c.bytes.size()));
        EXPECT_EQ(v, c.value) << c.what;
    }
}

// ---- Tables GDAL wrote ---------------------------------------------------------------------

// A point, a line, a row without geometry (its record is passed over), a polyline, a
// multiple polyline and a region with a hole, stored compressed and not: every object
// with its own record; numbers from 1.
TEST_F(TabReader, GdalTablesWithTheirRecords) {
    for (const char *name : {"objects", "objects_fine"}) {
        SCOPED_TRACE(name);
        Context rd(false);
        ASSERT_EQ(readTab(rd, fixture(std::string(name) + ".tab")), 1);
        const double grid = 0.01;  // one step of the coarser table's integer grid
        const auto pts = all(rd->points);
        ASSERT_EQ(pts.size(), 1u);
        expectSameParts({{*pPoPointGetP(pts[0])}}, {{{500000.5, 6600000.25, 0}}}, grid);
        EXPECT_EQ(pPoPointGetP(pts[0])->z, kHv2grNoHeight);
        EXPECT_EQ(lPoPointGetID(pts[0]), 1);
        const struct {
            const char *field, *value;
        } values[] = {{"NAME", "Bj\xF8rn"}, {"ID", "1"}, {"VAL", "2.50"}, {"F", "2.500"}, {"D", "20240517"}};
        for (const auto &v : values) EXPECT_EQ(pointField(rd, pts[0], v.field), v.value) << v.field;

        const auto lines = all(rd->lines);
        ASSERT_EQ(lines.size(), 3u);
        Strings names;
        for (LiLine *l : lines) names.push_back(lineField(rd, l, "NAME"));
        EXPECT_EQ(names, (Strings{"line", "polyline", "two parts"}));
        EXPECT_EQ(lineField(rd, lines[1], "F"), "1000000.000");
        EXPECT_EQ(lLiLineGetID(lines[0]), 2);
        EXPECT_EQ(lLiLineGetID(lines[2]), 4);
        expectSameParts(partsOf(lines[0]), {{{500000, 6600000, 0}, {500010, 6600010, 0}}}, grid);
        expectSameParts(partsOf(lines[1]), {{{500000, 6600000, 0}, {500010, 6600010, 0}, {500020, 6600000, 0}}}, grid);
        expectSameParts(partsOf(lines[2]),
                        {{{500000, 6600000, 0}, {500010, 6600010, 0}},
                         {{500020, 6600000, 0}, {500030, 6600010, 0}, {500040, 6600000, 0}}},
                        grid);

        const auto polygons = all(rd->polygons);
        ASSERT_EQ(polygons.size(), 1u);
        EXPECT_EQ(polygonField(rd, polygons[0], "NAME"), "island");
        EXPECT_EQ(lLiLineGetID(polygons[0]), 5);
        const Parts rings = partsOf(polygons[0]);
        ASSERT_EQ(rings.size(), 2u);
        EXPECT_EQ(rings[0].size(), 5u);
        EXPECT_EQ(rings[1].size(), 4u);
        EXPECT_EQ(rings[1][2].z, kHv2grNoHeight);
        // The hole, stored turning as its outer ring does, turns the other way.
        EXPECT_LT(signedArea(rings[0]) * signedArea(rings[1]), 0);
        EXPECT_NEAR(rings[1][2].x, 500040, grid);
        EXPECT_NEAR(rings[1][2].y, 6600020, grid);
    }
}

// Our vertices, values and texts are ogrinfo's, on the same integer grid (GDAL rounds to
// the grid's decimals); floats keep three decimals and dates are left empty.
TEST_F(TabReader, SameAsOgrinfo) {
    MAPINFO_NEEDS_GDAL();
    for (const char *name : {"objects", "objects_fine", "texts"}) {
        SCOPED_TRACE(name);
        const std::string path = fixture(std::string(name) + ".tab");
        const std::vector<OgrFeature> features = ogrFeatures(path);
        Context rd(false);
        ASSERT_EQ(readTab(rd, path), 1);
        // Our objects in row order: every row with geometry.
        std::vector<std::pair<Parts, std::string>> ours;
        MapInfoTabReader *r = pMapInfoTabFileOpen(path.c_str());
        ASSERT_NE(r, nullptr);
        const double grid = 1 / std::min(r->header.scaleX, r->header.scaleY);
        vMapInfoTabFileFree(r);
        size_t feature = 0;
        const auto next = [&]() -> const OgrFeature & {
            while (feature < features.size() && features[feature].wkt.empty()) ++feature;
            EXPECT_LT(feature, features.size());
            return features[feature++];
        };
        for (PoPoint *p : all(rd->points)) {
            const OgrFeature &f = next();
            expectSameParts({{*pPoPointGetP(p)}}, wktParts(f.wkt), grid);
            EXPECT_EQ(pointField(rd, p, "NAME"), sStrUtf8ToAnsi(f.fields.at("NAME").c_str()));
            EXPECT_EQ(pointField(rd, p, "VAL"), f.fields.at("VAL"));
        }
        for (LiLine *l : all(rd->lines)) {
            const OgrFeature &f = next();
            expectSameParts(partsOf(l), wktParts(f.wkt), grid);
            EXPECT_EQ(lineField(rd, l, "NAME"), f.fields.at("NAME"));
            EXPECT_EQ(lineField(rd, l, "ID"), f.fields.at("ID"));
        }
        for (YgPolygon *y : all(rd->polygons)) {
            const OgrFeature &f = next();
            // GDAL gives the rings as stored; ours turn holes against their outer ring.
            expectSameRings(partsOf(y), wktParts(f.wkt), grid);
            EXPECT_EQ(polygonField(rd, y, "NAME"), f.fields.at("NAME"));
        }
        for (TeText *t : all(rd->texts)) {
            const OgrFeature &f = next();
            expectSameParts({{*pTeTextGetP(t)}}, wktParts(f.wkt), grid);
            EXPECT_EQ(sTeTextGetLabel(t), f.label);
            // The angle in whole degrees: 45.5 turns 45.
            EXPECT_NEAR(dTeTextGetRotation(t), std::trunc(f.labelAngle) * std::numbers::pi / 180, 1e-12);
            EXPECT_EQ(textField(rd, t, "NAME"), f.fields.at("NAME"));
        }
        EXPECT_EQ(feature, features.size());
    }
}

// The large forms: regions and multiple polylines of 40,000 vertices, stored over long
// coordinate-block chains, compressed (46, 49) and not (47, 50).
TEST_F(TabReader, LargeFormsAsOgrinfo) {
    MAPINFO_NEEDS_GDAL();
    Context rd(false);
    const int n = 40000;
    std::string csv = "WKT,NAME\n";
    const auto ring = [&](double radius, bool closed) {
        std::string s;
        for (int i = 0; i <= n; ++i) {
            if (i == n && !closed) break;
            const double a = 2 * std::numbers::pi * (i % n) / n;
            s += (i ? "," : "") + fmt::format("{:.3f} {:.3f}", 500000 + radius * std::cos(a), 6600000 + radius * std::sin(a));
        }
        return s;
    };
    csv += "\"POLYGON ((" + ring(1000, true) + "))\",wide region\n";
    csv += "\"LINESTRING (" + ring(1000, false) + ")\",wide line\n";
    csv += "\"LINESTRING (" + ring(100, false) + ")\",small line\n";
    writeFile(rd.path("big.csv"), csv);
    writeFile(rd.path("big.csvt"), "\"WKT\",\"String(12)\"\n");
    const ToolRun made = run("CPL_LOG=/dev/null ogr2ogr -q -f \"MapInfo File\" " + quoted(rd.path("big.tab")) + " " +
                             quoted(rd.path("big.csv")) + " -oo KEEP_GEOM_COLUMNS=NO -a_srs EPSG:25832");
    ASSERT_EQ(made.status, 0) << made.out;

    MapInfoTabReader *r = pMapInfoTabFileOpen(rd.path("big.tab").c_str());
    ASSERT_NE(r, nullptr);
    std::vector<int> types;
    while (boMapInfoTabFileNextObject(r, nullptr)) types.push_back(r->type);
    const double grid = 1 / std::min(r->header.scaleX, r->header.scaleY);
    vMapInfoTabFileFree(r);
    EXPECT_EQ(types, (std::vector<int>{47, 50, 49}));

    const std::vector<OgrFeature> features = ogrFeatures(rd.path("big.tab"));
    ASSERT_EQ(features.size(), 3u);
    ASSERT_EQ(readTab(rd, rd.path("big.tab")), 1);
    const auto polygons = all(rd->polygons);
    ASSERT_EQ(polygons.size(), 1u);
    expectSameParts(partsOf(polygons[0]), wktParts(features[0].wkt), grid);
    const auto lines = all(rd->lines);
    ASSERT_EQ(lines.size(), 2u);
    expectSameParts(partsOf(lines[0]), wktParts(features[1].wkt), grid);
    expectSameParts(partsOf(lines[1]), wktParts(features[2].wkt), grid);
    EXPECT_EQ(partsOf(lines[1])[0].size(), static_cast<size_t>(n));
}

// A table of TYPE DBF: its objects, with empty values.
TEST_F(TabReader, DbfTableGivesEmptyValues) {
    Context rd(false);
    const std::string tab = copyTable(rd, "objects");
    std::string def = readFile(tab);
    const size_t at = def.find("Type NATIVE");
    ASSERT_NE(at, std::string::npos);
    def.replace(at, 11, "Type DBF");
    writeFile(tab, def);
    ASSERT_EQ(readTab(rd, tab), 1);
    ASSERT_EQ(iLiLinesGetCount(rd->lines), 3);
    for (LiLine *l : all(rd->lines)) EXPECT_EQ(lineField(rd, l, "NAME"), "");
}

// An attribute file that does not describe the table's fields, or whose widths run
// past its records: every value empty, said once in the log; the objects still come.
TEST_F(TabReader, UnusableAttributeFileGivesEmptyValues) {
    const struct {
        size_t at;
        std::string bytes;
        const char *said;
    } cases[] = {
        {8, le16(32 * 3 + 1), "the attribute file holds 2 fields where the table definition declares 5"},
        {10, le16(20), "the field widths run past the attribute records"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.said);
        Context rd(false, true);
        const std::string tab = copyTable(rd, "objects");
        patch(rd.path("objects.dat"), c.at, c.bytes);
        ASSERT_EQ(readTab(rd, tab), 1);
        ASSERT_EQ(iLiLinesGetCount(rd->lines), 3);
        for (LiLine *l : all(rd->lines)) {
            EXPECT_EQ(lineField(rd, l, "NAME"), "");
            EXPECT_EQ(lineField(rd, l, "ID"), "");
        }
        ASSERT_EQ(g_errors.size(), 1u);
        EXPECT_NE(g_errors[0].find(c.said), std::string::npos) << g_errors[0];
    }
}

// Heights from the named field; a date field gives none.
TEST_F(TabReader, HeightsFromTheNamedField) {
    Context rd(false);
    setHeightAttribute(rd, "F");
    ASSERT_EQ(readTab(rd, fixture("objects.tab")), 1);
    expectPoint(*pPoPointGetP(PoPointsGetFirst(rd->points)), pPoPointGetP(PoPointsGetFirst(rd->points))->x,
                pPoPointGetP(PoPointsGetFirst(rd->points))->y, 2.5);
    double h = 0;
    const auto lines = all(rd->lines);
    ASSERT_TRUE(boLiLineGetHeight(lines[1], &h));
    EXPECT_EQ(h, 1000000);
    ASSERT_TRUE(boYgPolygonGetHeight(YgPolygonsGetFirst(rd->polygons), &h));
    EXPECT_EQ(h, 1);

    Context dates(false);
    setHeightAttribute(dates, "D");
    ASSERT_EQ(readTab(dates, fixture("objects.tab")), 1);
    EXPECT_EQ(pPoPointGetP(PoPointsGetFirst(dates->points))->z, kHv2grNoHeight);
    EXPECT_FALSE(boLiLineGetHeight(LiLinesGetFirst(dates->lines), &h));
}

// The read extent keeps points and texts inside it, lines with an end inside, other
// objects whose rectangle overlaps it. The file extent is the header's.
TEST_F(TabReader, ReadExtentAndFileExtent) {
    const struct {
        double extent[4];
        Strings names;
    } cases[] = {
        {{499999, 6599999, 500001, 6600001}, {"Bj\xF8rn", "line", "polyline", "two parts", "island"}},
        {{500039, 6600001, 500041, 6600009}, {"two parts", "island"}},
        {{500009, 6600009, 500011, 6600011}, {"line", "polyline", "two parts", "island"}},
        {{500090, 6600090, 500095, 6600095}, {"island"}},
        {{600000, 6600000, 600001, 6600001}, {}},
    };
    for (const auto &c : cases) {
        Context rd(false);
        ASSERT_EQ(boCnvSetReadExtent(rd, c.extent), 1);
        ASSERT_EQ(readTab(rd, fixture("objects.tab")), 1);
        Strings names;
        for (PoPoint *p : all(rd->points)) names.push_back(pointField(rd, p, "NAME"));
        for (LiLine *l : all(rd->lines)) names.push_back(lineField(rd, l, "NAME"));
        for (YgPolygon *y : all(rd->polygons)) names.push_back(polygonField(rd, y, "NAME"));
        EXPECT_EQ(names, c.names) << c.extent[0] << " " << c.extent[1];
    }
    Context rd(false);
    double extent[4] = {};
    ASSERT_EQ(boMapInfoTabGetExtent(rd, fixture("objects.tab").c_str(), extent), 1);
    MapInfoTabReader *r = pMapInfoTabFileOpen(fixture("objects.tab").c_str());
    ASSERT_NE(r, nullptr);
    double x = 0;
    double y = 0;
    vMapInfoTabToMap(&r->header, r->header.bounds[0], r->header.bounds[1], &x, &y);
    EXPECT_EQ(extent[0], x);
    EXPECT_EQ(extent[1], y);
    vMapInfoTabToMap(&r->header, r->header.bounds[2], r->header.bounds[3], &x, &y);
    EXPECT_EQ(extent[2], x);
    EXPECT_EQ(extent[3], y);
    // GDAL bounds the table by its objects.
    EXPECT_NEAR(extent[0], 500000, 0.01);
    EXPECT_NEAR(extent[3], 6600100, 0.01);
    vMapInfoTabFileFree(r);
    EXPECT_EQ(boMapInfoTabGetExtent(rd, rd.path("none.tab").c_str(), extent), 0);
}

// No object filter applies: every object with a kind is made; the attribute choice
// still decides which fields it gets.
TEST_F(TabReader, NoObjectFilterButAttributeChoice) {
    Context rd(false);
    dropCode(rd, kKindLine, "x");
    vGr_FilterSetFieldName(pGrFilterPart(rd->currentProfile->filter, kKindLine), "NAME");
    boGr_FilterAddToList(pGrFilterPart(rd->currentProfile->filter, kKindLine), "line", "");
    rd->currentProfile->attrMode = kAttrModeSelection;
    if (!rd->currentProfile->selection) rd->currentProfile->selection = pAttrSelNew();
    boAttrSelAdd(rd->currentProfile->selection, "NAME", kKindLine);
    ASSERT_EQ(readTab(rd, fixture("objects.tab")), 1);
    const auto lines = all(rd->lines);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lineField(rd, lines[0], "NAME"), "line");
    ViFields *fields = pViLFieldsGet(rd->lines);
    EXPECT_LT(iViFieldsIndexByName(fields, "ID"), 0);
}

// The scan records each field's values under the kind of the object that has them.
TEST_F(TabReader, ScanRecordsValuesPerKind) {
    Context rd(false);
    rd->valueCatalogue = pValCatNew();
    ASSERT_EQ(boCnvScanFileAttributes(rd, fixture("objects.tab").c_str()), 1);
    const auto values = [&](int kind) {
        Strings out;
        if (ValueCatalogueEntry *e = pValCatFind(rd->valueCatalogue, "NAME", kind))
            for (const char *v = sValCatFirstValue(e); v; v = sValCatNextValue(e)) out.push_back(v);
        return out;
    };
    EXPECT_EQ(values(kKindPoint), Strings{"Bj\xF8rn"});
    EXPECT_EQ(values(kKindLine), (Strings{"line", "polyline", "two parts"}));
    EXPECT_EQ(values(kKindPolygon), Strings{"island"});
}

// ---- Tables built here ---------------------------------------------------------------------

// A compressed polyline in an object block centred at (1000, 2000) with its own centre
// at (5000, 6000): its vertex (10, -20) is the integer point (5010, 5980).
TEST_F(TabReader, CompressedVerticesCountFromTheObjectCentre) {
    TableBuilder b;
    b.scale = 1;
    b.centreX = 1000;
    b.centreY = 2000;
    b.object(7, "p");
    b.objects += le32(b.coordAddress(0, 0)) + le32(8);  // two compressed vertices
    b.objects += le16(0) + le16(0);                     // label
    b.objects += le32(5000) + le32(6000);               // the object's centre
    b.objects += le16(10) + le16(-20) + le16(20) + le16(0);
    b.coordData.push_back(le16(10) + le16(-20) + le16(20) + le16(0));
    Context rd(false);
    ASSERT_EQ(readTab(rd, b.write(rd)), 1);
    expectParts(allVertices(rd->lines), {{{5010, 5980, kHv2grNoHeight}, {5020, 6000, kHv2grNoHeight}}});
}

// Compressed points, lines, arcs, ellipses and texts count from the centre of their
// object block.
TEST_F(TabReader, CompressedObjectsCountFromTheBlockCentre) {
    TableBuilder b;
    b.scale = 1;
    b.centreX = 1000;
    b.centreY = 2000;
    b.object(1, "point");
    b.objects += le16(5) + le16(-5) + '\x01';
    b.object(4, "line");
    b.objects += le16(0) + le16(0) + le16(10) + le16(10) + '\x01';
    b.object(10, "arc");
    b.objects += le16(0) + le16(900) + le16(-10) + le16(-10) + le16(10) + le16(10) + std::string(9, '\0');
    b.object(25, "ellipse");
    b.objects += le16(-10) + le16(-5) + le16(10) + le16(5) + '\x01' + '\x01';
    b.object(16, "text");
    b.objects += le32(b.coordAddress(0, 0)) + le16(2) + le16(0) + le16(0) + le16(0) + std::string(6, '\0');
    b.objects += le16(2) + le16(1) + le16(2) + '\x01' + le16(0) + le16(0) + le16(4) + le16(2) + '\x01';
    b.coordData.push_back("ab");
    Context rd(false);
    ASSERT_EQ(readTab(rd, b.write(rd)), 1);
    expectPoint(*pPoPointGetP(PoPointsGetFirst(rd->points)), 1005, 1995, kHv2grNoHeight);
    const ReadLines got = linesOf(rd);
    EXPECT_EQ(got.names, (Strings{"line", "arc", "ellipse"}));
    ASSERT_EQ(got.lines.size(), 3u);
    expectSameParts({got.lines[0]}, {{{1000, 2000, 0}, {1010, 2010, 0}}}, 1e-9);
    expectSameParts({{got.lines[1].front(), got.lines[1].back()}}, {{{1010, 2000, 0}, {1000, 2010, 0}}}, 1e-9);
    expectSameParts({{got.lines[2].front()}}, {{{1010, 2000, 0}}}, 1e-9);
    TeText *t = TeTextsGetFirst(rd->texts);
    ASSERT_NE(t, nullptr);
    EXPECT_STREQ(sTeTextGetLabel(t), "ab");
    expectPoint(*pTeTextGetP(t), 1000, 2000, kHv2grNoHeight);
}

// Arcs run counter-clockwise from the first angle to the second after the quadrant
// rules; ellipses are rings of 30 points. Both mirror with the quadrant.
TEST_F(TabReader, ArcsAndEllipses) {
    const struct {
        int quadrant;
        Point2d arcStart, arcEnd, ellipseStart;
    } cases[] = {
        {1, {10, 10}, {0, 5}, {20, 5}},
        {3, {-10, -10}, {0, -5}, {0, -5}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.quadrant);
        TableBuilder b;
        b.quadrant = c.quadrant;
        b.object(11, "arc");
        b.objects += le16(900) + le16(1800) + le32(0) + le32(0) + le32(2000) + le32(1000);
        b.objects += le32(0) + le32(0) + le32(2000) + le32(1000) + '\x01';
        b.object(26, "ellipse");
        b.objects += le32(0) + le32(0) + le32(2000) + le32(1000) + '\x01' + '\x01';
        Context rd(false);
        ASSERT_EQ(readTab(rd, b.write(rd)), 1);
        const ReadLines got = linesOf(rd);
        ASSERT_EQ(got.lines.size(), 2u);
        EXPECT_EQ(got.names, (Strings{"arc", "ellipse"}));
        const std::vector<Point3d> &arc = got.lines[0];
        ASSERT_GE(arc.size(), 2u);
        EXPECT_LE(arc.size(), 30u);
        EXPECT_NEAR(arc.front().x, c.arcStart.x, 1e-9);
        EXPECT_NEAR(arc.front().y, c.arcStart.y, 1e-9);
        EXPECT_NEAR(arc.back().x, c.arcEnd.x, 1e-9);
        EXPECT_NEAR(arc.back().y, c.arcEnd.y, 1e-9);
        const std::vector<Point3d> &ellipse = got.lines[1];
        ASSERT_EQ(ellipse.size(), 30u);
        EXPECT_NEAR(ellipse.front().x, c.ellipseStart.x, 1e-9);
        EXPECT_NEAR(ellipse.front().y, c.ellipseStart.y, 1e-9);
        EXPECT_NEAR(ellipse.back().x, c.ellipseStart.x, 1e-9);
        EXPECT_NEAR(ellipse.back().y, c.ellipseStart.y, 1e-9);
    }
}

// An ellipse in a box of no size is 30 points at its centre, none of them NaN.
TEST_F(TabReader, EllipseOfNoSize) {
    TableBuilder b;
    b.object(26, "dot");
    b.objects += le32(500) + le32(700) + le32(500) + le32(700);
    Context rd(false);
    ASSERT_EQ(readTab(rd, b.write(rd)), 1);
    const Parts got = allVertices(rd->lines);
    ASSERT_EQ(got.size(), 1u);
    ASSERT_EQ(got[0].size(), 30u);
    for (const Point3d &p : got[0]) {
        EXPECT_EQ(p.x, 5);
        EXPECT_EQ(p.y, 7);
    }
}

// Damaged objects are left out and said once; the other objects and their records are
// read. A chain of coordinate blocks that comes back on itself ends.
TEST_F(TabReader, DamagedObjectsAreLeftOut) {
    TableBuilder b;
    b.object(8, "loop");  // 100 uncompressed vertices over one block chained to itself
    b.objects += le32(b.coordAddress(0, 0)) + le32(800) + le32(0) + le32(0) + le32(0) + le32(0) + le32(0) + le32(0);
    b.object(14, "sections");  // more sections than its data hold
    b.objects += le32(b.coordAddress(1, 0)) + le32(48) + le16(1000) + std::string(8 + 16, '\0');
    b.object(14, "outside");  // a section whose first vertex lies past the vertices
    b.objects += le32(b.coordAddress(1, 0)) + le32(40) + le16(1) + std::string(8 + 16, '\0');
    b.noGeometry("none");
    b.object(2, "point");
    b.objects += le32(300) + le32(400);
    b.coordData.push_back(std::string(16, '\x01'));
    b.nextOf.push_back(2 * b.blockSize);  // itself
    b.coordData.push_back(le16(2) + le16(0) + std::string(16, '\0') + le32(24 + 8 * 5) + le32(1) + le32(1) + le32(2) + le32(2));
    Context rd(false);
    ASSERT_EQ(readTab(rd, b.write(rd)), 1);
    EXPECT_EQ(iLiLinesGetCount(rd->lines), 0);
    EXPECT_EQ(iYgPolygonsGetCount(rd->polygons), 0);
    const auto pts = all(rd->points);
    ASSERT_EQ(pts.size(), 1u);
    expectPoint(*pPoPointGetP(pts[0]), 3, 4, kHv2grNoHeight);
    EXPECT_EQ(pointField(rd, pts[0], "NAME"), "point");
    ASSERT_EQ(g_errors.size(), 1u);
    EXPECT_NE(g_errors[0].find("3 damaged objects were left out (the first: row 1 (object type 8): its coordinates end early)"),
              std::string::npos)
        << g_errors[0];
}

// A table that cannot be used fails the open, saying why in the log.
TEST_F(TabReader, UnusableTablesFailTheOpen) {
    const struct {
        const char *what;
        std::function<void(Context &)> damage;
        const char *said;
    } cases[] = {
        {"no .map", [](Context &c) { fs::remove(c.path("objects.map")); }, "objects.map cannot be opened"},
        {"no .id", [](Context &c) { fs::remove(c.path("objects.id")); }, "objects.id cannot be opened"},
        {"no .dat", [](Context &c) { fs::remove(c.path("objects.dat")); }, "objects.dat cannot be opened"},
        {"no .tab", [](Context &c) { fs::remove(c.path("objects.tab")); }, "objects.tab cannot be opened"},
        {"block size 8", [](Context &c) { patch(c.path("objects.map"), 262, le16(8)); }, "the block size 8 is not usable"},
        {"x scale 0", [](Context &c) { patch(c.path("objects.map"), 368, leF64(0)); }, "the coordinate scales are not usable"},
        {"a header cut short", [](Context &c) { writeFile(c.path("objects.map"), readFile(c.path("objects.map")).substr(0, 260)); },
         "the block size 0 is not usable"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Context rd(false, true);
        copyTable(rd, "objects");
        c.damage(rd);
        EXPECT_EQ(readTab(rd, rd.path("objects.map")), -1);
        ASSERT_FALSE(g_errors.empty());
        EXPECT_NE(g_errors[0].find(c.said), std::string::npos) << g_errors[0];
    }
}

// The four files are found whatever the case of their extensions.
TEST_F(TabReader, SiblingsInAnyCase) {
    Context rd(false);
    copyTable(rd, "objects");
    for (const char *ext : {"map", "id", "dat"}) {
        std::string upper = ext;
        for (char &ch : upper) ch = static_cast<char>(ch - 'a' + 'A');
        fs::rename(rd.path(std::string("objects.") + ext), rd.path("objects." + upper));
    }
    ASSERT_EQ(readTab(rd, rd.path("objects.tab")), 1);
    EXPECT_EQ(iLiLinesGetCount(rd->lines), 3);
}

// GDAL's table and GDAL's interchange pair of the same objects read alike: the same
// objects with the same values, the vertices on the table's grid.
TEST_F(TabReader, SameObjectsAsTheMifPair) {
    Context tab(false);
    Context mif(false);
    ASSERT_EQ(readTab(tab, fixture("objects.tab")), 1);
    ASSERT_EQ(readMif(mif, fixture("objects.mif")), 1);
    const auto same = [](const Parts &a, const Parts &b) { expectSameParts(a, b, 0.01); };
    const auto tabLines = all(tab->lines);
    const auto mifLines = all(mif->lines);
    ASSERT_EQ(tabLines.size(), mifLines.size());
    for (size_t i = 0; i < tabLines.size(); ++i) {
        same(partsOf(tabLines[i]), partsOf(mifLines[i]));
        for (const char *f : {"NAME", "ID", "VAL"}) EXPECT_EQ(lineField(tab, tabLines[i], f), lineField(mif, mifLines[i], f));
    }
    const auto tabPolygons = all(tab->polygons);
    ASSERT_EQ(tabPolygons.size(), 1u);
    ASSERT_EQ(iYgPolygonsGetCount(mif->polygons), 1);
    same(partsOf(tabPolygons[0]), partsOf(YgPolygonsGetFirst(mif->polygons)));
    EXPECT_EQ(polygonField(tab, tabPolygons[0], "NAME"), polygonField(mif, YgPolygonsGetFirst(mif->polygons), "NAME"));
    ASSERT_EQ(iPoPointsGetCount(mif->points), 1);
    same({{*pPoPointGetP(PoPointsGetFirst(tab->points))}}, {{*pPoPointGetP(PoPointsGetFirst(mif->points))}});
    EXPECT_EQ(pointField(mif, PoPointsGetFirst(mif->points), "NAME"), "Bj\xF8rn");
}

// What a table holds that gives no host object or no value is said in the read's one
// message: rows without geometry, an attribute file cut short or not matching the
// definition, a definition missing, a table of no objects, a character set not known.
TEST_F(TabReader, WhatIsLeftOutIsSaidOnce) {
    const struct {
        const char *what;
        std::function<void(Context &)> damage;
        std::vector<const char *> said;
    } cases[] = {
        {"as written", [](Context &) {}, {"1 row without geometry was left out"}},
        {"the attribute file cut in its first record",
         [](Context &c) { writeFile(c.path("objects.dat"), readFile(c.path("objects.dat")).substr(0, 200)); },
         {"the attribute file ends early: the values of 5 rows are empty"}},
        {"the attribute file cut in its header",
         [](Context &c) { writeFile(c.path("objects.dat"), readFile(c.path("objects.dat")).substr(0, 100)); },
         {"the attribute file is shorter than its header"}},
        {"a definition of one field more",
         [](Context &c) {
             std::string tab = readFile(c.path("objects.tab"));
             tab.replace(tab.find("Fields 5"), 8, "Fields 6");
             writeFile(c.path("objects.tab"), tab + "    EXTRA Char (5) ;\n");
         },
         {"the attribute file holds 5 fields where the table definition declares 6"}},
        {"an empty definition", [](Context &c) { writeFile(c.path("objects.tab"), ""); },
         {"the .tab file holds no table definition"}},
        {"a character set not known",
         [](Context &c) {
             std::string tab = readFile(c.path("objects.tab"));
             tab.replace(tab.find("\"WindowsLatin1\""), 15, "\"NoSuchSet\"");
             writeFile(c.path("objects.tab"), tab);
         },
         {"the code page NoSuchSet is not known"}},
        // An empty row index over a table of rows: the rows are not read, and that is said.
        {"an empty row index", [](Context &c) { writeFile(c.path("objects.id"), ""); },
         {"the .id file ends after row 0 where the table holds 6 rows"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Context rd(false);
        const std::string tab = copyTable(rd, "objects");
        c.damage(rd);
        ASSERT_EQ(readTab(rd, tab), 1);
        ASSERT_EQ(g_errors.size(), c.said.empty() ? 0u : 1u);
        if (c.said.empty()) continue;
        EXPECT_EQ(g_errors[0].rfind("TAB: " + tab + ": ", 0), 0u) << g_errors[0];
        for (const char *s : c.said) EXPECT_NE(g_errors[0].find(s), std::string::npos) << g_errors[0];
    }
}

// The character set the definition names converts names, values and texts; a row whose
// record is marked deleted is no longer in the table (and said).
TEST_F(TabReader, CharsetAndDeletedRows) {
    Context rd(false);
    const std::string tab = copyTable(rd, "objects");
    std::string text = readFile(tab);
    for (size_t at; (at = text.find("WindowsLatin1")) != std::string::npos;) text.replace(at, 13, "CodePage865");
    writeFile(tab, text);
    ASSERT_EQ(readTab(rd, tab), 1);
    // 0xF8 is the degree sign in code page 865.
    EXPECT_EQ(pointField(rd, PoPointsGetFirst(rd->points), "NAME"), "Bj\xB0rn");

    Context gone(false);
    const std::string second = copyTable(gone, "objects");
    const std::string dat = readFile(gone.path("objects.dat"));
    const size_t headerLength = static_cast<unsigned char>(dat[8]) | static_cast<unsigned char>(dat[9]) << 8;
    patch(gone.path("objects.dat"), headerLength, "*");
    ASSERT_EQ(readTab(gone, second), 1);
    EXPECT_EQ(iPoPointsGetCount(gone->points), 0);
    EXPECT_EQ(iLiLinesGetCount(gone->lines), 3);
    EXPECT_EQ(g_errors, Strings{"TAB: " + second + ": 1 row without geometry was left out; 1 row marked deleted skipped (first at row 1)"});
}

// Fields of every type keep their values, as ogrinfo reads them and as the MIF form of
// the same table gives them; a row index cut short is said.
TEST_F(TabReader, FieldsOfEveryType) {
    Context tab(false);
    Context mif(false);
    ASSERT_EQ(readTab(tab, fixture("field_types.tab")), 1);
    ASSERT_EQ(readMif(mif, fixture("field_types.mif")), 1);
    EXPECT_TRUE(g_errors.empty()) << g_errors.front();
    const auto tabPoints = all(tab->points);
    const auto mifPoints = all(mif->points);
    ASSERT_EQ(tabPoints.size(), 3u);
    ASSERT_EQ(mifPoints.size(), 3u);
    const char *const names[] = {"f", "dec", "i", "s", "b", "d", "dt", "tm", "txt"};
    const Strings first = {"0.000123456789", "1234.5678", "2147483647", "-32768", "1",
                           "20240229",       "20240229134556000", "134556000", "Bl\xE5" "b\xE6" "r"};
    for (size_t f = 0; f < std::size(names); ++f) {
        SCOPED_TRACE(names[f]);
        EXPECT_EQ(pointField(tab, tabPoints[0], names[f]), first[f]);
        // The MIF pair stores what the table holds; a table has no empty numbers, so the
        // third row is compared for its dates and times only.
        for (size_t row = 0; row < 3; ++row) {
            if (row < 2 || f >= 5) {
                EXPECT_EQ(pointField(tab, tabPoints[row], names[f]), pointField(mif, mifPoints[row], names[f])) << row;
            }
        }
    }
    if (shape_test::haveTool("ogrinfo")) {
        const std::vector<OgrFeature> ogr = ogrFeatures(fixture("field_types.tab"));
        ASSERT_EQ(ogr.size(), 3u);
        for (size_t row = 0; row < 3; ++row) {
            for (const auto &[name, value] : ogr[row].fields) {
                SCOPED_TRACE(name);
                const std::string ours = pointField(tab, tabPoints[row], name.c_str());
                std::string want = value;
                for (const char *drop : {"/", ":", " "})
                    for (size_t at; (at = want.find(drop)) != std::string::npos;) want.erase(at, 1);
                if (name == "f" || name == "dec")
                    EXPECT_EQ(std::stod(ours), std::stod(value));
                else if (name == "dt" || name == "tm")
                    EXPECT_EQ(ours, want + "000");
                else
                    EXPECT_EQ(shape_test::utf8(ours), want);
            }
        }
    }

    Context cut(false);
    const std::string path = copyTable(cut, "field_types");
    writeFile(cut.path("field_types.id"), readFile(cut.path("field_types.id")).substr(0, 4));
    ASSERT_EQ(readTab(cut, path), 1);
    EXPECT_EQ(iPoPointsGetCount(cut->points), 1);
    EXPECT_EQ(g_errors, Strings{"TAB: " + path + ": the .id file ends after row 1 where the table holds 3 rows; the "
                                "rows after it were not read"});
}
