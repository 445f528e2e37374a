#include "base/cpnamed.h"

#include <gtest/gtest.h>

// Each page by the names files give it: the bytes of "\xC6r\xF8" (Ærø) in that page come
// out as the ANSI letters, and a letter ANSI lacks is '?' and counted.
TEST(CpNamedDecoder, NamedPagesDecodeIntoAnsi) {
    struct Case {
        const char *name;
        const char *bytes;
        const char *ansi;
        size_t lost;
    } cases[] = {
        {"1252", "\xC6r\xF8", "\xC6r\xF8", 0},
        {"ANSI_1252", "\xC6r\xF8", "\xC6r\xF8", 0},
        {"WindowsLatin1", "\xC6r\xF8", "\xC6r\xF8", 0},
        {"CodePage865", "\x92r\x9B", "\xC6r\xF8", 0},
        {"cp850", "\x92r\x9B", "\xC6r\xF8", 0},
        {"UTF-8", "\xC3\x86r\xC3\xB8 \xC5\x8A?", "\xC6r\xF8 ??", 1},
        {"ISO8859-10", "\xAF\xBF\xA9", "???", 3},  // Sami eng and D with stroke (not Eth)
        {"ANSI_1251", "\xC4\xE0 ok", "?? ok", 2},           // Cyrillic
        {"ISO-8859-1", "\xE6\xF8\xE5", "\xE6\xF8\xE5", 0},
    };
    for (const Case &c : cases) {
        CpNamedDecoder d;
        ASSERT_TRUE(d.open(c.name)) << c.name;
        EXPECT_EQ(d.toAnsi(c.bytes), c.ansi) << c.name;
        EXPECT_EQ(d.lost(), c.lost) << c.name;
    }
}

TEST(CpNamedDecoder, UnknownNamesAreRefusedAndBadBytesCounted) {
    CpNamedDecoder d;
    EXPECT_FALSE(d.open("no-such-page"));
    EXPECT_TRUE(d.isAnsi());
    ASSERT_TRUE(d.open("UTF-8"));
    EXPECT_EQ(d.toAnsi("a\xFF" "b"), "a?b");
    EXPECT_EQ(d.lost(), 1u);
    // Past a run of ASCII longer than a word, and a letter the page has.
    EXPECT_EQ(d.toAnsi("0123456789\xFF" "abcdefgh\xC3\x98"), "0123456789?abcdefgh\xD8");
    EXPECT_EQ(d.lost(), 2u);
    ASSERT_TRUE(d.open("CP437"));
    EXPECT_EQ(d.name(), "CP437");
    EXPECT_EQ(d.toAnsi("\x9B\x9D"), "\xA2\xA5");  // ¢ ¥
}
