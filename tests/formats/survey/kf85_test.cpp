// KF85: the record kinds, axes, offsets, texts and rows that lack fields.
#include "formats/survey/kf85/kf85.h"

#include <cmath>

#include "survey_test_util.h"

using namespace survey_test;

namespace {

void readKf85File(Context &rd, const std::string &path) {
    ASSERT_EQ(boKf85Open(rd, path.c_str(), "", 0), 1);
    EXPECT_EQ(boKf85Read(rd), 1);
    EXPECT_EQ(boKf85Close(rd), 1);
    EXPECT_EQ(rd->formatState, nullptr);
}

void readKf85(Context &rd, const std::string &text) {
    const std::string path = rd.path("in.k85");
    writeFile(path, text);
    readKf85File(rd, path);
}

std::vector<TeText *> texts(TeTexts *collection) {
    std::vector<TeText *> out;
    for (TeText *t = TeTextsGetFirst(collection); t; t = TeTextsGetNext(collection, t)) out.push_back(t);
    return out;
}

}  // namespace

TEST(Kf85, LinesAndPointsWithTheirAxes) {
    Context rd(false);
    readKf85(rd, "L,1234\r\nM,K,200,100,10\r\nM,K,210,110,11\r\nP,1,77,,,,6600000,500000,12\r\n");
    const auto lines = all(rd->lines);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lineField(rd, lines[0], "S_FCODE"), "1234");
    EXPECT_EQ(lLiLineGetID(lines[0]), 1);
    const auto v = vertices(lines[0]);
    ASSERT_EQ(v.size(), 2u);
    expectPoint(v[0], 100, 200, 10);
    expectPoint(v[1], 110, 210, 11);
    const auto points = all(rd->points);
    ASSERT_EQ(points.size(), 1u);
    EXPECT_EQ(pointField(rd, points[0], "S_FCODE"), "77");
    expectPoint(*pPoPointGetP(points[0]), 6600000, 500000, 12);
}

TEST(Kf85, HeadOffsets) {
    Context rd(false);
    readKf85(rd, "H,,100,200\nL,1\nM,K,1,2,3\nP,x,5,,,,1,2,0\nH,,7\nP,x,5,,,,1,2,0\n");
    const auto v = vertices(LiLinesGetFirst(rd->lines));
    ASSERT_EQ(v.size(), 1u);
    expectPoint(v[0], 202, 101, 3);
    const auto points = all(rd->points);
    ASSERT_EQ(points.size(), 2u);
    expectPoint(*pPoPointGetP(points[0]), 101, 202, 0);
    // A head row without field 3 keeps the second offset.
    expectPoint(*pPoPointGetP(points[1]), 8, 202, 0);
}

TEST(Kf85, WhatEndsALine) {
    Context rd(false);
    readKf85(rd,
             "L,1\nM,K,1,1,1\nM,X,9,9,9\n"    // not "K": passed over
             "P,x,5,,,,1,2,0\nH,,0,0\nT,,,,0,,,,K,1,1\nU,,,a;\n"
             "M,K,2,2,2\n"                     // still the same line
             "Q,other\nM,K,3,3,3\n"            // another kind ends it
             "L,2\nM,K,4,4,4\n\nM,K,5,5,5\n");  // so does an empty row
    const auto lines = all(rd->lines);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(vertices(lines[0]).size(), 2u);
    EXPECT_EQ(vertices(lines[1]).size(), 1u);
    EXPECT_EQ(lLiLineGetID(lines[1]), 2);
}

TEST(Kf85, Texts) {
    Context rd(false);
    readKf85(rd, "T,,,,100,,,,K,10,20,0\nU,,,ABC;\nU,,,lonely;\nT,,,,0,,,,X\nU,,,\n");
    const auto t = texts(rd->texts);
    ASSERT_EQ(t.size(), 2u);
    EXPECT_STREQ(sTeTextGetLabel(t[0]), "ABC");
    EXPECT_NEAR(dTeTextGetRotation(t[0]), M_PI / 2, 1e-12);
    EXPECT_DOUBLE_EQ(dTeTextGetX(t[0]), 10);
    EXPECT_DOUBLE_EQ(dTeTextGetY(t[0]), 20);
    // Field 8 without "K" keeps the position; an empty field 3 an empty string.
    EXPECT_STREQ(sTeTextGetLabel(t[1]), "");
    EXPECT_DOUBLE_EQ(dTeTextGetX(t[1]), 10);
    EXPECT_DOUBLE_EQ(dTeTextGetRotation(t[1]), 0);
}

// Rows that lack the coordinates they use make nothing, never an object at 0, and are
// counted; a missing code is empty, a missing height is none.
TEST(Kf85, RowsThatLackTheirFields) {
    Context rd(false);
    readKf85(rd, "L\nM,K\nM,K,1,2\nP\nP,1,2,3\nP,1,9,,,,1,2\nT\nU\n" + std::string("P,1,9,,,,1,2,") +
                     std::string(200, '3') + "\n");
    const auto lines = all(rd->lines);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lineField(rd, lines[0], "S_FCODE"), "");
    const auto v = vertices(lines[0]);
    ASSERT_EQ(v.size(), 1u);
    expectPoint(v[0], 2, 1, kHv2grNoHeight);
    const auto points = all(rd->points);
    ASSERT_EQ(points.size(), 1u);
    EXPECT_EQ(pointField(rd, points[0], "S_FCODE"), "9");
    expectPoint(*pPoPointGetP(points[0]), 1, 2, kHv2grNoHeight);
    // A T row without its placement is a text at the last one (none before: the
    // origin), as the format has it.
    const auto t = texts(rd->texts);
    ASSERT_EQ(t.size(), 1u);
    EXPECT_STREQ(sTeTextGetLabel(t[0]), "");
    // The row cut by the line's bound holds a height cut short: no number.
    ASSERT_EQ(g_errors.size(), 1u) << saidSoFar();
    expectSaid({"4 rows with a missing or unreadable number, left out (first at line 2)"});
}

// Number texts in an M row's first coordinate: what comes out and what the read says.
// The field is read whole: a decimal comma splits the row's fields, so the height
// becomes the second coordinate's field and the row has no number where it must.
TEST(Kf85, NumberTexts) {
    const char *bad = "1 row with a missing or unreadable number, left out (first at line 2)";
    const std::vector<NumberCase> cases = {
        {"exponent", "6.6e6", 6600000, ""},
        {"tab", "\t6600000\t", 6600000, ""},
        {"26 digits", "12345678901234567890123456", 12345678901234567890123456.0, ""},
        // The comma is the format's field separator: "6600000,5" is two fields, the
        // second taken as east (the row reads as its fields say).
        {"decimal comma", "6600000,5", 6600000, ""},
        {"nan", "nan", std::nullopt, bad},
        {"inf", "inf", std::nullopt, bad},
        {"empty", "", std::nullopt, bad},
        {"NUL", std::string("660\0" "0000", 8), std::nullopt, bad},
        {"cut", "#cut", std::nullopt, bad},
    };
    expectNumbers(
        cases,
        [](const std::string &text) {
            if (text == "#cut") return std::string("L,12\r\nM,K,66000");
            return "L,12\r\nM,K," + text + ",500000,10\r\n";
        },
        readKf85,
        [](ConverterContext *ctx) -> std::optional<double> {
            const LiLine *line = LiLinesGetFirst(ctx->lines);
            if (!line || !LiElmGetFirst(line)) return std::nullopt;
            return vertices(line).front().y;
        });
}

// The reviewers' file cut inside its last row: the cut vertex is left out, not put at
// (0, 66000).
TEST(Kf85, CutRowIsLeftOut) {
    Context rd(false);
    readKf85File(rd, surveyFixture("kf85/cut_row.k85"));
    const auto lines = all(rd->lines);
    ASSERT_EQ(lines.size(), 1u);
    expectParts(allVertices(rd->lines), {{{500000, 6600000, 10}, {500010, 6600010, 11}}});
    ASSERT_EQ(g_errors.size(), 1u) << saidSoFar();
    expectSaid({"1 row with a missing or unreadable number, left out (first at line 4)"});
}

TEST(Kf85, FieldSplitting) {
    const std::string row = "L,a b , ,," + std::string(120, 'x');
    const Kf85Fields f(row);  // views into row
    EXPECT_EQ(f.count(), 5u);
    EXPECT_EQ(f.text(1), "a b ");
    EXPECT_EQ(f.text(2), " ");
    EXPECT_EQ(f.text(3), "");
    EXPECT_EQ(f.text(4).size(), 99u);
    EXPECT_EQ(f.text(4, 49).size(), 49u);
    EXPECT_EQ(f.text(9), "");
    double v = 0;
    EXPECT_EQ(f.number(9, &v), SurveyNum::kEmpty);
    EXPECT_EQ(f.number(2, &v), SurveyNum::kEmpty);
    EXPECT_EQ(f.number(1, &v), SurveyNum::kBad);
}

TEST(Kf85, WritingIsRefused) {
    Context wr(true);
    EXPECT_EQ(boKf85Open(wr, wr.path("x.k85").c_str(), "", 0), 0);
    ASSERT_EQ(g_errors.size(), 1u);
    EXPECT_EQ(g_errors[0], "Writing KF85 not supported");
    EXPECT_EQ(boKf85Close(wr), 1);
    EXPECT_EQ(boKf85ScanAttributes(wr, "x.k85", 0, nullptr), 0);
    Context rd(false);
    EXPECT_EQ(boKf85Open(rd, rd.path("missing.k85").c_str(), "", 0), 0);
}

// A file whose rows lack the coordinates they use: none of them becomes an object at 0;
// the text row needs none and is made.
TEST(Kf85, FixtureWithMissingFields) {
    Context rd(false);
    readKf85File(rd, std::string(HV_TEST_FIXTURES) + "/kf85/missing_fields.k85");
    // The line row whose vertex rows hold no coordinates makes no line.
    EXPECT_EQ(iLiLinesGetCount(rd->lines), 0);
    EXPECT_EQ(iPoPointsGetCount(rd->points), 0);
    TeText *text = TeTextsGetFirst(rd->texts);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(sTeTextGetLabel(text), "");
    EXPECT_NEAR(dTeTextGetRotation(text), M_PI / 2, 1e-12);
    ASSERT_EQ(g_errors.size(), 1u) << saidSoFar();
    expectSaid({"4 rows with a missing or unreadable number, left out (first at line 3)",
                "1 line row without a vertex, no line made (first at line 2)"});
}
