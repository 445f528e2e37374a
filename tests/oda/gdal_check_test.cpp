// GDAL reads the same drawings: entity handles, layers, line types, colours, text
// positions, straight vertices, expanded references and hatch rings agree with what the
// DWG/DXF row makes of them; and a drawing GDAL writes imports with the coordinates
// that went in.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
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

// GDAL's rows of a query on the drawing, keyed by the header's names; empty when
// ogr2ogr is missing or fails.
std::vector<std::map<std::string, std::string>> gdalRows(Context &rd, const std::string &in, const std::string &query) {
    const std::string csv = rd.path("q.csv");
    std::remove(csv.c_str());
    const std::string cmd = "ogr2ogr -f CSV -lco GEOMETRY=AS_WKT '" + csv + "' '" + in + "' -sql '" + query + "' >/dev/null 2>&1";
    std::vector<std::map<std::string, std::string>> out;
    if (std::system(cmd.c_str()) != 0) return out;
    auto rows = readCsv(readFile(csv));
    for (size_t r = 1; r < rows.size(); ++r) {
        std::map<std::string, std::string> m;
        for (size_t i = 0; i < rows[0].size() && i < rows[r].size(); ++i) m[rows[0][i]] = rows[r][i];
        out.push_back(std::move(m));
    }
    return out;
}

// The numbers of a WKT text, in order.
std::vector<double> wktNumbers(const std::string &wkt) {
    std::vector<double> v;
    for (size_t i = 0; i < wkt.size();) {
        char c = wkt[i];
        if ((c >= '0' && c <= '9') || c == '-' || c == '.') {
            char *end = nullptr;
            v.push_back(std::strtod(wkt.c_str() + i, &end));
            i = static_cast<size_t>(end - wkt.c_str());
        } else {
            ++i;
        }
    }
    return v;
}

// One host object of ours: its fields and its vertices.
struct OurObject {
    std::string layer, colour, linetype;
    std::vector<Point3d> points;
};

// Our objects of every kind by "Acad_ID": every object of a group holds it, the first
// (a group's line before its texts) stands for the group.
std::map<std::string, OurObject> ourObjects(ConverterContext *ctx) {
    std::map<std::string, OurObject> out;
    auto take = [&](ViFields *f, const void *o, std::vector<Point3d> pts) {
        auto get = [&](const char *name) {
            const char *v = sViFieldsGetFieldByName(f, o, name);
            return std::string(v ? v : "");
        };
        if (get("Acad_ID").empty()) return;
        out.emplace(get("Acad_ID"), OurObject{get("Layer"), get("Color"), get("Linetype"), std::move(pts)});
    };
    for (LiLine *o = LiLinesGetFirst(ctx->lines); o; o = LiLinesGetNext(ctx->lines, o))
        take(pViLFieldsGet(ctx->lines), o, vertices(o));
    for (YgPolygon *o = YgPolygonsGetFirst(ctx->polygons); o; o = YgPolygonsGetNext(ctx->polygons, o))
        take(pViYFieldsGet(ctx->polygons), o, vertices(o));
    for (PoPoint *o = PoPointsGetFirst(ctx->points); o; o = PoPointsGetNext(ctx->points, o))
        take(pViPFieldsGet(ctx->points), o, {*pPoPointGetP(o)});
    for (TeText *o = TeTextsGetFirst(ctx->texts); o; o = TeTextsGetNext(ctx->texts, o))
        take(pViTFieldsGet(ctx->texts), o, {*pTeTextGetP(o)});
    for (TrNet *o = TrNetsGetFirst(ctx->trNets); o; o = TrNetsGetNext(ctx->trNets, o)) take(pViNFieldsGet(ctx->trNets), o, {});
    return out;
}

// The colour of an OGR style text ("PEN(c:#00ff00)", "BRUSH(fc:#0000ff)" ...).
std::string styleColour(const std::string &style) {
    size_t at = style.find("c:#");
    return at == std::string::npos ? std::string() : style.substr(at + 3, 6);
}

// Our colour number as GDAL's pen: 7 (white on dark, black on light) and 0 (by block,
// at the top level) are drawn black.
std::string paletteHex(const std::string &index) {
    int i = std::atoi(index.c_str());
    if (index == "7" || index == "0") return "000000";
    if (i < 1 || i > 255) return "index " + index;
    uint32_t bgr = odcmAcadPalette()[i];
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02x%02x%02x", bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
    return buf;
}

std::string dxfText(std::initializer_list<std::pair<int, std::string>> groups) {
    std::string s;
    for (const auto &[c, v] : groups) s += std::to_string(c) + "\n" + v + "\n";
    return s;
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
    // Every object of a group carries the group's attributes, the attribute texts drawn
    // with a grouped reference too.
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
    EXPECT_EQ(bare, 0);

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

TEST(OdaGdal, GdalAgreesOnColoursLineTypesVerticesAndReferences) {
    Context probe(false);
    // The example drawing (by-layer colours and line types, references), and a small one
    // of explicit colours and line types on a layer of its own colour.
    const std::string example = std::string(HV_TEST_FIXTURES) + "/../../examples/drawing.dxf";
    const std::string small = probe.path("small.dxf");
    auto entity = [](const char *handle, const char *layer, const char *colour, const char *ltype, double y) {
        std::string s = dxfText({{0, "LINE"}, {5, handle}, {100, "AcDbEntity"}, {8, layer}});
        if (*ltype) s += dxfText({{6, ltype}});
        if (*colour) s += dxfText({{62, colour}});
        return s + dxfText({{100, "AcDbLine"}, {10, "0"}, {20, std::to_string(y)}, {30, "0"}, {11, "10.5"},
                            {21, std::to_string(y)}, {31, "0"}});
    };
    writeFile(small,
              dxfText({{0, "SECTION"}, {2, "HEADER"}, {9, "$ACADVER"}, {1, "AC1015"}, {0, "ENDSEC"}, {0, "SECTION"},
                       {2, "TABLES"}, {0, "TABLE"}, {2, "LTYPE"}, {0, "LTYPE"}, {5, "14"}, {2, "DASHED"}, {70, "0"},
                       {3, "Dashed"}, {72, "65"}, {73, "0"}, {40, "0"}, {0, "ENDTAB"}, {0, "TABLE"}, {2, "LAYER"},
                       {0, "LAYER"}, {5, "10"}, {2, "L5"}, {70, "0"}, {62, "5"}, {6, "DASHED"}, {0, "ENDTAB"},
                       {0, "ENDSEC"}, {0, "SECTION"}, {2, "ENTITIES"}}) +
                  entity("A1", "L5", "", "", 0) + entity("A2", "L5", "1", "DASHED", 1) +
                  entity("A3", "L5", "94", "CONTINUOUS", 2) + entity("A4", "0", "", "", 3) +
                  dxfText({{0, "ENDSEC"}, {0, "EOF"}}));
    for (const std::string &in : {example, small}) {
        SCOPED_TRACE(in);
        Context rd(false);
        auto styles = gdalRows(rd, in, "SELECT EntityHandle, Linetype, SubClasses, OGR_STYLE FROM entities");
        if (styles.empty()) GTEST_SKIP() << "ogr2ogr is not installed";
        auto shapes = gdalRows(rd, in, "SELECT EntityHandle, SubClasses FROM entities");
        ASSERT_EQ(boOdaDwgOpen(rd, in.c_str(), "", 0), 1);
        ASSERT_EQ(boOdaDwgRead(rd), 1);
        auto ours = ourObjects(rd);
        ASSERT_FALSE(ours.empty());
        int compared = 0;
        for (size_t r = 0; r < styles.size(); ++r) {
            const auto &g = styles[r];
            if (g.at("SubClasses").find("AcDbAttribute") != std::string::npos) continue;
            SCOPED_TRACE(g.at("EntityHandle"));
            auto it = ours.find(g.at("EntityHandle"));
            ASSERT_NE(it, ours.end());
            const OurObject &o = it->second;
            // A line type GDAL names is ours too; where it names none, the entity's is by layer.
            if (!g.at("Linetype").empty()) {
                EXPECT_EQ(o.linetype, g.at("Linetype"));
            } else {
                EXPECT_EQ(o.linetype, "ByLayer");
            }
            EXPECT_EQ(paletteHex(o.colour), styleColour(g.at("OGR_STYLE"))) << g.at("OGR_STYLE");
            const std::string &sub = g.at("SubClasses");
            const std::vector<double> gdal = wktNumbers(shapes[r].at("WKT"));
            if (sub.find("AcDbLine") != std::string::npos || sub.find("AcDbPolyline") != std::string::npos) {
                // Straight vertices: GDAL's, number for number (with z when it gives one).
                const size_t dims = gdal.size() % 3 == 0 && shapes[r].at("WKT").find(" Z ") != std::string::npos ? 3 : 2;
                ASSERT_EQ(o.points.size() * dims, gdal.size());
                for (size_t k = 0; k < o.points.size(); ++k) {
                    EXPECT_DOUBLE_EQ(o.points[k].x, gdal[k * dims]);
                    EXPECT_DOUBLE_EQ(o.points[k].y, gdal[k * dims + 1]);
                    if (dims == 3) {
                        EXPECT_DOUBLE_EQ(o.points[k].z, gdal[k * dims + 2]);
                    }
                }
            } else if (sub.find("AcDbBlockReference") != std::string::npos) {
                // An expanded reference: GDAL's vertices and ours span the same box
                // (each tessellates the circle its own way, within a chord's sagitta).
                ASSERT_GE(gdal.size(), 3u);
                ASSERT_FALSE(o.points.empty());
                double g0 = 1e300, g1 = -1e300, o0 = 1e300, o1 = -1e300;
                for (size_t k = 0; k < gdal.size(); k += 3) g0 = std::min(g0, gdal[k]), g1 = std::max(g1, gdal[k]);
                for (const Point3d &p : o.points) o0 = std::min(o0, p.x), o1 = std::max(o1, p.x);
                EXPECT_NEAR(o0, g0, 0.01);
                EXPECT_NEAR(o1, g1, 0.01);
            }
            ++compared;
        }
        EXPECT_GE(compared, 4);
        EXPECT_EQ(boOdaDwgClose(rd), 1);
    }
}

TEST(OdaGdal, GdalWrittenDrawingImportsWithItsCoordinates) {
    Context rd(false);
    const std::string csv = rd.path("in.csv"), out = rd.path("gdal.dxf");
    writeFile(csv,
              "WKT,kind\n"
              "\"LINESTRING (1000.25 2000.5,1010.125 2000.5,1010.125 2011.75)\",line\n"
              "\"POLYGON ((0 0,10 0,10 10,0 10,0 0),(2 2,4 2,4 4,2 2))\",area\n"
              "\"POINT (5.5 6.25)\",point\n"
              "\"POINT (7.5 8.25)\",label\n");
    const std::string cmd = "ogr2ogr -f DXF '" + out + "' '" + csv +
                            "' -dialect SQLITE -sql \"SELECT CASE WHEN kind='label' THEN "
                            "'LABEL(f:\\\"Arial\\\",s:2g,t:\\\"Hei\\\")' END AS OGR_STYLE, geometry FROM \\\"in\\\"\""
                            " >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0) GTEST_SKIP() << "ogr2ogr is not installed";
    // GDAL writes an LWPOLYLINE, a HATCH, a POINT and the label as text.
    const std::string written = readFile(out);
    for (const char *kind : {"\nLWPOLYLINE\n", "\nHATCH\n", "\nPOINT\n", "TEXT\n"})
        EXPECT_NE(written.find(kind), std::string::npos) << kind;
    // GDAL's header says inches: as it stands the drawing comes in scaled to metres,
    // and with the unit override of 1000 mm per unit, with the coordinates that went in.
    struct Case {
        const char *ini;
        double scale;
    } cases[] = {{"", 0.0254}, {"[Cnv_DWGDIRECT_Import]\nunitoverride=1\nunitfactor=1000\n", 1.0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.scale);
        Context rd2(false);
        writeFile(rd2.path("personal/hlv2cnv.ini"), c.ini);
        ASSERT_EQ(boOdaDwgOpen(rd2, out.c_str(), "", 0), 1);
        ASSERT_EQ(boOdaDwgRead(rd2), 1);
        auto expectAt = [&](const std::vector<Point3d> &got, std::vector<double> want) {
            ASSERT_EQ(got.size() * 2, want.size());
            for (size_t k = 0; k < got.size(); ++k) {
                EXPECT_NEAR(got[k].x, want[2 * k] * c.scale, 1e-9) << k;
                EXPECT_NEAR(got[k].y, want[2 * k + 1] * c.scale, 1e-9) << k;
                if (c.scale == 1.0) {
                    EXPECT_EQ(got[k].x, want[2 * k]);
                    EXPECT_EQ(got[k].y, want[2 * k + 1]);
                }
            }
        };
        ASSERT_EQ(iLiLinesGetCount(rd2->lines), 1);
        expectAt(vertices(LiLinesGetFirst(rd2->lines)), {1000.25, 2000.5, 1010.125, 2000.5, 1010.125, 2011.75});
        // The polygon: its outer ring, then its hole, each ring ending at a part mark.
        ASSERT_EQ(iYgPolygonsGetCount(rd2->polygons), 1);
        YgPolygon *y = YgPolygonsGetFirst(rd2->polygons);
        std::vector<std::vector<Point3d>> rings(1);
        for (YgElm *e = YgElmGetFirst(y); e; e = YgElmGetNext(y, e)) {
            Point3d p;
            vYgElmGetP(y, e, &p);
            rings.back().push_back(p);
            if (YgElmGetType(e) == kLiElmPartEnd && YgElmGetNext(y, e)) rings.emplace_back();
        }
        ASSERT_EQ(rings.size(), 2u);
        expectAt(rings[0], {0, 0, 10, 0, 10, 10, 0, 10});
        expectAt(rings[1], {2, 2, 4, 2, 4, 4});
        ASSERT_EQ(iPoPointsGetCount(rd2->points), 1);
        expectAt({*pPoPointGetP(PoPointsGetFirst(rd2->points))}, {5.5, 6.25});
        ASSERT_EQ(iTeTextsGetCount(rd2->texts), 1);
        TeText *t = TeTextsGetFirst(rd2->texts);
        expectAt({*pTeTextGetP(t)}, {7.5, 8.25});
        EXPECT_STREQ(sTeTextGetLabel(t), "Hei");
        EXPECT_EQ(boOdaDwgClose(rd2), 1);
    }
}

}  // namespace
