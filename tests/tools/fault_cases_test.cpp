// The example host under faults: interrupts, failed and concurrent writes, outputs that
// are inputs, hostile inputs (a line without end, byte-order marks, UTF-16) and files
// cut short. Each case runs the program as a user does and looks at what is left on
// disk and what the user was told.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "testfiles.h"

namespace {

namespace fs = std::filesystem;
using testfiles::readFile;
using testfiles::writeFile;

struct Outcome {
    int exit = -1;    // the exit status, -1 when a signal ended the program
    int signal = 0;   // that signal
    std::string out;  // standard output and standard error together
};

const std::string kSample = std::string(HV_TEST_FIXTURES) + "/../../examples/sample.hlv";

class FaultCases : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("hv_faults_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "personal");
    }
    void TearDown() override {
        std::error_code ec;
        fs::permissions(dir_ / "locked", fs::perms::owner_all, ec);
        fs::remove_all(dir_, ec);
    }

    std::string path(const std::string &name) const { return (dir_ / name).string(); }

    // Runs the example host with args (no shell: names are taken as they are); during
    // gets the child's id while it runs.
    Outcome run(std::vector<std::string> args, const std::function<void(pid_t)> &during = {}) const {
        for (const char *a : {"--personal", "--system"}) args.push_back(a), args.push_back(path(a + 2));
        static int runs = 0;
        const std::string log = path("run" + std::to_string(++runs) + ".out");
        const pid_t pid = fork();
        if (pid == 0) {
            const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(fd, 1);
            dup2(fd, 2);
            std::vector<char *> argv{const_cast<char *>(HV2CONV_PATH)};
            for (std::string &a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(HV2CONV_PATH, argv.data());
            _exit(127);
        }
        if (during) during(pid);
        int status = 0;
        waitpid(pid, &status, 0);
        Outcome r;
        r.exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
        r.out = readFile(log);
        fs::remove(log);
        return r;
    }

    // The sample written as name (a file of that format), the conversion's status checked.
    std::string sampleAs(const std::string &name, std::vector<std::string> options = {}) const {
        options.push_back(kSample);
        options.push_back(path(name));
        const Outcome r = run(options);
        EXPECT_EQ(r.exit, 0) << name << "\n" << r.out;
        return path(name);
    }

    // The temporaries left in the folder (names that begin with ".").
    std::vector<std::string> leftovers() const {
        std::vector<std::string> names;
        for (const auto &e : fs::directory_iterator(dir_)) {
            const std::string name = e.path().filename().string();
            if (name[0] == '.') names.push_back(name);
        }
        return names;
    }

private:
    fs::path dir_;
};

// The line of text that holds what.
std::string lineWith(const std::string &text, const std::string &what) {
    const size_t at = text.find(what);
    if (at == std::string::npos) return "";
    const size_t start = text.rfind('\n', at) == std::string::npos ? 0 : text.rfind('\n', at) + 1;
    return text.substr(start, text.find('\n', at) - start);
}

// A KOF file of n points along a line.
std::string kofPoints(int n, double east) {
    std::string text;
    char row[96];
    for (int i = 0; i < n; ++i) {
        snprintf(row, sizeof row, " 05 P%-9d %-8s%13.3f%12.3f%9.3f\r\n", i, "1001", 6643000.0 + i * 0.01, east + i * 0.01,
                 10.0);
        text += row;
    }
    return text;
}

}  // namespace

// An interrupt during a write leaves the file that was there byte for byte, and no
// temporary; the program ends by the signal.
TEST_F(FaultCases, AnInterruptedWriteLeavesTheEarlierFile) {
    writeFile(path("in.kof"), kofPoints(80000, 597000));
    for (const int sig : {SIGINT, SIGTERM}) {
        writeFile(path("out.sos"), "the earlier file\r\n");
        bool seen = false;
        const Outcome r = run({path("in.kof"), path("out.sos")}, [&](pid_t pid) {
            // The write has begun once its temporary is there.
            for (int i = 0; i < 60000 && !seen; ++i) {
                seen = !leftovers().empty();
                if (!seen) std::this_thread::sleep_for(std::chrono::microseconds(500));
            }
            kill(pid, sig);
        });
        ASSERT_TRUE(seen) << r.out;
        EXPECT_EQ(r.signal, sig) << r.out;
        EXPECT_EQ(readFile(path("out.sos")), "the earlier file\r\n");
        EXPECT_TRUE(leftovers().empty()) << leftovers().front();
    }
}

// A write that fails keeps the earlier file, and the user reads which file failed and
// the system's reason on one line.
TEST_F(FaultCases, AFailedWriteKeepsTheEarlierFileAndSaysWhy) {
    fs::create_directories(path("folder.sos"));
    fs::create_directories(path("locked"));
    writeFile(path("locked/out.sos"), "kept");
    fs::permissions(path("locked"), fs::perms::owner_read | fs::perms::owner_exec);
    const bool root = geteuid() == 0;  // the permission case cannot fail for root
    writeFile(path("earlier.sos"), "the earlier file");
    const struct {
        std::vector<std::string> args;
        std::string line;  // a line of the output: file and reason
        std::string kept;  // a file whose bytes stay "" when none
    } cases[] = {
        {{"--env", "SOSI.ENHET=0", kSample, path("earlier.sos")}, "is not a number above 0", "earlier.sos"},
        {{kSample, path("no/such/folder.sos")}, path("no/such/folder.sos") + " ! (No such file or directory)", ""},
        {{kSample, path("folder.sos")}, path("folder.sos") + " ! (Is a directory)", ""},
        {{"--to", "1", kSample, root ? "/dev/full" : path("locked/out.sos")},
         root ? "/dev/full (No space left on device)" : "(Permission denied)", root ? "" : "locked/out.sos"},
        {{"--to", "8", kSample, "/dev/full"}, "/dev/full.kfi: /dev/full is a device", ""},
    };
    for (const auto &c : cases) {
        const std::string before = c.kept.empty() ? "" : readFile(path(c.kept));
        const Outcome r = run(c.args);
        EXPECT_EQ(r.exit, 1) << r.out;
        EXPECT_NE(lineWith(r.out, c.line), "") << c.line << "\n" << r.out;
        if (!c.kept.empty()) {
            EXPECT_EQ(readFile(path(c.kept)), before) << c.kept;
        }
        EXPECT_TRUE(leftovers().empty()) << r.out;
    }
}

// An output that is one of the inputs, by its name, a link or a second name, is refused
// before anything is read or written.
TEST_F(FaultCases, AnOutputThatIsAnInputIsRefused) {
    const std::string in = path("in.kof");
    writeFile(in, kofPoints(1, 597000));
    const std::string bytes = readFile(in);
    fs::create_symlink(in, path("link.kof"));
    fs::create_hard_link(in, path("second.kof"));
    for (const std::string &out : {in, path("link.kof"), path("second.kof")}) {
        const Outcome r = run({in, out});
        EXPECT_EQ(r.exit, 2) << r.out;
        EXPECT_NE(r.out.find("is the input '" + in + "'"), std::string::npos) << r.out;
        EXPECT_EQ(readFile(in), bytes);
    }
}

// Two conversions writing the same set at once end with one of them whole, and the
// summary names the files of the set.
TEST_F(FaultCases, ConcurrentWritersLeaveOneWholeSet) {
    writeFile(path("a.kof"), kofPoints(5000, 597000));
    writeFile(path("b.kof"), kofPoints(5000, 598000));
    const Outcome alone = run({path("a.kof"), path("refa.kfi")});
    ASSERT_EQ(alone.exit, 0) << alone.out;
    // Points only: the set has no line file.
    EXPECT_NE(alone.out.find("-> " + path("refa.kfi") + ", " + path("refa.ifi") + ": "), std::string::npos)
        << alone.out;
    ASSERT_EQ(run({path("b.kof"), path("refb.kfi")}).exit, 0);
    Outcome second;
    const Outcome first = run({path("a.kof"), path("out.kfi")}, [&](pid_t) {
        second = run({path("b.kof"), path("out.kfi")});
    });
    EXPECT_EQ(first.exit, 0) << first.out;
    EXPECT_EQ(second.exit, 0) << second.out;
    const std::string kfi = readFile(path("out.kfi"));
    const std::string from = kfi == readFile(path("refa.kfi")) ? "refa" : "refb";
    for (const char *ext : {".kfi", ".ifi"})
        EXPECT_EQ(readFile(path(std::string("out") + ext)), readFile(path(from + ext))) << ext;
    EXPECT_TRUE(leftovers().empty());
}

// A UTF-8 byte-order mark is skipped: the first group of a KOF file is read. UTF-16 is
// refused with a message instead of being read as junk points at 0,0. (Every text
// reader, and the memory a line takes, are checked in the core's tests.)
TEST_F(FaultCases, AByteOrderMarkIsSkippedAndUtf16IsRefused) {
    const std::string text = kofPoints(2, 597000);
    writeFile(path("bom.kof"), "\xEF\xBB\xBF" + text);
    const Outcome bom = run({path("bom.kof"), path("bom.hlv")});
    EXPECT_EQ(bom.exit, 0) << bom.out;
    EXPECT_NE(bom.out.find(": 2 objects (0 lines, 2 points,"), std::string::npos) << bom.out;

    std::string wide = "\xFF\xFE";
    for (char c : text) wide += std::string{c, '\0'};
    writeFile(path("wide.kof"), wide);
    const Outcome utf16 = run({path("wide.kof"), path("wide.hlv")});
    EXPECT_EQ(utf16.exit, 1) << utf16.out;
    EXPECT_NE(lineWith(utf16.out, path("wide.kof") + " (it is text in UTF-16"), "") << utf16.out;
    EXPECT_FALSE(fs::exists(path("wide.hlv")));
}

// A file cut short keeps what was read before the cut and says what is lost; the
// conversion writes that and succeeds. A set cut before its first object says why it
// holds none, and nothing is written. Bytes a message quotes (here the file's name)
// reach the terminal with their control characters escaped.
TEST_F(FaultCases, AFileCutShortSaysSoAndKeepsWhatWasRead) {
    // 3-tab: a line of three rows, then a point, then a row cut inside its height.
    writeFile(path("cut.03"), "1 10 6643000.000 597000.000 10.000\r\n1 11 6643001.000 597001.000 10.000\r\n"
                              "1 12 6643002.000 597002.000 10.000\r\n1 20 6643003.000 597003.000 10.000\r\n"
                              "1 30 6643004.000 597004.000 10.0");
    // MapDat: the first row counts four objects; the last point row is cut.
    std::string kor = "     4           DUMMY-1 DUMMY-2 -9999999.999-9999999.999-999.999\r\n";
    char row[80];
    for (int i = 0; i < 4; ++i) {
        snprintf(row, sizeof row, "%4d%2d%-8d%-8s%12.3f%12.3f%8.3f\r\n", 0, 31, i, "P", 6643000.0 + i, 597000.0, 1.0);
        kor += row;
    }
    const std::string korName = path("cut\x1b]0;title\x07.kor");
    writeFile(korName, kor.substr(0, kor.size() - 30));
    sampleAs("s.kfi");
    for (const char *ext : {".kfi", ".cfi", ".ifi"}) fs::copy_file(path(std::string("s") + ext), path(std::string("c") + ext));
    const auto cut = [&](const std::string &name, size_t bytes) {
        const std::string text = readFile(path(name));
        writeFile(path(name), text.substr(0, text.size() - bytes));
    };
    cut("s.kfi", 64 + 1);  // the last point record and a byte of the one before
    cut("c.cfi", 40);      // line records
    // SOSI: cut inside its last group (no .SLUTT); DXF: cut inside an entity.
    const std::string sos = readFile(fs::path(kSample).replace_filename("map.sos").string());
    writeFile(path("cut.sos"), sos.substr(0, sos.find("300 400")));
    std::string dxf = readFile(fs::path(kSample).replace_filename("sample.dxf").string());
    size_t at = 0;
    for (int line = 0; line < 1500; ++line) at = dxf.find('\n', at) + 1;
    writeFile(path("cut.dxf"), dxf.substr(0, at));
    const struct {
        std::string in, said, summary;
    } cases[] = {
        {path("cut.03"), "3-tab: " + path("cut.03") + ": 1 row cut short by the end of the file, left out (first at line 5)",
         ": 2 objects (1 line, 1 point,"},
        {korName,
         "MapDat: " + path("cut\\x1B]0;title\\x07.kor") + ": 1 row cut short by the end of the file, left out (first at line 5)",
         ": 3 objects (0 lines, 3 points,"},
        {path("s.kfi"), "KFI: the set is cut short; what it holds is read: " + path("s.kfi") + " lacks 2 of the",
         " objects ("},
        {path("c.kfi"), "KFI: the set is cut short; what it holds is read: " + path("c.cfi") + " lacks ",
         " objects ("},
        {path("cut.sos"), "SOSI: " + path("cut.sos") + ": the file ends without .SLUTT; what stood before the end is kept",
         ": 5 objects (3 lines, 1 point, 0 texts, 1 polygon,"},
        {path("cut.dxf"), "Hlv2conv/DXF: the drawing ends inside the ENTITIES section after",
         ": 7 objects (4 lines, 1 point,"},
    };
    for (const auto &c : cases) {
        // The DXF file is read by the drawing reader's id (.dxf goes to the CAD kit's row).
        std::vector<std::string> args{c.in, path("out.hlv")};
        if (c.in.ends_with(".dxf")) args.insert(args.begin(), {"--from", "2"});
        const Outcome r = run(args);
        EXPECT_EQ(r.exit, 0) << c.in << "\n" << r.out;
        EXPECT_NE(r.out.find("hv2conv: " + c.said), std::string::npos) << c.in << "\n" << r.out;
        EXPECT_NE(r.out.find(c.summary), std::string::npos) << c.in << "\n" << r.out;
        // Off a terminal no progress is drawn.
        EXPECT_EQ(r.out.find('\r'), std::string::npos) << r.out;
    }
    // Cut before its first record: the reader says why there is nothing, and the host
    // does not take it for another format's file.
    writeFile(path("s.kfi"), readFile(path("s.kfi")).substr(0, 64));
    fs::remove(path("out.hlv"));
    const Outcome none = run({path("s.kfi"), path("out.hlv")});
    EXPECT_EQ(none.exit, 1) << none.out;
    EXPECT_NE(none.out.find("hv2conv: KFI: the set is cut short"), std::string::npos) << none.out;
    EXPECT_NE(none.out.find("holds no objects that can be written"), std::string::npos) << none.out;
    EXPECT_EQ(none.out.find("another format"), std::string::npos) << none.out;
    EXPECT_FALSE(fs::exists(path("out.hlv")));
}

// Progress is drawn on a terminal only: the phase, the file and how far it is.
TEST_F(FaultCases, ProgressIsDrawnOnATerminalOnly) {
    writeFile(path("in.kof"), kofPoints(100000, 597000));

    int master = -1;
    const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        const std::string in = path("in.kof"), out = path("shown.sos"), p = path("personal"), s = path("system");
        execl(HV2CONV_PATH, HV2CONV_PATH, in.c_str(), out.c_str(), "--personal", p.c_str(), "--system", s.c_str(),
              nullptr);
        _exit(127);
    }
    std::string shown;
    char buf[4096];
    for (ssize_t n; (n = read(master, buf, sizeof buf)) > 0;) shown.append(buf, static_cast<size_t>(n));
    int status = 0;
    waitpid(pid, &status, 0);
    close(master);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << shown;
    EXPECT_NE(shown.find("\rhv2conv: reading " + path("in.kof") + ": "), std::string::npos) << shown;
    EXPECT_NE(shown.find("%"), std::string::npos) << shown;
    EXPECT_NE(shown.find("\rhv2conv: writing " + path("shown.sos") + ": "), std::string::npos) << shown;
}
