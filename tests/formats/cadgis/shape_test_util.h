// Shared helpers of the Shape tests: the survey tests' contexts and models, the
// committed file sets, a fixed date for the .dbf header, and the open tools (GDAL's
// ogrinfo, shapelib's shpdump and dbfdump, see open_tools.h) that check our files
// independently.
#pragma once

#include "formats/survey/survey_test_util.h"
#include "open_tools.h"

#include <string>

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

}  // namespace shape_test

// Skips the test when an open tool is not installed.
#define SHAPE_NEEDS(tool) \
    if (!shape_test::haveTool(tool)) GTEST_SKIP() << tool << " is not installed"
