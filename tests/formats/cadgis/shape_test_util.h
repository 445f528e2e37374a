// Shared helpers of the Shape tests: the survey tests' contexts and models, the
// committed file sets, a fixed date for the .dbf header, and the open tools (GDAL's
// ogrinfo, shapelib's shpdump and dbfdump, see open_tools.h) that check our files
// independently.
#pragma once

#include "formats/survey/survey_test_util.h"
#include "open_tools.h"

#include <string>
#include <vector>

#include "base/str.h"
#include "formats/cadgis/shape/shape.h"

namespace shape_test {

using namespace survey_test;

inline std::string fixture(const std::string &name) {
    return std::string(HV_TEST_FIXTURES) + "/shape/" + name;
}

// The date every test writes into the .dbf header.
inline int fixedDate(int *year, int *month, int *day) {
    *year = 2024;
    *month = 5;
    *day = 17;
    return 1;
}

using opentools::haveTool;
using opentools::quoted;
using opentools::run;
using opentools::ToolRun;

// Host texts are ANSI (Windows-1252); the tools speak UTF-8.
inline std::string utf8(const std::string &ansi) {
    return sStrAnsiToUtf8(ansi.c_str());
}

// What GDAL's SQLite dialect says of each polygon of a layer: its area, whether it is
// valid, and how many polygons it is made of.
struct OgrPolygonFacts {
    double area = 0;
    int valid = -1;
    int polygons = 0;
};

inline std::vector<OgrPolygonFacts> ogrPolygonFacts(const std::string &path, const std::string &layer) {
    const ToolRun r = run("ogrinfo -q -dialect sqlite -sql \"select ST_Area(geometry) AS hv_area, "
                          "ST_IsValid(geometry) AS hv_valid, ST_NumGeometries(geometry) AS hv_parts from '" +
                          layer + "'\" " + quoted(path));
    std::vector<OgrPolygonFacts> out;
    size_t at = 0;
    while ((at = r.out.find("hv_area (Real) = ", at)) != std::string::npos) {
        OgrPolygonFacts f;
        f.area = std::stod(r.out.substr(at + 17));
        const size_t valid = r.out.find("hv_valid (Integer) = ", at);
        const size_t parts = r.out.find("hv_parts (Integer) = ", at);
        if (valid != std::string::npos) f.valid = std::stoi(r.out.substr(valid + 21));
        if (parts != std::string::npos) f.polygons = std::stoi(r.out.substr(parts + 21));
        out.push_back(f);
        ++at;
    }
    return out;
}

}  // namespace shape_test

// Skips the test when an open tool is not installed.
#define SHAPE_NEEDS(tool) \
    if (!shape_test::haveTool(tool)) GTEST_SKIP() << tool << " is not installed"
