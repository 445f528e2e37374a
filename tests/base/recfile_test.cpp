#include "base/recfile.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int32_t kSize = 16;
using Record = std::vector<unsigned char>;

// A record whose bytes all hold n (so a record out of place is easy to spot).
Record rec(int n) { return Record(kSize, static_cast<unsigned char>(n)); }

class RecFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "recfile_XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir_ = tmpl;
        path_ = (dir_ / "data.kfi").string();
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string bytes() const {
        std::ifstream in(path_, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Writes n records 0..n-1 (record i full of byte i) plus `extra` bytes of 0xEE.
    void makeFile(int n, int extra = 0) const {
        std::string s;
        for (int i = 0; i < n; i++) s.append(kSize, static_cast<char>(i));
        s.append(extra, '\xEE');
        std::ofstream(path_, std::ios::binary) << s;
    }
    RecFile *open(int32_t window, int32_t flags = kRecFileReadWrite) const {
        return pRecFileOpen(path_.c_str(), kSize, window, flags, 0);
    }

    fs::path dir_;
    std::string path_;
};

TEST_F(RecFileTest, OpenChecksWindowSizeAndPath) {
    makeFile(1);
    RecFile *f = pRecFileOpen(path_.c_str(), 64, 501, kRecFileRead, 0);  // 32064 bytes
    EXPECT_EQ(f, nullptr);
    f = pRecFileOpen(path_.c_str(), 64, 500, kRecFileRead, 7);  // 32000 bytes
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->userValue, 7);
    EXPECT_EQ(f->windowFirst, -1);
    EXPECT_STREQ(sRecFilePath(f), path_.c_str());
    vRecFileFree(f);

    EXPECT_EQ(pRecFileOpen(path_.c_str(), 0, 0, kRecFileRead, 0), nullptr);
    EXPECT_EQ(pRecFileOpen(path_.c_str(), 16, -1, kRecFileRead, 0), nullptr);
    EXPECT_EQ(pRecFileOpen(nullptr, 16, 0, kRecFileRead, 0), nullptr);
    EXPECT_EQ(pRecFileOpen((dir_ / "missing.kfi").c_str(), 16, 0, kRecFileRead, 0), nullptr);
    // A path longer than the 256-character field is refused, not cut.
    std::string longPath = (dir_ / std::string(300, 'x')).string();
    EXPECT_EQ(pRecFileOpen(longPath.c_str(), 16, 0, kRecFileCreate | kRecFileReadWrite, 0), nullptr);
}

TEST_F(RecFileTest, CreateEmptiesAnExistingFile) {
    makeFile(3);
    RecFile *f = open(4, kRecFileCreate | kRecFileReadWrite);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(iRecFileSize(f), 0);
    vRecFileFree(f);
    EXPECT_EQ(bytes().size(), 0u);
}

TEST_F(RecFileTest, WindowedAppendsAreWrittenAsOneBlockOnClose) {
    RecFile *f = open(8, kRecFileCreate | kRecFileReadWrite);
    ASSERT_NE(f, nullptr);
    for (int n = 1; n <= 3; n++) EXPECT_EQ(iRecFileWrite(f, rec(n).data(), n), 1);
    EXPECT_EQ(iRecFileSize(f), 0);  // pending records are not counted
    EXPECT_EQ(f->dirtyCount, 3);
    vRecFileClose(f);
    EXPECT_EQ(f->handle, -1);
    std::string want = std::string(kSize, '\0') + std::string(kSize, '\1') + std::string(kSize, '\2') +
                       std::string(kSize, '\3');
    EXPECT_EQ(bytes(), want);
    // Record 0 reads back as zeros once the window is reloaded.
    Record out(kSize, 0xFF);
    EXPECT_EQ(iRecFileRead(f, out.data(), 0), 1);
    EXPECT_EQ(out, rec(0));
    EXPECT_EQ(iRecFileSize(f), 4 * kSize);
    vRecFileFree(f);
}

TEST_F(RecFileTest, ReadPastTheEnd) {
    makeFile(5);
    Record out(kSize, 0xFF);
    RecFile *windowed = open(100);
    EXPECT_EQ(iRecFileRead(windowed, out.data(), 0), 1);
    EXPECT_EQ(iRecFileRead(windowed, out.data(), 10), 0);  // in the window, past the end
    EXPECT_EQ(out, rec(0));
    out.assign(kSize, 0xFF);
    EXPECT_EQ(iRecFileRead(windowed, out.data(), 100), 0);  // loads a window that is empty
    EXPECT_EQ(out, rec(0));
    vRecFileFree(windowed);

    RecFile *direct = open(0);
    EXPECT_EQ(iRecFileRead(direct, out.data(), 4), 1);
    EXPECT_EQ(out, rec(4));
    EXPECT_EQ(iRecFileRead(direct, out.data(), 10), -1);
    vRecFileFree(direct);
}

TEST_F(RecFileTest, CutLastRecord) {
    makeFile(2, 5);  // 2 records and 5 bytes of a third
    Record out;
    out.resize(kSize);
    RecFile *windowed = open(4);
    EXPECT_EQ(iRecFileRead(windowed, out.data(), 0), 1);
    EXPECT_EQ(out, rec(0));
    EXPECT_EQ(iRecFileRead(windowed, out.data(), 1), 1);
    EXPECT_EQ(out, rec(1));
    EXPECT_EQ(iRecFileRead(windowed, out.data(), 2), 0);
    EXPECT_EQ(windowed->validCount, 2);
    // Writing behind the cut record writes it back with its own bytes kept.
    EXPECT_EQ(iRecFileWrite(windowed, rec(9).data(), 3), 1);
    vRecFileFree(windowed);
    std::string want = std::string(kSize, '\0') + std::string(kSize, '\1') + std::string(5, '\xEE') +
                       std::string(kSize - 5, '\0') + std::string(kSize, '\x09');
    EXPECT_EQ(bytes(), want);

    makeFile(2, 5);
    RecFile *direct = open(0);
    EXPECT_EQ(iRecFileRead(direct, out.data(), 2), -1);
    vRecFileFree(direct);
}

TEST_F(RecFileTest, WindowBoundaries) {
    makeFile(10);
    RecFile *f = open(4);
    Record out(kSize);
    // Forward, backward and jumping reads across the 4-record window.
    for (int n : {0, 3, 4, 9, 2, 8, 5, 0}) {
        ASSERT_EQ(iRecFileRead(f, out.data(), n), 1) << n;
        EXPECT_EQ(out, rec(n)) << n;
    }
    // Writes in one window, then one outside it: the first window goes back first.
    EXPECT_EQ(iRecFileWrite(f, rec(20).data(), 2), 1);   // the window at 0 is loaded
    EXPECT_EQ(iRecFileWrite(f, rec(21).data(), 3), 1);
    EXPECT_EQ(iRecFileWrite(f, rec(22).data(), 6), 1);   // reloads at 6 after flushing
    EXPECT_EQ(iRecFileWrite(f, rec(23).data(), 12), 1);  // past the end: 10, 11 become zero
    // A read of a written record sees the new bytes, through a reload.
    ASSERT_EQ(iRecFileRead(f, out.data(), 3), 1);
    EXPECT_EQ(out, rec(21));
    ASSERT_EQ(iRecFileRead(f, out.data(), 12), 1);
    EXPECT_EQ(out, rec(23));
    vRecFileFree(f);

    std::string want;
    for (int n : {0, 1, 20, 21, 4, 5, 22, 7, 8, 9, 0, 0, 23}) want.append(kSize, static_cast<char>(n));
    EXPECT_EQ(bytes(), want);
}

TEST_F(RecFileTest, SequentialAppendFillsAndFlushesWindows) {
    RecFile *f = open(4, kRecFileCreate | kRecFileReadWrite);
    for (int n = 0; n < 11; n++) {
        ASSERT_EQ(iRecFileWrite(f, rec(n).data(), n), 1);
        // Each window goes back in one block when the next append falls outside it.
        EXPECT_EQ(iRecFileSize(f), (n / 4) * 4 * kSize) << n;
    }
    EXPECT_EQ(boRecFileFlush(f), 1);
    EXPECT_EQ(f->dirtyCount, 0);
    EXPECT_EQ(iRecFileSize(f), 11 * kSize);
    vRecFileFree(f);
    std::string want;
    for (int n = 0; n < 11; n++) want.append(kSize, static_cast<char>(n));
    EXPECT_EQ(bytes(), want);
}

TEST_F(RecFileTest, DirectWrites) {
    RecFile *f = open(0, kRecFileCreate | kRecFileReadWrite);
    EXPECT_EQ(iRecFileWrite(f, rec(5).data(), 2), 1);
    EXPECT_EQ(iRecFileSize(f), 3 * kSize);  // nothing pending without a window
    Record out(kSize);
    EXPECT_EQ(iRecFileRead(f, out.data(), 2), 1);
    EXPECT_EQ(out, rec(5));
    EXPECT_EQ(iRecFileRead(f, out.data(), 0), 1);
    EXPECT_EQ(out, rec(0));
    EXPECT_EQ(boRecFileFlush(f), 1);
    vRecFileFree(f);
}

TEST_F(RecFileTest, BadRecordNumbers) {
    makeFile(2);
    // The first record that would end beyond 2 GiB - 1 bytes.
    const int32_t beyond = static_cast<int32_t>(INT32_MAX / kSize);
    Record out(kSize, 0xFF);
    for (int32_t window : {0, 4}) {
        RecFile *f = open(window);
        for (int32_t bad : {-1, INT32_MIN, beyond, INT32_MAX}) {
            EXPECT_EQ(iRecFileRead(f, out.data(), bad), -1) << window << " " << bad;
            EXPECT_EQ(iRecFileWrite(f, rec(1).data(), bad), window ? -1 : 0) << window << " " << bad;
        }
        vRecFileFree(f);
    }
    EXPECT_EQ(bytes().size(), 2u * kSize);
}

TEST_F(RecFileTest, FailedFlushKeepsDirtyRecords) {
    makeFile(2);
    RecFile *f = open(4, kRecFileRead);  // writes reach the window but not the file
    EXPECT_EQ(iRecFileWrite(f, rec(7).data(), 1), 1);
    EXPECT_EQ(boRecFileFlush(f), 0);
    Record out(kSize);
    EXPECT_EQ(iRecFileRead(f, out.data(), 9), -1);  // the load must flush first
    EXPECT_EQ(f->dirtyCount, 1);
    EXPECT_EQ(iRecFileRead(f, out.data(), 1), 1);  // still in the window
    EXPECT_EQ(out, rec(7));
    vRecFileFree(f);
    EXPECT_EQ(bytes(), std::string(kSize, '\0') + std::string(kSize, '\1'));
}

TEST_F(RecFileTest, CloseAndReopen) {
    makeFile(6);
    RecFile *f = open(4);
    Record out(kSize);
    ASSERT_EQ(iRecFileRead(f, out.data(), 1), 1);
    vRecFileClose(f);
    EXPECT_EQ(f->handle, -1);
    EXPECT_EQ(f->validCount, 0);
    vRecFileClose(f);  // closing twice is harmless
    ASSERT_EQ(iRecFileRead(f, out.data(), 5), 1);
    EXPECT_EQ(out, rec(5));
    EXPECT_GE(f->handle, 0);
    EXPECT_EQ(f->windowFirst, 5);

    // While the path is gone, every access fails and the file stays closed.
    vRecFileClose(f);
    std::string moved = path_ + ".moved";
    fs::rename(path_, moved);
    EXPECT_EQ(iRecFileSize(f), -1);
    EXPECT_EQ(iRecFileRead(f, out.data(), 0), -1);
    EXPECT_EQ(iRecFileWrite(f, rec(1).data(), 0), -1);
    EXPECT_EQ(f->handle, -1);
    fs::rename(moved, path_);
    EXPECT_EQ(iRecFileSize(f), 6 * kSize);
    vRecFileFree(f);
}

}  // namespace
