// Streams and the buffered line reader: line ends, block boundaries, overlong lines.
#include "core/stream.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "base/path.h"

namespace {

// The lines of input as boTextRdGetLine gives them; boTextRdViewLine must give the same
// lines and count the same line ends.
std::vector<std::string> readAll(const std::string &input, int size = 100) {
    TextReader *r = pTextRdOpenMemory(input.data(), static_cast<int64_t>(input.size()));
    std::vector<std::string> lines;
    std::vector<char> buf(size > 0 ? size : 1);
    while (boTextRdGetLine(r, buf.data(), size)) lines.emplace_back(buf.data());
    TextReader *v = pTextRdOpenMemory(input.data(), static_cast<int64_t>(input.size()));
    std::vector<std::string> viewed;
    std::string_view line;
    while (boTextRdViewLine(v, buf.data(), size, &line)) viewed.emplace_back(line);
    EXPECT_EQ(viewed, lines);
    EXPECT_EQ(iTextRdLineNo(v), iTextRdLineNo(r));
    vTextRdClose(v);
    vTextRdClose(r);
    return lines;
}

std::string tempPath(const char *name) {
    return (std::filesystem::temp_directory_path() / name).string();
}

void writeFile(const std::string &path, const std::string &bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace

TEST(TextReader, LineEnds) {
    struct Case {
        std::string input;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"a\r\nb\nc", {"a", "b", "c"}},
        {"a\r\rb", {"a", "", "b"}},
        {"a\r\r\nb", {"a", "b"}},
        {"a\n\rb", {"a", "b"}},
        {"a\n\nb", {"a", "", "b"}},
        {"a\r\n\rb", {"a", "", "b"}},
        {"a\n\r\nb", {"a", "", "b"}},
        {"a\rb\r\n", {"a", "b"}},
        {"a\rb\r", {"a", "b"}},
        {"a\r\r\r", {"a", "", ""}},
        {"a\r\r", {"a", ""}},
        {"", {}},
        {"\n", {""}},
        {std::string("a\0b\nc", 5), {"a", "c"}},  // a line reads up to a NUL
    };
    for (const Case &c : cases) {
        EXPECT_EQ(readAll(c.input), c.lines) << "input of " << c.input.size() << " bytes";
    }
}

TEST(TextReader, LineNumberCountsEndedLines) {
    const std::string input = "a\r\nb\nc";
    TextReader *r = pTextRdOpenMemory(input.data(), static_cast<int64_t>(input.size()));
    char buf[10];
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(boTextRdGetLine(r, buf, sizeof buf));
    EXPECT_EQ(iTextRdLineNo(r), 2);  // the last line has no line end
    EXPECT_FALSE(boTextRdGetLine(r, buf, sizeof buf));
    vTextRdClose(r);
}

TEST(TextReader, OverlongLinesAreCutAndSkippedToTheirLineEnd) {
    const std::string longLine(300, 'x');
    std::vector<std::string> lines = readAll(longLine + "\nnext", 100);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], std::string(99, 'x'));
    EXPECT_EQ(lines[1], "next");
    // The skip ends at a lone CR too, instead of swallowing the following line.
    EXPECT_EQ(readAll(longLine + "\rnext\rlast", 100),
              (std::vector<std::string>{std::string(99, 'x'), "next", "last"}));
    // A line of exactly size-1 characters before LF CR gives no empty line after it.
    EXPECT_EQ(readAll("abcd\n\rnext", 5), (std::vector<std::string>{"abcd", "next"}));
    EXPECT_EQ(readAll("abcd\r\nnext", 5), (std::vector<std::string>{"abcd", "next"}));
    // One byte of room: every line is delivered empty, and the input still ends.
    EXPECT_EQ(readAll("ab\ncd", 1), (std::vector<std::string>{"", ""}));
}

TEST(TextReader, RefusesBufferOfSizeZero) {
    const std::string input = "a\nb";
    TextReader *r = pTextRdOpenMemory(input.data(), static_cast<int64_t>(input.size()));
    char buf[4] = "zz";
    EXPECT_FALSE(boTextRdGetLine(r, buf, 0));
    EXPECT_STREQ(buf, "zz");
    ASSERT_TRUE(boTextRdGetLine(r, buf, sizeof buf));
    EXPECT_STREQ(buf, "a");
    vTextRdClose(r);
}

TEST(TextReader, RawReadReportsFullBuffer) {
    const std::string input = "abcdef\n";
    TextReader *r = pTextRdOpenMemory(input.data(), static_cast<int64_t>(input.size()));
    char buf[8];
    EXPECT_EQ(iTextRdReadRaw(r, buf, 3), 1);
    EXPECT_EQ(std::string(buf, 3), "abc");
    EXPECT_EQ(iTextRdReadRaw(r, buf, 7), 0);
    EXPECT_STREQ(buf, "def");
    EXPECT_EQ(iTextRdReadRaw(r, buf, 7), 2);
    vTextRdClose(r);
}

// A file one byte longer than two blocks, with line ends split across both block
// boundaries: CR as the last byte of the first block and LF the first of the second,
// and an LF CR pair split the same way at the second boundary.
TEST(TextReader, LineEndsAcrossBlockBoundaries) {
    const size_t block = kTextRdBlockSize;
    std::string data(2 * block + 1, 'x');
    data[block - 1] = '\r';
    data[block] = '\n';
    data[2 * block - 1] = '\n';
    data[2 * block] = '\r';
    const std::string path = tempPath("hv_core_blocks.txt");
    writeFile(path, data);
    TextReader *r = pTextRdOpen(path.c_str());
    ASSERT_NE(r, nullptr);
    std::vector<char> buf(block);
    ASSERT_TRUE(boTextRdGetLine(r, buf.data(), static_cast<int>(block)));
    EXPECT_EQ(std::string(buf.data()), std::string(block - 1, 'x'));
    ASSERT_TRUE(boTextRdGetLine(r, buf.data(), static_cast<int>(block)));
    EXPECT_EQ(std::string(buf.data()), std::string(block - 2, 'x'));
    EXPECT_FALSE(boTextRdGetLine(r, buf.data(), static_cast<int>(block)));
    EXPECT_EQ(iTextRdLineNo(r), 2);
    EXPECT_EQ(lTextRdSize(r), static_cast<int64_t>(data.size()));
    vTextRdClose(r);

    // Same file read 256 KiB + 1 at a time in one long line of a memory stream.
    std::string longData(block + 1, 'y');
    longData[block - 1] = '\r';
    longData[block] = '\n';
    EXPECT_EQ(readAll(longData, static_cast<int>(block + 8)),
              (std::vector<std::string>{std::string(block - 1, 'y')}));
    std::remove(path.c_str());
}

TEST(TextReader, GotoLineRewindsWhenBehind) {
    std::string input;
    for (int i = 1; i <= 10; ++i) input += "line" + std::to_string(i) + "\n";
    TextReader *r = pTextRdOpenMemory(input.data(), static_cast<int64_t>(input.size()));
    char buf[20];
    for (int i = 0; i < 8; ++i) ASSERT_TRUE(boTextRdGetLine(r, buf, sizeof buf));
    EXPECT_TRUE(boTextRdGotoLine(r, 5));
    EXPECT_EQ(iTextRdLineNo(r), 5);
    ASSERT_TRUE(boTextRdGetLine(r, buf, sizeof buf));
    EXPECT_STREQ(buf, "line6");
    EXPECT_FALSE(boTextRdGotoLine(r, 11));
    vTextRdClose(r);
}

TEST(Stream, MemoryGrowsAndRefusesSeeksOutside) {
    Stream *s = pStrmNewMemory();
    const std::string chunk(200000, 'a');
    EXPECT_EQ(lStrmWrite(s, chunk.data(), static_cast<int64_t>(chunk.size())), 200000);
    EXPECT_EQ(lStrmWrite(s, chunk.data(), static_cast<int64_t>(chunk.size())), 200000);
    EXPECT_EQ(lStrmSize(s), 400000);
    EXPECT_GE(s->memory->capacity, 400000);
    EXPECT_EQ(lStrmSeek(s, -10, 0), -1);
    EXPECT_EQ(lStrmSeek(s, 1, 2), -1);
    EXPECT_EQ(lStrmTell(s), 400000);
    EXPECT_EQ(lStrmSeek(s, -4, 2), 399996);
    char buf[10];
    EXPECT_EQ(lStrmRead(s, buf, sizeof buf), 4);
    EXPECT_EQ(lStrmRead(s, buf, sizeof buf), 0);
    EXPECT_EQ(lStrmSeek(s, 5, 9), 400000);  // unknown origin: position unchanged
    EXPECT_EQ(lStrmWrite(s, buf, 0), 0);
    vStrmClose(s);

    const char view[] = "abc";
    Stream *v = pStrmOpenMemory(view, 3);
    EXPECT_EQ(lStrmWrite(v, "x", 1), -1);
    EXPECT_EQ(lStrmSeek(v, -1, 1), -1);
    unsigned char *data = nullptr;
    EXPECT_EQ(lStrmGetMemory(v, &data), 3);
    EXPECT_EQ(data, reinterpret_cast<const unsigned char *>(view));
    vStrmClose(v);
}

TEST(Stream, FindInTailSearchesLastHundredBytes) {
    const std::string path = tempPath("hv_core_tail.txt");
    writeFile(path, "#" + std::string(39, 'a'));
    Stream *s = pStrmOpenRead(path.c_str());
    char buf[200];
    EXPECT_TRUE(boStrmFindInTail(s, '#', buf, sizeof buf));
    EXPECT_EQ(std::string(buf), "#" + std::string(39, 'a'));
    vStrmClose(s);

    writeFile(path, "#" + std::string(898, 'b') + "@" + std::string(100, 'c'));
    s = pStrmOpenRead(path.c_str());
    EXPECT_FALSE(boStrmFindInTail(s, '#', buf, sizeof buf));
    EXPECT_STREQ(buf, "");
    EXPECT_FALSE(boStrmFindInTail(s, '@', buf, sizeof buf));  // 101 bytes from the end
    EXPECT_EQ(lStrmTell(s), 0);
    vStrmClose(s);
    std::remove(path.c_str());

    EXPECT_EQ(pStrmOpenRead("/nonexistent/dir/file.txt"), nullptr);
    EXPECT_EQ(pTextRdOpen("/nonexistent/dir/file.txt"), nullptr);
}

// The start of a text file: a UTF-8 byte-order mark is skipped (again after a rewind),
// and UTF-16 reads as empty with a read failure noted for the road to tell.
TEST(TextReader, ByteOrderMarkAndUtf16) {
    const std::string bom = "\xEF\xBB\xBF" "a\r\nb";
    EXPECT_EQ(readAll(bom), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(readAll("\xEF\xBB\xBF"), std::vector<std::string>{});
    TextReader *r = pTextRdOpenMemory(bom.data(), static_cast<int64_t>(bom.size()));
    char buf[10];
    ASSERT_TRUE(boTextRdGetLine(r, buf, sizeof buf));
    vTextRdRewind(r);
    ASSERT_TRUE(boTextRdGetLine(r, buf, sizeof buf));
    EXPECT_STREQ(buf, "a");
    vTextRdClose(r);
    // Only at the start: the same bytes later are text.
    EXPECT_EQ(readAll("a\n\xEF\xBB\xBF" "b"), (std::vector<std::string>{"a", "\xEF\xBB\xBF" "b"}));

    const struct {
        std::string input;
        bool utf16;
    } starts[] = {{std::string("\xFF\xFE" "a\0", 4), true},
                  {std::string("\xFE\xFF\0a", 4), true},
                  {std::string("1\0 \0", 4), true},   // without a mark, little-endian
                  {std::string("\0" "1\0 ", 4), true},  // and big-endian
                  {"1 2 3", false},
                  {std::string("1\0", 2), false}};  // too short to tell
    for (const auto &s : starts) {
        const unsigned failures = uPathReadFailureCount();
        const std::vector<std::string> lines = readAll(s.input);
        EXPECT_EQ(lines.empty(), s.utf16) << s.input.size();
        EXPECT_EQ(uPathReadFailureCount() != failures, s.utf16) << s.input.size();
        if (s.utf16) {
            EXPECT_EQ(iPathLastReadFailure(), kStrmErrUtf16);
        }
    }
}
