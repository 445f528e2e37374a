// Path texts and the few file-system calls the converter needs.
//
// Paths are ANSI texts of at most 256 characters (kPathSize-byte buffers). Splitting
// (directory, file name, title, extension) accepts both '\' and '/' as separators and
// ':' as the end of a drive prefix; joining writes '/'. Results without a caller buffer
// lie in the scratch ring.
#pragma once

#include <cstdint>
#include <cstdio>

// A path buffer: 256 characters and the terminator.
inline constexpr int kPathSize = 257;

// 1 for '\' or '/'.
int boPathIsSep(int ch);

// The extension's "." inside path: the last "." after the last separator; null when
// the last component has none. A drive colon does not end the search.
const char *sPathExtDot(const char *path);
inline char *sPathExtDot(char *path) {
    return const_cast<char *>(sPathExtDot(static_cast<const char *>(path)));
}

// Removes the extension (from its "." on) and, when ext is not empty, appends "." and
// ext, bounded by size. An empty or null ext only removes.
void vPathSetExtN(char *path, const char *ext, int size);
// vPathSetExtN for a kPathSize-byte buffer.
void vPathSetExt(char *path, const char *ext);

// The extension without its "."; empty when there is none.
char *sPathExtN(const char *path, char *out, int size);
char *sPathExt(const char *path);

// The text after the last '\', '/' or ':'; a name longer than size-1 characters keeps
// its last size-1 characters.
char *sPathFileNameN(const char *path, char *out, int size);
char *sPathFileName(const char *path);

// The file name without its extension.
char *sPathTitleN(const char *path, char *out, int size);
char *sPathTitle(const char *path);

// The path before its last separator or ':' (the first character not searched): "C:"
// for "C:x.txt", "C:\" for "C:\x.txt", "a/b" for "a/b/c.txt", "" for "x.txt". A path
// whose only separator is its first character keeps that root: "/" for "/x.txt".
char *sPathDirN(const char *path, char *out, int size);
char *sPathDir(const char *path);

// dir, then '/' unless dir is empty or ends in '\', '/' or ':', then name; bounded.
char *sPathJoinN(const char *dir, const char *name, char *out, int size);
char *sPathJoin(const char *dir, const char *name);

// 1 when path is not null and names an existing file or directory.
int boPathExists(const char *path);

// 1 when path names something that is there but is no regular file (a folder, a
// device, a FIFO): nothing to read as a file's text.
int boPathIsIrregular(const char *path);

// The companion file of path with extension ext, found whatever the case of its
// extension (ROADS.DBF beside ROADS.SHP): path with ext as given when that exists, else
// with ext in upper case when that exists, else the first name in the folder (in
// byte order) made of path's own file title, "." and ext in any case; when none
// exists, path with ext as given. Null with out empty when the result does not fit
// size-1 characters (never cut).
char *sPathSiblingN(const char *path, const char *ext, char *out, int size);

// The folder for temporary files ($TMPDIR, else /tmp) with a trailing '/'; empty when
// it does not fit in size. Returns out.
char *sPathTempDir(char *out, int size);

// A new, empty file of a unique name made of prefix and six characters in the folder
// for temporary files: 1 with its path in out, 0 (out empty) when none can be made or
// the path does not fit size-1 characters.
int boPathMakeTempFile(const char *prefix, char *out, int size);

// A scratch file for a writer's passing data, open for reading and writing in binary
// mode: nameless in nearPath's folder (so it lies on the output's file system and
// nothing of it stays behind an interrupt), else the C library's temporary file. Null
// (errno set) when neither can be made. It goes when it is closed.
FILE *pPathScratchFile(const char *nearPath);

// Moves src over dst (an existing dst is replaced): a rename, and across file systems a
// copy to a temporary file beside dst that is flushed to disk and renamed over dst,
// then src removed. 1 on success; 0 leaves dst as it was.
int boPathMoveReplace(const char *src, const char *dst);

// ---- Directory listing --------------------------------------------------------------

// Filter flags of a listing. System entries (anything but files and directories) are
// never returned.
inline constexpr int kPathFindNoReadOnly = 1;   // drop read-only entries
inline constexpr int kPathFindDirs = 2;         // include directories
inline constexpr int kPathFindHidden = 4;       // include hidden entries

// Attributes of a listed entry. Hidden: a name beginning with "." other than "." and
// "..". Read-only: nobody has write permission.
inline constexpr uint32_t kPathAttrReadOnly = 0x01;
inline constexpr uint32_t kPathAttrHidden = 0x02;
inline constexpr uint32_t kPathAttrDirectory = 0x10;

// The find record of the current entry.
struct PathFindData {
    char name[kPathSize];
    uint32_t attributes;
    int64_t size;
    int64_t modifiedTime;  // seconds since 1970
};

struct DirSearch;

// Starts a listing of pattern ("dir/cnvpl_*.dll": '*' and '?' match any run and any one
// character of the last component, ignoring ASCII case; "*.*" matches every name).
// Returns the search with out = the pattern's directory joined with the first entry
// that passes filter; null when nothing passes (the search is then closed).
DirSearch *pPathFindFirst(const char *pattern, int filter, char *out, int outSize);

// The next passing entry into out; null at the end, when the search has been freed.
DirSearch *pPathFindNext(DirSearch *search, char *out, int outSize);

// Ends a listing early; null search allowed. Returns null.
DirSearch *pPathFindClose(DirSearch *search);

// The find record of the current entry, null for a null search.
const PathFindData *pPathFindData(const DirSearch *search);

// A file-dialog filter from a null-terminated list: a first entry holding "|" is a
// ready filter copied whole (null when longer than size-1); otherwise each extension e
// adds "*.e|*.e|" while the text built is not longer than size-13 characters and the
// entry fits. Returns out, or null.
char *sPathFilterBuild(const char *const *extensions, char *out, int size);

// ---- Full paths and the current directory -------------------------------------------

// The absolute form of path against the current directory, with "." and ".." steps
// resolved and separators written as '/'; null with out empty on failure (including a
// result that does not fit).
char *sPathFullN(const char *path, char *out, int size);
char *sPathFull(const char *path);

// 1 when the full paths of a and b, each without one trailing separator, are equal
// ignoring case.
int boPathSame(const char *a, const char *b);

// The current directory; null with out empty on failure.
char *sPathCurrentDirN(char *out, int size);

// 1 when the current directory was changed / the directory was created.
int boPathChDir(const char *path);
int boPathMkDir(const char *path);

// ---- Read failures ------------------------------------------------------------------
// The file readers (the core's streams, the record files) note every read that fails
// here, per thread. A failed read ends their input like its end; a caller that compares
// the count before and after a read can still tell that the input was not read whole.

// Counts one failed read with its errno value.
void vPathNoteReadFailure(int errorCode);
// Failed reads of this thread so far.
unsigned uPathReadFailureCount();
// The errno value of this thread's last failed read; 0 when none failed.
int iPathLastReadFailure();
// fread of n bytes that notes a failed read as above; the count read.
size_t uPathReadNoted(FILE *file, void *buffer, size_t n);
