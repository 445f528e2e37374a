// The survey rows of the format table, driven through the core's roads: each writable
// row writes a small model and reads it back, by id and by extension.
#include "core/formats.h"
#include "formats/survey/kf85/kf85.h"
#include "formats/survey/kof/kof.h"
#include "formats/survey/mapdat/mapdat.h"
#include "formats/survey/pxy/pxy.h"
#include "formats/survey/threetab/threetab.h"
#include "formats/survey/tmod/tmod.h"
#include "survey_test_util.h"

using namespace survey_test;

namespace {

// The built-in table with the survey rows' entries, as the table holds them.
std::vector<FormatRow> surveyTable() {
    // Starts from a copy of the built-in table, so a row whose id has no case below keeps its
    // built-in entry and its position.
    std::vector<FormatRow> rows(pCnvFormatTable(), pCnvFormatTable() + kCnvTableRows);
    for (FormatRow &row : rows) {
        switch (row.id) {
            case 4:
                row = FormatRow{4, 0, "3-tab", "03", boTab3Open, boTab3Close, boTab3Read, boTab3Write, nullptr, nullptr, boTab3ScanAttributes, nullptr, 0};
                break;
            case 13:
                row = FormatRow{13, 0, "MapDat", "kor", boMapDatOpen, boMapDatClose, boMapDatRead, boMapDatWrite, nullptr, nullptr, boMapDatScanAttributes, nullptr, 0};
                break;
            case 7:
                // Shares all its functions with row 13. Only the id, the flag, the label and the
                // extension tell the two apart, so a test of this pair has to check the id as well
                // as the data.
                row = FormatRow{7, kFormatFlagOpenAfterWrite, "KSC (Old - Ver. 7)", "ksc", boMapDatOpen, boMapDatClose, boMapDatRead, boMapDatWrite, nullptr, nullptr, boMapDatScanAttributes, nullptr, 0};
                break;
            case 6:
                // The slot where the other rows here carry a ScanAttributes function is null for
                // this one.
                row = FormatRow{6, 0, "Tmod", "tmo", boTmodOpen, boTmodClose, boTmodRead, boTmodWrite, nullptr, nullptr, nullptr, nullptr, 0};
                break;
            case 9:
                // The write slot is null, yet the row can still be chosen by id. Two extensions,
                // split by a semicolon, lead to it.
                row = FormatRow{9, 0, "KF85 (Swedish)", "k85;kf", boKf85Open, boKf85Close, boKf85Read, nullptr, nullptr, nullptr, boKf85ScanAttributes, nullptr, 0};
                break;
            case 19:
                row = FormatRow{19, 0, "KOF", "kof", boKofOpen, boKofClose, boKofRead, boKofWrite, nullptr, nullptr, boKofScanAttributes, nullptr, 0};
                break;
            case 27:
                // Of the rows replaced here, only this one fills the two setup slots and the
                // extent slot. PxyHasOptionsInBothDirections relies on the setup pair.
                row = FormatRow{27, 0, "PXY", "pxy", boPxyOpen, boPxyClose, boPxyRead, boPxyWrite, boPxyExportSetup, boPxyImportSetup, boPxyScanAttributes, boPxyGetExtent, 0};
                break;
            default:
                break;
        }
    }
    return rows;
}

class SurveyRows : public ::testing::Test {
protected:
    void SetUp() override {
        // Hands over a bare pointer into table_, so the vector must not be resized or destroyed
        // while the tests use it.
        vCnvTestSetFormatTable(table_.data());
        vCnvSetShellOpenHook(nullptr);  // the KSC row's "open after writing" stays off
    }
    // Runs before the fixture's members are destroyed, so the pointer is withdrawn while table_
    // still exists.
    void TearDown() override { vCnvTestSetFormatTable(nullptr); }

private:
    // Filled when the fixture is constructed, before SetUp swaps the table. GoogleTest builds a
    // new fixture for each test, so every test gets its own copy.
    std::vector<FormatRow> table_ = surveyTable();
};

}  // namespace

TEST_F(SurveyRows, EachWritableRowWritesAndReadsBack) {
    // The two counts are what reading back must give, which may differ from what was written.
    struct Case {
        int id;
        const char *file;
        int lines;
        int points;
    };
    // The model has one line of three vertices and one point. Most rows return 1 and 1, but KOF
    // returns 4 points, which equals the 3 vertices plus the 1 point.
    const Case cases[] = {
        {4, "model.03", 1, 1},  {19, "model.kof", 1, 4}, {13, "model.kor", 1, 1},
        {7, "model.ksc", 1, 1}, {6, "model.tmo", 1, 1},  {27, "model.pxy", 1, 1},
    };
    for (const Case &c : cases) {
        Context wr(true);
        Model m;
        m.line(1, {{500000, 6600000, 10}, {500010, 6600010, 11}, {500020, 6600000, 12}},
               {{"S_FCODE", "100"}});
        m.point(2, {500100, 6600100, 20}, {{"S_FCODE", "7"}, {"S_OBJID", "P7"}});
        const std::string path = wr.path(c.file);
        // A failed ASSERT leaves the whole test, so later cases don't run. A failed EXPECT lets
        // the case go on.
        ASSERT_EQ(boCnvChooseFormatByID(wr, c.id), 1) << c.file;
        ASSERT_EQ(boCnvFileOpen(wr, path.c_str(), "", 0), 1) << c.file;
        EXPECT_EQ(boCnvFileWriteData(wr, m.lines, m.points, nullptr, nullptr), 1) << c.file;
        // The writer must be closed before the second context opens the same path below.
        EXPECT_EQ(boCnvFileClose(wr), 1) << c.file;

        Context rd(false);
        ASSERT_EQ(boCnvChooseFormatByExtension(rd, path.c_str()), 1) << c.file;
        // The file was written by id and is chosen here by extension, so this proves that both
        // lead to the same row.
        EXPECT_EQ(iCnvGetCurrentFormatID(rd), c.id) << c.file;
        ASSERT_EQ(boCnvFileOpen(rd, path.c_str(), "", 0), 1) << c.file;
        EXPECT_EQ(boCnvFileReadData(rd), 1) << c.file;
        EXPECT_EQ(boCnvFileClose(rd), 1) << c.file;
        EXPECT_EQ(iLiLinesGetCount(rd->lines), c.lines) << c.file;
        EXPECT_EQ(iPoPointsGetCount(rd->points), c.points) << c.file;
        EXPECT_TRUE(g_errors.empty()) << c.file << ": " << (g_errors.empty() ? "" : g_errors[0]);
    }
}

TEST_F(SurveyRows, Kf85ReadsAndRefusesWriting) {
    Context rd(false);
    const std::string path = rd.path("model.kf");
    // One L row with two M rows must become a single line, and the P row the single point. The M
    // rows give the larger coordinate first, the reverse of the order used in the model above.
    writeFile(path, "L,12\r\nM,K,6600000,500000,10\r\nM,K,6600010,500010,11\r\nP,1,7,,,,500100,6600100,20\r\n");
    ASSERT_EQ(boCnvChooseFormatByExtension(rd, path.c_str()), 1);
    EXPECT_EQ(iCnvGetCurrentFormatID(rd), 9);
    ASSERT_EQ(boCnvFileOpen(rd, path.c_str(), "", 0), 1);
    EXPECT_EQ(boCnvFileReadData(rd), 1);
    EXPECT_EQ(boCnvFileClose(rd), 1);
    EXPECT_EQ(iLiLinesGetCount(rd->lines), 1);
    EXPECT_EQ(iPoPointsGetCount(rd->points), 1);

    Context wr(true);
    ASSERT_EQ(boCnvChooseFormatByID(wr, 9), 1);
    // The refusal comes at opening, after the choice by id has succeeded, so no write call is
    // needed to provoke it.
    EXPECT_EQ(boCnvFileOpen(wr, wr.path("x.kf").c_str(), "", 0), 0);
    // Must stop the test when the list is empty, since the next line indexes its first element.
    ASSERT_FALSE(g_errors.empty());
    EXPECT_EQ(g_errors[0], "Writing KF85 not supported");
}

TEST_F(SurveyRows, PxyHasOptionsInBothDirections) {
    Context rd(false);
    Context wr(true);
    EXPECT_EQ(boCnvHasFormatSetup(rd, 27), 1);
    EXPECT_EQ(boCnvHasFormatSetup(wr, 27), 1);
}

// 200 KB of random bytes under each reader's extension: no objects made of chance
// characters (near (0, 0) as they were), and the read says that most of the file's lines
// are no rows of the format.
TEST_F(SurveyRows, RandomBytesAreSaidToBeOfAnotherFormat) {
    // Made once outside the loop, so every reader meets the same bytes.
    const std::string bytes = randomBytes(200000, 11);
    for (const char *ext : {"kof", "k85", "kf", "kor", "ksc", "03", "tmo"}) {
        SCOPED_TRACE(ext);
        Context rd(false);
        const std::string path = rd.path(std::string("random.") + ext);
        writeFile(path, bytes);
        ASSERT_EQ(boCnvChooseFormatByExtension(rd, path.c_str()), 1);
        ASSERT_EQ(boCnvFileOpen(rd, path.c_str(), "", 0), 1);
        // Reading still returns success on rubbish. The verdict comes only through the error list
        // checked below.
        EXPECT_EQ(boCnvFileReadData(rd), 1);
        EXPECT_EQ(boCnvFileClose(rd), 1);
        // Counts can't be negative, so a sum of 0 means no lines, no points and no texts.
        EXPECT_EQ(iLiLinesGetCount(rd->lines) + iPoPointsGetCount(rd->points) + iTeTextsGetCount(rd->texts), 0);
        // Exactly one message is allowed for the whole file, not one for each row that fails.
        ASSERT_EQ(g_errors.size(), 1u) << saidSoFar();
        EXPECT_TRUE(said("rows: it may be a file of another format")) << saidSoFar();
    }
}
