// Shared helpers of the Shape tests: the survey tests' contexts and models, the
// committed file sets, a fixed date for the .dbf header, and the open tools (GDAL's
// ogrinfo, shapelib's shpdump and dbfdump) that check our files independently.
#pragma once

#include "formats/survey/survey_test_util.h"

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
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

struct ToolRun {
    int status = -1;
    std::string out;
};

// Runs a shell command, standard error joined to the output.
inline ToolRun run(const std::string &command) {
    ToolRun r;
    FILE *pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return r;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) r.out.append(buf, n);
    const int status = pclose(pipe);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

inline bool haveTool(const char *name) {
    return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

inline std::string quoted(const std::string &path) {
    return "'" + path + "'";
}

// Host texts are ANSI (Windows-1252); the tools speak UTF-8.
inline std::string utf8(const std::string &ansi) {
    return sStrAnsiToUtf8(ansi.c_str());
}

}  // namespace shape_test

// Skips the test when an open tool is not installed.
#define SHAPE_NEEDS(tool) \
    if (!shape_test::haveTool(tool)) GTEST_SKIP() << tool << " is not installed"
