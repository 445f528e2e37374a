// DXF files written by ezdxf (tests/fixtures/dxf/oracle/make_oracle.py), read by our
// reader and compared with what two independent tools make of them: ezdxf's own
// geometry (expected.txt, written by the same script) and GDAL's DXF driver. The
// committed files are always compared; with ezdxf installed the script writes them
// afresh first, and with GDAL installed its reading is compared too. A test whose tool
// is missing is skipped.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "base/geom/geom.h"
#include "dxf_test_util.h"

using namespace dxf_test;

namespace {

namespace fs = std::filesystem;

const char *kPython = "/usr/bin/python3";
// compareWithEzdxf reads each of these names and demands records for it in expected.txt, so a name
// added here needs lines there too. The GDAL test lists its files itself.
const char *kFiles[] = {"r12.dxf", "r2000.dxf", "r2000_ucs.dxf", "r2018.dxf"};

std::string oracleDir() {
    return std::string(HV_TEST_FIXTURES) + "/dxf/oracle";
}

// Goes through the shell with both output streams discarded, so a program that isn't installed
// gives a nonzero status and false, the same as one that fails.
bool runs(const std::string &command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

bool haveEzdxf() {
    return runs(std::string(kPython) + " -c 'import ezdxf'");
}

bool haveGdal() {
    // Both halves are needed: compareWithGdal first converts with ogr2ogr and then runs a Python
    // script on the JSON it wrote.
    return runs("ogr2ogr --version") && runs(std::string(kPython) + " -c 'import json'");
}

// Empty items are kept, so columns stay at fixed indexes even when one has no value. An empty text
// gives no items at all, which lets callers loop over an empty column without a special case.
std::vector<std::string> split(const std::string &text, char sep) {
    std::vector<std::string> out;
    std::string item;
    std::istringstream in(text);
    while (std::getline(in, item, sep)) out.push_back(item);
    // std::getline reports nothing after a final separator, so the last empty item is added by
    // hand: "a,b," gives "a", "b" and "". Without it, a record whose last column is empty would be
    // one item short.
    if (!text.empty() && text.back() == sep) out.emplace_back();
    return out;
}

// Turns pairs of hex digits into bytes, "4142" into "AB". Values travel this way so that a tab or
// line break inside them can't split a record. A lone last digit is ignored, and a pair that
// doesn't start with a hex digit makes std::stoi throw.
std::string unhex(const std::string &hex) {
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

// Both angles are in radians. The difference is normalized before its size is taken, so that
// angles a full turn apart count as equal.
double angleDiff(double a, double b) {
    return std::fabs(dGeoAngleNormalize(a - b));
}

// ---- What the reader made of a file, by handle -----------------------------------

struct Objects {
    // The maps hold plain pointers and never delete them; the Reader that made the objects has to
    // outlive this index.
    std::map<std::string, LiLine *> lines;
    std::map<std::string, YgPolygon *> polygons;
    std::map<std::string, PoPoint *> points;
    std::map<std::string, TeText *> texts;

    // Indexes what the context holds at this moment, so it must be built after readFile. If two
    // objects of one kind share a handle, the later one replaces the earlier.
    explicit Objects(ConverterContext *ctx) {
        for (LiLine *l : all(ctx->lines)) lines[lineField(ctx, l, "Handle")] = l;
        for (YgPolygon *y : all(ctx->polygons)) polygons[polygonField(ctx, y, "Handle")] = y;
        for (PoPoint *p : all(ctx->points)) points[pointField(ctx, p, "Handle")] = p;
        for (TeText *t : all(ctx->texts)) texts[textField(ctx, t, "Handle")] = t;
    }

    // The value of a field of whatever object has the handle; "?missing" when none has.
    std::string field(ConverterContext *ctx, const std::string &handle, const char *name) const {
        if (auto it = lines.find(handle); it != lines.end()) return lineField(ctx, it->second, name);
        if (auto it = polygons.find(handle); it != polygons.end()) return polygonField(ctx, it->second, name);
        if (auto it = points.find(handle); it != points.end()) return pointField(ctx, it->second, name);
        if (auto it = texts.find(handle); it != texts.end()) return textField(ctx, it->second, name);
        return "?missing";
    }

    // Looks through lines and then polygons, for callers that know the handle but not which of the
    // two the reader made. A handle of a point or text gives nullptr.
    const LiLine *anyLine(const std::string &handle) const {
        if (auto it = lines.find(handle); it != lines.end()) return it->second;
        if (auto it = polygons.find(handle); it != polygons.end()) return it->second;
        return nullptr;
    }
};

// ---- ezdxf's expectations -----------------------------------------------------------

struct Vertex {
    Point3d p;
    // Radius of the arc that starts at this vertex, 0 where a straight segment starts.
    double radius;
};
using Parts = std::vector<std::vector<Vertex>>;

// A closed object's part may end with a point that repeats its first: dropped, since
// the host's closed objects close themselves.
void dropClosingPoints(Parts &parts, bool closed) {
    if (!closed) return;
    for (auto &part : parts) {
        // A square given as (0,0), (1,0), (1,1), (0,1), (0,0) shrinks from five points to four. A
        // last point with a radius starts an arc and stays, and a part of one point is never
        // emptied.
        if (part.size() > 1 && part.back().radius == 0 && std::fabs(part.back().p.x - part[0].p.x) < 1e-9 &&
            std::fabs(part.back().p.y - part[0].p.y) < 1e-9)
            part.pop_back();
    }
}

// Parts are separated by "/", vertices by ";", and each vertex is x,y,z,radius: "0,0,0,0;5,0,0,0"
// is one part of two straight vertices. All four numbers must be present, since they are indexed
// without a check.
Parts parseParts(const std::string &text) {
    Parts parts;
    for (const std::string &part : split(text, '/')) {
        parts.emplace_back();
        for (const std::string &e : split(part, ';')) {
            const auto v = split(e, ',');
            parts.back().push_back({{std::stod(v[0]), std::stod(v[1]), std::stod(v[2])}, std::stod(v[3])});
        }
    }
    return parts;
}

Parts partsOf(const LiLine *line) {
    Parts parts(1);
    for (const Elm &e : elms(line)) {
        parts.back().push_back({e.p, e.type == kLiElmArc2p ? e.radius : 0});
        // The element that ends a part is itself a vertex of it, so it is stored before the next
        // part is opened.
        if (e.type == kLiElmPartEnd) parts.emplace_back();
    }
    return parts;
}

// Takes both sides by value because closing points are trimmed from the copies. Either side may or
// may not repeat its first point, so both are trimmed before the sizes are compared.
void expectParts(Parts got, Parts want, bool closed, bool is3d) {
    dropClosingPoints(got, closed);
    dropClosingPoints(want, closed);
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        ASSERT_EQ(got[i].size(), want[i].size()) << "part " << i;
        for (size_t j = 0; j < want[i].size(); ++j) {
            SCOPED_TRACE("part " + std::to_string(i) + " vertex " + std::to_string(j));
            EXPECT_NEAR(got[i][j].p.x, want[i][j].p.x, 1e-9);
            EXPECT_NEAR(got[i][j].p.y, want[i][j].p.y, 1e-9);
            // For a 2D line z is left out here; the caller compares its height separately.
            if (is3d) {
                EXPECT_NEAR(got[i][j].p.z, want[i][j].p.z, 1e-9);
            }
            EXPECT_NEAR(got[i][j].radius, want[i][j].radius, 1e-9);
        }
    }
}

// Reads every file of dir and compares it with dir's expected.txt.
void compareWithEzdxf(const std::string &dir) {
    const std::string expected = testfiles::readFile(dir + "/expected.txt");
    ASSERT_FALSE(expected.empty()) << dir;
    // Keyed by the first column, the file name. Each record is kept whole: column 1 is the handle,
    // column 2 the kind, and the meaning of the rest depends on the kind.
    std::map<std::string, std::vector<std::vector<std::string>>> records;
    for (const std::string &line : split(expected, '\n'))
        if (!line.empty()) records[split(line, '\t')[0]].push_back(split(line, '\t'));
    for (const char *name : kFiles) {
        SCOPED_TRACE(name);
        // Indexing the map creates an empty entry for an unknown name, so a file without
        // expectations fails here instead of passing with nothing compared.
        ASSERT_FALSE(records[name].empty());
        // A new Reader for each file keeps equal handles in different files apart.
        Reader rd;
        ASSERT_EQ(rd.readFile(dir + "/" + name), 1);
        const Objects objects(rd);
        for (const auto &r : records[name]) {
            const std::string &handle = r[1];
            const std::string &kind = r[2];
            SCOPED_TRACE("handle " + handle + " " + kind);
            if (kind == "field") {
                EXPECT_EQ(objects.field(rd, handle, r[3].c_str()), unhex(r[4]));
            } else if (kind == "point") {
                ASSERT_TRUE(objects.points.count(handle));
                expectNear(*pPoPointGetP(objects.points.at(handle)),
                           {std::stod(r[3]), std::stod(r[4]), std::stod(r[5])});
            } else if (kind == "text") {
                ASSERT_TRUE(objects.texts.count(handle));
                const TeText *t = objects.texts.at(handle);
                expectNear(*pTeTextGetP(t), {std::stod(r[3]), std::stod(r[4]), std::stod(r[5])});
                EXPECT_LT(angleDiff(dTeTextGetRotation(t), std::stod(r[6])), 1e-9);
                EXPECT_EQ(std::string(sTeTextGetLabel(t)), unhex(r[7]));
            } else {
                // Every kind not handled above ends here, and all but "polygon" are looked up
                // among the lines. Column 3 is the closed flag, column 4 the dimension and column
                // 5 the vertices.
                const bool polygon = kind == "polygon";
                const auto &from = polygon ? objects.polygons : objects.lines;
                ASSERT_TRUE(from.count(handle));
                const LiLine *l = from.at(handle);
                const bool closed = r[3] == "1";
                EXPECT_EQ(boLiLineIsPolygon(l) != 0, closed);
                const bool is3d = r[4] == "3d";
                EXPECT_EQ(boLiLineIs3d(l) != 0, is3d);
                if (!is3d) {
                    double height = kHv2grNoHeight;
                    boLiLineGetHeight(l, &height);
                    // When column 4 isn't "3d", its first three characters are a prefix and the
                    // height follows them.
                    EXPECT_NEAR(height, std::stod(r[4].substr(3)), 1e-9);
                }
                expectParts(partsOf(l), parseParts(r[5]), closed, is3d);
            }
        }
    }
}

// ---- GDAL's reading -----------------------------------------------------------------

// Plan distance of v from the segment or arc that starts at e.
double distanceFromSegment(const LiLine *line, const LiElm *e, const Point2d &v) {
    Point3d a{}, b{};
    vLiElmGetP(line, e, &a);
    vLiElmGetEndP(line, e, &b);
    // Used for points beyond the sweep of an arc and for segments without length.
    const double toEnds = std::min(dGeoDistXY(v.x, v.y, a.x, a.y), dGeoDistXY(v.x, v.y, b.x, b.y));
    double start = 0, radius = 0, sweep = 0;
    Point2d c{};
    if (LiElmGetType(e) == kLiElmArc2p && boLiElmGetStartDelta(line, e, &start, &radius, &c, &sweep)) {
        const double at = std::atan2(v.y - c.y, v.x - c.x);
        // The angle from the arc's start to v, measured in the direction of the sweep and then
        // brought into 0 to 2π. With a start of 350°, a sweep of 20° and v at 5°, the difference
        // of -345° becomes 15°, which lies within the sweep.
        double t = sweep > 0 ? at - start : start - at;
        t = std::fmod(std::fmod(t, kGeoTwoPi) + kGeoTwoPi, kGeoTwoPi);
        // The slack admits a point at the very end of the arc. One a rounding error before the
        // start comes out near 2π and misses this test, but its distance to the ends is then tiny
        // anyway.
        if (t <= std::fabs(sweep) + 1e-12) return std::fabs(dGeoDistXY(v.x, v.y, c.x, c.y) - radius);
        return toEnds;
    }
    const double dx = b.x - a.x, dy = b.y - a.y, length2 = dx * dx + dy * dy;
    if (length2 == 0) return toEnds;
    // Clamping keeps the nearest point on the segment: from (0,0) to (10,0), v at (12,3) gives
    // 1.2, cut to 1, so the distance is measured to (10,0).
    const double t = std::clamp(((v.x - a.x) * dx + (v.y - a.y) * dy) / length2, 0.0, 1.0);
    return dGeoDistXY(v.x, v.y, a.x + t * dx, a.y + t * dy);
}

double distanceFromLine(const LiLine *line, const Point2d &v) {
    // A line without elements stays at infinity and so fails any upper limit.
    double best = INFINITY;
    for (LiElm *e = LiElmGetFirst(line); e; e = LiElmGetNext(line, e))
        best = std::min(best, distanceFromSegment(line, e, v));
    return best;
}

// encoding: GDAL's DXF_ENCODING for the file, "" for its own choice.
void compareWithGdal(const std::string &dir, const char *name, const char *encoding) {
    SCOPED_TRACE(name);
    fs::create_directories(dir);
    const std::string json = dir + "/" + name + ".json";
    const std::string rows = dir + "/" + name + ".txt";
    const std::string dxf = oracleDir() + "/" + name;
    // OGR_STYLE is a special field that has to be selected by name to become an attribute. With
    // DXF_INLINE_BLOCKS off, GDAL reports a block insert as a point with its attributes instead of
    // expanding the block's geometry.
    ASSERT_TRUE(runs("ogr2ogr -f GeoJSON '" + json + "' '" + dxf +
                     "' -sql 'SELECT *, OGR_STYLE FROM entities' --config DXF_INLINE_BLOCKS FALSE" +
                     (*encoding ? std::string(" --config DXF_ENCODING ") + encoding : std::string())));
    // Called directly and not through runs(), whose own redirection to /dev/null would come last,
    // win over this one and leave the rows file empty.
    ASSERT_EQ(std::system((std::string(kPython) + " '" + oracleDir() + "/gdal_features.py' '" + json + "' > '" +
                           rows + "'")
                              .c_str()),
              0);
    Reader rd;
    ASSERT_EQ(rd.readFile(dxf), 1);
    const Objects objects(rd);
    int compared = 0;
    for (const std::string &line : split(testfiles::readFile(rows), '\n')) {
        if (line.empty()) continue;
        // Columns: handle, layer in hex, subclasses, geometry type, label in hex, text angle in
        // degrees or "-", attributes, coordinates.
        const auto f = split(line, '\t');
        const std::string &handle = f[0];
        const std::string &subclasses = f[2];
        const std::string &geometry = f[3];
        SCOPED_TRACE("handle " + handle + " " + geometry);
        ++compared;
        EXPECT_EQ(objects.field(rd, handle, "Layer"), unhex(f[1]));
        Parts gdal;
        for (const std::string &part : split(f[7], '/')) {
            gdal.emplace_back();
            for (const std::string &v : split(part, ';')) {
                const auto c = split(v, ',');
                // GDAL's outlines are compared as plain points, so the radius is always 0.
                gdal.back().push_back({{std::stod(c[0]), std::stod(c[1]), std::stod(c[2])}, 0});
            }
        }
        if (geometry == "Point") {
            const Point3d g = gdal[0][0].p;
            if (objects.texts.count(handle)) {
                const TeText *t = objects.texts.at(handle);
                EXPECT_NEAR(pTeTextGetP(t)->x, g.x, 1e-9);
                EXPECT_NEAR(pTeTextGetP(t)->y, g.y, 1e-9);
                // GDAL keeps a label's OCS angle when the text is seen from below.
                if (f[5] != "-" && objects.field(rd, handle, "Layer") != "BELOW") {
                    EXPECT_LT(angleDiff(dTeTextGetRotation(t), std::stod(f[5]) * kGeoPi / 180), 1e-9);
                }
                // GDAL cleans MTEXT its own way: only TEXT labels are compared.
                if (subclasses.find("AcDbText") != std::string::npos) {
                    EXPECT_EQ(std::string(sTeTextGetLabel(t)), unhex(f[4]));
                }
            } else {
                ASSERT_TRUE(objects.points.count(handle));
                expectNear(*pPoPointGetP(objects.points.at(handle)), g, 1e-9);
                // Each item is the hex form of a tag, a blank and the value. The cut is at the
                // first blank, so "NAME Old Mill" gives the field NAME the value "Old Mill".
                for (const std::string &a : split(f[6], ',')) {
                    const std::string tagValue = unhex(a);
                    const size_t blank = tagValue.find(' ');
                    EXPECT_EQ(objects.field(rd, handle, tagValue.substr(0, blank).c_str()),
                              tagValue.substr(blank + 1));
                }
            }
            continue;
        }
        const LiLine *l = objects.anyLine(handle);
        ASSERT_NE(l, nullptr);
        // Every point of GDAL's densified outline lies on our lines and arcs.
        for (const auto &part : gdal)
            for (const Vertex &v : part) EXPECT_LT(distanceFromLine(l, {v.p.x, v.p.y}), 1e-6) << v.p.x << " " << v.p.y;
        // The distance test above runs one way only and would accept a GDAL outline covering just
        // a piece of ours; for open lines the ends settle that.
        if (geometry == "LineString") {
            // Its ends are ours (an arc may be drawn the other way round).
            const auto ours = elms(l);
            const Point3d &a = ours.front().p, &b = ours.back().p;
            const Point3d &g0 = gdal[0].front().p, &g1 = gdal[0].back().p;
            const auto same = [](const Point3d &p, const Point3d &q) {
                return std::fabs(p.x - q.x) < 1e-9 && std::fabs(p.y - q.y) < 1e-9;
            };
            // A closed ring (a circle, a closed polyline) may start anywhere.
            if (boLiLineIsPolygon(l) || (same(a, b) && same(g0, g1))) continue;
            EXPECT_TRUE((same(a, g0) && same(b, g1)) || (same(a, g1) && same(b, g0)));
        }
    }
    // Guards against a conversion that yields few or no rows, which would otherwise pass without
    // comparing anything.
    EXPECT_GE(compared, 5);
}

}  // namespace

TEST(DxfOracle, CommittedFilesReadAsEzdxfComputes) {
    compareWithEzdxf(oracleDir());
}

TEST(DxfOracle, FreshEzdxfFilesReadAsEzdxfComputes) {
    if (!haveEzdxf()) GTEST_SKIP() << "python3-ezdxf is not installed";
    // Reads no file; it only supplies a scratch path, and compareWithEzdxf makes its own readers.
    Reader scratch;
    const std::string dir = scratch.path("ezdxf");
    fs::create_directories(dir);
    // The comparison needs both the DXF files and the expected.txt written by this run, so a
    // failed script ends the test here.
    ASSERT_TRUE(runs(std::string(kPython) + " '" + oracleDir() + "/make_oracle.py' '" + dir + "'"));
    compareWithEzdxf(dir);
}

TEST(DxfOracle, GdalReadsTheSameEntities) {
    if (!haveGdal()) GTEST_SKIP() << "gdal-bin (ogr2ogr) is not installed";
    Reader scratch;
    // GDAL leaves the UCS aside, so the UCS file is ezdxf's alone. GDAL 3.6 is told that
    // an AC1032 file is UTF-8, which it is by the DXF reference.
    compareWithGdal(scratch.path("gdal"), "r12.dxf", "");
    compareWithGdal(scratch.path("gdal"), "r2000.dxf", "");
    compareWithGdal(scratch.path("gdal"), "r2018.dxf", "UTF-8");
}
