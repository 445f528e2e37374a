/*
 * Exercises a filter made of six parts through its handle functions: a part is fetched by kind
 * index, changed through setters, and read back through getters into plain PartState values that
 * can be compared whole. The lookup tests build one part's list and probe it with values, while
 * the copy and INI tests give each part different content with fill and compare snapshots taken
 * before and after. The INI tests run in a fixture that gives each test its own directory, so the
 * file content depends only on the calls in that test.
 */
#include "platform/hv2gr/grfilter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Lets a test leave early through a failed ASSERT without leaking the filter. Part pointers taken
// from the filter are never deleted on their own here.
struct FilterDeleter {
    void operator()(GrFilter* f) const { vGrFilterDelete(f); }
};
using FilterPtr = std::unique_ptr<GrFilter, FilterDeleter>;

FilterPtr newFilter() { return FilterPtr(pGrFilterNew()); }

// Binary mode keeps the "\r\n" line ends that the INI tests compare. A file that can't be opened
// gives an empty string.
std::string readBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Comparison covers the order of the items as well as their texts, and the flags as plain ints, so
// a flag of 2 would not equal 1.
struct PartState {
    int useObjects, active, exclude;
    std::string field;
    std::vector<std::pair<std::string, std::string>> items;
    bool operator==(const PartState&) const = default;
};

PartState stateOf(const GrFilterPart* part) {
    PartState s{boGr_FilterGetUseObjects(part), boGr_FilterGetActive(part), boGr_FilterGetExclude(part),
                sGr_FilterGetFieldName(part), {}};
    // GetItem cuts a text to the buffer, so a snapshot holds at most 127 characters of each item
    // text. Longer texts that differ only after that would compare equal.
    char from[128], to[128];
    for (int i = 0; i < iGr_FilterCount(part); ++i) {
        // EXPECT is needed here, since ASSERT returns without a value and so works only in void
        // functions.
        EXPECT_TRUE(boGr_FilterGetItem(part, i, from, sizeof from, to, sizeof to));
        s.items.emplace_back(from, to);
    }
    return s;
}

std::vector<PartState> stateOf(GrFilter* f) {
    std::vector<PartState> all;
    for (int kind = 0; kind < kGrFilterPartCount; ++kind) all.push_back(stateOf(pGrFilterPart(f, kind)));
    return all;
}

// Fills a filter with something different in every part.
void fill(GrFilter* f) {
    // Kind 4 is the one inactive part, kind 3 the one exclude list, and odd kinds use objects.
    // Part k gets k + 1 items, so part 0 has one and part 5 has six. For kind 2 the item i = 1 is
    // "201\x with a leading quote and an empty upper end, and i = 2 is "202\x up to 252. Items are
    // appended, so filling a filter twice doubles its lists.
    for (int kind = 0; kind < kGrFilterPartCount; ++kind) {
        GrFilterPart* p = pGrFilterPart(f, kind);
        boGr_FilterSetUseObjects(p, kind % 2);
        boGr_FilterSetActive(p, kind != 4);
        boGr_FilterSetExclude(p, kind == 3);
        // The second name holds a blank and bytes that are not valid UTF-8, which must come
        // through a copy and a file unchanged.
        vGr_FilterSetFieldName(p, kind == 0 ? "S_FCODE" : "Kode \xC6\xD8\xC5");
        for (int i = 0; i <= kind; ++i)
            boGr_FilterAddToList(p, ("\"" + std::to_string(100 * kind + i) + "\\x").c_str(),
                                 i % 2 ? "" : std::to_string(100 * kind + i + 50).c_str());
    }
}

TEST(GrFilter, NewFilterHasSixOpenParts) {
    FilterPtr f = newFilter();
    ASSERT_TRUE(f);
    // The starting state is: uses objects, inactive, include rather than exclude, no field name
    // and no items.
    const PartState open{1, 0, 0, "", {}};
    for (int kind = 0; kind < kGrFilterPartCount; ++kind) EXPECT_EQ(stateOf(pGrFilterPart(f.get(), kind)), open);
    EXPECT_EQ(pGrFilterPart(f.get(), -1), nullptr);
    // The valid kinds are 0 to 5. The literal 6 pins the number of parts, so adding a kind makes
    // this line fail.
    EXPECT_EQ(pGrFilterPart(f.get(), 6), nullptr);
    EXPECT_EQ(pGrFilterPart(nullptr, 0), nullptr);
    EXPECT_NE(pGrFilterPart(f.get(), 0), pGrFilterPart(f.get(), 1));
}

TEST(GrFilter, LookupTexts) {
    FilterPtr f = newFilter();
    GrFilterPart* p = pGrFilterPart(f.get(), 0);
    EXPECT_FALSE(boGr_FilterLookup(p, "anything")) << "an empty include list takes nothing";
    // A null and an empty upper end both make an item a single value instead of a range.
    boGr_FilterAddToList(p, "Veg", nullptr);
    boGr_FilterAddToList(p, "\xC6RE", "");
    boGr_FilterAddToList(p, "K", "M");
    boGr_FilterAddToList(p, "z", "x"); // high to low
    struct Case {
        const char* value;
        int taken;
    } cases[] = {{"Veg", 1},   {"VEG", 1}, {"veg ", 0}, {"\xE6re", 1}, {"\xE6r", 0}, {"k", 1},
                 {"Kant", 1},  {"m", 1},   {"ma", 0},   {"J", 0},      {"y", 1},     {"", 0},
                 {nullptr, 0}, {"10", 0}};
    // Case is ignored, also for the byte pair C6 and E6, but a single value must match whole: "veg
    // " with its blank and the prefix "\xE6r" both fail. In the range K to M, "Kant" sorts after K
    // and is taken, while "ma" sorts after M and is not.
    for (const auto& c : cases) EXPECT_EQ(boGr_FilterLookup(p, c.value), c.taken) << (c.value ? c.value : "null");

    boGr_FilterSetExclude(p, 1);
    // Exclude inverts each answer, even for the empty and the null value, which are now taken.
    for (const auto& c : cases) EXPECT_EQ(boGr_FilterLookup(p, c.value), !c.taken) << (c.value ? c.value : "null");
    vGr_FilterClearList(p);
    EXPECT_TRUE(boGr_FilterLookup(p, "anything")) << "an empty exclude list takes everything";
    EXPECT_FALSE(boGr_FilterLookup(nullptr, "x"));
}

// Numbers compare as numbers: "100" is not between 10 and 20, though it sorts there as text.
TEST(GrFilter, LookupNumericRanges) {
    FilterPtr f = newFilter();
    GrFilterPart* p = pGrFilterPart(f.get(), 1);
    boGr_FilterAddToList(p, "10", "20");
    boGr_FilterAddToList(p, "5", nullptr);
    boGr_FilterAddToList(p, " 1000 ", "-1000.5"); // blanks allowed, high to low
    boGr_FilterAddToList(p, "A10", "A20");       // text range
    // "15x" is no number, so it is compared as text, and sorts between "10" and "20".
    struct Case {
        const char* value;
        int taken;
    } cases[] = {{"10", 1},     {"20", 1},  {"15.5", 1}, {"100", 1}, {"2", 1},   {"5.0", 1},     {"-1000.5", 1},
                 {"1000.01", 0}, {"-1001", 0}, {"A15", 1}, {"A100", 1}, {"A3", 0}, {"15x", 1}, {"", 0}};
    // "100" and "2" are taken here only because of the wide range from -1000.5 to 1000, and "5.0"
    // equals the item "5" as a number. As text "A100" lies between "A10" and "A20", but "A3" sorts
    // after "A20".
    for (const auto& c : cases) EXPECT_EQ(boGr_FilterLookup(p, c.value), c.taken) << c.value;

    // With the wide range gone, "100" can only be tested against 10 to 20, which shows the numeric
    // comparison by itself.
    vGr_FilterClearList(p);
    boGr_FilterAddToList(p, "10", "20");
    EXPECT_FALSE(boGr_FilterLookup(p, "100"));
    EXPECT_FALSE(boGr_FilterLookup(p, "9.99"));
    EXPECT_TRUE(boGr_FilterLookup(p, "+12"));
}

TEST(GrFilter, TextsAreCutAndItemsBounded) {
    FilterPtr f = newFilter();
    GrFilterPart* p = pGrFilterPart(f.get(), 2);
    const std::string longText(150, 'n');
    vGr_FilterSetFieldName(p, longText.c_str());
    EXPECT_EQ(std::string(sGr_FilterGetFieldName(p)), longText.substr(0, 99));
    EXPECT_TRUE(boGr_FilterAddToList(p, longText.c_str(), "to"));
    // Refused additions leave no item behind, which is why index 1 is out of range further down.
    EXPECT_FALSE(boGr_FilterAddToList(p, nullptr, "to"));
    EXPECT_FALSE(boGr_FilterAddToList(nullptr, "a", "b"));
    // Eight bytes hold seven characters and the terminator, whatever the length of the stored
    // text.
    char from[8], to[200];
    EXPECT_TRUE(boGr_FilterGetItem(p, 0, from, sizeof from, to, sizeof to));
    EXPECT_STREQ(from, "nnnnnnn");
    EXPECT_STREQ(to, "to");
    // A null buffer of size 0 skips that text, so a caller can ask for one end only.
    EXPECT_TRUE(boGr_FilterGetItem(p, 0, nullptr, 0, to, sizeof to));
    EXPECT_FALSE(boGr_FilterGetItem(p, 1, from, sizeof from, to, sizeof to));
    EXPECT_STREQ(from, "");
    EXPECT_FALSE(boGr_FilterGetItem(p, -1, from, sizeof from, to, sizeof to));
    // The failed calls above may have changed the buffer, so it is filled again and then marked. A
    // write in spite of size 0 would replace the 'x'.
    boGr_FilterGetItem(p, 0, nullptr, 0, to, sizeof to);
    to[0] = 'x';
    boGr_FilterGetItem(p, 0, nullptr, 0, to, 0);
    EXPECT_EQ(to[0], 'x') << "size 0 leaves the buffer untouched";
    EXPECT_EQ(iGr_FilterCount(nullptr), 0);
    EXPECT_STREQ(sGr_FilterGetFieldName(nullptr), "");
}

TEST(GrFilter, CopyIsIndependent) {
    FilterPtr source = newFilter();
    fill(source.get());
    const auto filled = stateOf(source.get());
    FilterPtr dest = newFilter();
    // The copy has to replace the list: if it appended, part 5 would end with seven items instead
    // of six.
    boGr_FilterAddToList(pGrFilterPart(dest.get(), 5), "stale", "");
    vGrFilterCopy(dest.get(), source.get());
    EXPECT_EQ(stateOf(dest.get()), filled);
    // Changing and then deleting the source would show up in the copy if the two shared any list
    // or text.
    vGr_FilterClearList(pGrFilterPart(source.get(), 3));
    vGr_FilterSetFieldName(pGrFilterPart(source.get(), 0), "other");
    source.reset();
    EXPECT_EQ(stateOf(dest.get()), filled);
    // A copy that clears its target before reading the source would lose everything when both are
    // the same filter.
    vGrFilterCopy(dest.get(), dest.get());
    EXPECT_EQ(stateOf(dest.get()), filled);
}

class GrFilterIni : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // Process id and test name keep tests running at the same time apart. Removing the
        // directory first clears what an aborted run with the same id may have left. The INI file
        // itself is not created here.
        dir = fs::path(::testing::TempDir()) / ("grfilter_" + std::to_string(getpid()) + "_" + info->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        path = dir / "cnvprofiles.ini";
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir, path;
};

TEST_F(GrFilterIni, RoundTripThroughAFile) {
    FilterPtr written = newFilter();
    fill(written.get());
    ASSERT_TRUE(boGrFilterWriteFile(written.get(), path.c_str(), "Roads"));

    FilterPtr read = newFilter();
    ASSERT_TRUE(boGrFilterReadFile(read.get(), path.c_str(), "Roads"));
    EXPECT_EQ(stateOf(read.get()), stateOf(written.get()));

    // The section as a profile reads it.
    const std::string text = readBytes(path);
    // Searching backwards from position 0 can only match at the very start, so the result 0 means
    // the file begins with this text. The section is the given name plus "Filter", items are
    // numbered from 1, and the quote and backslash stand unescaped.
    EXPECT_EQ(text.rfind("[RoadsFilter]\r\nLineUseObjects=0\r\nLineActive=1\r\nLineExclude=0\r\n"
                         "LineField=S_FCODE\r\nLineCount=1\r\nLineFrom1=\"0\\x\r\nLineTo1=50\r\n"
                         "PointUseObjects=1\r\n",
                         0),
              0u)
        << text;
    for (const char* key : {"\r\nLineUseObjects=0\r\n", "\r\nPointUseObjects=1\r\n", "\r\nTextUseObjects=0\r\n",
                            "\r\nPolygonUseObjects=1\r\n", "\r\nNetUseObjects=0\r\n", "\r\nCloudUseObjects=1\r\n"})
        EXPECT_NE(text.find(key), std::string::npos) << key;
}

// A shorter filter written over a longer one leaves no items behind; a null filter
// removes the section; a missing section leaves the filter as it was.
TEST_F(GrFilterIni, RewriteAndRemoval) {
    FilterPtr big = newFilter();
    fill(big.get());
    FilterPtr small = newFilter();
    boGr_FilterAddToList(pGrFilterPart(small.get(), 5), "only", "");
    ASSERT_TRUE(boGrFilterWriteFile(big.get(), path.c_str(), "P"));
    ASSERT_TRUE(boGrFilterWriteFile(small.get(), path.c_str(), "P"));
    ASSERT_TRUE(boGrFilterWriteFile(big.get(), path.c_str(), "Gone"));
    FilterPtr read = newFilter();
    // Reading into a filled filter shows that old items and settings are replaced, not added to.
    fill(read.get());
    ASSERT_TRUE(boGrFilterReadFile(read.get(), path.c_str(), "P"));
    EXPECT_EQ(stateOf(read.get()), stateOf(small.get()));
    // The first and last find agree only if the key occurs once, so rewriting "P" has dropped its
    // old line items.
    EXPECT_EQ(readBytes(path).find("LineFrom1"), readBytes(path).rfind("LineFrom1")) << "only [GoneFilter] has it";

    ASSERT_TRUE(boGrFilterWriteFile(nullptr, path.c_str(), "Gone"));
    EXPECT_EQ(readBytes(path).find("GoneFilter"), std::string::npos);
    const auto before = stateOf(read.get());
    EXPECT_FALSE(boGrFilterReadFile(read.get(), path.c_str(), "Gone"));
    EXPECT_EQ(stateOf(read.get()), before);
    EXPECT_FALSE(boGrFilterReadFile(read.get(), (dir / "missing.ini").c_str(), "P"));
    // Writing doesn't create missing directories.
    EXPECT_FALSE(boGrFilterWriteFile(read.get(), (dir / "no" / "x.ini").c_str(), "P"));
}

// Counts and texts in the file are not trusted: a huge count reads the items present,
// missing items are skipped and long texts are cut.
TEST_F(GrFilterIni, HostileSectionReadsSafely) {
    std::ofstream(path, std::ios::binary) << "[XFilter]\nLineCount=2147483647\nLineFrom1=a\nLineFrom3=c\nLineTo3=d\n"
                                          << "LineField=" << std::string(300, 'f') << "\nPointCount=-5\n"
                                          << "PointFrom1=ignored\nTextUseObjects=0\n";
    FilterPtr f = newFilter();
    ASSERT_TRUE(boGrFilterReadFile(f.get(), path.c_str(), "X"));
    PartState line = stateOf(pGrFilterPart(f.get(), 0));
    // The missing second item closes up, so "c" moves to index 1, and an item without an upper end
    // gets an empty one. Plain "\n" line ends are read as well.
    EXPECT_EQ(line.items, (std::vector<std::pair<std::string, std::string>>{{"a", ""}, {"c", "d"}}));
    EXPECT_EQ(line.field, std::string(99, 'f'));
    // A negative count reads as an empty list even though an item is present.
    EXPECT_EQ(iGr_FilterCount(pGrFilterPart(f.get(), 1)), 0);
    EXPECT_EQ(boGr_FilterGetUseObjects(pGrFilterPart(f.get(), 2)), 0);
    EXPECT_EQ(boGr_FilterGetUseObjects(pGrFilterPart(f.get(), 4)), 1) << "unmentioned parts stay open";
}

} // namespace
