// What the HLV reader cannot take as the file has it, and what the writer cannot give:
// numbers that are no numbers, named layers, files cut short or with a tail, empty
// files; each read or write says it in one message.
#include "hlv_fixture.h"

#include <cmath>
#include <fstream>

using namespace hlvtest;

namespace {

// The vertices of every line of the collection, "x y z" each, lines separated by "|".
std::string vertices(LiLines *lines) {
    std::string out;
    for (LiLine *l = LiLinesGetFirst(lines); l; l = LiLinesGetNext(lines, l)) {
        if (!out.empty()) out += "|";
        bool first = true;
        for (LiElm *e = LiElmGetFirst(l); e; e = LiElmGetNext(l, e)) {
            Point3d p{};
            vLiElmGetP(l, e, &p);
            char text[200];
            std::snprintf(text, sizeof text, "%s%.17g %.17g %.17g", first ? "" : ",", p.x, p.y, p.z);
            out += text;
            first = false;
        }
    }
    return out;
}

std::string allErrors() {
    std::string out;
    for (const std::string &e : errors) out += e + "\n";
    return out;
}

std::string fixtureText(const std::string &name) {
    return readFile(fixture(name));
}

}  // namespace

// Vertex lines of a line object: exponents and tabs are numbers and blanks; a comma,
// nan, inf, a number beyond a double, a cut line or a NUL byte make the vertex no vertex,
// left out and said; an empty line holds nothing. A 3D vertex without a height that
// reads keeps its place without one.
TEST_F(HlvTest, VertexNumbersTable) {
    struct Case {
        const char *what;
        const char *block;
        std::string line;
        const char *want;     // the vertices; N: no height (a 2D line's)
        const char *message;  // "" for none
    } cases[] = {
        {"exponent", "/XY", "5.970105e5 6.64302025e6", "1 2 N,597010.5 6643020.25 N", ""},
        {"tab", "/XY", "597010.5\t6643020.25", "1 2 N,597010.5 6643020.25 N", ""},
        {"26 digits", "/XY", "12345678901234567890123456 5", "1 2 N,1.2345678901234568e+25 5 N", ""},
        {"empty line", "/XY", "", "1 2 N", ""},
        {"decimal comma", "/XY", "597010,5 6643020,25", "1 2 N", "1 vertex left out"},
        {"nan", "/XY", "nan 6643020", "1 2 N", "1 vertex left out"},
        {"inf", "/XY", "5 inf", "1 2 N", "1 vertex left out"},
        {"beyond a double", "/XY", "1e999 5", "1 2 N", "1 vertex left out"},
        {"cut after x", "/XY", "597010.5", "1 2 N", "1 vertex left out"},
        {"NUL inside y", "/XY", std::string("5970 66\0" "43", 10), "1 2 N", "1 vertex left out"},
        {"words", "/XY", "abc def", "1 2 N", "1 vertex left out"},
        {"3D without height", "/XYZ", "3 4", "1 2 0,3 4 -99999", "1 height that is no number read as none"},
        {"3D height no number", "/XYZ", "3 4 5,5", "1 2 0,3 4 -99999", "1 height that is no number read as none"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        errors.clear();
        writeFile(path("v.hlv"), crlf({"[HLVFILE_ASCII]", "[L_]", "[+L_]", ":L 1", c.block, "1 2 0", c.line,
                                       "[END]"}));
        int ok = 0;
        ConverterContext *ctx = readFileCtx(path("v.hlv"), &ok);
        EXPECT_EQ(ok, 1);
        std::string want = c.want;
        for (size_t n; (n = want.find('N')) != std::string::npos;) want.replace(n, 1, "-99999");
        EXPECT_EQ(vertices(ctx->lines), want);
        if (c.message[0]) {
            ASSERT_EQ(errors.size(), 1u) << allErrors();
            EXPECT_NE(errors[0].find(c.message), std::string::npos) << errors[0];
            EXPECT_NE(errors[0].find("(first at line 7)"), std::string::npos) << errors[0];
        } else {
            EXPECT_TRUE(errors.empty()) << allErrors();
        }
        pCnvFree(ctx);
    }
}

// Points, texts and keys: a position that is no number leaves its object out, a key
// value that is no number is not taken, and a text without a string is not made up.
TEST_F(HlvTest, PositionsAndValuesThatAreNoNumbers) {
    writeFile(path("p.hlv"),
              crlf({"[HLVFILE_ASCII]", "[P_]", "[T_]", "[+P_]", ":P 1", "/XYZ", "5 nan 1", ":P 2", "_rot abc", "/XY",
                    "7 8", ":P 3", "/XYZ", "9 10 11", "[+T_]", ":T 4", "/XYZ", "1 1 0", "[END]"}));
    int ok = 0;
    ConverterContext *ctx = readFileCtx(path("p.hlv"), &ok);
    EXPECT_EQ(ok, 1);
    ASSERT_EQ(iPoPointsGetCount(ctx->points), 2);
    PoPoint *second = PoPointsGetFirst(ctx->points);
    EXPECT_EQ(pPoPointGetP(second)->z, kHv2grNoHeight);  // two numbers: a position without height
    EXPECT_EQ(dPoPointGetRotation(second), 0);
    EXPECT_EQ(iTeTextsGetCount(ctx->texts), 0);
    ASSERT_EQ(errors.size(), 1u) << allErrors();
    EXPECT_NE(errors[0].find("1 object left out: its coordinates could not be read (first at line 7)"),
              std::string::npos)
        << errors[0];
    EXPECT_NE(errors[0].find("1 text without a string left out (first at object 4, line 16"), std::string::npos)
        << errors[0];
    EXPECT_NE(errors[0].find("1 value that is no number not taken (first at line 9)"), std::string::npos)
        << errors[0];
    pCnvFree(ctx);
}

// The reviewers' files: exponent, tab and numbers of 309 digits read whole; a decimal
// comma is said, the rest of the file read.
TEST_F(HlvTest, NumberFixtures) {
    struct Case {
        const char *file;
        int lines, points;
        const char *firstVertex;
        const char *message;
    } cases[] = {
        {"exp_notation.hlv", 2, 2, "597010.5 6643020.25", ""},
        {"tab_sep.hlv", 2, 2, "597010.5 6643020.25", ""},
        {"comma_dec.hlv", 2, 2, "597060 6643020.25", "1 vertex left out"},
        {"bigcoord.hlv", 2, 2, "597010.5 6643020.25", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        errors.clear();
        int ok = 0;
        ConverterContext *ctx = readFileCtx(fixture(c.file), &ok);
        EXPECT_EQ(ok, 1);
        EXPECT_EQ(iLiLinesGetCount(ctx->lines), c.lines);
        EXPECT_EQ(iPoPointsGetCount(ctx->points), c.points);
        EXPECT_EQ(iYgPolygonsGetCount(ctx->polygons), 1);
        EXPECT_EQ(iTeTextsGetCount(ctx->texts), 1);
        EXPECT_EQ(iTrNetsGetCount(ctx->trNets), 1);
        EXPECT_EQ(vertices(ctx->lines).find(std::string(c.firstVertex) + " 12.5"), 0u) << vertices(ctx->lines);
        if (c.message[0]) {
            ASSERT_EQ(errors.size(), 1u) << allErrors();
            EXPECT_NE(errors[0].find(c.message), std::string::npos) << errors[0];
        } else {
            EXPECT_TRUE(errors.empty()) << allErrors();
        }
        pCnvFree(ctx);
    }
    // Numbers beyond 32 bits read as they are written.
    ConverterContext *ctx = readFileCtx(fixture("bigcoord.hlv"));
    PoPoint *first = PoPointsGetFirst(ctx->points);
    EXPECT_EQ(dPoPointGetY(first), 1e308);
    EXPECT_DOUBLE_EQ(dPoPointGetX(PoPointsGetNext(ctx->points, first)), 99999999999.999);
    pCnvFree(ctx);
}

// Layers with names are read with the others of their kind, and their names said; a
// section of raw text lines is said, not read.
TEST_F(HlvTest, EveryLayerIsRead) {
    struct Case {
        std::string file;
        int lines, points;
        const char *message;
    } cases[] = {
        {fixture("named_layers.hlv"), 2, 1, "the objects of the layers veg, punkter are read"},
        {fixture("named_roads.hlv"), 2, 2, "the objects of the layers roads are read"},
        {fixture("old_dialect.hlv"), 2, 2, "the layers notes hold lines of text without objects"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        errors.clear();
        int ok = 0;
        ConverterContext *ctx = readFileCtx(c.file, &ok);
        EXPECT_EQ(ok, 1);
        EXPECT_EQ(iLiLinesGetCount(ctx->lines), c.lines);
        EXPECT_EQ(iPoPointsGetCount(ctx->points), c.points);
        ASSERT_EQ(errors.size(), 1u) << allErrors();
        EXPECT_NE(errors[0].find(c.message), std::string::npos) << errors[0];
        pCnvFree(ctx);
    }
    // The old dialect's text layer too.
    ConverterContext *ctx = readFileCtx(fixture("old_dialect.hlv"));
    EXPECT_EQ(iTeTextsGetCount(ctx->texts), 1);
    pCnvFree(ctx);
}

// A file without its end line, or with bytes after it, keeps what it holds and says so;
// an empty file, and a head without objects, hold no objects; another format's file is
// refused with the reason.
TEST_F(HlvTest, EndsAndEmptyFiles) {
    const std::string whole = fixtureText("exp_notation.hlv");
    const size_t end = whole.find("[END]");
    ASSERT_NE(end, std::string::npos);
    struct Case {
        const char *what;
        std::string text;
        int opened, lines;
        const char *message;  // "" for none
    } cases[] = {
        {"no end line", whole.substr(0, end), 1, 2, "ends without its [END] line"},
        {"cut in a triangle line", whole.substr(0, end - 3), 1, 2, "ends without its [END] line"},
        {"bytes after the end", whole + std::string(120, '0') + "\n", 1, 2, "121 bytes follow the [END] line"},
        {"end in lower case", whole.substr(0, end) + "[end]", 1, 2, ""},
        {"empty", "", 1, 0, ""},
        {"head without layers", crlf({"[HLVFILE_ASCII]", "_VERSION 2", "[END]"}), 1, 0, ""},
        {"old head without sections", fixtureText("old_no_section.hlv"), 1, 0, ""},
        {"another format", crlf({"-OBJEKT", "1 2"}), 0, 0, "it is no HLV file"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        errors.clear();
        writeFile(path("e.hlv"), c.text);
        ConverterContext *ctx = newContext(0);
        const int opened = boCnvFileOpen(ctx, path("e.hlv").c_str(), "r", 0);
        EXPECT_EQ(opened, c.opened);
        if (opened) {
            EXPECT_EQ(boCnvFileReadData(ctx), 1);
            boCnvFileClose(ctx);
        }
        EXPECT_EQ(iLiLinesGetCount(ctx->lines), c.lines);
        if (c.message[0]) {
            ASSERT_GE(errors.size(), 1u);
            EXPECT_NE(errors[0].find(c.message), std::string::npos) << errors[0];
            EXPECT_EQ(errors.size(), opened ? 1u : 2u) << allErrors();
        } else {
            EXPECT_TRUE(errors.empty()) << allErrors();
        }
        pCnvFree(ctx);
    }
}

// The writer: a text without a string and a coordinate that is no finite number are
// left out, a string longer than the format's line is cut; each said once for the write,
// which succeeds with the rest.
TEST_F(HlvTest, WriterSaysWhatItCannotWrite) {
    Model m;
    for (double x : {1.0, std::nan("")}) {
        Point2d p{x, 2};
        LiLine *l = LiLinesCreate2dLine(m.lines, 1, "");
        LiLineAddP2d(l, nullptr, &p);
        p.x = 5;
        LiLineAddP2d(l, nullptr, &p);
    }
    TeTextsCreateText(m.texts, 7, 1, 1, nullptr, "");
    TeTextsCreateText(m.texts, 8, 1, 1, nullptr, std::string(120, 'x').c_str());
    EXPECT_EQ(writeModel(path("w.hlv"), m), 1);
    ASSERT_EQ(errors.size(), 1u) << allErrors();
    for (const char *part : {"1 line not written: a coordinate is not a finite number",
                             "1 text not written: its string is empty", "1 text string cut to 92 characters"})
        EXPECT_NE(errors[0].find(part), std::string::npos) << errors[0];
    errors.clear();
    ConverterContext *ctx = readFileCtx(path("w.hlv"));
    EXPECT_EQ(iLiLinesGetCount(ctx->lines), 1);
    ASSERT_EQ(iTeTextsGetCount(ctx->texts), 1);
    EXPECT_EQ(std::string(sTeTextGetLabel(TeTextsGetFirst(ctx->texts))), std::string(92, 'x'));
    EXPECT_TRUE(errors.empty()) << allErrors();
    pCnvFree(ctx);
}

// A clothoid or arc whose numbers are long is never cut: the line reads back whole.
TEST_F(HlvTest, LongCurveNumbersAreNotCut) {
    Model m;
    LiLine *l = LiLinesCreate2dLine(m.lines, 1, "");
    for (Point2d p : {Point2d{1e12, 1}, Point2d{2e12, 2}, Point2d{3e12, 3}}) LiLineAddP2d(l, nullptr, &p);
    ASSERT_EQ(boLiElmSetClotoide(l, LiElmGetFirst(l), 1e15, 2e15, 3e15), 1);
    EXPECT_EQ(writeModel(path("c.hlv"), m), 1);
    ConverterContext *ctx = readFileCtx(path("c.hlv"));
    LiLine *back = LiLinesGetFirst(ctx->lines);
    ASSERT_NE(back, nullptr);
    double a = 0, b = 0, c = 0;
    ASSERT_EQ(boLiElmGetClotoide(back, LiElmGetFirst(back), &a, &b, &c), 1);
    EXPECT_EQ(c, 3e15);
    EXPECT_EQ(vertices(ctx->lines), "1000000000000 1 -99999,2000000000000 2 -99999,3000000000000 3 -99999");
    pCnvFree(ctx);
}
