// The new dialect of the ASCII object file, byte for byte and back: the golden example,
// number forms, escapes of values and labels, long values, end marks, line ends and
// extents.
#include <cmath>
#include <functional>

#include "tests/formats/family/hlv_fixture.h"

using namespace hlvtest;

namespace {

// Bytes of a file written into memory by build, finished.
std::string writeMem(const std::function<void(HlvAsciiFile *)> &build) {
    // A null path makes a file that lives in memory and goes by the name "ClipBoard". build then
    // gets it empty: adding layers, writing the index and writing objects is up to the caller, in
    // that order.
    HlvAsciiFile *f = pHlvAsciiFileCreate(nullptr);
    EXPECT_STREQ(sHlvAsciiFileName(f), "ClipBoard");
    build(f);
    // Finishing writes the closing "[END]" line, so it must come before the bytes are fetched.
    // Without it each byte comparison in the tests below would lack its last line.
    EXPECT_EQ(boHlvAsciiFileFinish(f), 1);
    unsigned char *data = nullptr;
    int64_t size = 0;
    boHlvAsciiFileGetMemory(f, &data, &size);
    // The bytes are copied with their explicit size, so a zero byte would not shorten them, and
    // before the file is freed. The returned string therefore does not depend on the file's
    // buffer.
    std::string s(reinterpret_cast<char *>(data), static_cast<size_t>(size));
    vHlvAsciiFileFree(f);
    return s;
}

// The values of a test callback: user data is a vector of texts.
int vectorValue(void *userData, void *, int index, const char **value) {
    // userData must be the address of a std::vector<std::string>, since the cast cannot check it.
    // The pointer handed out points into that vector, so the vector has to stay alive and
    // unchanged until the write returns.
    auto *v = static_cast<std::vector<std::string> *>(userData);
    // An index outside the vector is answered with 0 and leaves *value untouched, so a layer may
    // ask for more fields than the test supplies.
    if (index < 0 || index >= static_cast<int>(v->size())) return 0;
    *value = (*v)[index].c_str();
    return 1;
}

// The lines of a text between the first line starting with `from` and the first
// starting with `to`.
std::vector<std::string> linesOf(const std::string &text) {
    // Splits the whole text at CR LF pairs only; a lone CR or LF stays inside its line. A closing
    // CR LF adds no empty entry: "a\r\nb\r\n" gives "a" and "b". Tests rely on this when they take
    // back() or the entry before it as the last lines of a file.
    std::vector<std::string> out;
    size_t p = 0;
    while (p < text.size()) {
        size_t e = text.find("\r\n", p);
        // A last line without CR LF runs to the end of the text. p then becomes size + 2, which
        // ends the loop.
        if (e == std::string::npos) e = text.size();
        out.push_back(text.substr(p, e - p));
        p = e + 2;
    }
    return out;
}

// The whole line has to match, not just its beginning. That is why a check for "15 5 3" also
// proves that no word follows the coordinates, and why a trailing space counts.
bool hasLine(const std::string &text, const std::string &line) {
    for (const auto &l : linesOf(text))
        if (l == line) return true;
    return false;
}

}  // namespace

// Builds by hand the content of layout_example.hlv: a 2D line with id 1 and two fields, and a
// point with id 7. The next test reads the same fixture, so a change to that file has to be
// carried into both tests.
TEST_F(HlvTest, ExampleFileIsWrittenByteForByte) {
    Model m;
    LiLine *line = LiLinesCreate2dLine(m.lines, 1, "");
    for (Point2d p : {Point2d{100.5, 200.25}, Point2d{103, 204}, Point2d{105.75, 204.5}})
        LiLineAddP2d(line, nullptr, &p);
    ViFields *lf = pViLFieldsGet(m.lines);
    boViFieldsSetOrAddFieldByName(lf, line, "S_FCODE", "4120");
    // The value holds the character that separates values in the file, so the byte comparison also
    // covers its escaping.
    boViFieldsSetOrAddFieldByName(lf, line, "S_OBJID", "A;B");
    PoPointsCreatePoint(m.points, 7, 103.5, 201.5, 12.125, "", "");
    std::string out = path("out.hlv");
    ASSERT_EQ(writeModel(out, m.lines, m.points, nullptr, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(readFile(out), readFile(fixture("layout_example.hlv")));
    EXPECT_TRUE(errors.empty());
}

TEST_F(HlvTest, ExampleFileIsReadInEveryLineEndForm) {
    // The six fixtures are expected to give one and the same model, so a single set of checks
    // serves them all. SCOPED_TRACE names the fixture in a failure message.
    for (const char *name : {"layout_example.hlv", "lineends_lf.hlv", "lineends_cr.hlv",
                             "lineends_lfcr.hlv", "lineends_crcrlf.hlv", "lineends_noend.hlv"}) {
        SCOPED_TRACE(name);
        int ok = 0;
        ConverterContext *ctx = readFileCtx(fixture(name), &ok);
        EXPECT_EQ(ok, 1);
        auto *lines = static_cast<LiLines *>(pCnvGetLines(ctx));
        auto *points = static_cast<PoPoints *>(pCnvGetPoints(ctx));
        // The counts are asserted, not merely expected, because the code below uses the first line
        // and the first point without checking for null.
        ASSERT_EQ(iLiLinesGetCount(lines), 1);
        ASSERT_EQ(iPoPointsGetCount(points), 1);
        LiLine *line = LiLinesGetFirst(lines);
        EXPECT_EQ(lLiLineGetID(line), 1);
        EXPECT_FALSE(boLiLineIs3d(line));
        EXPECT_FALSE(boLiLineIsPolygon(line));
        std::vector<Point3d> pts;
        for (LiElm *e = LiElmGetFirst(line); e; e = LiElmGetNext(line, e)) {
            Point3d p;
            vLiElmGetP(line, e, &p);
            pts.push_back(p);
            EXPECT_EQ(LiElmGetType(e), kLiElmStraight);
        }
        ASSERT_EQ(pts.size(), 3u);
        EXPECT_DOUBLE_EQ(pts[0].x, 100.5);
        EXPECT_DOUBLE_EQ(pts[0].y, 200.25);
        EXPECT_DOUBLE_EQ(pts[2].x, 105.75);
        ViFields *lf = pViLFieldsGet(lines);
        EXPECT_STREQ(sViFieldsGetFieldByName(lf, line, "S_FCODE"), "4120");
        EXPECT_STREQ(sViFieldsGetFieldByName(lf, line, "S_OBJID"), "A;B");
        PoPoint *pt = PoPointsGetFirst(points);
        EXPECT_EQ(lPoPointGetID(pt), 7);
        EXPECT_DOUBLE_EQ(pPoPointGetP(pt)->z, 12.125);
        pCnvFree(ctx);
    }
}

// Coordinates lose needless digits: 3.0 is written as "3" and 0.1234567 is rounded to "0.123457".
// Whole-line checks are what make a surplus zero show up here.
TEST_F(HlvTest, NumbersTakeTheirShortestForms) {
    Model m;
    LiLine *line = LiLinesCreate2dLine(m.lines, 3, "");
    Point2d a{3.0, 4.5}, b{10, 4.5}, c{20, 4.5}, d{30, 0.1234567};
    LiLineAddP2d(line, nullptr, &a);
    LiElm *e1 = LiLineAddP2d(line, nullptr, &b);
    LiLineAddP2d(line, nullptr, &c);
    LiLineAddP2d(line, nullptr, &d);
    // The last argument decides whether the arc word gets a second number: 0 gives "a2p 12.5", 1
    // gives "a2p -100 1". The sign of the radius is kept. The word stands on the vertex where the
    // arc starts, so e1 is the element of b.
    boLiElmSet2pArc(line, LiElmGetFirst(line), 12.5, 0);
    boLiElmSet2pArc(line, e1, -100, 1);
    std::string text = writeMem([&](HlvAsciiFile *f) {
        // The layer is added before the index is written, because the index lists the layers ahead
        // of all objects. The object comes last, into the layer that was returned.
        HlvAsciiLayer *l = pHlvAsciiFileAddLayer(f, "", 0);
        boHlvAsciiFileWriteIndex(f);
        EXPECT_EQ(boHlvAsciiFileWriteLine(f, l, line, nullptr, nullptr), 1);
    });
    EXPECT_TRUE(hasLine(text, "3 4.5 a2p 12.5")) << text;
    EXPECT_TRUE(hasLine(text, "10 4.5 a2p -100 1")) << text;
    EXPECT_TRUE(hasLine(text, "30 0.123457")) << text;
}

// Puts a clothoid, a three-point arc and a part end on consecutive vertices of one 3D line, checks
// the words written for them, then reads the text into a second line and compares the element
// types.
TEST_F(HlvTest, CurvesAndPartsComeBack) {
    Model m;
    LiLine *line = LiLinesCreate3dLine(m.lines, 5, "");
    Point3d p[] = {{0, 0, 1}, {10, 0, 2}, {15, 5, 3}, {20, 0, 4}, {30, 0, 5}, {40, 10, 6}};
    for (auto &q : p) LiLineAddP(line, nullptr, &q);
    LiElm *e = LiElmGetFirst(line);
    boLiElmSetClotoide(line, e, 1.5, 2.25, 300);
    e = LiElmGetNext(line, e);
    ASSERT_EQ(boLiElmSet3pArc(line, e), 1);
    // Two steps on from the arc's start at (10, 0) is (20, 0), the arc's end point. Marking an
    // earlier vertex would overwrite the type of the arc's start or middle.
    LiElm *end = LiElmGetNext(line, LiElmGetNext(line, e));
    boLiElmSetType(line, end, kLiElmPartEnd);
    std::string text = writeMem([&](HlvAsciiFile *f) {
        HlvAsciiLayer *l = pHlvAsciiFileAddLayer(f, "", 0);
        boHlvAsciiFileWriteIndex(f);
        boHlvAsciiFileWriteLine(f, l, line, nullptr, nullptr);
    });
    // The clothoid's parameters are written with six fixed decimals, unlike the coordinates on the
    // same line, which take their shortest form.
    EXPECT_TRUE(hasLine(text, "0 0 1 clot 1.500000 2.250000 300.000000")) << text;
    EXPECT_TRUE(hasLine(text, "10 0 2 a3p")) << text;
    // The middle point of the arc carries no word: "a3p" on the line before already announces it,
    // and the reader gives this vertex its type 3 from that.
    EXPECT_TRUE(hasLine(text, "15 5 3")) << text;
    EXPECT_TRUE(hasLine(text, "20 0 4 invis")) << text;

    MemFile mem(text);
    // first returns the kind of the object it stopped at, 0 for a line. At the end of a layer the
    // result is -1, as the last check of this test shows.
    ASSERT_EQ(mem.first("", 0), 0);
    HlvAsciiFile *f = mem.f;
    HlvAsciiLayer *l = mem.layer;
    // A reference, so that a later iHlvAsciiFileNextObject through &id also updates the id kept in
    // mem.
    int32_t &id = mem.id;
    EXPECT_EQ(id, 5);
    EXPECT_EQ(boHlvAsciiFileIs3d(f), 1);
    LiLine *back = LiLinesCreate3dLine(m.lines, 6, "");
    ASSERT_EQ(boHlvAsciiFileReadLine(f, l, back), 1);
    std::vector<int> types;
    for (LiElm *x = LiElmGetFirst(back); x; x = LiElmGetNext(back, x)) types.push_back(LiElmGetType(x));
    // In vertex order: 4 is the clothoid at x 0, 2 and 3 are the arc's start and middle at x 10
    // and 15, 97 is the part end at x 20, and the two vertices of the second part are plain.
    EXPECT_EQ(types, (std::vector<int>{4, 2, 3, 97, 0, 0}));
    double a, b, c;
    ASSERT_EQ(boLiElmGetClotoide(back, LiElmGetFirst(back), &a, &b, &c), 1);
    EXPECT_DOUBLE_EQ(b, 2.25);
    EXPECT_EQ(iHlvAsciiFileNextObject(f, l, &id), -1);
}

// Parts travel as "invis" on each part's last vertex: a polygon with an island and a
// closed line of two parts, every ring's end marked, come back with their rings apart
// (the mark on the very last vertex has no effect, and needs none: a closed object's
// rings are closed anyway).
TEST_F(HlvTest, RingsOfClosedObjectsComeBackApart) {
    // Two right triangles, the second lying inside the first. Their areas are 10 * 10 / 2 = 50 and
    // 2 * 2 / 2 = 2; the area check below expects the sum, 52.
    const Point3d r[] = {{0, 0, 1}, {10, 0, 1}, {10, 10, 1}, {2, 2, 1}, {4, 2, 1}, {4, 4, 1}};
    for (int kind : {3, 0}) {
        SCOPED_TRACE(kind == 3 ? "polygon" : "closed line");
        Model m;
        LiLine *obj = kind == 3 ? YgPolygonsCreate3dLine(m.polygons, 1, "") : LiLinesCreate3dLine(m.lines, 1, "");
        // Point 3 starts the second ring. Adding it as invisible hides the segment that leads to
        // it, which shows up in the file as "invis" on the vertex before, (10, 10).
        for (int i = 0; i < 6; ++i) i == 3 ? LiLineAddPInvisible(obj, nullptr, &r[i]) : LiLineAddP(obj, nullptr, &r[i]);
        boLiElmSetType(obj, LiElmGetLast(obj), kLiElmPartEnd);
        // An object created among the lines is open until it is set as a polygon. The one created
        // among the polygons needs no such call here.
        if (kind == 0) vLiLineSetAsPolygon(obj, 1);
        std::string text = writeMem([&](HlvAsciiFile *f) {
            HlvAsciiLayer *l = pHlvAsciiFileAddLayer(f, "", kind);
            boHlvAsciiFileWriteIndex(f);
            if (kind == 3)
                boHlvAsciiFileWritePolygon(f, l, obj, nullptr, nullptr);
            else
                boHlvAsciiFileWriteLine(f, l, obj, nullptr, nullptr);
        });
        EXPECT_TRUE(hasLine(text, "10 10 1 invis")) << text;
        EXPECT_TRUE(hasLine(text, "4 4 1 invis")) << text;

        MemFile mem(text);
        ASSERT_EQ(mem.first("", kind), kind);
        LiLine *back = kind == 3 ? YgPolygonsCreate3dLine(m.polygons, 2, "") : LiLinesCreate3dLine(m.lines, 2, "");
        ASSERT_EQ(kind == 3 ? boHlvAsciiFileReadPolygon(mem.f, mem.layer, back)
                            : boHlvAsciiFileReadLine(mem.f, mem.layer, back),
                  1);
        std::vector<int> types;
        for (LiElm *x = LiElmGetFirst(back); x; x = LiElmGetNext(back, x)) types.push_back(LiElmGetType(x));
        // Only vertex 2 keeps the part end, 97. The mark written on vertex 5 was in the file, as
        // checked above, but the reader drops it on an object's last vertex.
        EXPECT_EQ(types, (std::vector<int>{0, 0, 97, 0, 0, 0}));
        EXPECT_EQ(boLiLineIsPolygon(back), 1);
        EXPECT_DOUBLE_EQ(dLiLineArea(back, 1), 52);  // 50 for the outer ring, 2 for the island
    }
}

// A closed object stores no closing double point, and a word on its last vertex has no
// effect: a curved closing segment is written with the part's first point once more as
// its end, and comes back as the same curve.
TEST_F(HlvTest, ClosingCurveComesBack) {
    // The closing segment runs from b back to a, a chord of length 100. The radius of 80 used
    // below is more than half of that, so such an arc exists; top lies exactly between the two at
    // height 50.
    const Point3d a{0, 0, 1}, b{100, 0, 1}, top{50, 50, 1};
    const struct {
        const char *what;
        int kind;
        bool threePoint;
        std::vector<int> types;
    } cases[] = {{"closed line, arc by radius", 0, false, {0, 1, 0}},
                 {"polygon, arc by radius", 3, false, {0, 1, 0}},
                 {"closed line, three-point arc", 0, true, {0, 2, 3, 0}}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Model m;
        LiLine *obj = c.kind == 3 ? YgPolygonsCreate3dLine(m.polygons, 1, "") : LiLinesCreate3dLine(m.lines, 1, "");
        LiLineAddP(obj, nullptr, &a);
        LiElm *last = LiLineAddP(obj, nullptr, &b);
        if (c.threePoint) {
            // The type is set directly because the arc's end is the first point a, which the
            // closed object does not store a second time. There are only a start and a middle to
            // mark.
            boLiElmSetType(obj, last, kLiElmArc3pStart);
            LiLineAddP(obj, nullptr, &top);  // the middle of the arc that closes on a
        } else {
            boLiElmSet2pArc(obj, last, 80, 0);
        }
        if (c.kind == 0) vLiLineSetAsPolygon(obj, 1);
        std::string text = writeMem([&](HlvAsciiFile *f) {
            HlvAsciiLayer *l = pHlvAsciiFileAddLayer(f, "", c.kind);
            boHlvAsciiFileWriteIndex(f);
            if (c.kind == 3)
                boHlvAsciiFileWritePolygon(f, l, obj, nullptr, nullptr);
            else
                boHlvAsciiFileWriteLine(f, l, obj, nullptr, nullptr);
        });
        const auto written = linesOf(text);
        ASSERT_GE(written.size(), 2u);
        // linesOf gives no empty last entry, so the final entry is "[END]" and the one before it
        // is the last coordinate line.
        EXPECT_EQ(written[written.size() - 2], "0 0 1") << text;  // the closing point, before "[END]"

        MemFile mem(text);
        ASSERT_EQ(mem.first("", c.kind), c.kind);
        LiLine *back = c.kind == 3 ? YgPolygonsCreate3dLine(m.polygons, 2, "") : LiLinesCreate3dLine(m.lines, 2, "");
        ASSERT_EQ(c.kind == 3 ? boHlvAsciiFileReadPolygon(mem.f, mem.layer, back)
                              : boHlvAsciiFileReadLine(mem.f, mem.layer, back),
                  1);
        std::vector<int> types;
        for (LiElm *x = LiElmGetFirst(back); x; x = LiElmGetNext(back, x)) types.push_back(LiElmGetType(x));
        // The object read back has one vertex more than the one written: the arc by radius has two
        // stored points in the model and three types here, the last being the repeated first
        // point.
        EXPECT_EQ(types, c.types);
        EXPECT_EQ(boLiLineIsPolygon(back), 1);
        // Because of that extra vertex the two objects cannot be compared point by point. Equal
        // length and area show that the curve is the same and that the repeated point adds no
        // segment of its own.
        EXPECT_NEAR(dLiLineLength(back), dLiLineLength(obj), 1e-9);
        EXPECT_NEAR(dLiLineArea(back, 1), dLiLineArea(obj, 1), 1e-9);
    }
}

TEST_F(HlvTest, WordsOnTheLastVertexHaveNoEffect) {
    std::string text = crlf({"[HLVFILE_ASCII]", "[L_]", "_EXTENT 0 0 10 10", "[+L_]", ":L 1", "/XY",
                             "0 0", "5 5 a2p 3", "10 0 invis", "[END]"});
    MemFile mem(text);
    ASSERT_EQ(mem.first("", 0), 0);
    HlvAsciiFile *f = mem.f;
    HlvAsciiLayer *l = mem.layer;
    int32_t &id = mem.id;
    Model m;
    LiLine *line = LiLinesCreate2dLine(m.lines, id, "");
    ASSERT_EQ(boHlvAsciiFileReadLine(f, l, line), 1);
    std::vector<int> types;
    for (LiElm *x = LiElmGetFirst(line); x; x = LiElmGetNext(line, x)) types.push_back(LiElmGetType(x));
    // The word on the middle vertex counts and gives type 1, while "invis" on the last vertex
    // leaves it at 0. The type follows from the word, not from the geometry: radius 3 is less than
    // half the distance of about 7.07 to the next vertex.
    EXPECT_EQ(types, (std::vector<int>{0, 1, 0}));
}

// Values with the format's special characters: the line written, whether the object is
// marked "_ESCAPED", and the values read back unchanged.
TEST_F(HlvTest, FieldValuesWithSpecialCharactersComeBackUnchanged) {
    struct Case {
        std::vector<std::string> values;
        std::string line;
        bool escaped;
    };
    // Without the marker only ";" gets a backslash, so a\;b is written as a\\;b. A line break in a
    // value, or a backslash at its end, turns the marker on, and it holds for the whole object: in
    // the sixth case C:\new gets its backslash doubled only because the value beside it contains
    // line breaks.
    const Case cases[] = {
        {{"A;B", "x"}, "_FIELDVALUES A\\;B;x;", false},
        {{"C:\\new", "x\\y"}, "_FIELDVALUES C:\\new;x\\y;", false},
        {{"a\\;b", ""}, "_FIELDVALUES a\\\\;b;;", false},
        {{"a\nb", "c"}, "_FIELDVALUES a\\nb;c;", true},
        {{"end\\", "next"}, "_FIELDVALUES end\\\\;next;", true},
        {{"r\r\n", "C:\\new"}, "_FIELDVALUES r\\r\\n;C:\\\\new;", true},
        {{"", "last\\"}, "_FIELDVALUES ;last\\\\;", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        // A copy is needed because the callback's user data is a plain void pointer, to which the
        // address of a const vector does not convert.
        std::vector<std::string> values = c.values;
        Model m;
        PoPoint *pt = PoPointsCreatePoint(m.points, 1, 1, 2, 3, "", "");
        std::string text = writeMem([&](HlvAsciiFile *f) {
            HlvAsciiLayer *l = pHlvAsciiFileAddLayer(f, "", 1);
            // Field names belong to the layer's head in the index, so they are set before the
            // index is written. Their positions 0 and 1 are the indices with which vectorValue is
            // asked.
            vHlvAsciiLayerSetFieldName(f, l, 0, "A");
            vHlvAsciiLayerSetFieldName(f, l, 1, "B");
            boHlvAsciiFileWriteIndex(f);
            EXPECT_EQ(boHlvAsciiFileWritePoint(f, l, pt, vectorValue, &values), 1);
        });
        EXPECT_TRUE(hasLine(text, c.line)) << text;
        EXPECT_EQ(hasLine(text, "_ESCAPED"), c.escaped);
        MemFile mem(text);
        ASSERT_EQ(mem.first("", 1), 1);
        HlvAsciiFile *f = mem.f;
        HlvAsciiLayer *l = mem.layer;
        char value[100];
        for (int i = 0; i < 2; ++i) {
            // The buffer is shared by both fields and still holds the first value when the second
            // is fetched. In the third case this also shows that an empty value is really stored
            // as "" and not just skipped.
            boHlvAsciiFileGetFieldValue(l, i, value, sizeof value);
            EXPECT_EQ(std::string(value), c.values[i]);
        }
        PoPoint *back = PoPointsCreatePoint(m.points, 2, 0, 0, 0, "", "");
        // Asking for the field values does not use up the object: its coordinates can still be
        // read afterwards.
        EXPECT_EQ(boHlvAsciiFileReadPoint(f, l, back), 1);
        EXPECT_DOUBLE_EQ(pPoPointGetP(back)->z, 3);
    }
}

TEST_F(HlvTest, FilesOfTheOldEscapeFormAreReadAsBefore) {
    // A value ending in a backslash, written without the marker, runs into the next
    // value as the format always read it; a backslash and "n" stay two characters.
    std::string text = crlf({"[HLVFILE_ASCII]", "[P_]", "_EXTENT 0 0 1 1", "_FIELDNAMES A;B;",
                             "[+P_]", ":P 1", "_FIELDVALUES x\\;y;", "/XYZ", "0 0 0", ":P 2",
                             "_FIELDVALUES a\\nb;c;", "/XYZ", "0 0 0", "[END]"});
    HlvAsciiFile *f = pHlvAsciiFileOpenMemory(text.data(), static_cast<int64_t>(text.size()));
    ASSERT_NE(f, nullptr);
    HlvAsciiLayer *l = pHlvAsciiFileFindLayer(f, "", 1);
    int32_t id;
    char name[64], value[64];
    ASSERT_EQ(iHlvAsciiFileNextObject(f, l, &id), 1);
    ASSERT_EQ(boHlvAsciiFileNextAttr(f, l, name, sizeof name, value, sizeof value), 1);
    // In "x\;y;" the backslash escapes the separator, so the line holds one value, "x;y", and
    // nothing is left for field B. The next call therefore answers 0.
    EXPECT_STREQ(value, "x;y");
    EXPECT_EQ(boHlvAsciiFileNextAttr(f, l, name, sizeof name, value, sizeof value), 0);
    ASSERT_EQ(iHlvAsciiFileNextObject(f, l, &id), 1);
    ASSERT_EQ(boHlvAsciiFileNextAttr(f, l, name, sizeof name, value, sizeof value), 1);
    // Without "_ESCAPED" a backslash before any other character means itself. The expected text is
    // a, backslash, n, b: four characters and no line break.
    EXPECT_STREQ(value, "a\\nb");
    vHlvAsciiFileFree(f);
}

TEST_F(HlvTest, LongValueIsSplitOverLinesAndReadWhole) {
    // Two lines of at most 9999 characters hold at most 19998 even before their keywords are
    // counted, so the 20000 letters need a third line.
    std::vector<std::string> values = {std::string(20000, 'v'), "tail"};
    Model m;
    PoPoint *pt = PoPointsCreatePoint(m.points, 1, 1, 2, 3, "", "");
    std::string text = writeMem([&](HlvAsciiFile *f) {
        HlvAsciiLayer *l = pHlvAsciiFileAddLayer(f, "", 1);
        vHlvAsciiLayerSetFieldName(f, l, 0, "LONG");
        vHlvAsciiLayerSetFieldName(f, l, 1, "T");
        boHlvAsciiFileWriteIndex(f);
        boHlvAsciiFileWritePoint(f, l, pt, vectorValue, &values);
    });
    int first = 0, second = 0;
    for (const auto &line : linesOf(text)) {
        EXPECT_LE(line.size(), 9999u);
        // rfind with start position 0 only matches at the beginning of the line. The blank in the
        // searched word keeps "_FIELDVALUES2 " from being counted as a first line.
        first += line.rfind("_FIELDVALUES ", 0) == 0;
        second += line.rfind("_FIELDVALUES2 ", 0) == 0;
    }
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 2);
    MemFile mem(text);
    ASSERT_EQ(mem.first("", 1), 1);
    HlvAsciiLayer *l = mem.layer;
    // 20000 letters and the terminating zero. A buffer one byte shorter could not hold the whole
    // value.
    std::string value(20001, '\0');
    ASSERT_EQ(boHlvAsciiFileGetFieldValue(l, 0, value.data(), 20001), 1);
    // value itself is 20001 bytes long, terminator included, so the comparison goes through
    // c_str() to stop at the zero.
    EXPECT_EQ(std::string(value.c_str()), values[0]);
}

// The text line is cut to 99 characters; an escape pair that does not fit is left out
// whole, never cut to a lone backslash that would escape nothing.
TEST_F(HlvTest, LabelIsCutBeforeAnEscapePair) {
    Model m;
    // "_label x\n" and 88 letters make 98 characters: the pair for ";" does not fit.
    const std::string label = "x\n" + std::string(88, 'a') + ";tail";
    TeText *text = TeTextsCreateText(m.texts, 1, 7, 8, "", label.c_str());
    std::string out = writeMem([&](HlvAsciiFile *f) {
        HlvAsciiLayer *tl = pHlvAsciiFileAddLayer(f, "", 2);
        boHlvAsciiFileWriteIndex(f);
        EXPECT_EQ(boHlvAsciiFileWriteText(f, tl, text, nullptr, nullptr), 1);
    });
    EXPECT_TRUE(hasLine(out, "_label x\\n" + std::string(88, 'a'))) << out;

    MemFile mem(out);
    ASSERT_EQ(mem.first("", 2), 2);
    TeText *back = TeTextsCreateText(m.texts, 2, 0, 0, "", "");
    ASSERT_EQ(boHlvAsciiFileReadText(mem.f, mem.layer, back), 1);
    // The cut is final: of the label's 95 characters 90 come back, namely "x", the line break and
    // the 88 letters. The ";" and the "tail" behind it are gone.
    EXPECT_EQ(std::string(sTeTextGetLabel(back)), "x\n" + std::string(88, 'a'));
}

TEST_F(HlvTest, TextsAndPointsKeepLabelRotationAndAlignment) {
    Model m;
    // A text without a label, placed at (5, 5) while the other one stands at (7, 8). The position
    // matters for the extent check below: only this text can bring the lower bounds down to 5.
    TeText *empty = TeTextsCreateText(m.texts, 1, 5, 5, "", "");
    TeText *text = TeTextsCreateText(m.texts, 2, 7, 8, "", "two\nlines");
    vTeTextSetRotation(text, M_PI / 2);
    // The two flags add up to 68, the number expected in the "_align" line and from the text read
    // back.
    vTeTextSetAlign(text, 4 | 64);
    PoPoint *still = PoPointsCreatePoint(m.points, 3, 1, 1, 1, "", "");
    // The model keeps radians and the file holds degrees with two decimals. This angle is about
    // 0.00006 degrees and would print as "0.00", in which case the "_rot" line is left out
    // altogether.
    vPoPointSetRotation(still, 0.000001);
    std::string out = writeMem([&](HlvAsciiFile *f) {
        HlvAsciiLayer *pl = pHlvAsciiFileAddLayer(f, "", 1);
        HlvAsciiLayer *tl = pHlvAsciiFileAddLayer(f, "", 2);
        boHlvAsciiFileWriteIndex(f);
        EXPECT_EQ(boHlvAsciiFileWritePoint(f, pl, still, nullptr, nullptr), 1);
        // A result of 0 means that no object was written. Checking it together with the missing
        // ":T 1" shows that not even the header line was left behind.
        EXPECT_EQ(boHlvAsciiFileWriteText(f, tl, empty, nullptr, nullptr), 0);
        EXPECT_EQ(boHlvAsciiFileWriteText(f, tl, text, nullptr, nullptr), 1);
        // A point into a text layer is refused and writes nothing.
        EXPECT_EQ(boHlvAsciiFileWritePoint(f, tl, still, nullptr, nullptr), 0);
    });
    EXPECT_EQ(out.find(":T 1"), std::string::npos);
    EXPECT_EQ(out.find("_rot 0.00"), std::string::npos);
    EXPECT_TRUE(hasLine(out, "_rot 90.00")) << out;
    EXPECT_TRUE(hasLine(out, "_align 68")) << out;
    EXPECT_TRUE(hasLine(out, "_label two\\nlines")) << out;
    // The empty text still grew the layer's extent: 5 to 8 in x.
    EXPECT_NE(out.find("[T_]\r\n_EXTENT 5 5 7 8 !!"), std::string::npos) << out;

    MemFile mem(out);
    // The first object found in the text layer has id 2, since the empty text never reached the
    // file.
    ASSERT_EQ(mem.first("", 2), 2);
    HlvAsciiFile *f = mem.f;
    HlvAsciiLayer *tl = mem.layer;
    int32_t &id = mem.id;
    TeText *back = TeTextsCreateText(m.texts, id, 0, 0, "", "");
    ASSERT_EQ(boHlvAsciiFileReadText(f, tl, back), 1);
    EXPECT_STREQ(sTeTextGetLabel(back), "two\nlines");
    EXPECT_NEAR(dTeTextGetRotation(back), M_PI / 2, 1e-12);
    EXPECT_EQ(iTeTextGetAlign(back), 68);
}

// The end of a file: its last line "[END]" (any case); a file without one, or with bytes
// after it, is read with what it holds, and which of the two it is told.
TEST_F(HlvTest, EndMarkDecidesHowAFileEnds) {
    const std::string head = crlf({"[HLVFILE_ASCII]", "[P_]", "_EXTENT 0 0 1 1", "[+P_]", ":P 1",
                                   "/XYZ", "0.5 0.5 1"});
    struct Case {
        const char *name;
        std::string tail;
        int state;
        int64_t after;
    };
    // The count covers everything behind the end line, line ends included: 120 letters and CR LF
    // make 122, "[+P_]" and CR LF make 7. Blank lines and spaces do not count, so such a file
    // still ends properly with 0.
    const Case cases[] = {
        {"upper case", "[END]\r\n", kHlvEndFound, 0},
        {"lower case", "[end]\n", kHlvEndFound, 0},
        {"no line end", "[END]", kHlvEndFound, 0},
        {"blank lines after", "[END]\r\n\r\n  \r\n", kHlvEndFound, 0},
        {"missing", "", kHlvEndMissing, 0},
        {"section last", "[+L_]\r\n", kHlvEndMissing, 0},
        {"bytes after", "[END]\r\n" + std::string(120, 'x') + "\r\n", kHlvEndTail, 122},
        {"a section after", "[END]\r\n[+P_]\r\n", kHlvEndTail, 7},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(path("f.hlv"), head + c.tail);
        HlvAsciiFile *f = pHlvAsciiFileOpen(path("f.hlv").c_str());
        ASSERT_NE(f, nullptr);
        // Starts at a value that no case expects, so a call that leaves it unset would fail also
        // where 0 is wanted.
        int64_t after = -1;
        EXPECT_EQ(iHlvAsciiFileEndState(f, &after), c.state);
        EXPECT_EQ(after, c.after);
        // What follows the end line is never read.
        HlvAsciiLayer *layer = pHlvAsciiFileFindLayer(f, "", 1);
        int32_t id = 0;
        // The first call returns the kind of the one point, the second -1. In the last case this
        // shows that the section behind "[END]" does not continue the layer.
        EXPECT_EQ(iHlvAsciiFileNextObject(f, layer, &id), 1);
        EXPECT_EQ(iHlvAsciiFileNextObject(f, layer, &id), -1);
        vHlvAsciiFileFree(f);
    }
    // A memory block is not asked for an end mark.
    HlvAsciiFile *f = pHlvAsciiFileOpenMemory(head.data(), static_cast<int64_t>(head.size()));
    EXPECT_NE(f, nullptr);
    EXPECT_EQ(iHlvAsciiFileEndState(f, nullptr), kHlvEndFound);
    vHlvAsciiFileFree(f);
    // An empty file, and a head without layers, are files without objects; a first line
    // of neither dialect is none.
    for (std::string empty : {std::string(""), std::string("[HLVFILE_ASCII]\r\n[END]\r\n")}) {
        writeFile(path("e.hlv"), empty);
        f = pHlvAsciiFileOpen(path("e.hlv").c_str());
        ASSERT_NE(f, nullptr) << empty;
        EXPECT_EQ(f->layers, nullptr);
        vHlvAsciiFileFree(f);
    }
    writeFile(path("bad.hlv"), "[OTHER]\r\n[END]\r\n");
    int refusal = 0;
    // Nothing is opened, so there is nothing to free. The reason comes back through the second
    // argument, separate from the null result.
    EXPECT_EQ(pHlvAsciiFileOpenEx(path("bad.hlv").c_str(), &refusal), nullptr);
    EXPECT_EQ(refusal, kHlvOpenForeign);
}

TEST_F(HlvTest, ExtentsBeyondThirtyTwoBitsAndEmptyExtents) {
    Model m;
    PoPointsCreatePoint(m.points, 1, 5000000000.25, -3000000000.5, 1, "", "");
    std::string out = writeMem([&](HlvAsciiFile *f) {
        HlvAsciiLayer *pl = pHlvAsciiFileAddLayer(f, "", 1);
        pHlvAsciiFileAddLayer(f, "empty", 0);
        boHlvAsciiFileWriteIndex(f);
        boHlvAsciiFileWritePoint(f, pl, PoPointsGetFirst(m.points), nullptr, nullptr);
    });
    // Extents are whole numbers rounded outwards: x 5000000000.25 lies between 5000000000 and
    // 5000000001, y -3000000000.5 between -3000000001 and -3000000000. The line is filled with "!"
    // to 70 characters, so its length does not depend on the numbers.
    std::string big = "_EXTENT 5000000000 -3000000001 5000000001 -3000000000 ";
    big.resize(70, '!');
    // An empty extent is stored inside out, with the minimum far above the maximum, so it cannot
    // be taken for an area.
    std::string empty = "_EXTENT 99999999 99999999 -99999999 -99999999 ";
    empty.resize(70, '!');
    auto lines = linesOf(out);
    ASSERT_GE(lines.size(), 9u);
    EXPECT_EQ(lines[4], big);
    EXPECT_EQ(lines[6], big);
    EXPECT_EQ(lines[8], empty);
    EXPECT_TRUE(hasLine(out, "5000000000.25 -3000000000.5 1")) << out;

    HlvAsciiFile *f = pHlvAsciiFileOpenMemory(out.data(), static_cast<int64_t>(out.size()));
    ASSERT_NE(f, nullptr);
    HlvAsciiLayer *pl = pHlvAsciiFileFindLayer(f, "", 1);
    // The extent comes back as rounded in the file, 5000000000 and not 5000000000.25. The exact
    // coordinate is found only on the object itself.
    EXPECT_DOUBLE_EQ(pHlvAsciiFileExtent(f, pl)->xmin, 5000000000.0);
    int32_t id;
    ASSERT_EQ(iHlvAsciiFileNextObject(f, pl, &id), 1);
    PoPoint *back = PoPointsCreatePoint(m.points, 2, 0, 0, 0, "", "");
    ASSERT_EQ(boHlvAsciiFileReadPoint(f, pl, back), 1);
    EXPECT_DOUBLE_EQ(pPoPointGetP(back)->x, 5000000000.25);
    EXPECT_DOUBLE_EQ(pPoPointGetP(back)->y, -3000000000.5);
    vHlvAsciiFileFree(f);
}

TEST_F(HlvTest, ObjectsAreReadWhateverTheExtentLineHolds) {
    // No extent line, an empty extent, and coordinates above 99999999: all read.
    for (const char *extent : {"", "_EXTENT 99999999 99999999 -99999999 -99999999 ",
                               "_EXTENT 200000000 200000000 200000001 200000001 "}) {
        SCOPED_TRACE(extent);
        std::vector<std::string> lines = {"[HLVFILE_ASCII]", "[P_]"};
        // The empty string stands for no extent line at all, not for a blank line in the file.
        if (*extent) lines.push_back(extent);
        for (const char *l : {"[+P_]", ":P 4", "/XYZ", "200000000.5 200000000.5 0", "[END]"})
            lines.push_back(l);
        std::string text = crlf(lines);
        MemFile mem(text);
        // The point at 200000000.5 lies outside the inverted extent and is still returned, so the
        // extent line does not decide which objects are read.
        EXPECT_EQ(mem.first("", 1), 1);
        EXPECT_EQ(mem.id, 4);
    }
}

TEST_F(HlvTest, AWriterWithoutObjectsStillEndsTheFile) {
    std::string out = writeMem([](HlvAsciiFile *f) {
        HlvAsciiLayer *a = pHlvAsciiFileAddLayer(f, "a", 1);
        Rect2d r{10, 20, 30, 40};
        vHlvAsciiFileSetExtent(f, a, &r);
        boHlvAsciiFileWriteIndex(f);
    });
    auto lines = linesOf(out);
    std::string head = "_EXTENT 10 20 30 40 ";
    head.resize(70, '!');
    EXPECT_EQ(lines[4], head);
    EXPECT_EQ(lines.back(), "[END]");
    // Here build adds no layer and writes no index, so not even the line "[HLVFILE_ASCII]"
    // appears. The end line comes from finishing alone.
    EXPECT_EQ(writeMem([](HlvAsciiFile *) {}), "[END]\r\n");
}

TEST_F(HlvTest, NetPointsTakeTheirStorageOffset) {
    std::string text = crlf({"[HLVFILE_ASCII]", "[N_]", "_EXTENT 0 0 1 1", "[+N_]", ":N 9",
                             "_#POINTS 3", "_#TRIANGLES 1", "_OFFSET_NE 1000 2000", "/POINTS2",
                             "0.5 0.25 3", "1 0 4", "0 1 5", "/TRIANGLES2", "0 1 2",
                             "/PATTRIBS CLASS", "7 8 9", "[END]"});
    MemFile mem(text);
    ASSERT_EQ(mem.first("", 4), 4);
    HlvAsciiFile *f = mem.f;
    HlvAsciiLayer *l = mem.layer;
    int32_t &id = mem.id;
    Model m;
    TrNet *net = TrNetsCreateNet(m.nets, id, "");
    // The offset is added while reading: x 0.5 + 1000 = 1000.5 and y 0.25 + 2000 = 2000.25, with
    // the first number going to x and the second to y. Heights have no offset, so z stays 3.
    ASSERT_EQ(boHlvAsciiFileReadTrNet(f, l, net), 1) << sHlvAsciiFileLastError(f);
    Point3d p;
    ASSERT_EQ(boTrNetGetP(net, 0, &p), 1);
    EXPECT_DOUBLE_EQ(p.x, 1000.5);
    EXPECT_DOUBLE_EQ(p.y, 2000.25);
    EXPECT_DOUBLE_EQ(p.z, 3);
    EXPECT_EQ(iTrNetGetTriangleCount(net), 1);
    // Attribute values are matched to points by position, so point 2 gets the third number of "7 8
    // 9".
    EXPECT_EQ(iTrNetGetPointAttribInt(net, 2, kTrNetAttribClass), 9);
}

TEST_F(HlvTest, LayersAreFoundByNameAndKind) {
    std::string text = crlf({"[HLVFILE_ASCII]", "_VERSION 2", "_FILETYPE TER", "COSYS UTM32", "[L_x]",
                             "_EXTENT 0 0 1 1", "OWNER me", "[P_x]", "_EXTENT 0 0 1 1", "[O_notes]",
                             "[+L_x]", ":P 1", "/XYZ", "1 1 1", ":L 2", "/XY", "0 0", "[+P_x]", ":P 3",
                             "_rot 90", "GUID abc", "/XYZ", "", "1 2 3", "[+O_notes]", "raw one",
                             "raw two", "[END]"});
    HlvAsciiFile *f = pHlvAsciiFileOpenMemory(text.data(), static_cast<int64_t>(text.size()));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(iHlvAsciiFileVersion(f), 2);
    EXPECT_STREQ(sHlvAsciiFileType(f), "TER");
    // A null layer asks for a key in the file's own head. The same call with a layer looks at the
    // keys below that layer's line in the index, as with OWNER below.
    EXPECT_STREQ(sHlvAsciiFileGetHeadValue(f, nullptr, "COSYS"), "UTM32");
    // Name and kind must both match, and the name in its exact case. Two layers are called "x"
    // here, and only the kind tells them apart.
    EXPECT_EQ(pHlvAsciiFileFindLayer(f, "x", 2), nullptr);
    EXPECT_EQ(pHlvAsciiFileFindLayer(f, "X", 0), nullptr);
    HlvAsciiLayer *pl = pHlvAsciiFileFindLayer(f, "x", 1);
    HlvAsciiLayer *ll = pHlvAsciiFileFindLayer(f, "x", 0);
    ASSERT_NE(pl, nullptr);
    ASSERT_NE(ll, nullptr);
    EXPECT_STREQ(sHlvAsciiFileGetHeadValue(f, ll, "OWNER"), "me");
    int32_t id;
    // The point header inside the line section is passed over.
    ASSERT_EQ(iHlvAsciiFileNextObject(f, ll, &id), 0);
    EXPECT_EQ(id, 2);
    // The line layer ends where "[+P_x]" begins. The point in that section is reached only by
    // asking for its own layer.
    EXPECT_EQ(iHlvAsciiFileNextObject(f, ll, &id), -1);
    ASSERT_EQ(iHlvAsciiFileNextObject(f, pl, &id), 1);
    Model m;
    PoPoint *pt = PoPointsCreatePoint(m.points, id, 0, 0, 0, "", "");
    // A read for another kind than the pending one changes nothing.
    LiLine *line = LiLinesCreate2dLine(m.lines, 1, "");
    // The refused read leaves the pending point in place, which is why the point read right after
    // it succeeds.
    EXPECT_EQ(boHlvAsciiFileReadLine(f, pl, line), 0);
    ASSERT_EQ(boHlvAsciiFileReadPoint(f, pl, pt), 1);
    EXPECT_NEAR(dPoPointGetRotation(pt), M_PI / 2, 1e-12);
    char guid[48];
    vPoPointGetGuid(pt, guid, sizeof guid);
    EXPECT_STREQ(guid, "abc");
    HlvAsciiLayer *ol = pHlvAsciiFileFindLayer(f, "notes", kHlvKindOther);
    ASSERT_NE(ol, nullptr);
    // A section of the other kind has no objects, so the answer is -1. Asking does not use up its
    // lines: the raw read below still starts with the first one.
    EXPECT_EQ(iHlvAsciiFileNextObject(f, ol, &id), -1);
    const char *raw;
    int len;
    ASSERT_EQ(boHlvAsciiFileNextRawLine(f, ol, &raw, &len), 1);
    EXPECT_STREQ(raw, "raw one");
    ASSERT_EQ(boHlvAsciiFileNextRawLine(f, ol, &raw, &len), 1);
    EXPECT_STREQ(raw, "raw two");
    EXPECT_EQ(boHlvAsciiFileNextRawLine(f, ol, &raw, &len), 0);
    // Going back to a layer read before starts it again.
    ll = pHlvAsciiFileFindLayer(f, "x", 0);
    ASSERT_EQ(iHlvAsciiFileNextObject(f, ll, &id), 0);
    EXPECT_EQ(id, 2);
    vHlvAsciiFileFree(f);
}

namespace {

std::string padded(std::string extentLine) {
    // Matches the fixed width of the extent lines in the index. It would also shorten a line of
    // more than 70 characters, so it suits only shorter ones. Extents written with a single object
    // are not filled up.
    extentLine.resize(70, '!');
    return extentLine;
}

// A net layer and a cloud layer, both with the empty name, holding every given object.
std::string writeNetsAndClouds(TrNets *nets, PtClouds *clouds) {
    return writeMem([&](HlvAsciiFile *f) {
        // Both layers are added before the index, even if one of them stays empty, and all nets
        // are written before the first cloud. The golden text below depends on this order of the
        // sections.
        HlvAsciiLayer *nl = pHlvAsciiFileAddLayer(f, "", 4);
        HlvAsciiLayer *cl = pHlvAsciiFileAddLayer(f, "", 5);
        boHlvAsciiFileWriteIndex(f);
        for (TrNet *n = TrNetsGetFirst(nets); n; n = TrNetsGetNext(nets, n))
            EXPECT_EQ(boHlvAsciiFileWriteTrNet(f, nl, n, nullptr, nullptr), 1);
        for (PtCloud *c = PtCloudsGetFirst(clouds); c; c = PtCloudsGetNext(clouds, c))
            EXPECT_EQ(boHlvAsciiFileWritePtCloud(f, cl, c, nullptr, nullptr), 1);
    });
}

std::vector<int> neighboursOf(const TrNet *net, int triangle) {
    // -2 is neither a triangle index nor the -1 that stands for no neighbour, so a call that fails
    // to fill the numbers shows up in the comparison.
    int n[3] = {-2, -2, -2};
    boTrNetGetTriangleNeighbours(net, triangle, &n[0], &n[1], &n[2]);
    return {n[0], n[1], n[2]};
}

}  // namespace

// Nets and clouds byte for byte: counts, storage offset, points with 4 decimals less the
// offset, triangles, point attributes sixteen to a line; a net without points; and back.
TEST_F(HlvTest, NetAndCloudRecordsAreWrittenByteForByte) {
    Model m;
    TrNet *net = TrNetsCreateNet(m.nets, 9, "");
    // Seventeen points are one more than fits on an attribute line, so the last value, 10 * 16 - 5
    // = 155, must stand on a line of its own. The steps of 0.5 and 0.125 are exact in binary, so
    // the expected digits do not depend on rounding.
    for (int i = 0; i < 17; ++i) {
        Point3d p{1000.5 + i, 2000.25 + 0.5 * i, 0.125 * i};
        vTrNetSetP(net, i, &p);
    }
    vTrNetSetTriangle(net, 0, 0, 1, 2);
    vTrNetSetTriangle(net, 1, 0, 2, 3);
    vTrNetSetUsePointAttrib(net, kTrNetAttribClass);
    for (int i = 0; i < 17; ++i) boTrNetSetPointAttribInt(net, i, 10 * i - 5, kTrNetAttribClass);
    vTrNetSetGuid(net, "net-guid");
    TrNetsCreateNet(m.nets, 10, "");  // no points
    PtCloud *cloud = PtCloudsCreateCloud(m.clouds, 11, "");
    // This net belongs to no collection and only carries the points into the cloud, so it has to
    // be deleted here, after the conversion.
    TrNet *freeNet = TrNetCreate(0);
    Point3d c0{5.5, 6.25, 1}, c1{7, 8, 2.5};
    vTrNetSetP(freeNet, 0, &c0);
    vTrNetSetP(freeNet, 1, &c1);
    vTrNetSetUsePointAttrib(freeNet, kTrNetAttribIntensity);
    boTrNetSetPointAttribInt(freeNet, 0, 100, kTrNetAttribIntensity);
    boTrNetSetPointAttribInt(freeNet, 1, 200, kTrNetAttribIntensity);
    vTrNetConvertToPointCloud(cloud, freeNet);
    vTrNetDelete(freeNet);
    std::string out = writeNetsAndClouds(m.nets, m.clouds);
    // The file's extent, 5 6 1017 2009, is the union of the cloud's 5 6 7 8 and the net's 1000
    // 2000 1017 2009. The net without points has an inverted extent, adds nothing to its layer and
    // writes no "/POINTS2" at all.
    const std::string golden = crlf({
        "[HLVFILE_ASCII]", "_VERSION 2", "_FILETYPE ", "_INDEX !!!!!!!!!!!!!!!!!!!!",
        padded("_EXTENT 5 6 1017 2009 "), "[N_]", padded("_EXTENT 1000 2000 1017 2009 "), "[C_]",
        padded("_EXTENT 5 6 7 8 "), "[+N_]", ":N 9", "_EXTENT 1000 2000 1017 2009 ", "GUID net-guid",
        "_#POINTS 17", "_#TRIANGLES 2", "_OFFSET_NE 1000.000000 2000.000000", "/POINTS2",
        "0.5 0.25 0", "1.5 0.75 0.125", "2.5 1.25 0.25", "3.5 1.75 0.375", "4.5 2.25 0.5",
        "5.5 2.75 0.625", "6.5 3.25 0.75", "7.5 3.75 0.875", "8.5 4.25 1", "9.5 4.75 1.125",
        "10.5 5.25 1.25", "11.5 5.75 1.375", "12.5 6.25 1.5", "13.5 6.75 1.625", "14.5 7.25 1.75",
        "15.5 7.75 1.875", "16.5 8.25 2", "/TRIANGLES2", "0 1 2", "0 2 3", "/PATTRIBS CLASS",
        "-5 5 15 25 35 45 55 65 75 85 95 105 115 125 135 145", "155", ":N 10",
        "_EXTENT 99999999 99999999 -99999999 -99999999 ", "GUID ", "_#POINTS 0", "_#TRIANGLES 0",
        "_OFFSET_NE 0.000000 0.000000", "[+C_]", ":C 11", "_EXTENT 5 6 7 8 ", "GUID ", "_#POINTS 2",
        "_OFFSET_NE 0.000000 0.000000", "/POINTS2", "5.5 6.25 1", "7 8 2.5", "/PATTRIBS INTENSITY",
        "100 200", "[END]"});
    EXPECT_EQ(out, golden);

    // Read back: the offset is added again, the neighbours are computed, the net without
    // points comes back empty, and writing what was read gives the same bytes.
    MemFile mem(golden);
    Model back;
    ASSERT_EQ(mem.first("", 4), 4);
    TrNet *n1 = TrNetsCreateNet(back.nets, mem.id, "");
    ASSERT_EQ(boHlvAsciiFileReadTrNet(mem.f, mem.layer, n1), 1) << sHlvAsciiFileLastError(mem.f);
    Point3d p;
    ASSERT_EQ(boTrNetGetP(n1, 16, &p), 1);
    EXPECT_DOUBLE_EQ(p.x, 1016.5);
    EXPECT_DOUBLE_EQ(p.y, 2008.25);
    EXPECT_DOUBLE_EQ(p.z, 2);
    EXPECT_EQ(iTrNetGetPointAttribInt(n1, 0, kTrNetAttribClass), -5);
    EXPECT_EQ(iTrNetGetPointAttribInt(n1, 16, kTrNetAttribClass), 155);
    // The triangles 0 1 2 and 0 2 3 share the edge between points 0 and 2. It is the third edge of
    // the first triangle, from corner 2 back to 0, and the first edge of the second one. The file
    // gives no neighbours, so these come from the reader.
    EXPECT_EQ(neighboursOf(n1, 0), (std::vector<int>{-1, -1, 1}));
    EXPECT_EQ(neighboursOf(n1, 1), (std::vector<int>{0, -1, -1}));
    ASSERT_EQ(mem.next(), 4);
    TrNet *n2 = TrNetsCreateNet(back.nets, mem.id, "");
    EXPECT_EQ(boHlvAsciiFileReadTrNet(mem.f, mem.layer, n2), 1);
    EXPECT_EQ(iTrNetGetPointCount(n2), 0);
    EXPECT_EQ(mem.next(), -1);
    ASSERT_EQ(mem.first("", 5), 5);
    PtCloud *c = PtCloudsCreateCloud(back.clouds, mem.id, "");
    ASSERT_EQ(boHlvAsciiFileReadPtCloud(mem.f, mem.layer, c), 1);
    ASSERT_EQ(iPtCloudGetPointCount(c), 2);
    EXPECT_EQ(iPtCloudGetPointAttribInt(c, 1, kTrNetAttribIntensity), 200);
    // Writing the copy again also covers what is not checked one by one above, such as the GUID,
    // the remaining points and the net without points.
    EXPECT_EQ(writeNetsAndClouds(back.nets, back.clouds), golden);
}

namespace {

// Element data of a test line: "arc" on the vertex at x 0, a text too long for the
// element line on the vertex at x 20.
int elementData(void *, LiLine *line, LiElm *elm, const char **text) {
    // The text is static because only its address is handed out, and the caller uses it after this
    // function has returned.
    static const std::string longText(200, 'd');
    Point3d p;
    vLiElmGetP(line, elm, &p);
    // Comparing the coordinates exactly works because the test's vertices are whole numbers set
    // directly. Any other vertex returns 0, meaning that it has no data.
    if (p.x == 0) *text = "arc";
    else if (p.x == 20) *text = longText.c_str();
    else return 0;
    return 1;
}

// The reading callback gets no user data, so it collects into this variable. It keeps its content
// between reads and has to be cleared before each one.
std::vector<std::pair<double, std::string>> elementTexts;

int collectElementData(LiLine *line, LiElm *elm, const char *text, char **) {
    Point3d p;
    vLiElmGetP(line, elm, &p);
    // The text is copied into a string, so the list stays valid however long the reader keeps its
    // own buffer.
    elementTexts.emplace_back(p.x, text);
    return 1;
}

}  // namespace

// Element data goes on the element's last line (the middle-point line of a three-point
// arc), the element line is cut to 127 characters, and the reader hands the text after
// "(" to the callback with the vertex it stands on. A plain line write has none.
TEST_F(HlvTest, ElementDataIsWrittenAndHandedBack) {
    Model m;
    LiLine *line = LiLinesCreate2dLine(m.lines, 8, "");
    for (Point2d q : {Point2d{0, 0}, Point2d{5, 5}, Point2d{10, 0}, Point2d{20, 0}})
        LiLineAddP2d(line, nullptr, &q);
    ASSERT_EQ(boLiElmSet3pArc(line, LiElmGetFirst(line)), 1);
    std::string out = writeMem([&](HlvAsciiFile *f) {
        HlvAsciiLayer *l = pHlvAsciiFileAddLayer(f, "", 0);
        boHlvAsciiFileWriteIndex(f);
        // The same line is written twice under the same id, first with element data and then
        // without. The two searches below tell the copies apart by what follows them: the next
        // header or the end line.
        EXPECT_EQ(boHlvAsciiFileWriteLineElmData(f, l, line, nullptr, nullptr, elementData, nullptr), 1);
        EXPECT_EQ(boHlvAsciiFileWriteLine(f, l, line, nullptr, nullptr), 1);
    });
    // "20 0 elmdata (" takes 14 characters, which leaves 113 of the 127 for the text. The rest of
    // the 200 letters and the closing bracket are lost.
    const std::string cut = "20 0 elmdata (" + std::string(113, 'd');
    const std::string withData = crlf({"/XY", "0 0 a3p", "5 5 elmdata (arc)", "10 0", cut});
    const std::string plain = crlf({"/XY", "0 0 a3p", "5 5", "10 0", "20 0"});
    EXPECT_NE(out.find(withData + ":L 8\r\n"), std::string::npos) << out;
    EXPECT_NE(out.find(plain + "[END]"), std::string::npos) << out;

    MemFile mem(out);
    ASSERT_EQ(mem.first("", 0), 0);
    LiLine *back = LiLinesCreate2dLine(m.lines, mem.id, "");
    elementTexts.clear();
    ASSERT_EQ(boHlvAsciiFileReadLineElmData(mem.f, mem.layer, back, collectElementData), 1);
    // The data given for the arc's start at x 0 comes back at x 5, because it was written on the
    // middle point's line. All that follows "(" is handed over, so the short text keeps its
    // closing bracket, while the cut one has none.
    std::vector<std::pair<double, std::string>> want = {{5, "arc)"}, {20, std::string(113, 'd')}};
    EXPECT_EQ(elementTexts, want);
    std::vector<int> types;
    for (LiElm *e = LiElmGetFirst(back); e; e = LiElmGetNext(back, e)) types.push_back(LiElmGetType(e));
    EXPECT_EQ(types, (std::vector<int>{2, 3, 0, 0}));
}
