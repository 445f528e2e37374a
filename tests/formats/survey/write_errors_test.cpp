// Output that cannot be written: every coordinate list answers its write or its close
// with 0 and says the failure first on the road, never success. (What a format has no
// place for follows in the write's own message.)
#include <filesystem>

#include "survey_test_util.h"

using namespace survey_test;

namespace {

// Enough rows to fill the stream's buffer more than once.
void fill(Model &m) {
    for (int i = 0; i < 400; ++i) {
        const double x = 500000 + i;
        m.line(i + 1, {{x, 6600000, 10}, {x + 0.5, 6600001, 11}}, {{"S_FCODE", "100"}});
        m.point(1000 + i, {x, 6600100, 12}, {{"S_FCODE", "7"}, {"S_OBJID", "P" + std::to_string(i)}});
    }
}

}  // namespace

// A device that takes no byte (a full disk): the open succeeds, the rows stop in the
// stream's buffer, and the failure shows when they go out.
TEST(SurveyWriteErrors, AFullDiskIsAFailedWriteForEveryList) {
    const struct {
        int id;
        const char *name;
    } formats[] = {{19, "KOF"}, {4, "3-tab"}, {27, "PXY"}, {6, "Tmod"}, {13, "MapDat"}, {7, "KSC"},
                   {1, "SOSI"}};
    for (const auto &f : formats) {
        SCOPED_TRACE(f.name);
        Context wr(true);
        Model m;
        fill(m);
        const std::string link = wr.path("full.out");
        std::filesystem::create_symlink("/dev/full", link);
        ASSERT_EQ(boCnvChooseFormatByID(wr, f.id), 1);
        // No mode text: SOSI would read one as the name of a coordinate system.
        ASSERT_EQ(boCnvFileOpen(wr, link.c_str(), "", 0), 1);
        EXPECT_EQ(boCnvFileWriteData3(wr, m.lines, m.points, nullptr, nullptr, nullptr, nullptr), 0);
        EXPECT_EQ(boCnvFileClose(wr), 0);
        ASSERT_GE(g_errors.size(), 1u);
        EXPECT_NE(g_errors[0].find("Failed to write " + link), std::string::npos) << saidSoFar();
        for (size_t i = 1; i < g_errors.size(); ++i) EXPECT_EQ(g_errors[i].find("Failed"), std::string::npos);
    }
}
