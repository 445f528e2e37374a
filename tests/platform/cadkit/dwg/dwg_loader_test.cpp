// The CAD kit's DWG loader: refused releases, the R13-R2000 container's checks, what the
// database holds of a sample drawing (tables, anonymous blocks, texts in the drawing's
// code page, extended data), a damaged object left out and counted, and damaged files
// that give a clear error or a partial import, never a crash.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/cadkit/dwg/dwg_loader.h"
#include "tests/platform/cadkit/dwg/dwg_bit_writer.h"
#include "tests/testfiles.h"

namespace {

std::string sample(const std::string &release) {
    return testfiles::readFile(HV_TEST_FIXTURES "/dwg/sample_" + release + ".dwg");
}

// The error a read gives, or "<none>".
std::string errorOf(const std::string &data, OdResult *code = nullptr) {
    try {
        odDwgReadBuffer(data, "x.dwg");
    } catch (const OdError &e) {
        if (code) *code = e.code();
        return e.description().utf8();
    }
    return "<none>";
}

uint32_t le32(const std::string &s, size_t at) {
    return static_cast<uint8_t>(s[at]) | static_cast<uint8_t>(s[at + 1]) << 8 | static_cast<uint8_t>(s[at + 2]) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(s[at + 3])) << 24;
}

// The file offset of section record n of an R13-R2000 file.
size_t sectionAt(const std::string &file, int n) {
    for (uint32_t i = 0; i < le32(file, 0x15); ++i)
        if (static_cast<uint8_t>(file[0x19 + 9 * i]) == n) return le32(file, 0x19 + 9 * i + 1);
    return 0;
}

OdDbEntity *entity(OdDbDatabase *db, uint64_t handle) {
    return odCast<OdDbEntity>(db->getOdDbObjectId(OdDbHandle(handle)).openObject());
}

TEST(DwgLoader, ReleasesBeforeR13AndUnknownOnesAreRefusedByName) {
    struct Case {
        std::string head;
        OdResult code;
        const char *says;
    } cases[] = {
        {"AC1009", eDwgNotSupported, "DWG file (AC1009) of release R11/R12 is not supported; releases R13 to 2018 are read"},
        {"AC1006", eDwgNotSupported, "release R10"},
        {"AC2.10", eDwgNotSupported, "release 2.10"},
        {"MC0.0", eDwgNotSupported, "release 1.0"},
        {"AC1099", eDwgNotSupported, "DWG file (AC1099) is of a release the kit does not know"},
        {"AC1015", eMalformedDwg, "file header is cut short"},
        {"0\nSECTION", eNotADrawing, "Not a DWG file"},
    };
    for (const Case &c : cases) {
        OdResult code = eOk;
        const std::string msg = errorOf(c.head + std::string(16, '\0'), &code);
        EXPECT_NE(msg.find(c.says), std::string::npos) << c.head << ": " << msg;
        EXPECT_EQ(code, c.code) << c.head;
    }
    // The DXF loader hands a DWG file on.
    try {
        odDxfReadBuffer("AC1009" + std::string(16, '\0'), "x.dxf");
        ADD_FAILURE() << "no error";
    } catch (const OdError &e) {
        EXPECT_EQ(e.code(), eDwgNotSupported);
    }
}

TEST(DwgLoader, ContainerChecksNameWhatIsBroken) {
    const std::string file = sample("AC1015");
    const size_t header = sectionAt(file, 0), classes = sectionAt(file, 1), map = sectionAt(file, 2);
    const size_t crcAt = 0x19 + 9 * le32(file, 0x15);
    struct Case {
        const char *what;
        size_t flip;   // a byte to invert
        size_t cut;    // or the length to cut the file to
        const char *says;
    } cases[] = {
        {"a section record", 0x1B, 0, "file header checksum does not match"},
        {"the file header's sentinel", crcAt + 5, 0, "file header sentinel does not match"},
        {"the header's sentinel", header + 3, 0, "section AcDb:Header does not start with its sentinel"},
        {"a header variable", header + 40, 0, "section AcDb:Header checksum does not match"},
        {"a class", classes + 60, 0, "section AcDb:Classes checksum does not match"},
        {"the classes' end sentinel", classes + 16 + 4 + le32(file, classes + 16) + 2 + 1, 0,
         "section AcDb:Classes does not end with its sentinel"},
        {"the object map", map + 7, 0, "object map checksum does not match"},
        {"a file cut in its object map", 0, map + 100, "section AcDb:Handles lies beyond the end of the file"},
    };
    for (const Case &c : cases) {
        std::string data = c.cut ? file.substr(0, c.cut) : file;
        if (!c.cut) data[c.flip] = static_cast<char>(~data[c.flip]);
        OdResult code = eOk;
        const std::string msg = errorOf(data, &code);
        EXPECT_EQ(msg, std::string("Malformed DWG file: ") + c.says) << c.what;
        EXPECT_EQ(code, eMalformedDwg) << c.what;
    }
}

TEST(DwgLoader, SampleTablesBlocksTextsAndExtendedData) {
    OdDbDatabasePtr db = odDwgReadBuffer(sample("AC1015"), "sample.dwg");
    EXPECT_EQ(db->version(), "AC1015");
    EXPECT_EQ(db->getINSUNITS(), 1);
    EXPECT_TRUE(db->loadReport().empty());
    EXPECT_NEAR(db->getEXTMAX().x, 1852.185633549592, 1e-9);
    // Layers with their flags and line types.
    auto *off = odCast<OdDbLayerTableRecord>(db->layerTable()->getAt(L"Layer_Off").openObject());
    auto *frozen = odCast<OdDbLayerTableRecord>(db->layerTable()->getAt(L"Layer_Freeze").openObject());
    auto *dash = odCast<OdDbLayerTableRecord>(db->layerTable()->getAt(L"Layer_Lt_dash").openObject());
    ASSERT_TRUE(off && frozen && dash);
    EXPECT_TRUE(off->isOff());
    EXPECT_FALSE(off->isFrozen());
    EXPECT_TRUE(frozen->isFrozen());
    EXPECT_FALSE(frozen->isOff());
    EXPECT_EQ(dash->color().colorIndex(), 10);
    EXPECT_EQ(dash->linetypeName(), OdString(L"ACAD_ISO02W100"));
    // The line types by block and by layer lead the table, as in DXF.
    const auto &lt = db->linetypeTable()->records();
    ASSERT_GE(lt.size(), 3u);
    EXPECT_EQ(odCast<OdDbSymbolTableRecord>(lt[0].openObject())->getName(), OdString(L"ByBlock"));
    EXPECT_EQ(odCast<OdDbSymbolTableRecord>(lt[1].openObject())->getName(), OdString(L"ByLayer"));
    // Anonymous blocks and further paper spaces are numbered by their place.
    for (const wchar_t *name : {L"*Paper_Space0", L"*Paper_Space1", L"*D3", L"*T9", L"*U25", L"MyBlock"})
        EXPECT_FALSE(db->blockTable()->getAt(name).isNull()) << OdString(name).utf8();
    EXPECT_EQ(db->modelSpace()->entities().size(), 163u);

    // A letter outside the code page (stored as \U+2205) and a reference's attributes.
    auto *mtext = odCast<OdDbMText>(entity(db.get(), 0x64B));
    ASSERT_NE(mtext, nullptr);
    EXPECT_EQ(mtext->contents, OdString(L"\x2205" L"45,6"));
    auto *insert = odCast<OdDbBlockReference>(entity(db.get(), 0x79C));
    ASSERT_NE(insert, nullptr);
    EXPECT_EQ(odCast<OdDbBlockTableRecord>(insert->blockTableRecord().openObject())->getName(), OdString(L"my_block_v2"));
    std::vector<std::string> tags;
    for (const OdDbObjectId &id : insert->attributes()) {
        auto *a = odCast<OdDbAttribute>(id.openObject());
        tags.push_back(a->tag.utf8() + "=" + a->text.utf8());
    }
    EXPECT_EQ(tags, (std::vector<std::string>{"MULTI_LINE_ATT_001=my multi line text for the attrrib", "PRESET_ATT=hello",
                                              "VERIFY_ATT=bla bla"}));
    // Extended data: the application's name, then its items.
    auto *str = entity(db.get(), 0x920);
    ASSERT_NE(str, nullptr);
    std::vector<std::pair<int, std::string>> items;
    for (OdResBufPtr rb = str->xData(); rb; rb = rb->next()) items.emplace_back(rb->restype(), rb->getString().utf8());
    const std::vector<std::pair<int, std::string>> expected = {
        {1001, "STR_APP"}, {1002, "{"}, {1000, "hello this is my string"}, {1002, "}"}};
    EXPECT_EQ(items, expected);
    auto *layerRef = entity(db.get(), 0x91B);
    ASSERT_NE(layerRef, nullptr);
    OdResBufPtr rb = layerRef->xData()->next()->next();
    EXPECT_EQ(rb->restype(), 1003);
    EXPECT_EQ(rb->getString(), OdString(L"app_layer"));
}

TEST(DwgLoader, ADamagedObjectIsLeftOutAndCounted) {
    // A third into the file lies the object data: one byte inverted there spoils one
    // object's checksum.
    std::string file = sample("AC1015");
    const size_t at = file.size() / 3;
    file[at] = static_cast<char>(~file[at]);
    OdDbDatabasePtr db = odDwgReadBuffer(file, "sample.dwg");
    const OdDbLoadReport &report = db->loadReport();
    EXPECT_EQ(report.skippedCount(), 1);
    ASSERT_EQ(report.reasons().size(), 1u);
    EXPECT_NE(report.reasons()[0].find(": its checksum does not match"), std::string::npos) << report.reasons()[0];
    EXPECT_GE(db->modelSpace()->entities().size(), 162u);
}

// What the container left out or restored reaches the load report; the drawing is whole.
TEST(DwgLoader, DamagedSideSectionsAndRestoredBytesAreSaid) {
    struct Case {
        const char *release;
        std::vector<size_t> flip;
        const char *note;
    } cases[] = {
        {"AC1018", {448 + 100},
         "a side section the drawing does not need is damaged and left out (section AcDb:Preview, page 2: data "
         "checksum does not match)"},
        {"AC1021", {0x80 + 4, 0x80 + 40}, "2 damaged bytes were restored by the file's error-correcting code"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.release);
        std::string file = sample(c.release);
        for (size_t at : c.flip) file[at] = static_cast<char>(~file[at]);
        OdDbDatabasePtr db = odDwgReadBuffer(file, "sample.dwg");
        EXPECT_EQ(db->loadReport().notes(), std::vector<std::string>{c.note});
        EXPECT_EQ(db->loadReport().skippedCount(), 0);
        EXPECT_EQ(db->modelSpace()->entities().size(), 163u);
    }
}

TEST(DwgLoader, TextsInTheDrawingsCodePageOrUtf16) {
    struct Case {
        int codePage;
        DwgVersion version;
        std::string raw;
        std::wstring text;
        size_t lost;
    } cases[] = {
        {30, kDwgR2000, "a\xE6z", L"a\xE6z", 0},
        // ANSI_1251: Cyrillic letters kept as they are (the ANSI page need not hold them).
        {29, kDwgR2000, "\xC0\xE1\xA9", L"\x0410\x0431\xA9", 0},
        // DOS850 and an unknown page (read as ANSI).
        {12, kDwgR2000, "\x91", L"\xE6", 0},
        {99, kDwgR2000, "\xE6", L"\xE6", 0},
        // A letter outside the page written \U+XXXX; the stored terminating zero.
        {30, kDwgR2000, std::string("\\U+220545,6\0", 12), L"\x2205" L"45,6", 0},
        // UTF-16 from R2007 on, with a surrogate pair.
        {30, kDwgR2007, std::string("A\0\x3D\xD8\x00\xDE\0\0", 8), L"A\x1F600", 0},
    };
    for (const Case &c : cases) {
        size_t lost = 99;
        EXPECT_EQ(dwgDecodeText(c.codePage, c.raw, c.version, &lost).wide(), c.text) << c.codePage << " " << c.raw;
        EXPECT_EQ(lost, c.lost) << c.codePage;
    }
}

TEST(DwgLoader, SplinesKeptAsFitDataGetTheirControlPoints) {
    // Two fit points and the end derivatives: the one cubic Bezier span (as the 2018
    // sample's spline and its DXF twin).
    OdGeNurbCurve3d two;
    odgeSplineFromFit(two, {{250.4587907832241, 17.42602418484477, 0}, {259.2245511100041, 27.28750455247221, 0}},
                     {12.764940978905884, 32.4868715404406, 0}, {-0.4902389308192596, 29.35314911115819, 0}, 2);
    ASSERT_EQ(two.controlPoints.size(), 4u);
    EXPECT_EQ(two.knots, (std::vector<double>{0, 0, 0, 0, 1, 1, 1, 1}));
    EXPECT_NEAR(two.controlPoints[1].x, 254.7137711095261, 1e-9);
    EXPECT_NEAR(two.controlPoints[2].y, 17.50312151541948, 1e-9);
    // More points, each parameterisation: the curve passes through every fit point, and
    // starts and ends along the derivatives.
    const std::vector<OdGePoint3d> q = {{0, 0, 0}, {1, 2, 0}, {3, 3, 1}, {4, 0, 0}, {7, 1, 2}};
    for (int knots : {0, 1, 2}) {
        OdGeNurbCurve3d c;
        odgeSplineFromFit(c, q, {3, 0, 0}, {0, -3, 0}, knots);
        ASSERT_TRUE(c.isValid()) << knots;
        ASSERT_EQ(c.controlPoints.size(), q.size() + 2);
        // The interior points lie at the interior knots.
        EXPECT_NEAR(c.evalPoint(0).distanceTo(q.front()), 0.0, 1e-12);
        EXPECT_NEAR(c.evalPoint(1).distanceTo(q.back()), 0.0, 1e-12);
        for (size_t k = 4; k < c.knots.size() - 4; ++k)
            EXPECT_NEAR(c.evalPoint(c.knots[k]).distanceTo(q[k - 3]), 0.0, 1e-9) << knots << " " << k;
        EXPECT_NEAR(c.controlPoints[1].x - c.controlPoints[0].x, 3.0 * c.knots[4] / 3.0, 1e-12);
        EXPECT_NEAR(c.controlPoints[c.controlPoints.size() - 2].y - c.controlPoints.back().y,
                    3.0 * (1 - c.knots[c.knots.size() - 5]) / 3.0, 1e-12);
    }
}

// Splines kept as fit data: fit points, the end tangents as a file stores them (unit
// vectors, or zero where the drawing gives none), and the knots and control points of
// the CAD program's cubic through them as ezdxf makes it (fit_points_to_cad_cv, see
// tests/fixtures/dwg/make_spline_fit.py).
struct FitCase {
    const char *name;
    std::vector<OdGePoint3d> fit;
    OdGeVector3d startTangent, endTangent;
    std::vector<double> knots;
    std::vector<OdGePoint3d> control;
};

const std::vector<FitCase> &fitCases() {
    static const std::vector<FitCase> cases = {
        {"five points, both tangents",
         {{0, 0, 0}, {1, 2, 0}, {3, 3, 0}, {4, 0, 0}, {7, 1, 0}},
         {1, 0, 0}, {0, -1, 0},
         {0, 0, 0, 0, 0.20710678118654752, 0.41421356237309503, 0.70710678118654746, 1, 1, 1, 1},
         {{0, 0, 0}, {0.7453559924999299, 0, 0}, {0.36771854801753007, 2.3105798349002047, 0},
          {4.0405389229026714, 4.1342145704994904, 0}, {2.6600279467492873, -2.2591657102236478, 0},
          {7, 2.0540925533894603, 0}, {7, 1, 0}}},
        {"six points in 3D, no tangents",
         {{0, 0, 0}, {1, 2, 1}, {3, 3, -1}, {4, 0, 2}, {7, 1, 0}, {9, 5, 1}},
         {0, 0, 0}, {0, 0, 0},
         {0, 0, 0, 0, 0.13508745586359339, 0.3005351246218671, 0.54092501414243588, 0.74727451145374357, 1, 1, 1,
          1},
         {{0, 0, 0}, {0.11433239009500588, 0.57166195047502943, 0.57166195047502943},
          {0.90489236772196113, 2.3553125600378904, 2.0261239466392875},
          {3.8865153404475992, 4.005544067339823, -3.188282233137099},
          {2.9639071795694107, -1.1784219967505043, 4.2150871354624764},
          {7.7897298681044775, 0.82942852872315542, -1.5299198218776482},
          {8.6319186625652673, 3.6503684294059791, 0.38653110427544479}, {9, 5, 1}}},
        {"three points, the start tangent only",
         {{10, 10, 0}, {20, 15, 0}, {30, 10, 0}},
         {0.59999999999999998, 0.80000000000000004, 0}, {0, 0, 0},
         {0, 0, 0, 0, 0.5, 1, 1, 1, 1},
         {{10, 10, 0}, {12.23606797749979, 12.981423969999719, 0}, {20.199581702986933, 17.191672323263319, 0},
          {27.364768616526352, 12.635231383473648, 0}, {30, 10, 0}}},
        {"a line in projected coordinates",
         {{500000, 6600000, 0}, {500410.5, 6600380.2000000002, 0}, {501020, 6600310.7000000002, 0},
          {501480.29999999999, 6600950.0999999996, 0}, {502110.79999999999, 6601020.4000000004, 0},
          {502400, 6601650, 0}},
         {0.70710678118654746, 0.70710678118654746, 0}, {0, 1, 0},
         {0, 0, 0, 0, 0.17016655110767087, 0.35673480908551919, 0.59634354432594383, 0.78928557154531132, 1, 1, 1,
          1},
         {{500000, 6600000, 0}, {500131.88005703839, 6600131.8800570387, 0},
          {500358.9255354359, 6600573.983815562, 0}, {501194.06633141357, 6600038.6952975858, 0},
          {501304.68680771819, 6601183.9505107105, 0}, {502230.30827225279, 6600822.1650728313, 0},
          {502400, 6601419.0520020053, 0}, {502400, 6601650, 0}}},
    };
    return cases;
}

// An entity object of an R2000 file: model space, colour by layer, no links, on the
// layer of handle 0x10. own writes its own data; its own handles follow the common ones.
std::vector<uint8_t> r2000Entity(int type, uint64_t handle, const std::function<void(dwgtest::BitWriter &)> &own,
                                 const std::vector<uint64_t> &handles = {}) {
    auto write = [&](uint32_t endBit) {
        dwgtest::BitWriter w;
        w.bs(static_cast<int16_t>(type));  // then the data's size in bits (RL)
        for (int i = 0; i < 4; ++i) w.byte(static_cast<uint8_t>(endBit >> (8 * i)));
        w.h(handle).bs(0).b(false);  // no extended data, no graphics
        // Entity mode 2, no reactors, no links, colour 256, line type scale 1, line type
        // and plot style by layer, visible, line weight.
        w.bits("10").bl(0).b(true).bs(256).bd(1).bits("00").bits("00").bs(0).byte(0);
        own(w);
        const auto data = static_cast<uint32_t>(w.size());
        w.h(0).h(0x10);  // extension dictionary, layer
        for (uint64_t h : handles) w.h(h, 5);
        return std::make_pair(w, data);
    };
    auto [w, endBit] = write(0);
    w = write(endBit).first;
    return dwgtest::storedObject(w);
}

// A SPLINE kept as fit data.
std::vector<uint8_t> r2000Spline(const FitCase &c, uint64_t handle) {
    return r2000Entity(36, handle, [&](dwgtest::BitWriter &w) {
        w.bl(2).bl(3).bd(1e-10);  // fit data, degree 3, fit tolerance
        w.p3(c.startTangent.x, c.startTangent.y, c.startTangent.z).p3(c.endTangent.x, c.endTangent.y, c.endTangent.z);
        w.bl(static_cast<int32_t>(c.fit.size()));
        for (const OdGePoint3d &p : c.fit) w.p3(p.x, p.y, p.z);
    });
}

// An R2000 file's spline kept as fit data is the CAD program's cubic: chord-length knots
// and end derivatives along the stored unit tangents with the length of all chords, an
// estimated tangent where the file stores none.
TEST(DwgLoader, SplinesKeptAsFitDataAreTheCadProgramsCurve) {
    const std::map<int, DwgClass> classes;
    DwgTextDecoder text;
    text.open(30);
    for (const FitCase &c : fitCases()) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> objects = r2000Spline(c, 0x433);
        DwgObjectContext ctx{kDwgR2000, &objects, &classes, &text};
        std::string error;
        const DwgObject o = dwgDecodeObject(ctx, 0, error);
        ASSERT_TRUE(o.decoded) << error;
        EXPECT_EQ(o.handle, 0x433u);
        EXPECT_EQ(o.layer, 0x10u);
        auto *spline = odCast<OdDbSpline>(o.object.get());
        ASSERT_NE(spline, nullptr);
        const OdGeNurbCurve3d &curve = spline->curve;
        ASSERT_EQ(curve.degree, 3);
        ASSERT_EQ(curve.knots.size(), c.knots.size());
        for (size_t i = 0; i < c.knots.size(); ++i) EXPECT_NEAR(curve.knots[i], c.knots[i], 1e-12) << i;
        ASSERT_EQ(curve.controlPoints.size(), c.control.size());
        double size = 0;
        for (const OdGePoint3d &p : c.fit) size = std::max({size, std::fabs(p.x), std::fabs(p.y), std::fabs(p.z)});
        for (size_t i = 0; i < c.control.size(); ++i)
            EXPECT_NEAR(curve.controlPoints[i].distanceTo(c.control[i]), 0.0, 1e-12 * size) << i;
    }
    // Two points without tangents: the chord, its inner control points at its thirds.
    OdGeNurbCurve3d line;
    odgeSplineFromFitData(line, {{0, 0, 0}, {3, 6, 0}}, {}, {}, 0);
    ASSERT_EQ(line.controlPoints.size(), 4u);
    EXPECT_NEAR(line.controlPoints[1].distanceTo({1, 2, 0}), 0.0, 1e-12);
    EXPECT_NEAR(line.controlPoints[2].distanceTo({2, 4, 0}), 0.0, 1e-12);
    // A tangent of another length than 1 (as the 2013 and 2018 samples store) is the
    // derivative itself: the sample's Bezier span of its DXF twin.
    OdGeNurbCurve3d stored;
    odgeSplineFromFitData(stored, {{250.4587907832241, 17.42602418484477, 0}, {259.2245511100041, 27.28750455247221, 0}},
                         {12.764940978905884, 32.4868715404406, 0}, {-0.4902389308192596, 29.35314911115819, 0}, 2);
    ASSERT_EQ(stored.controlPoints.size(), 4u);
    EXPECT_NEAR(stored.controlPoints[1].distanceTo({254.7137711095261, 28.25498136499163, 0}), 0.0, 1e-9);
    EXPECT_NEAR(stored.controlPoints[2].distanceTo({259.3879640869438, 17.50312151541948, 0}), 0.0, 1e-9);
}

// Arc length and jogged radius dimensions, kinds of classes, are dimensions drawn through
// their block, whose handle follows the dimension style's; their own values are not read.
TEST(DwgLoader, ArcAndLargeRadialDimensionsKeepTheirBlock) {
    const std::map<int, DwgClass> classes = {{500, {"ARC_DIMENSION", true}}, {501, {"LARGE_RADIAL_DIMENSION", true}}};
    DwgTextDecoder text;
    text.open(30);
    const struct {
        int type;
        int kind;
        const char *notDrawn;
    } cases[] = {{500, OdDbDimension::kArcLength, "ARC_DIMENSION"},
                 {501, OdDbDimension::kLargeRadial, "LARGE_RADIAL_DIMENSION"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.notDrawn);
        const std::vector<uint8_t> objects =
            r2000Entity(c.type, 0x50, [](dwgtest::BitWriter &w) { w.p3(1, 2, 3); }, {0x20, 0x30});
        DwgObjectContext ctx{kDwgR2000, &objects, &classes, &text};
        std::string error;
        const DwgObject o = dwgDecodeObject(ctx, 0, error);
        ASSERT_TRUE(o.decoded) << error;
        EXPECT_TRUE(o.entity);
        EXPECT_EQ(o.block, 0x30u);
        auto *dim = odCast<OdDbDimension>(o.object.get());
        ASSERT_NE(dim, nullptr);
        EXPECT_EQ(dim->type, c.kind);
        // Its block is not linked here: it would draw nothing, and says so.
        EXPECT_EQ(dim->notDrawnKind(), c.notDrawn);
    }
}

// Every sample cut at several lengths and with bytes inverted here and there: a clear
// error or a database, never a crash or a read outside a buffer (the sanitizers watch).
class DwgDamaged : public testing::TestWithParam<const char *> {};

TEST_P(DwgDamaged, GivesAnErrorOrAPartialImport) {
    const std::string file = sample(GetParam());
    ASSERT_GT(file.size(), 1000u);
    auto readIt = [&](const std::string &data, const std::string &what) {
        try {
            OdDbDatabasePtr db = odDwgReadBuffer(data, "x.dwg");
            EXPECT_TRUE(db.get() != nullptr) << what;
        } catch (const OdError &e) {
            EXPECT_FALSE(e.description().isEmpty()) << what;
        }
    };
    for (size_t cut : {size_t(5), size_t(0x19), size_t(0x60), size_t(0x400), file.size() / 3, file.size() / 2,
                       file.size() - 200, file.size() - 1})
        readIt(file.substr(0, cut), "cut at " + std::to_string(cut));
    for (int k = 1; k <= 5; ++k) {
        std::string data = file;
        const size_t at = data.size() * static_cast<size_t>(k) / 6 + 3;
        for (size_t i = at; i < at + 8 && i < data.size(); ++i) data[i] = static_cast<char>(data[i] ^ 0x5A);
        readIt(data, "bytes inverted at " + std::to_string(at));
    }
}

INSTANTIATE_TEST_SUITE_P(Releases, DwgDamaged,
                         testing::Values("AC1014", "AC1015", "AC1018", "AC1021", "AC1024", "AC1027", "AC1032"));

}  // namespace
