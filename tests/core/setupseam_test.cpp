// The settings helpers the format modules read their switches with.
#include "core/setupseam.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/hlvlib/hlvlib.h"
#include "testfiles.h"

// Writes a small settings file, makes one section current on its handle and checks which values
// boCnvIniReadFlag turns into 1 or 0. The section is set before the reads because lookups go by
// the handle's current section.
TEST(IniReadFlag, NonzeroIntegersAreOnEverythingElseOff) {
    // The process id keeps test processes running at the same time from overwriting each other's
    // file.
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("hv_iniflag_" + std::to_string(::getpid()) + ".ini"))
                                 .string();
    testfiles::writeFile(path,
                         "[Cnv_QUADRI_Import]\r\none=1\r\ntwo=2\r\nminus=-1\r\nzero=0\r\n"
                         "word=yes\r\nempty=\r\nlead= 7x\r\n[Other]\r\nelsewhere=1\r\n");
    struct Case {
        const char *key;
        int want;
    };
    // " 7x" counts as 7, so it is on; "elsewhere" is 1 but under [Other], so a lookup must not
    // leave the current section.
    const Case cases[] = {{"one", 1},  {"two", 1},   {"minus", 1}, {"zero", 0},      {"word", 0},
                          {"empty", 0}, {"lead", 1}, {"missing", 0}, {"elsewhere", 0}};
    Inif *ini = pHlvInifOpen(path.c_str(), 0);
    ASSERT_NE(ini, nullptr);
    ASSERT_EQ(boHlvInifSetSection(ini, "Cnv_QUADRI_Import"), 1);
    for (const Case &c : cases) EXPECT_EQ(boCnvIniReadFlag(ini, c.key), c.want) << c.key;
    // A section that is not there leaves none current; no file gives no handle.
    EXPECT_EQ(boHlvInifSetSection(ini, "Missing"), 0);
    EXPECT_EQ(boCnvIniReadFlag(ini, "one"), 0);
    vHlvInifClose(ini);
    EXPECT_EQ(boCnvIniReadFlag(nullptr, "one"), 0);
    std::filesystem::remove(path);
}
