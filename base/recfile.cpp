#include "base/recfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "base/path.h"
#include "base/str.h"

static_assert(sizeof(off_t) == 8, "record offsets need 64-bit file offsets");

namespace {

// Offsets are computed in 64 bits, but a record may not end beyond the 32-bit limit
// that record numbers and sizes allow.
constexpr int64_t kMaxFileBytes = INT32_MAX;

int accessFlags(int32_t flags) {
    switch (flags & kRecFileModeMask) {
    case kRecFileWrite: return O_WRONLY;
    case kRecFileReadWrite: return O_RDWR;
    default: return O_RDONLY;
    }
}

// The byte offset of recordNo; false for a negative number or a record that would end
// beyond the limit.
bool recordOffset(const RecFile *file, int32_t recordNo, int64_t *offset) {
    if (recordNo < 0) return false;
    int64_t at = int64_t{recordNo} * file->recordSize;
    if (at + file->recordSize > kMaxFileBytes) return false;
    *offset = at;
    return true;
}

// A closed file opens again with its stored path and access mode, never with create.
bool ensureOpen(RecFile *file) {
    if (file->handle < 0) file->handle = iRecFileOsOpen(file->path, file->flags);
    return file->handle >= 0;
}

// Reads up to n bytes at offset; *got receives what came before the end of the file.
bool readAt(int fd, void *buf, size_t n, int64_t offset, size_t *got) {
    *got = 0;
    while (*got < n) {
        ssize_t r = pread(fd, static_cast<char *>(buf) + *got, n - *got, static_cast<off_t>(offset + *got));
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) {
            vPathNoteReadFailure(errno);
            return false;
        }
        if (r == 0) break;
        *got += static_cast<size_t>(r);
    }
    return true;
}

bool writeAt(int fd, const void *buf, size_t n, int64_t offset) {
    size_t done = 0;
    while (done < n) {
        ssize_t w = pwrite(fd, static_cast<const char *>(buf) + done, n - done, static_cast<off_t>(offset + done));
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        done += static_cast<size_t>(w);
    }
    return true;
}

bool windowHit(const RecFile *file, int32_t recordNo) {
    return file->validCount != 0 && recordNo >= file->windowFirst &&
           int64_t{recordNo} - file->windowFirst < file->windowRecords;
}

unsigned char *slot(const RecFile *file, int32_t recordNo) {
    return file->window + static_cast<size_t>(recordNo - file->windowFirst) * static_cast<size_t>(file->recordSize);
}

}  // namespace

int iRecFileOsOpen(const char *path, int32_t flags) {
    if (!path) return -1;
    return open(path, accessFlags(flags) | O_CLOEXEC);
}

RecFile *pRecFileOpen(const char *path, int32_t recordSize, int32_t windowRecords, int32_t flags,
                      int32_t userValue) {
    if (!path || recordSize <= 0 || windowRecords < 0) return nullptr;
    if (int64_t{recordSize} * windowRecords > kRecFileWindowMax) return nullptr;
    // A cut path would name another file.
    if (std::strlen(path) >= static_cast<size_t>(kRecFilePathSize)) return nullptr;
    auto *file = static_cast<RecFile *>(std::calloc(1, sizeof(RecFile)));
    if (!file) return nullptr;
    sStrCopyN(file->path, path, kRecFilePathSize);
    file->flags = flags;
    file->userValue = userValue;
    file->recordSize = recordSize;
    file->windowRecords = windowRecords;
    file->windowFirst = -1;
    if (windowRecords > 0) {
        file->window = static_cast<unsigned char *>(
            std::calloc(static_cast<size_t>(windowRecords), static_cast<size_t>(recordSize)));
    }
    if (flags & kRecFileCreate)
        file->handle = open(path, accessFlags(flags) | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    else
        file->handle = iRecFileOsOpen(path, flags);
    if (file->handle < 0 || (windowRecords > 0 && !file->window)) {
        if (file->handle >= 0) close(file->handle);
        std::free(file->window);
        std::free(file);
        return nullptr;
    }
    return file;
}

int boRecFileFlush(RecFile *file) {
    if (!file) return 0;
    if (file->dirtyCount == 0) return 1;
    if (!ensureOpen(file)) return 0;
    // Clean slots in front of the last dirty one are written again; that keeps it one
    // block. windowFirst was checked against the limit when the window was loaded.
    int64_t offset = int64_t{file->windowFirst} * file->recordSize;
    size_t bytes = static_cast<size_t>(file->dirtyCount) * static_cast<size_t>(file->recordSize);
    if (!writeAt(file->handle, file->window, bytes, offset)) return 0;
    file->dirtyCount = 0;
    return 1;
}

int boRecFileLoadWindow(RecFile *file, int32_t firstRecord) {
    if (!file || file->windowRecords <= 0) return 0;
    // A failed flush keeps the dirty records where they are.
    if (!boRecFileFlush(file)) return 0;
    file->validCount = 0;
    file->dirtyCount = 0;
    int64_t offset;
    if (!recordOffset(file, firstRecord, &offset) || !ensureOpen(file)) return 0;
    file->windowFirst = firstRecord;
    size_t want = static_cast<size_t>(file->windowRecords) * static_cast<size_t>(file->recordSize);
    if (int64_t(want) > kMaxFileBytes - offset) want = static_cast<size_t>(kMaxFileBytes - offset);
    size_t got = 0;
    if (!readAt(file->handle, file->window, want, offset, &got)) return 0;
    // A cut last record keeps the bytes that came; the rest of the window is zero.
    size_t windowBytes = static_cast<size_t>(file->windowRecords) * static_cast<size_t>(file->recordSize);
    std::memset(file->window + got, 0, windowBytes - got);
    file->validCount = static_cast<int32_t>(got / static_cast<size_t>(file->recordSize));
    return 1;
}

int iRecFileRead(RecFile *file, void *dst, int32_t recordNo) {
    if (!file || !dst) return -1;
    int64_t offset;
    if (!recordOffset(file, recordNo, &offset)) return -1;
    if (file->windowRecords > 0) {
        if (!windowHit(file, recordNo) && !boRecFileLoadWindow(file, recordNo)) return -1;
        if (int64_t{recordNo} < int64_t{file->windowFirst} + file->validCount) {
            std::memcpy(dst, slot(file, recordNo), static_cast<size_t>(file->recordSize));
            return 1;
        }
        std::memset(dst, 0, static_cast<size_t>(file->recordSize));
        return 0;
    }
    if (!ensureOpen(file)) return -1;
    size_t got = 0;
    if (!readAt(file->handle, dst, static_cast<size_t>(file->recordSize), offset, &got)) return -1;
    return got == static_cast<size_t>(file->recordSize) ? 1 : -1;
}

int iRecFileWrite(RecFile *file, const void *src, int32_t recordNo) {
    if (!file || !src) return -1;
    int64_t offset;
    bool valid = recordOffset(file, recordNo, &offset);
    if (file->windowRecords > 0) {
        if (!valid) return -1;
        if (!windowHit(file, recordNo) && !boRecFileLoadWindow(file, recordNo)) return -1;
        int32_t d = recordNo - file->windowFirst;
        std::memcpy(slot(file, recordNo), src, static_cast<size_t>(file->recordSize));
        // Slots skipped over are zero and now count as records of the file.
        if (d >= file->validCount) file->validCount = d + 1;
        if (d + 1 > file->dirtyCount) file->dirtyCount = d + 1;
        return 1;
    }
    if (!ensureOpen(file)) return -1;
    if (!valid) return 0;
    return writeAt(file->handle, src, static_cast<size_t>(file->recordSize), offset) ? 1 : 0;
}

int32_t iRecFileSize(RecFile *file) {
    if (!file || !ensureOpen(file)) return -1;
    struct stat st;
    if (fstat(file->handle, &st) != 0 || st.st_size > kMaxFileBytes) return -1;
    return static_cast<int32_t>(st.st_size);
}

void vRecFileSync(RecFile *file) {
    if (file && file->windowRecords > 0) boRecFileFlush(file);
}

void vRecFileClose(RecFile *file) {
    if (!file) return;
    vRecFileSync(file);
    if (file->handle >= 0) close(file->handle);
    file->handle = -1;
    file->validCount = 0;
    file->dirtyCount = 0;
}

void vRecFileFree(RecFile *file) {
    if (!file) return;
    if (file->handle >= 0) vRecFileClose(file);
    std::free(file->window);
    std::free(file);
}

const char *sRecFilePath(const RecFile *file) { return file ? file->path : ""; }
