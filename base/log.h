// The process-wide log file, system error texts and the debugger trace.
//
// Each iLogPrintf call appends one line: the stamp ("yyyy.mm.dd", or with the time
// switch "yyyy.mm.dd_hh:mm:ss"), ": ", the message with its line breaks made CR LF, and
// CR LF. The file is opened, locked, appended to and closed for every line, so lines of
// several processes never mix. There are no levels: callers put "FATAL ERROR" or
// "WARNING" into the text. A failed open shows one error box per line (or is latched in
// latch mode); failures after the open are silent unless asked for. The log never stops
// the conversion.
#pragma once

#include <cstdarg>

// Line buffer of one log line; a line holds at most 4091 plain characters before its
// CR LF.
inline constexpr int kLogLineSize = 4096;

// Stores the log file's path, cut to 256 characters. An empty path switches logging
// off.
void vLogSetFile(const char *path);

// The stored path ("" when none).
const char *sLogGetFile();

// Appends one line. 1 when it was written, 0 when nothing was (no path, or a failure).
int iLogPrintf(const char *format, ...) __attribute__((format(printf, 1, 2)));

// 1 and buf = the system's text for the error code (an errno value), cut to bufSize-1
// characters, trailing CR, LF and blanks removed; 0 and buf empty when the system has
// no text for the code.
int S_GetSystemErrMessage(int errorCode, char *buf, int bufSize);

// Records a failure: the first one latches the code and the text "%s (errno: %d, %s) on
// file: %s" (step, code, system text, log path); each one counts. Returns the count.
int iLogErrLatch(const char *stepText, int errorCode, const char *systemText);

// 0 when nothing is latched; else 1 with *code and the first error text (cut to
// size-1 characters).
int boLogGetFirstError(int *code, char *buf, int size);

// Number of recorded failures.
int iLogGetErrorCount();

// Clears the latch and the count; returns the old count.
int iLogResetErrors();

// Deletes the log file; 1 on success.
int boLogDeleteFile();

// Switches the stamp with the time of day on (1) or off (0); returns the old value.
int iLogSetTimeStamp(int flag);

// 1: a failed open is latched instead of shown in an error box.
void vLogSetLatchMode(int flag);

// 1: failures after the open (seek, write, close) are shown (or latched) too.
void vLogSetShowWriteErrors(int flag);

// ---- Debugger trace (off unless switched on; goes to standard error) --------------

void vLogDbgEnable(int flag);
void vLogDbgPrintf(const char *format, ...) __attribute__((format(printf, 1, 2)));
void vLogDbgPrintfLn(const char *format, ...) __attribute__((format(printf, 1, 2)));
// The function name with "()" padded to 29 columns, then the text and a newline.
void vLogDbgPrintfFn(const char *functionName, const char *format, ...)
    __attribute__((format(printf, 2, 3)));
// Formats at most 16380 characters, appends "\n" when newline is not 0, and sends the
// text to the trace whether or not the trace is on.
void vLogDbgOut(int newline, const char *format, va_list args)
    __attribute__((format(printf, 2, 0)));
