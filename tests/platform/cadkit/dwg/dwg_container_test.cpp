// The R2004 and R2007 containers of DWG files: the two LZ77 decoders on hand-made blocks,
// the header mask and the Reed-Solomon de-interleaving, the sections of the sample
// drawings, hand-built R2004 files with one fault each, and cut or damaged samples.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/cadkit/dwg/dwg_lz.h"
#include "platform/cadkit/dwg/dwg_r2004.h"
#include "platform/cadkit/dwg/dwg_r2007.h"
#include "platform/cadkit/dwg/dwg_sections.h"

namespace {

// Taking ints lets the cases write values above 0x7F without narrowing casts. Appending char by
// char keeps zero bytes, which a C string literal would end at.
std::string bytes(std::initializer_list<int> list) {
    std::string s;
    for (int b : list) s += static_cast<char>(b);
    return s;
}

// Turns unpacked bytes into a string of the same length, zeros included, so that a failed
// comparison prints readable text.
std::string asString(const std::vector<uint8_t> &v) { return std::string(v.begin(), v.end()); }

// A sample drawing's bytes, read once.
const std::string &sample(const std::string &version) {
    // The map lives for the whole run and its nodes do not move, so references handed out earlier
    // stay valid when another version is added. Tests that damage a sample must copy it first.
    static std::map<std::string, std::string> read;
    auto [it, added] = read.try_emplace(version);
    if (added) {
        std::ifstream in(HV_TEST_FIXTURES "/dwg/sample_" + version + ".dwg", std::ios::binary | std::ios::ate);
        // The stream is opened at its end, so tellg gives the file's size. A file that cannot be
        // opened gives -1, which the max turns into an empty string instead of a huge size.
        it->second.resize(static_cast<size_t>(std::max<std::streamoff>(in.tellg(), 0)));
        in.seekg(0);
        in.read(it->second.data(), static_cast<std::streamsize>(it->second.size()));
    }
    return it->second;
}

// The error a call throws: its code and text; code eOk when it throws none.
struct Thrown {
    OdResult code = eOk;
    std::string text;
};

// Catches OdError and nothing else. Another exception type passes through and fails the running
// test, so a stray standard exception is not mistaken for a refused file.
Thrown thrown(const std::function<void()> &call) {
    try {
        call();
    } catch (const OdError &e) {
        // Builds the result from the error's code first and its text second, in the order of
        // Thrown's fields.
        return {e.code(), e.description().utf8()};
    }
    return {};
}

// ---- The LZ77 decoders ------------------------------------------------------------------

struct LzCase {
    const char *name;
    std::string src;
    std::string out;  // empty: the block is refused
    const char *error = "";
    // 64 KiB leaves room for the longest expected output, a little over 0x4000 bytes. Cases that
    // test the limit set a small capacity such as 8.
    size_t capacity = 1 << 16;
};

// Runs one table against either decoder, as both have the same signature. The label passed to the
// decoder must come back at the front of its error, which is how a fault in a real file gets its
// section and page.
void runLzCases(const std::vector<LzCase> &cases,
                void (*decode)(std::string_view, size_t, std::vector<uint8_t> &, const std::string &)) {
    for (const LzCase &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> out;
        Thrown t = thrown([&] { decode(c.src, c.capacity, out, "section S, page 7"); });
        // An empty expected output selects the refusal checks, so a block that rightly unpacks to
        // nothing cannot be written as a case here.
        if (c.out.empty()) {
            EXPECT_EQ(t.code, eMalformedDwg);
            EXPECT_NE(t.text.find("section S, page 7: "), std::string::npos) << t.text;
            EXPECT_NE(t.text.find(c.error), std::string::npos) << t.text;
        } else {
            // The code is checked along with the bytes, so that a decoder which throws after
            // writing the right output still fails, with its message printed.
            EXPECT_EQ(t.code, eOk) << t.text;
            EXPECT_EQ(asString(out), c.out);
        }
    }
}

TEST(DwgLz, R2004Instructions) {
    // The first byte holds the run's length less 3, so 0x01 announces four literal bytes.
    const std::string abcd = bytes({0x01, 'a', 'b', 'c', 'd'});  // a first run of 4
    // 0x4000 'd's by a 0x20 copy of 0x21 + (64 * 0xFF + 0x1F), then one literal 'X'.
    std::string filler = abcd + bytes({0x20}) + std::string(64, '\0') + bytes({0x1F, 0x01, 0x00, 'X'});
    // Past 0x4000 bytes of output the far copies 0x12 and 0x10 have something to reach. With
    // "abcd" and the "X" the filler unpacks to 0x4005 bytes.
    const std::string ds(0x4000, 'd');
    // In 4D 00 the high digit 4 gives 3 bytes, the middle bits an offset of 3 + 1 = 4 back, and
    // the low two bits one literal. With 10 as second byte the offset grows by 0x40 to 68, before
    // the start. In 12 14 00 the length is 2 + 2 = 4 and the distance 0x4000 + (0x14 >> 2) =
    // 0x4005, which is the very first byte. 0x11 ends a block.
    const std::vector<LzCase> cases = {
        {"a first run of 5", bytes({0x02, 'A', 'B', 'C', 'D', 'E', 0x11}), "ABCDE"},
        {"a first run of 0x0F + 2 + 3", bytes({0x00, 0x02}) + "0123456789abcdefghij" + bytes({0x11}),
         "0123456789abcdefghij"},
        {"near: 3 bytes from 4 back and one literal", abcd + bytes({0x4D, 0x00, 'z', 0x11}), "abcdabcz"},
        {"0x21-0x3F: 5 bytes from the last byte, no literal", abcd + bytes({0x23, 0x00, 0x00, 0x11}), "abcdddddd"},
        {"0x20: 0x21 + 0xFF + 0xFF + 0x34 bytes", abcd + bytes({0x20, 0x00, 0x00, 0x34, 0x00, 0x00, 0x11}),
         "abcd" + std::string(0x253, 'd')},
        {"0x12 and 0x10: 0x4000 bytes back and more",
         filler + bytes({0x12, 0x14, 0x00, 0x10, 0x01, 0x04, 0x00, 0x11}),
         "abcd" + ds + "X" + "abcd" + std::string(10, 'd')},
        {"a long literal after a copy", abcd + bytes({0x4C, 0x00, 0x00, 0x02}) + "0123456789abcdefghij" + bytes({0x11}),
         "abcdabc0123456789abcdefghij"},
        {"unknown instruction", abcd + bytes({0x05, 0x11}), "", "unknown instruction 5"},
        {"copy from before the start", abcd + bytes({0x4D, 0x10, 'z', 0x11}), "", "68 bytes back"},
        {"no end mark", abcd, "", "ends inside an instruction"},
        {"cut inside an instruction", abcd + bytes({0x4D}), "", "ends inside an instruction"},
        {"literal run past the end", bytes({0x05, 'a', 'b'}), "", "ends inside an instruction"},
        {"more than the page holds", abcd + bytes({0x23, 0x00, 0x00, 0x11}), "", "more than the 8 bytes", 8},
    };
    runLzCases(cases, dwgDecompressR2004);
}

TEST(DwgLz, R2007Instructions) {
    // Here the first byte holds the run's length less 8, so 0x00 stands for eight bytes. Runs of
    // other lengths are stored in rearranged pieces, which the cases below spell out.
    const std::string ah = bytes({0x00}) + "ABCDEFGH";  // a first run of 8, stored in order
    // The long 0x2? case copies 266 bytes from five back. The source overlaps the output, so the
    // last five bytes "DEFGH" repeat: 53 whole rounds and one more "D".
    std::string period5;
    for (int i = 0; i < 266; ++i) period5 += "DEFGH"[i % 5];
    // These blocks have no end mark; they end with their input. In 47 02 the high digit gives 4
    // bytes, the low digit 7 + 1 = 8 back, and the 2 announces a literal run, whose two bytes are
    // stored swapped. In 3F F8 the distance is 15 + 496 + 1 = 512, before the start. 31 01
    // announces one literal that the input does not hold.
    const std::vector<LzCase> cases = {
        {"a run of 9: the ninth byte first", bytes({0x01}) + "ABCDEFGHI", "IABCDEFGH"},
        {"a 0x2? start gives the run's length", bytes({0x20, 0x00, 0x00, 0x05}) + "ABCDE", "EABCD"},
        {"a run of 0x17 + 0x11: 32 bytes in quarters reversed, then 8 in order",
         bytes({0x0F, 0x11}) + "0123456789abcdefghijklmnopqrstuvwxyzABCD", "opqrstuvghijklmn89abcdef01234567wxyzABCD"},
        {"a short copy, then a run of 2 it announces", ah + bytes({0x47, 0x02}) + "yz", "ABCDEFGHABCDzy"},
        {"an overlapping copy, then a run a 0x0? byte starts", ah + bytes({0x31, 0x00, 0x00}) + "abcdefgh",
         "ABCDEFGHGHGabcdefgh"},
        {"an escaped 0xF? copy of 0x13 + 3", ah + bytes({0x31, 0x00, 0xF3, 0x07, 0x00}),
         "ABCDEFGHGHG" "DEFGHGHGDEFGHGHGDEFGHG"},
        {"a 0x1? copy", ah + bytes({0x12, 0x03, 0x01}) + "z", "ABCDEFGHEFGHEz"},
        {"a 0x2? copy", ah + bytes({0x23, 0x05, 0x00, 0x08}), "ABCDEFGHDEFGHDEFGHD"},
        {"a long 0x2? copy", ah + bytes({0x2A, 0x04, 0x00, 0x01, 0x00}), "ABCDEFGH" + period5},
        {"copy from before the start", ah + bytes({0x3F, 0xF8}), "", "512 bytes back"},
        {"run cut short", bytes({0x00, 'A', 'B'}), "", "ends inside an instruction"},
        {"announced run missing", ah + bytes({0x31, 0x01}), "", "ends before its last literal run"},
        {"more than the page holds", bytes({0x01}) + "ABCDEFGHI", "", "more than the 8 bytes", 8},
    };
    runLzCases(cases, dwgDecompressR2007);
}

// ---- Header mask, Reed-Solomon ----------------------------------------------------------

TEST(DwgR2004, HeaderMask) {
    uint8_t zeros[16] = {};
    // The mask is combined by XOR, so unmasking zeros leaves the mask itself to compare with the
    // known sequence.
    dwgR2004Unmask(zeros, sizeof zeros);
    const uint8_t sequence[16] = {0x29, 0x23, 0xBE, 0x84, 0xE1, 0x6C, 0xD6, 0xAE,
                                  0x52, 0x90, 0x49, 0xF1, 0xF1, 0xBB, 0xE9, 0xEB};
    EXPECT_EQ(0, std::memcmp(zeros, sequence, 16));

    // A copy, because the header is unmasked in place and the shared sample must stay as the file
    // has it.
    std::string file = sample("AC1018");
    // The header ends at 0x80 + 0x6C = 0xEC, so this size covers each access below.
    ASSERT_GT(file.size(), 0x100u);
    auto *header = reinterpret_cast<uint8_t *>(file.data() + 0x80);
    dwgR2004Unmask(header, 0x6C);
    // The length 12 brings the identifier's closing zero byte into the comparison; without it the
    // literal would stop before the zero.
    EXPECT_EQ(std::string(file.data() + 0x80, 12), std::string("AcFssFcAJMB\0", 12));
    EXPECT_EQ(dwgLe32(header + 0x10), 0x6Cu);
    // Its CRC-32 is taken with its own field as zero.
    const uint32_t crc = dwgLe32(header + 0x68);
    // The stored CRC has to be read before this line clears its field.
    std::memset(header + 0x68, 0, 4);
    EXPECT_EQ(dwgCrc32(header, 0x6C), crc);
}

TEST(DwgR2007, ReedSolomon) {
    // Byte i of codeword j at i * blocks + j: three codewords of two data bytes.
    const uint8_t coded[] = {'A', 'B', 'C', 'a', 'b', 'c'};
    // Row 0 is "ABC" and row 1 is "abc". Reading down the columns gives codeword 0 as "Aa",
    // codeword 1 as "Bb" and codeword 2 as "Cc".
    const std::vector<uint8_t> data = dwgRsDeinterleave(coded, 3, 2);
    EXPECT_EQ(asString(data), "AaBbCc");

    // The sample's file header is three interleaved system codewords, its AcDb:Header
    // section one page of four interleaved data codewords. Up to 8 (system) or 2 (data)
    // damaged bytes of a codeword are restored; more are refused, and leave the bytes as
    // they were.
    const std::string &file = sample("AC1021");
    ASSERT_GT(file.size(), 0x480u);
    struct Case {
        const char *what;
        size_t at, blocks;
        DwgRsCode code;
        // Row indexes inside the codeword, 0 to 254. In a system codeword the rows from 239 on are
        // parity.
        std::vector<size_t> bytes;  // of codeword 1
        // The number of bytes put right, 0 for an undamaged block and -1 when some codeword has
        // too many errors.
        int result;
    };
    // The pairs of cases stand on both sides of each limit: eight and nine bytes for the system
    // code, two and three for the data code. Damage to parity bytes counts towards the limit just
    // as damage to data does.
    const Case cases[] = {
        {"an intact header", 0x80, 3, DwgRsCode::kSystem, {}, 0},
        {"a header byte", 0x80, 3, DwgRsCode::kSystem, {0}, 1},
        {"eight header bytes, data and parity", 0x80, 3, DwgRsCode::kSystem, {0, 1, 2, 100, 200, 238, 239, 254}, 8},
        {"nine header bytes", 0x80, 3, DwgRsCode::kSystem, {0, 1, 2, 3, 100, 200, 238, 239, 254}, -1},
        {"two bytes of a data page", 1046272, 4, DwgRsCode::kData, {7, 250}, 2},
        {"three bytes of a data page", 1046272, 4, DwgRsCode::kData, {7, 8, 250}, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A codeword is 255 bytes, so the interleaved block spans blocks * 255 bytes: 765 for the
        // header and 1020 for the data page.
        std::vector<uint8_t> block(file.begin() + static_cast<long>(c.at),
                                   file.begin() + static_cast<long>(c.at + c.blocks * 255));
        const std::vector<uint8_t> intact = block;
        // Row i of codeword 1 lies at i * blocks + 1. The XOR value changes with i, so errors
        // differ from each other, and it must not be zero modulo 256, as it would be for i = 166;
        // no case uses that row.
        for (size_t i : c.bytes) block[i * c.blocks + 1] ^= static_cast<uint8_t>(0x5A + i);
        // Taken after the damage and before the correction, to prove that a refused block is
        // handed back unchanged.
        const std::vector<uint8_t> damaged = block;
        EXPECT_EQ(dwgRsCorrect(block.data(), c.blocks, c.code), c.result);
        EXPECT_EQ(block, c.result < 0 ? damaged : intact);
    }
}

// ---- The samples ------------------------------------------------------------------------

const uint8_t kHeaderStart[16] = {0xCF, 0x7B, 0x1F, 0x23, 0xFD, 0xDE, 0x38, 0xA9,
                                  0x5F, 0x7C, 0x68, 0xB8, 0x4E, 0x6D, 0x33, 0x5F};
// Each byte is the complement of the one in kHeaderStart, for example 0x30 for 0xCF.
const uint8_t kHeaderEnd[16] = {0x30, 0x84, 0xE0, 0xDC, 0x02, 0x21, 0xC7, 0x56,
                                0xA0, 0x83, 0x97, 0x47, 0xB1, 0x92, 0xCC, 0xA0};
const uint8_t kClassesStart[16] = {0x8D, 0xA1, 0xC4, 0xB8, 0xC4, 0xA9, 0xF8, 0xC5,
                                   0xC0, 0xDC, 0xF4, 0x5F, 0xE7, 0xCF, 0xB6, 0x8A};
// Again the complement of its start sentinel, byte by byte: 0x72 for 0x8D.
const uint8_t kClassesEnd[16] = {0x72, 0x5E, 0x3B, 0x47, 0x3B, 0x56, 0x07, 0x3A,
                                 0x3F, 0x23, 0x0B, 0xA0, 0x18, 0x30, 0x49, 0x75};
const uint8_t kPreviewStart[16] = {0x1F, 0x25, 0x6D, 0x07, 0xD4, 0x36, 0x28, 0x28,
                                   0x9D, 0x57, 0xCA, 0x3F, 0x9D, 0x44, 0x10, 0x2B};

// The array reference fixes the sentinel at 16 bytes at compile time, so a shorter table does not
// compile.
bool has(const std::vector<uint8_t> &data, size_t at, const uint8_t (&sentinel)[16]) {
    return at + 16 <= data.size() && std::memcmp(data.data() + at, sentinel, 16) == 0;
}

// Only the R2007 tag has its own container; everything else goes to the R2004 reader, which serves
// AC1024, AC1027 and AC1032 as well. That includes strings too short to hold a tag, so the cut at
// 0 bytes tests that reader's refusal.
DwgSections readSample(const std::string &file) {
    return file.compare(0, 6, "AC1021") == 0 ? dwgReadSectionsR2007(file) : dwgReadSectionsR2004(file);
}

struct SampleCase {
    const char *version;
    uint8_t maintenance;
    // Unpacked size by section name. The whole map is compared, so a section missing from the
    // result or one too many fails as well as a wrong size.
    std::map<std::string, size_t> sizes;
};

const std::vector<SampleCase> &sampleCases() {
    static const std::vector<SampleCase> cases = {
        {"AC1018", 0x68,
         {{"AcDb:AppInfoHistory", 1478}, {"AcDb:AppInfo", 718}, {"AcDb:Preview", 13343}, {"AcDb:SummaryInfo", 63},
          {"AcDb:RevHistory", 16}, {"AcDb:AcDbObjects", 1298807}, {"AcDb:ObjFreeSpace", 53}, {"AcDb:Template", 4},
          {"AcDb:Handles", 3236}, {"AcDb:Classes", 3720}, {"AcDb:AuxHeader", 123}, {"AcDb:Header", 630}}},
        {"AC1021", 0x32,
         {{"AcDb:AppInfoHistory", 1478}, {"AcDb:AppInfo", 718}, {"AcDb:Preview", 25263}, {"AcDb:SummaryInfo", 76},
          {"AcDb:RevHistory", 16}, {"AcDb:AcDbObjects", 1365372}, {"AcDb:ObjFreeSpace", 53}, {"AcDb:Template", 6},
          {"AcDb:Handles", 2988}, {"AcDb:Classes", 6293}, {"AcDb:AuxHeader", 123}, {"AcDb:Header", 848}}},
        {"AC1024", 0xE2,
         {{"AcDb:AppInfoHistory", 1478}, {"AcDb:AppInfo", 718}, {"AcDb:Preview", 25263}, {"AcDb:SummaryInfo", 76},
          {"AcDb:RevHistory", 16}, {"AcDb:AcDbObjects", 1589684}, {"AcDb:ObjFreeSpace", 89}, {"AcDb:Template", 6},
          {"AcDb:Handles", 2972}, {"AcDb:Classes", 6296}, {"AcDb:AuxHeader", 123}, {"AcDb:Header", 869}}},
        {"AC1027", 0x7D,
         {{"AcDb:AcDsPrototype_1b", 36736}, {"AcDb:AppInfoHistory", 1478}, {"AcDb:AppInfo", 718},
          {"AcDb:Preview", 1548}, {"AcDb:SummaryInfo", 76}, {"AcDb:RevHistory", 16}, {"AcDb:AcDbObjects", 1196380},
          {"AcDb:ObjFreeSpace", 89}, {"AcDb:Template", 6}, {"AcDb:Handles", 2725}, {"AcDb:Classes", 6296},
          {"AcDb:AuxHeader", 123}, {"AcDb:Header", 870}}},
        {"AC1032", 0x00,
         {{"AcDb:AcDsPrototype_1b", 46208}, {"AcDb:AppInfoHistory", 1478}, {"AcDb:AppInfo", 718},
          {"AcDb:Preview", 1548}, {"AcDb:SummaryInfo", 76}, {"AcDb:RevHistory", 16}, {"AcDb:AcDbObjects", 1192851},
          {"AcDb:ObjFreeSpace", 89}, {"AcDb:Template", 6}, {"AcDb:Handles", 2642}, {"AcDb:Classes", 6296},
          {"AcDb:AuxHeader", 129}, {"AcDb:Header", 870}}},
    };
    return cases;
}

// The object map: pieces of at most 2032 bytes of pairs, each after a big-endian size that
// counts itself and them, and before a 2-byte CRC; the last piece is empty (size 2).
void expectObjectMap(const std::vector<uint8_t> &map) {
    // The ASSERT macros return from this function alone, so after a broken map the caller goes on
    // with its other checks.
    size_t at = 0, pieces = 0;
    for (;;) {
        ASSERT_LE(at + 2, map.size());
        // The size is big-endian, the high byte first, unlike the little-endian numbers in the
        // container around it.
        const size_t size = static_cast<size_t>(map[at] << 8 | map[at + 1]);
        ASSERT_GE(size, 2u);
        // 2034 is the 2032 bytes of pairs and the 2 bytes of the size itself.
        ASSERT_LE(size, 2034u);
        ++pieces;
        // The size counts its own two bytes but not the CRC, so the step adds 2. The empty last
        // piece has size 2 and takes 4 bytes.
        at += size + 2;
        if (size == 2) break;
    }
    // The last piece must end exactly where the section does; neither missing nor surplus bytes
    // are accepted.
    EXPECT_EQ(at, map.size());
    // One piece with pairs and the empty one that closes the map are the least a drawing can have
    // here.
    EXPECT_GE(pieces, 2u);
}

TEST(DwgSamples, SectionsAndSentinels) {
    for (const SampleCase &c : sampleCases()) {
        SCOPED_TRACE(c.version);
        DwgSections s;
        Thrown t = thrown([&] { s = readSample(sample(c.version)); });
        // Without sections nothing below makes sense, so a failure here leaves the whole test,
        // later versions included.
        ASSERT_EQ(t.code, eOk) << t.text;
        EXPECT_EQ(s.version, c.version);
        EXPECT_EQ(s.maintenance, c.maintenance);
        EXPECT_EQ(s.codePage, 30);  // ANSI_1252
        std::map<std::string, size_t> sizes;
        for (const auto &[name, data] : s.sections) sizes[name] = data.size();
        EXPECT_EQ(sizes, c.sizes);

        const std::vector<uint8_t> *header = s.section("AcDb:Header");
        const std::vector<uint8_t> *classes = s.section("AcDb:Classes");
        const std::vector<uint8_t> *preview = s.section("AcDb:Preview");
        const std::vector<uint8_t> *map = s.section("AcDb:Handles");
        // A section the reader did not deliver shows as a null pointer, and the checks below
        // dereference all four.
        ASSERT_TRUE(header && classes && preview && map);
        EXPECT_TRUE(has(*header, 0, kHeaderStart));
        EXPECT_TRUE(has(*header, header->size() - 16, kHeaderEnd));
        // The classes' end sentinel has 8 more bytes after it.
        EXPECT_TRUE(has(*classes, 0, kClassesStart));
        // 24 is the 16 bytes of the sentinel and the 8 after it.
        EXPECT_TRUE(has(*classes, classes->size() - 24, kClassesEnd));
        EXPECT_TRUE(has(*preview, 0, kPreviewStart));
        expectObjectMap(*map);
        EXPECT_EQ(*s.section("AcDb:RevHistory"), std::vector<uint8_t>({0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}));
    }
}

// A byte changed in the data of a section's page: the page checksum names it.
TEST(DwgSamples, DamagedPageNamesItsSection) {
    struct Case {
        const char *version;
        std::vector<size_t> at;  // inside the packed data of the only page of AcDb:Header
        const char *text;
    };
    // The data page of AC1021 interleaves four codewords, so offsets that are 4 apart stay in the
    // same one: 0x40, 0x44 and 0x48 are rows 16, 17 and 18 of codeword 0. Spread over different
    // codewords, the same three errors would be corrected and the file would read well.
    const Case cases[] = {
        {"AC1018", {1095008 + 0x40}, "section AcDb:Header, page 54: data checksum does not match"},
        // Three bytes of one codeword, more than its code restores. They are packed data
        // the decoder reads: it may stop the unpacking first.
        {"AC1021", {1046272 + 0x40, 1046272 + 0x44, 1046272 + 0x48}, "section AcDb:Header, page 34: "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.version);
        std::string file = sample(c.version);
        for (size_t at : c.at) file[at] = static_cast<char>(file[at] ^ 0x01);
        Thrown t = thrown([&] { readSample(file); });
        EXPECT_EQ(t.code, eMalformedDwg);
        // A search, not an equality: the AC1021 text stops after the page number because either
        // the correction or the unpacking may report the fault.
        EXPECT_NE(t.text.find(c.text), std::string::npos) << t.text;
    }
}

// One byte changed in the thumbnail's page, which the drawing is not read from: the
// thumbnail is left out and said, the other sections are read as they stand.
TEST(DwgSamples, DamagedThumbnailIsLeftOut) {
    struct Case {
        const char *version;
        size_t at;  // inside the only page of AcDb:Preview
        const char *reason;
    };
    const Case cases[] = {
        {"AC1018", 448 + 100, "section AcDb:Preview, page 2: data checksum does not match"},
        {"AC1021", 3360 + 100, "section AcDb:Preview, page 4: checksum does not match"},
        {"AC1024", 448 + 100, "section AcDb:Preview, page 2: data checksum does not match"},
        {"AC1027", 448 + 100, "section AcDb:Preview, page 2: data checksum does not match"},
        {"AC1032", 448 + 100, "section AcDb:Preview, page 2: data checksum does not match"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.version);
        // The undamaged drawing gives the expected contents, so the test needs no stored copy of
        // them.
        const DwgSections intact = readSample(sample(c.version));
        std::string file = sample(c.version);
        file[c.at] = static_cast<char>(file[c.at] ^ 0x10);
        DwgSections s;
        Thrown t = thrown([&] { s = readSample(file); });
        ASSERT_EQ(t.code, eOk) << t.text;
        // Has to stop the test when the list is empty, as the next lines read its first entry.
        ASSERT_EQ(s.leftOut.size(), 1u);
        EXPECT_EQ(s.leftOut[0].name, "AcDb:Preview");
        EXPECT_EQ(s.leftOut[0].reason, c.reason);
        std::map<std::string, std::vector<uint8_t>> expected = intact.sections;
        // With the thumbnail taken out, the two maps must agree byte for byte, so damage in one
        // page may not disturb another section.
        expected.erase("AcDb:Preview");
        EXPECT_EQ(s.sections, expected);
    }
}

// Damaged bytes of the 2007 sample's file header, page map, section map and a data page:
// as many as the Reed-Solomon codes correct are restored, one more in a system codeword
// refuses the file.
TEST(DwgSamples, ReedSolomonRestoresTheR2007Pages) {
    const std::string &whole = sample("AC1021");
    const DwgSections intact = readSample(whole);
    // Byte i of codeword j of the interleaved blocks at `at`.
    auto damage = [](std::string &file, size_t at, size_t blocks, size_t codeword, std::vector<size_t> bytes) {
        // For example, row 3 of codeword 2 among 6 blocks at 0x480 is the byte at 0x480 + 3 * 6 +
        // 2. A second XOR on the same byte would undo the first, so rows must not repeat for a
        // codeword.
        for (size_t i : bytes) file[at + i * blocks + codeword] = static_cast<char>(file[at + i * blocks + codeword] ^ 0xA5);
    };
    // Eight rows are the most a system codeword can have repaired. Row 250 is parity, the others
    // are data.
    const std::vector<size_t> eight = {0, 3, 17, 64, 130, 200, 238, 250};
    std::string file = whole;
    damage(file, 0x80, 3, 1, eight);             // the file header
    damage(file, 0x480, 6, 2, eight);            // the page map
    damage(file, 1047296, 24, 5, eight);         // the section map
    damage(file, 1046272, 4, 0, {10, 240});      // the page of AcDb:Header
    DwgSections s;
    Thrown t = thrown([&] { s = readSample(file); });
    ASSERT_EQ(t.code, eOk) << t.text;
    // 8 in the header, 8 in the page map, 8 in the section map and 2 in the data page make 26.
    EXPECT_EQ(s.corrected, 26u);
    EXPECT_EQ(s.sections, intact.sections);
    EXPECT_TRUE(s.leftOut.empty());

    // The file still carries the earlier damage. Row 100 is not among the eight, so it is the
    // ninth bad byte of codeword 5.
    damage(file, 1047296, 24, 5, {100});
    t = thrown([&] { readSample(file); });
    EXPECT_EQ(t.code, eMalformedDwg);
    // The full text is compared. That it names the section map also shows that the header and the
    // page map, still damaged, were repaired on the way there.
    EXPECT_EQ(t.text, "Malformed DWG file: section map: has more damaged bytes than its Reed-Solomon code corrects");
}

// Cut and damaged samples: an error or sections, never a crash (the sanitizers watch).
TEST(DwgSamples, CutAndFlipped) {
    for (const SampleCase &c : sampleCases()) {
        SCOPED_TRACE(c.version);
        const std::string &whole = sample(c.version);
        const size_t n = whole.size();
        // Up to the maps at the end every cut loses what the file needs; the copies of the
        // header (and R2007's maps) after them are not read.
        for (size_t cut : {size_t(0), size_t(6), size_t(0x90), size_t(0x100), size_t(0x47F), size_t(0x1000), n / 2,
                           n - 0x1000, n - 1}) {
            Thrown t = thrown([&] { readSample(whole.substr(0, cut)); });
            // The cuts near the end may go either way, as they can fall behind the last byte that
            // is read; the earlier ones must be refused.
            if (cut <= n / 2) {
                EXPECT_EQ(t.code, eMalformedDwg) << "cut at " << cut;
            }
            // Position 0 matters: the message has to begin with this prefix, not merely contain
            // it.
            EXPECT_TRUE(t.code == eOk || t.text.find("Malformed DWG file: ") == 0) << "cut at " << cut << ": " << t.text;
        }
        // Bytes of the header, the first pages and the maps at the end.
        std::string file = whole;
        for (size_t at : {size_t(0x13), size_t(0x85), size_t(0x500), size_t(0x3000), n - 0x100, n - 0x20}) {
            file[at] = static_cast<char>(file[at] ^ 0x55);
            Thrown t = thrown([&] { readSample(file); });
            // Put back before the next round, so that each flip is tested alone and the large file
            // is copied once per version.
            file[at] = whole[at];
            // Unlike the cuts, a flip may not end in another error code such as eDwgNotSupported.
            EXPECT_TRUE(t.code == eOk || t.code == eMalformedDwg) << "flipped at " << at << ": " << t.text;
        }
    }
}

// ---- Hand-built R2004 files -------------------------------------------------------------

// Data as one literal run of an R2004 block and its end mark (4 bytes or more).
std::string stored2004(const std::string &data) {
    std::string out;
    const size_t n = data.size();
    // A single length byte reaches 0x0F + 3 = 18. Data of 3 bytes would give the byte 0, which
    // announces the longer form, hence the minimum of 4.
    if (n <= 18) {
        out += static_cast<char>(n - 3);
    } else {
        out += '\0';
        size_t rest = n - 18;  // beyond 0x0F + 3, in 0xFF steps and a last non-zero byte
        // The comparison is strict so that the last byte is never zero, which a reader would take
        // for one more step. 300 bytes leave rest = 282 and give 00 00 1B; 273 bytes leave 255 and
        // give 00 FF.
        while (rest > 0xFF) {
            out += '\0';
            rest -= 0xFF;
        }
        out += static_cast<char>(rest);
    }
    return out + data + "\x11";
}

// Writes the low n bytes of v, lowest first, over bytes that must already exist; the string does
// not grow. putLe(file, 0x13, 30, 2) writes 1E 00.
void putLe(std::string &s, size_t at, uint64_t v, int n) {
    for (int i = 0; i < n; ++i) s[at + i] = static_cast<char>(v >> (8 * i));
}

// n may be at most 8, the width of v; the shift is not defined beyond that.
std::string le(uint64_t v, int n) {
    std::string s(n, '\0');
    putLe(s, 0, v, n);
    return s;
}

// A size that is already a multiple of 32 stays: 50 becomes 64, 64 remains 64.
void pad32(std::string &file) { file.resize((file.size() + 31) / 32 * 32, '\0'); }

// The seed chains checksums: the result over one piece is passed in as the seed for the next.
uint32_t sum(uint32_t seed, const std::string &s) {
    return dwgR2004Checksum(seed, reinterpret_cast<const uint8_t *>(s.data()), s.size());
}

struct TestPage {
    // Where the unpacked data starts inside its section, not in the file.
    uint64_t offset;
    // Before packing, and at least 4 bytes, as stored2004 requires.
    std::string data;
    int32_t listAs = 0;  // the page number the section map gives; 0: its own
};

struct TestSection {
    std::string name;
    // Written to the section map as it stands and not derived from the pages, so a test can make
    // the two disagree.
    uint64_t size;
    // The unpacked size of one page slot.
    uint32_t maxSize = 16;
    // May be empty or leave slots out; the reader is expected to fill such gaps with zeros.
    std::vector<TestPage> pages;
    uint32_t encrypted = 0;
};

// An AC1018 file of these sections: a page each in file order, then the section map,
// then the page map, every checksum and the header's CRC right.
std::string buildR2004(const std::vector<TestSection> &sections) {
    // The pages start at 0x100. The bytes before it hold the plain version tag, the code page at
    // 0x13 and, from 0x80, the masked header filled in at the end.
    std::string file(0x100, '\0');
    file.replace(0, 6, "AC1018");
    putLe(file, 0x13, 30, 2);
    // Page number and size in the file. No address is stored: a page's place follows from the
    // sizes before it, so entries must be added in file order.
    std::vector<std::pair<int32_t, uint32_t>> pageMap;
    // Numbers run on across sections. With goodSections the header has pages 1 and 2, the classes
    // 3 and 4, the section map is 5 and the page map 6; the expected error texts rely on this.
    int32_t next = 1;
    std::string sectionMap = le(sections.size() + 1, 4) + le(2, 4) + le(0x7400, 4) + le(0, 4) + le(sections.size() + 1, 4);
    // 0x60 is the size of an entry without pages: 32 bytes of numbers and 64 of name. It is the
    // one extra section in the counts above.
    sectionMap += std::string(0x60, '\0');  // the unnamed section
    for (size_t k = 0; k < sections.size(); ++k) {
        const TestSection &sec = sections[k];
        std::string entry = le(sec.size, 8) + le(sec.pages.size(), 4) + le(sec.maxSize, 4) + le(1, 4) + le(2, 4) +
                            le(k + 1, 4) + le(sec.encrypted, 4);
        // Names fill a field of 64 bytes. A longer one would make the padding length wrap round.
        entry += sec.name + std::string(64 - sec.name.size(), '\0');
        for (const TestPage &p : sec.pages) {
            const std::string packed = stored2004(p.data);
            // Taken before anything is appended, as both the mask and the page's size in the file
            // depend on it.
            const uint64_t address = file.size();
            std::string header = le(0x4163043B, 4) + le(k + 1, 4) + le(packed.size(), 4) +
                                 le((32 + packed.size() + 31) / 32 * 32, 4) + le(p.offset, 8) + le(0, 4);
            const uint32_t dataSum = sum(0, packed);
            // Completes the 32 bytes of the header: 28 were written above, the last four of them a
            // zero place for the header's own checksum.
            header += le(dataSum, 4);
            // The header is summed while its checksum field at 24 is still zero, with the data's
            // checksum as seed, so it vouches for both.
            putLe(header, 24, sum(dataSum, header), 4);
            // Each 32-bit word is masked with a value that depends on the page's address, after
            // the checksums, which cover the plain header. For the page at 0x100 the mask is
            // 0x4164536B ^ 0x100 = 0x4164526B.
            for (size_t i = 0; i < 32; i += 4) {
                uint32_t v = dwgLe32(reinterpret_cast<const uint8_t *>(header.data() + i)) ^
                             (0x4164536B ^ static_cast<uint32_t>(address));
                putLe(header, i, v, 4);
            }
            file += header + packed;
            pad32(file);
            // The size with its padding. 16 bytes of data pack to 18, which with the header make
            // 50, so the page takes 64 bytes and the next one starts at 0x140.
            pageMap.emplace_back(next, static_cast<uint32_t>(file.size() - address));
            // A false number goes into the section map alone. The page map keeps the true one,
            // which is what makes the two contradict each other.
            entry += le(p.listAs ? p.listAs : next, 4) + le(packed.size(), 4) + le(p.offset, 8);
            ++next;
        }
        sectionMap += entry;
    }
    // Appends one of the two maps. Its 20-byte header is not masked and has a single checksum.
    auto systemPage = [&](uint32_t type, const std::string &data) {
        const std::string packed = stored2004(data);
        std::string header = le(type, 4) + le(data.size(), 4) + le(packed.size(), 4) + le(2, 4) + le(0, 4);
        // The header is summed first, with its field at 16 still zero, and the result seeds the
        // sum over the packed data. Data pages do it the other way round.
        putLe(header, 16, sum(sum(0, header), packed), 4);
        file += header + packed;
        pad32(file);
    };
    const int32_t sectionMapId = next++;
    uint64_t address = file.size();
    systemPage(0x4163003B, sectionMap);
    pageMap.emplace_back(sectionMapId, static_cast<uint32_t>(file.size() - address));
    const int32_t pageMapId = next++;
    const uint64_t pageMapAddress = file.size();
    // The page map lists its own page too, so its size must be known before its contents exist: 8
    // bytes for each entry, and one entry more for itself.
    const size_t pageMapBytes = 8 * (pageMap.size() + 1);
    // The packed length depends on the length of the data and not on its bytes, so a run of 'x'
    // stands in for the map. Six entries are 48 bytes, pack to 51, and with the 0x14 header take
    // 96.
    pageMap.emplace_back(pageMapId, static_cast<uint32_t>((0x14 + stored2004(std::string(pageMapBytes, 'x')).size() +
                                                           31) / 32 * 32));
    std::string map;
    for (auto [number, size] : pageMap) map += le(static_cast<uint32_t>(number), 4) + le(size, 4);
    systemPage(0x41630E3B, map);

    std::string h = "AcFssFcAJMB" + std::string(1, '\0') + std::string(0x6C - 12, '\0');
    putLe(h, 0x10, 0x6C, 4);
    putLe(h, 0x50, static_cast<uint32_t>(pageMapId), 4);
    // Stored relative to 0x100, where the first page starts.
    putLe(h, 0x54, pageMapAddress - 0x100, 8);
    putLe(h, 0x5C, static_cast<uint32_t>(sectionMapId), 4);
    // Must come after the other fields are set and while its own is still zero, as the CRC is
    // taken over all 0x6C bytes.
    putLe(h, 0x68, dwgCrc32(reinterpret_cast<const uint8_t *>(h.data()), 0x6C), 4);
    // The mask is its own inverse, so the unmasking function also applies it. It has to run last,
    // since the CRC covers the plain bytes.
    dwgR2004Unmask(reinterpret_cast<uint8_t *>(h.data()), h.size());
    file.replace(0x80, 0x6C, h);
    return file;
}

// Returns fresh sections on each call, so a case can change its own set freely. The fault cases
// address them by index: 0 the header, 1 the template, 2 the classes.
std::vector<TestSection> goodSections() {
    return {
        // Pages of 16: the second slot is a page of zeros the file leaves out; the last
        // page reaches past the section's size.
        {"AcDb:Header", 40, 16, {{0, "0123456789abcdef"}, {32, "ghijklmnopqrstuv"}}},
        {"AcDb:Template", 6, 16, {}},
        {"AcDb:Classes", 20, 16, {{0, "ABCDEFGHIJKLMNOP"}, {16, "QRSTUVWX"}}},
    };
}

TEST(DwgR2004Built, PagesJoinedWithZerosAndCut) {
    DwgSections s;
    Thrown t = thrown([&] { s = dwgReadSectionsR2004(buildR2004(goodSections())); });
    ASSERT_EQ(t.code, eOk) << t.text;
    EXPECT_EQ(s.version, "AC1018");
    EXPECT_EQ(s.codePage, 30);
    // The section map holds a fourth, unnamed entry, which must not show up among the results.
    ASSERT_EQ(s.sections.size(), 3u);
    // Slots start at 0, 16 and 32. The missing one at 16 gives zeros, and of the last page 40 - 32
    // = 8 bytes remain.
    EXPECT_EQ(asString(*s.section("AcDb:Header")), "0123456789abcdef" + std::string(16, '\0') + "ghijklmn");
    // A section without any page still has its full size, all zeros.
    EXPECT_EQ(*s.section("AcDb:Template"), std::vector<uint8_t>(6, 0));
    EXPECT_EQ(asString(*s.section("AcDb:Classes")), "ABCDEFGHIJKLMNOPQRST");
}

TEST(DwgR2004Built, FaultsAreNamed) {
    struct Case {
        const char *name;
        std::function<void(std::vector<TestSection> &)> change;
        const char *text;
        OdResult code = eMalformedDwg;
    };
    // The classes own pages 3 and 4. Listing page 4 as 3 uses page 3 twice; swapping their offsets
    // puts page 3 at 16, so page 4 at 0 lies behind what is filled. With a size of 16, a page
    // starting at 16 has no byte left. The added "+" makes 17 bytes for a slot of 16.
    const Case cases[] = {
        {"a page listed twice (a loop)", [](auto &s) { s[2].pages[1].listAs = 3; },
         "section AcDb:Classes, page 3: is used twice"},
        {"a page the page map lacks", [](auto &s) { s[0].pages[0].listAs = 99; },
         "section AcDb:Header, page 99: is not in the page map"},
        {"pages out of order", [](auto &s) { std::swap(s[2].pages[0].offset, s[2].pages[1].offset); },
         "section AcDb:Classes, page 4: starts at 0, outside the section's free bytes"},
        {"a page past the section's size", [](auto &s) { s[2].size = 16; },
         "section AcDb:Classes, page 4: starts at 16"},
        {"a page unpacking past its slot", [](auto &s) { s[0].pages[0].data += "+"; },
         "section AcDb:Header, page 1: compressed data unpacks to more than the 16 bytes"},
        {"a section too large for the file", [](auto &s) { s[2].size = uint64_t(1) << 40; },
         "section AcDb:Classes: unpacks to 1099511627776 bytes"},
        {"a section named twice", [](auto &s) { s[2].name = "AcDb:Header"; },
         "section AcDb:Header: appears twice in the section map"},
        {"an encrypted section", [](auto &s) { s[2].encrypted = 1; },
         "DWG file with encrypted data (section AcDb:Classes) is not supported", eDwgNotSupported},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<TestSection> sections = goodSections();
        c.change(sections);
        Thrown t = thrown([&] { dwgReadSectionsR2004(buildR2004(sections)); });
        EXPECT_EQ(t.code, c.code);
        EXPECT_NE(t.text.find(c.text), std::string::npos) << t.text;
    }
}

// A side section the drawing is not read from (here the template) that cannot be read
// is left out with why; the drawing's own sections are read.
TEST(DwgR2004Built, SideSectionsThatCannotBeReadAreLeftOut) {
    struct Case {
        const char *name;
        std::function<void(std::vector<TestSection> &)> change;
        const char *text;
    };
    // These mirror faults that refuse the file when they hit the header or the classes. The
    // template normally has no page, so the first case gives it one. Control bytes in a name must
    // come out escaped, so that the reason stays printable.
    const Case cases[] = {
        {"a page the page map lacks", [](auto &s) { s[1].pages = {{0, "abcdef", 99}}; },
         "section AcDb:Template, page 99: is not in the page map"},
        {"a section too large for the file", [](auto &s) { s[1].size = uint64_t(1) << 40; },
         "section AcDb:Template: unpacks to 1099511627776 bytes"},
        {"a name with control bytes", [](auto &s) { s[1].name = "Ac\n\x01"; s[1].size = 1ull << 40; },
         "section Ac\\x0A\\x01: unpacks"},
        {"an encrypted section", [](auto &s) { s[1].encrypted = 1; },
         "DWG file with encrypted data (section AcDb:Template) is not supported"},
        {"a section named twice", [](auto &s) { s.push_back(s[1]); }, "section AcDb:Template: appears twice"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<TestSection> sections = goodSections();
        c.change(sections);
        DwgSections s;
        Thrown t = thrown([&] { s = dwgReadSectionsR2004(buildR2004(sections)); });
        ASSERT_EQ(t.code, eOk) << t.text;
        EXPECT_EQ(asString(*s.section("AcDb:Classes")), "ABCDEFGHIJKLMNOPQRST");
        ASSERT_TRUE(s.section("AcDb:Header"));
        ASSERT_EQ(s.leftOut.size(), 1u);
        EXPECT_NE(s.leftOut[0].reason.find(c.text), std::string::npos) << s.leftOut[0].reason;
        // The reason names the section's fault without the prefix that speaks of the whole file,
        // because the file itself was read.
        EXPECT_EQ(s.leftOut[0].reason.find("Malformed DWG file"), std::string::npos) << s.leftOut[0].reason;
    }
}

// Bytes changed in a built file: each check names what it guards.
TEST(DwgR2004Built, DamageIsNamed) {
    const std::string good = buildR2004(goodSections());
    struct Case {
        const char *name;
        size_t at;  // from the start, or from the end when negative
        const char *text;
    };
    // The page map's page is the last 96 bytes of the file. n - 28 is byte 68 of it, past the 20
    // bytes of header and 2 of run length, so it changes an entry of the map and not the packing.
    const long n = static_cast<long>(good.size());
    // The order of the checks shows here. 0x81 is a letter of the identifier, which is reported
    // ahead of the CRC that it breaks too. 0x104 is the section number in page 1's header: the
    // flip turns 1 into 0, and that is reported ahead of the header's checksum.
    const Case cases[] = {
        {"the header", 0x90, "file header: CRC does not match"},
        {"the header's identifier", 0x81, "file header: identifier is missing"},
        {"a data page's header", 0x104, "section AcDb:Header, page 1: belongs to another section"},
        {"a data page's data", 0x100 + 32 + 3, "section AcDb:Header, page 1: data checksum does not match"},
        {"the page map's data", static_cast<size_t>(n - 32 + 4), "page map: page checksum does not match"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string file = good;
        // Flipping a bit under an XOR mask flips the same bit of the plain value, so masked
        // headers can be damaged without unmasking them.
        file[c.at] = static_cast<char>(file[c.at] ^ 0x01);
        Thrown t = thrown([&] { dwgReadSectionsR2004(file); });
        EXPECT_EQ(t.code, eMalformedDwg);
        EXPECT_NE(t.text.find(c.text), std::string::npos) << t.text;
    }
}

}  // namespace
