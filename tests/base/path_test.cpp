/*
 * Checks the functions of base/path.h: splitting and joining paths, listing directories, making
 * full paths and building filter texts. Split cases are tables run through vCheckBothSeparators,
 * which repeats each row with '/' by way of slashed. Tests that touch the disk use the PathFiles
 * fixture, which gives each one a fresh directory under /tmp. Some of them change the working
 * directory of the whole process, so the fixture notes it beforehand and goes back before deleting
 * anything.
 */
#include "base/path.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Each case is given with '\' and the same path with '/' gives the same result with '/'.
std::string slashed(std::string text) {
    for (char &c : text) {
        if (c == '\\') c = '/';
    }
    return text;
}

struct SplitCase {
    const char *path;
    const char *result;
};

void vCheckBothSeparators(const SplitCase *cases, size_t count, char *(*op)(const char *),
                          const char *what) {
    for (size_t i = 0; i < count; ++i) {
        EXPECT_STREQ(op(cases[i].path), cases[i].result) << what << " of " << cases[i].path;
        // A named string, so that the text handed to op outlives a result that points into it.
        std::string alt = slashed(cases[i].path);
        EXPECT_EQ(std::string(op(alt.c_str())), slashed(cases[i].result)) << what << " of " << alt;
    }
}

TEST(PathSplit, Directory) {
    const SplitCase cases[] = {
        {"C:x.txt", "C:"},       {"C:\\x.txt", "C:\\"},  {"a\\b\\c.txt", "a\\b"},
        {"x.txt", ""},           {"\\x.txt", "\\"},      // a root separator stays
        {"\\", "\\"},            {"", ""},               {"\\a\\x", "\\a"},
        {"a\\", "a"},            {"C:\\a\\b", "C:\\a"},  {"\\\\x", "\\"},
    };
    vCheckBothSeparators(cases, std::size(cases), sPathDir, "dir");
    // With mixed separators the last one of either kind splits the path.
    EXPECT_STREQ(sPathDir("a/b\\c.txt"), "a/b");
    // Four bytes hold three characters and the terminator; a directory that is too long keeps its
    // start, while a file name keeps its end.
    char out[4];
    EXPECT_STREQ(sPathDirN("abcdef/x", out, sizeof out), "abc");
}

TEST(PathSplit, FileNameTitleAndExtension) {
    const SplitCase names[] = {
        {"C:x.txt", "x.txt"}, {"a\\b\\c.txt", "c.txt"}, {"dir\\", ""}, {"plain", "plain"},
    };
    vCheckBothSeparators(names, std::size(names), sPathFileName, "file name");
    const SplitCase titles[] = {
        {"a\\b.c.d", "b.c"}, {"x", "x"}, {"a.b\\c", "c"}, {"C:\\d\\.kfi", ""},
    };
    vCheckBothSeparators(titles, std::size(titles), sPathTitle, "title");
    const SplitCase exts[] = {
        {"a.b\\c", ""}, {"a\\b.txt", "txt"}, {"C:a.b", "b"}, {"x.", ""}, {"m.old.kfi", "kfi"},
    };
    vCheckBothSeparators(exts, std::size(exts), sPathExt, "extension");

    EXPECT_EQ(sPathExtDot("a.b/c"), nullptr);
    const char *p = "dir.x\\file.kfi";
    // The result points into the argument: "dir.x\" is 6 characters and "file" 4, so the last dot
    // is at index 10.
    EXPECT_EQ(sPathExtDot(p), p + 10);

    // A name longer than the buffer keeps its end.
    char out[6];
    // "abcdef.txt" has 10 characters and 5 fit, which leaves "f.txt".
    EXPECT_STREQ(sPathFileNameN("dir/abcdef.txt", out, sizeof out), "f.txt");
    // The title comes from the name already cut to "f.txt", hence "f" and not "bcdef".
    EXPECT_STREQ(sPathTitleN("dir/abcdef.txt", out, sizeof out), "f");
}

TEST(PathSplit, SetExtension) {
    struct Case {
        const char *path;
        const char *ext;
        const char *result;
    } cases[] = {
        {"C:\\data\\map.old.kfi", "cfi", "C:\\data\\map.old.cfi"},
        {"C:\\data.d\\map", "kfi", "C:\\data.d\\map.kfi"},
        {"a.txt", "", "a"},
        {"a.txt", nullptr, "a"},
        {"a", "b", "a.b"},
    };
    for (const Case &c : cases) {
        // Rows without a backslash give the same text twice, which does no harm.
        for (const std::string &path : {std::string(c.path), slashed(c.path)}) {
            char buf[kPathSize];
            std::strcpy(buf, path.c_str());
            vPathSetExt(buf, c.ext);
            // The path tells which of the two forms is running, and so which form of the result to
            // expect.
            EXPECT_EQ(std::string(buf), path == c.path ? c.result : slashed(c.result)) << path;
        }
    }
    char buf[16] = "abc.t";
    // The stated size of 8 counts, not the 16 bytes of buf: "abc." and "lon" make 7 characters
    // plus the terminator.
    vPathSetExtN(buf, "longext", 8);
    EXPECT_STREQ(buf, "abc.lon");
    // vPathSetExt keeps to 255 characters.
    char longPath[kPathSize + 8];
    // 254 letters leave room for just one more character, so the extension cannot be added whole.
    std::memset(longPath, 'a', 254);
    longPath[254] = '\0';
    vPathSetExt(longPath, "kfi");
    EXPECT_EQ(std::strlen(longPath), 255u);
}

TEST(PathJoin, SeparatorRules) {
    // A '/' is put between the parts unless dir is null, empty or ends in a separator or a colon.
    // An empty name still gets it, so "a/b" becomes "a/b/".
    struct Case {
        const char *dir;
        const char *name;
        const char *result;
    } cases[] = {
        {"", "x", "x"},       {"C:", "x", "C:x"},    {"a\\", "x", "a\\x"},
        {"a/", "x", "a/x"},   {"a", "x", "a/x"},     {"/", "x", "/x"},
        {"a/b", "", "a/b/"},  {nullptr, "x", "x"},
    };
    for (const Case &c : cases) {
        EXPECT_STREQ(sPathJoin(c.dir, c.name), c.result) << (c.dir ? c.dir : "(null)");
    }
    char out[6];
    EXPECT_STREQ(sPathJoinN("abc", "def", out, sizeof out), "abc/d");
    char same[16] = "dir";
    // The output buffer is also the directory argument, so the join must not destroy dir before it
    // has used it.
    EXPECT_STREQ(sPathJoinN(same, "n.txt", same, sizeof same), "dir/n.txt");
}

class PathFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X's, so this has to be a writable array.
        char tmpl[] = "/tmp/hvpath_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root_ = tmpl;
        ASSERT_NE(getcwd(oldCwd_, sizeof oldCwd_), nullptr);
    }
    void TearDown() override {
        // Leave the test directory before removing it. A failure here is only recorded, so the
        // removal still runs.
        if (chdir(oldCwd_) != 0) ADD_FAILURE() << "cannot return to " << oldCwd_;
        fs::remove_all(root_);
    }
    std::string touch(const std::string &name) {
        std::string p = root_ + "/" + name;
        // The temporary stream is closed at the end of this statement, so the one byte is in the
        // file when the path is returned.
        std::ofstream(p) << "x";
        return p;
    }
    // Collects the results in the order found. Each step overwrites out, so the name is copied at
    // once; the loop runs until the search returns null, which leaves no handle to close.
    std::vector<std::string> list(const std::string &pattern, int filter) {
        std::vector<std::string> names;
        char out[kPathSize];
        for (DirSearch *s = pPathFindFirst(pattern.c_str(), filter, out, sizeof out); s;
             s = pPathFindNext(s, out, sizeof out)) {
            names.push_back(out);
        }
        return names;
    }
    std::string root_;
    char oldCwd_[4096];
};

TEST_F(PathFiles, ExistsAndTempDir) {
    EXPECT_EQ(boPathExists(nullptr), 0);
    EXPECT_EQ(boPathExists(""), 0);
    EXPECT_EQ(boPathExists(root_.c_str()), 1);
    EXPECT_EQ(boPathExists(touch("f.txt").c_str()), 1);
    EXPECT_EQ(boPathExists((root_ + "/none").c_str()), 0);

    const char *old = std::getenv("TMPDIR");
    // Copied because setenv may invalidate the text getenv returned; afterwards old only tells
    // whether the variable was set.
    std::string saved = old ? old : "";
    char out[kPathSize];
    setenv("TMPDIR", "/var/tmpx", 1);
    EXPECT_STREQ(sPathTempDir(out, sizeof out), "/var/tmpx/");
    EXPECT_STREQ(sPathTempDir(out, 10), "");  // does not fit: empty
    // "/var/tmpx/" with its added separator is 10 characters, so 11 bytes is the smallest size
    // that works.
    EXPECT_STREQ(sPathTempDir(out, 11), "/var/tmpx/");
    unsetenv("TMPDIR");
    EXPECT_STREQ(sPathTempDir(out, sizeof out), "/tmp/");
    if (old) setenv("TMPDIR", saved.c_str(), 1);
}

TEST_F(PathFiles, ListingFilters) {
    touch("a.dll");
    touch("B.DLL");
    touch("c.txt");
    touch("noext");
    touch(".hidden.dll");
    std::string ro = touch("ro.dll");
    chmod(ro.c_str(), 0444);
    fs::create_directory(root_ + "/sub.dll");
    // A pipe is neither a regular file nor a directory, and no list below contains it, whatever
    // the filter.
    ASSERT_EQ(mkfifo((root_ + "/pipe.dll").c_str(), 0644), 0);
    const std::string d = root_ + "/";

    using V = std::vector<std::string>;
    // The order is checked too and ignores case: byte order would put "B.DLL" first.
    EXPECT_EQ(list(d + "*.dll", 0), (V{d + "a.dll", d + "B.DLL", d + "ro.dll"}));
    EXPECT_EQ(list(d + "*.dll", kPathFindNoReadOnly), (V{d + "a.dll", d + "B.DLL"}));
    EXPECT_EQ(list(d + "*.dll", kPathFindHidden),
              (V{d + ".hidden.dll", d + "a.dll", d + "B.DLL", d + "ro.dll"}));
    // The directory flag adds directories to the files instead of listing them alone.
    EXPECT_EQ(list(d + "*.dll", kPathFindDirs),
              (V{d + "a.dll", d + "B.DLL", d + "ro.dll", d + "sub.dll"}));
    EXPECT_EQ(list(d + "?.DLL", 0), (V{d + "a.dll", d + "B.DLL"}));
    // "." and ".." are directories like any other; "*.*" matches names without a dot.
    EXPECT_EQ(list(d + "*.*", kPathFindDirs),
              (V{d + ".", d + "..", d + "a.dll", d + "B.DLL", d + "c.txt", d + "noext",
                 d + "ro.dll", d + "sub.dll"}));
    // A pattern without wildcards finds the one name it spells.
    EXPECT_EQ(list(root_ + "/c.*", 0), (V{d + "c.txt"}));
    EXPECT_TRUE(list(d + "*.none", 0).empty());
    EXPECT_TRUE(list(root_ + "/missing/*", 0).empty());

    char out[kPathSize];
    // This search is not run to its end, so it is closed by hand below.
    DirSearch *s = pPathFindFirst((d + "c.txt").c_str(), 0, out, sizeof out);
    ASSERT_NE(s, nullptr);
    const PathFindData *data = pPathFindData(s);
    ASSERT_NE(data, nullptr);
    // The data holds the bare name, while the text in out carries the directory of the pattern.
    EXPECT_STREQ(data->name, "c.txt");
    EXPECT_EQ(data->size, 1);
    EXPECT_EQ(data->attributes, 0u);
    EXPECT_EQ(pPathFindClose(s), nullptr);
    EXPECT_EQ(pPathFindData(nullptr), nullptr);
    EXPECT_EQ(pPathFindNext(nullptr, out, sizeof out), nullptr);
}

TEST_F(PathFiles, ListingOfOnlyHiddenFilesEndsAtOnce) {
    touch(".a");
    touch(".b");
    // Filled beforehand to show that a search without results also empties out.
    char out[kPathSize] = "stale";
    EXPECT_EQ(pPathFindFirst((root_ + "/*").c_str(), 0, out, sizeof out), nullptr);
    EXPECT_STREQ(out, "");
}

TEST_F(PathFiles, ListingInTheCurrentDirectory) {
    touch("p.dll");
    ASSERT_EQ(boPathChDir(root_.c_str()), 1);
    char out[kPathSize];
    DirSearch *s = pPathFindFirst("*.dll", 0, out, sizeof out);
    ASSERT_NE(s, nullptr);
    // A pattern without a directory gives names without one.
    EXPECT_STREQ(out, "p.dll");
    EXPECT_EQ(pPathFindNext(s, out, sizeof out), nullptr);
}

TEST_F(PathFiles, FullPathsAndDirectories) {
    ASSERT_EQ(boPathMkDir((root_ + "/Sub").c_str()), 1);
    EXPECT_EQ(boPathMkDir((root_ + "/Sub").c_str()), 0);
    ASSERT_EQ(boPathChDir((root_ + "/Sub").c_str()), 1);
    EXPECT_EQ(boPathChDir((root_ + "/missing").c_str()), 0);

    char out[kPathSize];
    std::string cwd = root_ + "/Sub";
    EXPECT_EQ(std::string(sPathCurrentDirN(out, sizeof out)), cwd);
    EXPECT_EQ(sPathCurrentDirN(out, 5), nullptr);
    EXPECT_STREQ(out, "");

    // Neither "a" nor "b" exists: "." and ".." are resolved in the text alone.
    EXPECT_EQ(std::string(sPathFullN("a/./b/../c.txt", out, sizeof out)), cwd + "/a/c.txt");
    EXPECT_EQ(std::string(sPathFullN("..\\x", out, sizeof out)), root_ + "/x");
    EXPECT_STREQ(sPathFullN("/x/../y", out, sizeof out), "/y");
    // ".." at the root stays at the root.
    EXPECT_STREQ(sPathFullN("/../..", out, sizeof out), "/");
    EXPECT_STREQ(sPathFullN("/a/b/", out, sizeof out), "/a/b/");
    EXPECT_EQ(sPathFullN("", out, sizeof out), nullptr);
    // A full path that does not fit gives null and an empty buffer, never a cut path.
    EXPECT_EQ(sPathFullN("/abcdef", out, 4), nullptr);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(std::string(sPathFull("q")), cwd + "/q");
    EXPECT_EQ(sPathFull(nullptr), nullptr);

    // Both sides are made full before a comparison that ignores case, and neither file has to
    // exist.
    EXPECT_EQ(boPathSame("x.txt", (cwd + "/X.TXT").c_str()), 1);
    EXPECT_EQ(boPathSame((root_ + "/sub/").c_str(), "."), 1);
    EXPECT_EQ(boPathSame("a", "b"), 0);
}

TEST(PathFilter, Build) {
    char out[100];
    const char *exts[] = {"dxf", "dwg", nullptr};
    EXPECT_STREQ(sPathFilterBuild(exts, out, sizeof out), "*.dxf|*.dxf|*.dwg|*.dwg|");
    // A first entry that already contains '|' is taken as the finished filter, and the entries
    // after it are ignored.
    const char *ready[] = {"Text files|*.txt|", "ignored", nullptr};
    EXPECT_STREQ(sPathFilterBuild(ready, out, sizeof out), "Text files|*.txt|");
    EXPECT_EQ(sPathFilterBuild(ready, out, 10), nullptr);
    // Appending stops once the text is longer than size-13 characters.
    const char *three[] = {"abc", "def", "ghi", nullptr};
    // The limit is 20 - 13 = 7 characters, and the first entry already makes 12, so "def" is not
    // added.
    EXPECT_STREQ(sPathFilterBuild(three, out, 20), "*.abc|*.abc|");
    // The limit is 37 - 13 = 24. Two entries make exactly 24, which is not longer, so the third is
    // added: 36 characters and the terminator fill the buffer exactly.
    EXPECT_STREQ(sPathFilterBuild(three, out, 37), "*.abc|*.abc|*.def|*.def|*.ghi|*.ghi|");
    // An entry that would overrun the buffer is not written.
    const char *longExt[] = {"averyveryverylongext", nullptr};
    // The entry would take 46 characters. Here the result is an empty text, whereas a finished
    // filter that does not fit gives null.
    EXPECT_STREQ(sPathFilterBuild(longExt, out, 20), "");
    const char *none[] = {nullptr};
    EXPECT_STREQ(sPathFilterBuild(none, out, sizeof out), "");
}

}  // namespace
