// The coverage-guided targets in fuzz/: every reader of the format table has one, and a
// file set is made from an input as the seeds fuzz/run prepares expect (byte 0 chooses
// the fuzzed file and the valid set of its companions).
#include "fuzz/reader_road.h"
#include "tests/fuzz/fuzz_util.h"

#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string sourceDir() {
    return (fs::path(HV_TEST_FIXTURES) / ".." / "..").lexically_normal().string();
}

TEST(FuzzTargets, EveryReaderOfTheFormatTableHasATarget) {
    const std::string table = testfiles::readFile(sourceDir() + "/fuzz/CMakeLists.txt");
    std::set<int> targeted;
    const std::regex row(R"(\nhv_fuzz_reader\(\w+ (\d+) )");
    for (auto it = std::sregex_iterator(table.begin(), table.end(), row); it != std::sregex_iterator(); ++it)
        targeted.insert(std::stoi((*it)[1]));
    ASSERT_FALSE(targeted.empty());
    const FormatRow *rows = pCnvFormatTable();
    for (int i = 0; i < kCnvTableRows; ++i) {
        if (!rows[i].read) continue;
        EXPECT_TRUE(targeted.count(rows[i].id))
            << rows[i].name << " (id " << rows[i].id
            << ") reads, but fuzz/CMakeLists.txt has no target for it (see fuzz/README.md)";
    }
}

TEST(FuzzTargets, ByteZeroChoosesTheFuzzedFileAndTheCompanionSet) {
    fuzz::TempDir dir;
    // Sets s0 and s1 are whole; s2 lacks its optional companion .b.
    for (const char *set : {"s0", "s1", "s2"})
        for (const char *ext : {"a", "b"})
            if (std::string(set) != "s2" || std::string(ext) != "b")
                testfiles::writeFile(dir.path(std::string(set) + "." + ext), std::string(set) + ext);
    const std::string sets = dir.path("s0") + "|" + dir.path("s1") + "|" + dir.path("s2");
    const fuzz::ReaderRow row{"pair", 8, "a|b", sets.c_str()};
    const fuzz::ReaderInput input(row);
    // The seeds of set k's file f lie behind byte k * files + f; b null: no file.
    const struct {
        unsigned char byte;
        const char *a, *b;
    } cases[] = {{0, "in", "s0b"}, {1, "s0a", "in"}, {3, "s1a", "in"},
                 {4, "in", nullptr}, {5, "s2a", "in"}, {7, "s0a", "in"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(static_cast<int>(c.byte));
        const unsigned char data[] = {c.byte, 'i', 'n'};
        EXPECT_EQ(input.lay(dir, data, sizeof data), dir.path("in.a"));
        EXPECT_EQ(testfiles::readFile(dir.path("in.a")), c.a);
        if (c.b) EXPECT_EQ(testfiles::readFile(dir.path("in.b")), c.b);
        else EXPECT_FALSE(fs::exists(dir.path("in.b")));
    }
    EXPECT_EQ(input.lay(dir, nullptr, 0), "") << "an empty input makes no set";
}

// The option sets fuzz/CMakeLists.txt puts behind every seed are the tag and the
// options it means; an input without the tag is read whole on the plain road.
TEST(FuzzTargets, SeedsCarryTheRoadOptionsTheTableMeans) {
    const std::string table = testfiles::readFile(sourceDir() + "/fuzz/CMakeLists.txt");
    const std::smatch found = [&] {
        std::smatch m;
        std::regex_search(table, m, std::regex(R"(\nset\(HV_FUZZ_ROAD_OPTIONS ([0-9a-f]+) ([0-9a-f]+)\))"));
        return m;
    }();
    ASSERT_EQ(found.size(), 3u) << "no HV_FUZZ_ROAD_OPTIONS of two option sets";
    std::vector<fuzz::ReadOptions> options;
    for (int k = 1; k <= 2; ++k) {
        std::string input = "file body";
        const std::string hex = found[k];
        for (size_t i = 0; i + 1 < hex.size(); i += 2) input += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
        size_t size = input.size();
        options.push_back(fuzz::takeReadOptions(reinterpret_cast<const uint8_t *>(input.data()), size));
        EXPECT_EQ(input.substr(0, size), "file body") << k;
    }
    EXPECT_EQ(options[0].extent, fuzz::ReadOptions::kWindow);
    EXPECT_TRUE(options[0].splitQuality && options[0].linePointAttrs && options[0].cloudsAsNets);
    EXPECT_FALSE(options[0].attributePaths || options[0].fewerKinds);
    EXPECT_EQ(options[0].settings, 1);
    EXPECT_EQ(options[0].attrMode, 1);
    EXPECT_EQ(options[1].extent, fuzz::ReadOptions::kWindow);
    EXPECT_TRUE(options[1].attributePaths && options[1].fewerKinds);
    EXPECT_EQ(options[1].settings, 2);
    EXPECT_EQ(options[1].attrMode, 3);

    const std::string plain = "a file that ends without the tag HVROA";
    size_t size = plain.size();
    EXPECT_TRUE(fuzz::takeReadOptions(reinterpret_cast<const uint8_t *>(plain.data()), size).plain());
    EXPECT_EQ(size, plain.size());
}

}  // namespace
