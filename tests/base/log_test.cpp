/*
 * Checks the log file writer, its debug trace and the message layer that reports errors. A log
 * call formats one line, puts a date stamp in front, turns line breaks into CR LF and appends it
 * under a file lock, retrying while another holder has the file. Failures go either to a message
 * box or, in latch mode, to a counter that also keeps the first error. The two parts use each
 * other: the default message sink writes to the log, and a log that cannot be opened shows a
 * message. Log path, switches, latch and sink are global, so the fixtures reset them after each
 * test.
 */
#include "base/log.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "base/msg.h"
#include "base/timestamp.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Expected messages are built with the library's own error text, so the tests do not depend on the
// wording of the system.
std::string sysText(int code) {
    char buf[256];
    S_GetSystemErrMessage(code, buf, sizeof buf);
    return buf;
}

class LogFile : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name into this array, so it must be writable and cannot be a
        // pointer to a literal.
        char tmpl[] = "/tmp/hvlog_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        path_ = dir_ + "/conv.log";
        vLogSetFile(path_.c_str());
        vMsgClearShown();
    }
    void TearDown() override {
        // The path and switches are global to the process and would leak into the next test, so
        // each goes back to its default before the directory is removed.
        vLogSetFile("");
        vLogSetLatchMode(0);
        vLogSetShowWriteErrors(0);
        iLogSetTimeStamp(0);
        iLogResetErrors();
        pMsgSetSink(nullptr);
        vMsgClearShown();
        fs::remove_all(dir_);
    }
    std::string content() const {
        std::ifstream in(path_, std::ios::binary);
        std::ostringstream all;
        all << in.rdbuf();
        return all.str();
    }
    // The body of the single line in the file (behind "stamp: "), checking the stamp.
    std::string body() const {
        std::string text = content();
        std::string stamp = std::string(sTimeToday()) + ": ";
        EXPECT_EQ(text.compare(0, stamp.size(), stamp), 0) << text;
        // The length check matters because substr throws when the start lies behind the end of a
        // short or empty text.
        return text.size() >= stamp.size() ? text.substr(stamp.size()) : text;
    }
    // Creates the log file if needed and holds a lock on it. flock locks belong to the opened
    // file, so this one conflicts with the logger's own open even inside the same process. The
    // caller must close the descriptor, which drops the lock.
    int lockHolder(int op) const {
        int fd = open(path_.c_str(), O_RDWR | O_CREAT, 0644);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(flock(fd, op), 0);
        return fd;
    }
    std::string dir_;
    std::string path_;
};

TEST_F(LogFile, LineBreaksBecomeCrLf) {
    struct Case {
        const char *message;
        const char *written;
    } cases[] = {
        {"a\nb", "a\r\nb\r\n"},
        {"x\n", "x\r\n\r\n"},      // a final line feed gives an empty line
        {"a\r\nb", "a\r\nb\r\n"},  // CR LF stays one break
        {"a\rb", "a\r\nb\r\n"},
        {"a\n\rb", "a\r\n\r\nb\r\n"},
        {"", "\r\n"},
        {"plain", "plain\r\n"},
    };
    for (const Case &c : cases) {
        // Starting without a file leaves exactly one line in it, which body relies on.
        fs::remove(path_);
        EXPECT_EQ(iLogPrintf("%s", c.message), 1);
        EXPECT_EQ(body(), c.written) << c.message;
    }
    fs::remove(path_);
    const char *noFormat = nullptr;
    // A null format is accepted and writes a line with nothing behind the stamp.
    iLogPrintf(noFormat);
    EXPECT_EQ(body(), "\r\n");
    fs::remove(path_);
    iLogPrintf("n=%d x=%.2f %s", 7, 2.5, "end");
    EXPECT_EQ(body(), "n=7 x=2.50 end\r\n");
}

TEST_F(LogFile, LongLinesAreCut) {
    std::string stamp = std::string(sTimeToday()) + ": ";
    iLogPrintf("%s", std::string(5000, 'p').c_str());
    std::string text = content();
    // The 4091 characters include the stamp. The stamp takes 12, as in "2000.01.01: ", so 4079 of
    // the 5000 letters remain before CR LF is added.
    ASSERT_EQ(text.size(), 4091u + 2u);
    EXPECT_EQ(text.substr(0, stamp.size()), stamp);
    EXPECT_EQ(text.substr(stamp.size(), 4091 - stamp.size()), std::string(4091 - stamp.size(), 'p'));
    EXPECT_EQ(text.substr(4091), "\r\n");

    // Line breaks near the end never push the line past the buffer.
    fs::remove(path_);
    // Each line feed grows to two bytes, so 5000 of them would need 10000; the limit must be
    // applied to the expanded text, and the line must still end in a complete CR LF.
    iLogPrintf("%s", std::string(5000, '\n').c_str());
    text = content();
    EXPECT_LE(text.size(), 4096u);
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
}

TEST_F(LogFile, LinesAreAppendedWithTheStampOfTheSwitch) {
    iLogPrintf("one");
    // The setter returns the previous setting, 0 here and 1 below. The switch applies to lines
    // written afterwards, so the first line keeps its date-only stamp.
    EXPECT_EQ(iLogSetTimeStamp(1), 0);
    iLogPrintf("two");
    EXPECT_EQ(iLogSetTimeStamp(0), 1);
    std::regex line(R"(\d{4}\.\d\d\.\d\d: one\r\n\d{4}\.\d\d\.\d\d_\d\d:\d\d:\d\d: two\r\n)");
    EXPECT_TRUE(std::regex_match(content(), line)) << content();
    EXPECT_STREQ(sLogGetFile(), path_.c_str());
    EXPECT_EQ(boLogDeleteFile(), 1);
    EXPECT_FALSE(fs::exists(path_));
    // The result says whether a file was deleted, so a second call gives 0.
    EXPECT_EQ(boLogDeleteFile(), 0);
}

TEST_F(LogFile, EmptyPathIsSilent) {
    vLogSetFile("");
    // An empty or null path turns logging off: the call returns 0 and shows no error.
    EXPECT_EQ(iLogPrintf("nothing"), 0);
    vLogSetFile(nullptr);
    EXPECT_EQ(iLogPrintf("nothing"), 0);
    EXPECT_EQ(iMsgShownCount(), 0);
    EXPECT_EQ(boLogDeleteFile(), 0);
    // The stored path is cut to 256 characters.
    std::string longPath(300, 'L');
    vLogSetFile(longPath.c_str());
    EXPECT_EQ(std::strlen(sLogGetFile()), 256u);
}

TEST_F(LogFile, OpenFailureShowsOneBoxPerLine) {
    std::string missing = dir_ + "/no/such.log";
    vLogSetFile(missing.c_str());
    EXPECT_EQ(iLogPrintf("a"), 0);
    EXPECT_EQ(iLogPrintf("b"), 0);
    // Each failed line reports on its own; there is no suppression after the first box.
    EXPECT_EQ(iMsgShownCount(), 2);
    EXPECT_EQ(iMsgShownKind(), kMsgError);
    EXPECT_EQ(strMsgShown(), "Logfile errno: " + std::to_string(ENOENT) + " " + sysText(ENOENT) +
                                 "\n" + missing);
}

TEST_F(LogFile, LatchModeRecordsTheFirstFailure) {
    std::string missing = dir_ + "/no/such.log";
    vLogSetFile(missing.c_str());
    vLogSetLatchMode(1);
    int code = -1;
    char text[512];
    // Before any failure the result is 0, which tells the caller that code and text carry no
    // error.
    EXPECT_EQ(boLogGetFirstError(&code, text, sizeof text), 0);
    iLogPrintf("a");
    iLogPrintf("b");
    EXPECT_EQ(iMsgShownCount(), 0);
    // Both failures are counted, but only the first one's code and text are kept.
    EXPECT_EQ(iLogGetErrorCount(), 2);
    ASSERT_EQ(boLogGetFirstError(&code, text, sizeof text), 1);
    EXPECT_EQ(code, ENOENT);
    EXPECT_EQ(std::string(text), "Logfile open error (errno: " + std::to_string(ENOENT) + ", " +
                                      sysText(ENOENT) + ") on file: " + missing);
    char small[8];
    boLogGetFirstError(&code, small, sizeof small);
    // Eight bytes hold seven characters and the terminator, so the text is cut and still
    // terminated.
    EXPECT_STREQ(small, "Logfile");
    // Returns the count it clears and forgets the first error too, so the next failure will be
    // recorded as a new first one.
    EXPECT_EQ(iLogResetErrors(), 2);
    EXPECT_EQ(iLogGetErrorCount(), 0);
    EXPECT_EQ(boLogGetFirstError(&code, text, sizeof text), 0);
}

TEST_F(LogFile, LatchFromSeveralThreads) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([t] {
            // Each thread uses its own code, 100 to 107, so a record mixed from two threads can be
            // recognised.
            for (int i = 0; i < 100; ++i) iLogErrLatch("step", 100 + t, "text");
        });
    }
    for (std::thread &t : threads) t.join();
    EXPECT_EQ(iLogGetErrorCount(), 800);
    int code = 0;
    char text[512];
    ASSERT_EQ(boLogGetFirstError(&code, text, sizeof text), 1);
    EXPECT_GE(code, 100);
    EXPECT_LT(code, 108);
    // The code inside the text must equal the code returned separately, which proves that both
    // come from the same call.
    EXPECT_EQ(std::string(text),
              "step (errno: " + std::to_string(code) + ", text) on file: " + path_);
}

TEST_F(LogFile, WaitsForAnotherWriter) {
    int holder = lockHolder(LOCK_EX);
    // The lock is held for 300 ms, less than the nine pauses of 60 ms that the logger is willing
    // to wait.
    std::thread release([holder] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        close(holder);
    });
    auto start = Clock::now();
    EXPECT_EQ(iLogPrintf("after wait"), 1);
    release.join();
    // The limit is below 300 because the other thread may have started its sleep before the clock
    // was read.
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(250));
    EXPECT_EQ(body(), "after wait\r\n");
    EXPECT_EQ(iMsgShownCount(), 0);
}

TEST_F(LogFile, GivesUpAfterTenAttempts) {
    int holder = lockHolder(LOCK_EX);
    auto start = Clock::now();
    EXPECT_EQ(iLogPrintf("lost"), 0);
    auto took = Clock::now() - start;
    close(holder);
    // Nine pauses make 540 ms; the lower limit leaves a small margin and the upper one allows for
    // a slow machine.
    EXPECT_GE(took, std::chrono::milliseconds(500));  // nine pauses of 60 ms
    EXPECT_LT(took, std::chrono::milliseconds(3000));
    EXPECT_EQ(iMsgShownCount(), 1);
    EXPECT_EQ(strMsgShown(), "Logfile errno: " + std::to_string(EWOULDBLOCK) + " " +
                                 sysText(EWOULDBLOCK) + "\n" + path_);
    // The empty file was created by the lock holder; nothing of the lost line may reach it.
    EXPECT_EQ(content(), "");
}

TEST_F(LogFile, LastAttemptSharesWithAReader) {
    int reader = lockHolder(LOCK_SH);
    auto start = Clock::now();
    // A shared lock blocks the exclusive attempts but not a shared one, so the line is written
    // only on the last attempt, after all the pauses.
    EXPECT_EQ(iLogPrintf("beside a reader"), 1);
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(500));
    close(reader);
    EXPECT_EQ(body(), "beside a reader\r\n");
}

TEST_F(LogFile, WriteFailuresAreSilentUnlessAskedFor) {
    // This Linux device opens normally and fails each write with ENOSPC, which separates write
    // errors from open errors.
    vLogSetFile("/dev/full");
    EXPECT_EQ(iLogPrintf("x"), 0);
    EXPECT_EQ(iMsgShownCount(), 0);

    vLogSetShowWriteErrors(1);
    iLogPrintf("x");
    ASSERT_EQ(iMsgShownCount(), 1);
    EXPECT_EQ(strMsgShown(), "Logfile write error, errno: " + std::to_string(ENOSPC) + " " +
                                 sysText(ENOSPC) + "\n/dev/full");

    vLogSetLatchMode(1);
    // Latch mode takes precedence although showing write errors is still switched on: the box
    // count stays at 1 and the failure is recorded instead.
    iLogPrintf("x");
    EXPECT_EQ(iMsgShownCount(), 1);
    char text[512];
    int code = 0;
    ASSERT_EQ(boLogGetFirstError(&code, text, sizeof text), 1);
    EXPECT_EQ(code, ENOSPC);
    EXPECT_EQ(std::string(text), "Logfile write error (errno: " + std::to_string(ENOSPC) + ", " +
                                      sysText(ENOSPC) + ") on file: /dev/full");
}

TEST(LogSystemText, KnownAndUnknownCodes) {
    char buf[256] = "stale";
    EXPECT_EQ(S_GetSystemErrMessage(ENOENT, buf, sizeof buf), 1);
    EXPECT_STREQ(buf, "No such file or directory");
    EXPECT_EQ(S_GetSystemErrMessage(99999, buf, sizeof buf), 0);
    // An unknown code also clears the buffer, so the earlier text cannot be taken for this code's
    // message.
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(S_GetSystemErrMessage(-1, buf, sizeof buf), 0);
    // Cut to the buffer, then trailing blanks removed.
    EXPECT_EQ(S_GetSystemErrMessage(ENOENT, buf, 4), 1);
    // Three characters fit beside the terminator, "No " with its blank, and the blank is then
    // removed.
    EXPECT_STREQ(buf, "No");
}

TEST(LogDebugTrace, OffUnlessSwitchedOn) {
    testing::internal::CaptureStderr();
    vLogDbgPrintf("hidden %d", 1);
    vLogDbgPrintfFn("Fn", "hidden");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    vLogDbgEnable(1);
    testing::internal::CaptureStderr();
    vLogDbgPrintf("a%d", 1);
    vLogDbgPrintfLn("b%s", "c");
    vLogDbgPrintfFn("vReadFile", "n=%d", 3);
    vLogDbgEnable(0);
    // The first call adds no line feed, so "bc" follows directly on the same line. The function
    // name with its brackets is padded to 29 columns: "vReadFile()" has 11 characters, so 18
    // blanks follow.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "a1bc\n" + std::string("vReadFile()") + std::string(29 - 11, ' ') + "n=3\n");
}

// ---- The message seam ---------------------------------------------------------------

struct SinkCall {
    int kind;
    std::string text;
    int defaultAnswer;
};
std::vector<SinkCall> g_calls;
int g_sinkAnswer = 0;

// Stands in for the user: it records what the message layer passes on and returns the answer the
// test has set in g_sinkAnswer. That variable is not reset between tests, so each test sets it
// before asking.
int iRecordingSink(int kind, const char *text, int defaultAnswer) {
    g_calls.push_back({kind, text, defaultAnswer});
    return g_sinkAnswer;
}

class MsgSeam : public ::testing::Test {
protected:
    void SetUp() override {
        vMsgClearShown();
        g_calls.clear();
    }
    void TearDown() override {
        // A null sink brings back the default one, so later tests do not end up in the recorder.
        pMsgSetSink(nullptr);
        vLogSetFile("");
        vMsgClearShown();
    }
};

TEST_F(MsgSeam, DefaultAnswersNeverBlock) {
    EXPECT_EQ(iMsgError("e"), 1);
    vMsgInfo("i");
    struct YesNo {
        // Any non-zero default counts as Yes, so 7 gives 1.
        int defaultYes, answer;
    } yesNo[] = {{1, 1}, {0, 0}, {7, 1}};
    for (const YesNo &c : yesNo) EXPECT_EQ(boMsgYesNo("q", c.defaultYes), c.answer);
    struct YesNoCancel {
        // Only 0 and -1 keep their meaning as No and Cancel; other values, even -7, count as Yes.
        int defaultButton, answer;
    } ync[] = {{1, 1}, {0, 0}, {-1, -1}, {5, 1}, {-7, 1}};
    for (const YesNoCancel &c : ync) EXPECT_EQ(iMsgYesNoCancel("q", c.defaultButton), c.answer);
    // One error, one info, three yes/no and five yes/no/cancel questions. Index 0 is the newest,
    // so the first message is found at 9.
    EXPECT_EQ(iMsgShownCount(), 10);
    EXPECT_EQ(strMsgShown(9), "e");
    EXPECT_EQ(iMsgShownKind(9), kMsgError);
    EXPECT_EQ(strMsgShown(8), "i");
    EXPECT_EQ(iMsgShownKind(8), kMsgInfo);
    EXPECT_EQ(iMsgShownKind(0), kMsgYesNoCancel);
    // An index outside the kept messages gives an empty text, or -1 for the kind.
    EXPECT_EQ(strMsgShown(10), "");
    EXPECT_EQ(iMsgShownKind(-1), -1);
    iMsgError(nullptr);
    EXPECT_EQ(strMsgShown(), "");
}

TEST_F(MsgSeam, KeepsTheLastTexts) {
    for (int i = 0; i < kMsgKeep + 5; ++i) vMsgInfo(std::to_string(i).c_str());
    // The count covers all messages shown, not just the kept ones. The five oldest, "0" to "4",
    // have been dropped, so the oldest still readable is "5".
    EXPECT_EQ(iMsgShownCount(), kMsgKeep + 5);
    EXPECT_EQ(strMsgShown(0), std::to_string(kMsgKeep + 4));
    EXPECT_EQ(strMsgShown(kMsgKeep - 1), "5");
    EXPECT_EQ(strMsgShown(kMsgKeep), "");
}

TEST_F(MsgSeam, InstalledSinkGetsKindTextAndDefault) {
    // Returns the sink that was active before, with null standing for the default one.
    EXPECT_EQ(pMsgSetSink(iRecordingSink), nullptr);
    g_sinkAnswer = 0;
    EXPECT_EQ(boMsgYesNo("overwrite?", 1), 0);
    g_sinkAnswer = 2;  // anything but Yes or No counts as Cancel
    EXPECT_EQ(iMsgYesNoCancel("save?", 5), -1);
    g_sinkAnswer = 1;
    EXPECT_EQ(iMsgError("bad"), 1);
    ASSERT_EQ(g_calls.size(), 3u);
    EXPECT_EQ(g_calls[0].kind, kMsgYesNo);
    EXPECT_EQ(g_calls[0].text, "overwrite?");
    EXPECT_EQ(g_calls[0].defaultAnswer, 1);
    EXPECT_EQ(g_calls[1].kind, kMsgYesNoCancel);
    // The sink sees the default already normalised: the 5 passed above arrives as 1.
    EXPECT_EQ(g_calls[1].defaultAnswer, 1);
    EXPECT_EQ(g_calls[2].kind, kMsgError);
    EXPECT_EQ(pMsgSetSink(nullptr), iRecordingSink);
    EXPECT_EQ(boMsgYesNo("again", 0), 0);
    EXPECT_EQ(g_calls.size(), 3u);
}

TEST_F(MsgSeam, DefaultSinkLogsTheText) {
    char tmpl[] = "/tmp/hvmsg_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    std::string dir = tmpl;
    std::string path = dir + "/m.log";
    vLogSetFile(path.c_str());
    iMsgError("FATAL ERROR: broken");
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    EXPECT_EQ(all.str(), std::string(sTimeToday()) + ": FATAL ERROR: broken\r\n");

    // A log that cannot be opened reports through a box, which must not log again.
    std::string missing = dir + "/no/m.log";
    vLogSetFile(missing.c_str());
    vMsgClearShown();
    iMsgError("x");
    // The message itself and the failed attempt to log it make two. If the second were logged as
    // well, it would fail again and never end.
    EXPECT_EQ(iMsgShownCount(), 2);
    EXPECT_EQ(strMsgShown(1), "x");
    // Index 0 is the later message, the open failure; "x" was recorded first.
    EXPECT_EQ(strMsgShown(0).rfind("Logfile errno: ", 0), 0u);
    fs::remove_all(dir);
}

}  // namespace
