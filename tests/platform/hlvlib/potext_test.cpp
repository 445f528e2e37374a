/*
 * Checks text lookup through the installed translation table: a hit returns the translation, a
 * miss returns the caller's own pointer.
 */
#include "platform/hlvlib/hlvlib.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class PoTextTest : public ::testing::Test {
protected:
    // The table is shared by the whole process, so it is cleared after each test to keep entries
    // from reaching the next.
    void TearDown() override { vHlvPoSetTranslations(nullptr, 0); }
};

TEST_F(PoTextTest, PassesTextsThroughWithoutATable) {
    const char* text = "Filter definition";
    EXPECT_EQ(sHlvPoGetText(text), text);
    EXPECT_STREQ(sHlvPoGetText(nullptr), "");
}

TEST_F(PoTextTest, InstalledTableTranslatesExactTextsOnly) {
    std::string english = "Exclude list";
    std::string norwegian = "Ekskluder liste \xE6\xF8\xE5";
    // The third entry has a null key, which installing has to tolerate.
    const HlvPoEntry table[] = {{english.c_str(), norwegian.c_str()}, {"OK", "Ok"}, {nullptr, "ignored"}};
    vHlvPoSetTranslations(table, 3);
    // The library keeps its own copies.
    english.assign("changed");
    norwegian.assign("changed");

    EXPECT_STREQ(sHlvPoGetText("Exclude list"), "Ekskluder liste \xE6\xF8\xE5");
    EXPECT_STREQ(sHlvPoGetText("OK"), "Ok");
    const char* other = "exclude list";
    EXPECT_EQ(sHlvPoGetText(other), other) << "lookup is exact, not case-folded";

    vHlvPoSetTranslations(nullptr, 0);
    EXPECT_STREQ(sHlvPoGetText("OK"), "OK");
}

} // namespace
