/*
 * Takes path text apart and puts it together, and asks the file system about files and folders.
 * The text operations write into a caller's buffer bounded by its size, and their variants without
 * a buffer hand back a copy in the scratch ring. Slash and backslash both separate components, and
 * a colon also ends the drive part when a folder and a name are split. A directory search is a
 * heap object that pPathFindFirst creates and pPathFindNext advances; it is deleted by
 * pPathFindClose or by running off its end. Failed reads are counted per thread.
 */
#include "base/path.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "base/str.h"

namespace {

bool boIsSepOrColon(char c) { return c == '\\' || c == '/' || c == ':'; }

// Start of the last component: behind the last separator or drive colon.
const char *sNameStart(const char *path) {
    // Without a separator the whole path is the name; behind a trailing one the name is empty, so
    // "a/b/" gives "".
    const char *start = path;
    for (const char *p = path; *p; ++p) {
        if (boIsSepOrColon(*p)) start = p + 1;
    }
    return start;
}

// Copies the first n characters of src into out, bounded by size.
char *sCopyPrefix(char *out, int size, const char *src, size_t n) {
    if (!out || size <= 0) return out;
    size_t len = std::min(n, static_cast<size_t>(size - 1));
    // memmove, because src and out may overlap when a path is cut down in its own buffer.
    std::memmove(out, src, len);
    out[len] = '\0';
    return out;
}

// Runs a bounded path operation in a kPathSize-byte buffer and moves the result into
// the scratch ring.
template <class F>
char *sScratchPath(F op) {
    char buf[kPathSize];
    buf[0] = '\0';
    op(buf, kPathSize);
    return sStrScratchDup(buf);
}

// Bytes above 127 pass unchanged, so accented letters in a UTF-8 name still compare
// case-sensitively.
unsigned char cFoldAscii(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

// Windows wildcard match of one component: '*' any run, '?' any one character, ASCII
// case ignored (the listings mimic a case-insensitive file system).
bool boWildMatch(const char *pattern, const char *name) {
    // Also takes names without a dot, such as "Makefile", which the loop below would refuse for
    // the missing ".".
    if (std::strcmp(pattern, "*.*") == 0) return true;
    const char *starP = nullptr;
    const char *starN = nullptr;
    while (*name) {
        if (*pattern == '*') {
            // The star first stands for an empty run; its place and the name position are kept for
            // a later retry.
            starP = pattern++;
            starN = name;
        } else if (*pattern == '?' ||
                   cFoldAscii(static_cast<unsigned char>(*pattern)) ==
                       cFoldAscii(static_cast<unsigned char>(*name))) {
            ++pattern;
            ++name;
        } else if (starP) {
            // On a mismatch the last star swallows one more character and matching restarts behind
            // it. "*ab" against "aab": a fits, b fails on the second a, so the star takes the
            // first a and "ab" then fits the rest.
            pattern = starP + 1;
            name = ++starN;
        } else {
            return false;
        }
    }
    while (*pattern == '*') ++pattern;
    return *pattern == '\0';
}

bool boLessNoCaseAscii(const std::string &a, const std::string &b) {
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        unsigned char ca = cFoldAscii(static_cast<unsigned char>(a[i]));
        unsigned char cb = cFoldAscii(static_cast<unsigned char>(b[i]));
        if (ca != cb) return ca < cb;
    }
    // Names equal but for case fall back to byte order, so two different names never tie and the
    // sorted order does not depend on the order they were read in.
    return a.size() != b.size() ? a.size() < b.size() : a < b;
}

}  // namespace

// State of one listing. The names are collected up front, but each entry is examined only when its
// turn comes, so a file deleted in between is skipped.
struct DirSearch {
    std::vector<std::string> names;  // matching names of the directory, sorted
    size_t next = 0;
    int filter = 0;
    // Folder part of the pattern; empty stands for the current directory.
    char dir[kPathSize] = {};
    PathFindData data = {};
};

int boPathIsSep(int ch) { return (ch == '\\' || ch == '/') ? 1 : 0; }

// The last dot of the last component, or null. A separator forgets earlier dots, so "a.b/c" has
// none, while a leading dot counts and ".rc" has the extension "rc".
const char *sPathExtDot(const char *path) {
    if (!path) return nullptr;
    const char *dot = nullptr;
    for (const char *p = path; *p; ++p) {
        if (*p == '.') {
            dot = p;
        } else if (boPathIsSep(*p)) {
            dot = nullptr;
        }
    }
    return dot;
}

// Cuts the old extension in place, then appends the new one, which comes without its dot; a null
// or empty ext only removes. ext must not point into path, as the cut and the new dot would
// overwrite it.
void vPathSetExtN(char *path, const char *ext, int size) {
    if (!path || size <= 0) return;
    if (char *dot = sPathExtDot(path)) *dot = '\0';
    if (ext && *ext) {
        sStrCatN(path, ".", size);
        sStrCatN(path, ext, size);
    }
}

void vPathSetExt(char *path, const char *ext) { vPathSetExtN(path, ext, kPathSize - 1); }

char *sPathExtN(const char *path, char *out, int size) {
    const char *dot = sPathExtDot(path);
    return sStrCopyN(out, dot ? dot + 1 : "", size);
}

char *sPathExt(const char *path) {
    return sScratchPath([&](char *buf, int size) { sPathExtN(path, buf, size); });
}

// Size 6 with "dir/picture.txt" gives "e.txt": 11 characters against room for 5, so the first 6
// are skipped.
char *sPathFileNameN(const char *path, char *out, int size) {
    if (!out || size <= 0) return out;
    const char *name = sNameStart(path ? path : "");
    size_t len = std::strlen(name);
    // A name too long for out keeps its end, where the extension is.
    if (len > static_cast<size_t>(size - 1)) name += len - (size - 1);
    return sStrCopyN(out, name, size);
}

char *sPathFileName(const char *path) {
    return sScratchPath([&](char *buf, int size) { sPathFileNameN(path, buf, size); });
}

char *sPathTitleN(const char *path, char *out, int size) {
    sPathFileNameN(path, out, size);
    if (char *dot = sPathExtDot(out)) *dot = '\0';
    return out;
}

char *sPathTitle(const char *path) {
    return sScratchPath([&](char *buf, int size) { sPathTitleN(path, buf, size); });
}

// Copies what lies before the last separator or colon: "a/b/c" and "a/b/" give "a/b", "/x" gives
// "/", "C:\x" gives "C:\", "C:x" gives "C:" and "x" gives "".
char *sPathDirN(const char *path, char *out, int size) {
    if (!path) return sStrCopyN(out, "", size);
    size_t len = std::strlen(path);
    size_t i = len;
    while (i > 1 && !boIsSepOrColon(path[i - 1])) --i;
    if (i <= 1) {
        // No separator behind the first character: the root stays, else no directory.
        return sCopyPrefix(out, size, path, (len > 0 && boPathIsSep(path[0])) ? 1 : 0);
    }
    // i is at least 2 here, so last - 1 is a valid index.
    size_t last = i - 1;
    // "C:" and "C:\" keep their colon and root separator.
    bool keep = path[last] == ':' || path[last - 1] == ':';
    return sCopyPrefix(out, size, path, keep ? last + 1 : last);
}

char *sPathDir(const char *path) {
    return sScratchPath([&](char *buf, int size) { sPathDirN(path, buf, size); });
}

char *sPathJoinN(const char *dir, const char *name, char *out, int size) {
    if (!out || size <= 0) return out;
    // Built apart first, so out may be the same buffer as dir or name.
    std::string joined = dir ? dir : "";
    // An empty dir adds no separator, which would turn a relative name into a root path. Nor does
    // a colon, since "C:" and "x" joined as "C:/x" would name the drive's root.
    if (!joined.empty() && !boIsSepOrColon(joined.back())) joined += '/';
    joined += name ? name : "";
    return sStrCopyN(out, joined.c_str(), size);
}

char *sPathJoin(const char *dir, const char *name) {
    return sScratchPath([&](char *buf, int size) { sPathJoinN(dir, name, buf, size); });
}

int boPathExists(const char *path) {
    struct stat st;
    return (path && stat(path, &st) == 0) ? 1 : 0;
}

// A missing path gives 0 too, so 0 does not prove a regular file.
int boPathIsIrregular(const char *path) {
    struct stat st;
    return (path && stat(path, &st) == 0 && !S_ISREG(st.st_mode)) ? 1 : 0;
}

// Finds the file beside path with the same title and the extension ext in whatever case: first as
// given, then in upper case, then by listing the folder. When none exists the as-given name is
// returned, so a result does not mean the file is there. Null means a missing argument or a name
// that does not fit.
char *sPathSiblingN(const char *path, const char *ext, char *out, int size) {
    if (!out || size <= 0) return nullptr;
    out[0] = '\0';
    if (!path || !ext) return nullptr;
    const char *dot = sPathExtDot(path);
    const std::string base = dot ? std::string(path, static_cast<size_t>(dot - path)) : std::string(path);
    const std::string asGiven = base + "." + ext;
    // One check covers all candidates, because they differ only in the case of the extension and
    // so have the same length.
    if (asGiven.size() > static_cast<size_t>(size - 1)) return nullptr;
    const auto give = [&](const std::string &p) { return sStrCopyN(out, p.c_str(), size); };
    if (boPathExists(asGiven.c_str())) return give(asGiven);
    std::string upper = ext;
    for (char &c : upper) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    if (boPathExists((base + "." + upper).c_str())) return give(base + "." + upper);
    // Any other mix of cases: the folder is listed once, and only names of exactly this
    // title are taken (the title may hold characters a wildcard pattern would read).
    const size_t titleAt = static_cast<size_t>(sNameStart(base.c_str()) - base.c_str());
    const std::string dir = base.substr(0, titleAt);
    const std::string title = base.substr(titleAt);
    const size_t extLen = upper.size();
    std::vector<std::string> found;
    if (DIR *d = opendir(dir.empty() ? "." : dir.c_str())) {
        while (const dirent *entry = readdir(d)) {
            const std::string name = entry->d_name;
            // The length is tested first, which keeps the dot's index and the loop over the
            // extension inside name.
            if (name.size() != title.size() + 1 + extLen || name.compare(0, title.size(), title) != 0 ||
                name[title.size()] != '.')
                continue;
            bool same = true;
            for (size_t i = 0; i < extLen && same; ++i)
                same = cFoldAscii(static_cast<unsigned char>(name[title.size() + 1 + i])) ==
                       cFoldAscii(static_cast<unsigned char>(upper[i]));
            if (same) found.push_back(name);
        }
        closedir(d);
    }
    if (found.empty()) return give(asGiven);
    // With both "a.Txt" and "a.tXt" present, byte order picks "a.Txt" whatever order readdir
    // gives.
    std::sort(found.begin(), found.end());
    return give(dir + found.front());
}

char *sPathTempDir(char *out, int size) {
    if (!out || size <= 0) return out;
    const char *env = std::getenv("TMPDIR");
    std::string dir = (env && *env) ? env : "/tmp";
    if (!boPathIsSep(dir.back())) dir += '/';
    // A folder that does not fit gives an empty text, not a cut path naming another folder;
    // boPathMakeTempFile tests for that.
    return sStrCopyN(out, dir.size() < static_cast<size_t>(size) ? dir.c_str() : "", size);
}

int boPathMakeTempFile(const char *prefix, char *out, int size) {
    if (!out || size <= 0) return 0;
    out[0] = 0;
    char dir[kPathSize];
    sPathTempDir(dir, sizeof dir);
    if (!dir[0]) return 0;
    std::string tmpl = std::string(dir) + (prefix ? prefix : "") + "XXXXXX";
    if (tmpl.size() >= static_cast<size_t>(size)) return 0;
    // mkstemp replaces the X characters in place, so it needs a writable, terminated copy.
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back(0);
    const int fd = mkstemp(name.data());
    if (fd < 0) return 0;
    // The empty file stays on disk and keeps its name taken; the caller opens it by name and
    // removes it.
    close(fd);
    sStrCopyN(out, name.data(), size);
    return 1;
}

// Opens an unnamed file in the folder of nearPath, which takes its space on that file system and
// vanishes when closed. Where that fails, for instance because the file system has no support for
// it, tmpfile takes over.
FILE *pPathScratchFile(const char *nearPath) {
#ifdef O_TMPFILE
    char dir[kPathSize];
    sPathDirN(nearPath ? nearPath : "", dir, sizeof dir);
    const int fd = open(dir[0] ? dir : ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) {
        if (FILE *f = fdopen(fd, "w+b")) return f;
        // Only a successful fdopen takes over the descriptor.
        close(fd);
    }
#else
    (void)nearPath;
#endif
    return std::tmpfile();
}

namespace {

// Copies src to dst's folder under a temporary name, flushed to disk, then renames it
// over dst: dst is either the old file or the whole new one, never a part.
bool copyOver(const char *src, const char *dst) {
    const int in = open(src, O_RDONLY);
    if (in < 0) return false;
    // The temporary name lies in dst's folder because rename cannot cross file systems.
    std::string tmp = std::string(dst) + ".XXXXXX";
    std::vector<char> name(tmp.begin(), tmp.end());
    name.push_back(0);
    const int out = mkstemp(name.data());
    if (out < 0) {
        close(in);
        return false;
    }
    bool ok = true;
    char buf[65536];
    for (;;) {
        const ssize_t n = read(in, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        if (n == 0) break;
        // write may take fewer bytes than asked, so the loop goes on from done until the block is
        // out.
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = write(out, buf + done, static_cast<size_t>(n - done));
            if (w < 0) {
                if (errno == EINTR) continue;
                ok = false;
                break;
            }
            done += w;
        }
        if (!ok) break;
    }
    close(in);
    // Flushed before the rename; otherwise a crash could leave dst's name on a file whose data
    // never reached the disk.
    if (ok && fsync(out) != 0) ok = false;
    // close can report a late write error, so its result counts as well.
    if (close(out) != 0) ok = false;
    if (ok && rename(name.data(), dst) != 0) ok = false;
    if (!ok) unlink(name.data());
    return ok;
}

}  // namespace

// A plain rename replaces dst in one step. Only when the two lie on different file systems is the
// content copied, and src is removed only after dst is complete.
int boPathMoveReplace(const char *src, const char *dst) {
    if (!src || !dst || !*src || !*dst) return 0;
    if (rename(src, dst) == 0) return 1;
    if (errno != EXDEV) return 0;
    if (!copyOver(src, dst)) return 0;
    unlink(src);
    return 1;
}

// ---- Directory listing --------------------------------------------------------------

namespace {

// Fills the find record of name; false for an entry that cannot be examined or is a
// system entry (neither file nor directory).
bool boFillFindData(const char *dir, const std::string &name, PathFindData *data) {
    char full[kPathSize];
    sPathJoinN(dir[0] ? dir : ".", name.c_str(), full, kPathSize);
    struct stat st;
    // stat follows links, so a link is listed as its target and a dangling one is dropped.
    if (stat(full, &st) != 0) return false;
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) return false;
    uint32_t attrs = 0;
    if (S_ISDIR(st.st_mode)) attrs |= kPathAttrDirectory;
    // Read-only means that nobody may write: mode 0444 counts, 0644 does not, whatever rights the
    // calling user has.
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) attrs |= kPathAttrReadOnly;
    if (name[0] == '.' && name != "." && name != "..") attrs |= kPathAttrHidden;
    sStrCopyN(data->name, name.c_str(), kPathSize);
    data->attributes = attrs;
    data->size = static_cast<int64_t>(st.st_size);
    data->modifiedTime = static_cast<int64_t>(st.st_mtime);
    return true;
}

// Hidden entries and directories must be asked for, and a hidden directory needs both flags;
// read-only entries are listed unless excluded.
bool boPassesFilter(const PathFindData &data, int filter) {
    if ((data.attributes & kPathAttrHidden) && !(filter & kPathFindHidden)) return false;
    if ((data.attributes & kPathAttrReadOnly) && (filter & kPathFindNoReadOnly)) return false;
    if ((data.attributes & kPathAttrDirectory) && !(filter & kPathFindDirs)) return false;
    return true;
}

}  // namespace

// Wildcards work in the last component only. A folder that cannot be opened leaves the list empty,
// so it ends like a search without a match: null, with the search already deleted.
DirSearch *pPathFindFirst(const char *pattern, int filter, char *out, int outSize) {
    if (out && outSize > 0) out[0] = '\0';
    if (!pattern) return nullptr;
    auto *search = new DirSearch;
    search->filter = filter;
    sPathDirN(pattern, search->dir, kPathSize);
    char namePattern[kPathSize];
    sPathFileNameN(pattern, namePattern, kPathSize);
    if (DIR *d = opendir(search->dir[0] ? search->dir : ".")) {
        while (const dirent *entry = readdir(d)) {
            if (boWildMatch(namePattern, entry->d_name)) search->names.emplace_back(entry->d_name);
        }
        closedir(d);
    }
    // Listings come in the same order on every machine.
    std::sort(search->names.begin(), search->names.end(), boLessNoCaseAscii);
    return pPathFindNext(search, out, outSize);
}

// Skips entries that are gone or filtered out. At the end it deletes the search and returns null,
// so callers must replace their pointer with the result and call pPathFindClose only when stopping
// early.
DirSearch *pPathFindNext(DirSearch *search, char *out, int outSize) {
    if (out && outSize > 0) out[0] = '\0';
    if (!search) return nullptr;
    while (search->next < search->names.size()) {
        const std::string &name = search->names[search->next++];
        if (boFillFindData(search->dir, name, &search->data) &&
            boPassesFilter(search->data, search->filter)) {
            if (out) sPathJoinN(search->dir, name.c_str(), out, outSize);
            return search;
        }
    }
    return pPathFindClose(search);
}

DirSearch *pPathFindClose(DirSearch *search) {
    delete search;
    return nullptr;
}

// The record lies inside the search: the next step overwrites it, and closing or reaching the end
// frees it.
const PathFindData *pPathFindData(const DirSearch *search) {
    return search ? &search->data : nullptr;
}

// "txt" and "bak" give "*.txt|*.txt|*.bak|*.bak|". A first entry that already holds a "|" is taken
// as a finished filter and copied whole, or refused with null when too long.
char *sPathFilterBuild(const char *const *extensions, char *out, int size) {
    if (!out || size <= 0) return nullptr;
    out[0] = '\0';
    if (!extensions || !extensions[0]) return out;
    if (std::strchr(extensions[0], '|')) {
        if (std::strlen(extensions[0]) > static_cast<size_t>(size - 1)) return nullptr;
        return sStrCopyN(out, extensions[0], size);
    }
    size_t len = 0;
    for (const char *const *e = extensions; *e; ++e) {
        // Signed arithmetic, so that a size below 13 gives a negative limit instead of a huge
        // unsigned one.
        if (static_cast<long>(len) > static_cast<long>(size) - 13) break;
        std::string entry = std::string("*.") + *e + "|*." + *e + "|";
        // A long extension would overrun the bound; the filter ends before it.
        if (len + entry.size() > static_cast<size_t>(size - 1)) break;
        std::memcpy(out + len, entry.c_str(), entry.size() + 1);
        len += entry.size();
    }
    return out;
}

// ---- Full paths and the current directory -------------------------------------------

namespace {

bool boCurrentDir(std::string &dir) {
    std::vector<char> buf(4096);
    while (!getcwd(buf.data(), buf.size())) {
        // Only a buffer that is too small is worth another try; it doubles from 4096 bytes up to 2
        // MB.
        if (errno != ERANGE || buf.size() > (1u << 20)) return false;
        buf.resize(buf.size() * 2);
    }
    dir = buf.data();
    return true;
}

}  // namespace

// "/a/b/../c/" gives "/a/c/": backslashes become slashes, ".." at the root is dropped and a
// trailing separator is kept. Null, with out empty, when the path is empty or the result does not
// fit.
char *sPathFullN(const char *path, char *out, int size) {
    if (out && size > 0) out[0] = '\0';
    if (!out || size <= 0 || !path || !*path) return nullptr;
    std::string whole;
    if (!boPathIsSep(path[0])) {
        if (!boCurrentDir(whole)) return nullptr;
        whole += '/';
    }
    whole += path;
    // Resolve the steps lexically, as the system's full-path call does: the file need
    // not exist and links are not followed.
    std::vector<std::string> parts;
    std::string part;
    // Runs one step past the last character, so that the final component is closed like the
    // others.
    for (size_t i = 0; i <= whole.size(); ++i) {
        if (i == whole.size() || boPathIsSep(whole[i])) {
            if (part == "..") {
                if (!parts.empty()) parts.pop_back();
            } else if (!part.empty() && part != ".") {
                parts.push_back(part);
            }
            part.clear();
        } else {
            part += whole[i];
        }
    }
    std::string full;
    for (const std::string &p : parts) full += '/' + p;
    if (full.empty() || boPathIsSep(path[std::strlen(path) - 1])) full += '/';
    if (full.size() > static_cast<size_t>(size - 1)) return nullptr;
    return sStrCopyN(out, full.c_str(), size);
}

char *sPathFull(const char *path) {
    char buf[kPathSize];
    if (!sPathFullN(path, buf, kPathSize)) return nullptr;
    return sStrScratchDup(buf);
}

// Compares the full paths as text without regard to case, so two links to one file count as
// different. A path that cannot be resolved is not even the same as itself.
int boPathSame(const char *a, const char *b) {
    char fullA[kPathSize];
    char fullB[kPathSize];
    if (!sPathFullN(a, fullA, kPathSize) || !sPathFullN(b, fullB, kPathSize)) return 0;
    for (char *full : {fullA, fullB}) {
        size_t len = std::strlen(full);
        // The length test spares the root, which is nothing but its separator.
        if (len > 1 && boPathIsSep(full[len - 1])) full[len - 1] = '\0';
    }
    return iStrCmpNoCase(fullA, fullB) == 0 ? 1 : 0;
}

char *sPathCurrentDirN(char *out, int size) {
    if (!out || size <= 0) return nullptr;
    out[0] = '\0';
    std::string dir;
    if (!boCurrentDir(dir) || dir.size() > static_cast<size_t>(size - 1)) return nullptr;
    return sStrCopyN(out, dir.c_str(), size);
}

int boPathChDir(const char *path) { return (path && chdir(path) == 0) ? 1 : 0; }

// Creates the last folder only, with rights reduced by the process umask; a folder that already
// exists gives 0.
int boPathMkDir(const char *path) { return (path && mkdir(path, 0777) == 0) ? 1 : 0; }

namespace {

// Nothing resets the count, so a caller compares its value before and after a job to learn whether
// a read failed on this thread.
thread_local unsigned tl_readFailures = 0;
// Keeps its value through later successful reads, so it tells something only when the count has
// changed.
thread_local int tl_lastReadFailure = 0;

}  // namespace

void vPathNoteReadFailure(int errorCode) {
    ++tl_readFailures;
    tl_lastReadFailure = errorCode;
}

unsigned uPathReadFailureCount() { return tl_readFailures; }

int iPathLastReadFailure() { return tl_lastReadFailure; }

size_t uPathReadNoted(FILE *file, void *buffer, size_t n) {
    const size_t got = n ? fread(buffer, 1, n, file) : 0;
    // A short read at the end of the file is no failure; ferror tells the two apart.
    if (got < n && ferror(file)) vPathNoteReadFailure(errno);
    return got;
}
