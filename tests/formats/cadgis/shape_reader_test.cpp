// Reading Shape file sets: the sets GDAL and shapelib wrote (compared with ogrinfo where
// GDAL is installed), code pages, NULL shapes, the read extent, closing points, wide
// tables and damaged files.
#include "shape_test_util.h"

#include <filesystem>
#include <functional>
#include <regex>
#include <sstream>

#include "base/msg.h"
#include "base/ui/msgbox.h"
#include "core/ledger.h"
#include "formats/cadgis/shape/shape_bytes.h"
#include "platform/win/testing.h"

using namespace shape_test;
using namespace shapebytes;

namespace {

namespace fs = std::filesystem;

// Opens, reads and closes a set through the format entries: the read's result, -1
// when the open failed.
int readSet(Context &rd, const std::string &path) {
    if (!boShapeOpen(rd, path.c_str(), "r", 0)) return -1;
    const int result = boShapeRead(rd);
    EXPECT_EQ(boShapeClose(rd), 1);
    EXPECT_EQ(rd->formatState, nullptr);
    return result;
}

// Copies the fixture set name (every file of it) into dir under newName.
void copySet(const Context &dir, const std::string &name, const std::string &newName,
             std::initializer_list<const char *> exts = {"shp", "shx", "dbf"}) {
    for (const char *ext : exts)
        fs::copy_file(fixture(name + "." + ext), dir.path(newName + "." + ext), fs::copy_options::overwrite_existing);
}

void patch32(std::string &bytes, size_t at, int32_t value, bool big) {
    unsigned char b[4];
    big ? putBe32(b, value) : putLe32(b, value);
    bytes.replace(at, 4, reinterpret_cast<const char *>(b), 4);
}

struct DbfField {
    std::string name;
    char type;
    int width, decimals;
};

// A dBASE table of the fields and rows (each row the fields' bytes, without the
// deletion flag).
std::string dbfTable(const std::vector<DbfField> &fields, const std::vector<std::string> &rows) {
    std::string head(32, '\0');
    head[0] = 3;
    int recordLength = 1;
    for (const DbfField &f : fields) recordLength += f.width;
    const int headerLength = 32 * static_cast<int>(fields.size()) + 33;
    head[4] = static_cast<char>(rows.size());
    head[8] = static_cast<char>(headerLength & 0xFF);
    head[9] = static_cast<char>(headerLength >> 8);
    head[10] = static_cast<char>(recordLength & 0xFF);
    head[11] = static_cast<char>(recordLength >> 8);
    head[29] = '\x57';
    for (const DbfField &f : fields) {
        std::string d(32, '\0');
        d.replace(0, f.name.size(), f.name);
        d[11] = f.type;
        d[16] = static_cast<char>(f.width);
        d[17] = static_cast<char>(f.decimals);
        head += d;
    }
    head += '\x0D';
    for (const std::string &r : rows) head += " " + r;
    return head + '\x1A';
}

// A point set of n points (1, 1), (2, 2), ... without fields, written by our writer.
std::string pointSet(const Context &dir, const std::string &name, int n) {
    const std::string path = dir.path(name + ".shp");
    ShapeFileWriter *w = pShapeFileCreate(path.c_str(), kShapePoint, 0);
    for (int i = 1; i <= n; ++i) {
        const Point3d p{double(i), double(i), 0};
        boShapeFileWritePoint(w, &p);
    }
    EXPECT_EQ(boShapeFileClose(w), 1);
    return path;
}

std::vector<std::string> fieldNames(ViFields *f) {
    std::vector<std::string> out;
    for (int i = iViFieldsFixedCount(f); i < iViFieldsGetCount(f); ++i) out.push_back(sViFieldsGetFieldName(f, i));
    return out;
}

class ShapeReader : public ::testing::Test {
protected:
    void SetUp() override { vMsgClearShown(); }
};

}  // namespace

TEST_F(ShapeReader, PointsOfAGdalSetWithTheirAttributes) {
    Context rd(false, true);
    ASSERT_EQ(readSet(rd, fixture("points_latin1.shp")), 1);
    const auto pts = all(rd->points);
    // The record without geometry is a NULL shape (GDAL writes its type alone, too short
    // to count in the log line, but said): three points of four records. GDAL marks
    // numbers without a value with "*": they read as empty values, as blank numbers do.
    ASSERT_EQ(pts.size(), 3u);
    expectPoint(*pPoPointGetP(pts[0]), 10.5, 20.25, kHv2grNoHeight);
    expectPoint(*pPoPointGetP(pts[2]), 1000000.001, 6600000.002, kHv2grNoHeight);
    EXPECT_EQ(lPoPointGetID(pts[0]), 1);
    EXPECT_EQ(lPoPointGetID(pts[2]), 3);
    EXPECT_EQ(fieldNames(pViPFieldsGet(rd->points)),
              (std::vector<std::string>{"NAVN", "KODE", "VERDI", "DATO", "H\xD8YDE"}));
    const struct {
        int point;
        const char *name, *value;
    } values[] = {
        {0, "NAVN", "Bj\xF8rn \xC5s"}, {0, "KODE", "101"},    {0, "VERDI", "1.250"}, {0, "DATO", "20240517"},
        {0, "H\xD8YDE", "12.50"},      {1, "VERDI", "-0.500"}, {1, "H\xD8YDE", ""}, {2, "NAVN", ""},
        {2, "KODE", ""},               {2, "H\xD8YDE", "-1.25"},
    };
    for (const auto &v : values) EXPECT_EQ(pointField(rd, pts[v.point], v.name), v.value) << v.point << " " << v.name;
    const std::string log = rd.log();
    EXPECT_NE(log.find("SHAPE: Finished reading, detected total of 4 features, ignored 0 NULL shapes."), std::string::npos)
        << log;
    EXPECT_NE(log.find("Shape file has no PRJ file"), std::string::npos) << log;
    ASSERT_EQ(g_errors.size(), 1u);
    EXPECT_NE(g_errors[0].find("1 record without geometry (NULL shape) left out (first at record 3)"),
              std::string::npos)
        << g_errors[0];
}

TEST_F(ShapeReader, LinesPolygonsAndZOfGdalSets) {
    Context rd(false);
    ASSERT_EQ(readSet(rd, fixture("lines.shp")), 1);
    ASSERT_EQ(readSet(rd, fixture("polygons.shp")), 1);
    ASSERT_EQ(readSet(rd, fixture("pointz.shp")), 1);
    const auto lines = all(rd->lines);
    ASSERT_EQ(lines.size(), 3u);
    expectParts(allVertices(rd->lines), {{{0, 0, kHv2grNoHeight}, {10, 0, kHv2grNoHeight}, {10, 10, kHv2grNoHeight}},
                                         {{0, 0, kHv2grNoHeight}, {1, 1, kHv2grNoHeight}, {5, 5, kHv2grNoHeight},
                                          {6, 6, kHv2grNoHeight}, {7, 5, kHv2grNoHeight}},
                                         {{0, 0, kHv2grNoHeight}, {10, 0, kHv2grNoHeight}, {10, 10, kHv2grNoHeight}}});
    EXPECT_EQ(LiElmGetType(LiElmGetNext(lines[1], LiElmGetFirst(lines[1]))), kLiElmPartEnd);
    EXPECT_FALSE(boLiLineIsPolygon(lines[0]));
    // A line that ends on its start is closed, without the double point.
    EXPECT_TRUE(boLiLineIsPolygon(lines[2]));
    EXPECT_EQ(lineField(rd, lines[1], "NAME"), "two parts");

    const auto polygons = all(rd->polygons);
    ASSERT_EQ(polygons.size(), 2u);
    // Each ring loses its closing point; the island follows the outer ring.
    const auto rings = vertices(polygons[0]);
    ASSERT_EQ(rings.size(), 8u);
    EXPECT_EQ(polygonField(rd, polygons[0], "AREAL"), "9600.00");
    EXPECT_NEAR(std::fabs(dYgPolygonArea(polygons[0], nullptr)), 9600, 1e-9);
    EXPECT_NEAR(std::fabs(dYgPolygonArea(polygons[1], nullptr)), 200, 1e-9);

    const auto pts = all(rd->points);
    ASSERT_EQ(pts.size(), 2u);
    expectPoint(*pPoPointGetP(pts[0]), 1, 2, 3.5);
    expectPoint(*pPoPointGetP(pts[1]), 4, 5, -6.25);
}

// Names always and values unless told otherwise follow the code page: a .cpg naming
// UTF-8 or the OEM page converts from it, another .cpg converts nothing, and without a
// .cpg a table not marked ANSI (language driver 0x57) is OEM.
TEST_F(ShapeReader, CodePagesOfNamesAndValues) {
    Context dir(false);
    copySet(dir, "points_cp865", "oem");
    copySet(dir, "points_utf8", "lower", {"shp", "shx", "dbf"});
    writeFile(dir.path("lower.cpg"), "utf-8\r\n");
    const std::string euro = "\x80 \x8A\xF8 \x8E";
    const std::string bjorn = "Bj\xF8rn \xC5s";
    const struct {
        std::string path;
        int ignore;
        std::string value;
    } cases[] = {
        {fixture("points_latin1.shp"), 0, bjorn},
        {fixture("points_utf8.shp"), 0, euro},
        {dir.path("lower.shp"), 0, euro},
        {fixture("points_cp1252.shp"), 0, euro},
        {fixture("points_cp1252.shp"), 1, euro},
        {fixture("points_cp865.shp"), 0, bjorn},
        {dir.path("oem.shp"), 0, bjorn},
        {dir.path("oem.shp"), 1, "Bj\x9Brn \x8Fs"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path + (c.ignore ? " ignoring the code page" : ""));
        ShapeFileReader *r = pShapeFileOpen(c.path.c_str());
        ASSERT_NE(r, nullptr);
        vShapeFileSetIgnoreCodePage(r, c.ignore);
        ASSERT_EQ(iShapeFileReadRecord(r), 1);
        EXPECT_EQ(std::string(sShapeFileFieldValue(r, 0)), c.value);
        EXPECT_EQ(std::string(sShapeFileFieldName(r, 4)), "H\xD8YDE");
        vShapeFileFree(r);
    }
}

TEST_F(ShapeReader, CompanionsAreFoundWhateverTheCaseOfTheirExtension) {
    Context rd(false, true);
    fs::copy_file(fixture("points_latin1.shp"), rd.path("ROADS.SHP"));
    fs::copy_file(fixture("points_latin1.shx"), rd.path("ROADS.Shx"));
    fs::copy_file(fixture("points_latin1.dbf"), rd.path("ROADS.DBF"));
    writeFile(rd.path("ROADS.PRJ"), "PROJCS[\"x\"]\r\n\r\n");
    ASSERT_EQ(readSet(rd, rd.path("ROADS.SHP")), 1);
    EXPECT_EQ(all(rd->points).size(), 3u);
    EXPECT_STREQ(sCnvGetEnvValue(rd, "SHAPE_COSYS_WKT"), "PROJCS[\"x\"]");
    EXPECT_NE(rd.log().find("Shape: PRJ file found"), std::string::npos);
    // A set without .prj empties the key, so that the earlier text does not go out
    // with this data.
    ASSERT_EQ(readSet(rd, fixture("points_latin1.shp")), 1);
    EXPECT_STREQ(sCnvGetEnvValue(rd, "SHAPE_COSYS_WKT"), "");
    // A set that lacks its index does not open.
    fs::remove(rd.path("ROADS.Shx"));
    EXPECT_EQ(readSet(rd, rd.path("ROADS.SHP")), -1);
}

TEST_F(ShapeReader, NullShapesOfPointFiles) {
    Context dir(false, true);
    const std::string path = pointSet(dir, "nulls", 3);
    std::string shp = readFile(path);
    std::string shx = readFile(dir.path("nulls.shx"));
    // Record 1 becomes a NULL shape; record 2's index entry is too short to hold a point.
    patch32(shp, 108, 0, false);
    patch32(shx, 112, 9, true);
    writeFile(path, shp);
    writeFile(dir.path("nulls.shx"), shx);
    writeFile(dir.path("nulls.dbf"), dbfTable({{"N", 'C', 1, 0}}, {"a", "b", "c"}));
    ASSERT_EQ(readSet(dir, path), 1);
    const auto pts = all(dir->points);
    ASSERT_EQ(pts.size(), 1u);
    EXPECT_EQ(pointField(dir, pts[0], "N"), "c");
    EXPECT_NE(dir.log().find("detected total of 3 features, ignored 1 NULL shapes."), std::string::npos) << dir.log();
}

TEST_F(ShapeReader, TheReadExtentKeepsWhatLiesInIt) {
    const struct {
        const char *set;
        double extent[4];
        size_t points, polygons;
    } cases[] = {
        {"points_latin1.shp", {10.5, 20.25, 11, 21}, 1, 0},  // edges count as inside
        {"points_latin1.shp", {-100, -100, 100, 100}, 2, 0},
        {"polygons.shp", {210, 0, 250, 5}, 0, 1},             // touching the box counts
        {"polygons.shp", {400, 400, 500, 500}, 0, 0},
    };
    for (const auto &c : cases) {
        Context rd(false);
        boCnvSetReadExtent(rd, c.extent);
        ASSERT_EQ(readSet(rd, fixture(c.set)), 1);
        EXPECT_EQ(all(rd->points).size(), c.points) << c.set;
        EXPECT_EQ(all(rd->polygons).size(), c.polygons) << c.set;
    }
}

// A ring's closing point within 0.001 of its start is dropped from a polygon; a line
// keeps it.
TEST_F(ShapeReader, ClosingPointsOfRingsAndLines) {
    Context rd(false);
    Model m;
    const std::vector<Point3d> ring = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0.0005, 0, 0}};
    for (bool polygon : {true, false}) {
        const std::string path = rd.path(polygon ? "ring_poly.shp" : "ring_line.shp");
        ShapeFileWriter *w = pShapeFileCreate(path.c_str(), polygon ? kShapePolygon : kShapePolyline, 0);
        polygon ? boShapeFileWritePolygon(w, m.polygonParts(1, {ring})) : boShapeFileWriteLine(w, m.lineParts(1, {ring}));
        ASSERT_EQ(boShapeFileClose(w), 1);
        ASSERT_EQ(readSet(rd, path), 1);
    }
    EXPECT_EQ(vertices(all(rd->polygons)[0]).size(), 3u);
    EXPECT_EQ(vertices(all(rd->lines)[0]).size(), 4u);
}

// A table of more fields than are read keeps its row layout from its header; a
// descriptor with a huge decimal count reprints its numbers with at most 15 decimals.
TEST_F(ShapeReader, WideTablesAndHugeDecimalCounts) {
    Context rd(false);
    std::vector<DbfField> fields;
    for (int i = 0; i < 250; ++i) fields.push_back({"F" + std::to_string(i), 'C', 1, 0});
    fields.push_back({"NUM", 'N', 10, 200});
    const std::string path = pointSet(rd, "wide", 2);
    writeFile(rd.path("wide.dbf"), dbfTable(fields, {std::string(250, 'a') + "       1.5", std::string(250, 'b') + "          "}));
    ShapeFileReader *r = pShapeFileOpen(path.c_str());
    ASSERT_NE(r, nullptr);
    // Every field, also past the 245 the writer defines at most.
    EXPECT_EQ(iShapeFileFieldCount(r), 251);
    ASSERT_EQ(iShapeFileReadRecord(r), 1);
    EXPECT_STREQ(sShapeFileFieldValue(r, 249), "a");
    EXPECT_STREQ(sShapeFileFieldValue(r, 250), "1.500000000000000");
    ASSERT_EQ(iShapeFileReadRecord(r), 1);
    EXPECT_STREQ(sShapeFileFieldValue(r, 249), "b");
    vShapeFileFree(r);

    writeFile(rd.path("wide.dbf"), dbfTable({{"NUM", 'N', 10, 200}}, {"       1.5", "          "}));
    r = pShapeFileOpen(path.c_str());
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(iShapeFileReadRecord(r), 1);
    EXPECT_STREQ(sShapeFileFieldValue(r, 0), "1.500000000000000");
    ASSERT_EQ(iShapeFileReadRecord(r), 1);
    EXPECT_STREQ(sShapeFileFieldValue(r, 0), "");
    EXPECT_EQ(boShapeFileFieldIsBlankNumber(r, 0), 1);
    vShapeFileFree(r);
}

// The table is read a block at a time: rows that straddle the blocks' borders, and a
// table that ends inside its last row, which stops the read there.
TEST_F(ShapeReader, TablesLongerThanABlock) {
    Context rd(false);
    constexpr int kRows = 2000;  // rows of 211 bytes: 422,000 bytes of rows
    const std::string path = pointSet(rd, "big", kRows);
    std::vector<std::string> rows;
    for (int i = 0; i < kRows; ++i) {
        std::string text = "row " + std::to_string(i);
        text.resize(200, ' ');
        std::string number = std::to_string(i);
        rows.push_back(text + std::string(10 - number.size(), ' ') + number);
    }
    std::string dbf = dbfTable({{"T", 'C', 200, 0}, {"N", 'N', 10, 0}}, rows);
    for (bool cut : {false, true}) {
        if (cut) dbf.resize(dbf.size() - 1 - 5);  // the end mark and the last row's last bytes
        writeFile(rd.path("big.dbf"), dbf);
        ShapeFileReader *r = pShapeFileOpen(path.c_str());
        ASSERT_NE(r, nullptr);
        CnvLedger &ledger = cnvLedger(rd);
        ledger.start("Shape", path.c_str());
        vShapeFileSetLedger(r, &ledger);
        int read = 0;
        for (; iShapeFileReadRecord(r) == 1; ++read) {
            ASSERT_EQ(sShapeFileFieldValue(r, 0), "row " + std::to_string(read)) << read;
            ASSERT_EQ(sShapeFileFieldValue(r, 1), std::to_string(read)) << read;
        }
        EXPECT_EQ(read, cut ? kRows - 1 : kRows) << cut;
        EXPECT_EQ(ledger.message().find("reading stopped early: the .dbf file ends before record 2000") !=
                      std::string::npos,
                  cut)
            << ledger.message();
        vShapeFileFree(r);
    }
}

// Damaged sets: each damaged record is left out and said; the others are read.
TEST_F(ShapeReader, DamagedRecordsAreLeftOutAndSaid) {
    Context dir(false);
    Model m;
    const std::string base = dir.path("good");
    ShapeFileWriter *w = pShapeFileCreate((base + ".shp").c_str(), kShapePolygon, 0);
    iShapeFileAddField(w, "NAME", 'C', 3, 0);
    boShapeFileSetText(w, "NAME", "one");
    boShapeFileWritePolygon(w, m.polygonParts(1, {{{0, 0, 0}, {0, 9, 0}, {9, 9, 0}, {9, 0, 0}},
                                                  {{2, 2, 0}, {4, 2, 0}, {4, 4, 0}, {2, 4, 0}}}));
    boShapeFileSetText(w, "NAME", "two");
    boShapeFileWritePolygon(w, m.polygonParts(2, {{{20, 0, 0}, {20, 9, 0}, {29, 9, 0}}}));
    ASSERT_EQ(boShapeFileClose(w), 1);
    const std::string shp = readFile(base + ".shp");
    const std::string shx = readFile(base + ".shx");
    const std::string dbf = readFile(base + ".dbf");
    // Record 1: content from byte 108; its counts at 144 and 148, its part starts at 152.
    const size_t second = 100 + 8 + 44 + 2 * 4 + 10 * 16;
    const struct {
        const char *what;
        std::function<void(std::string &, std::string &, std::string &)> damage;
        std::vector<std::string> names;  // of the polygons read
        const char *said;                // in the error
        const char *logged;              // in the log ("" for nothing to look for)
    } cases[] = {
        {"points beyond the content", [](auto &s, auto &, auto &) { patch32(s, 148, 1000, false); }, {"two"},
         "1 damaged record left out (first at record 1)", "more than its"},
        {"negative part count", [](auto &s, auto &, auto &) { patch32(s, 144, -5, false); }, {"two"}, "1 damaged record", "more than its"},
        {"falling part starts", [](auto &s, auto &, auto &) { patch32(s, 152, 5, false); patch32(s, 156, 1, false); }, {"two"}, "1 damaged record", "falls back"},
        {"part start beyond the points", [](auto &s, auto &, auto &) { patch32(s, 156, 10, false); }, {"two"}, "1 damaged record", "falls back"},
        // The record lies where the one before it ends: it is read from there.
        {"index offset beyond the file", [](auto &, auto &x, auto &) { patch32(x, 100, 1 << 30, true); }, {"one", "two"},
         "1 record read from the .shp where its index entry points elsewhere (first at record 1)", "the .shp holds it at 100"},
        {"index offset inside the header", [](auto &, auto &x, auto &) { patch32(x, 100, 2, true); }, {"one", "two"},
         "1 record read from the .shp where its index entry points elsewhere", ""},
        {"truncated .shp", [&](auto &s, auto &, auto &) { s.resize(second + 20); }, {"one"},
         "1 damaged record left out (first at record 2)", "outside the .shp"},
        {"table shorter than the geometry", [](auto &, auto &, auto &d) { d.resize(d.size() - 5); }, {"one"},
         "reading stopped early: the .dbf file ends before record 2", ""},
        {"table ended by 0x1A", [](auto &, auto &, auto &d) { d[d.size() - 5] = '\x1A'; }, {"one"}, "ends before record 2", ""},
        {"unexpected shape type", [&](auto &s, auto &, auto &) { patch32(s, second + 8, 7, false); }, {"one"},
         "1 record of a shape type the file does not hold left out (first at record 2)", "error: unexpected shapetype (7)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::string s = shp, x = shx, d = dbf;
        c.damage(s, x, d);
        Context rd(false, true);
        writeFile(rd.path("bad.shp"), s);
        writeFile(rd.path("bad.shx"), x);
        writeFile(rd.path("bad.dbf"), d);
        ASSERT_EQ(readSet(rd, rd.path("bad.shp")), 1);
        std::vector<std::string> names;
        for (YgPolygon *y : all(rd->polygons)) names.push_back(polygonField(rd, y, "NAME"));
        EXPECT_EQ(names, c.names);
        ASSERT_EQ(g_errors.size(), 1u);
        EXPECT_NE(g_errors[0].find(c.said), std::string::npos) << g_errors[0];
        EXPECT_NE(rd.log().find(c.logged), std::string::npos) << rd.log();
    }
}

// Headers that are no Shape set do not open.
TEST_F(ShapeReader, SetsThatAreNoShapeSetsDoNotOpen) {
    Context dir(false);
    const std::string path = pointSet(dir, "p", 1);
    const std::string shp = readFile(path);
    const std::string dbf = readFile(dir.path("p.dbf"));
    const struct {
        const char *what;
        std::string shp, dbf;
    } cases[] = {
        {"shape type 31", [&] { std::string s = shp; patch32(s, 32, 31, false); return s; }(), dbf},
        {"dBASE version 4", shp, "\x04" + dbf.substr(1)},
        {"cut .shp header", shp.substr(0, 99), dbf},
        {"descriptors without end", shp, dbf.substr(0, 32) + std::string(40, 'x')},
    };
    for (const auto &c : cases) {
        writeFile(path, c.shp);
        writeFile(dir.path("p.dbf"), c.dbf);
        std::string why;
        EXPECT_EQ(pShapeFileOpen(path.c_str(), &why), nullptr) << c.what;
        EXPECT_FALSE(why.empty()) << c.what;
    }
}

namespace {

// Our reading of the set at path equals ogrinfo's reading of the set at oracle (the same
// set, or its intact twin): the same features with geometry, the same coordinates (x
// and y, and z where there is one) and the same attribute values, but for the oracle's
// features given as left out.
void expectAsOgrinfo(const std::string &path, const std::string &oracle, const std::vector<size_t> &leftOut = {}) {
    const std::regex field(R"(^  (\S+) \((\w+)\) = (.*)$)");
    const std::regex number(R"(-?[0-9.]+([eE][-+]?[0-9]+)?)");
    const ToolRun info = run("ogrinfo -q -al " + quoted(oracle));
    ASSERT_EQ(info.status, 0) << info.out;
    // Features with a geometry: their fields and the numbers of their WKT (measures
    // left out, as we do not read them).
    struct Feature {
        std::vector<std::pair<std::string, std::string>> fields;  // name, value
        std::vector<std::string> types;
        std::vector<double> numbers;
    };
    std::vector<Feature> want;
    Feature current;
    size_t index = 0;
    std::istringstream lines(info.out);
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (line.rfind("OGRFeature", 0) == 0) {
            current = Feature();
        } else if (std::regex_match(line, m, field)) {
            current.fields.emplace_back(m[1], m[3]);
            current.types.push_back(m[2]);
        } else if (line.rfind("  POINT", 0) == 0 || line.rfind("  LINE", 0) == 0 || line.rfind("  MULTI", 0) == 0 ||
                   line.rfind("  POLYGON", 0) == 0) {
            const bool measured = line.find(" M (") != std::string::npos;
            int k = 0;
            for (auto it = std::sregex_iterator(line.begin(), line.end(), number); it != std::sregex_iterator(); ++it)
                if (!measured || ++k % 3 != 0) current.numbers.push_back(std::stod(it->str()));
            if (std::find(leftOut.begin(), leftOut.end(), index++) == leftOut.end()) want.push_back(current);
        }
    }
    Context rd(false);
    ASSERT_EQ(readSet(rd, path), 1);
    // Ours, in the same form: every vertex, and each ring or closed part closed again.
    std::vector<std::pair<void *, ViFields *>> got;
    std::vector<std::vector<double>> gotNumbers;
    for (PoPoint *p : all(rd->points)) {
        const Point3d &q = *pPoPointGetP(p);
        gotNumbers.push_back(q.z > kHv2grHeightLimit ? std::vector<double>{q.x, q.y, q.z} : std::vector<double>{q.x, q.y});
        got.emplace_back(p, pViPFieldsGet(rd->points));
    }
    const auto addLines = [&](LiLines *lines, ViFields *fields) {
        for (LiLine *l : all(lines)) {
            std::vector<double> n;
            Point3d first{};
            const auto close = [&]() {
                if (boLiLineIsPolygon(l)) n.insert(n.end(), {first.x, first.y});
            };
            bool start = true;
            for (LiElm *e = LiElmGetFirst(l); e; e = LiElmGetNext(l, e)) {
                Point3d q{};
                vLiElmGetP(l, e, &q);
                if (start) first = q;
                start = false;
                n.insert(n.end(), {q.x, q.y});
                if (LiElmGetType(e) == kLiElmPartEnd) {
                    close();
                    start = true;
                }
            }
            if (!start) close();
            gotNumbers.push_back(n);
            got.emplace_back(l, fields);
        }
    };
    addLines(rd->lines, pViLFieldsGet(rd->lines));
    addLines(rd->polygons, pViYFieldsGet(rd->polygons));
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE("feature " + std::to_string(i));
        ASSERT_EQ(gotNumbers[i].size(), want[i].numbers.size());
        for (size_t k = 0; k < want[i].numbers.size(); ++k) EXPECT_NEAR(gotNumbers[i][k], want[i].numbers[k], 1e-9);
        for (size_t f = 0; f < want[i].fields.size(); ++f) {
            const auto &[name, value] = want[i].fields[f];
            const std::string ours = sViFieldsGetFieldByName(got[i].second, got[i].first, sStrUtf8ToAnsi(name.c_str()));
            const std::string &type = want[i].types[f];
            if (value == "(null)")
                EXPECT_EQ(ours, "") << name;
            else if (type == "Real")
                EXPECT_NEAR(std::stod(ours), std::stod(value), 1e-9) << name;
            else if (type == "Date")
                EXPECT_EQ(ours, std::regex_replace(value, std::regex("/"), "")) << name;
            else
                EXPECT_EQ(utf8(ours), value) << name;
        }
    }
}

}  // namespace

// Where GDAL is installed, our reading of its sets equals ogrinfo's.
TEST_F(ShapeReader, ReadsTheGdalSetsAsOgrinfoDoes) {
    SHAPE_NEEDS("ogrinfo");
    for (const char *set : {"points_latin1", "points_utf8", "points_cp1252", "points_cp865", "pointz", "lines",
                            "polygons", "wound", "lines_m", "polygons_m", "points_m"}) {
        SCOPED_TRACE(set);
        expectAsOgrinfo(fixture(std::string(set) + ".shp"), fixture(std::string(set) + ".shp"));
    }
}

// The committed sets are the script's output (where GDAL and shapelib are installed);
// the .dbf date bytes are the day's and are left out of the comparison.
TEST_F(ShapeReader, CommittedSetsAreTheScriptsOutput) {
    SHAPE_NEEDS("ogr2ogr");
    SHAPE_NEEDS("shpcreate");
    Context tmp(false);
    const std::string out = tmp.path("sets");
    const ToolRun made = run("bash " + quoted(fixture("make_fixtures.sh")) + " " + quoted(out));
    ASSERT_EQ(made.status, 0) << made.out;
    int compared = 0;
    for (const auto &e : fs::directory_iterator(fixture(""))) {
        const std::string name = e.path().filename().string();
        if (e.path().extension() == ".sh") continue;
        std::string mine = readFile(e.path().string());
        std::string theirs = readFile(out + "/" + name);
        if (e.path().extension() == ".dbf" && mine.size() > 4 && theirs.size() > 4) {
            mine.replace(1, 3, "   ");
            theirs.replace(1, 3, "   ");
        }
        EXPECT_EQ(mine, theirs) << name;
        ++compared;
    }
    EXPECT_GT(compared, 20);
}

class ShapeReaderBox : public win::testing::LayerTest {};

TEST_F(ShapeReaderBox, MultipointSetsAreRefusedWithABox) {
    const MsgSink before = pMsgSetSink(nullptr);
    vMsgBoxInstall();
    Context rd(false);
    EXPECT_EQ(readSet(rd, fixture("multipoint.shp")), 0);
    ASSERT_EQ(win::messageBoxes().size(), 1u);
    EXPECT_EQ(win::messageBoxes()[0].text, "Shape type MULTIPOINT not supported");
    EXPECT_EQ(all(rd->points).size(), 0u);
    pMsgSetSink(before);
}

// ---- Sets a review compared with GDAL -----------------------------------------------------

// Polygons whose rings turn against the format, or whose hole comes before its outer
// ring: each reads as an outer ring followed by its hole, turning apart, so our Shape
// writer gives the polygon GDAL sees in the set, valid and of area 96.
TEST_F(ShapeReader, RingsByTurnAndContainment) {
    Context rd(false);
    ASSERT_EQ(readSet(rd, fixture("badwind.shp")), 1);
    const auto polygons = all(rd->polygons);
    ASSERT_EQ(polygons.size(), 2u);
    for (YgPolygon *y : polygons) {
        SCOPED_TRACE(polygonField(rd, y, "A"));
        std::vector<std::vector<Point3d>> rings(1);
        for (LiElm *e = LiElmGetFirst(y); e; e = LiElmGetNext(y, e)) {
            Point3d p{};
            vLiElmGetP(y, e, &p);
            if (LiElmGetType(e) == kLiElmPartEnd && !rings.back().empty()) {
                rings.back().push_back(p);
                rings.emplace_back();
                continue;
            }
            rings.back().push_back(p);
        }
        ASSERT_EQ(rings.size(), 2u);
        double area[2] = {0, 0};
        for (int k = 0; k < 2; ++k)
            for (size_t i = 0; i < rings[k].size(); ++i) {
                const Point3d &a = rings[k][i], &b = rings[k][(i + 1) % rings[k].size()];
                area[k] += (a.x * b.y - b.x * a.y) / 2;
            }
        EXPECT_DOUBLE_EQ(std::fabs(area[0]), 100) << "the outer ring first";
        EXPECT_DOUBLE_EQ(area[0] + area[1], area[0] > 0 ? 96 : -96) << "the hole turns the other way";
    }
    if (!haveTool("ogrinfo")) return;
    Context wr(true);
    ASSERT_EQ(boShapeOpen(wr, wr.path("out.shp").c_str(), "w", 0), 1);
    ASSERT_EQ(boShapeWrite(wr, nullptr, nullptr, nullptr, rd->polygons, nullptr, nullptr), 1);
    ASSERT_EQ(boShapeClose(wr), 1);
    for (const OgrPolygonFacts &f : ogrPolygonFacts(wr.path("out_poly.shp"), "out_poly")) {
        EXPECT_DOUBLE_EQ(f.area, 96);
        EXPECT_EQ(f.valid, 1);
    }
}

// Texts in the code page the .cpg or the language driver names; letters the ANSI page
// lacks become '?' and are said; a page we cannot convert is said.
TEST_F(ShapeReader, CodePagesOfCpgAndLanguageDriver) {
    // Byte 0x92 is \xC6 in 850 and 865, a right quote in 1252, a Cyrillic letter in 866.
    const struct {
        const char *what;
        int ldid;
        const char *cpg;
        std::string value;
        const char *said;  // "" for no message
    } cases[] = {
        {"no driver: the OEM page", 0x00, nullptr, "\xC6", ""},
        {"driver 0x03: Windows ANSI", 0x03, nullptr, "\x92", ""},
        {"driver 0x57: ANSI", 0x57, nullptr, "\x92", ""},
        {"driver 0x02: 850", 0x02, nullptr, "\xC6", ""},
        {"driver 0x26: 866", 0x26, nullptr, "?", "1 letter that the ANSI code page cannot hold became '?'"},
        {"driver 0x68: 895, which we cannot convert", 0x68, nullptr, "\x92", "the code page 895 is not known"},
        {"a .cpg of 850 over driver 0x57", 0x57, "850", "\xC6", ""},
        {"a .cpg of ISO 8859-5", 0x00, "ISO-8859-5", "?", "1 letter that"},
        {"a .cpg we cannot convert", 0x00, "NOPAGE", "\x92", "the code page NOPAGE is not known"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Context rd(false);
        pointSet(rd, "p", 1);
        std::string dbf = dbfTable({{"TXT", 'C', 1, 0}}, {"\x92"});
        dbf[29] = static_cast<char>(c.ldid);
        writeFile(rd.path("p.dbf"), dbf);
        if (c.cpg) writeFile(rd.path("p.cpg"), c.cpg);
        ASSERT_EQ(readSet(rd, rd.path("p.shp")), 1);
        ASSERT_EQ(iPoPointsGetCount(rd->points), 1);
        EXPECT_EQ(pointField(rd, PoPointsGetFirst(rd->points), "TXT"), c.value);
        if (!*c.said) {
            EXPECT_TRUE(g_errors.empty()) << g_errors.front();
        } else {
            ASSERT_EQ(g_errors.size(), 1u);
            EXPECT_NE(g_errors[0].find(c.said), std::string::npos) << g_errors[0];
        }
    }
    // GDAL's sets of a .cpg naming CP850 and of driver 3, as ogrinfo reads them.
    for (const char *set : {"enc_cp850", "ldid3"}) {
        SCOPED_TRACE(set);
        Context rd(false);
        ASSERT_EQ(readSet(rd, fixture(std::string(set) + ".shp")), 1);
        const std::string ours = pointField(rd, PoPointsGetFirst(rd->points), "TXT");
        EXPECT_EQ(ours.substr(0, 3), "\xC6r\xF8");
        if (!haveTool("ogrinfo")) continue;
        const ToolRun r = run("ogrinfo -q -al " + quoted(fixture(std::string(set) + ".shp")));
        EXPECT_NE(r.out.find("TXT (String) = " + utf8(ours) + "\n"), std::string::npos) << r.out;
    }
}

// Rows marked deleted are passed over; numbers and dates without a value (blanks, '*',
// a date of zeros) read as empty values.
TEST_F(ShapeReader, DeletedRowsAndValuesWithoutValue) {
    Context rd(false);
    pointSet(rd, "p", 3);
    std::string dbf = dbfTable({{"N", 'N', 5, 1}, {"D", 'D', 8, 0}, {"C", 'C', 3, 0}},
                               {"  1.5" "20240517" "one", "*****" "00000000" "two", "     " "        " "gon"});
    dbf[dbf.size() - 1 - 17] = '*';  // the third row's deletion flag
    writeFile(rd.path("p.dbf"), dbf);
    ASSERT_EQ(readSet(rd, rd.path("p.shp")), 1);
    const auto pts = all(rd->points);
    ASSERT_EQ(pts.size(), 2u);
    EXPECT_EQ(pointField(rd, pts[0], "N"), "1.5");
    EXPECT_EQ(pointField(rd, pts[0], "D"), "20240517");
    EXPECT_EQ(pointField(rd, pts[1], "N"), "");
    EXPECT_EQ(pointField(rd, pts[1], "D"), "");
    EXPECT_EQ(pointField(rd, pts[1], "C"), "two");
    EXPECT_EQ(g_errors, std::vector<std::string>{"Shape: " + rd.path("p.shp") +
                                                 ": 1 row marked deleted skipped (first at record 3)"});
}

// What a read leaves out is said in one message naming the record; an empty set reads
// as 0 objects with its own message; the reason an open fails reaches the error
// callback.
TEST_F(ShapeReader, WhatIsLeftOutOrRefusedIsSaid) {
    Context damaged(false);
    ASSERT_EQ(readSet(damaged, fixture("rec2_nparts.shp")), 1);
    EXPECT_EQ(iYgPolygonsGetCount(damaged->polygons), 2);
    EXPECT_EQ(polygonField(damaged, YgPolygonsGetFirst(damaged->polygons), "DAY"), "");
    ASSERT_EQ(g_errors.size(), 1u);
    EXPECT_NE(g_errors[0].find("1 damaged record left out (first at record 2)"), std::string::npos) << g_errors[0];
    EXPECT_NE(g_errors[0].find("1 record without geometry (NULL shape) left out"), std::string::npos);

    Context empty(false);
    ASSERT_EQ(readSet(empty, fixture("empty.shp")), 1);
    EXPECT_EQ(iYgPolygonsGetCount(empty->polygons), 0);
    // A set of no records is an empty input: nothing to say.
    EXPECT_TRUE(g_errors.empty()) << g_errors.front();

    Context refused(false);
    copySet(refused, "badwind", "noshx", {"shp", "dbf"});
    copySet(refused, "badwind", "m");
    std::string shp = readFile(refused.path("m.shp"));
    patch32(shp, 32, 31, false);
    writeFile(refused.path("m.shp"), shp);
    const struct {
        std::string path;
        const char *said;
    } cases[] = {{refused.path("noshx.shp"), "the .shx file cannot be opened"},
                 {refused.path("m.shp"),
                  "the set holds multipatch shapes (type 31: surfaces such as triangle nets), which are not read"}};
    for (const auto &c : cases) {
        g_errors.clear();
        EXPECT_EQ(readSet(refused, c.path), -1);
        ASSERT_EQ(g_errors.size(), 1u);
        EXPECT_EQ(g_errors[0], "Shape: " + c.path + ": " + c.said);
    }
}

// Sets from the field that were refused or read short: each reads as GDAL reads the set
// (or its intact twin, where GDAL refuses the damaged one), less what the one message
// says was left out.
TEST_F(ShapeReader, SetsFromTheFieldReadAsGdalReadsThem) {
    Context dir(false);
    const auto copy = [&](const std::string &set, const std::string &name, std::initializer_list<const char *> exts) {
        copySet(dir, set, name, exts);
        return dir.path(name + ".shp");
    };
    const auto patched = [&](const std::string &set, const std::string &name, const char *ext, auto change) {
        const std::string path = copy(set, name, {"shp", "shx", "dbf"});
        std::string bytes = readFile(dir.path(name + "." + ext));
        change(bytes);
        writeFile(dir.path(name + "." + ext), bytes);
        return path;
    };
    const struct {
        const char *what;
        std::string path, oracle;
        std::vector<size_t> leftOut;  // of the oracle's features
        const char *said;             // "" for no message
    } cases[] = {
        {"a pad byte after the field list's end", fixture("dbf_end/pad_byte.shp"), fixture("dbf_end/pad_byte.shp"), {}, ""},
        {"a field list ended by 0x0A", fixture("dbf_end/lf_end.shp"), fixture("dbf_end/lf_end.shp"), {}, ""},
        {"measured lines", fixture("lines_m.shp"), fixture("lines.shp"), {},
         "the measures (M values) of the shapes are not read"},
        {"measured polygons", fixture("polygons_m.shp"), fixture("polygons.shp"), {},
         "the measures (M values) of the shapes are not read"},
        {"a .shx cut after two records",
         patched("lines", "cut_shx", "shx", [](std::string &b) { b.resize(100 + 2 * 8); }), fixture("lines.shp"), {},
         "the .shx index ends after record 2; 2 records more were found in the .shp file and read"},
        {"a .shp header claiming half the file",
         patched("lines", "half_header", "shp", [](std::string &b) { patch32(b, 24, int32_t(b.size() / 4), true); }),
         fixture("lines.shp"), {}, "the .shp header gives the file a length of 238 bytes where it holds 476"},
        {"an index entry pointing elsewhere",
         patched("lines", "bad_entry", "shx", [](std::string &b) { patch32(b, 108, 1 << 20, true); }),
         fixture("lines.shp"), {}, "1 record read from the .shp where its index entry points elsewhere (first at record 2)"},
        {"a polyline record in a polygon file",
         patched("polygons", "other_type", "shp", [](std::string &b) { patch32(b, 108, 3, false); }),
         fixture("polygons.shp"), {0}, "1 record of a shape type the file does not hold left out (first at record 1)"},
        {"no .dbf", copy("polygons", "no_dbf", {"shp", "shx"}), dir.path("no_dbf.shp"), {},
         "the set has no .dbf file; the objects come without attributes"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        g_errors.clear();
        if (haveTool("ogrinfo")) expectAsOgrinfo(c.path, c.oracle, c.leftOut);
        g_errors.clear();
        Context rd(false);
        ASSERT_EQ(readSet(rd, c.path), 1);
        if (!*c.said) {
            EXPECT_TRUE(g_errors.empty()) << g_errors.front();
        } else {
            ASSERT_EQ(g_errors.size(), 1u);
            EXPECT_NE(g_errors[0].find(c.said), std::string::npos) << g_errors[0];
        }
    }
    // The pad byte no longer shifts the values: the rows read as GDAL reads them.
    Context rd(false);
    ASSERT_EQ(readSet(rd, fixture("dbf_end/pad_byte.shp")), 1);
    const auto pts = all(rd->points);
    ASSERT_EQ(pts.size(), 5u);
    EXPECT_EQ(pointField(rd, pts[0], "NAME"), "n0");
    EXPECT_EQ(pointField(rd, pts[0], "X"), "150.000");
    EXPECT_EQ(pointField(rd, pts[1], "X"), "");
}

// A number keeps the digits the file holds: an exponent is written out, the field's
// decimals are a least, never a most; a text that is no number stays as it is.
TEST_F(ShapeReader, NumbersKeepTheDigitsTheyHold) {
    const struct {
        const char *stored;
        char type;
        int width, decimals;
        const char *value;
    } cases[] = {
        {"1.3945052E+02", 'F', 13, 3, "139.45052"},
        {"    -1.5E-003", 'F', 13, 3, "-0.0015"},
        {"          1.5", 'N', 13, 3, "1.500"},
        {"         12.5", 'N', 13, 0, "12.5"},
        {"          007", 'N', 13, 0, "7"},
        {"1234567890123", 'N', 13, 0, "1234567890123"},
        {"       2.5e10", 'N', 13, 2, "25000000000.00"},
        {"       1e+400", 'N', 13, 2, "1e+400"},
        {"          abc", 'N', 13, 2, "abc"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stored);
        Context rd(false);
        const std::string path = pointSet(rd, "n", 1);
        writeFile(rd.path("n.dbf"), dbfTable({{"V", c.type, c.width, c.decimals}}, {c.stored}));
        ShapeFileReader *r = pShapeFileOpen(path.c_str());
        ASSERT_NE(r, nullptr);
        ASSERT_EQ(iShapeFileReadRecord(r), 1);
        EXPECT_STREQ(sShapeFileFieldValue(r, 0), c.value);
        vShapeFileFree(r);
    }
}
