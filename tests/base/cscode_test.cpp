/*
 * Looks up coordinate systems in a fixed table by name, by code and by EPSG number, and checks the
 * answers against known rows. A key that is not found gives 0 or an empty string, and a null name
 * gives 0. Several names can share one code, so a lookup by code depends on the order of the rows.
 */
#include "base/cscode.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

TEST(CoordSys, CodeAndEpsgByName) {
    struct {
        const char *name;
        // An epsg of 0 does not mean an unknown name: UTM33 has code 33 and no EPSG number.
        int32_t code, epsg;
    } cases[] = {
        {"NGO I", 1, 27391},      {"NGO VIII", 8, 27398},  {"EUR89 32", 22, 32632},
        {"ETRS89 32", 22, 25832}, {"ETRS89 37", 27, 25837}, {"UTM33", 33, 0},
        {"NGO 64B", 54, 0},       {"WGS84", 84, 0},         {"OSLOLOK", 101, 0},
        {"AALESUND", 110, 0},     {"NTM05", 205, 5105},     {"NTM30", 230, 5130},
        {"utm32", 0, 0},          // case matters
        {"", 0, 0},               {"UTM32 ", 0, 0},         {"NTM31", 0, 0},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(iCoordSysCodeByName(c.name), c.code) << c.name;
        EXPECT_EQ(iCoordSysEpsgByName(c.name), c.epsg) << c.name;
    }
    EXPECT_EQ(iCoordSysCodeByName(nullptr), 0);
    EXPECT_EQ(iCoordSysEpsgByName(nullptr), 0);
}

TEST(CoordSys, FirstRowWinsForSharedCodes) {
    struct {
        int32_t code;
        const char *name;
        int32_t epsg;
    } cases[] = {
        {22, "EUR89 32", 32632}, {23, "EUR89 33", 32633}, {105, "DRAMMEN", 0},
        {101, "OSLO", 0},        {107, "TRONDHEI", 0},    {31, "UTM31", 0},
        {3, "NGO III", 27393},   {0, "", 0},              {-1, "", 0},
        {999, "", 0},
    };
    for (const auto &c : cases) {
        // The std::string makes EXPECT_EQ compare text, since two char pointers would be compared
        // by address.
        EXPECT_EQ(std::string(sCoordSysNameByCode(c.code)), c.name) << c.code;
        EXPECT_EQ(iCoordSysEpsgByCode(c.code), c.epsg) << c.code;
    }
}

TEST(CoordSys, NameByEpsg) {
    EXPECT_STREQ(sCoordSysNameByEpsg(25833), "ETRS89 33");
    EXPECT_STREQ(sCoordSysNameByEpsg(5120), "NTM20");
    EXPECT_STREQ(sCoordSysNameByEpsg(0), "UTM31");  // the first row without one
    EXPECT_STREQ(sCoordSysNameByEpsg(4326), "");
}

TEST(CoordSys, TableShape) {
    // The closing row has a null name, which ends this loop.
    int rows = 0;
    while (CoordSysTable[rows].name) rows++;
    EXPECT_EQ(rows, kCoordSysRows);
    EXPECT_EQ(CoordSysTable[kCoordSysRows].code, 0);
    EXPECT_EQ(CoordSysTable[kCoordSysRows].epsg, 0);
}

}  // namespace
