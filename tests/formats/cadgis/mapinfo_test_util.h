// Shared helpers of the MapInfo tests: reading through the format entries, what a read
// made, the committed tables, and GDAL's ogrinfo as the independent reader.
#pragma once

#include "shape_test_util.h"

#include <cmath>
#include <cstdlib>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "core/formats.h"
#include "formats/cadgis/mapinfo/mapinfo.h"
#include "platform/hlvlib/hlvlib.h"

namespace mapinfo_test {

using namespace survey_test;
using shape_test::quoted;
using shape_test::run;
using shape_test::ToolRun;

inline std::string fixture(const std::string &name) {
    return std::string(HV_TEST_FIXTURES) + "/mapinfo/" + name;
}

// Writes the import section of hlv2cnv.ini in the context's personal folder.
inline void setHeightAttribute(ConverterContext *ctx, const char *name) {
    Inif *ini = pHlvInifOpen(ctx->settingsIniPath, 1);
    ASSERT_NE(ini, nullptr);
    boHlvInifSetSection(ini, "Cnv_MIFTAB_Import");
    vHlvInifPutInt(ini, "use_attrZ", 1);
    vHlvInifPutEntry(ini, "attrZ_name", name);
    vHlvInifClose(ini);
}

using OpenFn = int (*)(ConverterContext *, const char *, const char *, int);
using ReadFn = int (*)(ConverterContext *);
using CloseFn = int (*)(ConverterContext *);

// Opens, reads and closes path through the entries: the read's result, -1 when the open
// failed.
inline int readThrough(ConverterContext *ctx, const std::string &path, OpenFn open, ReadFn read, CloseFn close) {
    if (!open(ctx, path.c_str(), "r", 0)) return -1;
    const int result = read(ctx);
    EXPECT_EQ(close(ctx), 1);
    EXPECT_EQ(ctx->formatState, nullptr);
    return result;
}

inline int readMif(ConverterContext *ctx, const std::string &path) {
    return readThrough(ctx, path, boMifOpen, boMifRead, boMifClose);
}

inline int readTab(ConverterContext *ctx, const std::string &path) {
    return readThrough(ctx, path, boMapInfoTabOpen, boMapInfoTabRead, boMapInfoTabClose);
}

// ---- ogrinfo ----------------------------------------------------------------------------

// One feature of ogrinfo -al: its field values, its geometry text (WKT) and its label.
struct OgrFeature {
    std::map<std::string, std::string> fields;
    std::string wkt;
    std::string label;
    double labelAngle = 0;
};

// The features ogrinfo reads from path, in order.
inline std::vector<OgrFeature> ogrFeatures(const std::string &path) {
    const ToolRun r = run("ogrinfo -al -q " + quoted(path));
    EXPECT_EQ(r.status, 0) << r.out;
    std::vector<OgrFeature> out;
    std::istringstream in(r.out);
    std::string line;
    const std::regex field(R"(^  (\S+) \(\w+\) = (.*)$)");
    const std::regex label(R"re(LABEL\(t:"([^"]*)",a:([-0-9.]+))re");
    std::smatch m;
    while (std::getline(in, line)) {
        if (line.rfind("OGRFeature(", 0) == 0) {
            out.emplace_back();
        } else if (out.empty()) {
            continue;
        } else if (line.rfind("  Style = ", 0) == 0) {
            if (std::regex_search(line, m, label)) {
                out.back().label = m[1];
                out.back().labelAngle = std::stod(m[2]);
            }
        } else if (line.find(") = ") != std::string::npos && std::regex_match(line, m, field)) {
            out.back().fields[m[1]] = m[2];
        } else if (line.size() > 2 && line[0] == ' ' && line[1] == ' ' && line[2] >= 'A' && line[2] <= 'Z') {
            out.back().wkt = line.substr(2);
        }
    }
    return out;
}

// The coordinate lists of a WKT text: one list per innermost parenthesis group (read
// by hand: a regular expression over a line of 40,000 vertices would recurse too deep).
inline Parts wktParts(const std::string &wkt) {
    Parts out;
    size_t open = std::string::npos;
    for (size_t i = 0; i < wkt.size(); ++i) {
        if (wkt[i] == '(') {
            open = i;
        } else if (wkt[i] == ')' && open != std::string::npos) {
            std::vector<Point3d> pts;
            const char *p = wkt.data() + open + 1;
            const char *end = wkt.data() + i;
            while (p < end) {
                Point3d q{0, 0, 0};
                char *next = nullptr;
                q.x = std::strtod(p, &next);
                q.y = std::strtod(next, &next);
                pts.push_back(q);
                p = next;
                while (p < end && (*p == ',' || *p == ' ')) ++p;
            }
            out.push_back(pts);
            open = std::string::npos;
        }
    }
    return out;
}

// Each part of got has the points of the same part of want, within tolerance in x and y.
inline void expectSameParts(const Parts &got, const Parts &want, double tolerance) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        ASSERT_EQ(got[i].size(), want[i].size()) << "part " << i;
        for (size_t j = 0; j < want[i].size(); ++j) {
            EXPECT_NEAR(got[i][j].x, want[i][j].x, tolerance) << "part " << i << " vertex " << j;
            EXPECT_NEAR(got[i][j].y, want[i][j].y, tolerance) << "part " << i << " vertex " << j;
        }
    }
}

// Twice the signed area of a ring (positive counter-clockwise).
inline double signedArea(const std::vector<Point3d> &ring) {
    double sum = 0;
    for (size_t i = 0; i < ring.size(); ++i) {
        const Point3d &a = ring[i];
        const Point3d &b = ring[(i + 1) % ring.size()];
        sum += a.x * b.y - b.x * a.y;
    }
    return sum;
}

// As expectSameParts, each ring of got taken either way round (a closed ring turned
// keeps its first vertex).
inline void expectSameRings(Parts got, const Parts &want, double tolerance) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        if (got[i].size() != want[i].size() || got[i].size() < 3) continue;
        std::vector<Point3d> turned(got[i].rbegin(), got[i].rend());
        const auto near = [&](const Point3d &a, const Point3d &b) {
            return std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance;
        };
        if (!near(got[i][1], want[i][1]) && near(turned[1], want[i][1])) got[i] = turned;
    }
    expectSameParts(got, want, tolerance);
}

// The polygons a read made, written by our Shape writer into wr's folder as
// <name>_poly.shp; that path.
inline std::string polygonsAsShape(YgPolygons *polygons, Context &wr, const std::string &name) {
    const std::string path = wr.path(name + ".shp");
    EXPECT_EQ(boShapeOpen(wr, path.c_str(), "w", 0), 1);
    EXPECT_EQ(boShapeWrite(wr, nullptr, nullptr, nullptr, polygons, nullptr, nullptr), 1);
    EXPECT_EQ(boShapeClose(wr), 1);
    return wr.path(name + "_poly.shp");
}

// The area of a polygon's rings together: holes turn against their outer rings.
inline double ringsArea(const Parts &rings) {
    double sum = 0;
    for (const std::vector<Point3d> &r : rings) sum += signedArea(r);
    return std::fabs(sum) / 2;
}

inline Rect2d extentOf(const std::vector<Point3d> &pts) {
    Rect2d r{1e300, 1e300, -1e300, -1e300};
    for (const Point3d &p : pts) {
        r.xmin = std::min(r.xmin, p.x);
        r.ymin = std::min(r.ymin, p.y);
        r.xmax = std::max(r.xmax, p.x);
        r.ymax = std::max(r.ymax, p.y);
    }
    return r;
}

}  // namespace mapinfo_test

#define MAPINFO_NEEDS_GDAL() \
    if (!shape_test::haveTool("ogrinfo") || !shape_test::haveTool("ogr2ogr")) GTEST_SKIP() << "GDAL is not installed"
