#include "base/log.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <locale.h>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

#include "base/msg.h"
#include "base/num.h"
#include "base/path.h"
#include "base/str.h"
#include "base/timestamp.h"

namespace {

constexpr int kFirstErrorSize = 512;
constexpr int kSysTextSize = 256;
// Another writer holds the file: up to 10 attempts with 60 ms between them; the last
// one takes a shared lock, so it succeeds beside a mere reader.
constexpr int kOpenAttempts = 10;
constexpr auto kOpenPause = std::chrono::milliseconds(60);
// Stamp and message together end before this limit; each rewritten line break needs
// two bytes, so a line of plain characters stops at kLineLimit-1 = 4091 characters.
constexpr int kLineLimit = kLogLineSize - 4;
constexpr int kDbgSize = 16384;
constexpr int kDbgMaxChars = 16380;
constexpr int kDbgNameWidth = 29;

char g_path[kPathSize];
std::atomic<int> g_latchMode{0};
std::atomic<int> g_showWriteErrors{0};
std::atomic<int> g_timeStamp{0};

// 0 nothing latched, 1 the first failure is being recorded, 2 code and text are set.
std::atomic<int> g_latchState{0};
std::atomic<int> g_errorCount{0};
int g_firstCode = 0;
char g_firstText[kFirstErrorSize];

std::atomic<int> g_dbgOn{0};
std::atomic<int> g_dbgCalls{0};

// Set while this thread reports a log failure: the box may be logged by the message
// sink, and that line must not fail and report again.
thread_local bool t_reporting = false;

// Shows a failure of the step (box text "Logfile <boxStep>errno: %d %s\n%s") or, in
// latch mode, records it under latchStep.
void vReportFailure(const char *boxStep, const char *latchStep, int code) {
    char sysText[kSysTextSize];
    S_GetSystemErrMessage(code, sysText, kSysTextSize);
    if (g_latchMode.load()) {
        iLogErrLatch(latchStep, code, sysText);
        return;
    }
    char box[kSysTextSize + kPathSize + 64];
    sStrPrintfN(box, sizeof box, "Logfile %serrno: %d %s\n%s", boxStep, code, sysText, g_path);
    t_reporting = true;
    iMsgError(box);
    t_reporting = false;
}

// Opens the log for one line under an exclusive lock, waiting out other writers; -1
// with *code set on failure.
int iOpenLocked(int *code) {
    for (int attempt = 1; attempt <= kOpenAttempts; ++attempt) {
        int fd = open(g_path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
        if (fd < 0) {
            *code = errno;
            return -1;
        }
        int lockOp = attempt < kOpenAttempts ? LOCK_EX : LOCK_SH;
        if (flock(fd, lockOp | LOCK_NB) == 0) return fd;
        *code = errno;
        close(fd);
        if (*code != EWOULDBLOCK) return -1;
        if (attempt < kOpenAttempts) std::this_thread::sleep_for(kOpenPause);
    }
    return -1;
}

// Stamp, ": ", the message with CR LF line breaks, CR LF. Returns the length.
int iBuildLine(char *line, const char *format, va_list args) {
    char raw[kLogLineSize];
    const char *stamp = g_timeStamp.load() ? sTimeNow() : sTimeToday();
    int stampLen = static_cast<int>(std::strlen(sStrPrintfN(raw, kLogLineSize, "%s: ", stamp ? stamp : "")));
    if (format) iNumVsnprintfC(raw + stampLen, kLogLineSize - 3 - stampLen, format, args);
    int n = stampLen;
    std::memcpy(line, raw, static_cast<size_t>(stampLen));
    for (const char *m = raw + stampLen; *m && kLineLimit - n >= 2;) {
        if (*m == '\r' || *m == '\n') {
            m += (m[0] == '\r' && m[1] == '\n') ? 2 : 1;
            line[n++] = '\r';
            line[n++] = '\n';
        } else {
            line[n++] = *m++;
        }
    }
    line[n++] = '\r';
    line[n++] = '\n';
    return n;
}

bool boWriteAll(int fd, const char *data, size_t len) {
    while (len > 0) {
        ssize_t w = write(fd, data, len);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        data += w;
        len -= static_cast<size_t>(w);
    }
    return true;
}

locale_t cLocaleForMessages() {
    static locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return loc;
}

void vDbgWrite(const char *prefix, int newline, const char *format, va_list args) {
    char buf[kDbgSize];
    int n = static_cast<int>(std::strlen(sStrCopyN(buf, prefix, kDbgMaxChars + 1)));
    if (format) iNumVsnprintfC(buf + n, kDbgMaxChars + 1 - n, format, args);
    if (newline) sStrCatN(buf, "\n", kDbgSize);
    std::fputs(buf, stderr);
}

}  // namespace

void vLogSetFile(const char *path) { sStrCopyN(g_path, path ? path : "", kPathSize); }

const char *sLogGetFile() { return g_path; }

int iLogPrintf(const char *format, ...) {
    // No log named: nothing to do, and no box per line.
    if (!g_path[0] || t_reporting) return 0;
    int code = 0;
    int fd = iOpenLocked(&code);
    if (fd < 0) {
        vReportFailure("", "Logfile open error", code);
        return 0;
    }
    char line[kLogLineSize];
    va_list args;
    va_start(args, format);
    int len = iBuildLine(line, format, args);
    va_end(args);

    const bool show = g_showWriteErrors.load() != 0;
    bool ok = false;
    if (lseek(fd, 0, SEEK_END) < 0) {
        if (show) vReportFailure("set file pointer, ", "Logfile set file pointer error", errno);
    } else if (!boWriteAll(fd, line, static_cast<size_t>(len))) {
        if (show) vReportFailure("write error, ", "Logfile write error", errno);
    } else {
        ok = true;
    }
    if (close(fd) != 0 && ok) {
        ok = false;
        if (show) vReportFailure("close error, ", "Logfile close error", errno);
    }
    return ok ? 1 : 0;
}

int S_GetSystemErrMessage(int errorCode, char *buf, int bufSize) {
    if (!buf || bufSize <= 0) return 0;
    buf[0] = '\0';
    // Codes the system does not know have no name; their "Unknown error" text is not
    // a message.
    if (!strerrorname_np(errorCode)) return 0;
    locale_t loc = cLocaleForMessages();
    const char *text = loc ? strerror_l(errorCode, loc) : nullptr;
    if (!text) return 0;
    sStrCopyN(buf, text, bufSize);
    size_t len = std::strlen(buf);
    while (len > 0 && (buf[len - 1] == '\r' || buf[len - 1] == '\n' || buf[len - 1] == ' ')) {
        buf[--len] = '\0';
    }
    return 1;
}

int iLogErrLatch(const char *stepText, int errorCode, const char *systemText) {
    int expected = 0;
    if (g_latchState.compare_exchange_strong(expected, 1)) {
        g_firstCode = errorCode;
        sStrPrintfN(g_firstText, kFirstErrorSize, "%s (errno: %d, %s) on file: %s",
                    stepText ? stepText : "", errorCode, systemText ? systemText : "", g_path);
        g_latchState.store(2, std::memory_order_release);
    }
    return g_errorCount.fetch_add(1) + 1;
}

int boLogGetFirstError(int *code, char *buf, int size) {
    if (g_latchState.load(std::memory_order_acquire) != 2) return 0;
    if (code) *code = g_firstCode;
    if (buf && size > 0) sStrCopyN(buf, g_firstText, size);
    return 1;
}

int iLogGetErrorCount() { return g_errorCount.load(); }

int iLogResetErrors() {
    int old = g_errorCount.exchange(0);
    g_firstCode = 0;
    g_firstText[0] = '\0';
    g_latchState.store(0);
    return old;
}

int boLogDeleteFile() { return (g_path[0] && unlink(g_path) == 0) ? 1 : 0; }

int iLogSetTimeStamp(int flag) { return g_timeStamp.exchange(flag); }

void vLogSetLatchMode(int flag) { g_latchMode.store(flag); }

void vLogSetShowWriteErrors(int flag) { g_showWriteErrors.store(flag); }

void vLogDbgEnable(int flag) { g_dbgOn.store(flag); }

void vLogDbgOut(int newline, const char *format, va_list args) {
    vDbgWrite("", newline, format, args);
}

void vLogDbgPrintf(const char *format, ...) {
    if (!g_dbgOn.load()) return;
    va_list args;
    va_start(args, format);
    vLogDbgOut(0, format, args);
    va_end(args);
}

void vLogDbgPrintfLn(const char *format, ...) {
    if (!g_dbgOn.load()) return;
    va_list args;
    va_start(args, format);
    vLogDbgOut(1, format, args);
    va_end(args);
}

void vLogDbgPrintfFn(const char *functionName, const char *format, ...) {
    if (!g_dbgOn.load()) return;
    g_dbgCalls.fetch_add(1);
    char name[kPathSize];
    sStrPrintfN(name, kPathSize, "%s()", functionName ? functionName : "");
    char head[kPathSize + kDbgNameWidth];
    sStrPrintfN(head, sizeof head, "%-*s", kDbgNameWidth, name);
    va_list args;
    va_start(args, format);
    vDbgWrite(head, 1, format, args);
    va_end(args);
}
