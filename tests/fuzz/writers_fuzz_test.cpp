// Every writer takes seeded host models with hostile content (non-finite and huge
// coordinates, missing heights, degenerate arcs and clothoids, empty and one-vertex
// objects, long and odd labels, attribute names and values at and over their bounds)
// through the host's export road: no crash, no hang, no sanitizer report, output of a
// bounded size, and a result of 1, or 0 with an error said. A file written with 1 holds
// no "nan" or "inf" its text reader cannot take and reads back through the import road
// where the format reads; sane models (finite coordinates of a survey's size, straight
// segments) must give objects back.
//
// Replay and larger campaigns as for the readers (see fuzz_util.h): HV_FUZZ_CASES,
// HV_FUZZ_SEED, HV_FUZZ_ONLY; HV_FUZZ_KEEP keeps each file written with 1.
#include "tests/fuzz/fuzz_util.h"
#include "host_model.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "core/context.h"
#include "core/formats.h"
#include "core/roads.h"
#include "include/hv2cnv.h"

namespace {

namespace fs = std::filesystem;

using fuzz::g_errors;
using fuzz::importFile;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// ---- The model --------------------------------------------------------------------------

// The host model with what the generator knows of it.
struct Model : testmodel::HostModel {
    // Finite coordinates of a survey's size, straight segments, texts and attributes
    // every format holds: the file must read back.
    bool sane = true;
    // Bytes the model may fairly turn into: the budget of the output size check.
    size_t budget = 1 << 20;
};

class Generator {
public:
    Generator(fuzz::Mutator &m, bool hostile) : m_(m), hostile_(hostile) {}

    void build(Model &model) {
        model.sane = !hostile_;
        const int lines = static_cast<int>(m_.below(5));
        for (int i = 0; i < lines; ++i) addLine(model, model.lines, false, i + 1);
        const int polygons = static_cast<int>(m_.below(3));
        for (int i = 0; i < polygons; ++i) addLine(model, model.polygons, true, 100 + i);
        const int points = static_cast<int>(m_.below(6));
        for (int i = 0; i < points; ++i) addPoint(model, 200 + i);
        if (hostile_) {
            const int texts = static_cast<int>(m_.below(3));
            for (int i = 0; i < texts; ++i) addText(model, 300 + i);
            if (m_.chance(30)) addNet(model, 400);
            if (m_.chance(20)) addCloud(model, 500);
        }
    }

private:
    // A coordinate: hostile ones from the table, else a survey's size (Norwegian
    // northing / easting range).
    double coord(double base) {
        static const double hostile[] = {kNaN, -kNaN, kInf, -kInf, 1e300, -1e300, 5e9, -5e9, -0.0, 0.0,
                                         2147483648.0, -2147483649.0, 1e-300, 9.2233720368547758e18,
                                         std::numeric_limits<double>::max(),
                                         std::numeric_limits<double>::denorm_min()};
        if (hostile_ && m_.chance(15)) return hostile[m_.below(std::size(hostile))];
        return base + static_cast<double>(m_.below(100000)) / 1000.0;
    }

    double height() {
        static const double hostile[] = {-99999.0, -99998.0, -99998.5, kNaN, kInf, -kInf, 1e300, -0.0, 5e9};
        if (hostile_ && m_.chance(25)) return hostile[m_.below(std::size(hostile))];
        if (m_.chance(10)) return kHv2grNoHeight;
        return static_cast<double>(m_.below(200000)) / 100.0;
    }

    Point3d point() {
        return {coord(500000.0), coord(6600000.0), height()};
    }

    // A vertex near prev (the second of a pair or a close neighbour), sometimes the same.
    Point3d near(const Point3d &prev) {
        if (hostile_ && m_.chance(10)) return prev;
        if (hostile_ && m_.chance(20)) return point();
        return {prev.x + 1.0 + static_cast<double>(m_.below(5000)) / 100.0,
                prev.y + static_cast<double>(m_.below(5000)) / 100.0 - 25.0, height()};
    }

    double radius(const Point3d &a, const Point3d &b) {
        const double chord = std::hypot(b.x - a.x, b.y - a.y);
        static const double odd[] = {0.0, kNaN, kInf, -kInf, 1e-12, -1e-12, 1e300, -1e300, 5e9};
        switch (m_.below(4)) {
        case 0:
            return odd[m_.below(std::size(odd))];
        case 1:
            return (m_.chance(50) ? 1 : -1) * chord * 0.25;  // chord longer than the diameter
        default:
            return (m_.chance(50) ? 1 : -1) * (chord * 0.5 + 1.0 + static_cast<double>(m_.below(1000)));
        }
    }

    void addLine(Model &model, LiLines *collection, bool polygon, int32_t id) {
        const bool is3d = m_.chance(50);
        LiLine *line = polygon ? (is3d ? YgPolygonsCreate3dLine(collection, id, "")
                                       : YgPolygonsCreate2dLine(collection, id, ""))
                               : (is3d ? LiLinesCreate3dLine(collection, id, "")
                                       : LiLinesCreate2dLine(collection, id, ""));
        if (!is3d && m_.chance(50)) vLiLineSetHeight(line, height());
        if (!polygon && m_.chance(20)) vLiLineSetAsPolygon(line, 1);
        // Empty, one vertex, two (perhaps coincident) or a few.
        static const int counts[] = {0, 1, 2, 2, 3, 4, 6, 9, 14};
        const int count = hostile_ ? counts[m_.below(std::size(counts))] : 2 + static_cast<int>(m_.below(8));
        Point3d prev = point();
        for (int i = 0; i < count; ++i) {
            const Point3d p = i == 0 ? prev : near(prev);
            if (!hostile_ || i == 0) {
                LiLineAddP(line, nullptr, &p);
            } else {
                switch (m_.below(10)) {
                case 0:
                    LiLineAddArc2PTo(line, nullptr, &p, radius(prev, p), m_.chance(50));
                    break;
                case 1: {  // three points: collinear, coincident or a true arc
                    Point3d mid{(prev.x + p.x) / 2, (prev.y + p.y) / 2, p.z};
                    if (m_.chance(30)) mid = prev;
                    else if (m_.chance(50)) mid.x += 3.0;
                    LiLineAddArc3PTo(line, nullptr, &mid, &p);
                    break;
                }
                case 2: {  // a clothoid from the last element
                    LiElm *last = LiElmGetLast(line);
                    LiLineAddP(line, nullptr, &p);
                    static const double params[] = {kNaN, kInf, 0.0, 1e300, 150.0, -0.0};
                    boLiElmSetClotoide(line, last, params[m_.below(std::size(params))],
                                       params[m_.below(std::size(params))], params[m_.below(std::size(params))]);
                    break;
                }
                case 3:  // a new part, perhaps of one vertex
                    LiLineAddPInvisible(line, nullptr, &p);
                    break;
                case 4:
                    boLiElmSetType(line, LiLineAddP(line, nullptr, &p), kLiElmBreak);
                    break;
                default:
                    LiLineAddP(line, nullptr, &p);
                    break;
                }
            }
            prev = p;
        }
        // The semicolon tables straighten each curve into at most 100000 chords of at
        // most 1023 characters a row.
        for (LiElm *e = LiElmGetFirst(line); e; e = LiElmGetNext(line, e)) {
            const int type = LiElmGetType(e);
            if (type == kLiElmArc2p || type == kLiElmArc3pStart || type == kLiElmClothoid)
                model.budget += size_t{100000} * 1024;
        }
        // A type 2 at the end, without its middle.
        if (hostile_ && m_.chance(5)) boLiElmSetType(line, LiElmGetLast(line), kLiElmArc3pStart);
        if (hostile_ && m_.chance(5)) boLiElmSetType(line, LiElmGetLast(line), kLiElmPartEnd);
        addAttributes(model, polygon ? pViYFieldsGet(collection) : pViLFieldsGet(collection), line);
        model.budget += static_cast<size_t>(count) * 4096;
    }

    void addPoint(Model &model, int32_t id) {
        const Point3d p = point();
        PoPoint *pt = PoPointsCreatePoint(model.points, id, p.x, p.y, p.z, "", "");
        if (hostile_ && m_.chance(20)) vPoPointSetRotation(pt, m_.chance(50) ? kNaN : 1e300);
        addAttributes(model, pViPFieldsGet(model.points), pt);
        model.budget += 4096;
    }

    std::string label() {
        switch (m_.below(5)) {
        case 0:
            return "";
        case 1:
            return std::string(10000, static_cast<char>('A' + m_.below(26)));
        case 2: {
            std::string s;
            for (int c = 1; c < 256; ++c) s += static_cast<char>(c);
            return s;
        }
        default:
            return "Tekst \xC6\xD8\xC5 " + std::to_string(m_.below(1000));
        }
    }

    void addText(Model &model, int32_t id) {
        const Point3d p = point();
        const std::string text = label();
        TeText *t = TeTextsCreateText(model.texts, id, p.x, p.y, "", text.c_str());
        if (m_.chance(30)) vTeTextSetRotation(t, m_.chance(50) ? kNaN : -kInf);
        if (m_.chance(30)) vTeTextSetZ(t, height());
        vTeTextSetAlign(t, static_cast<int>(m_.below(12)) - 1);
        addAttributes(model, pViTFieldsGet(model.texts), t);
        model.budget += text.size() * 4 + 4096;
    }

    // A net of count points, triangles over them or points only.
    void fillNet(TrNet *net, int count, bool triangles) {
        for (int i = 0; i < count; ++i) {
            const Point3d p = point();
            vTrNetSetP(net, i, &p);
        }
        if (m_.chance(50)) vTrNetSetUsePointAttrib(net, kTrNetAttribClass);
        if (m_.chance(30)) {
            vTrNetSetUsePointAttrib(net, kTrNetAttribIntensity);
            for (int i = 0; i < count; ++i) boTrNetSetPointAttribInt(net, i, m_.chance(50) ? -1 : INT32_MAX, 1);
        }
        if (!triangles) return;
        for (int i = 0; i + 2 < count; ++i) vTrNetSetTriangle(net, i, i, i + 1, i + 2);
    }

    void addNet(Model &model, int32_t id) {
        TrNet *net = TrNetsCreateNet(model.nets, id, "");
        const int count = static_cast<int>(m_.below(40));
        fillNet(net, count, m_.chance(70));
        addAttributes(model, pViNFieldsGet(model.nets), net);
        model.budget += static_cast<size_t>(count) * 2048;
    }

    void addCloud(Model &model, int32_t id) {
        PtCloud *cloud = PtCloudsCreateCloud(model.clouds, id, "");
        // Now and then a large cloud, bounded so a case stays quick.
        const int count = m_.chance(20) ? 20000 : static_cast<int>(m_.below(50));
        TrNet *net = TrNetCreate(0);
        fillNet(net, count, false);
        vTrNetConvertToPointCloud(cloud, net);
        vTrNetDelete(net);
        addAttributes(model, pViCFieldsGet(model.clouds), cloud);
        model.budget += static_cast<size_t>(count) * 2048;
    }

    std::string oddText(size_t length) {
        static const char bytes[] = {';', '"', '\\', '\r', '\n', '\t', '\xE6', '\xFF', '\x80', ',', ' ', '=', 'a'};
        std::string s;
        for (size_t i = 0; i < length; ++i) s += bytes[m_.below(sizeof bytes)];
        return s;
    }

    // Attributes through the collection's field table; the write callback hands every
    // field to the road.
    void addAttributes(Model &model, ViFields *fields, const void *object) {
        static const char *const codes[] = {"8010", "1234", "0", "-5", "2147483647", "99999999999", "abc", "",
                                            "12345678901234567890"};
        if (m_.chance(80))
            boViFieldsSetOrAddFieldByName(fields, object, "S_FCODE", codes[m_.below(hostile_ ? std::size(codes) : 2)]);
        if (m_.chance(50))
            boViFieldsSetOrAddFieldByName(fields, object, "S_OBJID",
                                          hostile_ && m_.chance(30) ? oddText(m_.below(80)).c_str()
                                                                    : ("P" + std::to_string(m_.below(900))).c_str());
        if (!hostile_) return;
        static const size_t nameLengths[] = {1, 8, 58, 59, 60, 200};
        static const size_t valueLengths[] = {0, 1, 40, 9998, 9999, 10000, 12000};
        const int count = m_.chance(10) ? 150 : static_cast<int>(m_.below(6));
        for (int i = 0; i < count; ++i) {
            std::string name = m_.chance(50) ? "A" + std::to_string(i) : oddText(nameLengths[m_.below(std::size(nameLengths))]);
            if (name.empty()) name = "N";
            // Long values on a few attributes only, so a case stays quick.
            const size_t length = count > 10 && i > 3 ? m_.below(20) : valueLengths[m_.below(std::size(valueLengths))];
            const std::string value = oddText(length);
            boViFieldsSetOrAddFieldByName(fields, object, name.c_str(), value.c_str());
            model.budget += (name.size() + value.size()) * 4;
        }
        if (m_.chance(20)) boViFieldsSetOrAddFieldByName(fields, object, "S_REMARK", oddText(300).c_str());
        model.sane = false;
    }

    fuzz::Mutator &m_;
    bool hostile_;
};

size_t folderBytes(const fs::path &folder) {
    size_t total = 0;
    for (const auto &e : fs::directory_iterator(folder))
        if (e.is_regular_file()) total += static_cast<size_t>(e.file_size());
    return total;
}

struct Writer {
    const char *name;
    int id;
    const char *ext;
    bool reads;  // the format has a reader for the round trip
    bool text;   // a text format whose readers take no "nan" or "inf"
};

// KFI keeps doubles and floats in binary; the semicolon tables are for databases, which
// are given printf's number text.
const Writer kWriters[] = {{"hlv", 18, "hlv", true, true},    {"kfi", 8, "kfi", true, false},
                           {"sdv", 21, "txt", false, false},  {"kof", 19, "kof", true, true},
                           {"3-tab", 4, "03", true, true},    {"tmod", 6, "tmo", true, true},
                           {"pxy", 27, "pxy", true, true},    {"mapdat", 13, "kor", true, true},
                           {"ksc", 7, "ksc", true, true},     {"geo", 25, "geo", true, true},
                           {"shape", 3, "shp", false, false}, {"sosi", 1, "sos", true, true},
                           {"sdo", 11, "ctl", false, false}};

// Test names and messages show the writer's name.
void PrintTo(const Writer &w, std::ostream *os) {
    *os << w.name;
}

// A coordinate or height of "nan" or "inf" text, which no reader of the format takes.
bool hasNonFiniteNumber(const std::string &bytes) {
    const auto isAlpha = [](char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; };
    for (const char *word : {"nan", "inf"}) {
        for (size_t at = bytes.find(word); at != std::string::npos; at = bytes.find(word, at + 1)) {
            if ((at == 0 || !isAlpha(bytes[at - 1])) && (at + 3 >= bytes.size() || !isAlpha(bytes[at + 3])))
                return true;
        }
    }
    return false;
}

// One writer's run: each case builds a model (one in four sane), writes it into a
// fresh folder and checks the result; a file written with 1 is read back (and a sane
// model's file must give objects).
void runWriter(const Writer &w, uint64_t seed, int cases) {
    fuzz::TempDir dir;
    const fs::path out = fs::path(dir.path("out"));
    fuzz::runCases(w.name, fuzz::seedOf(seed), fuzz::caseCount(cases), [&](int i, fuzz::Mutator &m) {
        Model model;
        Generator(m, !m.chance(25)).build(model);
        fs::remove_all(out);
        fs::create_directories(out);
        const std::string path = (out / (std::string("model.") + w.ext)).string();
        g_errors.clear();
        const int result = fuzz::exportRoad(dir, w.id, path,
                                            {model.lines, model.points, model.texts, model.polygons, model.nets,
                                             model.clouds});
        ASSERT_NE(result, -1) << "the open failed";
        // A close may fail after a successful write only when the writer took none of the
        // objects: then nothing is put in place, and the module says why.
        if (result == -2) {
            const bool saidNone = std::any_of(g_errors.begin(), g_errors.end(), [](const std::string &e) {
                return e.find("takes none of the objects, so nothing is written") != std::string::npos;
            });
            EXPECT_TRUE(saidNone) << "the close failed after the write succeeded";
        }
        EXPECT_TRUE(result == 0 || result == 1 || result == -2) << result;
        if (result == 0) {
            EXPECT_FALSE(g_errors.empty()) << "a failed write reports nothing";
        }
        if (result == 1 && fs::exists(path))
            fuzz::keepInput(std::string(w.name) + "_" + std::to_string(i) + "." + w.ext, testfiles::readFile(path));
        const size_t bytes = folderBytes(out);
        EXPECT_LE(bytes, model.budget) << "output out of bounds";
        if (result == 1 && w.text) {
            EXPECT_FALSE(hasNonFiniteNumber(testfiles::readFile(path))) << "a number no reader takes";
        }
        // An empty list is no file of the format (3-tab refuses a file without a row).
        // An empty model is left out as well (an object file without a layer does not open).
        const int objects = iLiLinesGetCount(model.lines) + iPoPointsGetCount(model.points) +
                            iTeTextsGetCount(model.texts) + iYgPolygonsGetCount(model.polygons) +
                            iTrNetsGetCount(model.nets) + iPtCloudsGetCount(model.clouds);
        if (!w.reads || result != 1 || objects == 0 || fs::file_size(path) == 0) return;
        g_errors.clear();
        int readBack = 0;
        const int back = importFile(dir, w.id, path, &readBack);
        EXPECT_EQ(back, 1) << (model.sane ? "a sane model" : "a written model") << " does not read back"
                           << (g_errors.empty() ? std::string() : ": " + g_errors.front());
        if (model.sane && iLiLinesGetCount(model.lines) + iPoPointsGetCount(model.points) > 0) {
            EXPECT_GT(readBack, 0) << "nothing came back";
        }
    });
}

class WriterFuzz : public ::testing::TestWithParam<Writer> {
protected:
    void SetUp() override {
        g_errors.clear();
        vCnvSetShellOpenHook(nullptr);  // KSC opens written files in the desktop's program
    }
};

}  // namespace

TEST_P(WriterFuzz, HostileModels) {
    const Writer &w = GetParam();
    runWriter(w, 1000 + static_cast<uint64_t>(w.id), 200);
}

INSTANTIATE_TEST_SUITE_P(Writers, WriterFuzz, ::testing::ValuesIn(kWriters),
                         [](const ::testing::TestParamInfo<Writer> &info) {
                             std::string n;
                             for (const char *p = info.param.name; *p; ++p)
                                 if (std::isalnum(static_cast<unsigned char>(*p))) n += *p;
                             return n;
                         });
