// Byte streams over a file or a memory buffer, and the buffered line reader that most
// text readers of the module use.
//
// A Stream is either a file (standard-library handle, binary mode) or a MemoryBuffer:
// a growable block owned by the stream, or a read-only view of a caller's block. All
// positions and sizes are 64-bit.
//
// TextReader reads a stream in blocks of 256 KiB and hands out one line at a time; a
// UTF-8 byte-order mark at the start is skipped (pTextRdOpenKeepMark keeps it), and text
// in UTF-16 reads as empty (see
// iStrmTextStart). Every
// common line end is accepted: LF, CR LF, CR alone, LF CR and CR CR LF each end one
// line; CR CR not followed by LF ends a line and then an empty line. Up to two
// characters looked at after a line end are kept in a push-back, so the reader never
// seeks back. lineNo counts the lines ended by a line end since open or rewind (a last
// line without a line end is delivered but not counted).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

struct MemoryBuffer {
    int64_t growthStep;  // 0 marks a read-only view of a caller's block
    int64_t position;
    int64_t capacity;
    int64_t size;  // highest position ever written, or the view's length
    unsigned char *data;
};

struct Stream {
    MemoryBuffer *memory;  // exactly one of memory and file is set
    FILE *file;
};

inline constexpr int64_t kStrmMemoryStep = 262144;
// The buffer of a file stream opened for writing.
inline constexpr size_t kStrmWriteBufferSize = 262144;
inline constexpr int kTextRdBlockSize = 0x40000;
// The most one line of text may take in memory wherever a reader keeps a line whole
// (1 MiB, far beyond any line of the formats): a longer one is left out and counted
// (vTextRdNoteLineLeftOut), never buffered whole.
inline constexpr int64_t kTextRdLineMax = 1 << 20;
// The read failure (base/path.h) noted for text in UTF-16, which no text reader reads.
inline constexpr int kStrmErrUtf16 = 0x10016;

// ---- Stream -------------------------------------------------------------------------

Stream *pStrmOpenRead(const char *path);
// A file stream for writing through core/output.h: a temporary beside path that the
// write puts in place when it succeeds.
Stream *pStrmOpenWrite(const char *path);
// A new growable buffer: capacity and growth step 262144, position and size 0.
Stream *pStrmNewMemory();
// A view of size bytes at data: not copied, not freed, not writable.
Stream *pStrmOpenMemory(const void *data, int64_t size);

// Bytes read (0 at or past the end, or for a bad argument).
int64_t lStrmRead(Stream *stream, void *buffer, int64_t length);
// Bytes written; -1 for a view; 0 when growing fails or length is 0.
int64_t lStrmWrite(Stream *stream, const void *data, int64_t length);
// origin 0 start, 1 current position, 2 end. The new position; -1 when the seek fails.
// A memory stream refuses a target before its start or past its size (-1, position
// unchanged); an unknown origin leaves the position unchanged and returns it.
int64_t lStrmSeek(Stream *stream, int64_t offset, int origin);
int64_t lStrmTell(Stream *stream);
// Memory: its size; file: its length (position unchanged); -1 without either.
int64_t lStrmSize(Stream *stream);
// Size and data pointer of a memory stream; 0 and null for a file stream or null.
int64_t lStrmGetMemory(Stream *stream, unsigned char **data);
// File streams only: 1 when ch occurs in the last 100 bytes of the file; buffer then
// gets the text from its last occurrence to the end (at most size-1 characters). The
// position is kept. 0 and an empty buffer otherwise (always for memory streams).
int boStrmFindInTail(Stream *stream, char ch, char *buffer, int size);
// Closes the file or frees the buffer (never a view's data), then the stream.
void vStrmClose(Stream *stream);

// ---- The start of a text file -------------------------------------------------------

// Bytes to skip at the start of a text file whose first size bytes are data: 3 for a
// UTF-8 byte-order mark, else 0. Text in UTF-16 (a byte-order mark, or the zero byte of
// every second character) gives -1 after noting the read failure kStrmErrUtf16.
int iStrmTextStart(const unsigned char *data, int64_t size);

// ---- Lines left out -------------------------------------------------------------------
// Per thread: a reader that leaves out a line longer than kTextRdLineMax notes it; the
// road tells the user after the read.
void vTextRdNoteLineLeftOut();
unsigned uTextRdLinesLeftOut();

// ---- TextReader ---------------------------------------------------------------------

struct TextReader {
    Stream *stream;  // owned
    int64_t pushBackCount;
    unsigned char pushBack[2];
    int64_t bytesLeft;
    const unsigned char *readCursor;
    int lineNo;
    int keepMark;  // a UTF-8 byte-order mark is handed out as text
    unsigned char block[kTextRdBlockSize];
};

// Null when the file cannot be opened or memory runs out.
TextReader *pTextRdOpen(const char *path);
// The same for a reader that takes a UTF-8 byte-order mark as text of its own (SOSI
// reads it as the file's character set).
TextReader *pTextRdOpenKeepMark(const char *path);
// A reader over a caller's block (a view: the block must outlive the reader).
TextReader *pTextRdOpenMemory(const void *data, int64_t size);
void vTextRdClose(TextReader *reader);
void vTextRdRewind(TextReader *reader);

// 1 and the next line without its line end in buffer (at most size-1 characters; the
// rest of a longer line is skipped up to its line end); 0 at the end of input, and for
// a null reader or a size below 1.
int boTextRdGetLine(TextReader *reader, char *buffer, int size);

// The same as boTextRdGetLine, with the number of characters kept in *length: a NUL
// byte inside the line stays part of it (the buffer is terminated behind them all).
int boTextRdGetLineBytes(TextReader *reader, char *buffer, int size, int *length);

// The same line as boTextRdGetLine gives (buffer and size alike), as a view: of the
// reader's block when the line lies whole in it (valid until the next read), else of
// buffer, where the line was copied. 0 and an empty view at the end of input.
int boTextRdViewLine(TextReader *reader, char *buffer, int size, std::string_view *line);

// Raw line read of at most max characters: 0 a line was stored and terminated; 1 max
// characters were stored without reaching a line end (not terminated); 2 the input
// ended before any character (buffer terminated).
int iTextRdReadRaw(TextReader *reader, char *buffer, int max);

// The next line whole without its line end; false at the end of input. A line longer
// than kTextRdLineMax is read past, noted (vTextRdNoteLineLeftOut) and given as empty.
bool boTextRdGetLongLine(TextReader *reader, std::string &line);

// 1 when exactly n lines have been read (rewinding first when n is below lineNo); 0
// when the input ends first.
int boTextRdGotoLine(TextReader *reader, int n);
int iTextRdLineNo(const TextReader *reader);
// Size of the stream in bytes; -1 without a stream.
int64_t lTextRdSize(TextReader *reader);
// Bytes taken into the block so far (not the position of the current line).
int64_t lTextRdTell(TextReader *reader);
int boTextRdFindInTail(TextReader *reader, char ch, char *buffer, int size);
