// Output files of the writers and their failures.
//
// A writer writes into a FILE opened in binary mode (the line ends on disk are exactly
// what it writes) whose error flag remembers any write that failed. Every write entry
// ends with boCnvOutputDone and answers 0 when it fails (the road then reports
// "ERROR: Failed to write <file>"); the close entry closes with boCnvOutputClose, which
// tells the road of a failure only the close found, so each failure is said once.
//
// No write leaves a damaged file under a target's name. Every file a writer makes goes
// through pCnvOutputCreate (or boCnvOutputReserve for a file that other code opens by
// name): the bytes go to a new temporary file beside the target, in the same folder, so
// that a rename puts it in place at once.
// - Through the roads, everything one open-to-close of a writing context makes is one
//   set: at the road's close the set's temporaries are renamed over their targets only
//   when the open, every write entry, every file's writes and close, and the close
//   entry succeeded; otherwise they are removed and every earlier file stays as it was.
//   Concurrent writers of the same set rename theirs one set at a time (a lock on the
//   folder), so the last one to finish stands whole.
// - Outside the roads (a writer driven by its own tests) each file is put in place at
//   its own close when its writes and its close succeeded.
// - A target that exists and is neither a regular file nor a folder (/dev/null, a
//   FIFO) is written directly: there is nothing to rename over. The files of a set
//   cannot live beside such a device, nor be named after a folder ("d/" would give
//   "d/.kfi"): they are refused.
// - An existing target this process may not write is refused (as opening it would
//   be); a replaced file keeps its permissions.
// - A file the context keeps (boCnvOutputKeep: the host's inputs) is never made,
//   replaced or removed by its sets, whatever name the writer derived.
// - A temporary is named ".<target's name>.hv<process id>.<6 random characters>" and
//   locked (flock) by its process while it lives: a write of the same target removes
//   the temporaries of that target whose process is gone and whose lock nobody holds
//   (left by a process that was killed).
// - From the first rename of a set to the last the terminating signals are blocked
//   (base/thread.h: the module's threads never take them), so a set is put in place
//   whole; with HOLD_SIGNALS the closing thread keeps them blocked after.
// The temporaries of writes under way can be removed from a signal handler
// (vCnvOutputRemovePending), so an interrupted write leaves nothing behind either.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

struct ConverterContext;

// Creates a temporary for path, open for reading and writing in binary mode; null (and
// errno set) when that fails. Closed with fclose like any FILE.
FILE *pCnvOutputCreate(const char *path);
// The end of a write entry: the bytes still buffered go out now, so that a full disk
// shows here and not only at the close. True when every write to out so far succeeded.
bool boCnvOutputDone(FILE *out);
// Closes out (null allowed: 1). 1 when every write and the close succeeded; otherwise 0,
// and "ERROR: Failed to write <path> (<reason>)" to the road unless a write entry
// already failed on this file.
int boCnvOutputClose(ConverterContext *ctx, FILE *out, const char *path);

// For a file that other code opens by name (record files, settings files): a new empty
// temporary for path, its name into tmp (size bytes; false when it does not fit or
// cannot be made). With copyTarget it starts as a copy of the existing target. The
// writer ends it with vCnvOutputRelease once it has closed it; a temporary the writer
// removed removes its target when the set is put in place.
bool boCnvOutputReserve(const char *path, char *tmp, int size, bool copyTarget);
void vCnvOutputRelease(const char *tmp, bool ok);
// A write of the file made through boCnvOutputReserve (named by its temporary or its
// target) failed with err: its set is not put in place, and the road's message of the
// failure gives err's text, so the writer says nothing of its own.
void vCnvOutputFailed(const char *path, int err);
// The target of a temporary made here (for messages); path itself for any other path.
const char *sCnvOutputTarget(const char *path);
// Removes path when the set is put in place (at once outside the roads); 1.
int boCnvOutputRemoveLater(const char *path);

// "<reason>" or "<file>: <reason>" of this thread's last output failure, the file
// named when it is not shownPath; "" when none happened since count was taken
// (uCnvOutputFailureCount).
unsigned uCnvOutputFailureCount();
std::string strCnvOutputFailureSince(unsigned count, const char *shownPath);

// ---- The roads' side ------------------------------------------------------------------

// While one lives, the files this thread makes belong to ctx's set. When it ends, a
// failure of the set's files that another thread noted meanwhile (a writer's own
// writing thread) becomes this thread's last output failure.
class CnvOutputScope {
public:
    explicit CnvOutputScope(const ConverterContext *ctx);
    ~CnvOutputScope();
    CnvOutputScope(const CnvOutputScope &) = delete;
    CnvOutputScope &operator=(const CnvOutputScope &) = delete;

private:
    const ConverterContext *previous_;
    unsigned othersFailed_;
};

// A write of ctx failed: its set will not be put in place.
void vCnvOutputFail(const ConverterContext *ctx);
// Whether a write of ctx's set failed so far.
bool boCnvOutputFailed(const ConverterContext *ctx);
// Ends ctx's set: with ok and nothing failed its temporaries are renamed over their
// targets, else removed. Reports (through ctx) a failure that nothing said yet: a
// file's write or close that failed while ok, or a rename. ok && the set was put in
// place.
int boCnvOutputCommit(ConverterContext *ctx, int ok);
// The files ctx's last set put in place, in the order they were made.
const std::vector<std::string> &cnvOutputWritten(const ConverterContext *ctx);
// Forgets ctx (freed): its set is removed, its list of files dropped.
void vCnvOutputForget(const ConverterContext *ctx);

// A file ctx's sets must not make, replace or remove (one of the host's inputs): a file
// of a set that is this file (by device and inode, whatever its name) is refused and the
// set fails. False when path names no file.
bool boCnvOutputKeep(const ConverterContext *ctx, const char *path);
// The kept file (as it was given) that ctx's last set refused; null when none.
const char *sCnvOutputKeptRefused(const ConverterContext *ctx);

// Removes the temporary of every write under way. Async-signal-safe: it reads fixed
// slots and calls unlink only.
void vCnvOutputRemovePending();
