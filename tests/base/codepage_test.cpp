// Code pages: Windows-1252 and 865 against Unicode, UTF-8, and the cross maps.
#include "base/codepage.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(CodePage, KnownBytesMapToUnicode) {
    struct Row {
        CodePage page;
        unsigned char byte;
        uint32_t codePoint;
    };
    const Row rows[] = {
        {CodePage::Ansi, 0x41, 0x41},     {CodePage::Ansi, 0x80, 0x20AC},  // euro sign
        {CodePage::Ansi, 0x9F, 0x0178},   {CodePage::Ansi, 0xC5, 0x00C5},  // A ring
        {CodePage::Ansi, 0xD8, 0x00D8},   {CodePage::Ansi, 0xE6, 0x00E6},  // O slash, ae
        {CodePage::Ansi, 0xFF, 0x00FF},   {CodePage::Oem, 0x01, 0x0001},   // controls stay controls
        {CodePage::Oem, 0x7F, 0x007F},    {CodePage::Oem, 0x86, 0x00E5},   // a ring
        {CodePage::Oem, 0x8F, 0x00C5},    {CodePage::Oem, 0x91, 0x00E6},   // A ring, ae
        {CodePage::Oem, 0x92, 0x00C6},    {CodePage::Oem, 0x9B, 0x00F8},   // AE, o slash
        {CodePage::Oem, 0x9D, 0x00D8},    {CodePage::Oem, 0xAF, 0x00A4},   // O slash, currency
        {CodePage::Oem, 0xE1, 0x00DF},    {CodePage::Oem, 0xFF, 0x00A0},   // sharp s, nbsp
        {CodePage::Oem, 0xDB, 0x2588},                                      // full block
    };
    for (const Row &r : rows) {
        EXPECT_EQ(uCpToUnicode(r.page, r.byte), r.codePoint) << int(r.byte);
        EXPECT_EQ(cCpFromUnicode(r.page, r.codePoint), r.byte) << int(r.byte);
    }
}

TEST(CodePage, UndefinedAnsiBytesRoundTripAsC1Controls) {
    for (unsigned char b : {0x81, 0x8D, 0x8F, 0x90, 0x9D}) {
        EXPECT_EQ(uCpToUnicode(CodePage::Ansi, b), b);
        EXPECT_EQ(cCpFromUnicode(CodePage::Ansi, b), b);
        std::string one(1, static_cast<char>(b));
        EXPECT_EQ(strCpFromUtf8(CodePage::Ansi, strCpToUtf8(CodePage::Ansi, one)), one);
    }
}

TEST(CodePage, EveryByteRoundTripsThroughUnicodeAndUtf8) {
    for (CodePage page : {CodePage::Ansi, CodePage::Oem}) {
        std::string all;
        for (int b = 1; b < 256; ++b) {
            all.push_back(static_cast<char>(b));
            EXPECT_EQ(cCpFromUnicode(page, uCpToUnicode(page, static_cast<unsigned char>(b))), b);
        }
        EXPECT_EQ(strCpFromUtf8(page, strCpToUtf8(page, all)), all);
    }
}

TEST(CodePage, CharactersMissingFromThePageBecomeQuestionMarks) {
    EXPECT_EQ(cCpFromUnicode(CodePage::Ansi, 0x0100), '?');   // A macron: no best fit
    EXPECT_EQ(cCpFromUnicode(CodePage::Ansi, 0x2588), '?');   // only in 865
    EXPECT_EQ(cCpFromUnicode(CodePage::Oem, 0x20AC), '?');    // euro: only in 1252
    EXPECT_EQ(cCpFromUnicode(CodePage::Ansi, 0x1F600), '?');  // outside the BMP
    EXPECT_EQ(cCpFromUnicode(CodePage::Ansi, kCpReplacement), '?');
}

TEST(CodePage, AnsiOemCrossMaps) {
    // The Nordic letters of both pages, ANSI then OEM.
    const char ansi[] = "\xC6\xD8\xC5\xE6\xF8\xE5\xC4\xD6\xDC\xE9";
    const char oem[] = "\x92\x9D\x8F\x91\x9B\x86\x8E\x99\x9A\x82";
    char buf[sizeof ansi];
    vCpAnsiToOem(ansi, buf, sizeof ansi);
    EXPECT_STREQ(buf, oem);
    vCpOemToAnsi(buf, buf, sizeof ansi);  // in place
    EXPECT_STREQ(buf, ansi);
    EXPECT_EQ(cCpAnsiToOem('\x80'), '?');  // euro sign
    EXPECT_EQ(cCpOemToAnsi('\xDB'), '?');  // block graphics
    EXPECT_EQ(cCpAnsiToOem('A'), 'A');

    // Every ANSI byte that OEM holds comes back unchanged.
    for (int b = 0; b < 256; ++b) {
        char o = cCpAnsiToOem(static_cast<char>(b));
        if (o != '?') {
            EXPECT_EQ(static_cast<unsigned char>(cCpOemToAnsi(o)), b) << b;
        }
    }
}

TEST(CodePage, Utf8EncodeLengthsAndInvalidCodePoints) {
    struct Row {
        uint32_t cp;
        const char *utf8;
    };
    const Row rows[] = {
        {0x41, "A"},
        {0xE5, "\xC3\xA5"},
        {0x20AC, "\xE2\x82\xAC"},
        {0x1F600, "\xF0\x9F\x98\x80"},
        {0xD800, "\xEF\xBF\xBD"},     // a lone surrogate cannot be encoded
        {0x110000, "\xEF\xBF\xBD"},
    };
    for (const Row &r : rows) {
        char out[4];
        int n = iCpUtf8Encode(r.cp, out);
        EXPECT_EQ(std::string(out, static_cast<size_t>(n)), r.utf8) << r.cp;
        size_t pos = 0;
        if (r.cp <= 0x10FFFF && (r.cp < 0xD800 || r.cp > 0xDFFF)) {
            EXPECT_EQ(uCpUtf8Decode(r.utf8, pos), r.cp);
            EXPECT_EQ(pos, std::string(r.utf8).size());
        }
    }
}

TEST(CodePage, InvalidUtf8BecomesOneQuestionMarkPerMaximalSubpart) {
    struct Row {
        const char *utf8;
        const char *ansi;
    };
    const Row rows[] = {
        {"a\xC3", "a?"},                  // truncated at the end
        {"\xC3x", "?x"},                  // lead byte without continuation
        {"\x80\xBF", "??"},               // stray continuations
        {"\xC0\xAF", "??"},               // overlong '/'
        {"\xE0\x80\xAF", "???"},          // overlong three-byte form
        {"\xED\xA0\x80", "???"},          // encoded surrogate
        {"\xF4\x90\x80\x80", "????"},     // above U+10FFFF
        {"\xE2\x82x", "?x"},              // truncated three-byte sequence
        {"\xF0\x9F\x98\x80!", "?!"},      // valid, but not in the page
        {"\xFE\xFF", "??"},
        {"\xC3\x98ST", "\xD8ST"},         // valid O slash
    };
    for (const Row &r : rows) EXPECT_EQ(strCpFromUtf8(CodePage::Ansi, r.utf8), r.ansi) << r.utf8;
}

// Converters copy runs of ASCII eight bytes at a time: a letter of two bytes, a bad
// byte and a cut sequence at every place in a text of ASCII around them.
TEST(CodePage, Utf8AmongAsciiAtEveryOffset) {
    struct Row {
        const char *utf8;
        const char *ansi;
    };
    const Row rows[] = {{"\xC3\x98", "\xD8"}, {"\xFF", "?"}, {"\xE2\x82", "?"}, {"\x7F", "\x7F"}};
    const std::string ascii = "abcdefghijklmnopqrstu";
    for (const Row &r : rows) {
        for (size_t at = 0; at <= ascii.size(); ++at) {
            const std::string in = ascii.substr(0, at) + r.utf8 + ascii.substr(at);
            const std::string want = ascii.substr(0, at) + r.ansi + ascii.substr(at);
            EXPECT_EQ(strCpFromUtf8(CodePage::Ansi, in), want) << at;
            EXPECT_EQ(uCpAsciiRunEnd(in, 0), std::string(r.utf8) == "\x7F" ? in.size() : at) << at;
        }
    }
}

TEST(CodePage, AnsiCaseFolding) {
    const char upper[] = "AZ\x8A\x8C\x8E\x9F\xC0\xC5\xC6\xD6\xD8\xDE";
    const char lower[] = "az\x9A\x9C\x9E\xFF\xE0\xE5\xE6\xF6\xF8\xFE";
    for (size_t i = 0; i + 1 < sizeof upper; ++i) {
        auto u = static_cast<unsigned char>(upper[i]);
        auto l = static_cast<unsigned char>(lower[i]);
        EXPECT_EQ(cCpAnsiToLower(u), l) << int(u);
        EXPECT_EQ(cCpAnsiToLower(l), l) << int(l);
    }
    // Not letters, or without a capital in the page: unchanged.
    for (int c : {0x40, 0x5B, 0x31, 0xD7, 0xDF, 0xB5, 0xF7, 0x80})  // @ [ 1 and symbols
        EXPECT_EQ(cCpAnsiToLower(static_cast<unsigned char>(c)), c) << c;
}

}  // namespace
