// Small drawings that once made the two DXF roads hang, corrupt, refuse or drop data,
// read through the import road as a host reads them: the DXF (Autocad) format (id 2)
// and the DWG/DXF (ODA) format (id 23). What each must give comes from GDAL and ezdxf
// (coordinates, texts) and from the drawing itself (what is left out, said once).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "formats/survey/survey_test_util.h"
#include "oda/oda.h"

using namespace survey_test;

namespace {

std::string fixture(const std::string &name) {
    return std::string(HV_TEST_FIXTURES) + "/dxf/review/" + name;
}

int readAs(Context &rd, const std::string &path, int formatId) {
    EXPECT_EQ(boCnvChooseFormatByID(rd, formatId), 1);
    EXPECT_EQ(boCnvFileOpen(rd, path.c_str(), "r", 0), 1);
    const int result = boCnvFileReadData(rd);
    EXPECT_EQ(boCnvFileClose(rd), 1);
    return result;
}

// The field that holds the entity's handle on each road.
const char *handleField(int formatId) { return formatId == 2 ? "Handle" : "Acad_ID"; }

LiLine *lineWithHandle(Context &rd, int formatId, const char *handle) {
    for (LiLine *l = LiLinesGetFirst(rd->lines); l; l = LiLinesGetNext(rd->lines, l))
        if (lineField(rd, l, handleField(formatId)) == handle) return l;
    return nullptr;
}

TeText *textLabelled(Context &rd, const std::string &label) {
    for (TeText *t = TeTextsGetFirst(rd->texts); t; t = TeTextsGetNext(rd->texts, t))
        if (label == sTeTextGetLabel(t)) return t;
    return nullptr;
}

void expectPoint(const Point3d &got, double x, double y, double tolerance = 1e-6) {
    EXPECT_NEAR(got.x, x, tolerance);
    EXPECT_NEAR(got.y, y, tolerance);
}

TEST(ReviewedDrawings, BothDxfRoadsReadThemAsTheOraclesDo) {
    struct Case {
        const char *file;
        int format;
        int lines, points, texts, polygons, nets;
        const char *said;  // in the read's one message; "" when there is none
        std::function<void(Context &, int)> check;
    };
    // GDAL's box of the tilted polyline under a large negative elevation: its chords stay
    // in its plane (once they were 1.6 million metres off).
    const auto tiltedInGdalsBox = [](Context &rd, int) {
        ASSERT_EQ(iLiLinesGetCount(rd->lines), 1);
        Rect2d box{1e300, 1e300, -1e300, -1e300};
        for (const Point3d &p : vertices(LiLinesGetFirst(rd->lines))) {
            box.xmin = std::fmin(box.xmin, p.x), box.ymin = std::fmin(box.ymin, p.y);
            box.xmax = std::fmax(box.xmax, p.x), box.ymax = std::fmax(box.ymax, p.y);
            EXPECT_GE(p.z, -1395216.9556517 - 0.01);
            EXPECT_LE(p.z, -1395192.9556517 + 0.01);
        }
        EXPECT_NEAR(box.xmin, -1048653.933288, 0.01);
        EXPECT_NEAR(box.xmax, -1048621.933288, 0.01);
        EXPECT_NEAR(box.ymin, -2680568.081744, 0.01);
        EXPECT_NEAR(box.ymax, -2680528.081744, 0.01);
    };
    const auto ocsVertex = [](Context &rd, int format) {
        LiLine *l = lineWithHandle(rd, format, "2FAAD");
        ASSERT_NE(l, nullptr);
        const Point3d first = vertices(l).front();
        expectPoint(first, 611415.459819656, 3139300.00002682);
        EXPECT_NEAR(first.z, 1807.37309215522, 1e-6);
    };
    // The elliptical edges close their rings where GDAL's do.
    const auto ellipseRings = [](Context &rd, int) {
        Rect2d all{1e300, 1e300, -1e300, -1e300};
        for (YgPolygon *y = YgPolygonsGetFirst(rd->polygons); y; y = YgPolygonsGetNext(rd->polygons, y)) {
            Rect2d r;
            vLiLineGetExtent(y, &r);
            all.xmin = std::fmin(all.xmin, r.xmin), all.ymin = std::fmin(all.ymin, r.ymin);
            all.xmax = std::fmax(all.xmax, r.xmax), all.ymax = std::fmax(all.ymax, r.ymax);
        }
        EXPECT_NEAR(all.xmin, 10.0, 0.01);
        EXPECT_NEAR(all.xmax, 19.999886, 0.01);
        EXPECT_NEAR(all.ymin, -54.970306, 0.05);
        EXPECT_NEAR(all.ymax, 64.981664, 0.05);
    };
    // The spline edge bulges to x = 92.25 (ezdxf's curve at its middle).
    const auto splineEdge = [](Context &rd, int) {
        ASSERT_EQ(iYgPolygonsGetCount(rd->polygons), 1);
        Rect2d r;
        vLiLineGetExtent(YgPolygonsGetFirst(rd->polygons), &r);
        EXPECT_NEAR(r.xmax, 92.25, 0.01);
        EXPECT_NEAR(r.xmin, 80, 1e-9);
    };
    const auto longText = [](Context &rd, int) {
        ASSERT_EQ(iTeTextsGetCount(rd->texts), 1);
        EXPECT_EQ(std::string(sTeTextGetLabel(TeTextsGetFirst(rd->texts))).size(), 300u);
    };
    // Windows-1251 Cyrillic: every letter has no 1252 form.
    const auto cyrillic = [](Context &rd, int) {
        ASSERT_EQ(iTeTextsGetCount(rd->texts), 1);
        EXPECT_STREQ(sTeTextGetLabel(TeTextsGetFirst(rd->texts)), "?????? ???");
    };
    // GDAL's leader lines of a multileader, with its dogleg, and its text. The line
    // starts at the arrow's tip (30, 35), where GDAL draws the arrowhead and starts its
    // line behind it, at (26.8, 32.6) on the same segment.
    const auto multileader = [](Context &rd, int format) {
        LiLine *l = lineWithHandle(rd, format, "797");
        ASSERT_NE(l, nullptr);
        const std::vector<Point3d> v = vertices(l);
        const double want[][2] = {{30, 35}, {10, 20}, {25, 10}, {25, 5}, {40, 20}, {48, 20}};
        ASSERT_EQ(v.size(), 6u);
        for (size_t i = 0; i < v.size(); ++i) expectPoint(v[i], want[i][0], want[i][1]);
        EXPECT_NE(textLabelled(rd, "Basic Multileader"), nullptr);
    };
    // Dimensions without their blocks: their lines and GDAL's texts.
    const auto dimensions = [](Context &rd, int) {
        std::set<std::string> labels;
        for (TeText *t = TeTextsGetFirst(rd->texts); t; t = TeTextsGetNext(rd->texts, t)) labels.insert(sTeTextGetLabel(t));
        EXPECT_EQ(labels, (std::set<std::string>{"10.0000", "7.1", "\xB1" "2 3", "\\P4 5.0000"}));
        LiLine *l = lineWithHandle(rd, 23, "CB");
        ASSERT_NE(l, nullptr);
        const std::vector<Point3d> v = vertices(l);
        ASSERT_GE(v.size(), 2u);
        expectPoint(v[0], 320000.0, 5820010.25087258);
        expectPoint(v[1], 320010.0, 5820010.25087258);
    };
    // Texts drawn from a block reference carry its attributes; a centred one stands at
    // the point its alignment refers to (GDAL's anchor).
    const auto attributes = [](Context &rd, int) {
        for (TeText *t = TeTextsGetFirst(rd->texts); t; t = TeTextsGetNext(rd->texts, t)) {
            SCOPED_TRACE(sTeTextGetLabel(t));
            EXPECT_EQ(textField(rd, t, "Layer"), "0");
            EXPECT_EQ(textField(rd, t, "BlockRef"), "AttBlock");
            EXPECT_FALSE(textField(rd, t, "Acad_ID").empty());
        }
        TeText *t = textLabelled(rd, "super test");
        ASSERT_NE(t, nullptr);
        expectPoint(*pTeTextGetP(t), 10, 30);
        EXPECT_EQ(iTeTextGetAlign(t), 4);
    };
    const auto aligned = [](Context &rd, int) {
        TeText *t = textLabelled(rd, "Some nice text");
        ASSERT_NE(t, nullptr);
        expectPoint(*pTeTextGetP(t), 310000, 5820020);
        EXPECT_EQ(iTeTextGetAlign(t), 4 | 64);
        EXPECT_EQ(textField(rd, t, "Layer"), "agreatlayer");
    };
    // An MTEXT of a 2018 file stands at its own point, not at the one its column data
    // repeats after it (GDAL: 1 2 3; the DXF (Autocad) row places texts in the plane).
    const auto mtextPlace = [](Context &rd, int format) {
        ASSERT_EQ(iTeTextsGetCount(rd->texts), 1);
        const TeText *t = TeTextsGetFirst(rd->texts);
        expectPoint(*pTeTextGetP(t), 1, 2);
        if (format == 23) {
            EXPECT_NEAR(dTeTextGetZ(t), 3, 1e-9);
        }
    };
    const Case cases[] = {
        {"insert-recursive-pair.dxf", 23, 0, 1, 0, 0, 0, "2 block references inside their own block are skipped", {}},
        // A line inside 64 and 65 nested blocks: the first is drawn, the second said.
        {"nest64.dxf", 23, 1, 0, 0, 0, 0, "", {}},
        {"nest65.dxf", 23, 0, 0, 0, 0, 0, "1 block reference nested deeper than 64 levels is skipped", {}},
        {"ez_lw_tilt_big3.dxf", 2, 1, 0, 0, 0, 0, "", tiltedInGdalsBox},
        {"ez_lw_tilt_big3.dxf", 23, 1, 0, 0, 0, 0, "", tiltedInGdalsBox},
        {"LWPOLYLINE-OCS.dxf", 2, 13, 0, 0, 0, 0, "", ocsVertex},
        {"LWPOLYLINE-OCS.dxf", 23, 13, 0, 0, 0, 0, "", ocsVertex},
        {"hatch.dxf", 23, 0, 0, 0, 2, 0, "1 record that cannot be read is left out (1 HATCH)", {}},
        {"spline_closed.dxf", 23, 1, 0, 0, 0, 0, "1 record that cannot be read is left out (1 SPLINE)", {}},
        {"spline_closed.dxf", 2, 0, 0, 0, 0, 0, "2 entities of kinds this format does not read are left out (2 SPLINE", {}},
        {"ocs2wcs1.cut0.dxf", 23, 34, 8, 3, 7, 4, "the drawing ends inside the ENTITIES section after 48 entities", {}},
        {"ocs2wcs1.cut0.dxf", 2, 16, 4, 3, 11, 0, "the drawing ends inside the ENTITIES section after 48 entities", {}},
        {"elliptical-arc-hatch-min.dxf", 23, 0, 0, 0, 2, 0, "", ellipseRings},
        {"elliptical-arc-hatch-min.dxf", 2, 0, 0, 0, 2, 0, "", ellipseRings},
        {"ez_hatch_spline_edge.dxf", 2, 0, 0, 0, 1, 0, "", splineEdge},
        {"ez_hatch_spline_edge.dxf", 23, 0, 0, 0, 1, 0, "", splineEdge},
        {"leader-mleader.dxf", 23, 15, 0, 10, 1, 0, "", multileader},
        {"dimension-entities-only.dxf", 23, 3, 0, 4, 0, 0, "", dimensions},
        {"dimension-entities-only.dxf", 2, 0, 0, 0, 0, 0, "3 entities of kinds this format does not read are left out (3 DIMENSION", {}},
        {"3dface.dxf", 2, 0, 0, 0, 0, 0, "2 entities of kinds this format does not read are left out (2 3DFACE", {}},
        {"3dface.dxf", 23, 2, 0, 0, 0, 2, "", {}},
        {"attrib.dxf", 23, 2, 0, 4, 0, 0, "", attributes},
        {"text-fancy.dxf", 23, 2, 0, 3, 0, 0, "1 entity that is invisible or on a layer that is off or frozen is left out", aligned},
        {"ez_long_text.dxf", 2, 0, 0, 1, 0, 0, "", longText},
        {"ez_long_text.dxf", 23, 0, 0, 1, 0, 0, "", longText},
        {"ez_r12_cp1251_bytes.dxf", 2, 0, 0, 1, 0, 0, "17 letters that the ANSI code page lacks became '?'", cyrillic},
        {"ez_r12_cp1251_bytes.dxf", 23, 0, 0, 1, 0, 0, "17 letters that the ANSI code page lacks became '?'", cyrillic},
        // A section named without its "0 SECTION".
        {"text.dxf", 2, 0, 0, 1, 0, 0, "", mtextPlace},
        {"text.dxf", 23, 0, 0, 1, 0, 0, "", mtextPlace},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.file) + " through " + std::to_string(c.format));
        Context rd(false);
        ASSERT_EQ(readAs(rd, fixture(c.file), c.format), 1);
        EXPECT_EQ(iLiLinesGetCount(rd->lines), c.lines);
        EXPECT_EQ(iPoPointsGetCount(rd->points), c.points);
        EXPECT_EQ(iTeTextsGetCount(rd->texts), c.texts);
        EXPECT_EQ(iYgPolygonsGetCount(rd->polygons), c.polygons);
        EXPECT_EQ(iTrNetsGetCount(rd->trNets), c.nets);
        if (*c.said) {
            ASSERT_EQ(g_errors.size(), 1u);
            EXPECT_NE(g_errors[0].find(c.said), std::string::npos) << g_errors[0];
        } else {
            EXPECT_TRUE(g_errors.empty()) << (g_errors.empty() ? "" : g_errors[0]);
        }
        if (c.check) c.check(rd, c.format);
    }
}

}  // namespace

namespace {

// A drawing cut anywhere keeps what came before the cut, and the read says where it
// ended, on both roads (once almost every cut copy of a real drawing was refused).
TEST(ReviewedDrawings, CutCopiesKeepWhatCameBeforeTheCut) {
    const std::string whole = readFile(fixture("LWPOLYLINE-OCS.dxf"));
    for (int format : {2, 23}) {
        Context full(false);
        ASSERT_EQ(readAs(full, fixture("LWPOLYLINE-OCS.dxf"), format), 1);
        const int all = iLiLinesGetCount(full->lines);
        for (int k = 1; k < 12; ++k) {
            const size_t length = whole.size() * static_cast<size_t>(k) / 12;
            SCOPED_TRACE(std::to_string(format) + " cut at " + std::to_string(length));
            Context rd(false);
            const std::string path = rd.path("cut.dxf");
            writeFile(path, whole.substr(0, length));
            ASSERT_EQ(readAs(rd, path, format), 1);
            EXPECT_LE(iLiLinesGetCount(rd->lines), all);
            ASSERT_EQ(g_errors.size(), 1u);
            EXPECT_NE(g_errors[0].find("ends"), std::string::npos) << g_errors[0];
        }
    }
}

// A sample drawing of every entity kind, unpacked from its xz-compressed fixture into
// the test's folder; empty when xz is missing.
std::string unpackSample(Context &rd, const std::string &name) {
    const std::string out = rd.path(name);
    const std::string cmd = "xz -dc '" + std::string(HV_TEST_FIXTURES) + "/dwg/" + name + ".xz' > '" + out + "' 2>/dev/null";
    return std::system(cmd.c_str()) == 0 ? out : std::string();
}

// One host object: its kind, fields, label and vertices.
struct Object {
    char kind;
    std::vector<std::pair<std::string, std::string>> fields;
    std::string label;
    std::vector<Point3d> points;
};

std::vector<Object> objectsOf(Context &rd) {
    std::vector<Object> out;
    auto add = [&](char kind, ViFields *f, const void *o, std::vector<Point3d> pts, const char *label) {
        Object ob{kind, {}, label ? label : "", std::move(pts)};
        for (int i = iViFieldsFixedCount(f); i < iViFieldsGetCount(f); ++i) {
            const char *v = sViFieldsGetField(f, o, i);
            ob.fields.emplace_back(sViFieldsGetFieldName(f, i), v ? v : "");
        }
        out.push_back(std::move(ob));
    };
    for (LiLine *o = LiLinesGetFirst(rd->lines); o; o = LiLinesGetNext(rd->lines, o))
        add('L', pViLFieldsGet(rd->lines), o, vertices(o), nullptr);
    for (YgPolygon *o = YgPolygonsGetFirst(rd->polygons); o; o = YgPolygonsGetNext(rd->polygons, o))
        add('Y', pViYFieldsGet(rd->polygons), o, vertices(o), nullptr);
    for (PoPoint *o = PoPointsGetFirst(rd->points); o; o = PoPointsGetNext(rd->points, o))
        add('P', pViPFieldsGet(rd->points), o, {*pPoPointGetP(o)}, nullptr);
    for (TeText *o = TeTextsGetFirst(rd->texts); o; o = TeTextsGetNext(rd->texts, o))
        add('T', pViTFieldsGet(rd->texts), o, {*pTeTextGetP(o)}, sTeTextGetLabel(o));
    for (TrNet *o = TrNetsGetFirst(rd->trNets); o; o = TrNetsGetNext(rd->trNets, o)) {
        std::vector<Point3d> pts;
        for (int i = 0; i < iTrNetGetPointCount(o); ++i) {
            Point3d p{};
            boTrNetGetP(o, i, &p);
            pts.push_back(p);
        }
        add('N', pViNFieldsGet(rd->trNets), o, pts, nullptr);
    }
    return out;
}

std::string handleOf(const Object &o) {
    for (const auto &[name, value] : o.fields)
        if (name == "Acad_ID") return value;
    return "";
}

// A binary DXF twin imports as its ASCII twin, object for object; the sample's
// annotations (multilines, tables, tolerances, multileaders, a wipeout, ACIS region and
// solids) all make objects, and what has no host form is counted in the one message.
class DxfTwins : public testing::TestWithParam<const char *> {};

TEST_P(DxfTwins, BinaryImportsAsAsciiAndEveryKindIsAccountedFor) {
    {
        const char *release = GetParam();
        Context ascii(false), binary(false);
        const std::string a = unpackSample(ascii, std::string("sample_") + release + "_ascii.dxf");
        const std::string b = unpackSample(binary, std::string("sample_") + release + "_binary.dxf");
        if (a.empty() || b.empty()) GTEST_SKIP() << "xz is not installed";
        // One wireframe pass is enough to compare (and halves the time).
        vCnvSetEnv(ascii, "DWG.RENDERMETHOD", "2");
        vCnvSetEnv(binary, "DWG.RENDERMETHOD", "2");
        ASSERT_EQ(readAs(ascii, a, 23), 1);
        const std::vector<std::string> saidAscii = g_errors;
        g_errors.clear();
        ASSERT_EQ(readAs(binary, b, 23), 1);
        EXPECT_EQ(g_errors, saidAscii);
        // R12 twins would be saved apart: their handles differ, and the ASCII one keeps
        // six significant digits of each number (the binary one all).
        const bool r12 = std::string(release) == "AC1009";
        const std::vector<Object> fromAscii = objectsOf(ascii), fromBinary = objectsOf(binary);
        ASSERT_EQ(fromAscii.size(), fromBinary.size());
        double span = 0;
        for (const Object &o : fromAscii)
            for (const Point3d &p : o.points) span = std::fmax(span, std::fmax(std::fabs(p.x), std::fabs(p.y)));
        const double tolerance = (r12 ? 1e-6 : 1e-9) * span;
        for (size_t i = 0; i < fromAscii.size(); ++i) {
            const Object &x = fromAscii[i], &y = fromBinary[i];
            SCOPED_TRACE(std::string(1, x.kind) + " " + handleOf(x));
            EXPECT_EQ(x.kind, y.kind);
            EXPECT_EQ(x.label, y.label);
            ASSERT_EQ(x.fields.size(), y.fields.size());
            for (size_t f = 0; f < x.fields.size(); ++f) {
                if (!r12 || x.fields[f].first != "Acad_ID") {
                    EXPECT_EQ(x.fields[f], y.fields[f]);
                }
            }
            ASSERT_EQ(x.points.size(), y.points.size());
            for (size_t k = 0; k < x.points.size(); ++k) {
                EXPECT_NEAR(x.points[k].x, y.points[k].x, tolerance);
                EXPECT_NEAR(x.points[k].y, y.points[k].y, tolerance);
                EXPECT_NEAR(x.points[k].z, y.points[k].z, tolerance);
            }
        }
        if (r12) return;  // R12 holds none of the newer kinds

        ASSERT_EQ(saidAscii.size(), 1u);
        EXPECT_NE(saidAscii[0].find("5 entities have no form in the host and are left out (1 IMAGE, 1 PDFUNDERLAY, "
                                    "1 RAY, 1 SHAPE, 1 XLINE)"),
                  std::string::npos)
            << saidAscii[0];
        std::set<std::string> handles;
        for (const Object &o : fromAscii) handles.insert(handleOf(o));
        for (const char *h : {"38B", "3A5", "3A6", "528", "A35", "822", "823", "824", "44D", "7B8", "D69", "D65", "D6A"})
            EXPECT_EQ(handles.count(h), 1u) << h;
        // The region's edges run through the vertices ezdxf finds in its ACIS data (in
        // inches, the drawing's unit).
        LiLine *region = lineWithHandle(ascii, 23, "D69");
        ASSERT_NE(region, nullptr);
        const double want[][2] = {{21.772069826, -222.348878646}, {23.734108814, -218.969351234},
                                  {24.162599976, -217.009225378}, {24.884269369, -223.790810306},
                                  {25.402969362, -220.050799999}, {27.252247573, -218.338506107},
                                  {28.199438729, -220.974537462}};
        const std::vector<Point3d> v = vertices(region);
        for (const auto &w : want) {
            bool found = false;
            for (const Point3d &p : v) found = found || (std::fabs(p.x - w[0] * 0.0254) < 1e-9 && std::fabs(p.y - w[1] * 0.0254) < 1e-9);
            EXPECT_TRUE(found) << w[0] << " " << w[1];
        }
    }
}

// 2000 (ACIS as SAT text) and 2018 (ACIS as SAB bytes in a section of their own); the
// loader's tests compare binary files of R12 (group codes of one byte).
INSTANTIATE_TEST_SUITE_P(Releases, DxfTwins, testing::Values("AC1015", "AC1032"));

}  // namespace
