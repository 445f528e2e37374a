// The Shape writer: field names and values, the layouts of the headers and records,
// ring closing and winding, arc chords, skipped objects, empty sets, stale companions
// and failed writes.
#include "shape_test_util.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <numbers>

#include "formats/cadgis/shape/shape_bytes.h"

using namespace shape_test;
using namespace shapebytes;

namespace {

// Drives the Shape writer through its plain functions and compares what lands on disk with known
// bytes. A test creates a set, adds its fields, sets values, writes objects and closes; after that
// it reads the .shp, .shx and .dbf back raw, so that the project's reader cannot hide an error it
// shares with the writer. Values and field names are instead looked up in the open writer. The
// fixture pins the clock and empties the shared message list before each test. Where ogrinfo or
// shpdump is installed, it gives a second opinion.
const unsigned char *bytes(const std::string &s, size_t at = 0) {
    return reinterpret_cast<const unsigned char *>(s.data()) + at;
}

// Shared by all tests of the process and filled through collect(). It is emptied in SetUp only, so
// within one test the messages of several writers add up.
std::vector<std::string> messages;

void collect(void *, const char *text) {
    messages.emplace_back(text);
}

// The clock is set without naming a writer, so it outlasts any one of them and has to be put back
// after each test. A fixed date makes the date bytes in the table header comparable.
class ShapeWriter : public ::testing::Test {
protected:
    void SetUp() override {
        before_ = pShapeFileSetClock(fixedDate);
        messages.clear();
    }
    void TearDown() override { pShapeFileSetClock(before_); }

    ShapeClockFn before_ = nullptr;
    Context dir_{true};
};

// The rings of the first record of a polygon or line file, as written.
std::vector<std::vector<Point2d>> writtenRings(const std::string &shp) {
    // The pointer below looks into this string, so the string has to live as long as the parsing
    // does.
    const std::string f = readFile(shp);
    // 100 bytes of file header and 8 of record header come first, so c stands on the shape type.
    // After the type (4 bytes) and the box (32) follow the part count at 36, the point count at 40
    // and the part starts from 44.
    const unsigned char *c = bytes(f, 108);
    const int parts = getLe32(c + 36);
    const int points = getLe32(c + 40);
    std::vector<std::vector<Point2d>> rings;
    for (int i = 0; i < parts; ++i) {
        const int begin = getLe32(c + 44 + 4 * i);
        // A part ends where the next one starts, and the last ends at the point count. With starts
        // 0 and 5 and 10 points, the rings are points 0 to 4 and 5 to 9.
        const int end = i + 1 < parts ? getLe32(c + 48 + 4 * i) : points;
        rings.emplace_back();
        for (int k = begin; k < end; ++k) {
            // The points follow the part starts, so their place depends on the number of parts:
            // with two parts they begin at 44 + 8 = 52. Each takes 16 bytes, also in a file with
            // Z, where the heights come after all the points.
            const unsigned char *p = c + 44 + 4 * parts + 16 * k;
            rings.back().push_back({getLeF64(p), getLeF64(p + 8)});
        }
    }
    return rings;
}

// The shoelace sum, positive for a counter-clockwise ring. It does not wrap round from the last
// point to the first, so the ring must repeat its start. The closed square (0,0), (100,0),
// (100,100), (0,100) gives 20000 / 2 = 10000. An empty ring gives 0.
double signedArea(const std::vector<Point2d> &ring) {
    double sum = 0;
    for (size_t i = 0; i + 1 < ring.size(); ++i) sum += ring[i].x * ring[i + 1].y - ring[i + 1].x * ring[i].y;
    return sum / 2;
}

}  // namespace

// A name is cut to ten characters, gets an A in front when it does not begin with a letter, and
// has signs such as - and + replaced by underscores. Names that are equal apart from case are told
// apart by a number that overwrites the end.
TEST_F(ShapeWriter, FieldNamesFollowTheDbaseRules) {
    std::vector<std::string> longNames(11, "LONGFIELDN");
    std::vector<std::string> longWant = {"LONGFIELDN"};
    // The first of the eleven equal names stays as it is and the next nine lose one letter to a
    // digit. The eleventh needs two digits and so loses two letters, giving LONGFIEL10.
    for (int n = 1; n <= 9; ++n) longWant.push_back("LONGFIELD" + std::to_string(n));
    longWant.push_back("LONGFIEL10");
    const struct {
        std::vector<std::string> given, want;
    } cases[] = {
        {{"1ABC-X"}, {"A1ABC_X"}},
        {{"Description", "DESCRIPTIO"}, {"Descriptio", "DESCRIPTI1"}},
        {{"a!+:;?b"}, {"a_____b"}},
        {{"", "_x"}, {"A", "A_x"}},
        {{"\xD8st"}, {"A\xD8st"}},
        {longNames, longWant},
    };
    for (const auto &c : cases) {
        ShapeFileWriter *w = pShapeFileCreate(dir_.path("names.shp").c_str(), kShapePoint, 0);
        ASSERT_NE(w, nullptr);
        for (const std::string &n : c.given) iShapeFileAddField(w, n.c_str(), 'C', 5, 0);
        ASSERT_EQ(w->fields.size(), c.want.size());
        for (size_t i = 0; i < c.want.size(); ++i) {
            // The descriptor begins with the name, ended by a NUL, so it reads as a C string. The
            // full name is kept beside it, since callers know the field by that one.
            EXPECT_EQ(std::string(reinterpret_cast<const char *>(w->fields[i].descriptor)), c.want[i]) << c.given[i];
            EXPECT_EQ(w->fields[i].fullName, c.given[i]);
        }
        // The setters find a field by the name it was given.
        EXPECT_EQ(boShapeFileSetText(w, c.given.back().c_str(), "v"), 1);
        EXPECT_EQ(boShapeFileSetText(w, "nonesuch", "v"), 0);
        // The failed lookup above does not count against the set: the close still succeeds.
        EXPECT_EQ(boShapeFileClose(w), 1);
    }
}

TEST_F(ShapeWriter, ValuesFillTheirFieldsWidth) {
    // Integers stand at the left of their field and doubles at the right. -0.005 becomes -0.01 and
    // not -0.00, because the nearest double lies slightly beyond the half. 123456789.123 with
    // three decimals needs 13 characters, so in a width of 12 it gives up one decimal.
    const struct {
        char type;
        int width, decimals;
        int setter;  // 0 double, 1 integer, 2 text, 3 integer text
        double number;
        const char *text;
        const char *want;
    } cases[] = {
        {'N', 6, 0, 1, 42, "", "42    "},
        {'N', 8, 2, 0, 3.14159, "", "    3.14"},
        {'N', 8, 2, 0, -0.005, "", "   -0.01"},
        // Exact halves round to even, as printf rounds them.
        {'N', 6, 2, 0, 0.125, "", "  0.12"},
        {'N', 6, 1, 0, -0.25, "", "  -0.2"},
        {'N', 20, 15, 0, 1234.567, "", "1234.567000000000007"},
        {'C', 5, 0, 2, 0, "abcdefg", "abcde"},
        {'C', 5, 0, 2, 0, "ab", "ab   "},
        {'C', 5, 0, 2, 0, "", "     "},
        // Integers keep their digits, however many.
        {'N', 11, 0, 3, 0, "12345678901", "12345678901"},
        {'N', 6, 0, 3, 0, "  -007 ", "-7    "},
        {'N', 6, 0, 3, 0, "-0", "0     "},
        {'N', 6, 0, 3, 0, "n/a", "n/a   "},
        // A number too wide keeps its integer digits and gives up decimals, or shows
        // the dBASE overflow mark: never a cut number.
        {'N', 12, 3, 0, 123456789.123, "", "123456789.12"},
        {'N', 4, 0, 3, 0, "123456", "****"},
        {'N', 6, 2, 0, NAN, "", "      "},
        {'D', 3, 0, 2, 0, "20240517", "20240517"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.want);
        ShapeFileWriter *w = pShapeFileCreate(dir_.path("values.shp").c_str(), kShapePoint, 0);
        ASSERT_NE(w, nullptr);
        vShapeFileSetMsgCallback(w, collect, nullptr);
        ASSERT_EQ(iShapeFileAddField(w, "F", c.type, c.width, c.decimals), 0);
        switch (c.setter) {
        case 0:
            EXPECT_EQ(boShapeFileSetDouble(w, "F", c.number), 1);
            break;
        case 1:
            // The table holds its numbers as doubles; 42 is exact in one, so the cast loses
            // nothing.
            EXPECT_EQ(boShapeFileSetInt(w, "F", static_cast<int64_t>(c.number)), 1);
            break;
        case 2:
            EXPECT_EQ(boShapeFileSetText(w, "F", c.text), 1);
            break;
        default:
            // This setter takes the field's index instead of its name; 0 is the only field there
            // is.
            EXPECT_EQ(boShapeFileSetIntTextAt(w, 0, c.text), 1);
            break;
        }
        // The row is looked at while the set is open, before any object is written. The width
        // comes from the writer and not from the case, because a date field asked for with width 3
        // gets 8.
        EXPECT_EQ(w->row.substr(w->fields[0].offset, static_cast<size_t>(w->fields[0].width)), c.want);
        EXPECT_EQ(boShapeFileClose(w), 1);
    }
    // Of all the cases only the integer that does not fit is reported. Shortened text, dropped
    // decimals and NaN pass without a message.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Shape write: the value 123456 does not fit field F (width 4)");
}

// One point record of each layout, byte for byte, and the headers the close writes.
TEST_F(ShapeWriter, HeadersAndRecordsHaveTheirLayout) {
    for (int z : {0, 1}) {
        SCOPED_TRACE(z ? "with Z" : "2D");
        const std::string base = dir_.path("layout");
        ShapeFileWriter *w = pShapeFileCreate((base + ".shp").c_str(), kShapePoint, z);
        ASSERT_NE(w, nullptr);
        iShapeFileAddField(w, "NAME", 'C', 3, 0);
        iShapeFileAddField(w, "N", 'N', 5, 1);
        boShapeFileSetText(w, "NAME", "ab");
        boShapeFileSetDouble(w, "N", 2.25);
        const Point3d p1{1.5, -2, 7}, p2{3, 4, -99999};
        EXPECT_EQ(boShapeFileWritePoint(w, &p1), 1);
        EXPECT_EQ(boShapeFileWritePoint(w, &p2), 1);
        EXPECT_EQ(boShapeFileClose(w), 1);

        const std::string shp = readFile(base + ".shp");
        const std::string shx = readFile(base + ".shx");
        const std::string dbf = readFile(base + ".dbf");
        // The type takes 4 bytes and x and y 16, which makes 20; height and measure add 16 more.
        // The files are thus 100 + 2 * 28 = 156 bytes in 2D and 100 + 2 * 44 = 188 with Z.
        const int content = z ? 36 : 20;
        ASSERT_EQ(shp.size(), 100u + 2 * (8 + content));
        // The index has the same 100-byte header, then 8 bytes for each record.
        ASSERT_EQ(shx.size(), 116u);
        for (const std::string *f : {&shp, &shx}) {
            EXPECT_EQ(getBe32(bytes(*f)), 9994);
            EXPECT_EQ(getLe32(bytes(*f, 28)), 1000);
            EXPECT_EQ(getLe32(bytes(*f, 32)), z ? 11 : 1);
            EXPECT_EQ(getLeF64(bytes(*f, 36)), 1.5);
            EXPECT_EQ(getLeF64(bytes(*f, 44)), -2);
            EXPECT_EQ(getLeF64(bytes(*f, 52)), 3);
            EXPECT_EQ(getLeF64(bytes(*f, 60)), 4);
            // The missing height is written as 0.
            EXPECT_EQ(getLeF64(bytes(*f, 68)), 0);
            EXPECT_EQ(getLeF64(bytes(*f, 76)), z ? 7 : 0);
            EXPECT_EQ(getLeF64(bytes(*f, 84)), -1e300);
            EXPECT_EQ(getLeF64(bytes(*f, 92)), -1e300);
        }
        // Lengths and offsets in these files count 16-bit words, not bytes, hence the halves here
        // and below: the index of 116 bytes says 58.
        EXPECT_EQ(getBe32(bytes(shp, 24)), static_cast<int>(shp.size() / 2));
        EXPECT_EQ(getBe32(bytes(shx, 24)), 58);
        // Record 2: number, content length, then the point.
        const size_t r2 = 100 + 8 + content;
        EXPECT_EQ(getBe32(bytes(shp, r2)), 2);
        EXPECT_EQ(getBe32(bytes(shp, r2 + 4)), content / 2);
        EXPECT_EQ(getLe32(bytes(shp, r2 + 8)), z ? 11 : 1);
        EXPECT_EQ(getLeF64(bytes(shp, r2 + 12)), 3);
        if (z) {
            EXPECT_EQ(getLeF64(bytes(shp, r2 + 28)), 0);
            // The measure is the format's "no data" (below -1e38): a point with z, not a
            // measured one.
            EXPECT_EQ(getLeF64(bytes(shp, r2 + 36)), -1e300);
        }
        // The second index entry, after the header and one entry of 8 bytes. It holds the word
        // offset of record 2, in 2D 128 / 2 = 64, and then its content length.
        EXPECT_EQ(getBe32(bytes(shx, 108)), static_cast<int>(r2 / 2));
        EXPECT_EQ(getBe32(bytes(shx, 112)), content / 2);
        // The table: header, two descriptors, 0x0D, the rows, 0x1A.
        const std::string head("\x03\x7C\x05\x11\x02\x00\x00\x00\x61\x00\x09\x00", 12);
        // The length is given because the bytes contain NULs. Near the end stand the header
        // length, 32 + 2 * 32 + 1 = 97 (0x61), and the row length, 1 + 3 + 5 = 9, where the 1 is
        // the deletion mark.
        EXPECT_EQ(dbf.substr(0, 12), head);
        EXPECT_EQ(dbf[29], '\x57');
        EXPECT_EQ(dbf.substr(32, 12), std::string("NAME\0\0\0\0\0\0\0C", 12));
        EXPECT_EQ(static_cast<int>(dbf[48]), 3);
        EXPECT_EQ(static_cast<int>(dbf[64 + 16]), 5);
        EXPECT_EQ(static_cast<int>(dbf[64 + 17]), 1);
        // Row one is a blank mark, "ab " and "  2.2": 2.25 is an exact half and rounds to even.
        // Row two is all blanks, since writing the first point reset the values and none were set
        // for the second.
        EXPECT_EQ(dbf.substr(96), std::string("\x0D ab   2.2         \x1A"));
    }
}

TEST_F(ShapeWriter, EmptySetsAreValidSets) {
    const std::string base = dir_.path("empty");
    ShapeFileWriter *w = pShapeFileCreate((base + ".shp").c_str(), kShapePolygon, 1);
    ASSERT_NE(w, nullptr);
    iShapeFileAddField(w, "NAME", 'C', 4, 0);
    EXPECT_EQ(boShapeFileClose(w), 1);
    const std::string shp = readFile(base + ".shp");
    const std::string shx = readFile(base + ".shx");
    ASSERT_EQ(shp.size(), 100u);
    // With no records both files are a header alone, of the same length, type and box, so they
    // must agree byte for byte.
    EXPECT_EQ(shx, shp);
    EXPECT_EQ(getBe32(bytes(shp, 24)), 50);
    EXPECT_EQ(getLe32(bytes(shp, 32)), 15);
    // With nothing to bound, the box and the height range are zeros and not the start values of a
    // minimum and maximum search. The measure range from byte 84 is not looked at.
    for (int at = 36; at < 84; at += 8) EXPECT_EQ(getLeF64(bytes(shp, at)), 0) << at;
    const std::string dbf = readFile(base + ".dbf");
    ASSERT_EQ(dbf.size(), 32u + 32 + 2);
    EXPECT_EQ(getLe32(bytes(dbf, 4)), 0);
    EXPECT_EQ(dbf.substr(64), "\x0D\x1A");

    ShapeFileReader *r = pShapeFileOpen((base + ".shp").c_str());
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(iShapeFileReadRecord(r), 0);
    vShapeFileFree(r);
    if (haveTool("ogrinfo")) {
        const ToolRun info = run("ogrinfo -q -al " + quoted(base + ".shp"));
        EXPECT_EQ(info.status, 0) << info.out;
        EXPECT_EQ(info.out.find("OGRFeature"), std::string::npos) << info.out;
        EXPECT_EQ(info.out.find("ERROR"), std::string::npos) << info.out;
    }
    if (haveTool("shpdump")) {
        const ToolRun dump = run("shpdump " + quoted(base + ".shp"));
        EXPECT_EQ(dump.status, 0) << dump.out;
        EXPECT_NE(dump.out.find("Type: PolygonZ"), std::string::npos) << dump.out;
    }
}

// Outer rings go clockwise and holes counter-clockwise, whatever way the host has them.
TEST_F(ShapeWriter, RingsAreWoundAsTheFormatWants) {
    using Ring = std::vector<Point3d>;
    const Ring ccwOuter = {{0, 0, 0}, {100, 0, 0}, {100, 100, 0}, {0, 100, 0}};
    const Ring cwHole = {{20, 20, 0}, {20, 40, 0}, {40, 40, 0}, {40, 20, 0}};
    const Ring ccwSecond = {{200, 0, 0}, {210, 0, 0}, {210, 10, 0}, {200, 10, 0}};
    // Takes the ring by value, so the constants above stay as they are for the other cases.
    const auto reversed = [](Ring p) {
        std::reverse(p.begin(), p.end());
        return p;
    };
    const struct {
        const char *what;
        Parts rings;
        std::vector<int> want;  // -1 clockwise, 1 counter-clockwise
    } cases[] = {
        {"outer ccw, hole cw, second outer ccw", {ccwOuter, cwHole, ccwSecond}, {-1, 1, -1}},
        {"outer cw, hole ccw", {reversed(ccwOuter), reversed(cwHole)}, {-1, 1}},
        {"two outer rings cw", {reversed(ccwOuter), reversed(ccwSecond)}, {-1, -1}},
    };
    // In the first case every ring has to be turned. In the other two the rings already run as the
    // format wants, so they must come out unturned.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Model m;
        YgPolygon *y = m.polygonParts(1, c.rings);
        const std::string base = dir_.path("wound");
        ShapeFileWriter *w = pShapeFileCreate((base + ".shp").c_str(), kShapePolygon, 0);
        ASSERT_EQ(boShapeFileWritePolygon(w, y), 1);
        ASSERT_EQ(boShapeFileClose(w), 1);
        const auto rings = writtenRings(base + ".shp");
        ASSERT_EQ(rings.size(), c.want.size());
        for (size_t i = 0; i < rings.size(); ++i) {
            // Four points went in and the closing one was added. signedArea() below relies on that
            // closing point.
            EXPECT_EQ(rings[i].size(), 5u) << "ring " << i << " closed";
            EXPECT_EQ(signedArea(rings[i]) > 0 ? 1 : -1, c.want[i]) << "ring " << i;
        }
        if (haveTool("shpdump")) {
            const ToolRun v = run("shpdump -validate " + quoted(base + ".shp"));
            EXPECT_NE(v.out.find("0 object has invalid ring orderings."), std::string::npos) << v.out;
        }
    }
}

TEST_F(ShapeWriter, RingsAndClosedLinesAreClosedOnce) {
    const struct {
        const char *what;
        bool polygon;
        bool closed;
        std::vector<Point3d> pts;
        size_t written;
    } cases[] = {
        {"closed line ending on its start", false, true, {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 0, 0}}, 4},
        {"closed line 0.01 short", false, true, {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0.01, 0, 0}}, 5},
        {"open line", false, false, {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0.01, 0, 0}}, 4},
        {"polygon", true, true, {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}}, 4},
        {"polygon 0.0005 short", true, true, {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0.0005, 0, 0}}, 4},
    };
    // The same four vertices give 5 points as a closed line and 4 as an open one, so the flag
    // decides and not the shape. An end 0.01 from the start is a gap that gets a closing point;
    // for the polygon, 0.0005 counts as closed already.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Model m;
        const std::string base = dir_.path("closing");
        ShapeFileWriter *w =
            pShapeFileCreate((base + ".shp").c_str(), c.polygon ? kShapePolygon : kShapePolyline, 0);
        // One pointer type serves both kinds, so the same object can be offered to the right
        // function and then to the wrong one.
        LiLine *l = c.polygon ? m.polygonParts(1, {c.pts}) : m.lineParts(1, {c.pts}, {}, c.closed);
        ASSERT_EQ(c.polygon ? boShapeFileWritePolygon(w, l) : boShapeFileWriteLine(w, l), 1);
        // A line does not go into a polygon file, nor the other way round.
        EXPECT_EQ(c.polygon ? boShapeFileWriteLine(w, l) : boShapeFileWritePolygon(w, l), 0);
        ASSERT_EQ(boShapeFileClose(w), 1);
        const auto rings = writtenRings(base + ".shp");
        ASSERT_EQ(rings.size(), 1u);
        EXPECT_EQ(rings[0].size(), c.written);
    }
}

TEST_F(ShapeWriter, ArcChordsGrowWithTheRadius) {
    const double pi = std::numbers::pi;
    const struct {
        double radius, sweep;
        int chords;
    } cases[] = {
        {1, 2 * pi, 16},           {100, 2 * pi, 108},  {100, pi, 54},         {-100, -pi / 2, 27},
        {1e30, 2 * pi, 100000},    {5, 0.001, 1},       {NAN, pi, 1},          {1e300, 1e300, 100000},
    };
    // The signs of radius and sweep do not matter, and half the sweep takes half the chords: 108,
    // 54, 27. The result stays between 1 and 100000, also for NaN and for a product that overflows
    // a double.
    for (const auto &c : cases) EXPECT_EQ(iShapeArcChords(c.radius, c.sweep), c.chords) << c.radius << " " << c.sweep;
}

TEST_F(ShapeWriter, SkippedObjectsAreToldWithTheirAttributes) {
    const std::string base = dir_.path("skips");
    ShapeFileWriter *w = pShapeFileCreate((base + ".shp").c_str(), kShapePolygon, 0);
    vShapeFileSetMsgCallback(w, collect, nullptr);
    iShapeFileAddField(w, "Name", 'C', 4, 0);
    iShapeFileAddField(w, "N", 'N', 3, 0);
    Model m;
    YgPolygon *empty = m.polygon(1, {});
    YgPolygon *two = m.polygon(2, {{0, 0, 0}, {1, 1, 0}});
    // Three points are enough for a ring, so only the NaN can be the reason for this skip.
    YgPolygon *nan = m.polygon(3, {{0, 0, 0}, {NAN, 1, 0}, {1, 0, 0}});
    boShapeFileSetText(w, "Name", "ab");
    EXPECT_EQ(boShapeFileWritePolygon(w, empty), 0);
    boShapeFileSetInt(w, "N", 7);
    EXPECT_EQ(boShapeFileWritePolygon(w, two), 0);
    EXPECT_EQ(boShapeFileWritePolygon(w, nan), 0);
    // These bring the skips to seven. Only the first five are told one by one, with two messages
    // each; the last two are just counted.
    for (int i = 0; i < 4; ++i) boShapeFileWritePolygon(w, two);
    EXPECT_EQ(w->skipped, 7);
    EXPECT_EQ(w->lastSkip, ShapeSkip::FewPoints);
    EXPECT_EQ(boShapeFileClose(w), 1);
    // Five skips of two messages and the total, which the close adds. That is why the messages are
    // checked after it.
    ASSERT_EQ(messages.size(), 11u);
    EXPECT_EQ(messages[0], "Shape write: Polygon had no points, skipped. See object attributes below:");
    // Each value is shown at its full field width and followed by a blank: "ab" fills four places,
    // and the unset number is three blanks.
    EXPECT_EQ(messages[1], "Name=ab   N=    ");
    EXPECT_EQ(messages[2], "Shape write: Polygon had only 2 points, skipped. See object attributes below:");
    // The values were reset after the first skip.
    EXPECT_EQ(messages[3], "Name=     N=7   ");
    EXPECT_EQ(messages[4], "Shape write: Polygon has a coordinate that is not a finite number, skipped. "
                           "See object attributes below:");
    EXPECT_EQ(messages[10], "Shape write: Skipped 7 objects");
}

// Creating a set removes every file of its name that an earlier set left, in any case
// of its extension, so that no old coordinate system, code page or index describes it.
TEST_F(ShapeWriter, CreatingASetRemovesStaleCompanions) {
    namespace fs = std::filesystem;
    const std::string base = dir_.path("stale");
    const char *const stale[] = {".prj", ".CPG", ".sbn", ".SBX", ".Qix", ".DBF", ".SHX"};
    for (const char *ext : stale) writeFile(base + ext, "old");
    // Begins with the same letters but is another set's name, so a removal by prefix would wrongly
    // take it.
    writeFile(dir_.path("stale_other.prj"), "kept");
    ShapeFileWriter *w = pShapeFileCreate((base + ".SHP").c_str(), kShapePoint, 0);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(boShapeFileClose(w), 1);
    for (const char *ext : stale) EXPECT_FALSE(fs::exists(base + ext)) << ext;
    // The set was asked for with .SHP, yet its files get lower-case extensions. Together with the
    // loop above, this needs a file system that tells case apart.
    for (const char *ext : {".shp", ".shx", ".dbf"}) EXPECT_TRUE(fs::exists(base + ext)) << ext;
    EXPECT_EQ(readFile(dir_.path("stale_other.prj")), "kept");

    // A path that leaves no room for the extensions is refused, never cut.
    std::string why;
    // The file name alone is 254 characters, within the usual limit of 255, so it is the writer
    // that refuses it and not the system.
    const std::string longPath = dir_.path(std::string(250, 'x') + ".shp");
    EXPECT_EQ(pShapeFileCreate(longPath.c_str(), kShapePoint, 0, &why), nullptr);
    EXPECT_NE(why.find("too long"), std::string::npos) << why;
    EXPECT_EQ(pShapeFileCreate(dir_.path("no/such/folder/x.shp").c_str(), kShapePoint, 0, &why), nullptr);
    EXPECT_NE(why.find("cannot create"), std::string::npos) << why;
}

// A write that fails (here: the process may not write past 1000 bytes) makes the close
// fail and say what failed, instead of leaving a cut file reported as written.
TEST_F(ShapeWriter, AFailedWriteFailsTheClose) {
    const std::string base = dir_.path("limited");
    // The size limit holds for a whole process and could not be raised again, so a child takes it.
    // Test assertions made in the child would not reach the parent, hence the exit codes: 0 as
    // expected, 1 a wrong close, 2 no set created.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // By default this signal kills the process that writes past its limit. Ignored, it lets
        // the write fail with an error that the writer can report.
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit{1000, 1000};
        setrlimit(RLIMIT_FSIZE, &limit);
        ShapeFileWriter *w = pShapeFileCreate((base + ".shp").c_str(), kShapePoint, 0);
        if (!w) _exit(2);
        iShapeFileAddField(w, "NAME", 'C', 40, 0);
        // A hundred points bring the .shp to 100 + 100 * 28 = 2900 bytes and the table past 4000,
        // both over the limit. The index stays under it with 900.
        for (int i = 0; i < 100; ++i) {
            const Point3d p{double(i), 0, 0};
            boShapeFileSetText(w, "NAME", "a value");
            boShapeFileWritePoint(w, &p);
        }
        std::string why;
        const int closed = boShapeFileClose(w, &why);
        // Only the base name and the dot are looked for, because more than one file of the set
        // runs into the limit.
        const bool said = why.find("cannot write") != std::string::npos && why.find("limited.") != std::string::npos;
        // Leaves without running the destructors and exit handlers copied from the parent, which
        // still needs its folder and its test state.
        _exit(closed == 0 && said ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Fails if a signal ended the child, in which case there is no exit code to read.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
