// SOSI against an independent reader: GDAL's ogr2ogr turns the same fixtures into CSV
// with WKT geometry, and our import must agree on positions, rings and the attributes
// both know. Without ogr2ogr the test is skipped.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>

#include "base/codepage.h"
#include "base/geom/geom.h"
#include "formats/survey/common/survey_io.h"
#include "formats/survey/sosi/sosi.h"
#include "platform/win/testing.h"
#include "sosi_test_util.h"

extern char **environ;

using namespace survey_test;
using namespace sosi_test;

namespace {

// The full path of a program on PATH, or "".
std::string onPath(const std::string &name) {
    const char *path = getenv("PATH");
    std::string dirs = path ? path : "";
    size_t start = 0;
    while (start <= dirs.size()) {
        const size_t end = std::min(dirs.find(':', start), dirs.size());
        const std::string candidate = dirs.substr(start, end - start) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return "";
}

// Runs the program with its argument vector (no shell) and returns what it printed.
std::string run(const std::vector<std::string> &args) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return "";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    std::vector<char *> argv;
    for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, args[0].c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    std::string out;
    char buf[4096];
    ssize_t n;
    while (rc == 0 && (n = read(pipeFds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
    close(pipeFds[0]);
    if (rc == 0) waitpid(pid, nullptr, 0);
    return out;
}

using Row = std::map<std::string, std::string>;

// CSV with a header row; quoted fields may hold commas, line ends and doubled quotes.
// Values come back in ANSI.
std::vector<Row> parseCsv(const std::string &text) {
    std::vector<std::vector<std::string>> rows(1);
    std::string field;
    bool quoted = false;
    bool any = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            rows.back().push_back(strCpFromUtf8(CodePage::Ansi, field));
            field.clear();
        } else if (c == '\n' || c == '\r') {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            rows.back().push_back(strCpFromUtf8(CodePage::Ansi, field));
            field.clear();
            rows.emplace_back();
        } else {
            field += c;
        }
        any = true;
    }
    if (any && !field.empty()) rows.back().push_back(strCpFromUtf8(CodePage::Ansi, field));
    std::vector<Row> out;
    if (rows.empty() || rows[0].empty()) return out;
    for (size_t r = 1; r < rows.size(); ++r) {
        if (rows[r].empty()) continue;
        Row row;
        for (size_t c = 0; c < rows[0].size() && c < rows[r].size(); ++c) row[rows[0][c]] = rows[r][c];
        out.push_back(row);
    }
    return out;
}

using Ring = std::vector<std::pair<double, double>>;

// The rings (or the one point list) of a WKT geometry: each parenthesised run of
// numbers that holds no further parenthesis.
std::vector<Ring> wktRings(const std::string &wkt) {
    std::vector<Ring> out;
    size_t pos = 0;
    while ((pos = wkt.find('(', pos)) != std::string::npos) {
        const size_t end = wkt.find_first_of("()", pos + 1);
        if (end == std::string::npos) break;
        if (wkt[end] == ')') {
            Ring ring;
            std::string_view list(wkt.data() + pos + 1, end - pos - 1);
            while (!list.empty()) {
                double x = 0, y = 0;
                if (!boSurveyScanDbl(list, &x) || !boSurveyScanDbl(list, &y)) break;
                ring.emplace_back(x, y);
                const size_t comma = list.find(',');
                if (comma == std::string_view::npos) break;
                list.remove_prefix(comma + 1);
            }
            out.push_back(ring);
        }
        pos = end;
    }
    return out;
}

// A ring without consecutive repeats and without the closing point.
Ring normalised(Ring ring) {
    ring.erase(std::unique(ring.begin(), ring.end()), ring.end());
    if (ring.size() > 1 && ring.front() == ring.back()) ring.pop_back();
    return ring;
}

// Our polygon's rings, split at the type-97 ends.
std::vector<Ring> rings(const LiLine *polygon) {
    std::vector<Ring> out(1);
    for (LiElm *e = LiElmGetFirst(polygon); e; e = LiElmGetNext(polygon, e)) {
        Point3d p{};
        vLiElmGetP(polygon, e, &p);
        out.back().emplace_back(p.x, p.y);
        if (LiElmGetType(e) == kLiElmPartEnd) out.emplace_back();
    }
    for (Ring &r : out) r = normalised(r);
    return out;
}

class SosiGdal : public ::testing::Test {
protected:
    void SetUp() override {
        ogr2ogr_ = onPath("ogr2ogr");
        if (ogr2ogr_.empty()) GTEST_SKIP() << "ogr2ogr is not installed";
    }
    // GDAL writes index files beside the file it reads, so it reads a copy in the run's
    // own folder.
    std::string copy(SosiRun &run, const char *fixtureName) {
        const std::string path = run.path(fixtureName);
        writeFile(path, fixture(fixtureName));
        return path;
    }
    std::vector<Row> layer(const std::string &file, const char *name) {
        return parseCsv(run({ogr2ogr_, "-f", "CSV", "/vsistdout/", file, name, "-lco", "GEOMETRY=AS_WKT",
                             "-skipfailures"}));
    }
    std::string ogr2ogr_;
};

void expectSameRing(const Ring &got, const Ring &want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_NEAR(got[i].first, want[i].first, 1e-6) << i;
        EXPECT_NEAR(got[i].second, want[i].second, 1e-6) << i;
    }
}

// Element index of a blank-separated value; "" when absent.
std::string field(const std::string &value, int index) {
    std::istringstream in(value);
    std::string word;
    for (int i = 0; i <= index; ++i) {
        if (!(in >> word)) return "";
    }
    return word;
}

// KVALITET's first two elements as GDAL names them.
void expectQuality(const std::string &kvalitet, const Row &row) {
    EXPECT_EQ(field(kvalitet, 0), row.at("m\xE5lemetode"));
    EXPECT_EQ(field(kvalitet, 1), row.at("n\xF8yaktighet"));
}

}  // namespace

TEST_F(SosiGdal, ModernFileAgrees) {
    SosiRun ours;
    const std::string file = copy(ours, "modern_45.sos");
    ASSERT_EQ(ours.read(readFile(file)), 1);

    const auto points = layer(file, "points");
    const auto ourPoints = survey_test::all(ours->points);
    ASSERT_EQ(points.size(), ourPoints.size());
    for (size_t i = 0; i < points.size(); ++i) {
        const Ring at = wktRings(points[i].at("WKT")).at(0);
        EXPECT_NEAR(at[0].first, dPoPointGetX(ourPoints[i]), 1e-6);
        EXPECT_NEAR(at[0].second, dPoPointGetY(ourPoints[i]), 1e-6);
        EXPECT_EQ(points[i].at("objekttypenavn"), pointField(ours, ourPoints[i], "OBJTYPE"));
        EXPECT_EQ(points[i].at("navn"), pointField(ours, ourPoints[i], "NAVN"));
        expectQuality(pointField(ours, ourPoints[i], "KVALITET"), points[i]);
    }

    const auto lines = layer(file, "lines");
    const auto ourLines = survey_test::all(ours->lines);
    ASSERT_EQ(lines.size(), ourLines.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        // GDAL gives a closed curve its closing vertex; our closed line closes itself.
        Ring ring = xy(ourLines[i]);
        if (boLiLineIsPolygon(ourLines[i])) ring.push_back(ring.front());
        expectSameRing(wktRings(lines[i].at("WKT")).at(0), ring);
        EXPECT_EQ(lines[i].at("objekttypenavn"), lineField(ours, ourLines[i], "OBJTYPE"));
        expectQuality(lineField(ours, ourLines[i], "KVALITET"), lines[i]);
    }

    const auto polygons = layer(file, "polygons");
    ASSERT_EQ(polygons.size(), static_cast<size_t>(iYgPolygonsGetCount(ours->polygons)));
    YgPolygon *y = YgPolygonsGetFirst(ours->polygons);
    for (const Row &row : polygons) {
        const std::vector<Ring> want = wktRings(row.at("WKT"));
        const std::vector<Ring> got = rings(y);
        ASSERT_EQ(got.size(), want.size());
        for (size_t r = 0; r < got.size(); ++r) expectSameRing(got[r], normalised(want[r]));
        EXPECT_EQ(row.at("navn"), polygonField(ours, y, "NAVN"));
        EXPECT_EQ(row.at("objekttypenavn"), polygonField(ours, y, "OBJTYPE"));
        y = YgPolygonsGetNext(ours->polygons, y);
    }

    const auto texts = layer(file, "text");
    const auto ourTexts = all(ours->texts);
    ASSERT_EQ(texts.size(), ourTexts.size());
    for (size_t i = 0; i < texts.size(); ++i) {
        const Ring at = wktRings(texts[i].at("WKT")).at(0);
        EXPECT_NEAR(at[0].first, dTeTextGetX(ourTexts[i]), 1e-6);
        EXPECT_NEAR(at[0].second, dTeTextGetY(ourTexts[i]), 1e-6);
        const std::string label = sTeTextGetLabel(ourTexts[i]);
        EXPECT_EQ(texts[i].at("generellTekststreng"), label.substr(0, label.find('\n')));
        EXPECT_EQ(texts[i].at("objekttypenavn"),
                  sViFieldsGetFieldByName(pViTFieldsGet(ours->texts), ourTexts[i], "OBJTYPE"));
    }
}

// GDAL densifies a BUEP; every point it gives lies on our arc, and the ends agree.
TEST_F(SosiGdal, ArcsAgree) {
    SosiRun ours;
    const std::string file = copy(ours, "gdal_arcs.sos");
    ASSERT_EQ(ours.read(readFile(file)), 1);
    const auto lines = layer(file, "lines");
    const auto ourLines = survey_test::all(ours->lines);
    ASSERT_EQ(lines.size(), ourLines.size());
    int arcs = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(i);
        const Ring gdal = wktRings(lines[i].at("WKT")).at(0);
        LiLine *line = ourLines[i];
        EXPECT_EQ(lines[i].at("navn"), lineField(ours, line, "NAVN"));
        EXPECT_EQ(lines[i].at("objekttypenavn"), lineField(ours, line, "OBJTYPE"));
        if (LiElmGetType(LiElmGetFirst(line)) != kLiElmArc2p) {
            expectSameRing(gdal, xy(line));
            continue;
        }
        ++arcs;
        expectQuality(lineField(ours, line, "KVALITET"), lines[i]);
        const Ring ends = xy(line);
        ASSERT_EQ(ends.size(), 2u);
        EXPECT_NEAR(gdal.front().first, ends[0].first, 1e-3);
        EXPECT_NEAR(gdal.front().second, ends[0].second, 1e-3);
        EXPECT_NEAR(gdal.back().first, ends[1].first, 1e-3);
        EXPECT_NEAR(gdal.back().second, ends[1].second, 1e-3);
        double start = 0, radius = 0, sweep = 0;
        Point2d centre{};
        ASSERT_EQ(boLiElmGetStartDelta(line, LiElmGetFirst(line), &start, &radius, &centre, &sweep), 1);
        for (const auto &[x, yy] : gdal) {
            EXPECT_NEAR(std::hypot(x - centre.x, yy - centre.y), radius, 1e-3);
            // On the arc's own side: the turn from its start stays within its sweep.
            double turn = dGeoAngleNormalize(std::atan2(yy - centre.y, x - centre.x) - start);
            if (sweep > 0 && turn < -1e-9) turn += kGeoTwoPi;
            if (sweep < 0 && turn > 1e-9) turn -= kGeoTwoPi;
            EXPECT_LE(std::fabs(turn), std::fabs(sweep) + 1e-6);
        }
    }
    EXPECT_EQ(arcs, 2);
}

namespace {

// A curve the writer makes: straight vertices, or an arc by its ends and circle.
struct Curve {
    Ring vertices;  // straight; for an arc its two ends
    bool arc = false;
    Point2d centre{};
    double radius = 0;
};

void expectCurve(const Ring &gdal, const Curve &want) {
    if (!want.arc) {
        ASSERT_EQ(gdal.size(), want.vertices.size());
        for (size_t i = 0; i < gdal.size(); ++i) {
            EXPECT_NEAR(gdal[i].first, want.vertices[i].first, 0.0005) << i;
            EXPECT_NEAR(gdal[i].second, want.vertices[i].second, 0.0005) << i;
        }
        return;
    }
    ASSERT_GE(gdal.size(), 3u);
    EXPECT_NEAR(gdal.front().first, want.vertices[0].first, 0.0005);
    EXPECT_NEAR(gdal.front().second, want.vertices[0].second, 0.0005);
    EXPECT_NEAR(gdal.back().first, want.vertices[1].first, 0.0005);
    EXPECT_NEAR(gdal.back().second, want.vertices[1].second, 0.0005);
    for (const auto &[x, y] : gdal) EXPECT_NEAR(std::hypot(x - want.centre.x, y - want.centre.y), want.radius, 1e-3);
}

}  // namespace

// Our 4.5 file read by GDAL: points, curves with both arc kinds, surfaces with islands
// over their own curves (first layer) and over the lines (second layer, lineresolv),
// a rotated text, object types and values with Nordic letters and quotes.
TEST_F(SosiGdal, ReadsOurFile) {
    SosiWriteRun run(SosiWriteRun::Env{{"SOSI.EXPORTVER", "4.5"}});
    writeFile(run.folder("system") + "/sosi_otypes_v4.cfg",
              "Veg;LTEMA;7001;7099\r\nBygningsavgrensning;LTEMA;4001;0\r\nFastmerke;PTEMA;4301;0\r\n"
              "Bygning;FTEMA;4000;0\r\n");
    const std::string name = "Kum \"7\" \xD8st \xC6\xC5";
    const std::string house = "R\xE5" "dhuset \xD8st";
    Model first;
    first.point(1, {500010.1234, 6600020.4567, 12.3}, {{"S_FCODE", "4301"}, {"NAVN", name}});
    first.point(2, {500020, 6600030, kHv2grNoHeight}, {{"S_FCODE", "4301"}, {"NAVN", "O'Brien"}});
    first.line(3, {{500000, 6600000, 0}, {500040.25, 6600000, 0}, {500040.25, 6600050.5, 0}}, {{"S_FCODE", "7050"}});
    // Straight, an arc by radius, straight, a three-point arc.
    LiLine *curved = first.line(4, {{500100, 6600000, 0}, {500110, 6600000, 0}}, {{"S_FCODE", "7050"}});
    const Point3d arcEnd{500130, 6600000, 0}, straight{500140, 6600005, 0}, mid{500150, 6600015, 0},
        end3{500160, 6600005, 0};
    LiLineAddArc2PTo(curved, nullptr, &arcEnd, -12, 0);
    LiLineAddP(curved, nullptr, &straight);
    LiLineAddArc3PTo(curved, nullptr, &mid, &end3);
    first.polygonParts(5, {{{500200, 6600000, 0}, {500300, 6600000, 0}, {500300, 6600100, 0}, {500200, 6600100, 0}},
                           {{500220, 6600020, 0}, {500240, 6600020, 0}, {500240, 6600040, 0}}},
                       {{"S_FCODE", "4000"}, {"NAVN", house}});
    addText(first, 6, 500050, 6600060, "F\xF8rste linje\nandre", 0.3, {{"S_FCODE", "1000"}});
    Model second;
    second.line(7, {{500400, 6600000, 0}, {500500, 6600000, 0}, {500500, 6600100, 0}}, {{"S_FCODE", "4001"}});
    second.line(8, {{500500, 6600100, 0}, {500400, 6600100, 0}, {500400, 6600000, 0}}, {{"S_FCODE", "4001"}});
    second.polygonParts(9, {{{500400, 6600000, 0}, {500500, 6600000, 0}, {500500, 6600100, 0}, {500400, 6600100, 0}},
                            {{500420, 6600020, 0}, {500440, 6600020, 0}, {500440, 6600040, 0}}},
                        {{"S_FCODE", "4000"}, {"NAVN", house}});
    ASSERT_EQ(run.open(), 1);
    ASSERT_EQ(run.layer(first), 1);
    vCnvSetEnv(run, "SOSI.LINERESOLVE", "1");
    ASSERT_EQ(run.layer(second), 1);
    ASSERT_EQ(run.close(), 1);
    const std::string file = run.out();

    const auto points = layer(file, "points");
    ASSERT_EQ(points.size(), 2u);
    const auto ourPoints = survey_test::all(first.points);
    for (size_t i = 0; i < points.size(); ++i) {
        const Ring at = wktRings(points[i].at("WKT")).at(0);
        EXPECT_NEAR(at[0].first, dPoPointGetX(ourPoints[i]), 0.0005);
        EXPECT_NEAR(at[0].second, dPoPointGetY(ourPoints[i]), 0.0005);
        EXPECT_EQ(points[i].at("objekttypenavn"), "Fastmerke");
    }
    EXPECT_EQ(points[0].at("navn"), name);
    EXPECT_EQ(points[1].at("navn"), "O'Brien");

    // The arcs' circles as the host has them.
    double start = 0, radius = 0, sweep = 0;
    Point2d centre{};
    LiElm *arc = LiElmGetNext(curved, LiElmGetFirst(curved));
    ASSERT_EQ(boLiElmGetStartDelta(curved, arc, &start, &radius, &centre, &sweep), 1);
    Point2d centre3{};
    ASSERT_TRUE(boGeoCircleCentre3p({500140, 6600005}, {500150, 6600015}, {500160, 6600005}, &centre3));
    const Curve curves[] = {
        {{{500000, 6600000}, {500040.25, 6600000}, {500040.25, 6600050.5}}},
        {{{500100, 6600000}, {500110, 6600000}}},
        {{{500110, 6600000}, {500130, 6600000}}, true, centre, radius},
        {{{500130, 6600000}, {500140, 6600005}}},
        {{{500140, 6600005}, {500160, 6600005}}, true, centre3, std::hypot(500140 - centre3.x, 6600005 - centre3.y)},
        {{{500200, 6600000}, {500300, 6600000}, {500300, 6600100}, {500200, 6600100}, {500200, 6600000}}},
        {{{500220, 6600020}, {500240, 6600020}, {500240, 6600040}, {500220, 6600020}}},
        {{{500400, 6600000}, {500500, 6600000}, {500500, 6600100}}},
        {{{500500, 6600100}, {500400, 6600100}, {500400, 6600000}}},
        {{{500420, 6600020}, {500440, 6600020}, {500440, 6600040}, {500420, 6600020}}},
    };
    const char *const objtypes[] = {"Veg", "Veg", "Veg", "Veg", "Veg", "Ukjent", "Ukjent",
                                    "Bygningsavgrensning", "Bygningsavgrensning", "Ukjent"};
    const auto lines = layer(file, "lines");
    ASSERT_EQ(lines.size(), std::size(curves));
    for (size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(i);
        expectCurve(wktRings(lines[i].at("WKT")).at(0), curves[i]);
        EXPECT_EQ(lines[i].at("objekttypenavn"), objtypes[i]);
    }

    const auto polygons = layer(file, "polygons");
    ASSERT_EQ(polygons.size(), 2u);
    YgPolygon *ours[] = {YgPolygonsGetFirst(first.polygons), YgPolygonsGetFirst(second.polygons)};
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const std::vector<Ring> want = rings(ours[i]);
        const std::vector<Ring> got = wktRings(polygons[i].at("WKT"));
        ASSERT_EQ(got.size(), want.size());
        for (size_t r = 0; r < got.size(); ++r) expectSameRing(normalised(got[r]), want[r]);
        EXPECT_EQ(polygons[i].at("navn"), house);
        EXPECT_EQ(polygons[i].at("objekttypenavn"), "Bygning");
    }

    const auto texts = layer(file, "text");
    ASSERT_EQ(texts.size(), 1u);
    const Ring at = wktRings(texts[0].at("WKT")).at(0);
    EXPECT_NEAR(at[0].first, 500050, 0.0005);
    EXPECT_NEAR(at[0].second, 6600060, 0.0005);
    EXPECT_EQ(texts[0].at("generellTekststreng"), "F\xF8rste linje");
}

// A file written with settings chosen in the export options dialog opens in GDAL with
// its objects, a product content in its head far longer than the 399 characters that
// used to be kept among them. GDAL's SOSI driver reads lines of up to 1021 characters
// and no UTF-8 files (it misses the origin line of their heads), so the character set
// is switched to ISO8859-1.
class SosiGdalOptions : public win::testing::LayerTest {};

TEST_F(SosiGdalOptions, ReadsAFileWrittenWithTheDialogsSettings) {
    const std::string ogrinfo = onPath("ogrinfo");
    if (ogrinfo.empty()) GTEST_SKIP() << "ogrinfo is not installed";
    SosiWriteRun writer;
    const std::string content = "FKB 4.5 " + std::string(982, 'x');
    writeFile(writer.folder("system") + "/sosi_produktspec.ini",
              "[Produktspesifikasjoner_45]\r\nKommunekart=" + content + "\r\n");
    win::onDialog("EXPOPT_SOSI", [](win::Dialog &d) {
        EXPECT_TRUE(d.choose(1101, "EUREF89 UTM 32"));
        EXPECT_TRUE(d.choose(1159, "4.5 (for FKB / plandata)"));
        EXPECT_TRUE(d.choose(1160, "NN2000: Norsk Null av 2000"));
        EXPECT_TRUE(d.choose(1156, "Kommunekart"));
        EXPECT_TRUE(d.click(1158));
        EXPECT_TRUE(d.type(1076, "Kommunen"));
        EXPECT_TRUE(d.click(1023));
        EXPECT_TRUE(d.ok());
    });
    ASSERT_EQ(iSosiExportOptionsDialog(writer, 1, nullptr, 0), 1);
    Model m;
    m.point(1, {500010.5, 6600020.25, 12.5}, {{"NAVN", "Kum \xD8st"}});
    m.line(2, {{500000, 6600000, 1}, {500040, 6600000, 2}, {500040, 6600050, 3}});
    const std::string text = writer.write(m);
    ASSERT_NE(text.find("..OBJEKTKATALOG  " + content + "\r\n"), std::string::npos);
    ASSERT_NE(text.find("..TEGNSETT ISO8859-1\r\n"), std::string::npos);
    ASSERT_NE(text.find("...KOORDSYS 22\r\n"), std::string::npos);

    const std::string info = run({ogrinfo, "-ro", "-al", writer.out()});
    EXPECT_NE(info.find("Layer name: points"), std::string::npos) << info;
    EXPECT_NE(info.find("UTM zone 32N"), std::string::npos) << info;
    EXPECT_NE(info.find("POINT (500010.5 6600020.25)"), std::string::npos) << info;
    EXPECT_NE(info.find("Kum \xC3\x98st"), std::string::npos) << info;
    EXPECT_NE(info.find("LINESTRING (500000 6600000,500040 6600000,500040 6600050)"), std::string::npos) << info;
}

// What files from the field bring along, as our writer gives it back in ISO8859-1,
// still opens in GDAL: a value given twice (GDAL keeps the first), an attribute without
// a value, a theme code that is not a number (the object type), a compound attribute
// held by path (one joined line), quotes of both kinds, a closed line, and the
// direction points of a text and a symbol far enough out to keep their angles.
TEST_F(SosiGdal, OpensOurFileOfFieldValues) {
    SosiWriteRun run(SosiWriteRun::Env{{"SOSI.EXPORTVER", "4.5"}, {"SOSI.LINERESOLVE", "1"}});
    writeFile(run.folder("system") + "/sosi_otypes_v4.cfg", "RpJuridiskPunkt;PTEMA;9300;0\r\n");
    Model m;
    m.point(1, {500010.5, 6600020.25, kHv2grNoHeight},
            {{"S_FCODE", "4212A"}, {"NAVN", "a\nb c"}, {"TOM", " "}, {"KVALITET.M\xC5LEMETODE", "82"},
             {"KVALITET.N\xD8YAKTIGHET", "200"}, {"MERKNAD", "Sam's \"bar\""}});
    PoPoint *symbol = m.point(2, {500020, 6600030, kHv2grNoHeight}, {{"S_FCODE", "9300"}});
    vPoPointSetRotation(symbol, 1.234567);
    m.line(3, {{500000, 6600000, 0}, {500040, 6600000, 0}, {500040, 6600050, 0}}, {{"S_FCODE", "RAMM"}}, true);
    addText(m, 4, 500030, 6600040, "Storgata", 0.987654, {{"S_FCODE", "1000"}});
    const std::string text = run.write(m);
    ASSERT_NE(text.find("..TEGNSETT ISO8859-1\r\n"), std::string::npos);
    ASSERT_NE(text.find("..NAVN \"b c\"\r\n"), std::string::npos);

    const auto points = layer(run.out(), "points");
    ASSERT_EQ(points.size(), 1u);  // GDAL's driver takes no symbol of three vertices
    EXPECT_EQ(points[0].at("navn"), "a");
    EXPECT_EQ(points[0].at("objekttypenavn"), "4212A");
    EXPECT_EQ(points[0].at("m\xE5lemetode"), "82");
    EXPECT_EQ(points[0].at("n\xF8yaktighet"), "200");
    const auto lines = layer(run.out(), "lines");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].at("objekttypenavn"), "RAMM");
    expectSameRing(wktRings(lines[0].at("WKT")).at(0),
                   {{500000, 6600000}, {500040, 6600000}, {500040, 6600050}, {500000, 6600000}});
    const auto texts = layer(run.out(), "text");
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].at("generellTekststreng"), "Storgata");
}

// Field files our writer gives back without an object-type table: GDAL finds each
// object's type and its first theme (it keeps one value of a repeated attribute) in
// every version that holds types, and the PTYPE of its own.
TEST_F(SosiGdal, ReadsTypesAndThemesWeWriteBack) {
    for (const char *version : {"3.4", "4.0", "4.5", "5.0"}) {
        SCOPED_TRACE(version);
        SosiRun first;
        ASSERT_EQ(first.read(fixture("ltema_repeat.sos")), 1);
        SosiRun mark;
        ASSERT_EQ(mark.read(fixture("ptype.sos")), 1);
        SosiWriteRun out(SosiWriteRun::Env{{"SOSI.EXPORTVER", version}});
        ASSERT_EQ(boCnvChooseFormatByID(out, 1), 1);
        ASSERT_EQ(boCnvFileOpen(out, out.out().c_str(), "", 0), 1);
        ASSERT_EQ(boCnvFileWriteData(out, first->lines, mark->points, nullptr, nullptr), 1);
        ASSERT_EQ(boCnvFileClose(out), 1);
        const auto lines = layer(out.out(), "lines");
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].at("objekttypenavn"), "KantUtsnitt");
        EXPECT_EQ(lines[0].at("LTEMA"), "4002");
        const auto points = layer(out.out(), "points");
        ASSERT_EQ(points.size(), 1u);
        EXPECT_EQ(points[0].at("objekttypenavn"), "Fastmerke");
        EXPECT_EQ(points[0].at("punktType"), "L");
    }
}
