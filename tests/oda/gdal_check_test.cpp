// GDAL reads the example drawing too: its entity handles, layers, text positions and
// hatch rings agree with what the DWG/DXF row makes of it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "formats/survey/survey_test_util.h"
#include "oda/oda.h"

using namespace survey_test;

namespace {

// The rows of a CSV file as fields (quotes removed, "" inside quotes kept as ").
std::vector<std::vector<std::string>> readCsv(const std::string &text) {
    std::vector<std::vector<std::string>> rows(1, std::vector<std::string>(1));
    bool quoted = false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') rows.back().back() += '"', ++i;
            else if (c == '"') quoted = false;
            else rows.back().back() += c;
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            rows.back().emplace_back();
        } else if (c == '\n') {
            rows.emplace_back(1);
        } else if (c != '\r') {
            rows.back().back() += c;
        }
    }
    if (rows.back().size() == 1 && rows.back()[0].empty()) rows.pop_back();
    return rows;
}

TEST(OdaGdal, GdalAgreesOnHandlesLayersTextsAndHatchRings) {
    Context rd(false);
    const std::string in = std::string(HV_TEST_FIXTURES) + "/../../examples/drawing.dxf";
    const std::string csv = rd.path("g.csv");
    const std::string cmd = "ogr2ogr -f CSV -lco GEOMETRY=AS_WKT '" + csv + "' '" + in + "' >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0) GTEST_SKIP() << "ogr2ogr is not installed";
    auto rows = readCsv(readFile(csv));
    ASSERT_GT(rows.size(), 1u);
    std::map<std::string, int> col;
    for (size_t i = 0; i < rows[0].size(); ++i) col[rows[0][i]] = static_cast<int>(i);
    std::map<std::string, std::string> gdalLayer;  // handle -> layer, attributes left out
    std::string textWkt, hatchWkt;
    for (size_t r = 1; r < rows.size(); ++r) {
        const auto &row = rows[r];
        const std::string &sub = row[col["SubClasses"]];
        if (sub.find("AcDbAttribute") != std::string::npos) continue;
        gdalLayer[row[col["EntityHandle"]]] = row[col["Layer"]];
        if (sub.find("AcDbText") != std::string::npos) textWkt = row[col["WKT"]];
        if (sub.find("AcDbHatch") != std::string::npos) hatchWkt = row[col["WKT"]];
    }

    // Ours, one host object per entity (references grouped).
    ASSERT_EQ(boOdaDwgOpen(rd, in.c_str(), "", 0), 1);
    ASSERT_EQ(boOdaDwgRead(rd), 1);
    // A group's attributes go on its first object: the attribute texts drawn with a
    // grouped reference carry none.
    std::map<std::string, std::string> ours;
    int bare = 0;
    auto take = [&](ViFields *f, const void *o) {
        const char *h = sViFieldsGetFieldByName(f, o, "Acad_ID");
        const char *l = sViFieldsGetFieldByName(f, o, "Layer");
        if (!h || !*h) return void(++bare);
        ours[h] = l ? l : "";
    };
    for (LiLine *o = LiLinesGetFirst(rd->lines); o; o = LiLinesGetNext(rd->lines, o)) take(pViLFieldsGet(rd->lines), o);
    for (YgPolygon *o = YgPolygonsGetFirst(rd->polygons); o; o = YgPolygonsGetNext(rd->polygons, o))
        take(pViYFieldsGet(rd->polygons), o);
    for (PoPoint *o = PoPointsGetFirst(rd->points); o; o = PoPointsGetNext(rd->points, o)) take(pViPFieldsGet(rd->points), o);
    for (TeText *o = TeTextsGetFirst(rd->texts); o; o = TeTextsGetNext(rd->texts, o)) take(pViTFieldsGet(rd->texts), o);
    for (TrNet *o = TrNetsGetFirst(rd->trNets); o; o = TrNetsGetNext(rd->trNets, o)) take(pViNFieldsGet(rd->trNets), o);
    EXPECT_EQ(ours, gdalLayer);
    EXPECT_EQ(bare, 2);

    // The text stands where GDAL puts it; the hatch ring has GDAL's corners.
    const Point3d *tp = pTeTextGetP(TeTextsGetFirst(rd->texts));
    std::ostringstream want;
    want.precision(17);
    want << "POINT Z (" << tp->x << " " << tp->y << " " << tp->z << ")";
    EXPECT_EQ(textWkt, want.str());
    YgPolygon *hatch = YgPolygonsGetFirst(rd->polygons);
    std::ostringstream ring;
    ring.precision(17);
    ring << "POLYGON ((";
    Point3d first{};
    bool start = true;
    for (YgElm *e = YgElmGetFirst(hatch); e; e = YgElmGetNext(hatch, e)) {
        Point3d p;
        vYgElmGetP(hatch, e, &p);
        if (start) first = p;
        ring << (start ? "" : ",") << p.x << " " << p.y;
        start = false;
    }
    ring << "," << first.x << " " << first.y << "))";
    EXPECT_EQ(hatchWkt, ring.str());
    EXPECT_EQ(boOdaDwgClose(rd), 1);
}

}  // namespace
