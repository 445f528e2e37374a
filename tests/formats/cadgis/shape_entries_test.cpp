// The Shape format entries: export of host collections into one file set per kind
// (golden sets of a small model, field statistics, texts, heights, settings, names of
// the sets), round trips, and the import's settings, kinds, scan and extent. Our sets
// are checked with GDAL and shapelib where they are installed.
#include "shape_test_util.h"

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <numbers>

#include "base/geom/geom.h"
#include "core/filter.h"
#include "formats/cadgis/shape/shape_bytes.h"

using namespace shape_test;
using namespace shapebytes;

namespace {

namespace fs = std::filesystem;
const double kPi = std::numbers::pi;

// exportModel registers this as the context's text attribute callback. The collection arrives as
// an untyped pointer and is cast to TeTexts without a check, so the callback may only be
// registered for texts.
int textAttrs(ConverterContext *ctx, void *collection, void *object) {
    putFields(ctx, pViTFieldsGet(static_cast<TeTexts *>(collection)), object);
    return 1;
}

// Adds texts to the shared Model. The create call takes only x and y, so the height, the rotation
// in radians and the host fields are set on the object afterwards.
struct ShapeModel : Model {
    TeText *text(int id, Point3d p, const char *label, double rotation, const Fields &fields = {}) {
        TeText *t = TeTextsCreateText(texts, id, p.x, p.y, "", label);
        vTeTextSetZ(t, p.z);
        vTeTextSetRotation(t, rotation);
        for (const auto &[k, v] : fields) vAttrSetHostField(pViTFieldsGet(texts), t, k.c_str(), v.c_str());
        return t;
    }
};

// The settings of "Cnv_Shape" and "Cnv_Shape_Import" for the context.
void settings(const Context &ctx, const std::string &lines) {
    // The callers write this file before they open a set, so that the settings are in place for
    // the whole export or import.
    writeFile(ctx.path("personal/hlv2cnv.ini"), lines);
}

// The export entries over a model: the write's result, -1 when the open failed.
int exportModel(Context &wr, const ShapeModel &m, const std::string &path) {
    vCnvSetWriteTextAttrCallBack(wr, textAttrs);
    // -1 keeps a failed open apart from a refused write, which gives 0;
    // SetNamesThatClashAreRefused relies on that difference.
    if (!boShapeOpen(wr, path.c_str(), "w", 0)) return -1;
    const int result = boShapeWrite(wr, m.lines, m.points, m.texts, m.polygons, nullptr, nullptr);
    // The close runs whatever the write returned, and must succeed even after a write that gave 0.
    EXPECT_EQ(boShapeClose(wr), 1);
    return result;
}

// Returns the read's result, or -1 without a close when the open failed. The objects land in the
// caller's context, so several calls on one context gather their objects there, as the round trip
// does with its four sets.
int importSet(Context &rd, const std::string &path) {
    if (!boShapeOpen(rd, path.c_str(), "r", 0)) return -1;
    const int result = boShapeRead(rd);
    EXPECT_EQ(boShapeClose(rd), 1);
    return result;
}

// The small model of the golden sets: a 3D line with an arc by radius, a 2D line with
// a height and a three-point arc, a polygon with an island (S_AREA to be filled in),
// points with and without a height, a turned text.
void buildModel(ShapeModel &m) {
    LiLine *l1 = m.line(1, {{0, 0, 1}, {10, 0, 2}, {10, 10, 3}}, {{"S_FCODE", "4120"}, {"NAME", "Storgata"}});
    // The chord from (0, 0) to (10, 0) is 10 long, twice the radius of 5, so the first segment
    // becomes a half circle around (5, 0). The round trip checks its points against that centre.
    boLiElmSet2pArc(l1, LiElmGetFirst(l1), 5, 0);
    LiLine *l2 = LiLinesCreate2dLine(m.lines, 2, "");
    // The height belongs to the line as a whole, not to its points; in a Z file it has to come out
    // as the z of each vertex.
    vLiLineSetHeight(l2, 12.5);
    const Point3d a{0, 20, 0}, b{5, 25, 0}, c{10, 20, 0};
    LiLineAddP(l2, nullptr, &a);
    // The arc goes from the line's end at (0, 20) through (5, 25) to (10, 20), which is a half
    // circle of radius 5 around (5, 20).
    LiLineAddArc3PTo(l2, nullptr, &b, &c);
    vAttrSetHostField(pViLFieldsGet(m.lines), l2, "S_FCODE", "4121");
    vAttrSetHostField(pViLFieldsGet(m.lines), l2, "NAME", "Sti");
    // The outer ring runs counterclockwise and the island clockwise, the reverse of what the Shape
    // format wants, so the writer has to turn both. The area is 100 * 100 - 20 * 20 = 9600, which
    // must replace the 0 given for S_AREA.
    m.polygonParts(3, {{{0, 0, 0}, {100, 0, 0}, {100, 100, 0}, {0, 100, 0}}, {{20, 20, 0}, {20, 40, 0}, {40, 40, 0}, {40, 20, 0}}},
                   {{"S_FCODE", "3020"}, {"S_AREA", "0"}});
    // The fractions .125, .5 and .75 are exact in binary, so the coordinates can be compared
    // without rounding. With autonumeric, the VAL values 1.5 and 12 share one number field of
    // width 4 with 1 decimal, since 12 is then stored as 12.0.
    m.point(4, {500000.125, 6600000.5, 100.75}, {{"S_FCODE", "1000"}, {"VAL", "1.5"}});
    // A point without a height: in a Z file it is written with z 0, because the record must hold
    // some number there.
    m.point(5, {500010, 6600010, kHv2grNoHeight}, {{"S_FCODE", "1001"}, {"VAL", "12"}});
    m.text(6, {500005, 6600005, 5}, "Storgata", kPi / 2, {{"S_FCODE", "9000"}});
}

const char *const kWgs84 =
    "GEOGCS[\"GCS_WGS_1984\",DATUM[\"D_WGS_1984\",SPHEROID[\"WGS_1984\",6378137.0,298.257223563]],"
    "PRIMEM[\"Greenwich\",0.0],UNIT[\"Degree\",0.0174532925199433]]";

// The suffixes of the sets, also used as the import order of the round trip. Texts come back as
// points, so with "text" last the turned text is the third point there, after the two real ones.
const char *const kSets[] = {"poly", "line", "point", "text"};

// Cuts one value out of the raw table with its padding, so that tests see width and alignment too.
// Record and field count from 0. The header gives its own length at byte 8 and the row length at
// byte 10, both little endian. There is no range check: the caller must ask for a record and field
// that exist.
std::string dbfValue(const std::string &dbf, int record, int field) {
    const int headerLength = getLe16(reinterpret_cast<const unsigned char *>(dbf.data()) + 8);
    const int recordLength = getLe16(reinterpret_cast<const unsigned char *>(dbf.data()) + 10);
    // Each row begins with a one-byte deletion flag, so the first field starts at 1. In a table
    // with TXT of width 17 and then ROT, ROT starts at 1 + 17 = 18.
    int offset = 1;
    // The cast matters for widths above 127: as a signed char, a width of 254 would count as -2
    // and move the offset backwards.
    for (int f = 0; f < field; ++f) offset += static_cast<unsigned char>(dbf[32 + 32 * f + 16]);
    const int width = static_cast<unsigned char>(dbf[32 + 32 * field + 16]);
    return dbf.substr(static_cast<size_t>(headerLength + record * recordLength + offset), static_cast<size_t>(width));
}

struct Descriptor {
    std::string name;
    char type;
    int width, decimals;
    // Compares all four members, so a test can check a whole field list with one EXPECT_EQ.
    bool operator==(const Descriptor &) const = default;
};

// GoogleTest uses this operator to print a failed comparison, for example "X N 4.1" for a number
// field of width 4 with 1 decimal.
std::ostream &operator<<(std::ostream &os, const Descriptor &d) {
    return os << d.name << " " << d.type << " " << d.width << "." << d.decimals;
}

std::vector<Descriptor> descriptors(const std::string &dbf) {
    std::vector<Descriptor> out;
    // Descriptors are 32 bytes each, start after the 32-byte table header and end at the byte
    // 0x0D. The size check comes first, so a table cut short ends the loop before any byte outside
    // it is read.
    for (size_t at = 32; at + 32 <= dbf.size() && dbf[at] != '\x0D'; at += 32)
        out.push_back({dbf.substr(at, dbf.find('\0', at) - at), dbf[at + 11], static_cast<unsigned char>(dbf[at + 16]),
                       static_cast<unsigned char>(dbf[at + 17])});
    return out;
}

// The header of a .dbf file holds a date, so the byte-for-byte comparison needs a clock that gives
// the same day on each run. The clock is a global hook: the former one is kept in before_ and put
// back after each test, or later tests would run with the fixed date.
class ShapeEntries : public ::testing::Test {
protected:
    void SetUp() override { before_ = pShapeFileSetClock(fixedDate); }
    void TearDown() override { pShapeFileSetClock(before_); }
    ShapeClockFn before_ = nullptr;
};

}  // namespace

// The model in four settings, byte for byte as committed. HV_SHAPE_GOLDEN=1 writes the
// committed sets anew (check them with the oracle test below before committing).
TEST_F(ShapeEntries, GoldenSetsOfASmallModel) {
    // Each configuration is exported in a context of its own, so no setting reaches the next one.
    // Each gives four sets of five files, 20 files to compare.
    const struct {
        const char *name, *ini;
    } configs[] = {
        {"default", ""},
        {"use3d", "[Cnv_Shape]\r\nuse3d=1\r\n"},
        {"zattrib", "[Cnv_Shape]\r\nuseZ_attrib=1\r\n"},
        {"autonumeric", "[Cnv_Shape]\r\nautonumeric=1\r\n"},
    };
    // Only the presence of the variable counts, so any value switches the update on, even 0.
    const bool update = std::getenv("HV_SHAPE_GOLDEN") != nullptr;
    for (const auto &c : configs) {
        SCOPED_TRACE(c.name);
        Context wr(true);
        settings(wr, c.ini);
        vCnvSetEnv(wr, "SHAPE_COSYS_WKT", kWgs84);
        ShapeModel m;
        buildModel(m);
        ASSERT_EQ(exportModel(wr, m, wr.path("model.shp")), 1) << (g_errors.empty() ? "" : g_errors[0]);
        const std::string golden = fixture(std::string("golden/") + c.name);
        if (update) fs::create_directories(golden);
        for (const char *set : kSets) {
            for (const char *ext : {"shp", "shx", "dbf", "prj", "cpg"}) {
                const std::string name = std::string("model_") + set + "." + ext;
                const std::string bytes = readFile(wr.path(name));
                if (update) writeFile(golden + "/" + name, bytes);
                // In an update run this reads back the file written just above and so cannot find
                // a change in the export; only a run without the variable compares against the
                // committed bytes.
                EXPECT_EQ(bytes, readFile(golden + "/" + name)) << name;
            }
        }
    }
}

// GDAL and shapelib read the golden sets: every object, its values, its island as an
// interior ring, its rings wound as the format wants, and the fields as decided.
TEST_F(ShapeEntries, OpenToolsReadTheGoldenSets) {
    SHAPE_NEEDS("ogrinfo");
    SHAPE_NEEDS("shpdump");
    const std::string d = fixture("golden/default/model_");
    const ToolRun poly = run("ogrinfo -q -al " + quoted(d + "poly.shp"));
    // The outer ring now runs clockwise from (0, 0) by way of (0, 100) and the island
    // counterclockwise, both turned from the order in which buildModel gives them.
    EXPECT_NE(poly.out.find("POLYGON ((0 0,0 100,100 100,100 0,0 0),(20 20,40 20,40 40,20 40,20 20))"), std::string::npos)
        << poly.out;
    EXPECT_NE(poly.out.find("S_AREA (String) = 9600.000000"), std::string::npos) << poly.out;
    const ToolRun line = run("ogrinfo -q -al " + quoted(d + "line.shp"));
    // The feature code is an integer field even in the default set, where autonumeric is off;
    // fcode_numeric=0 would make it text.
    EXPECT_NE(line.out.find("S_FCODE (Integer) = 4120"), std::string::npos) << line.out;
    EXPECT_NE(line.out.find("NAME (String) = Storgata"), std::string::npos) << line.out;
    // Only the start is compared, since the chords that replace the arc follow it.
    EXPECT_NE(line.out.find("LINESTRING (0 0,"), std::string::npos) << line.out;
    const ToolRun point = run("ogrinfo -q -al " + quoted(fixture("golden/use3d/model_point.shp")));
    // Point records with Z carry the no-data measure: points with z, not measured ones.
    EXPECT_NE(point.out.find("POINT Z (500000.125 6600000.5 100.75)"), std::string::npos) << point.out;
    EXPECT_NE(point.out.find("POINT Z (500010 6600010 0)"), std::string::npos) << point.out;
    EXPECT_EQ(poly.out.find("ERROR"), std::string::npos) << poly.out;
    const ToolRun text = run("ogrinfo -q -al " + quoted(fixture("golden/zattrib/model_text.shp")));
    EXPECT_NE(text.out.find("TXT (String) = Storgata"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("ROT (Integer) = 90"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("HEIGHT (Real) = 5.000"), std::string::npos) << text.out;
    for (const char *config : {"default", "use3d", "zattrib", "autonumeric"}) {
        const std::string v = run("shpdump -validate " + quoted(fixture(std::string("golden/") + config + "/model_poly.shp"))).out;
        EXPECT_NE(v.find("0 object has invalid ring orderings."), std::string::npos) << config << v;
    }
    const ToolRun head = run("dbfdump -h " + quoted(fixture("golden/autonumeric/model_point.dbf")));
    EXPECT_NE(head.out.find("Title=`S_FCODE', Width=4, Decimals=0"), std::string::npos) << head.out;
    // Here 12 widens to 12.0 to share the one decimal of 1.5, hence the width of 4.
    EXPECT_NE(head.out.find("Type=N/Double, Title=`VAL', Width=4, Decimals=1"), std::string::npos) << head.out;
}

// Our .cpg makes GDAL read the characters of 80-9F that ISO-8859-1 lacks.
TEST_F(ShapeEntries, GdalReadsTheEuroSign) {
    SHAPE_NEEDS("ogrinfo");
    Context wr(true);
    ShapeModel m;
    // The bytes are in the Windows ANSI code page 1252. They must reach the table unchanged, and
    // utf8() gives the text that GDAL should print for them.
    m.point(1, {1, 2, 0}, {{"NAME", "\x80 \x8A\x8E \xC6\xD8\xC5"}});
    ASSERT_EQ(exportModel(wr, m, wr.path("euro.shp")), 1);
    EXPECT_EQ(readFile(wr.path("euro_point.cpg")), "1252");
    const ToolRun info = run("ogrinfo -q -al " + quoted(wr.path("euro_point.shp")));
    EXPECT_NE(info.out.find("NAME (String) = " + utf8("\x80 \x8A\x8E \xC6\xD8\xC5")), std::string::npos) << info.out;
}

TEST_F(ShapeEntries, FieldsFollowTheValues) {
    using D = Descriptor;
    // Each case exports its values as one point each and looks at the single field that results.
    // Width and type follow the whole column: 5, 12.5 and -3 need one decimal and four characters,
    // so they are stored as 5.0, 12.5 and -3.0, while one "n/a" among them turns the column into
    // text. A column of 1.25 and 100 needs width 6, because 100 becomes 100.00.
    const struct {
        const char *ini;
        const char *name;
        std::vector<std::string> values;
        Descriptor field;
        // The stored bytes with their blanks: text and whole numbers stand at the left of the
        // field, numbers with decimals at the right.
        std::vector<std::string> stored;
    } cases[] = {
        {"", "S_FCODE", {"1200", "30"}, {"S_FCODE", 'N', 4, 0}, {"1200", "30  "}},
        {"fcode_numeric=0", "S_FCODE", {"1200", "30"}, {"S_FCODE", 'C', 4, 0}, {"1200", "30  "}},
        // A feature code that is no integer keeps its text rather than become 0.
        {"", "S_FCODE", {"abc", "12"}, {"S_FCODE", 'C', 3, 0}, {"abc", "12 "}},
        {"points_fcode=PT_CODE", "S_FCODE", {"7"}, {"PT_CODE", 'N', 1, 0}, {"7"}},
        {"", "X", {"5", "12.5"}, {"X", 'C', 4, 0}, {"5   ", "12.5"}},
        {"autonumeric=1", "X", {"5", "12.5", "-3"}, {"X", 'N', 4, 1}, {" 5.0", "12.5", "-3.0"}},
        {"autonumeric=1", "X", {"5", "12.5", "-3", "n/a"}, {"X", 'C', 4, 0}, {"5   ", "12.5", "-3  ", "n/a "}},
        {"autonumeric=1", "X", {".5", "-.25"}, {"X", 'N', 5, 2}, {" 0.50", "-0.25"}},
        {"autonumeric=1", "X", {"1.25", "100"}, {"X", 'N', 6, 2}, {"  1.25", "100.00"}},
        {"autonumeric=1", "X", {"12345678901", "007"}, {"X", 'N', 11, 0}, {"12345678901", "7          "}},
        {"autonumeric=1", "X", {"", "-"}, {"X", 'C', 1, 0}, {" ", "-"}},
        {"autonumeric=1", "X", {std::string(300, 'v')}, {"X", 'C', 254, 0}, {std::string(254, 'v')}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.ini) + " " + c.values[0]);
        Context wr(true, true);
        settings(wr, std::string("[Cnv_Shape]\r\n") + c.ini + "\r\n");
        ShapeModel m;
        for (size_t i = 0; i < c.values.size(); ++i) m.point(static_cast<int>(i), {1, 1, 0}, {{c.name, c.values[i]}});
        ASSERT_EQ(exportModel(wr, m, wr.path("f.shp")), 1);
        const std::string dbf = readFile(wr.path("f_point.dbf"));
        ASSERT_EQ(descriptors(dbf), std::vector<D>{c.field});
        for (size_t i = 0; i < c.stored.size(); ++i) EXPECT_EQ(dbfValue(dbf, static_cast<int>(i), 0), c.stored[i]) << i;
        // Only the case of 300 characters gets here: the field stops at width 254, and the cut
        // must be reported, not made silently.
        if (c.values[0].size() > 254) {
            EXPECT_TRUE(said("1 text value cut to its field's width")) << g_errors.front();
        }
    }
}

TEST_F(ShapeEntries, TextsCarryTheirStringAndTurn) {
    Context wr(true);
    ShapeModel m;
    // The rotation in radians is stored as whole degrees, with the fraction cut off: 1.5707963 is
    // just under 90 degrees and gives 89. Full turns are kept, so 4 * pi + 0.1 gives 725. A
    // million radians is over 57 million degrees, too long for the four characters, and fills the
    // field with asterisks; NAN leaves it blank.
    const struct {
        const char *label;
        double rotation;
        const char *rot;
    } cases[] = {
        {"seventeen letters", 1.5707963, "89  "},
        {"a", kPi / 2, "90  "},
        {"", -kPi / 2, "-90 "},
        {"b", 4 * kPi + 0.1, "725 "},
        {"d", 1e6, "****"},
        {"c", NAN, "    "},
    };
    // All the texts share the id 1. The records follow the order of creation, so record i belongs
    // to case i.
    for (const auto &c : cases) m.text(1, {1, 1, 0}, c.label, c.rotation);
    ASSERT_EQ(exportModel(wr, m, wr.path("t.shp")), 1);
    const std::string dbf = readFile(wr.path("t_text.dbf"));
    EXPECT_EQ(descriptors(dbf), (std::vector<Descriptor>{{"TXT", 'C', 17, 0}, {"ROT", 'N', 4, 0}}));
    for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(dbfValue(dbf, static_cast<int>(i), 1), cases[i].rot) << i;
}

// The polygon's S_AREA is its area, positive, in a field wide enough for it.
TEST_F(ShapeEntries, AreasAndHeightsAreFilledIn) {
    Context wr(true);
    settings(wr, "[Cnv_Shape]\r\nuseZ_attrib=1\r\n");
    ShapeModel m;
    // 100.5 * 100 = 10050, written with six decimals, takes 12 characters. The width has to come
    // from the computed area, not from the one-character "0" set here.
    m.polygon(1, {{0, 0, 0}, {0, 100, 0}, {100.5, 100, 0}, {100.5, 0, 0}}, {{"S_AREA", "0"}});
    m.point(2, {1, 1, 7}, {});
    m.point(3, {1, 1, kHv2grNoHeight}, {});
    m.line(4, {{0, 0, 2.25}, {1, 1, 3}});
    // A 2D line that never gets a height, to show that its HEIGHT stays blank.
    LiLine *flat = LiLinesCreate2dLine(m.lines, 5, "");
    const Point2d p0{0, 0}, p1{1, 1};
    LiLineAddP2d(flat, nullptr, &p0);
    LiLineAddP2d(flat, nullptr, &p1);
    ASSERT_EQ(exportModel(wr, m, wr.path("a.shp")), 1);
    const std::string poly = readFile(wr.path("a_poly.dbf"));
    EXPECT_EQ(descriptors(poly)[0], (Descriptor{"S_AREA", 'C', 12, 0}));
    EXPECT_EQ(dbfValue(poly, 0, 0), "10050.000000");
    const std::string points = readFile(wr.path("a_point.dbf"));
    EXPECT_EQ(descriptors(points), (std::vector<Descriptor>{{"HEIGHT", 'N', 12, 3}}));
    EXPECT_EQ(dbfValue(points, 0, 0), "       7.000");
    // No height is a blank, not -99999.
    EXPECT_EQ(dbfValue(points, 1, 0), "            ");
    const std::string lines = readFile(wr.path("a_line.dbf"));
    // A 3D line has one HEIGHT value for several vertices: it is the z of the first, 2.25, not the
    // 3 of the second.
    EXPECT_EQ(dbfValue(lines, 0, 0), "       2.250");
    EXPECT_EQ(dbfValue(lines, 1, 0), "            ");
}

TEST_F(ShapeEntries, EachKindGoesToItsOwnSet) {
    Context wr(true);
    vCnvSetEnv(wr, "SHAPE_COSYS_WKT", "GEOGCS[\"x\"]");
    ShapeModel m;
    m.line(1, {{0, 0, 0}, {1, 1, 0}});
    m.polygon(2, {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}});
    // The model has no points, so the export must leave a file under the name of the point set as
    // it is.
    writeFile(wr.path("roads_point.shp"), "an earlier export");
    ASSERT_EQ(exportModel(wr, m, wr.path("roads.shp")), 1);
    for (const char *name : {"roads_poly", "roads_line"}) {
        for (const char *ext : {".shp", ".shx", ".dbf", ".cpg"}) EXPECT_TRUE(fs::exists(wr.path(name + std::string(ext))));
        EXPECT_EQ(readFile(wr.path(name + std::string(".prj"))), "GEOGCS[\"x\"]");
    }
    EXPECT_FALSE(fs::exists(wr.path("roads_text.shp")));
    EXPECT_EQ(readFile(wr.path("roads_point.shp")), "an earlier export");

    // A path without a folder writes in the current folder.
    char cwd[kPathSize];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(wr.path("").c_str()), 0);
    // The result is held until the former folder is restored. The working folder belongs to the
    // whole process, so a check that ended the test before that would leave later tests in the
    // wrong place.
    const int bare = exportModel(wr, m, "bare.shp");
    EXPECT_EQ(chdir(cwd), 0);
    EXPECT_EQ(bare, 1);
    EXPECT_TRUE(fs::exists(wr.path("bare_line.shp")));
    char built[kPathSize];
    // The suffix goes between the name and the extension, and the extension comes out in lower
    // case whatever the input had, as the .SHP case shows.
    ASSERT_EQ(boShapeBuildPath("x.shp", "_line", built, kPathSize), 1);
    EXPECT_STREQ(built, "x_line.shp");
    ASSERT_EQ(boShapeBuildPath("/data/roads.SHP", "_poly", built, kPathSize), 1);
    EXPECT_STREQ(built, "/data/roads_poly.shp");
    // With the suffix the path would have 1 + 250 + 5 + 4 = 260 characters, and the call has to
    // report failure.
    EXPECT_EQ(boShapeBuildPath(("/" + std::string(250, 'r') + ".shp").c_str(), "_poly", built, kPathSize), 0);
}

// Settings that would make two kinds share one set, or lead a set elsewhere, fail the
// write before anything is written.
TEST_F(ShapeEntries, SetNamesThatClashAreRefused) {
    // The first case uses suffixes that differ only in case, which name the same file on a file
    // system that ignores case. The second would lead the line set out of the chosen folder.
    const struct {
        const char *ini, *said;
    } cases[] = {
        {"[Cnv_Shape]\r\nlines_pfx=_x\r\npolys_pfx=_X\r\n", "two kinds of objects would be written to"},
        {"[Cnv_Shape]\r\nlines_pfx=/../x\r\n", "holds a path separator"},
    };
    for (const auto &c : cases) {
        Context wr(true);
        settings(wr, c.ini);
        ShapeModel m;
        m.line(1, {{0, 0, 0}, {1, 1, 0}});
        m.polygon(2, {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}});
        // The result is 0 and not -1: the open succeeds and the write does the refusing.
        EXPECT_EQ(exportModel(wr, m, wr.path("c.shp")), 0);
        ASSERT_EQ(g_errors.size(), 1u);
        EXPECT_NE(g_errors[0].find(c.said), std::string::npos) << g_errors[0];
        EXPECT_FALSE(fs::exists(wr.path("c_x.shp")));
        // In the second case the polygon suffix is in order, yet the polygons must not be written
        // either: the names of all kinds are checked before the first set is created.
        EXPECT_FALSE(fs::exists(wr.path("c_poly.shp")));
    }
}

TEST_F(ShapeEntries, CoordinatesThatAreNoNumbersAreSaid) {
    Context wr(true);
    ShapeModel m;
    // Only x and y decide here. The first point has no usable x and is left out; the second lacks
    // just its z, which a 2D set does not store, and is written. The write still returns 0,
    // because an object was lost.
    m.point(1, {NAN, 1, 0});
    m.point(2, {1, 1, NAN});
    EXPECT_EQ(exportModel(wr, m, wr.path("n.shp")), 0);
    ASSERT_EQ(g_errors.size(), 1u);
    EXPECT_NE(g_errors[0].find("1 point with a coordinate that is no finite number not written"), std::string::npos)
        << g_errors[0];
    ShapeFileReader *r = pShapeFileOpen(wr.path("n_point.shp").c_str());
    ASSERT_NE(r, nullptr);
    // Exactly one record: the first read gives 1, the next gives 0 for the end of the set.
    EXPECT_EQ(iShapeFileReadRecord(r), 1);
    EXPECT_EQ(iShapeFileReadRecord(r), 0);
    vShapeFileFree(r);
}

// Written sets read back: arcs as chords on their circle, heights, islands.
TEST_F(ShapeEntries, ModelsComeBackThroughTheirSets) {
    Context wr(true);
    settings(wr, "[Cnv_Shape]\r\nuse3d=1\r\n");
    ShapeModel m;
    buildModel(m);
    ASSERT_EQ(exportModel(wr, m, wr.path("rt.shp")), 1);
    Context rd(false);
    for (const char *set : kSets) ASSERT_EQ(importSet(rd, wr.path(std::string("rt_") + set + ".shp")), 1) << set;

    const auto lines = all(rd->lines);
    ASSERT_EQ(lines.size(), 2u);
    // The half circle of radius 5 from (0, 0) to (10, 0) as chords between points on it,
    // the heights running along.
    const auto arc = vertices(lines[0]);
    // The n chords of the arc have n + 1 points, and the corner at (10, 10) adds one more.
    ASSERT_EQ(arc.size(), 2u + iShapeArcChords(5, kPi));
    // The loop stops before the last vertex, since (10, 10) does not lie on the circle around (5,
    // 0). The arc's end at (10, 0) is therefore the last but one and has the height 2.
    for (size_t i = 0; i + 1 < arc.size(); ++i) EXPECT_NEAR(std::hypot(arc[i].x - 5, arc[i].y), 5, 1e-9) << i;
    EXPECT_DOUBLE_EQ(arc.front().z, 1);
    EXPECT_DOUBLE_EQ(arc[arc.size() - 2].z, 2);
    EXPECT_DOUBLE_EQ(arc.back().z, 3);
    EXPECT_EQ(lineField(rd, lines[0], "NAME"), "Storgata");
    // The 2D line's height is every vertex's z of the Z file.
    for (const Point3d &p : vertices(lines[1])) EXPECT_DOUBLE_EQ(p.z, 12.5);
    const auto mid = vertices(lines[1]);
    for (const Point3d &p : mid) EXPECT_NEAR(std::hypot(p.x - 5, p.y - 20), 5, 1e-9);

    const auto polygons = all(rd->polygons);
    ASSERT_EQ(polygons.size(), 1u);
    // The sign of the area depends on the turn of the rings, so only its size is compared.
    EXPECT_NEAR(std::fabs(dYgPolygonArea(polygons[0], nullptr)), 9600, 1e-9);
    EXPECT_EQ(polygonField(rd, polygons[0], "S_AREA"), "9600.000000");

    const auto pts = all(rd->points);
    // Two points and the text, which a Shape set can only hold as a point with attributes.
    ASSERT_EQ(pts.size(), 3u);
    expectPoint(*pPoPointGetP(pts[0]), 500000.125, 6600000.5, 100.75);
    // The missing height was written as z 0 and reads back as the height 0: the round trip through
    // a Z file does not preserve "no height".
    expectPoint(*pPoPointGetP(pts[1]), 500010, 6600010, 0);
    EXPECT_EQ(pointField(rd, pts[2], "TXT"), "Storgata");
    EXPECT_EQ(pointField(rd, pts[2], "ROT"), "90");
}

// With usezfield the named number field gives 2D files their heights; a blank value
// gives none, and the z of a Z file stays for points.
TEST_F(ShapeEntries, TheHeightAttribute) {
    Context rd(false);
    settings(rd, "[Cnv_Shape_Import]\r\nusezfield=1\r\nzfield=H\xD8YDE\r\n");
    ASSERT_EQ(importSet(rd, fixture("points_latin1.shp")), 1);
    auto pts = all(rd->points);
    ASSERT_EQ(pts.size(), 3u);
    EXPECT_DOUBLE_EQ(pPoPointGetP(pts[0])->z, 12.5);
    EXPECT_DOUBLE_EQ(pPoPointGetP(pts[1])->z, kHv2grNoHeight);
    EXPECT_DOUBLE_EQ(pPoPointGetP(pts[2])->z, -1.25);

    Context z(false);
    settings(z, "[Cnv_Shape_Import]\r\nusezfield=1\r\nzfield=HOYDE\r\n");
    ASSERT_EQ(importSet(z, fixture("pointz.shp")), 1);
    pts = all(z->points);
    ASSERT_EQ(pts.size(), 2u);
    EXPECT_DOUBLE_EQ(pPoPointGetP(pts[0])->z, 3.5);

    // 3D lines: one with a height value is made 2D at it, one with a blank number stays
    // 3D.
    Context wr(false);
    ShapeModel m;
    ShapeFileWriter *w = pShapeFileCreate(wr.path("h_line.shp").c_str(), kShapePolyline, 1);
    iShapeFileAddField(w, "HOYDE", 'N', 6, 2);
    // A value set on the writer counts for the next record only. The first line gets 5; nothing is
    // set before the second, so its number is blank.
    boShapeFileSetDouble(w, "HOYDE", 5);
    boShapeFileWriteLine(w, m.line(1, {{0, 0, 1}, {1, 1, 2}}));
    boShapeFileWriteLine(w, m.line(2, {{0, 0, 3}, {1, 1, 4}}));
    ASSERT_EQ(boShapeFileClose(w), 1);
    Context back(false);
    settings(back, "[Cnv_Shape_Import]\r\nusezfield=1\r\nzfield=HOYDE\r\n");
    ASSERT_EQ(importSet(back, wr.path("h_line.shp")), 1);
    const auto lines = all(back->lines);
    ASSERT_EQ(lines.size(), 2u);
    double height = 0;
    // The field's 5 replaces the heights 1 and 2 that the vertices have in the file.
    EXPECT_TRUE(boLiLineGetHeight(lines[0], &height));
    EXPECT_DOUBLE_EQ(height, 5);
    EXPECT_TRUE(boLiLineIs3d(lines[1]));
    expectParts({vertices(lines[1])}, {{{0, 0, 3}, {1, 1, 4}}});
}

TEST_F(ShapeEntries, SwitchedOffKindsAreRefusedAtOpen) {
    // Each case switches off one kind and opens a set of it. Multipoint sets obey the switch for
    // points. The messages are compared whole, so a change of wording in the reader has to be made
    // here too.
    const struct {
        const char *set;
        int ObjectKind;
        const char *said;
    } cases[] = {
        {"points_latin1.shp", kKindPoint, "ERROR: Shape-type is point, which is disabled in filter !"},
        {"lines.shp", kKindLine, "ERROR: Shape-type is polyline, which is disabled in filter !"},
        {"polygons.shp", kKindPolygon, "ERROR: Shape-type is polygon, which is disabled in filter !"},
        {"multipoint.shp", kKindPoint, "ERROR: Shape-type is mulitpoint, which is disabled in filter !"},
    };
    for (const auto &c : cases) {
        Context rd(false);
        (c.ObjectKind == kKindPoint ? rd->usePoints : c.ObjectKind == kKindLine ? rd->useLines : rd->usePolygons) = 0;
        EXPECT_EQ(boShapeOpen(rd, fixture(c.set).c_str(), "r", 0), 0);
        // A refused open leaves no state in the context, so there is nothing to close; importSet
        // relies on this when it returns -1.
        EXPECT_EQ(rd->formatState, nullptr);
        ASSERT_EQ(g_errors.size(), 1u);
        EXPECT_EQ(g_errors[0], c.said);
    }
}

TEST_F(ShapeEntries, ScanAndExtent) {
    Context rd(false);
    // The three scans below fill this one catalogue. Its entries are looked up by field name and
    // object kind together, and the kind comes from the shape type of the scanned set.
    rd->valueCatalogue = pValCatNew();
    const struct {
        const char *set;
        int kind;
        const char *name, *value;
    } cases[] = {
        {"points_latin1.shp", kKindPoint, "NAVN", "Bj\xF8rn \xC5s"},
        {"lines.shp", kKindLine, "NAME", "open"},
        {"polygons.shp", kKindPolygon, "AREAL", "9600.00"},
    };
    for (const auto &c : cases) {
        ASSERT_EQ(boShapeScanAttributes(rd, fixture(c.set).c_str(), 0, nullptr), 1);
        ValueCatalogueEntry *e = pValCatFind(rd->valueCatalogue, c.name, c.kind);
        ASSERT_NE(e, nullptr) << c.name;
        EXPECT_STREQ(sValCatFirstValue(e), c.value);
    }
    // The scan of a multipoint set succeeds but enters none of its fields in the catalogue.
    ASSERT_EQ(boShapeScanAttributes(rd, fixture("multipoint.shp").c_str(), 0, nullptr), 1);
    EXPECT_EQ(pValCatFind(rd->valueCatalogue, "ID", kKindPoint), nullptr);
    EXPECT_EQ(boShapeScanAttributes(rd, fixture("none.shp").c_str(), 0, nullptr), 0);

    double extent[4] = {};
    ASSERT_EQ(boShapeGetExtent(rd, fixture("points_latin1.shp").c_str(), extent), 1);
    // The order is lowest x, lowest y, highest x, highest y.
    EXPECT_DOUBLE_EQ(extent[0], -30);
    EXPECT_DOUBLE_EQ(extent[1], 20.25);
    EXPECT_DOUBLE_EQ(extent[2], 1000000.001);
    EXPECT_DOUBLE_EQ(extent[3], 6600000.002);
    EXPECT_EQ(boShapeGetExtent(rd, fixture("none.shp").c_str(), extent), 0);
}

// A 2D write (use3d off, the default) says how many objects lose their heights; with
// use3d the sets carry them and nothing is said.
TEST_F(ShapeEntries, HeightsOfThreeDimensionalObjects) {
    // Of the three objects, the point with z 7 and the 3D line lose their heights in the 2D run.
    // The point without a height has none to lose and is not counted, hence 2 in the message.
    for (int use3d : {0, 1}) {
        SCOPED_TRACE(use3d ? "use3d" : "2D");
        Context wr(true);
        settings(wr, "[Cnv_Shape]\r\nuse3d=" + std::to_string(use3d) + "\r\n");
        ShapeModel m;
        m.point(1, {1, 1, 7}, {});
        m.point(2, {2, 2, kHv2grNoHeight}, {});
        m.line(3, {{0, 0, 2.25}, {1, 1, 3}});
        ASSERT_EQ(exportModel(wr, m, wr.path("h.shp")), 1);
        if (use3d) {
            EXPECT_TRUE(g_errors.empty()) << g_errors.front();
        } else {
            ASSERT_EQ(g_errors.size(), 1u);
            EXPECT_NE(g_errors[0].find("2 objects written without their heights (the sets are 2D: setting use3d writes "
                                       "them)"),
                      std::string::npos)
                << g_errors[0];
        }
    }
}
