// GeoCad binary files: header, records with kept fields, coordinates, feature codes,
// lines with their arcs, points with their attributes, the scan, and files that are cut
// short or hold nonsense.
#include "formats/survey/geocad/geocad.h"

#include <cmath>
#include <sys/wait.h>

#include <cstdlib>
#include <map>

#include "base/msg.h"
#include "base/ui/msgbox.h"
#include "core/filter.h"
#include "formats/survey/kof/kof.h"
#include "platform/hv2gr/model.h"
#include "platform/win/testing.h"
#include "survey_test_util.h"

using namespace survey_test;

namespace {

// Gives the low bytes of v, lowest first: le(267, 2) is 0B 01. Callers cast negative numbers to
// uint32_t beforehand, so the bytes are two's complement; -32400 in two bytes is 0x8170, written
// 70 81. Bits above the asked count are dropped.
std::string le(uint32_t v, int bytes) {
    std::string s;
    for (int i = 0; i < bytes; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
}

// One body record: the fields given, packed in bit order behind their presence word.
struct Rec {
    // Keyed by bit number. The map iterates in ascending order, so the body comes out in bit order
    // whatever order a test calls the setters in, and setting a bit twice keeps the last bytes.
    std::map<int, std::string> fields;
    std::string lineText;  // written when set (the record's kind, given or kept, is 4)
    // The line text has no presence bit of its own, so this flag alone decides whether bytes()
    // appends it.
    bool hasLineText = false;

    // Every field setter ends here. The byte count is not checked against the bit, so a caller
    // must pass the width the reader expects, or each later field in the record shifts.
    Rec &raw(int bit, std::string bytes) {
        fields[bit] = std::move(bytes);
        return *this;
    }
    // Shorter codes are filled with blanks.
    Rec &code(std::string c) {
        // The resize also cuts: a code longer than four characters loses its tail, and "L1"
        // becomes "L1" with two blanks.
        c.resize(4, ' ');
        return raw(kGcCode, c);
    }
    Rec &kind(int k) { return raw(kGcKind, le(static_cast<uint32_t>(k), 2)); }
    // Positions, heights and radii are stored as whole millimetres in four bytes, so north(5000)
    // is a point 5 m north.
    Rec &north(int32_t mm) { return raw(kGcNorth, le(static_cast<uint32_t>(mm), 4)); }
    Rec &east(int32_t mm) { return raw(kGcEast, le(static_cast<uint32_t>(mm), 4)); }
    Rec &height(int32_t mm) { return raw(kGcHeight, le(static_cast<uint32_t>(mm), 4)); }
    Rec &radius(int32_t mm) { return raw(kGcRadius, le(static_cast<uint32_t>(mm), 4)); }
    // Sets the two coordinates and nothing else. A record made of at() alone leaves code, kind,
    // height and texts out of its presence word, which is how the tests exercise values kept from
    // the record before.
    Rec &at(int32_t eastMm, int32_t northMm) { return east(eastMm).north(northMm); }
    Rec &i16(int bit, int v) { return raw(bit, le(static_cast<uint32_t>(v), 2)); }
    Rec &i32(int bit, int32_t v) { return raw(bit, le(static_cast<uint32_t>(v), 4)); }
    Rec &u8(int bit, int v) { return raw(bit, le(static_cast<uint32_t>(v), 1)); }
    // An empty text still sets its presence bit and writes blanks, so text(14, "") clears a kept
    // value, while leaving the call out keeps it. Longer texts are cut to the field size.
    Rec &text(int bit, std::string t) {
        t.resize(kGeoCadTextSize, ' ');
        return raw(bit, t);
    }
    // Sets no kind. The caller must see to it that kind 4 is in force, given here or kept from an
    // earlier record, since nothing else in the record announces these bytes.
    Rec &line(std::string t) {
        t.resize(kGeoCadLineTextSize, ' ');
        lineText = t;
        hasLineText = true;
        return *this;
    }
    // Builds the presence word and the body in one pass so that they cannot disagree. With bits 6
    // and 7 set to the 16-bit values 1 and 2, the result is C0 00 00 00 followed by 01 00 02 00. A
    // record without fields is four zero bytes.
    std::string bytes() const {
        uint32_t presence = 0;
        std::string body;
        for (const auto &[bit, b] : fields) {
            presence |= 1u << bit;
            body += b;
        }
        return le(presence, 4) + body + (hasLineText ? lineText : "");
    }
};

// Builds the whole 1280-byte head: two records of 80 bytes and 14 blank ones. In the second record
// the system name starts at byte 0, the threshold at 30 and the addend at 43, 13 bytes each for
// the numbers, and byte 57 holds the decode flag.
std::string header(const std::string &cosys = "", const std::string &threshold = "",
                   const std::string &addend = "", bool decode = false) {
    std::string rec1 = "binaer version 5";
    rec1.resize(80, '\0');
    std::string rec2(80, '\0');
    rec2.replace(0, cosys.size(), cosys);
    // Replaces as many bytes as it puts in, so the record stays 80 long. Anything past 13
    // characters is dropped before it could spill into the addend at byte 43.
    rec2.replace(30, std::min<size_t>(threshold.size(), 13), threshold.substr(0, 13));
    rec2.replace(43, std::min<size_t>(addend.size(), 13), addend.substr(0, 13));
    rec2[57] = decode ? 'n' : ' ';
    return rec1 + rec2 + std::string(14 * 80, ' ');
}

// With the default head the threshold, addend and system name are left unset, so a test that gives
// only records gets its coordinates back as stored.
std::string file(const std::vector<Rec> &records, const std::string &head = header()) {
    std::string s = head;
    for (const Rec &r : records) s += r.bytes();
    return s;
}

// Opens, reads and closes the bytes as a .bnr file; the read's result.
int readGeoCad(Context &rd, const std::string &bytes) {
    // The checks on open and close do not stop the helper, so a test of a failing read still gets
    // its result. A close must succeed after a failed read too, and must leave no reader state on
    // the context.
    const std::string path = rd.path("in.bnr");
    writeFile(path, bytes);
    EXPECT_EQ(boGeoCadOpen(rd, path.c_str(), "", 0), 1);
    const int result = boGeoCadRead(rd);
    EXPECT_EQ(boGeoCadClose(rd), 1);
    EXPECT_EQ(rd->formatState, nullptr);
    return result;
}

// One entry per vertex. In the expectations below, 0 is a plain vertex, 1 one where an arc by
// radius starts, and 2 then 3 the start and middle vertices of a three-point arc, whose end vertex
// is free to start the next segment.
std::vector<int> types(const LiLine *line) {
    std::vector<int> out;
    for (LiElm *e = LiElmGetFirst(line); e; e = LiElmGetNext(line, e)) out.push_back(LiElmGetType(e));
    return out;
}

// The names of the point collection's attribute fields, in table order.
std::vector<std::string> pointFieldNames(ConverterContext *ctx) {
    // Starts past the fixed fields, so the result lists just the attribute columns that the read
    // added.
    ViFields *f = pViPFieldsGet(ctx->points);
    std::vector<std::string> out;
    for (int i = iViFieldsFixedCount(f); i < iViFieldsGetCount(f); ++i) out.push_back(sViFieldsGetFieldName(f, i));
    return out;
}

// Clears the shown messages before each test, because several tests count boxes from zero.
class GeoCad : public ::testing::Test {
protected:
    void SetUp() override { vMsgClearShown(); }
};

}  // namespace

// ---- Cross-check against the files the Python script writes ------------------------

// The script writes each .bnr and the .kof of what a reader must make of it, computed
// in Python; both read through our readers must agree on every coordinate and code.
TEST_F(GeoCad, ReadsWhatTheIndependentScriptExpects) {
    for (const char *name : {"survey", "plain"}) {
        SCOPED_TRACE(name);
        const std::string base = std::string(HV_TEST_FIXTURES) + "/geocad/" + name;
        Context rd(false);
        EXPECT_EQ(readGeoCad(rd, readFile(base + ".bnr")), 1);
        Context kof(false);
        const std::string kofPath = base + ".kof";
        ASSERT_EQ(boKofOpen(kof, kofPath.c_str(), "", 0), 1);
        ASSERT_EQ(boKofRead(kof), 1);
        boKofClose(kof);

        const auto got = all(rd->points);
        const auto want = all(kof->points);
        // A fatal check, because the loop below indexes both lists with the same i.
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < got.size(); ++i) {
            SCOPED_TRACE("point " + std::to_string(i));
            const Point3d &w = *pPoPointGetP(want[i]);
            const Point3d &g = *pPoPointGetP(got[i]);
            // Stored coordinates are whole millimetres, so a tolerance of a thousandth of one
            // absorbs rounding in the two readers' arithmetic and still fails on a point that is
            // off by a single unit.
            EXPECT_NEAR(g.x, w.x, 1e-6);
            EXPECT_NEAR(g.y, w.y, 1e-6);
            EXPECT_NEAR(g.z, w.z, 1e-6);
            EXPECT_EQ(pointField(rd, got[i], "S_FCODE"), pointField(kof, want[i], "S_FCODE"));
        }
        const auto gotLines = all(rd->lines);
        const auto wantLines = all(kof->lines);
        ASSERT_EQ(gotLines.size(), wantLines.size());
        for (size_t i = 0; i < gotLines.size(); ++i) {
            // For lines, codes and vertices are compared but not element types; arcs are covered
            // by the line tests further down.
            EXPECT_EQ(lineField(rd, gotLines[i], "S_FCODE"), lineField(kof, wantLines[i], "S_FCODE"));
            const auto g = vertices(gotLines[i]);
            const auto w = vertices(wantLines[i]);
            ASSERT_EQ(g.size(), w.size());
            for (size_t j = 0; j < g.size(); ++j) {
                EXPECT_NEAR(g[j].x, w[j].x, 1e-6);
                EXPECT_NEAR(g[j].y, w[j].y, 1e-6);
                EXPECT_NEAR(g[j].z, w[j].z, 1e-6);
            }
        }
    }
}

// The committed files are the script's output (skipped where python3 is missing).
TEST_F(GeoCad, CommittedFilesAreTheScriptsOutput) {
    Context tmp(false);
    const std::string dir = tmp.path("");
    const std::string script = std::string(HV_TEST_FIXTURES) + "/geocad/make_fixtures.py";
    const int status = std::system(("python3 '" + script + "' '" + dir + "' 2>&1").c_str());
    // std::system returns a wait status, not an exit code, so it has to be unpacked first. 127 is
    // the shell's code for a command it cannot find; any other failure of the script falls through
    // to the check below and fails the test.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 127) GTEST_SKIP() << "no python3";
    ASSERT_EQ(status, 0);
    for (const char *name : {"survey.bnr", "survey.kof", "plain.bnr", "plain.kof"}) {
        EXPECT_EQ(readFile(tmp.path(name)), readFile(std::string(HV_TEST_FIXTURES) + "/geocad/" + name))
            << name;
    }
}

// ---- Header ---------------------------------------------------------------------------

TEST_F(GeoCad, BadHeadersShowTheirBoxAndReadNothing) {
    // Each variant damages the head in one place and keeps the rest whole. The replacements are as
    // long as what they replace, so the version cases fail on the name and not on the length, and
    // the last case keeps 1279 of the 1280 bytes.
    std::string otherVersion = header();
    otherVersion.replace(0, 16, "binaer version 4");
    std::string noName = header();
    // This name is 17 characters long and must be shown in full. The 16-character name of the
    // other case is expected with one more blank in front of it.
    noName.replace(0, 17, "GEOCAD BINARY V4X");
    const struct {
        const char *what;
        std::string bytes;
        const char *box;
    } cases[] = {
        {"other version", otherVersion + Rec().kind(1).bytes(), "Not able to read version:  binaer version 4"},
        {"17 bytes shown", noName, "Not able to read version: GEOCAD BINARY V4X"},
        {"empty file", "", "Unexpected end of file"},
        {"short first record", std::string("binaer version 5"), "Unexpected end of file"},
        {"header one byte short", header().substr(0, 1279), "Unexpected end of file"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The fixture clears once per test, but the box is counted per case, so it is cleared here
        // again.
        vMsgClearShown();
        Context rd(false);
        EXPECT_EQ(readGeoCad(rd, c.bytes), 0);
        ASSERT_EQ(iMsgShownCount(), 1);
        EXPECT_EQ(strMsgShown(), c.box);
        EXPECT_EQ(iMsgShownKind(), kMsgError);
        EXPECT_TRUE(all(rd->points).empty());
    }
}

// A file of its head alone holds no objects: the read succeeds and says nothing.
TEST_F(GeoCad, HeadOnlyHoldsNoObjects) {
    Context rd(false);
    EXPECT_EQ(readGeoCad(rd, readFile(surveyFixture("geocad/header_only.bnr"))), 1);
    EXPECT_EQ(iPoPointsGetCount(rd->points) + iLiLinesGetCount(rd->lines), 0);
    EXPECT_TRUE(g_errors.empty()) << saidSoFar();
}

TEST_F(GeoCad, CoordinateSystemNamesSetTheirCode) {
    // The expected codes follow the zone: EUREF89 UTM gives zone - 10 (32 gives 22), ED50 UTM
    // gives the zone itself (31 gives 31) and NTM gives 200 + zone (5 gives 205). A zone with a
    // leading zero, lower case, or a zone outside a family's range leaves the variable unset, and
    // the read still succeeds.
    const struct {
        const char *name;
        const char *code;  // "" when SOSI.COSYS stays unset
    } cases[] = {
        {"NE UTM32 EUREF89", "22"}, {"NE UTM37 EUREF89", "27"}, {"NE UTM31 ED50", "31"},
        {"NE UTM37 ED50", "37"},    {"NE NTM5 EUREF89", "205"}, {"NE NTM10 EUREF89", "210"},
        {"NE NTM30 EUREF89", "230"}, {"NE UTM33 EUREF89   ", "23"},  // trailing blanks go
        {"NE DKTM1 EUREF89", ""},   {"YX Lokal", ""},           {"NE KP2000B", ""},
        {"NE NTM05 EUREF89", ""},   {"ne utm32 euref89", ""},   {"NE UTM31 EUREF89", ""},
        {"NE UTM38 ED50", ""},      {"", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Context rd(false);
        EXPECT_EQ(readGeoCad(rd, header(c.name)), 1);
        EXPECT_STREQ(sCnvGetEnv(rd, "SOSI.COSYS"), c.code);
    }
    // A name that fills the record up to the numbers is not cut off at them.
    EXPECT_STREQ(sGeoCadCoordSysToSosi("NE UTM32 EUREF89", 16), "EUR89 32");
    // Just the first 16 characters count, so the x after them does not spoil the match. In the
    // header the threshold may follow the name directly in the same way.
    EXPECT_STREQ(sGeoCadCoordSysToSosi("NE UTM32 EUREF89x", 16), "EUR89 32");
}

// ---- Records, coordinates, attributes ----------------------------------------------------

TEST_F(GeoCad, KeptFieldsCoordinatesAndEdgeValues) {
    // The size fields come out as the stored number + 32500 in 16 bits: -32400 gives 100, 0 gives
    // 32500 and 267 gives 32767, the largest that fits. A sum of 0, from -32500, means not set and
    // gives an empty value.
    Context rd(false);
    std::vector<Rec> recs;
    recs.push_back(Rec().code("RAMM").kind(7).at(1000, 100000000).height(2500)   // at threshold
                       .text(14, "T1").text(16, "T3 ").i16(kGcSymbolSize, -32400).i16(kGcTextSize, 267));
    // The threshold is 100000 m. The first point lies exactly on it and stays as it is; this one
    // is 1 mm above, so 6000000 is added and gives 6100000.001. Height, code and texts come from
    // the first record.
    recs.push_back(Rec().at(2000, 100000001));  // above: the addend; the rest kept
    // 268 + 32500 is 32768, one past the 16-bit range, and is expected as -32768. The blank text
    // empties GC_TXT1, while GC_TXT3, not given here, keeps its value.
    recs.push_back(Rec().at(-3000, -1).i16(kGcSymbolSize, 0).i16(kGcTextSize, 268).text(14, ""));
    // No coordinates are given, yet the kept kind 7 still makes a point of this record, so four
    // points are expected. -32768 + 32500 gives -268.
    recs.push_back(Rec().i16(kGcSymbolSize, -32500).i16(kGcTextSize, -32768));
    ASSERT_EQ(readGeoCad(rd, file(recs, header("", "100000", "6000000"))), 1);
    const auto pts = all(rd->points);
    ASSERT_EQ(pts.size(), 4u);
    expectPoint(*pPoPointGetP(pts[0]), 1.0, 100000.0, 2.5);
    expectPoint(*pPoPointGetP(pts[1]), 2.0, 6100000.001, 2.5);
    expectPoint(*pPoPointGetP(pts[2]), -3.0, -0.001, 2.5);
    const struct {
        size_t point;
        const char *name;
        const char *value;
    } fields[] = {
        {0, "S_FCODE", "RAMM"}, {0, "GC_TXT1", "T1"},     {0, "GC_TXT3", "T3"},
        {0, "GC_SSIZE", "100"}, {0, "GC_TSIZE", "32767"}, {1, "S_FCODE", "RAMM"},
        {1, "GC_TXT1", "T1"},   {1, "GC_SSIZE", "100"},   {2, "GC_SSIZE", "32500"},
        {2, "GC_TSIZE", "-32768"}, {2, "GC_TXT1", ""},    {2, "GC_TXT3", "T3"},
        {3, "GC_SSIZE", ""},    {3, "GC_TSIZE", "-268"},
    };
    for (const auto &f : fields)
        EXPECT_EQ(pointField(rd, pts[f.point], f.name), f.value) << f.point << " " << f.name;
}

TEST_F(GeoCad, AttributesComeInTheirOrderAndOnlyWhenSet) {
    Context rd(false);
    Rec full;
    full.code("RAMM").kind(4).at(1, 1).i16(6, 1).i16(7, -32499).i16(8, 3).i16(9, -32496).i16(10, 5).i16(11, 6)
        .i32(12, 7).i32(13, 8).text(14, "a").text(15, "b").text(16, "c").i16(17, 9).u8(18, 10).u8(19, 11)
        .u8(20, 12).u8(21, 13).u8(22, 255).line("line text  ");
    // Holds every field of the full record but the line text, each at its unset value: 0 for most,
    // -32500 for bits 7 and 9, where that number stands for zero.
    Rec none;
    none.code("BORD").kind(7).i16(6, 0).i16(7, -32500).i16(8, 0).i16(9, -32500).i16(10, 0).i16(11, 0).i32(12, 0)
        .i32(13, 0).text(14, "").text(15, "").text(16, "").i16(17, 0).u8(18, 0).u8(19, 0).u8(20, 0).u8(21, 0).u8(22, 0);
    // The empty record goes first on purpose: if an unset value created a column, the order of the
    // names below would change. GC_LTEXT comes before GC_SDIR although the line text is the last
    // thing in a record, so columns do not follow the file's byte order.
    ASSERT_EQ(readGeoCad(rd, file({none, full})), 1);
    // The first point sets nothing but its code; the second adds the fields in order.
    EXPECT_EQ(pointFieldNames(rd),
              (std::vector<std::string>{"S_FCODE", "GC_TXT1", "GC_TXT2", "GC_TXT3", "GC_LTEXT", "GC_SDIR",
                                        "GC_SSIZE", "GC_TDIR", "GC_TSIZE", "GC_NREL", "GC_EREL", "GC_ACC",
                                        "GC_DB", "GC_COL", "GC_LTYPE", "GC_LTHICK", "GC_MFIND", "GC_HSYS",
                                        "GC_FONT"}));
    const auto pts = all(rd->points);
    ASSERT_EQ(pts.size(), 2u);
    EXPECT_EQ(pointField(rd, pts[1], "GC_LTEXT"), "line text");
    EXPECT_EQ(pointField(rd, pts[1], "GC_TSIZE"), "4");
    // One-byte fields are unsigned; read as signed, 255 would come out as -1.
    EXPECT_EQ(pointField(rd, pts[1], "GC_FONT"), "255");
    // Label offsets: hundredths doubled, and a one-blank label.
    EXPECT_DOUBLE_EQ(hvPointLabelDy(pts[1]), 0.1);
    // Bit 11 holds 6, and 6 / 100 * 2 is 0.12; bit 10 holds 5 and gives the 0.1 above. The point
    // whose offsets are both 0 has an empty label.
    EXPECT_DOUBLE_EQ(hvPointLabelDx(pts[1]), 0.12);
    EXPECT_EQ(hvLabel(pts[1]), " ");
    EXPECT_EQ(hvLabel(pts[0]), "");
}

TEST_F(GeoCad, KindFourCarriesItsLineTextAlsoWhenKept) {
    Context rd(false);
    // The second text is 11 bytes with a zero byte after "second", and the value must end there.
    // The third record changes the kind, so it carries no line text and must not inherit the
    // earlier one.
    ASSERT_EQ(readGeoCad(rd, file({Rec().code("RAMM").kind(4).at(1, 1).line("first"),
                                   Rec().at(2, 2).line(std::string("second\0junk", 11)),  // the kind kept
                                   Rec().kind(7).at(3, 3)})),
              1);
    const auto pts = all(rd->points);
    ASSERT_EQ(pts.size(), 3u);
    EXPECT_EQ(pointField(rd, pts[0], "GC_LTEXT"), "first");
    EXPECT_EQ(pointField(rd, pts[1], "GC_LTEXT"), "second");
    EXPECT_EQ(pointField(rd, pts[2], "GC_LTEXT"), "");
    // Also shows that the reader consumed both line texts in full: had it left bytes behind, this
    // record's presence word would have been read from the wrong place.
    expectPoint(*pPoPointGetP(pts[2]), 0.003, 0.003, 0);
}

// A first character that gets decoded becomes its character number less 32, in decimal: J is 74
// and gives 42, so J12A becomes 4212A, and R in RAMN gives 50. RAMM, SpKo and offs stay as they
// are, as does a first byte above 0x7F.
TEST(GeoCadCode, DecodingRules) {
    const struct {
        // Four raw bytes, not a C string: some cases hold zero bytes, at which the code ends, so
        // "A", a zero byte and "BC" give just 33. Blanks at either end are dropped with decoding
        // on or off.
        const char *bytes;
        bool decode;
        const char *code;
    } cases[] = {
        {"J12A", true, "4212A"}, {"!12A", true, "112A"},  {"RAMM", true, "RAMM"},
        {"SpKo", true, "SpKo"},  {" S34", true, "S34"},   {"offs", true, "offs"},
        {"*0AB", true, "100AB"}, {"  12", true, "12"},    {"A\0BC", true, "33"},
        {"\x7f" "abc", true, "95abc"}, {"\x80" "ABC", true, "\x80" "ABC"},
        {"    ", true, ""},      {"\0\0\0\0", true, ""},  {"J12A", false, "J12A"},
        {" S3 ", false, "S3"},   {"AB\0C", false, "AB"},  {"RAMN", true, "50AMN"},
    };
    for (const auto &c : cases) EXPECT_EQ(strGeoCadDecodeCode(c.bytes, c.decode), c.code) << c.bytes;
}

// ---- Lines ------------------------------------------------------------------------------

TEST_F(GeoCad, LinesWithRadiusAndThreePointArcs) {
    // Each case is one file that must give exactly one line. Coordinates are in millimetres, and a
    // record without a kind continues with the kind before it, so a kind 3 followed by bare
    // records is a run of arc vertices.
    const struct {
        const char *what;
        std::vector<Rec> recs;
        // In the run of four kind 3 vertices with radius 0, vertices 1 to 3 form one arc and 3 to
        // 5 the next, hence 0, 2, 3, 2, 3, 0: the end of an arc starts the following one.
        std::vector<int> types;  // of the one line's elements
        // True where a kind 9 record ends the line on its first position. That last vertex is then
        // dropped, so five records give four elements and a closed line; without a kind 9 the same
        // position twice stays an open line.
        bool closed;
        // Counted apart from the vertices: a closing vertex dropped from the line still gives its
        // point, a kind 7 record adds a point but no vertex, and a kind 5 record adds neither.
        size_t points;
    } cases[] = {
        {"radius arc on the third segment",
         {Rec().code("L1").kind(1).at(0, 0), Rec().at(10000, 0), Rec().kind(3).radius(5000).at(10000, 5000),
          Rec().kind(1).at(5000, 10000), Rec().kind(9).at(0, 10000)},
         {0, 0, 1, 0, 0}, false, 5},
        {"closing check at the end",
         {Rec().code("L1").kind(1).at(0, 0), Rec().at(10000, 0), Rec().kind(3).radius(-5000).at(10000, 5000),
          Rec().kind(1).at(5000, 10000), Rec().kind(9).at(0, 0)},
         {0, 0, 1, 0}, true, 5},
        {"three-point arc from the second vertex",
         {Rec().code("L1").kind(1).at(0, 0), Rec().kind(3).at(1000, 0), Rec().at(2000, 1000), Rec().kind(1).at(3000, 0)},
         {0, 2, 3, 0}, false, 4},
        {"a run of four radius-0 vertices: arcs end to end, never overlapping",
         {Rec().code("L1").kind(1).at(0, 0), Rec().kind(3).at(1000, 0), Rec().at(2000, 1000), Rec().at(3000, 0),
          Rec().at(4000, 1000), Rec().kind(1).at(5000, 0)},
         {0, 2, 3, 2, 3, 0}, false, 6},
        {"a point-only record breaks the arc chain",
         {Rec().code("L1").kind(1).at(0, 0), Rec().kind(3).radius(5000).at(1000, 0), Rec().kind(7).at(7, 7),
          Rec().kind(1).at(2000, 0)},
         {0, 0, 0}, false, 4},
        {"a line start without a vertex",
         {Rec().code("L5").kind(5).at(9, 9).text(14, "start"), Rec().kind(1).at(0, 0), Rec().kind(2).at(1000, 0),
          Rec().kind(6).at(2000, 0), Rec().kind(9).at(3000, 0)},
         {0, 0, 0, 0}, false, 4},
        {"a kind 5 inside the line adds nothing",
         {Rec().code("L1").kind(1).at(0, 0), Rec().kind(5).at(9, 9), Rec().kind(1).at(1000, 0)},
         {0, 0}, false, 2},
        {"open at the end of the file: no closing check",
         {Rec().code("L1").kind(1).at(0, 0), Rec().at(1000, 0), Rec().at(1000, 1000), Rec().at(0, 0)},
         {0, 0, 0, 0}, false, 4},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        vMsgClearShown();
        Context rd(false);
        ASSERT_EQ(readGeoCad(rd, file(c.recs)), 1);
        const auto lines = all(rd->lines);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(types(lines[0]), c.types);
        EXPECT_EQ(boLiLineIsPolygon(lines[0]) != 0, c.closed);
        EXPECT_EQ(all(rd->points).size(), c.points);
        // Line ids start at 1 however many points the file gives.
        EXPECT_EQ(lLiLineGetID(lines[0]), 1);
    }
}

TEST_F(GeoCad, RadiusArcsGetTheRadiusInMetres) {
    Context rd(false);
    ASSERT_EQ(readGeoCad(rd, file({Rec().code("L1").kind(1).at(0, 0), Rec().kind(3).radius(-5000).at(10000, 0),
                                   Rec().kind(9).at(10000, 10000)})),
              1);
    LiLine *line = LiLinesGetFirst(rd->lines);
    double radius = 0;
    // Starts at a value the call would not give, so the 0 expected below proves that it was
    // written.
    int large = -1;
    // The arc belongs to the vertex it starts from, here the second one, and not to the vertex
    // where it ends.
    ASSERT_EQ(boLiElmGet2pArc(line, LiElmGetNext(line, LiElmGetFirst(line)), &radius, &large), 1);
    EXPECT_EQ(radius, -5.0);
    EXPECT_EQ(large, 0);
}

TEST_F(GeoCad, LineAttributesAndEndsWithoutALine) {
    Context rd(false);
    // The kind 5 record fixes the line's code and texts, so the V1 vertex after it does not change
    // them. Its own record makes no point, which is why six records give five points.
    ASSERT_EQ(readGeoCad(rd, file({Rec().code("P1").kind(9).at(1, 1),  // no line open: a point
                                   Rec().code("L5").kind(5).text(14, "start").text(15, "two"),
                                   Rec().code("V1").kind(1).text(14, "vertex").at(0, 0),
                                   Rec().kind(9).at(0, 1000),
                                   Rec().code("L1").kind(1).text(14, "").at(5, 5), Rec().kind(9).at(6, 6)})),
              1);
    const auto lines = all(rd->lines);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lineField(rd, lines[0], "S_FCODE"), "L5");
    EXPECT_EQ(lineField(rd, lines[0], "GC_TXT1"), "start");
    EXPECT_EQ(lineField(rd, lines[0], "GC_TXT2"), "two");
    EXPECT_EQ(vertices(lines[0]).size(), 2u);
    // A line opened by a vertex carries its code only.
    EXPECT_EQ(lineField(rd, lines[1], "S_FCODE"), "L1");
    // The text "two" was never cleared and is still in force when L1 opens, so an empty value here
    // shows that kept fields do not leak onto such a line.
    EXPECT_EQ(lineField(rd, lines[1], "GC_TXT2"), "");
    EXPECT_EQ(all(rd->points).size(), 5u);
}

TEST_F(GeoCad, TheFilterRejectsAWholeLineButNotItsPoints) {
    Context rd(false);
    // Must come before the read, since the filter is applied while lines are made. The record that
    // opens a line decides: the first line goes although its middle vertex is L2, and the second
    // stays although its middle vertex is L1.
    dropCode(rd, kKindLine, "L1");
    ASSERT_EQ(readGeoCad(rd, file({Rec().code("L1").kind(1).at(0, 0), Rec().code("L2").at(1, 0),
                                   Rec().kind(9).at(2, 0), Rec().code("L2").kind(1).at(0, 5),
                                   Rec().code("L1").at(1, 5), Rec().kind(9).at(2, 5)})),
              1);
    const auto lines = all(rd->lines);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lineField(rd, lines[0], "S_FCODE"), "L2");
    EXPECT_EQ(vertices(lines[0]).size(), 3u);
    EXPECT_EQ(all(rd->points).size(), 6u);
}

// Uses the window layer's test fixture in place of the one above, because this test looks at real
// message box calls and not at the recorded messages.
class GeoCadBox : public win::testing::LayerTest {};

TEST_F(GeoCadBox, EllipsesAndSplinesAreToldInOneBox) {
    // Takes the current message sink away and remembers it, so that messages go to the installed
    // box function; it is put back at the end for the tests that follow.
    const MsgSink before = pMsgSetSink(nullptr);
    vMsgBoxInstall();
    const std::string ellipses = "Ellipser funnet i filen. Disse er konvertert til rettlinjer.";
    const std::string splines = "Splines funnet i filen. Disse er konvertert til rettlinjer.";
    // Kind 6 counts as an ellipse and kind 2 as a spline. Each is told once however often it
    // occurs, and the ellipse sentence ends in a line break even when no spline sentence follows.
    const struct {
        std::vector<Rec> recs;
        std::string text;  // "" when no box
    } cases[] = {
        {{Rec().code("L1").kind(2).at(0, 0), Rec().kind(6).at(1, 1), Rec().kind(2).at(2, 2)}, ellipses + "\n" + splines},
        {{Rec().code("L1").kind(6).at(0, 0)}, ellipses + "\n"},
        {{Rec().code("L1").kind(2).at(0, 0)}, splines},
        {{Rec().code("L1").kind(1).at(0, 0)}, ""},
    };
    for (const auto &c : cases) {
        win::clearMessageBoxes();
        Context rd(false);
        ASSERT_EQ(readGeoCad(rd, file(c.recs)), 1);
        if (c.text.empty()) {
            EXPECT_TRUE(win::messageBoxes().empty());
            continue;
        }
        ASSERT_EQ(win::messageBoxes().size(), 1u);
        EXPECT_EQ(win::messageBoxes()[0].text, c.text);
        // Masks out the icon bits, as the style may hold button flags as well.
        EXPECT_EQ(win::messageBoxes()[0].style & MB_ICONINFORMATION, static_cast<UINT>(MB_ICONINFORMATION));
    }
    pMsgSetSink(before);
}

// ---- Scan -------------------------------------------------------------------------------

TEST_F(GeoCad, ScanRecordsPointValuesAndTheRecordsThatOpenLines) {
    Context rd(false);
    // The scan puts its values here, so the catalogue has to be in place before the call.
    rd->valueCatalogue = pValCatNew();
    const std::string path = rd.path("scan.bnr");
    writeFile(path, file({Rec().code("P1").kind(7).at(1, 1).i32(12, 15).text(14, "pt"),
                          Rec().code("L5").kind(5).text(14, "start"),
                          Rec().code("P4").kind(4).text(14, "inside").line("lt"),  // before any vertex
                          Rec().code("V1").kind(1).text(14, "vertex"),
                          Rec().code("V2").kind(9).text(14, "end"),
                          Rec().code("L9").kind(1).text(14, "opener")}));
    // Takes the path itself, without an open before it.
    ASSERT_EQ(boGeoCadScanAttributes(rd, path.c_str(), 0, nullptr), 1);
    const auto values = [&](const char *name, int kind) { return catalogueValues(rd, name, kind); };
    using V = std::vector<std::string>;
    EXPECT_EQ(values("S_FCODE", kKindPoint), (V{"P1", "P4", "V1", "V2", "L9"}));
    EXPECT_EQ(values("GC_ACC", kKindPoint), (V{"15"}));
    EXPECT_EQ(values("GC_TXT1", kKindPoint), (V{"pt", "inside", "vertex", "end", "opener"}));
    EXPECT_EQ(values("GC_LTEXT", kKindPoint), (V{"lt"}));
    // L5 comes from the kind 5 record, P4 from the kind 4 record between it and the first vertex,
    // and L9 from the vertex that opens a line on its own. V1 and V2 fall inside an open line and
    // count for points alone.
    EXPECT_EQ(values("S_FCODE", kKindLine), (V{"L5", "P4", "L9"}));
    EXPECT_EQ(values("GC_TXT1", kKindLine), (V{"start", "inside", "opener"}));
    // The 15 from the first record is still kept when the lines open, but the scan does not record
    // it for them.
    EXPECT_EQ(values("GC_ACC", kKindLine), V{});
    // The scan reads its own file: a missing one or a bad header gives 0.
    EXPECT_EQ(boGeoCadScanAttributes(rd, rd.path("missing.bnr").c_str(), 0, nullptr), 0);
    writeFile(path, "binaer version 6");
    EXPECT_EQ(boGeoCadScanAttributes(rd, path.c_str(), 0, nullptr), 0);
}

// ---- Entries ----------------------------------------------------------------------------

TEST_F(GeoCad, EntriesReadOnlyAndOnlyWithAReader) {
    Context wr(true);
    const std::string path = wr.path("x.bnr");
    writeFile(path, header());
    // A context made for writing is refused, and since nothing was opened the close reports 0 as
    // well. The same holds below for a missing file, where a read without an open also gives 0.
    EXPECT_EQ(boGeoCadOpen(wr, path.c_str(), "", 0), 0);
    EXPECT_EQ(boGeoCadClose(wr), 0);
    Context rd(false);
    EXPECT_EQ(boGeoCadOpen(rd, rd.path("missing.bnr").c_str(), "", 0), 0);
    EXPECT_EQ(boGeoCadRead(rd), 0);
    EXPECT_EQ(boGeoCadClose(rd), 0);
    // The open does not read: a bad header is told by the read.
    writeFile(path, "nonsense");
    ASSERT_EQ(boGeoCadOpen(rd, path.c_str(), "", 0), 1);
    // Counts from the start of the test, so it also shows that the refused opens above brought up
    // no box.
    EXPECT_EQ(iMsgShownCount(), 0);
    EXPECT_EQ(boGeoCadRead(rd), 0);
    EXPECT_EQ(iMsgShownCount(), 1);
    EXPECT_EQ(boGeoCadClose(rd), 1);
}

TEST_F(GeoCad, ConvertsThroughTheImportRoad) {
    Context rd(false);
    const std::string path = std::string(HV_TEST_FIXTURES) + "/geocad/survey.bnr";
    ASSERT_EQ(boCnvChooseFormatByExtension(rd, path.c_str()), 1);
    // The format's id. The 22 expected for SOSI.COSYS below is a different number that happens to
    // be equal: it stands for the file's coordinate system.
    EXPECT_EQ(iCnvGetCurrentFormatID(rd), 22);
    ASSERT_EQ(boCnvFileOpen(rd, path.c_str(), "r", 0), 1);
    ASSERT_EQ(boCnvFileReadData(rd), 1);
    EXPECT_EQ(boCnvFileClose(rd), 1);
    EXPECT_EQ(all(rd->lines).size(), 2u);
    EXPECT_EQ(all(rd->points).size(), 16u);
    EXPECT_STREQ(sCnvGetEnv(rd, "SOSI.COSYS"), "22");
}

// ---- Bad input --------------------------------------------------------------------------

// A record that claims more bytes than the file holds ends the read, which keeps what
// came before and succeeds with one message naming the record's byte offset.
TEST_F(GeoCad, RecordsCutShortEndTheReadWithTheirOffset) {
    const std::string good = file({Rec().code("P1").kind(7).at(1, 1), Rec().at(2, 2)});
    const std::string cutRec = Rec().code("P2").kind(4).at(3, 3).text(14, "abc").line("text").bytes();
    const struct {
        const char *what;
        // The middle case is 4 bytes of presence word, 4 of code, 2 of kind, 4 of the first
        // coordinate and 3 of the second, 17 in all. The last case lacks a single byte.
        size_t keep;  // bytes of cutRec that are written
    } cases[] = {
        {"inside the presence word", 3},
        {"inside the fields", 4 + 4 + 2 + 4 + 3},
        {"inside the line text", cutRec.size() - 1},
    };
    // The cut record starts right behind the whole ones: 1280 for the head, 18 for the first
    // record and 12 for the second make 1310. The message names where the record starts, not where
    // the data ran out.
    const size_t offset = good.size();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Context rd(false);
        EXPECT_EQ(readGeoCad(rd, good + cutRec.substr(0, c.keep)), 1);
        ASSERT_EQ(g_errors.size(), 1u);
        EXPECT_NE(g_errors[0].find("GeoCad: " + rd.path("in.bnr") + ": the record at byte " +
                                   std::to_string(offset) + " claims more data"),
                  std::string::npos)
            << g_errors[0];
        // The cut record makes no point, even where its coordinates were complete and just the
        // line text was short.
        EXPECT_EQ(all(rd->points).size(), 2u);
    }
    // A whole record reads.
    Context rd(false);
    EXPECT_EQ(readGeoCad(rd, good + cutRec), 1);
    EXPECT_EQ(all(rd->points).size(), 3u);
    EXPECT_TRUE(g_errors.empty());
    // So does the scan.
    const std::string path = rd.path("cut.bnr");
    writeFile(path, good + cutRec.substr(0, 7));
    // Emptied so that the count below is the scan's own message.
    g_errors.clear();
    EXPECT_EQ(boGeoCadScanAttributes(rd, path.c_str(), 0, nullptr), 1);
    EXPECT_EQ(g_errors.size(), 1u);
    // Through the road the host gets the objects made before the cut, and one message
    // that also says what the header could not give.
    Context road(false);
    const std::string cut = road.path("cut.bnr");
    // Three faults in one file, to see them joined in a single message, the header's first. The
    // offset in it is 1280 + 18 + 12 + 14 = 1324, the last record being longer by its two bytes of
    // kind.
    writeFile(cut, file({Rec().code("L").kind(1).at(1, 1), Rec().at(2, 1), Rec().kind(9).at(3, 1)},
                        header("", "nan", "1e999")) +
                       cutRec.substr(0, 9));
    ASSERT_EQ(boCnvChooseFormatByID(road, 22), 1);
    ASSERT_EQ(boCnvFileOpen(road, cut.c_str(), "r", 0), 1);
    EXPECT_EQ(boCnvFileReadData(road), 1);
    EXPECT_EQ(boCnvFileClose(road), 1);
    EXPECT_EQ(all(road->points).size(), 3u);
    EXPECT_EQ(all(road->lines).size(), 1u);
    ASSERT_EQ(g_errors.size(), 1u);
    EXPECT_EQ(g_errors[0], "GeoCad: " + cut +
                               ": the header's north threshold is not a finite number; 0 is used; the header's "
                               "north addend is not a finite number; 0 is used; the record at byte 1324 claims "
                               "more data than the file holds; reading stopped there and what was read before it "
                               "is kept (the log has the details)");
}

// The decimal fields of the header are read within their 13 bytes, and a value that is
// no finite number counts as 0, said in the read's message.
TEST_F(GeoCad, HeaderNumbersStayInTheirFields) {
    // The point lies at 5 m, so with threshold 4 and addend 10 it moves to 15. In the 13-digit
    // case the zeros touch the addend's 9: read apart they give 5 + 9 = 14, while a number running
    // on into the next field would be 9, and the point would stay at 5.
    const struct {
        const char *what;
        std::string threshold, addend;
        // An unusable threshold counts as 0, which 5 m still exceeds, so the addend applies and
        // gives 15; an unusable addend adds nothing and leaves 5.
        double y;  // of a point stored at 5 m north
        bool logged;
    } cases[] = {
        {"plain", "4", "10", 15, false},
        {"13 digits touch the addend's field", "0000000000000", "9", 14, false},
        {"exponent", "4e0", "1e1", 15, false},
        {"too large", "1e999", "10", 15, true},
        {"not a number", "nan", "10", 15, true},
        {"infinite addend", "4", "inf", 5, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Context rd(false, true);
        ASSERT_EQ(readGeoCad(rd, file({Rec().code("P1").kind(7).at(0, 5000)}, header("", c.threshold, c.addend))), 1);
        EXPECT_NEAR(dPoPointGetY(PoPointsGetFirst(rd->points)), c.y, 1e-9);
        // Compared both ways, so a message for a good header fails the test just as a missing one
        // for a bad header does.
        EXPECT_EQ(said("is not a finite number; 0 is used"), c.logged);
    }
}
