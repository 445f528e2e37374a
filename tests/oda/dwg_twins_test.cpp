// The DWG/DXF row on DWG files against their DXF twins: one drawing saved by its CAD
// program as DWG of each release and as ASCII DXF. Row 23 on the DWG must give the
// objects it gives on the twin, object by object: the same objects by kind and order,
// every coordinate within 1e-9 of the drawing's extent, the same attribute fields
// (layer, colour, line type, text style, handle, block name, attribute tags, extended
// data) and texts, and the same message.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "formats/survey/survey_test_util.h"
#include "oda/oda.h"
#include "tests/testfiles.h"

using namespace survey_test;

namespace {

// One host object as the comparison sees it.
struct HostObject {
    std::string kind;
    std::vector<std::pair<std::string, std::string>> fields;
    std::vector<Point3d> points;
    std::string label;  // texts
};

std::vector<std::pair<std::string, std::string>> fieldsOf(ViFields *fields, const void *object) {
    std::vector<std::pair<std::string, std::string>> out;
    for (int i = iViFieldsFixedCount(fields); i < iViFieldsGetCount(fields); ++i) {
        const char *v = sViFieldsGetField(fields, object, i);
        if (v && *v) out.emplace_back(sViFieldsGetFieldName(fields, i), v);
    }
    return out;
}

std::vector<HostObject> snapshot(Context &rd) {
    std::vector<HostObject> out;
    for (LiLine *l = LiLinesGetFirst(rd->lines); l; l = LiLinesGetNext(rd->lines, l))
        out.push_back({"line", fieldsOf(pViLFieldsGet(rd->lines), l), vertices(l), ""});
    for (YgPolygon *y = YgPolygonsGetFirst(rd->polygons); y; y = YgPolygonsGetNext(rd->polygons, y))
        out.push_back({"polygon", fieldsOf(pViYFieldsGet(rd->polygons), y), vertices(y), ""});
    for (PoPoint *p = PoPointsGetFirst(rd->points); p; p = PoPointsGetNext(rd->points, p))
        out.push_back({"point", fieldsOf(pViPFieldsGet(rd->points), p), {*pPoPointGetP(p)}, ""});
    for (TeText *t = TeTextsGetFirst(rd->texts); t; t = TeTextsGetNext(rd->texts, t)) {
        Point3d dir{std::cos(dTeTextGetRotation(t)), std::sin(dTeTextGetRotation(t)), 0};
        out.push_back({"text", fieldsOf(pViTFieldsGet(rd->texts), t), {*pTeTextGetP(t), dir}, sTeTextGetLabel(t)});
    }
    for (TrNet *n = TrNetsGetFirst(rd->trNets); n; n = TrNetsGetNext(rd->trNets, n)) {
        HostObject o{"net", fieldsOf(pViNFieldsGet(rd->trNets), n), {}, ""};
        for (int i = 0; i < iTrNetGetPointCount(n); ++i) {
            Point3d p{};
            boTrNetGetP(n, i, &p);
            o.points.push_back(p);
        }
        o.label = std::to_string(iTrNetGetTriangleCount(n)) + " triangles";
        out.push_back(std::move(o));
    }
    return out;
}

// Reads path through the row's entries, in the file's units or (drawingUnits) in drawing units;
// error gets what the error callback heard.
std::vector<HostObject> readRow23(const std::string &path, bool drawingUnits, std::string *error) {
    Context rd(false);
    if (drawingUnits)
        writeFile(rd.path("personal/hlv2cnv.ini"), "[Cnv_DWGDIRECT_Import]\nunitoverride=1\nunitfactor=1000\n");
    if (!boOdaDwgOpen(rd, path.c_str(), "", 0)) {
        *error = "open failed";
        return {};
    }
    EXPECT_EQ(boOdaDwgRead(rd), 1);
    EXPECT_EQ(boOdaDwgClose(rd), 1);
    for (const std::string &e : g_errors) *error += e;
    return snapshot(rd);
}

std::string fieldOf(const HostObject &o, const std::string &name) {
    for (const auto &[k, v] : o.fields)
        if (k == name) return v;
    return "";
}

struct Release {
    const char *dwg;   // the DWG sample
    const char *twin;  // its ASCII DXF twin
    // R14 keeps names in upper case with '_' for the letters it does not allow, and has
    // no drawing units: it is compared in drawing units with names folded.
    bool foldNames;
};

void PrintTo(const Release &r, std::ostream *os) { *os << r.dwg; }

std::string folded(std::string s, bool fold) {
    if (!fold) return s;
    for (char &c : s) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
        if (c == ' ' || c == '@') c = '_';
    }
    return s;
}

class DwgTwins : public testing::TestWithParam<Release> {};

TEST_P(DwgTwins, Row23GivesWhatItGivesOnTheTwin) {
    const Release &r = GetParam();
    const std::string dwg = std::string(HV_TEST_FIXTURES "/dwg/sample_") + r.dwg + ".dwg";
    Context tmp(false);
    const std::string twin = tmp.path(std::string("twin_") + r.twin + ".dxf");
    const std::string cmd = std::string("xz -dc '" HV_TEST_FIXTURES "/dwg/sample_") + r.twin + "_ascii.dxf.xz' > '" + twin + "'";
    if (std::system(cmd.c_str()) != 0) GTEST_SKIP() << "xz is not installed";

    std::string dwgError, dxfError;
    const std::vector<HostObject> fromDwg = readRow23(dwg, r.foldNames, &dwgError);
    const std::vector<HostObject> fromDxf = readRow23(twin, r.foldNames, &dxfError);
    // One message per read, the same for both unless objects differ.
    for (const std::string *e : {&dwgError, &dxfError}) {
        EXPECT_EQ(e->rfind("DWG/DXF import: ", 0), 0u) << *e;
        EXPECT_EQ(e->find("DWG/DXF import: ", 1), std::string::npos) << *e;
    }
    EXPECT_EQ(dwgError, dxfError);
    ASSERT_GT(fromDxf.size(), 150u);

    // The drawing's extent sets the tolerance.
    double lo = 1e300, hi = -1e300;
    for (const HostObject &o : fromDxf)
        for (const Point3d &p : o.points) {
            lo = std::min({lo, p.x, p.y});
            hi = std::max({hi, p.x, p.y});
        }
    const double tol = 1e-9 * (hi - lo);

    // An entity may give several host objects, of which the last carries the fields (an
    // MTEXT's lines): each read as groups that end at an object with a handle.
    auto groups = [&](const std::vector<HostObject> &objects) {
        std::vector<std::vector<const HostObject *>> out(1);
        for (const HostObject &o : objects) {
            out.back().push_back(&o);
            if (!fieldOf(o, "Acad_ID").empty()) out.emplace_back();
        }
        if (out.back().empty()) out.pop_back();
        return out;
    };
    const auto fromDwgGroups = groups(fromDwg), fromDxfGroups = groups(fromDxf);
    ASSERT_EQ(fromDwgGroups.size(), fromDxfGroups.size());
    EXPECT_GT(fromDxfGroups.size(), 150u);
    for (size_t g = 0; g < fromDwgGroups.size(); ++g) {
        const auto &ga = fromDwgGroups[g], &gb = fromDxfGroups[g];
        SCOPED_TRACE(gb.back()->kind + " " + fieldOf(*gb.back(), "Acad_ID"));
        ASSERT_EQ(ga.size(), gb.size());
        for (size_t i = 0; i < ga.size(); ++i) {
            const HostObject &a = *ga[i], &b = *gb[i];
            ASSERT_EQ(a.kind, b.kind);
            ASSERT_EQ(a.fields.size(), b.fields.size());
            for (size_t k = 0; k < a.fields.size(); ++k) {
                EXPECT_EQ(a.fields[k].first, b.fields[k].first);
                // R14 gave the contents of the dimension blocks it wrote new handles.
                if (r.foldNames && a.fields[k].first == "Acad_ID") continue;
                EXPECT_EQ(folded(a.fields[k].second, r.foldNames), folded(b.fields[k].second, r.foldNames))
                    << a.fields[k].first;
            }
            EXPECT_EQ(a.label, b.label);
            bool same = a.points.size() == b.points.size();
            for (size_t k = 0; same && k < a.points.size(); ++k)
                same = std::fabs(a.points[k].x - b.points[k].x) <= tol && std::fabs(a.points[k].y - b.points[k].y) <= tol &&
                       std::fabs(a.points[k].z - b.points[k].z) <= tol;
            EXPECT_TRUE(same) << a.points.size() << " vertices against " << b.points.size();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Releases, DwgTwins,
                         testing::Values(Release{"AC1014", "AC1015", true}, Release{"AC1015", "AC1015", false},
                                         Release{"AC1018", "AC1018", false}, Release{"AC1021", "AC1021", false},
                                         Release{"AC1024", "AC1024", false}, Release{"AC1027", "AC1027", false},
                                         Release{"AC1032", "AC1032", false}),
                         [](const testing::TestParamInfo<Release> &info) { return std::string(info.param.dwg); });

}  // namespace
