// Numbered access to a binary file of fixed-size records, optionally through a cached
// window of consecutive records that is read and written back as one block.
//
// Record n lies at byte offset n x record size. Record numbers and sizes are 32-bit and
// the file may not grow past 2 GiB - 1 bytes: a record that would end beyond that is an
// error, never a wrapped offset. The file can be closed in between (vRecFileClose) and
// reopens itself, without create, on the next access.
#pragma once

#include <cstdint>

inline constexpr int32_t kRecFileCreate = 0x100;   // create (an existing file is emptied)
inline constexpr int32_t kRecFileModeMask = 0x0F;  // 0 read, 1 write, 2 read/write; else read
inline constexpr int32_t kRecFileRead = 0;
inline constexpr int32_t kRecFileWrite = 1;
inline constexpr int32_t kRecFileReadWrite = 2;
inline constexpr int32_t kRecFileWindowMax = 32000;  // bytes
inline constexpr int kRecFilePathSize = 257;

// Invariants: 0 <= dirtyCount <= validCount <= windowRecords.
struct RecFile {
    char path[kRecFilePathSize];
    int32_t flags;
    int32_t userValue;      // stored for the caller; nothing here reads it
    int handle;             // -1 while closed
    int32_t recordSize;     // bytes per record
    int32_t windowRecords;  // 0: no window, every access goes to the file
    int32_t windowFirst;    // record in the window's first slot; -1 before the first load
    int32_t validCount;     // leading slots that hold records of the file (or written ones)
    int32_t dirtyCount;     // leading slots that must be written back
    unsigned char *window;  // recordSize x windowRecords bytes, at most kRecFileWindowMax
};

// A new RecFile, or null when recordSize <= 0, windowRecords < 0, the window would exceed
// 32000 bytes, the path is null or longer than 256 characters, or the file cannot be
// created or opened.
RecFile *pRecFileOpen(const char *path, int32_t recordSize, int32_t windowRecords, int32_t flags,
                      int32_t userValue);

// 1: record copied to dst; 0: the record lies inside the window but past the end of the
// file (dst zeroed); -1: reopen, load or read failed, a direct read got less than a
// record, or recordNo is negative or beyond the 2 GiB limit.
int iRecFileRead(RecFile *file, void *dst, int32_t recordNo);

// 1: stored; -1: reopen or window load failed (or a bad recordNo with a window); 0: a
// direct write failed (or a bad recordNo without a window).
int iRecFileWrite(RecFile *file, const void *src, int32_t recordNo);

// The file's size in bytes (pending window records not counted); -1 when a closed file
// cannot be reopened or the size exceeds the 2 GiB limit.
int32_t iRecFileSize(RecFile *file);

// 1 when nothing is dirty or the dirty records were written; 0 on error.
int boRecFileFlush(RecFile *file);

// Flushes when a window is configured; the result is not reported.
void vRecFileSync(RecFile *file);

// Syncs, closes the handle and empties the window; the file reopens on the next access.
void vRecFileClose(RecFile *file);

// Syncs and closes when open, then frees the RecFile.
void vRecFileFree(RecFile *file);

const char *sRecFilePath(const RecFile *file);

// Opens path with the access mode of the low four bits of flags (never creates); the
// descriptor, or -1.
int iRecFileOsOpen(const char *path, int32_t flags);

// Flushes, then loads the window starting at firstRecord; 1/0.
int boRecFileLoadWindow(RecFile *file, int32_t firstRecord);
