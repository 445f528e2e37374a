// Output files of the writers: temporaries beside their targets, put in place whole.
#include "core/output.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <random>
#include <unordered_map>

#include "base/log.h"
#include "base/thread.h"
#include "core/context.h"
#include "core/roads.h"

namespace {

// ---- Slots a signal handler can read ------------------------------------------------
// A slot is filled before it is marked taken and marked free before it is reused, so a
// handler that sees state 2 sees a whole path. A write that finds no free slot still
// works; only its temporary would outlive an interrupt.
constexpr int kSlots = 64;
struct Slot {
    std::atomic<int> state{0};  // 0 free, 1 being filled, 2 holds a temporary's path
    char path[PATH_MAX];
};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler reads the slots");
Slot g_slots[kSlots];

// Puts path in slot (claiming a free one when slot is -1); the slot, or -1 when none is
// free or the path does not fit.
int holdInSlot(int slot, const std::string &path) {
    if (path.size() >= PATH_MAX) {
        if (slot >= 0) g_slots[slot].state.store(0);
        return -1;
    }
    if (slot >= 0) {
        g_slots[slot].state.store(1);
    } else {
        for (int i = 0; i < kSlots && slot < 0; ++i) {
            int expected = 0;
            if (g_slots[i].state.compare_exchange_strong(expected, 1)) slot = i;
        }
        if (slot < 0) return -1;
    }
    std::memcpy(g_slots[slot].path, path.c_str(), path.size() + 1);
    g_slots[slot].state.store(2);
    return slot;
}

// ---- The files under way --------------------------------------------------------------

struct Pending {
    const ConverterContext *owner = nullptr;  // null: put in place at its own close
    std::string target;
    std::string tmp;       // empty: the target itself is written (a device)
    bool removal = false;  // no file of its own: the target goes when the set is put in place
    int fd = -1;
    int lockFd = -1;       // holds the temporary's lock until it is renamed or removed
    FILE *file = nullptr;  // the stream until it is closed
    bool open = false;     // a stream not yet closed, or a reservation not yet released
    bool failed = false;
    int error = 0;       // the first failure's errno value
    std::string reason;  // said in place of error's text when not empty
    int slot = -1;
};

std::mutex g_mutex;
// All guarded by g_mutex. Entries are owned here; a stream's cookie points at its entry.
std::vector<std::unique_ptr<Pending>> g_pending;
std::unordered_map<const ConverterContext *, bool> g_setFailed;
std::unordered_map<const ConverterContext *, std::vector<std::string>> g_written;
// The files a context's writes must not replace (the host's inputs), and the one of them
// that the context's current set, and its last set, refused to replace.
struct Kept {
    std::string path;
    dev_t dev;
    ino_t ino;
};
std::unordered_map<const ConverterContext *, std::vector<Kept>> g_kept;
std::unordered_map<const ConverterContext *, std::string> g_refusing, g_refused;

thread_local const ConverterContext *tl_owner = nullptr;
thread_local unsigned tl_failures = 0;
thread_local std::string tl_failurePath;
thread_local std::string tl_failureReason;

std::string reasonText(int code) {
    char text[256] = "";
    S_GetSystemErrMessage(code, text, sizeof text);
    return text[0] ? text : "error " + std::to_string(code);
}

// Failures of a set's files noted on threads other than the one that runs the set's
// entries (a writer's own writing thread), for that one to take over when its scope
// ends. Guarded by g_failureMutex, which is taken under g_mutex where both are.
struct FailureNote {
    unsigned count = 0;
    std::string path, reason;
};
std::mutex g_failureMutex;
std::unordered_map<const ConverterContext *, FailureNote> g_ownerFailures;

void noteFailure(const std::string &path, const std::string &reason, const ConverterContext *owner = nullptr) {
    ++tl_failures;
    tl_failurePath = path;
    tl_failureReason = reason;
    if (!owner || owner == tl_owner) return;
    std::lock_guard<std::mutex> lock(g_failureMutex);
    FailureNote &note = g_ownerFailures[owner];
    ++note.count;
    note.path = path;
    note.reason = reason;
}

unsigned ownerFailureCount(const ConverterContext *owner) {
    std::lock_guard<std::mutex> lock(g_failureMutex);
    const auto it = g_ownerFailures.find(owner);
    return it == g_ownerFailures.end() ? 0 : it->second.count;
}

std::string reasonOf(const Pending &p) {
    return p.reason.empty() ? reasonText(p.error) : p.reason;
}

void markFailed(Pending &p, int code) {
    if (!p.failed) p.error = code;
    p.failed = true;
    noteFailure(p.target, reasonOf(p), p.owner);
}

// ---- Targets and temporaries ----------------------------------------------------------

struct Target {
    std::string path;
    bool exists = false;
    bool direct = false;  // not a regular file: written in place
    struct stat st {};
};

// The file a write to path replaces (a link is followed, as opening it would be);
// false with err set when it cannot be (a folder, or what cannot be looked at).
bool resolveTarget(const char *path, Target &t, int &err) {
    t.path = path;
    struct stat st {};
    if (lstat(path, &st) == 0 && S_ISLNK(st.st_mode)) {
        char real[PATH_MAX];
        if (realpath(path, real)) t.path = real;
    }
    if (stat(t.path.c_str(), &st) != 0) {
        if (errno == ENOENT) return true;
        err = errno;
        return false;
    }
    t.exists = true;
    t.st = st;
    if (S_ISDIR(st.st_mode)) {
        err = EISDIR;
        return false;
    }
    t.direct = !S_ISREG(st.st_mode);
    return true;
}

// Replacing by rename needs only the folder's permission: a file the user may not write
// is refused as opening it would be. False with err set.
bool mayWrite(const Target &t, int &err) {
    if (t.exists && access(t.path.c_str(), W_OK) != 0) {
        err = errno;
        return false;
    }
    return true;
}

// Why the current set may not make or replace target ("" when it may): the files of a
// set are made beside the path the host gave, which cannot be a device or a folder (a
// set would become hidden files such as "d/.kfi" in it); and a file the context keeps
// (an input of the conversion, by any name) is never replaced. A refused kept file is
// remembered for the context. err gets the errno value that stands for the refusal,
// about the path the reason is about (the target, or the path the host gave).
std::string placeRefusal(const Target &t, int &err, std::string &about) {
    about = t.path;
    if (!tl_owner) return "";
    if (t.exists) {
        std::lock_guard<std::mutex> lock(g_mutex);
        const auto kept = g_kept.find(tl_owner);
        if (kept != g_kept.end()) {
            for (const Kept &k : kept->second) {
                if (k.dev != t.st.st_dev || k.ino != t.st.st_ino) continue;
                g_refusing[tl_owner] = k.path;
                err = EEXIST;
                return k.path == t.path ? strCnvMessage("%s is an input of this conversion: it is not replaced",
                                                        t.path.c_str())
                                        : strCnvMessage("%s is the input %s: it is not replaced", t.path.c_str(),
                                                        k.path.c_str());
            }
        }
    }
    if (!tl_owner->filePath[0]) return "";
    struct stat given {};
    if (stat(tl_owner->filePath, &given) != 0 || S_ISREG(given.st_mode)) return "";
    if (t.exists && t.st.st_dev == given.st_dev && t.st.st_ino == given.st_ino) return "";
    if (S_ISDIR(given.st_mode)) {
        // Said as a single file's writer says it.
        about = tl_owner->filePath;
        err = EISDIR;
        return reasonText(err);
    }
    err = ENODEV;
    return strCnvMessage("%s is a device: the files of this format cannot be written beside it",
                         tl_owner->filePath);
}

std::string randomSuffix() {
    static const char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937_64 engine(
        std::random_device{}() ^ static_cast<uint64_t>(getpid()) ^
        static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
    std::string s(6, 'x');
    for (char &c : s) c = kChars[engine() % (sizeof kChars - 1)];
    return s;
}

// The folder (with its '/', "" for the current one) and the name of a path.
void splitPath(const std::string &path, std::string &dir, std::string &name) {
    const size_t slash = path.rfind('/');
    dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    name = slash == std::string::npos ? path : path.substr(slash + 1);
}

constexpr size_t kSuffixSize = 6;

// The process that made temp, a temporary of the target named name
// (".<name>.hv<pid>.<6 random>"); 0 when temp is no such name.
pid_t temporaryOwner(const char *temp, const std::string &name) {
    const size_t n = name.size();
    if (temp[0] != '.' || std::strncmp(temp + 1, name.c_str(), n) != 0 || std::strncmp(temp + 1 + n, ".hv", 3) != 0)
        return 0;
    const char *p = temp + n + 4;
    long long pid = 0;
    const char *digits = p;
    while (*p >= '0' && *p <= '9' && p - digits < 10) pid = pid * 10 + (*p++ - '0');
    if (p == digits || *p != '.' || std::strlen(p + 1) != kSuffixSize || pid <= 0 || pid > INT_MAX) return 0;
    for (const char *c = p + 1; *c; ++c)
        if (!((*c >= 'a' && *c <= 'z') || (*c >= '0' && *c <= '9'))) return 0;
    return static_cast<pid_t>(pid);
}

// Removes the temporaries of t that a write left behind when its process ended without
// removing them (killed, or the machine stopped): their process is gone and no process
// holds the lock that every writer keeps on its temporary.
void removeStaleTemporaries(const Target &t) {
    std::string dir, name;
    splitPath(t.path, dir, name);
    DIR *folder = opendir(dir.empty() ? "." : dir.c_str());
    if (!folder) return;
    const pid_t self = getpid();
    while (const dirent *entry = readdir(folder)) {
        const pid_t owner = temporaryOwner(entry->d_name, name);
        if (owner <= 0 || owner == self || kill(owner, 0) == 0 || errno != ESRCH) continue;
        const std::string temp = dir + entry->d_name;
        const int fd = open(temp.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) continue;
        struct stat st {};
        if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0) {
            unlink(temp.c_str());
            iLogPrintf("Hlv2conv: removed %s, left behind by process %d", temp.c_str(), static_cast<int>(owner));
        }
        close(fd);
    }
    closedir(folder);
}

// A new empty temporary beside t (".<name>.hv<pid>.<6 random>", or ".hv<6 random>" when
// that would not fit limit characters), locked by this process while it lives; its
// descriptor, or -1 with err set. Its name is in a slot (slot, -1 when none was free)
// before the file is made, so an interrupt at any moment finds it. (A name taken already
// by another file is in the slot only until the open refuses it: six random characters
// make that a rare window of a rare case.)
int makeTemporary(const Target &t, std::string &tmp, size_t limit, int &err, int &slot) {
    std::string dir, name;
    splitPath(t.path, dir, name);
    removeStaleTemporaries(t);
    const std::string owner = ".hv" + std::to_string(getpid()) + ".";
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string suffix = randomSuffix();
        tmp = dir + "." + name + owner + suffix;
        if (tmp.size() >= limit || name.size() + owner.size() + kSuffixSize + 1 > NAME_MAX) tmp = dir + ".hv" + suffix;
        if (tmp.size() >= limit) {
            err = ENAMETOOLONG;
            break;
        }
        slot = holdInSlot(slot, tmp);
        const int fd = open(tmp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            // Whoever finds the file while this process lives leaves it alone.
            flock(fd, LOCK_EX | LOCK_NB);
            // The replacement keeps the replaced file's permissions and, where allowed,
            // its owner.
            if (t.exists) {
                if (fchown(fd, t.st.st_uid, t.st.st_gid) != 0) {
                }
                fchmod(fd, t.st.st_mode & 07777);
            }
            return fd;
        }
        if (errno != EEXIST) {
            err = errno;
            break;
        }
        err = EEXIST;
    }
    if (slot >= 0) g_slots[slot].state.store(0);
    slot = -1;
    return -1;
}

// A new entry for target; null with err set, or with a refusal of placeRefusal and the
// path it is about. The lock is not held.
Pending *newEntry(const char *path, size_t limit, int &err, std::string &refusal, std::string &about) {
    Target t;
    if (!path || !*path) {
        err = ENOENT;
        return nullptr;
    }
    if (!resolveTarget(path, t, err)) return nullptr;
    refusal = placeRefusal(t, err, about);
    if (!refusal.empty() || !mayWrite(t, err)) return nullptr;
    auto p = std::make_unique<Pending>();
    p->owner = tl_owner;
    p->target = t.path;
    if (t.direct) {
        p->fd = open(t.path.c_str(), O_WRONLY | O_CLOEXEC);
        if (p->fd < 0) {
            err = errno;
            return nullptr;
        }
    } else {
        p->fd = makeTemporary(t, p->tmp, limit, err, p->slot);
        if (p->fd < 0) return nullptr;
        // The lock on the temporary lives as long as the temporary, also once the
        // writer has closed its own descriptor.
        p->lockFd = fcntl(p->fd, F_DUPFD_CLOEXEC, 0);
    }
    p->open = true;
    std::lock_guard<std::mutex> lock(g_mutex);
    g_pending.push_back(std::move(p));
    return g_pending.back().get();
}

// The lock is held for the following.

// The temporary is gone (renamed or removed): its slot and its lock are free.
void releaseSlot(Pending &p) {
    if (p.slot >= 0) g_slots[p.slot].state.store(0);
    p.slot = -1;
    if (p.lockFd >= 0) close(p.lockFd);
    p.lockFd = -1;
}

void discard(Pending &p) {
    if (!p.tmp.empty()) unlink(p.tmp.c_str());
    releaseSlot(p);
}

// Puts p in place; false (the failure noted) when the rename fails.
bool putInPlace(Pending &p) {
    if (p.removal) {
        unlink(p.target.c_str());
        return true;
    }
    if (p.tmp.empty()) return true;
    bool ok = true;
    if (rename(p.tmp.c_str(), p.target.c_str()) != 0) {
        if (errno == ENOENT) {
            // The writer removed its file: the set has no such file, and an earlier
            // one of that name would not belong to it.
            unlink(p.target.c_str());
        } else {
            markFailed(p, errno);
            unlink(p.tmp.c_str());
            ok = false;
        }
    }
    releaseSlot(p);
    return ok;
}

void erase(Pending *p) {
    for (auto it = g_pending.begin(); it != g_pending.end(); ++it) {
        if (it->get() == p) {
            g_pending.erase(it);
            return;
        }
    }
}

// An entry without a set is done when its stream closes or its reservation ends.
// false when it could not be put in place.
bool finishAlone(Pending *p) {
    bool ok = !p->failed;
    if (ok)
        ok = putInPlace(*p);
    else
        discard(*p);
    erase(p);
    return ok;
}

// A test hook: HV2CNV_TEST_RENAME_PAUSE_MS in the process's environment makes every
// rename of a set wait that many milliseconds after it, so that a test can send signals
// while a set is put in place.
void pauseAfterRename() {
    static const long pause = [] {
        const char *text = std::getenv("HV2CNV_TEST_RENAME_PAUSE_MS");
        return text ? std::strtol(text, nullptr, 10) : 0L;
    }();
    if (pause <= 0) return;
    timespec wait{pause / 1000, (pause % 1000) * 1000000L};
    while (nanosleep(&wait, &wait) != 0 && errno == EINTR) {
    }
}

// ---- The stream ---------------------------------------------------------------------------

ssize_t streamRead(void *cookie, char *buffer, size_t size) {
    auto *p = static_cast<Pending *>(cookie);
    ssize_t n;
    do n = read(p->fd, buffer, size);
    while (n < 0 && errno == EINTR);
    return n;
}

ssize_t streamWrite(void *cookie, const char *buffer, size_t size) {
    auto *p = static_cast<Pending *>(cookie);
    size_t done = 0;
    while (done < size) {
        const ssize_t n = write(p->fd, buffer + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // The stream's error flag is set by the short count; the reason is kept.
            markFailed(*p, n < 0 ? errno : ENOSPC);
            return static_cast<ssize_t>(done);
        }
        done += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(done);
}

int streamSeek(void *cookie, off64_t *position, int whence) {
    auto *p = static_cast<Pending *>(cookie);
    const off_t at = lseek(p->fd, *position, whence);
    if (at < 0) return -1;
    *position = at;
    return 0;
}

// The close of the stream: 0 only when every write and the close succeeded (and, for a
// file without a set, it was put in place), so a writer's own fclose check sees any
// failure.
int streamClose(void *cookie) {
    auto *p = static_cast<Pending *>(cookie);
    if (close(p->fd) != 0 && errno != EINTR) markFailed(*p, errno);
    p->fd = -1;
    std::lock_guard<std::mutex> lock(g_mutex);
    p->file = nullptr;
    p->open = false;
    const int error = p->error;
    bool ok = !p->failed;
    if (p->failed) noteFailure(p->target, reasonText(p->error));
    if (!p->owner) ok = finishAlone(p) && ok;
    if (ok) return 0;
    errno = error ? error : EIO;
    return EOF;
}

}  // namespace

// ---- Writers' side ------------------------------------------------------------------------

FILE *pCnvOutputCreate(const char *path) {
    int err = 0;
    std::string refusal, about;
    Pending *p = newEntry(path, PATH_MAX, err, refusal, about);
    if (!p) {
        if (refusal.empty()) about = path ? path : "";
        noteFailure(about, refusal.empty() ? reasonText(err) : refusal);
        errno = err;
        return nullptr;
    }
    const cookie_io_functions_t io{streamRead, streamWrite, streamSeek, streamClose};
    FILE *f = fopencookie(p, "w+", io);
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!f) {
        err = errno;
        close(p->fd);
        discard(*p);
        erase(p);
        errno = err;
        return nullptr;
    }
    p->file = f;
    return f;
}

bool boCnvOutputDone(FILE *out) {
    if (!out) return false;
    const bool flushed = std::fflush(out) == 0;
    return flushed && !std::ferror(out);
}

int boCnvOutputClose(ConverterContext *ctx, FILE *out, const char *path) {
    if (!out) return 1;
    // The error flag is set only by a write that a write entry's own check saw fail.
    const bool reported = std::ferror(out) != 0;
    const unsigned before = uCnvOutputFailureCount();
    bool ok = std::fflush(out) == 0 && !std::ferror(out);
    ok = std::fclose(out) == 0 && ok;
    if (!ok && !reported) {
        std::string message = strCnvMessage("ERROR: Failed to write %s", path ? path : "");
        const std::string reason = strCnvOutputFailureSince(before, path);
        if (!reason.empty()) message += " (" + reason + ")";
        vCnvReportError(ctx, message.c_str());
    }
    return ok ? 1 : 0;
}

bool boCnvOutputReserve(const char *path, char *tmp, int size, bool copyTarget) {
    if (!tmp || size <= 0) return false;
    tmp[0] = '\0';
    int err = 0;
    std::string refusal, about;
    Pending *p = newEntry(path, static_cast<size_t>(size), err, refusal, about);
    if (!p) {
        if (refusal.empty()) about = path ? path : "";
        noteFailure(about, refusal.empty() ? reasonText(err) : refusal);
        errno = err;
        return false;
    }
    bool ok = true;
    if (copyTarget && !p->tmp.empty()) {
        const int in = open(p->target.c_str(), O_RDONLY | O_CLOEXEC);
        if (in >= 0) {
            char block[65536];
            ssize_t n;
            while (ok && (n = read(in, block, sizeof block)) != 0) {
                if (n < 0) {
                    if (errno != EINTR) ok = false;
                    continue;
                }
                ok = write(p->fd, block, static_cast<size_t>(n)) == n;
            }
            if (!ok) markFailed(*p, errno ? errno : EIO);
            close(in);
        }
    }
    close(p->fd);
    p->fd = -1;
    const std::string &name = p->tmp.empty() ? p->target : p->tmp;
    if (!ok || name.size() >= static_cast<size_t>(size)) {
        std::lock_guard<std::mutex> lock(g_mutex);
        discard(*p);
        erase(p);
        return false;
    }
    std::memcpy(tmp, name.c_str(), name.size() + 1);
    return true;
}

void vCnvOutputRelease(const char *tmp, bool ok) {
    if (!tmp || !*tmp) return;
    std::lock_guard<std::mutex> lock(g_mutex);
    for (const auto &entry : g_pending) {
        Pending *p = entry.get();
        if (!p->open || p->file || (p->tmp.empty() ? p->target : p->tmp) != tmp) continue;
        p->open = false;
        if (!ok && !p->failed) {
            p->failed = true;
            p->error = EIO;
        }
        if (!p->owner) finishAlone(p);
        return;
    }
}

void vCnvOutputFailed(const char *path, int err) {
    if (!path || !*path) return;
    std::lock_guard<std::mutex> lock(g_mutex);
    for (const auto &p : g_pending) {
        if (p->removal || (p->tmp != path && p->target != path)) continue;
        markFailed(*p, err ? err : EIO);
        return;
    }
}

const char *sCnvOutputTarget(const char *path) {
    if (!path) return "";
    std::lock_guard<std::mutex> lock(g_mutex);
    for (const auto &p : g_pending) {
        if (!p->tmp.empty() && p->tmp == path) return p->target.c_str();
    }
    return path;
}

int boCnvOutputRemoveLater(const char *path) {
    if (!path || !*path) return 1;
    if (!tl_owner) {
        unlink(path);
        return 1;
    }
    auto p = std::make_unique<Pending>();
    p->owner = tl_owner;
    p->target = path;
    p->removal = true;
    // A kept file is not removed either: the set fails.
    Target t;
    int err = 0;
    std::string about;
    if (resolveTarget(path, t, err)) {
        p->reason = placeRefusal(t, err, about);
        if (!p->reason.empty()) markFailed(*p, err);
    }
    std::lock_guard<std::mutex> lock(g_mutex);
    g_pending.push_back(std::move(p));
    return g_pending.back()->failed ? 0 : 1;
}

unsigned uCnvOutputFailureCount() {
    return tl_failures;
}

std::string strCnvOutputFailureSince(unsigned count, const char *shownPath) {
    if (tl_failures == count) return "";
    if (shownPath && tl_failurePath == shownPath) return tl_failureReason;
    return tl_failurePath + ": " + tl_failureReason;
}

// ---- The roads' side ------------------------------------------------------------------------

CnvOutputScope::CnvOutputScope(const ConverterContext *ctx)
    : previous_(tl_owner), othersFailed_(ownerFailureCount(ctx)) {
    tl_owner = ctx;
}

CnvOutputScope::~CnvOutputScope() {
    // A failure another thread noted for this set is this thread's to say.
    {
        std::lock_guard<std::mutex> lock(g_failureMutex);
        const auto it = g_ownerFailures.find(tl_owner);
        if (it != g_ownerFailures.end() && it->second.count != othersFailed_) {
            ++tl_failures;
            tl_failurePath = it->second.path;
            tl_failureReason = it->second.reason;
        }
    }
    tl_owner = previous_;
}

void vCnvOutputFail(const ConverterContext *ctx) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_setFailed[ctx] = true;
}

bool boCnvOutputFailed(const ConverterContext *ctx) {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_setFailed.count(ctx) > 0;
}

int boCnvOutputCommit(ConverterContext *ctx, int ok) {
    // Streams the writer left open are closed first (their close comes back here).
    std::vector<FILE *> left;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        for (const auto &p : g_pending)
            if (p->owner == ctx && p->file) left.push_back(p->file);
    }
    for (FILE *f : left) std::fclose(f);

    bool committed = false;
    std::string failure;  // the first file that failed, with its reason
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        const bool failedWrite = g_setFailed.erase(ctx) > 0;
        std::vector<Pending *> mine;
        bool failedFile = false;
        for (const auto &p : g_pending) {
            if (p->owner != ctx) continue;
            mine.push_back(p.get());
            failedFile = failedFile || p->failed;
        }
        committed = ok && !failedWrite && !failedFile;
        std::vector<std::string> written;
        if (const auto it = g_refusing.find(ctx); it != g_refusing.end()) {
            g_refused[ctx] = std::move(it->second);
            g_refusing.erase(it);
        } else {
            g_refused.erase(ctx);
        }
        if (committed && !mine.empty()) {
            // Writers of the same set in other processes put theirs in place one at a
            // time, so the set that stands is one writer's whole.
            const std::string &first = mine.front()->target;
            const size_t slash = first.rfind('/');
            const std::string dir = slash == std::string::npos ? "." : first.substr(0, slash + 1);
            const int dirFd = mine.size() > 1 ? open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
            if (dirFd >= 0) flock(dirFd, LOCK_EX);
            // A target that became a folder would stop the renames halfway: the set is
            // refused before any of it is put in place.
            for (Pending *p : mine) {
                struct stat st {};
                if (!p->removal && !p->tmp.empty() && stat(p->target.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
                    markFailed(*p, EISDIR);
                    committed = false;
                }
            }
            // From the first rename to the last the signals that end a program wait, so
            // the set is put in place whole; a host that asked for it gets them blocked
            // still when the close returns, to say what was written first.
            sigset_t waiting, before;
            vThreadTerminatingSignals(&waiting);
            pthread_sigmask(SIG_BLOCK, &waiting, &before);
            for (Pending *p : mine) {
                if (!committed || !p->removal) continue;
                bool replaced = false;
                for (Pending *q : mine) replaced = replaced || (!q->removal && q->target == p->target);
                if (!replaced) putInPlace(*p);
            }
            for (Pending *p : mine) {
                if (p->removal) continue;
                if (committed && putInPlace(*p)) {
                    if (p->tmp.empty() || access(p->target.c_str(), F_OK) == 0) written.push_back(p->target);
                    pauseAfterRename();
                } else {
                    committed = false;
                    discard(*p);
                }
            }
            if (dirFd >= 0) close(dirFd);
            if (!ctx->holdSignals) pthread_sigmask(SIG_SETMASK, &before, nullptr);
        } else {
            for (Pending *p : mine) discard(*p);
        }
        for (Pending *p : mine) {
            if (p->failed && failure.empty()) {
                failure = p->target == ctx->filePath ? reasonOf(*p) : p->target + ": " + reasonOf(*p);
            }
        }
        for (Pending *p : mine) erase(p);
        g_written[ctx] = std::move(written);
        // Said already: a failed write entry (by the road), a close entry that answered
        // 0 (by its format).
        if (!ok || failedWrite) return 0;
    }
    if (!committed) {
        std::string message = strCnvMessage("ERROR: Failed to write %s", ctx->filePath);
        if (!failure.empty()) message += " (" + failure + ")";
        vCnvReportError(ctx, message.c_str());
    }
    return committed ? 1 : 0;
}

const std::vector<std::string> &cnvOutputWritten(const ConverterContext *ctx) {
    static const std::vector<std::string> none;
    std::lock_guard<std::mutex> lock(g_mutex);
    const auto it = g_written.find(ctx);
    return it == g_written.end() ? none : it->second;
}

void vCnvOutputForget(const ConverterContext *ctx) {
    std::vector<FILE *> left;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        for (const auto &p : g_pending)
            if (p->owner == ctx && p->file) left.push_back(p->file);
    }
    for (FILE *f : left) std::fclose(f);
    std::lock_guard<std::mutex> lock(g_mutex);
    for (size_t i = g_pending.size(); i-- > 0;) {
        Pending *p = g_pending[i].get();
        if (p->owner != ctx) continue;
        discard(*p);
        erase(p);
    }
    g_setFailed.erase(ctx);
    g_written.erase(ctx);
    g_kept.erase(ctx);
    g_refusing.erase(ctx);
    g_refused.erase(ctx);
    std::lock_guard<std::mutex> failures(g_failureMutex);
    g_ownerFailures.erase(ctx);
}

void vCnvOutputRemovePending() {
    for (Slot &slot : g_slots) {
        if (slot.state.load() == 2) unlink(slot.path);
    }
}

bool boCnvOutputKeep(const ConverterContext *ctx, const char *path) {
    struct stat st {};
    if (!ctx || !path || !*path || stat(path, &st) != 0) return false;
    std::lock_guard<std::mutex> lock(g_mutex);
    g_kept[ctx].push_back(Kept{path, st.st_dev, st.st_ino});
    return true;
}

const char *sCnvOutputKeptRefused(const ConverterContext *ctx) {
    std::lock_guard<std::mutex> lock(g_mutex);
    const auto it = g_refused.find(ctx);
    return it == g_refused.end() ? nullptr : it->second.c_str();
}
