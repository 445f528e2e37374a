// The kit's DGN version 7 decoder: every element kind in 2D and 3D, units and origin,
// view flags, the colour table, refusals and malformed files, and the drawing-database
// mapping of "TG_Dgn7IO". Where ogrinfo is installed, GDAL reads each fixture too.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/cadkit/oddg.h"
#include "tests/platform/cadkit/dgn/dgn_fixtures.h"

namespace {

using namespace dgnfx;

// The stream is a temporary, so it is flushed and closed at the end of its own statement and the
// path returned names a complete file. Binary mode keeps the bytes as built. The process id
// separates parallel test runs, but one name used twice in a process overwrites the first file;
// the caller removes it.
std::string tempFile(const std::string &name, const std::string &data) {
    auto path = std::filesystem::temp_directory_path() / ("cadkit_dgn_" + std::to_string(::getpid()) + "_" + name);
    std::ofstream(path, std::ios::binary) << data;
    return path.string();
}

// The error a read gives, or "<no error>" (and the database in db when it is given).
std::string errorOf(const std::string &data, OdDgDatabasePtr *db = nullptr) {
    // Only OdError is turned into text, so another exception type still fails the test. On a
    // refusal *db is left as it was, since the assignment comes after the read.
    try {
        OdDgDatabasePtr read = oddgReadBuffer(data, "t.dgn");
        if (db) *db = read;
    } catch (const OdError &e) {
        return e.description().utf8();
    }
    return "<no error>";
}

// 10 subunits of 1000 positional units per master unit, origin (100, 200) master units.
const std::string kHeader2d = header(10, 1000, "m", false, 1e6, 2e6);

// Every element kind a 2D file holds, in file order.
std::vector<Element> allKinds2d() {
    // Components must directly follow their header, and the header must know their size
    // beforehand, so the components are built first, measured with words(), and pushed after it.
    // Inserting an element here shifts the list positions and element numbers that the tests below
    // expect.
    std::vector<Element> v;
    // The numbers in sym() are colour, weight and line style, as the reading test checks them: 2,
    // 4 and 1.
    v.push_back(line({{2000000, 4000000}, {2010000, 4000000}}).lvl(3).sym(2, 4, 1));
    v.push_back(multi(4, {{2000000, 4000000}, {2010000, 4010000}, {2020000, 4000000}}).lvl(5));
    // A shape repeats its first point as its last, so this triangle takes four vertices.
    v.push_back(multi(6, {{2000000, 4000000}, {2010000, 4000000}, {2010000, 4010000}, {2000000, 4000000}}));
    // The first two and last two points of a curve only steer its ends, so of these seven points
    // three lie on the drawn curve.
    v.push_back(multi(11, {{0, 0}, {1000000, 4000000}, {2000000, 4000000}, {2010000, 4005000}, {2020000, 4000000},
                           {3000000, 4000000}, {4000000, 4000000}}));
    // A radius of 10000 positional units is 10000 / (10 * 1000) = 1 master unit.
    v.push_back(dgnfx::element(16, dgnbuild::arcBody(0, 90, 10000, 10000, 0, 2000000, 4000000)));
    v.push_back(dgnfx::element(15, dgnbuild::ellipseBody(20000, 10000, 30, 2000000, 4000000)));
    v.push_back(dgnfx::element(17, dgnbuild::textBody(2000000, 4000000, 45, "Bj\xF8rn")));
    Element t1 = dgnfx::element(17, dgnbuild::textBody(2000000, 4000000, 0, "A"));
    Element t2 = dgnfx::element(17, dgnbuild::textBody(2010000, 4000000, 0, "B"));
    v.push_back(complexHeader(7, 2, words(t1) + words(t2)));
    v.push_back(t1.cx());
    v.push_back(t2.cx());
    Element a = multi(4, {{2000000, 4000000}, {2010000, 4000000}});
    // The arc starts at 180 degrees around x = 2015000 with radius 5000, thus at 2010000, exactly
    // where line string a ends. The negative sweep takes it to 2020000.
    Element b = dgnfx::element(16, dgnbuild::arcBody(180, -180, 5000, 5000, 0, 2015000, 4000000));
    v.push_back(complexHeader(12, 2, words(a) + words(b)));
    v.push_back(a.cx());
    v.push_back(b.cx());
    v.push_back(complexHeader(14, 2, words(a) + words(b)));
    v.push_back(Element(a).cx());
    v.push_back(Element(b).cx());
    Element c1 = line({{2000000, 4000000}, {2010000, 4000000}}).cx();
    Element c2 = line({{2010000, 4000000}, {2010000, 4010000}}).cx();
    // The cell takes c1 and c2 only to add their sizes to its length; they still have to be pushed
    // after it.
    v.push_back(cell2d("TREE", 2000000, 4000000, {c1, c2}).lvl(7));
    v.push_back(c1);
    v.push_back(c2);
    v.push_back(multi(22, {{2000000, 4000000}, {2010000, 4000000}}));
    v.push_back(dgnfx::element(33, std::string(20, '\0')));
    // The deleted line and the type 66 element below yield no entry in the model, though they
    // stand in the file.
    v.push_back(line({{0, 0}, {1, 1}}).del());
    v.push_back(dgnfx::element(66, std::string(10, '\0')));
    return v;
}

// Of the 23 elements after the header, 13 reach the top level: eight are nested as components of
// the text node, chain, shape and cell, and the last two are left out. The indexes into els below
// therefore count top-level elements, not file positions.
TEST(DgnDecoder, ReadsEveryKindOfA2dFile) {
    OdDgDatabasePtr db = oddgReadBuffer(dgnbuild::file(allKinds2d(), kHeader2d), "t.dgn");
    const auto &els = db->activeModel()->elements();
    std::vector<std::string> classes;
    for (const auto &e : els) classes.push_back(e->isA()->name());
    EXPECT_EQ(classes, (std::vector<std::string>{"OdDgLine", "OdDgLineString", "OdDgShape", "OdDgCurve", "OdDgArc",
                                                 "OdDgEllipse", "OdDgText", "OdDgTextNode", "OdDgComplexString",
                                                 "OdDgComplexShape", "OdDgCellHeader2d", "OdDgPointString2d",
                                                 "OdDgDimension"}));
    EXPECT_EQ(db->getMasterUnits(), 6);
    EXPECT_FALSE(db->is3d());
    // Units and origin applied: 2000000 positional units are master unit 100.
    auto *l = static_cast<OdDgLine *>(els[0].get());
    EXPECT_DOUBLE_EQ(l->vertices[0].x, 100);
    // The origin is subtracted along with the scaling: (4000000 - 2000000) / 10000 = 200.
    EXPECT_DOUBLE_EQ(l->vertices[0].y, 200);
    EXPECT_DOUBLE_EQ(l->vertices[1].x, 101);
    EXPECT_EQ(l->getLevelEntryId(), 3u);
    EXPECT_EQ(l->getColorIndex(), 2u);
    EXPECT_EQ(l->getLineWeight(), 4u);
    EXPECT_EQ(l->getLineStyleEntryId(), 1);
    EXPECT_EQ(l->getColor(), 0x00FF00u);  // default palette entry 2: green
    auto *arc = static_cast<OdDgArc *>(els[4].get());
    EXPECT_DOUBLE_EQ(arc->primaryAxis, 1);
    EXPECT_NEAR(arc->sweepAngle, kOdPi / 2, 1e-12);
    auto *ellipse = static_cast<OdDgEllipse *>(els[5].get());
    EXPECT_DOUBLE_EQ(ellipse->secondaryAxis, 1);
    // The ellipse is rotated by 30 degrees, so the y part of its unit x axis is sin 30 = 0.5.
    EXPECT_NEAR(ellipse->xAxis.y, 0.5, 1e-12);
    auto *text = static_cast<OdDgText *>(els[6].get());
    // The name holds one raw byte above 127, which has to come through unchanged as an ANSI
    // character.
    EXPECT_EQ(text->text.ansi(), "Bj\xF8rn");
    EXPECT_NEAR(text->direction.x, std::sqrt(0.5), 1e-12);
    EXPECT_EQ(static_cast<OdDgComplexElement *>(els[7].get())->components.size(), 2u);
    auto *chainArc = odCast<OdDgArc>(static_cast<OdDgComplexElement *>(els[8].get())->components[1].get());
    ASSERT_NE(chainArc, nullptr);
    // The sign has to survive: +pi would bend the chain to the other side while both arc ends
    // stayed in place.
    EXPECT_NEAR(chainArc->sweepAngle, -kOdPi, 1e-12);
    auto *cell = static_cast<OdDgCellHeader2d *>(els[10].get());
    EXPECT_EQ(cell->name.ansi(), "TREE");
    EXPECT_EQ(cell->components.size(), 2u);
    EXPECT_EQ(cell->getLevelEntryId(), 7u);
    // Element numbers count every element from the header on.
    EXPECT_EQ(els[0]->elementNumber(), 1u);
    // The point string is the twelfth top-level entry but the twentieth element after the header,
    // because the eight components before it take numbers as well.
    EXPECT_EQ(els[11]->elementNumber(), 20u);
    // Levels 1 to 63, with the level number as entry id.
    EXPECT_TRUE(db->levelTable()->getAt(63));
    // Level numbers outside 1 to 63 give a false entry on either side of the range.
    EXPECT_FALSE(db->levelTable()->getAt(0));
    EXPECT_FALSE(db->levelTable()->getAt(64));
}

// The first point of what an element draws (an arc's or ellipse's start).
OdGePoint3d firstPoint(const OdDgGraphicsElement *e) {
    // at() throws on an empty vertex list, so a decoder that lost the points fails the test
    // instead of reading past the vector.
    if (auto *mv = odCast<const OdDgMultiVertex>(e)) return mv->vertices.at(0);
    // The start angle is measured along the element's own axes, so the rotation is already
    // included. For the fixture's first arc, centre (100, 200), radius 1 and start 0 give (101,
    // 200).
    if (auto *c = odCast<const OdDgConic>(e))
        return c->center + c->xAxis * (c->primaryAxis * std::cos(c->startAngle)) +
               c->yAxis * (c->secondaryAxis * std::sin(c->startAngle));
    if (auto *t = odCast<const OdDgText>(e)) return t->origin;
    // A chain or complex shape starts where its first component starts, hence the recursion. An
    // empty one throws from at().
    if (auto *cx = odCast<const OdDgComplexElement>(e)) return firstPoint(cx->components.at(0).get());
    return {};
}

// GDAL lists the components of text nodes and cells instead of their headers, and no
// point strings or dimensions; for the rest, type, symbology and first point agree.
TEST(DgnDecoder, AgreesWithGdalOnA2dFile) {
    if (!haveOgrinfo()) GTEST_SKIP() << "ogrinfo not installed";
    const std::string data = dgnbuild::file(allKinds2d(), kHeader2d);
    const std::string path = tempFile("kinds.dgn", data);
    std::vector<Feature> f = ogrFeatures(path);
    // The file is needed only for ogrinfo, as the kit decodes the same bytes from memory. Removing
    // it here leaves nothing behind if an assertion below ends the test.
    std::filesystem::remove(path);
    std::vector<const OdDgGraphicsElement *> ours;
    OdDgDatabasePtr db = oddgReadBuffer(data, "t.dgn");
    for (const auto &e : db->activeModel()->elements()) {
        // Flattening text nodes and cells brings our list into GDAL's order. From 13 top-level
        // elements, two headers become four components, and the point string and dimension drop
        // out, leaving 13 to compare.
        if (odCast<OdDgTextNode>(e.get()) || odCast<OdDgCellHeader2d>(e.get())) {
            for (const auto &c : static_cast<OdDgComplexElement *>(e.get())->components) ours.push_back(c.get());
        } else if (!odCast<OdDgPointString2d>(e.get()) && !odCast<OdDgDimension>(e.get())) {
            ours.push_back(e.get());
        }
    }
    // This has to be fatal, because the loop indexes ours by positions in f.
    ASSERT_EQ(f.size(), ours.size());
    for (size_t i = 0; i < f.size(); ++i) {
        const OdDgGraphicsElement *e = ours[i];
        // A field ogrinfo did not print reads as an empty string through operator[], so it shows
        // up as a mismatch.
        EXPECT_EQ(f[i].fields["Level"], std::to_string(e->getLevelEntryId())) << i;
        EXPECT_EQ(f[i].fields["ColorIndex"], std::to_string(e->getColorIndex())) << i;
        EXPECT_EQ(f[i].fields["Weight"], std::to_string(e->getLineWeight())) << i;
        EXPECT_EQ(f[i].fields["Style"], std::to_string(e->getLineStyleEntryId())) << i;
        // Level and symbology have been compared by now; only the geometry check is skipped for
        // curves.
        if (odCast<const OdDgCurve>(e)) continue;  // GDAL draws a curve through its own points
        const std::string &g = f[i].geometry;
        // Finds the first number, then goes back to the nearest opening bracket, so nesting depth
        // does not matter: "POLYGON ((100 200, ..." is read from "100 200" on.
        std::istringstream in(g.substr(g.find_last_of('(', g.find_first_of("0123456789-")) + 1));
        double x = 0, y = 0;
        in >> x >> y;
        OdGePoint3d p = firstPoint(e);
        EXPECT_NEAR(p.x, x, 1e-6) << i << " " << g.substr(0, 60);
        EXPECT_NEAR(p.y, y, 1e-6) << i << " " << g.substr(0, 60);
    }
    EXPECT_NE(f[0].style.find("c:#00ff00"), std::string::npos);
}

TEST(DgnDecoder, Reads3dFilesWithTheirViews) {
    std::vector<Element> v;
    v.push_back(line({{1000, 2000, 3000}, {4000, 5000, 6000}}));
    // The body is written out here because a 3D arc carries a quaternion and a z centre in place
    // of a single rotation angle. The four integers after the axes are that quaternion scaled to
    // 2147483647, here (1, 0, 0, 0), meaning no rotation, so the normal must come out as +z.
    Element arc = dgnfx::element(16, i32(0) + i32(dgnbuild::angle(90)) + dgnbuild::vax(1000) + dgnbuild::vax(1000) +
                                         i32(2147483647) + i32(0) + i32(0) + i32(0) + dgnbuild::vax(0) +
                                         dgnbuild::vax(0) + dgnbuild::vax(5000));
    v.push_back(arc);
    v.push_back(multi(22, {{0, 0, 0}, {1000, 0, 0}}));
    // With 1 subunit of 1000 positional units, z = 6000 reads as 6 and the arc's centre z = 5000
    // as 5. The view mask 0x06 sets bits 1 and 2.
    OdDgDatabasePtr db = oddgReadBuffer(dgnbuild::file(v, header(1, 1000, "mm", true, 0, 0, 0, 0x06)), "t.dgn");
    EXPECT_TRUE(db->is3d());
    EXPECT_EQ(db->getMasterUnits(), 4);
    const auto &els = db->activeModel()->elements();
    ASSERT_EQ(els.size(), 3u);
    EXPECT_DOUBLE_EQ(static_cast<OdDgLine *>(els[0].get())->vertices[1].z, 6);
    auto *a = static_cast<OdDgArc *>(els[1].get());
    EXPECT_DOUBLE_EQ(a->center.z, 5);
    EXPECT_NEAR(a->normal.z, 1, 1e-12);
    EXPECT_STREQ(els[2]->isA()->name(), "OdDgPointString3d");
    // Views 2 and 3 are on.
    std::vector<bool> on;
    for (const auto &v : db->activeViewGroup()->elements) on.push_back(static_cast<OdDgView *>(v.get())->getVisibleFlag());
    EXPECT_EQ(on, (std::vector<bool>{false, true, true, false, false, false, false, false}));
    // A file that marks no view on shows view 1.
    db = oddgReadBuffer(dgnbuild::file({}, header(1, 1, "m", false, 0, 0, 0, 0)), "t.dgn");
    EXPECT_TRUE(static_cast<OdDgView *>(db->activeViewGroup()->elements[0].get())->getVisibleFlag());
}

// A B-spline curve of order 3 (flags byte 1) over four poles, with its pole element.
std::vector<Element> bspline() {
    // The pole count sits at bytes 6 and 7 of this body, after the four-byte length, the flags
    // byte and one more byte. The test of broken elements overwrites it there, so the layout must
    // not shift.
    std::string head = i32(0) + std::string(1, '\x01') + std::string(1, '\0') + w16(4) + w16(0);
    Element poles = multi(21, {{0, 0}, {1000, 1000}, {2000, 0}, {3000, 1000}}).cx();
    Element h = dgnfx::element(27, head);
    return {h, poles};
}

TEST(DgnDecoder, BSplineCurvesAreNurbs) {
    OdDgDatabasePtr db = oddgReadBuffer(dgnbuild::file(bspline(), header(1, 1000)), "t.dgn");
    // The pole element is absorbed into the curve and does not appear as an element of its own.
    ASSERT_EQ(db->activeModel()->elements().size(), 1u);
    auto *s = odCast<OdDgBSplineCurve>(db->activeModel()->elements()[0].get());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->curve.degree, 2);
    EXPECT_EQ(s->curve.controlPoints.size(), 4u);
    EXPECT_TRUE(s->curve.isValid());
    EXPECT_DOUBLE_EQ(s->curve.controlPoints[3].x, 3);
    // The curve ends on its last pole, at 3000 / 1000 = 3 master units.
    OdGePoint3d end = s->curve.evalPoint(s->curve.endParam());
    EXPECT_NEAR(end.x, 3, 1e-9);
}

TEST(DgnDecoder, UnitNamesGiveUnitCodes) {
    struct Case {
        const char *name;
        int code;
    } cases[] = {{"m", 6}, {"mm", 4}, {"cm", 5}, {"dm", 14}, {"km", 7}, {"ft", 2}, {"'", 2},
                 {"in", 1}, {"\"", 1}, {"yd", 10}, {"mi", 3}, {"MU", 0}, {"", 0}};
    // Header names are cut or padded with zero bytes to two characters, so a one-letter name also
    // tests that the padding is ignored. Unknown and empty names both give code 0.
    for (const Case &c : cases)
        EXPECT_EQ(oddgReadBuffer(dgnbuild::file({}, header(1, 1, c.name)), "t.dgn")->getMasterUnits(), c.code) << c.name;
}

TEST(DgnDecoder, ColourTableAndBackground) {
    OdDgDatabasePtr plain = oddgReadBuffer(dgnbuild::file({}, kHeader2d), "t.dgn");
    EXPECT_FALSE(plain->hasColorTable());
    // Without a colour table element the default palette applies, where entry 0 is white while the
    // background is black.
    EXPECT_EQ(plain->colorTable()[0], 0xFFFFFFu);
    EXPECT_EQ(plain->colorTable()[1], 0xFF0000u);  // blue
    EXPECT_EQ(plain->activeModel()->getBackground(), 0u);
    std::vector<Element> v{colourTable({{10, 20, 30}, {1, 2, 3}}, {255, 255, 255}),
                           line({{0, 0}, {1, 1}}).sym(1, 0, 0)};
    OdDgDatabasePtr db = oddgReadBuffer(dgnbuild::file(v, kHeader2d), "t.dgn");
    EXPECT_TRUE(db->hasColorTable());
    // Colours are packed with red in the lowest byte, then green, then blue. The table stores the
    // background ahead of entry 0, yet it is read back as entry 255.
    EXPECT_EQ(db->colorTable()[0], 10u + 256u * 20 + 65536u * 30);
    EXPECT_EQ(db->colorTable()[255], 0xFFFFFFu);
    EXPECT_EQ(db->activeModel()->getBackground(), 0xFFFFFFu);
    EXPECT_EQ(db->activeModel()->elements()[0]->getColor(), 1u + 256u * 2 + 65536u * 3);
}

TEST(DgnDecoder, RefusesOtherFilesByName) {
    struct Case {
        std::string data;
        const char *says;
    } cases[] = {
        {std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(600, '\0'), "version 8"},
        {"AC1015" + std::string(100, '\0'), "DWG"},
        {"  0\nSECTION\n  2\nHEADER\n", "DXF"},
        {w16(0x0108) + w16(10) + std::string(20, '\0'), "cell library"},
        {"hello world", "not a DGN version 7 design file"},
        {"", "not a DGN version 7 design file"},
    };
    for (const Case &c : cases) {
        // An input that was wrongly accepted yields "<no error>", which contains none of the
        // expected phrases, so it fails here too.
        std::string e = errorOf(c.data);
        EXPECT_NE(e.find(c.says), std::string::npos) << e;
    }
}

// Here the counts or lengths that frame the file contradict each other, so the whole read is
// refused. The chain's length covers its two components but its count claims three; the cell's
// length covers two lines but one follows; the file header itself is cut at 1000 of 1536 bytes.
TEST(DgnDecoder, MalformedFilesNameTheOffset) {
    const std::string h = header(1, 1);
    const std::string ln = line({{0, 0}, {1, 1}}).bytes();
    Element a = line({{0, 0}, {1, 1}}).cx();
    std::string cell = cell2d("C", 0, 0, {a, a}).bytes() + a.bytes();
    struct Case {
        std::string data;
        const char *says;
    } cases[] = {
        {h + complexHeader(12, 3, 2 * words(a)).bytes() + a.bytes() + a.bytes() + dgnbuild::kEndOfDesign,
         "offset 1536 counts 3 components but 2 follow"},
        {h + cell + dgnbuild::kEndOfDesign, "offset 1536 is a cell that counts more than follows"},
        {h.substr(0, 1000), "offset 0 (type 9, 1536 bytes) runs past the end"},
    };
    for (const Case &c : cases) {
        std::string e = errorOf(c.data);
        EXPECT_NE(e.find(c.says), std::string::npos) << e;
    }
}

// An element whose own data is broken while its size holds is left out with its
// components, and said; the elements after it are read.
TEST(DgnDecoder, BrokenElementsAreLeftOutWithTheirComponents) {
    const std::string h = header(1, 1);
    const std::string ln = line({{0, 0}, {1, 1}}).bytes();
    std::string overCount = multi(6, {{0, 0}, {1, 0}, {1, 1}, {0, 0}}).bytes();
    // An element's body starts at byte 36, and a vertex list begins with its count, so this
    // changes only the count and leaves the element's size correct.
    overCount.replace(36, 2, w16(4095));
    std::string shortArc = dgnfx::element(16, std::string(20, '\0')).bytes();
    // A text whose count (at byte 58) is more than it holds.
    std::string longText = dgnfx::element(17, std::string(22, '\0') + "\x30" + std::string(1, '\0')).bytes();
    std::vector<Element> poles = bspline();
    // The B-spline header now claims five poles while the pole element still carries four.
    poles[0].body.replace(6, 2, w16(5));
    // A chain whose second component counts more vertices than it holds.
    const Element a = line({{0, 0}, {1, 1}}).cx();
    Element b = multi(4, {{0, 0}, {1, 1}}).cx();
    // The edit is made in the body, before bytes() adds the element header, so the count is at
    // offset 0 here and not 36. The length stays the same and the chain's word total still fits.
    b.body.replace(0, 2, w16(9));
    const std::string chain = complexHeader(12, 2, words(a) + words(b)).bytes() + a.bytes() + b.bytes();
    struct Case {
        const char *what;
        std::string element;
        const char *says;
    } cases[] = {
        {"a vertex count", overCount, "the element at offset 1588 counts 4095 vertices but holds 4"},
        {"an arc shorter than its fields", shortArc, "the element at offset 1588 is shorter than its arc fields (80 bytes)"},
        {"a text's length", longText, "the element at offset 1588 counts 48 text bytes but holds 0"},
        {"a B-spline's poles", poles[0].bytes() + poles[1].bytes(), "the element at offset 1588 counts 5 poles but 4 follow"},
        {"a chain's component", chain, "counts 9 vertices but holds 2"},
    };
    // The offset 1588 in the messages assumes a 1536-byte header and one 52-byte line before the
    // broken element. Should the builder's line size change, this fails first and explains why.
    ASSERT_EQ(ln.size(), 1588u - 1536u);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        OdDgDatabasePtr db;
        ASSERT_EQ(errorOf(h + ln + c.element + ln + dgnbuild::kEndOfDesign, &db), "<no error>");
        // One entry is expected even for the chain and the B-spline, whose components vanish with
        // them.
        ASSERT_EQ(db->brokenElements.size(), 1u);
        EXPECT_NE(db->brokenElements[0].find(c.says), std::string::npos) << db->brokenElements[0];
        // The lines around it.
        ASSERT_EQ(db->activeModel()->elements().size(), 2u);
        for (const auto &e : db->activeModel()->elements()) EXPECT_NE(odCast<OdDgLine>(e.get()), nullptr);
    }
}

// A file that ends inside an element gives the elements before it, and says where: an
// element cut itself, a header cut, a chain whose components the end cuts.
TEST(DgnDecoder, FilesCutShortKeepWhatCameBefore) {
    const std::string h = header(1, 1);
    const std::string ln = line({{0, 0}, {1, 1}}).bytes();
    const Element a = line({{0, 0}, {1, 1}}).cx();
    const std::string chain = complexHeader(12, 2, 2 * words(a)).bytes() + a.bytes() + a.bytes();
    // cutAt is the offset of the first top-level element that is incomplete, and -1 for a file
    // with a proper end. For the cut chain that is the chain's own header at 1588, not the
    // component where the bytes run out, and its intact first line is dropped too.
    const struct {
        std::string data;
        size_t elements;
        int64_t cutAt;
    } cases[] = {
        {h + ln + ln.substr(0, ln.size() - 4), 1, 1536 + static_cast<int64_t>(ln.size())},
        {h + "\x01", 0, 1536},
        {h + ln + chain.substr(0, chain.size() - 4), 1, 1536 + static_cast<int64_t>(ln.size())},
        {h + ln + dgnbuild::kEndOfDesign, 1, -1},
    };
    for (const auto &c : cases) {
        OdDgDatabasePtr db = oddgReadBuffer(c.data, "cut.dgn");
        ASSERT_FALSE(db.isNull());
        EXPECT_EQ(db->activeModel()->elements().size(), c.elements);
        EXPECT_EQ(db->cutShortAt, c.cutAt);
    }
}

// Thirteen elements become 14 entities: the text node is replaced by its two texts, the point
// string by one point per vertex, and the empty dimension yields nothing. Lines joined in a chain
// or complex shape come out as a single polyline.
TEST(DgnDrawing, Dgn7IoMapsElementsToEntities) {
    std::vector<Element> v = allKinds2d();
    OdDgDatabasePtr dgn = oddgReadBuffer(dgnbuild::file(v, kHeader2d), "t.dgn");
    OdDbDatabasePtr db = oddgDrawingFromDgn(*dgn);
    EXPECT_EQ(db->getINSUNITS(), 6);
    std::vector<std::string> classes;
    for (const auto &id : db->modelSpace()->entities()) classes.push_back(id.openObject()->isA()->name());
    EXPECT_EQ(classes, (std::vector<std::string>{"AcDbLine", "AcDb3dPolyline", "AcDb3dPolyline", "AcDb3dPolyline",
                                                 "AcDbArc", "AcDbEllipse", "AcDbText", "AcDbText", "AcDbText",
                                                 "AcDb3dPolyline", "AcDb3dPolyline", "AcDbBlockReference",
                                                 "AcDbPoint", "AcDbPoint"}));
    auto *line0 = static_cast<OdDbLine *>(db->modelSpace()->entities()[0].openObject());
    EXPECT_EQ(line0->layer().ansi(), "3");
    EXPECT_EQ(line0->linetype().ansi(), "DGNSTYLE1");
    // The mask keeps only the three colour bytes, so whatever the top byte holds does not affect
    // the comparison.
    EXPECT_EQ(line0->color().rgb() & 0xFFFFFF, 0x00FF00u);
    EXPECT_EQ(line0->getDbHandle().value(), 1u);
    // The extended data is a linked list that ends with a null pointer. The weight 4 given in the
    // fixture is carried here as the text "WEIGHT_4".
    std::vector<std::string> xdata;
    for (OdResBufPtr rb = line0->xData(); rb; rb = rb->next()) xdata.push_back(rb->getString().ansi());
    EXPECT_EQ(xdata, (std::vector<std::string>{"DGN", "{", "GG_0", "WEIGHT_4", "}"}));
    auto *shape = static_cast<OdDbPolylineEntity *>(db->modelSpace()->entities()[2].openObject());
    EXPECT_TRUE(shape->closed);
    // The repeated closing point of the shape is dropped in favour of the closed flag, so four
    // stored vertices become three.
    EXPECT_EQ(shape->vertices.size(), 3u);
    EXPECT_EQ(static_cast<OdDbEntity *>(db->modelSpace()->entities()[1].openObject())->linetype().ansi(), "Continuous");
    // The curve keeps its inner points.
    EXPECT_EQ(static_cast<OdDbPolylineEntity *>(db->modelSpace()->entities()[3].openObject())->vertices.size(), 3u);
    auto *ref = static_cast<OdDbBlockReference *>(db->modelSpace()->entities()[11].openObject());
    auto *block = static_cast<OdDbBlockTableRecord *>(ref->blockTableRecord().openObject());
    EXPECT_EQ(block->getName().ansi(), "TREE");
    EXPECT_EQ(block->entities().size(), 2u);
    // The cell lies away from the origin, yet the reference moves nothing: the block's lines
    // already have their final drawing coordinates.
    EXPECT_TRUE(ref->blockTransform().isIdentity());
    // A repeated cell name gets a suffix.
    std::vector<Element> twice{cell2d("C", 0, 0, {line({{0, 0}, {1, 1}}).cx()}), line({{0, 0}, {1, 1}}).cx(),
                               cell2d("C", 0, 0, {line({{0, 0}, {1, 1}}).cx()}), line({{0, 0}, {1, 1}}).cx()};
    OdDbDatabasePtr db2 = oddgDrawingFromDgn(*oddgReadBuffer(dgnbuild::file(twice, kHeader2d), "t.dgn"));
    EXPECT_FALSE(db2->blockTable()->getAt(L"C").isNull());
    // Both blocks have to exist, so the second cell neither replaces the first definition nor
    // shares it, although the contents are equal.
    EXPECT_FALSE(db2->blockTable()->getAt(L"C_2").isNull());
}

}  // namespace
