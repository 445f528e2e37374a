// Streams over files and memory, and the buffered line reader.
#include "core/stream.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "base/path.h"
#include "base/str.h"
#include "core/output.h"

namespace {

Stream *newStream() {
    return static_cast<Stream *>(calloc(1, sizeof(Stream)));
}

// Raises the capacity of a growable buffer to hold need bytes: the growth step grows
// by half (and keeps that size for later growths), the capacity by whole steps. The
// data stay untouched when the allocation fails.
bool growMemory(MemoryBuffer *mem, int64_t need) {
    if (need <= mem->capacity) return true;
    int64_t step = mem->growthStep + mem->growthStep / 2;
    if (step <= 0) step = kStrmMemoryStep;
    int64_t capacity = mem->capacity;
    while (capacity < need) {
        if (capacity > INT64_MAX - step) return false;
        capacity += step;
    }
    if (static_cast<uint64_t>(capacity) > SIZE_MAX) return false;
    void *grown = realloc(mem->data, static_cast<size_t>(capacity));
    if (!grown) return false;
    mem->data = static_cast<unsigned char *>(grown);
    mem->capacity = capacity;
    mem->growthStep = step;
    return true;
}

}  // namespace

namespace {

// A file stream over f (null: none); f is closed when no stream can be made.
Stream *fileStream(FILE *f) {
    if (!f) return nullptr;
    Stream *s = newStream();
    if (!s) {
        fclose(f);
        return nullptr;
    }
    s->file = f;
    return s;
}

}  // namespace

Stream *pStrmOpenRead(const char *path) {
    return path ? fileStream(fopen(path, "rb")) : nullptr;
}

Stream *pStrmOpenWrite(const char *path) {
    FILE *f = pCnvOutputCreate(path);
    if (!f) return nullptr;
    // Writers put out many short pieces: a large buffer, kept behind the stream and freed
    // with it after the close, turns them into few system calls.
    auto *s = static_cast<Stream *>(calloc(1, sizeof(Stream) + kStrmWriteBufferSize));
    if (!s) {
        fclose(f);
        return nullptr;
    }
    s->file = f;
    setvbuf(f, reinterpret_cast<char *>(s + 1), _IOFBF, kStrmWriteBufferSize);
    return s;
}

Stream *pStrmNewMemory() {
    Stream *s = newStream();
    if (!s) return nullptr;
    auto *mem = static_cast<MemoryBuffer *>(calloc(1, sizeof(MemoryBuffer)));
    unsigned char *data = static_cast<unsigned char *>(malloc(kStrmMemoryStep));
    if (!mem || !data) {
        free(mem);
        free(data);
        free(s);
        return nullptr;
    }
    mem->growthStep = kStrmMemoryStep;
    mem->capacity = kStrmMemoryStep;
    mem->data = data;
    s->memory = mem;
    return s;
}

Stream *pStrmOpenMemory(const void *data, int64_t size) {
    if (size < 0 || (!data && size > 0)) return nullptr;
    Stream *s = newStream();
    if (!s) return nullptr;
    auto *mem = static_cast<MemoryBuffer *>(calloc(1, sizeof(MemoryBuffer)));
    if (!mem) {
        free(s);
        return nullptr;
    }
    mem->growthStep = 0;
    mem->capacity = size;
    mem->size = size;
    mem->data = static_cast<unsigned char *>(const_cast<void *>(data));
    s->memory = mem;
    return s;
}

int64_t lStrmRead(Stream *stream, void *buffer, int64_t length) {
    if (!stream || !buffer || length <= 0) return 0;
    if (stream->memory) {
        MemoryBuffer *mem = stream->memory;
        if (mem->position >= mem->size) return 0;
        int64_t n = mem->size - mem->position;
        if (n > length) n = length;
        memcpy(buffer, mem->data + mem->position, static_cast<size_t>(n));
        mem->position += n;
        return n;
    }
    if (!stream->file) return 0;
    const size_t got = fread(buffer, 1, static_cast<size_t>(length), stream->file);
    // A failed read ends the input like its end; it is noted, so the road can tell.
    if (got < static_cast<size_t>(length) && ferror(stream->file)) {
        vPathNoteReadFailure(errno);
        clearerr(stream->file);
    }
    return static_cast<int64_t>(got);
}

int64_t lStrmWrite(Stream *stream, const void *data, int64_t length) {
    if (!stream) return 0;
    if (stream->memory) {
        MemoryBuffer *mem = stream->memory;
        if (mem->growthStep == 0) return -1;
        if (length <= 0 || !data) return 0;
        if (mem->position > INT64_MAX - length) return 0;
        int64_t end = mem->position + length;
        if (!growMemory(mem, end)) return 0;
        memcpy(mem->data + mem->position, data, static_cast<size_t>(length));
        mem->position = end;
        if (end > mem->size) mem->size = end;
        return length;
    }
    if (!stream->file || length <= 0 || !data) return 0;
    return static_cast<int64_t>(fwrite(data, 1, static_cast<size_t>(length), stream->file));
}

int64_t lStrmSeek(Stream *stream, int64_t offset, int origin) {
    if (!stream) return -1;
    if (stream->memory) {
        MemoryBuffer *mem = stream->memory;
        int64_t base;
        switch (origin) {
        case 0: base = 0; break;
        case 1: base = mem->position; break;
        case 2: base = mem->size; break;
        default: return mem->position;
        }
        int64_t target;
        if (__builtin_add_overflow(base, offset, &target)) return -1;
        // Positions before the block or beyond its data would read memory that is not
        // the stream's.
        if (target < 0 || target > mem->size) return -1;
        mem->position = target;
        return target;
    }
    if (!stream->file) return -1;
    int whence = origin == 0 ? SEEK_SET : origin == 1 ? SEEK_CUR : origin == 2 ? SEEK_END : -1;
    if (whence < 0) return -1;
    if (fseeko(stream->file, static_cast<off_t>(offset), whence) != 0) return -1;
    return static_cast<int64_t>(ftello(stream->file));
}

int64_t lStrmTell(Stream *stream) {
    if (!stream) return -1;
    if (stream->memory) return stream->memory->position;
    if (!stream->file) return -1;
    return static_cast<int64_t>(ftello(stream->file));
}

int64_t lStrmSize(Stream *stream) {
    if (!stream) return -1;
    if (stream->memory) return stream->memory->size;
    if (!stream->file) return -1;
    off_t here = ftello(stream->file);
    if (here < 0 || fseeko(stream->file, 0, SEEK_END) != 0) return -1;
    off_t size = ftello(stream->file);
    fseeko(stream->file, here, SEEK_SET);
    return static_cast<int64_t>(size);
}

int64_t lStrmGetMemory(Stream *stream, unsigned char **data) {
    if (data) *data = nullptr;
    if (!stream || !stream->memory) return 0;
    if (data) *data = stream->memory->data;
    return stream->memory->size;
}

int boStrmFindInTail(Stream *stream, char ch, char *buffer, int size) {
    if (buffer && size > 0) buffer[0] = '\0';
    if (!stream || !stream->file || !buffer || size <= 0) return 0;
    int64_t length = lStrmSize(stream);
    if (length <= 0) return 0;
    off_t here = ftello(stream->file);
    if (here < 0) return 0;
    const int64_t tailLen = length < 100 ? length : 100;
    char tail[101];
    int found = 0;
    if (fseeko(stream->file, static_cast<off_t>(length - tailLen), SEEK_SET) == 0) {
        size_t got = fread(tail, 1, static_cast<size_t>(tailLen), stream->file);
        for (size_t i = got; i-- > 0;) {
            if (tail[i] == ch) {
                // The tail may hold NULs; the copy stops at the first like any text.
                tail[got] = '\0';
                sStrCopyN(buffer, tail + i, size);
                found = 1;
                break;
            }
        }
    }
    fseeko(stream->file, here, SEEK_SET);
    return found;
}

void vStrmClose(Stream *stream) {
    if (!stream) return;
    if (stream->memory) {
        if (stream->memory->growthStep != 0) free(stream->memory->data);
        free(stream->memory);
    }
    if (stream->file) fclose(stream->file);
    free(stream);
}

// ---- The start of a text file -------------------------------------------------------

int iStrmTextStart(const unsigned char *data, int64_t size) {
    if (!data || size <= 0) return 0;
    if (size >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF) return 3;
    const bool bom16 = size >= 2 && ((data[0] == 0xFF && data[1] == 0xFE) || (data[0] == 0xFE && data[1] == 0xFF));
    // Without a mark: the first two characters each with a zero byte (no text format
    // holds a zero byte).
    const bool zeros16 = size >= 4 && ((data[0] && !data[1] && data[2] && !data[3]) ||
                                       (!data[0] && data[1] && !data[2] && data[3]));
    if (!bom16 && !zeros16) return 0;
    vPathNoteReadFailure(kStrmErrUtf16);
    return -1;
}

// ---- Lines left out -------------------------------------------------------------------

namespace {
thread_local unsigned tl_linesLeftOut = 0;
}  // namespace

void vTextRdNoteLineLeftOut() {
    ++tl_linesLeftOut;
}

unsigned uTextRdLinesLeftOut() {
    return tl_linesLeftOut;
}

// ---- TextReader ---------------------------------------------------------------------

namespace {

TextReader *newReader(Stream *stream) {
    if (!stream) return nullptr;
    auto *reader = static_cast<TextReader *>(malloc(sizeof(TextReader)));
    if (!reader) {
        vStrmClose(stream);
        return nullptr;
    }
    reader->stream = stream;
    reader->pushBackCount = 0;
    reader->pushBack[0] = reader->pushBack[1] = 0;
    reader->bytesLeft = 0;
    reader->readCursor = reader->block;
    reader->lineNo = 0;
    reader->keepMark = 0;
    return reader;
}

// Next byte of the input from the block, refilling it when empty; -1 at the end.
int blockChar(TextReader *reader) {
    if (reader->bytesLeft <= 0) {
        const bool atStart = lStrmTell(reader->stream) == 0;
        int64_t got = lStrmRead(reader->stream, reader->block, kTextRdBlockSize);
        int skip = atStart && got > 0 ? iStrmTextStart(reader->block, got) : 0;
        if (skip > 0 && reader->keepMark) skip = 0;
        if (got <= 0 || skip < 0) {
            // UTF-16 ends the input here and at every later refill.
            if (skip < 0) lStrmSeek(reader->stream, 0, 2);
            reader->bytesLeft = 0;
            return -1;
        }
        reader->bytesLeft = got - skip;
        reader->readCursor = reader->block + skip;
        if (reader->bytesLeft == 0) return blockChar(reader);
    }
    --reader->bytesLeft;
    return *reader->readCursor++;
}

// Next character, push-back first. *fromPair tells that it came from a push-back of
// two characters.
int takeChar(TextReader *reader, bool *fromPair) {
    if (fromPair) *fromPair = false;
    if (reader->pushBackCount > 0) {
        if (fromPair) *fromPair = reader->pushBackCount == 2;
        int c = reader->pushBack[0];
        reader->pushBack[0] = reader->pushBack[1];
        --reader->pushBackCount;
        return c;
    }
    return blockChar(reader);
}

void pushBackOne(TextReader *reader, int c) {
    reader->pushBack[0] = static_cast<unsigned char>(c);
    reader->pushBackCount = 1;
}

// After a CR that ended a line: CR LF and CR CR LF are one line end; CR CR followed by
// anything else ends an empty line next.
void afterCr(TextReader *reader) {
    int c = takeChar(reader, nullptr);
    if (c < 0 || c == '\n') return;
    if (c == '\r') {
        int d = takeChar(reader, nullptr);
        if (d < 0) {
            pushBackOne(reader, c);
            return;
        }
        if (d == '\n') return;
        reader->pushBack[0] = static_cast<unsigned char>(c);
        reader->pushBack[1] = static_cast<unsigned char>(d);
        reader->pushBackCount = 2;
        return;
    }
    pushBackOne(reader, c);
}

// After an LF that ended a line: LF CR is one line end.
void afterLf(TextReader *reader) {
    int c = takeChar(reader, nullptr);
    if (c >= 0 && c != '\r') pushBackOne(reader, c);
}

enum class LineEnd { Ended, Full, InputEnd };

// Reads characters up to the next line end. With a buffer, stores at most max of them
// (Full when that many were stored before a line end). The line end is consumed with
// its look-ahead; count says whether it counts as a line. stored reports how many
// characters the line had (up to max).
//
// The length of the line end at p (a CR or an LF) as the block shows it with the
// character after it: 2 for CR LF and LF CR, 1 for a lone LF or a CR before any other
// character; 0 for CR CR, whose meaning the character-wise reading decides.
int64_t blockLineEnd(const unsigned char *p) {
    const unsigned char next = p[1];
    if (*p == '\n') return next == '\r' ? 2 : 1;
    if (next != '\r') return next == '\n' ? 2 : 1;
    return 0;
}

LineEnd scanLine(TextReader *reader, char *buffer, int max, bool count, int *stored) {
    int n = 0;
    for (;;) {
        if (buffer && n >= max) {
            *stored = n;
            return LineEnd::Full;
        }
        // The characters up to the next line end come straight from the block while
        // nothing is pushed back; the line end itself takes the way below.
        if (reader->pushBackCount == 0 && reader->bytesLeft > 0) {
            const unsigned char *p = reader->readCursor;
            size_t span = static_cast<size_t>(reader->bytesLeft);
            if (buffer && span > static_cast<size_t>(max - n)) span = static_cast<size_t>(max - n);
            if (const void *lf = std::memchr(p, '\n', span)) span = static_cast<size_t>(static_cast<const unsigned char *>(lf) - p);
            if (const void *cr = std::memchr(p, '\r', span)) span = static_cast<size_t>(static_cast<const unsigned char *>(cr) - p);
            if (span > 0) {
                if (buffer) std::memcpy(buffer + n, p, span);
                // Without a buffer only "any characters at all" matters: the count stops
                // short of overflowing.
                n = static_cast<int>(std::min<int64_t>(INT32_MAX, static_cast<int64_t>(n) + static_cast<int64_t>(span)));
                reader->readCursor += span;
                reader->bytesLeft -= static_cast<int64_t>(span);
                continue;
            }
            // The common line ends (LF, LF CR, CR LF and a CR before any other
            // character) are taken from the block when the character after them is in
            // it; the rest, and a line end at the block's edge, go the way below.
            if (reader->bytesLeft >= 2) {
                if (const int64_t used = blockLineEnd(p); used > 0) {
                    reader->readCursor += used;
                    reader->bytesLeft -= used;
                    if (count) ++reader->lineNo;
                    *stored = n;
                    return LineEnd::Ended;
                }
            }
        }
        bool fromPair = false;
        int c = takeChar(reader, &fromPair);
        if (c < 0) {
            *stored = n;
            return LineEnd::InputEnd;
        }
        if (c == '\r') {
            if (count) ++reader->lineNo;
            *stored = n;
            // A CR given back as the first of a pair ends an empty line by itself; the
            // other character of the pair begins the next line.
            if (!fromPair) afterCr(reader);
            return LineEnd::Ended;
        }
        if (c == '\n') {
            if (count) ++reader->lineNo;
            *stored = n;
            afterLf(reader);
            return LineEnd::Ended;
        }
        if (buffer) buffer[n] = static_cast<char>(c);
        ++n;
    }
}

}  // namespace

TextReader *pTextRdOpen(const char *path) {
    return newReader(pStrmOpenRead(path));
}

TextReader *pTextRdOpenKeepMark(const char *path) {
    TextReader *reader = pTextRdOpen(path);
    if (reader) reader->keepMark = 1;
    return reader;
}

TextReader *pTextRdOpenMemory(const void *data, int64_t size) {
    return newReader(pStrmOpenMemory(data, size));
}

void vTextRdClose(TextReader *reader) {
    if (!reader) return;
    vStrmClose(reader->stream);
    free(reader);
}

void vTextRdRewind(TextReader *reader) {
    if (!reader) return;
    lStrmSeek(reader->stream, 0, 0);
    reader->bytesLeft = 0;
    reader->readCursor = reader->block;
    reader->pushBackCount = 0;
    reader->lineNo = 0;
}

int iTextRdReadRaw(TextReader *reader, char *buffer, int max) {
    if (!reader || !buffer || max < 0) return 2;
    int stored = 0;
    switch (scanLine(reader, buffer, max, true, &stored)) {
    case LineEnd::Full: return 1;
    case LineEnd::Ended: buffer[stored] = '\0'; return 0;
    case LineEnd::InputEnd: buffer[stored] = '\0'; return stored == 0 ? 2 : 0;
    }
    return 2;
}

bool boTextRdGetLongLine(TextReader *reader, std::string &line) {
    constexpr int kChunk = 4096;
    line.clear();
    if (!reader) return false;
    char chunk[kChunk + 1];
    bool any = false;
    bool tooLong = false;
    for (;;) {
        const int result = iTextRdReadRaw(reader, chunk, kChunk);
        if (result == 2) break;  // the input ended (after a line without line end)
        any = true;
        if (result == 0) {
            if (!tooLong) line += chunk;
            break;
        }
        // A line past the bound is read to its end but not kept.
        if (!tooLong && static_cast<int64_t>(line.size()) + kChunk > kTextRdLineMax) {
            tooLong = true;
            line.clear();
            line.shrink_to_fit();
        }
        if (!tooLong) line.append(chunk, kChunk);  // the start of a longer line
    }
    if (tooLong) {
        vTextRdNoteLineLeftOut();
        line.clear();
    }
    return any;
}

int boTextRdGetLineBytes(TextReader *reader, char *buffer, int size, int *length) {
    if (length) *length = 0;
    if (!reader || !buffer || size < 2) return boTextRdGetLine(reader, buffer, size);
    int stored = 0;
    switch (scanLine(reader, buffer, size - 1, true, &stored)) {
    case LineEnd::Ended:
        break;
    case LineEnd::InputEnd:
        if (stored == 0) {
            buffer[0] = '\0';
            return 0;
        }
        break;
    case LineEnd::Full: {
        ++reader->lineNo;
        int ignored = 0;
        scanLine(reader, nullptr, 0, false, &ignored);
        stored = size - 1;
        break;
    }
    }
    buffer[stored] = '\0';
    if (length) *length = stored;
    return 1;
}

int boTextRdGetLine(TextReader *reader, char *buffer, int size) {
    if (!reader || !buffer || size < 1) return 0;
    int ignored = 0;
    if (size == 1) {
        // No room for a character: the whole line is skipped, but the end of the input
        // must still be seen.
        buffer[0] = '\0';
        LineEnd end = scanLine(reader, nullptr, 0, true, &ignored);
        return end == LineEnd::InputEnd && ignored == 0 ? 0 : 1;
    }
    switch (iTextRdReadRaw(reader, buffer, size - 1)) {
    case 0: return 1;
    case 2: return 0;
    default: break;
    }
    buffer[size - 1] = '\0';
    ++reader->lineNo;
    // The rest of an overlong line is dropped up to its line end, whichever of the
    // accepted line ends it is, so no empty line appears behind it.
    scanLine(reader, nullptr, 0, false, &ignored);
    return 1;
}

int boTextRdViewLine(TextReader *reader, char *buffer, int size, std::string_view *line) {
    if (!line) return 0;
    // In place: nothing pushed back, and the line, its line end and the character after
    // it (which tells what the line end is) all in the block.
    if (reader && size > 1 && reader->pushBackCount == 0 && reader->bytesLeft > 1) {
        const unsigned char *p = reader->readCursor;
        const size_t look = std::min(static_cast<size_t>(reader->bytesLeft) - 1, static_cast<size_t>(size - 1));
        const void *lf = std::memchr(p, '\n', look);
        size_t k = lf ? static_cast<size_t>(static_cast<const unsigned char *>(lf) - p) : look;
        if (const void *cr = std::memchr(p, '\r', k)) k = static_cast<size_t>(static_cast<const unsigned char *>(cr) - p);
        if (k < look) {
            if (const int64_t used = blockLineEnd(p + k); used > 0) {
                reader->readCursor += static_cast<int64_t>(k) + used;
                reader->bytesLeft -= static_cast<int64_t>(k) + used;
                ++reader->lineNo;
                // As a copied line reads: up to its first NUL.
                const char *text = reinterpret_cast<const char *>(p);
                *line = std::string_view(text, strnlen(text, k));
                return 1;
            }
        }
    }
    const int got = boTextRdGetLine(reader, buffer, size);
    *line = got ? std::string_view(buffer) : std::string_view();
    return got;
}

int boTextRdGotoLine(TextReader *reader, int n) {
    if (!reader || n < 0) return 0;
    if (n < reader->lineNo) vTextRdRewind(reader);
    char scratch[10];
    // A last line without a line end is delivered but not counted; the call after it
    // ends the input, so the loop always ends.
    while (reader->lineNo < n) {
        if (!boTextRdGetLine(reader, scratch, sizeof scratch)) return 0;
    }
    return 1;
}

int iTextRdLineNo(const TextReader *reader) {
    return reader ? reader->lineNo : 0;
}

int64_t lTextRdSize(TextReader *reader) {
    return reader ? lStrmSize(reader->stream) : -1;
}

int64_t lTextRdTell(TextReader *reader) {
    return reader ? lStrmTell(reader->stream) : -1;
}

int boTextRdFindInTail(TextReader *reader, char ch, char *buffer, int size) {
    if (!reader || !reader->stream) {
        if (buffer && size > 0) buffer[0] = '\0';
        return 0;
    }
    return boStrmFindInTail(reader->stream, ch, buffer, size);
}
