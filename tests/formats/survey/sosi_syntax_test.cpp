// SOSI line syntax: line parsing, the keyword path, values, character sets,
// coordinates, references and compound attributes.
#include "formats/survey/sosi/sosi_syntax.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

struct Parsed {
    int code;
    int level;
    std::string keyword;
    std::string value;
};

// Calling this also moves the keyword path that sSosiKeywordPath() reports, so some tests call it
// only for that effect and drop the result. The value-initialised struct starts code and level at
// 0.
Parsed parse(const std::string &line) {
    Parsed p{};
    p.code = iSosiParseLine(line, &p.level, p.keyword, p.value);
    return p;
}

// Copies names and values into strings in list order, so a comparison checks order and duplicates
// as well as content, and the result stays valid after the list is freed.
std::vector<std::pair<std::string, std::string>> items(const AttributeList *list) {
    std::vector<std::pair<std::string, std::string>> out;
    for (int i = 0; i < iAttrListCount(list); ++i) out.emplace_back(sAttrListGetName(list, i), sAttrListGetValue(list, i));
    return out;
}

using Items = std::vector<std::pair<std::string, std::string>>;

}  // namespace

TEST(SosiSyntax, ParsesLines) {
    // Literals such as "N\xD8" "D" are split because a hex escape takes in every hex digit that
    // follows, and D would become part of the number. A value that is one quoted token loses its
    // quotes. Among several tokens, one that holds blanks keeps them, as in 12 "\xD8vre Eiker", so
    // its extent can still be told.
    const struct {
        const char *line;
        // The level is the number of leading dots: 0 for a data line, -1 for a comment line.
        int code, level;
        const char *keyword, *value;
    } cases[] = {
        {".KURVE 12:", kSosiKurve, 1, "KURVE", "12:"},
        {"..N\xD8H", kSosiNoh, 2, "N\xD8H", ""},
        {"..N\xD8" "D", kSosiNod, 2, "N\xD8" "D", ""},
        {"...ORIGO-N\xD8 6600000 500000", kSosiOrigoNo, 3, "ORIGO-N\xD8", "6600000 500000"},
        {"..OMR\xC5" "DE", kSosiOmraade, 2, "OMR\xC5" "DE", ""},
        {"..SOSI-NIV\xC5 4", kSosiNivaa, 2, "SOSI-NIV\xC5", "4"},
        {"..PTEMA 4301", kSosiTema, 2, "PTEMA", "4301"},
        {".. :5 :-6", kSosiRef, 2, "REF", ":5 :-6"},
        {"..   :5", kSosiRef, 2, "REF", ":5"},
        {".. (:3)", kSosiRef, 2, "REF", "(:3)"},
        {".. x", kSosiUnknown, 2, "", ""},
        {"   ! a remark", kSosiComment, -1, "", ""},
        {"12345 67890", kSosiUnknown, 0, "", ""},
        {"..OBJTYPE Veg", kSosiUnknown, 2, "OBJTYPE", "Veg"},
        {"..objtype Veg", kSosiUnknown, 2, "objtype", "Veg"},
        // Runs of blanks count as one; quotes of either kind enclose one token.
        {"..NAVN  Storgata   5  ", kSosiUnknown, 2, "NAVN", "Storgata 5"},
        {"..NAVN \t a\t\tb \t", kSosiUnknown, 2, "NAVN", "a b"},
        {"..NAVN a'b  c", kSosiUnknown, 2, "NAVN", "a'b c"},
        {"..NAVN \"Storgata \xF8st\"", kSosiUnknown, 2, "NAVN", "Storgata \xF8st"},
        {"..NAVN 'Storgata \xF8st'", kSosiUnknown, 2, "NAVN", "Storgata \xF8st"},
        {"..SKRETS 12 \"\xD8vre Eiker\"", kSosiUnknown, 2, "SKRETS", "12 \"\xD8vre Eiker\""},
        {"..X 'sa \"hei\" du' 2", kSosiUnknown, 2, "X", "'sa \"hei\" du' 2"},
        // A doubled quote inside quotes is one quote; tabs are blanks.
        {"..STRENG \"Andre \"\"sitat\"\" linje\"", kSosiStreng, 2, "STRENG", "Andre \"sitat\" linje"},
        {"..X 'O''Brien' \"a \"\"b\"\" c'\"", kSosiUnknown, 2, "X", "O'Brien \"a \"\"b\"\" c'\""},
        {"..OBJTYPE\tVeg", kSosiUnknown, 2, "OBJTYPE", "Veg"},
        {"..\t:5", kSosiRef, 2, "REF", ":5"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        const Parsed p = parse(c.line);
        EXPECT_EQ(p.code, c.code);
        EXPECT_EQ(p.level, c.level);
        EXPECT_EQ(p.keyword, c.keyword);
        EXPECT_EQ(p.value, c.value);
    }
    // A NUL byte ends a value as it ends a line.
    std::string value;
    // The explicit length 8 carries the view past the embedded NUL; built from the bare literal it
    // would end there by itself and the case would prove nothing.
    vSosiNormaliseValue(std::string_view("a  b\0c d", 8), value);
    EXPECT_EQ(value, "a b");
    // Here the NUL falls inside an open quote. The text so far counts as the quoted token: the
    // opening quote goes, but both blanks stay.
    vSosiNormaliseValue(std::string_view("'a  b\0c' d", 11), value);
    EXPECT_EQ(value, "a  b");
}

TEST(SosiSyntax, KeywordTableOrderAndBounds) {
    const SosiKeywordRow *table = pSosiKeywordTable();
    // Pins the first and last rows, so a row put before the one or after the other fails here.
    EXPECT_STREQ(table[0].keyword, "N\xD8H");
    EXPECT_STREQ(table[kSosiKeywordRows - 1].keyword, "SOSI-VERSJON");
    // Several keywords may share one code: PTEMA parses to kSosiTema too, yet the code gives back
    // LTEMA. Code to text is therefore not the inverse of text to code.
    EXPECT_STREQ(sSosiKeywordText(kSosiTema), "LTEMA");
    EXPECT_EQ(iSosiKeywordCode("H\xD8YDE"), kSosiHoyde);
    // Long keywords and values are taken whole, long levels are counted.
    const Parsed p = parse(std::string(".") + std::string(300, 'K') + " " + std::string(30000, 'v'));
    EXPECT_EQ(p.keyword.size(), 300u);
    EXPECT_EQ(p.value.size(), 30000u);
    EXPECT_EQ(parse(std::string(20000, '.') + "X").level, 20000);
}

// Comments, tabs and trailing blanks go before a line is parsed; quoted texts keep
// them.
TEST(SosiSyntax, CleansLines) {
    // An exclamation mark starts a trailing comment only after a blank and outside quotes, so
    // Veg!nocomment stays whole. A doubled quote does not close its text, a quote of the other
    // kind has no effect inside it, and an unclosed quote protects the rest of the line. Leading
    // blanks are kept.
    const struct {
        const char *in, *out;
    } cases[] = {
        {"..OBJTYPE Veg              ! trailing comment", "..OBJTYPE Veg"},
        {".PUNKT 1:   ! a comment after the group", ".PUNKT 1:"},
        {"1000 1000   ! on a data line", "1000 1000"},
        {"..OBJTYPE Veg!nocomment", "..OBJTYPE Veg!nocomment"},
        {"..NAVN \"Tom ! Jerry\" ! but this goes", "..NAVN \"Tom ! Jerry\""},
        {"..NAVN 'a \"\" ! b' !x", "..NAVN 'a \"\" ! b'"},
        {"..NAVN \"a \"\" ! b\"", "..NAVN \"a \"\" ! b\""},
        {"..NAVN \"open ! quote", "..NAVN \"open ! quote"},
        {"1000\t2000\t", "1000 2000"},
        {"  1000 2000   ", "  1000 2000"},
        {"..NAVN \"a\tb\"", "..NAVN \"a\tb\""},
        {"   ! a whole comment line stays", "   ! a whole comment line stays"},
        {"!", "!"},
        {"", ""},
    };
    for (const auto &c : cases) {
        // Cleaning works in place, so each row needs its own copy, and the failure message prints
        // the untouched input.
        std::string line = c.in;
        vSosiCleanLine(line);
        EXPECT_EQ(line, c.out) << c.in;
    }
}

TEST(SosiSyntax, KeywordPathFollowsLevels) {
    // A level 1 line starts the path afresh, which makes this test independent of the lines that
    // earlier tests parsed.
    parse(".KURVE 1:");
    parse("..KVALITET");
    parse("...M\xC5LEMETODE 82");
    EXPECT_STREQ(sSosiKeywordPath(), "KURVE.KVALITET.M\xC5LEMETODE");
    // Both bounds are levels counted from 1 and inclusive. An upper bound beyond the current
    // depth, such as 7 at depth 3, stops at the deepest level.
    EXPECT_STREQ(sSosiKeywordPathPart(2, 2), "KVALITET");
    EXPECT_STREQ(sSosiKeywordPathPart(2, 3), "KVALITET.M\xC5LEMETODE");
    EXPECT_STREQ(sSosiKeywordPathPart(2, 7), "KVALITET.M\xC5LEMETODE");
    // A level 2 line replaces the name at its own level and drops the deeper ones, so KVALITET and
    // the method below it both go.
    parse("..NAVN x");
    EXPECT_STREQ(sSosiKeywordPath(), "KURVE.NAVN");
    parse("! a comment keeps the path");
    EXPECT_STREQ(sSosiKeywordPath(), "KURVE.NAVN");
    // A data line has level 0 and so clears the whole path, unlike a comment line.
    parse("1 2");
    EXPECT_STREQ(sSosiKeywordPath(), "");
    // A path of ever deeper lines stays bounded.
    std::string dots = ".";
    // The dot is added before each parse, so levels run from 2 to 401. Unbounded, 400 names of 40
    // letters with their separators would need about 16,400 bytes.
    for (int i = 0; i < 400; ++i) {
        dots += '.';
        parse(dots + std::string(40, 'A'));
    }
    // Strictly less, so that the terminating NUL fits within kSosiPathSize as well.
    EXPECT_LT(strlen(sSosiKeywordPath()), static_cast<size_t>(kSosiPathSize));
}

TEST(SosiSyntax, CharsetNamesAndConversion) {
    // A leading blank is ignored. ISO8859-1 and ISO8859-10 share code 5, and LATIN1 gets the ANSI
    // code, so the code alone does not settle the character set; this is why the decoder is opened
    // with the name too.
    const struct {
        const char *name;
        int code;
    } names[] = {{"DOSN8", 0}, {" ND7", 1}, {"DECM8", 2}, {"DECN7", 3}, {"ANSI", 4}, {"ISO8859-1", 5},
                 {"ISO8859-10", 5}, {"UTF-8", 6}, {"LATIN1", 4}, {"", 4}};
    for (const auto &n : names) EXPECT_EQ(iSosiCharsetCode(n.name), n.code) << n.name;

    // Each set as the decoder converts it, with the letters the ANSI page lacks.
    const struct {
        int charset;
        const char *name;
        std::string in, out;
        // Counts characters, not bytes: the four Sami letters take eight bytes of UTF-8 but give
        // four question marks and a count of 4.
        size_t lost;
    } lines[] = {
        {kSosiCharsetDosn8, "DOSN8", "\x92\x9D\x8F \x91\x9B\x86", "\xC6\xD8\xC5 \xE6\xF8\xE5", 0},
        // Every 865 letter, not only the Nordic six: e acute, u and o umlaut.
        {kSosiCharsetDosn8, "DOSN8", "\x82\x81\x94", "\xE9\xFC\xF6", 0},
        {kSosiCharsetNd7, "ND7", "[\\]{|}", "\xC6\xD8\xC5\xE6\xF8\xE5", 0},
        {kSosiCharsetDecn7, "DECN7", "R]DHUS", "R\xC5" "DHUS", 0},
        {kSosiCharsetUtf8, "UTF-8", "\xC3\x98st  ", "\xD8st  ", 0},
        // Sami eng, t with stroke, C caron and d with stroke are not in the ANSI page.
        {kSosiCharsetUtf8, "UTF-8", "\xC5\x8A\xC5\xA7\xC4\x8C\xC4\x91 Bj\xC3\xB8rn", "???? Bj\xF8rn", 4},
        {kSosiCharsetAnsi, "ANSI", "\xD8[", "\xD8[", 0},
        {kSosiCharsetIso8859, "ISO8859-1", "\xD8[", "\xD8[", 0},
        // ISO8859-10: eng and C caron are lost, S and Z caron and a acute are ANSI letters.
        {kSosiCharsetIso8859, "ISO8859-10", "\xAF\xC8\xAA\xAC K\xE1r\xE1\xBAjohka", "??\x8A\x8E K\xE1r\xE1\x9Ajohka", 2},
        // A name outside the table that iconv knows.
        {kSosiCharsetAnsi, "LATIN1", "\xD8\x80", "\xD8?", 1},
    };
    for (const auto &l : lines) {
        SCOPED_TRACE(l.name);
        // A new decoder for each row, so that lost() holds the count of this row alone.
        SosiCharsetDecoder decoder;
        EXPECT_TRUE(decoder.open(l.charset, l.name));
        std::string text = l.in;
        decoder.convert(text);
        EXPECT_EQ(text, l.out);
        EXPECT_EQ(decoder.lost(), l.lost);
    }
    SosiCharsetDecoder unknown;
    // A name that cannot be resolved makes open() return false, and the decoder then reports ANSI
    // as its name.
    EXPECT_FALSE(unknown.open(kSosiCharsetAnsi, "KLINGON-8"));
    EXPECT_EQ(unknown.name(), "ANSI");

    std::string bom = "\xEF\xBB\xBF.HODE";
    const SosiBom *mark = pSosiBomFind(bom);
    // An assertion that ends the test, because the pointer is dereferenced next.
    ASSERT_NE(mark, nullptr);
    EXPECT_EQ(mark->charset, kSosiCharsetUtf8);
    vSosiBomStrip(mark, bom);
    EXPECT_EQ(bom, ".HODE");
    EXPECT_EQ(pSosiBomFind(".HODE"), nullptr);
}

TEST(SosiSyntax, CoordinatesAndScaling) {
    SosiCoordRecord r{};
    const char *rest = nullptr;
    // The northing comes first in the file: 12345 is north and 67890 is east. The fourth argument
    // says whether a height may follow.
    ASSERT_EQ(boSosiParseCoords("12345 67890", &r, &rest, 0), 1);
    EXPECT_EQ(rest, nullptr);
    Point3d p{};
    // The easting goes to x and the northing to y: 200 + 67890 * 0.01 = 878.9 and 100 + 12345 *
    // 0.01 = 223.45.
    vSosiScaleToWorld(200, 100, 0.01, r, &p);
    EXPECT_DOUBLE_EQ(p.x, 878.9);
    EXPECT_DOUBLE_EQ(p.y, 223.45);
    Point3d back{};
    vSosiScaleToFile(200, 100, 0.01, p, &back);
    // The way back gives unrounded doubles, hence the tolerance instead of an exact comparison.
    EXPECT_NEAR(back.x, 67890, 1e-6);
    EXPECT_NEAR(back.y, 12345, 1e-6);

    ASSERT_EQ(boSosiParseCoords("  -5 6 -999 ...KP 1", &r, &rest, 1), 1);
    EXPECT_EQ(r.north, -5);
    EXPECT_EQ(r.height, -999);
    EXPECT_STREQ(rest, "...KP 1");
    // A height line that ends, or goes on with point information, after two numbers is
    // a vertex without height.
    ASSERT_EQ(boSosiParseCoords("7 8 ...KP 1", &r, &rest, 1), 1);
    // The record still held -999 from the call before, so the parser has to write the no-height
    // marker itself.
    EXPECT_EQ(r.height, kSosiNoFileHeight);
    EXPECT_STREQ(rest, "...KP 1");
    // Dots directly after a digit end the number when they open point information, whereas "5."
    // and "5.5" in the table below are refused.
    ASSERT_EQ(boSosiParseCoords("7 8...KP 1", &r, &rest, 1), 1);
    EXPECT_EQ(r.east, 8);
    EXPECT_EQ(r.height, kSosiNoFileHeight);
    EXPECT_STREQ(rest, "...KP 1");
    // What is no number of the file, and what does not fit 64 bits, is no coordinate
    // (the record keeps what it had).
    const struct {
        const char *text;
        int fault;
    } bad[] = {{"12 x", kSosiCoordsNoNumber},         {"..N\xD8", kSosiCoordsNoNumber},
               {"12 5.5", kSosiCoordsNoNumber},       {"12 5.", kSosiCoordsNoNumber},        {"12 5 .5", kSosiCoordsNoNumber},       {"12-34 5", kSosiCoordsNoNumber},
               {"- 5", kSosiCoordsNoNumber},          {"12", kSosiCoordsNoNumber},
               {"nan 5", kSosiCoordsNoNumber},        {"5 6 inf", kSosiCoordsNoNumber},
               {"9223372036854775808 1", kSosiCoordsOutOfRange},
               {"1 -99999999999999999999999", kSosiCoordsOutOfRange}};
    for (const auto &b : bad) {
        // Reset for each row, so a fault left by the previous row cannot satisfy the check.
        int fault = kSosiCoordsOk;
        EXPECT_EQ(boSosiParseCoords(b.text, &r, &rest, 1, &fault), 0) << b.text;
        EXPECT_EQ(fault, b.fault) << b.text;
        // 7 is the northing of the last good parse. It survives even "12 x", whose first number is
        // valid, so the record is not filled in piece by piece.
        EXPECT_EQ(r.north, 7) << b.text;
    }
    // The largest value that fits; one more, 9223372036854775808, is the out-of-range row above.
    ASSERT_EQ(boSosiParseCoords("9223372036854775807 -9223372036854775807", &r, &rest, 0), 1);
    EXPECT_EQ(r.north, INT64_MAX);
    EXPECT_EQ(r.east, -INT64_MAX);
}

TEST(SosiSyntax, ReferenceLists) {
    const struct {
        const char *text;
        // When set, signs are dropped and no island markers are written; otherwise an opening
        // parenthesis adds a marker and the closing one adds nothing.
        int absolute;
        // Numbers beyond 32 bits are clamped. In the row with three huge numbers the second
        // becomes INT32_MIN, so the third repeats it and ends the text, leaving two items. With
        // absolute set, INT32_MIN has no positive counterpart and becomes INT32_MAX.
        std::vector<int32_t> want;
    } cases[] = {
        {":1 :2 (:3 :4) :-5", 0, {1, 2, kSosiIslandMarker, 3, 4, -5}},
        {":1 :2 (:3 :4) :-5", 1, {1, 2, 3, 4, 5}},
        {":1 :2 :1 :7", 0, {1, 2}},
        {"1 2 3", 0, {}},
        {":x :12", 0, {12}},
        {":99999999999 :-99999999999 :-2147483648", 0, {INT32_MAX, INT32_MIN}},
        {":-2147483648", 1, {INT32_MAX}},
    };
    for (const auto &c : cases) {
        SosiRefList list;
        vSosiRefListAdd(list, c.text, c.absolute);
        EXPECT_EQ(list.items, c.want) << c.text;
    }
    // A repeat ends only its own text; the next one goes on.
    SosiRefList list;
    vSosiRefListAdd(list, ":1 :2", 0);
    // 2 is already in the list from the first call, so this text ends at once and 3 is not added.
    vSosiRefListAdd(list, ":2 :3", 0);
    vSosiRefListAdd(list, ":4", 0);
    EXPECT_EQ(list.items, (std::vector<int32_t>{1, 2, 4}));
}

TEST(SosiSyntax, SplitsCompoundAttributes) {
    const struct {
        const char *what;
        Items in;
        // Chooses between full names such as KVALITET.M\xC5LEMETODE and the bare element name.
        int withPath;
        // Elements are matched by position. A star skips one, so in "82 * 0" the 0 goes to the
        // third element, SYNBARHET; tokens beyond the last element are dropped. A group whose
        // value is a single blank only heads the lines after it and gives no attribute of its own.
        Items want;
    } cases[] = {
        {"plain", {{"KVALITET", "82 200"}, {"NAVN", "x"}}, 0, {{"M\xC5LEMETODE", "82"}, {"N\xD8YAKTIGHET", "200"}, {"NAVN", "x"}}},
        {"path", {{"KVALITET", "82 200"}}, 1, {{"KVALITET.M\xC5LEMETODE", "82"}, {"KVALITET.N\xD8YAKTIGHET", "200"}}},
        {"stars", {{"KVALITET", "82 * 0"}}, 0, {{"M\xC5LEMETODE", "82"}, {"SYNBARHET", "0"}}},
        {"too many", {{"POST", "1234 Oslo extra"}}, 0, {{"POSTNR", "1234"}, {"POSTNAVN", "Oslo"}}},
        {"quoted element", {{"SKRETS", "12 \"\xD8vre Eiker\""}}, 0, {{"SKRETSNR", "12"}, {"SKRETSNAVN", "\xD8vre Eiker"}}},
        {"lines of their own",
         {{"KVALITET", " "}, {".M\xC5LEMETODE", "82"}, {".SYNBARHET", "0"}, {"NAVN", "x"}},
         0,
         {{"M\xC5LEMETODE", "82"}, {"SYNBARHET", "0"}, {"NAVN", "x"}}},
        {"lines with path", {{"KVALITET", " "}, {"KVALITET.M\xC5LEMETODE", "82"}}, 1, {{"KVALITET.M\xC5LEMETODE", "82"}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        AttributeList *in = pAttrListNew(4);
        AttributeList *out = pAttrListNew(4);
        for (const auto &[n, v] : c.in) boAttrListAdd(in, n.c_str(), v.c_str(), 1);
        vSosiSplitGroups(in, out, c.withPath);
        EXPECT_EQ(items(out), c.want);
        // The test owns both lists. The check above does not end the test on failure, so they are
        // freed either way.
        vAttrListFree(in);
        vAttrListFree(out);
    }
}

TEST(SosiSyntax, LevelNamesCarryTheirPath) {
    AttributeList *list = pAttrListNew(4);
    // These lines set up the path that vSosiAddLevelAttr reads, so they must be parsed before the
    // attributes are added.
    parse(".PUNKT 1:");
    parse("..KVALITET");
    parse("...M\xC5LEMETODE 82");
    // With the last argument set, the name is built from level 2 of the path down to the given
    // level; the level 1 group, PUNKT, is left out. Without it, the name is stored as given,
    // leading dot included.
    vSosiAddLevelAttr(list, ".M\xC5LEMETODE", 3, "82", 1, 1);
    vSosiAddLevelAttr(list, ".M\xC5LEMETODE", 3, "82", 1, 0);
    parse("....DYP 3");
    vSosiAddLevelAttr(list, "DYP", 4, "3", 1, 1);
    // Takes the path as an argument, so the current keyword path, still at DYP, plays no part in
    // the name.
    boSosiAddPathAttr(list, "GID", "GNR", "5", 1, 1);
    boSosiAddPathAttr(list, "", "GNR", "5", 1, 1);
    EXPECT_EQ(items(list), (Items{{"KVALITET.M\xC5LEMETODE", "82"},
                                  {".M\xC5LEMETODE", "82"},
                                  {"KVALITET.M\xC5LEMETODE.DYP", "3"},
                                  {"GID.GNR", "5"},
                                  {"GNR", "5"}}));
    vAttrListFree(list);
}
