// Bounded texts, scratch ring and field tokenizers (see str.h).
#include "base/str.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>

#include <fmt/format.h>

#include "base/codepage.h"
#include "base/num.h"

namespace {

bool isBlankOrTab(char c) { return c == ' ' || c == '\t'; }

// Characters 1 to 32 separate words and tokens; bytes from 128 up are letters.
bool isSeparator(char c) {
    auto u = static_cast<unsigned char>(c);
    return u >= 1 && u <= 32;
}

}  // namespace

// ---- Copy, append and fixed columns -------------------------------------------------

char *sStrCopyN(char *dst, const char *src, int dstSize) {
    if (!dst || dstSize < 1) return dst;
    size_t n = 0;
    if (src) {
        // memmove: src may lie inside dst's own buffer.
        n = strnlen(src, static_cast<size_t>(dstSize - 1));
        std::memmove(dst, src, n);
    }
    dst[n] = '\0';
    return dst;
}

char *sStrCatN(char *dst, const char *src, int dstSize) {
    if (!dst || dstSize < 1 || !src) return dst;
    int len = 0;
    while (len < dstSize - 1 && dst[len]) ++len;
    if (len >= dstSize - 1) return dst;
    sStrCopyN(dst + len, src, dstSize - len);
    return dst;
}

char *sStrPrintfN(char *buf, int size, const char *format, ...) {
    if (!buf || size < 1) return buf;
    va_list ap;
    va_start(ap, format);
    int n = iNumVsnprintfC(buf, size, format, ap);
    va_end(ap);
    if (n < 0) buf[0] = '\0';
    return buf;
}

char *sStrPrintfTls(const char *format, ...) {
    thread_local char tls[2048];
    va_list ap;
    va_start(ap, format);
    int n = iNumVsnprintfC(tls, static_cast<int>(sizeof tls), format, ap);
    va_end(ap);
    if (n < 0) tls[0] = '\0';
    return tls;
}

char *sStrCopyPad(char *dst, const char *src, int width) {
    if (!dst || width <= 0) return dst;
    int i = 0;
    if (src)
        for (; i < width && src[i]; ++i) dst[i] = src[i];
    for (; i < width; ++i) dst[i] = ' ';
    return dst;
}

char *sStrCopyTrim(char *dst, const char *src, int n) {
    if (!dst) return dst;
    if (n < 0) n = 0;
    int i = 0;
    if (src)
        for (; i < n && src[i]; ++i) dst[i] = src[i];
    for (; i < n; ++i) dst[i] = '\0';
    dst[n] = '\0';
    return sStrTrimRight(dst);
}

char *sStrTrimRightN(char *buf, int len) {
    if (!buf || len <= 0) return buf;
    int i = len;
    while (i > 0 && (buf[i - 1] == ' ' || buf[i - 1] == '\0')) --i;
    buf[i] = '\0';
    return buf;
}

char *sStrTrimRight(char *text) {
    if (!text) return text;
    size_t n = std::strlen(text);
    while (n > 0 && text[n - 1] == ' ') --n;
    text[n] = '\0';
    return text;
}

char *sStrTrimBlanks(char *text) {
    if (!text) return text;
    size_t n = std::strlen(text);
    while (n > 0 && isBlankOrTab(text[n - 1])) --n;
    size_t start = 0;
    while (start < n && isBlankOrTab(text[start])) ++start;
    std::memmove(text, text + start, n - start);
    text[n - start] = '\0';
    return text;
}

// ---- Scratch ring -------------------------------------------------------------------

namespace {

constexpr int kScratchInitial = 32768;

// Each ring buffer is one malloc block: a link to the buffer it replaced, then the
// bytes handed out. Replaced buffers stay allocated, so a text handed out before the
// ring grew stays valid until vStrScratchFree.
struct ScratchBlock {
    ScratchBlock *retired;
};

struct ScratchRing {
    ScratchBlock *block;  // null until first use
    char *data;
    int capacity;
    int offset;
};

// One ring per thread: a text handed out on one thread is never overwritten by the
// requests of another, nor freed by another's vStrScratchFree (a context freed on one
// thread while another converts). The ring is plain data, so scratch requests made from
// static destructors after the thread's own ones still find it; what the thread's ring
// holds when the thread ends is freed then.
thread_local ScratchRing t_ring;

void freeRing(ScratchRing &ring) {
    ScratchBlock *b = ring.block;
    while (b) {
        ScratchBlock *next = b->retired;
        std::free(b);
        b = next;
    }
    ring = ScratchRing{};
}

struct RingReaper {
    ~RingReaper() { freeRing(t_ring); }
};
thread_local RingReaper t_reaper;

// Makes a buffer of capacity bytes current, keeping the old one retired.
bool scratchNewBlock(ScratchRing &ring, int capacity) {
    void *mem = std::malloc(sizeof(ScratchBlock) + static_cast<size_t>(capacity));
    if (!mem) return false;
    auto *block = static_cast<ScratchBlock *>(mem);
    block->retired = ring.block;
    ring.block = block;
    ring.data = reinterpret_cast<char *>(block + 1);
    ring.capacity = capacity;
    ring.offset = 0;
    return true;
}

}  // namespace

char *sStrScratchAlloc(int len) {
    if (len < 0 || len > 0x7fffffff - 512) return nullptr;
    ScratchRing &ring = t_ring;
    // Touching the reaper makes it live, so that the thread's end frees the ring.
    (void)&t_reaper;
    if (!ring.block && !scratchNewBlock(ring, kScratchInitial)) return nullptr;
    int start = ring.offset;
    if (len > ring.capacity) {
        if (!scratchNewBlock(ring, len + 512)) return nullptr;
        start = 0;
    }
    if (start + len >= ring.capacity) start = 0;
    ring.offset = start + len;
    return ring.data + start;
}

char *sStrScratchDup(const char *text) {
    if (!text) text = "";
    size_t n = std::strlen(text) + 1;
    if (n > 0x7fffffff - 512) return nullptr;
    char *p = sStrScratchAlloc(static_cast<int>(n));
    if (p) std::memcpy(p, text, n);
    return p;
}

void vStrScratchFree() {
    freeRing(t_ring);
}

// ---- Heap texts ---------------------------------------------------------------------

char *sStrHeapAssign(char **heapText, const char *src) {
    if (!heapText) return nullptr;
    if (!src || !*src) {
        vStrHeapFree(heapText);
        return nullptr;
    }
    size_t n = std::strlen(src);
    if (!*heapText || n > std::strlen(*heapText)) {
        // src cannot lie inside the block here: it is longer than the text held.
        char *grown = static_cast<char *>(std::realloc(*heapText, n + 1));
        if (!grown) {
            // Out of memory: no text rather than a stale one that looks assigned.
            vStrHeapFree(heapText);
            return nullptr;
        }
        *heapText = grown;
    }
    std::memmove(*heapText, src, n + 1);
    return *heapText;
}

char *sStrHeapAppend(char **heapText, const char *src) {
    if (!heapText) return nullptr;
    if (!src) return *heapText;
    size_t old = *heapText ? std::strlen(*heapText) : 0;
    size_t n = std::strlen(src);
    // src may be (part of) the text held, which realloc can move.
    auto base = reinterpret_cast<uintptr_t>(*heapText);
    auto at = reinterpret_cast<uintptr_t>(src);
    bool inside = *heapText && at >= base && at <= base + old;
    size_t srcOffset = inside ? at - base : 0;
    char *grown = static_cast<char *>(std::realloc(*heapText, old + n + 1));
    if (!grown) return nullptr;  // out of memory: the old text stays as it was
    *heapText = grown;
    if (inside) src = grown + srcOffset;
    std::memmove(grown + old, src, n);
    grown[old + n] = '\0';
    return grown;
}

void vStrHeapFree(char **heapText) {
    if (heapText) {
        std::free(*heapText);
        *heapText = nullptr;
    }
}

void vMemFreeNull(void **pointer) {
    if (pointer) {
        std::free(*pointer);
        *pointer = nullptr;
    }
}

const char *sStrOrEmpty(const char *text) { return text ? text : ""; }

// ---- Comparison and search ----------------------------------------------------------

namespace {

int foldedByte(const char *p) { return cCpAnsiToLower(static_cast<unsigned char>(*p)); }

int compareFolded(const char *a, const char *b, size_t n) {
    if (!a) a = "";
    if (!b) b = "";
    for (size_t i = 0; i < n; ++i) {
        int ca = foldedByte(a + i);
        int cb = foldedByte(b + i);
        if (ca != cb) return ca < cb ? -1 : 1;
        if (ca == 0) break;
    }
    return 0;
}

}  // namespace

int iStrCmpNoCase(const char *a, const char *b) { return compareFolded(a, b, SIZE_MAX); }

int iStrNCmpNoCase(const char *a, const char *b, int n) {
    return n <= 0 ? 0 : compareFolded(a, b, static_cast<size_t>(n));
}

const char *sStrFindNoCase(const char *text, const char *sub) {
    if (!text || !sub) return nullptr;
    size_t textLen = std::strlen(text);
    size_t subLen = std::strlen(sub);
    if (subLen > textLen) return nullptr;
    for (size_t i = 0; i + subLen <= textLen; ++i)
        if (compareFolded(text + i, sub, subLen) == 0) return text + i;
    return nullptr;
}

// ---- Delimited fields ---------------------------------------------------------------

namespace {

// Copies from p up to (not including) a stop byte or the end into out, at most
// outSize-1 bytes; the rest up to the stop byte is skipped. Returns where it stopped.
// out is terminated when outSize >= 1.
const char *copyUntil(char *out, int outSize, const char *p, char stop) {
    int n = 0;
    for (; *p && *p != stop; ++p)
        if (n < outSize - 1) out[n++] = *p;
    if (outSize >= 1) out[n] = '\0';
    return p;
}

// Tidies the text of a field: leading tabs off (unless tabs separate), trailing blanks
// and tabs off (tabs only unless they separate; the first character stays), then one
// pair of enclosing double quotes off. Always a part of [begin, end).
// (Both rules are forced inline: the field readers run for every field of a file.)
[[gnu::always_inline]] inline std::string_view tidyField(const char *begin, const char *end, char sep) {
    if (sep != '\t')
        while (begin < end && *begin == '\t') ++begin;
    while (end - begin > 1 && (end[-1] == ' ' || (end[-1] == '\t' && sep != '\t'))) --end;
    if (end - begin >= 2 && *begin == '"' && end[-1] == '"') {
        ++begin;
        --end;
    }
    return {begin, static_cast<size_t>(end - begin)};
}

// One field as it stands in the text, before it is tidied, and where the cursor goes
// behind it (null when the end of the text has been seen).
struct RawField {
    const char *begin;
    const char *end;
    const char *next;
};

// The rule of both field readers. Blanks before the field are passed over. A field
// that opens with a double quote (when quotes count) runs to the closing quote, which
// may be missing, and whatever follows it up to the separator is dropped; any other
// field runs to the separator. An empty unquoted field at the end of the text is the
// end of the fields.
[[gnu::always_inline]] inline RawField rawField(const char *cursor, char sep, bool quotes) {
    const char *p = cursor;
    while (*p == ' ') ++p;
    if (quotes && *p == '"') {
        const char *end = p + 1;
        while (*end && *end != '"') ++end;
        const char *next = *end ? end + 1 : end;
        while (*next && *next != sep) ++next;
        if (*next) ++next;
        return {p + 1, end, next};
    }
    const char *end = p;
    while (*end && *end != sep) ++end;
    if (*end && sep != '\0') return {p, end, end + 1};
    return {p, end, end == p ? nullptr : end};
}

// The field read from *cursor into out, cut to outSize-1 characters before it is
// tidied (out may be null or hold no byte: the field is then only passed over).
char *nextField(char *out, int outSize, const char **cursor, char sep, bool quotes) {
    const bool haveOut = out && outSize >= 1;
    if (haveOut) out[0] = '\0';
    if (!cursor || !*cursor) return out;
    const RawField f = rawField(*cursor, sep, quotes);
    *cursor = f.next;
    if (!haveOut) return out;
    const size_t n = std::min(static_cast<size_t>(f.end - f.begin), static_cast<size_t>(outSize - 1));
    std::memcpy(out, f.begin, n);
    const std::string_view tidy = tidyField(out, out + n, sep);
    std::memmove(out, tidy.data(), tidy.size());
    out[tidy.size()] = '\0';
    return out;
}

}  // namespace

char *sStrNextPlainField(char *out, int outSize, const char **cursor, char sep) {
    return nextField(out, outSize, cursor, sep, false);
}

char *sStrNextField(char *out, int outSize, const char **cursor, char sep) {
    return nextField(out, outSize, cursor, sep, true);
}

std::string_view svStrNextField(const char **cursor, char sep) {
    if (!cursor || !*cursor) return {};
    const RawField f = rawField(*cursor, sep, true);
    *cursor = f.next;
    return tidyField(f.begin, f.end, sep);
}

// Fields of every reader are cut at 1999 characters.
static constexpr int kFieldSize = 2000;

char *sStrNextFieldStatic(const char **cursor, char sep) {
    // One buffer per thread: contexts converting on several threads share no field.
    static thread_local char field[kFieldSize];
    return sStrNextField(field, kFieldSize, cursor, sep);
}

int boStrGetField(const char *text, char sep, int index, char *out, int outSize) {
    if (out && outSize >= 1) out[0] = '\0';
    if (index < 0) return 0;
    const char *cursor = text;
    for (int i = 0; i <= index; ++i) {
        sStrNextField(out, outSize, &cursor, sep);
        if (!cursor) {
            if (out && outSize >= 1) out[0] = '\0';
            return 0;
        }
    }
    return 1;
}

char *sStrGetField(const char *text, char sep, int index) {
    char field[kFieldSize];
    boStrGetField(text, sep, index, field, kFieldSize);
    return sStrScratchDup(field);
}

int boStrFindField(const char *text, char sep, const char *value, int *index) {
    if (index) *index = 0;
    if (!value) return 0;
    char field[kFieldSize];
    const char *cursor = text;
    for (int i = 0; cursor; ++i) {
        sStrNextField(field, kFieldSize, &cursor, sep);
        if (cursor && std::strcmp(field, value) == 0) {
            if (index) *index = i;
            return 1;
        }
    }
    return 0;
}

// ---- Words and key:value tokens -----------------------------------------------------

char *sStrNextWord(const char *text, const char **rest, char *out, int outSize) {
    bool haveOut = out && outSize >= 1;
    if (haveOut) out[0] = '\0';
    if (!text) {
        if (rest) *rest = nullptr;
        return out;
    }
    char none = 0;
    char *dst = haveOut ? out : &none;
    int size = haveOut ? outSize : 1;
    const char *p = text;
    while (isSeparator(*p)) ++p;
    if (*p == '"') {
        p = copyUntil(dst, size, p + 1, '"');
        if (*p == '"') ++p;
    } else {
        int n = 0;
        for (; *p && !isSeparator(*p); ++p)
            if (n < size - 1) dst[n++] = *p;
        dst[n] = '\0';
    }
    if (rest) *rest = p;
    return out;
}

namespace {

// The "" that *value holds before a token is read; nothing writes to it.
char g_emptyValue[1];

// In place: one pair of enclosing double quotes off, backslash-quote read as a quote
// and backslash-backslash as one backslash.
void unescapeValue(char *v) {
    size_t n = std::strlen(v);
    if (n >= 2 && v[0] == '"' && v[n - 1] == '"') {
        std::memmove(v, v + 1, n - 2);
        v[n - 2] = '\0';
    }
    char *w = v;
    for (char *r = v; *r; ++r) {
        if (r[0] == '\\' && (r[1] == '"' || r[1] == '\\')) ++r;
        *w++ = *r;
    }
    *w = '\0';
}

}  // namespace

char *sStrNextKeyValueSep(char **cursor, char **value, char sep) {
    if (value) *value = g_emptyValue;
    if (!cursor || !*cursor) return nullptr;
    char *p = *cursor;
    // Any separator byte before the token is skipped, so runs of blanks, tabs and line
    // ends between tokens (or after the last) never make empty keys.
    while (isSeparator(*p)) ++p;
    if (!*p) {
        *cursor = nullptr;
        return nullptr;
    }
    char *key = p;
    bool quoted = false;
    int depth = 0;
    for (;;) {
        char c = *p;
        if (!c) {
            *cursor = nullptr;
            break;
        }
        // Escaped quotes and backslashes are passed over as pairs, so a value written
        // with a trailing backslash still closes its quotes.
        if (c == '\\' && (p[1] == '"' || p[1] == '\\')) {
            p += 2;
            continue;
        }
        if (c == '"') {
            quoted = !quoted;
        } else if (!quoted) {
            if (c == '(') {
                ++depth;
            } else if (c == ')') {
                if (depth > 0) --depth;  // a stray ')' is an ordinary character
            } else if (depth == 0 && isSeparator(c)) {
                *p = '\0';
                *cursor = p + 1;
                break;
            }
        }
        ++p;
    }
    if (value) {
        char *cut = sep ? std::strchr(key, sep) : nullptr;
        if (!cut) {
            *value = nullptr;
        } else {
            *cut = '\0';
            unescapeValue(cut + 1);
            *value = cut + 1;
        }
    }
    return key;
}

char *sStrNextKeyValue(char **cursor, char **value) { return sStrNextKeyValueSep(cursor, value, ':'); }

char *sStrSplitParens(char *text) {
    if (!text) return nullptr;
    char *open = std::strchr(text, '(');
    size_t n = std::strlen(text);
    if (!open || n == 0 || text[n - 1] != ')') return nullptr;
    *open = '\0';
    text[n - 1] = '\0';
    return open + 1;
}

int iStrAppendKeyValue(char **cursor, int *room, const char *key, const char *value) {
    if (!cursor || !*cursor || !room) return 0;
    if (!key) key = "";
    if (!value) value = "";
    size_t keyLen = std::strlen(key);
    size_t valueLen = std::strlen(value);
    // A value that holds a separator or a parenthesis is quoted: unquoted, the reader
    // would end the token there or run the parenthesis to the end of the text.
    bool quote = false;
    size_t escaped = 0;
    for (const char *v = value; *v; ++v) {
        if (*v == '\r') continue;
        escaped += (*v == '\n' || *v == '"' || *v == '\\') ? 2 : 1;
        if (*v != '\n' && (isSeparator(*v) || *v == '(' || *v == ')')) quote = true;
    }
    char *end = *cursor + std::strlen(*cursor);
    bool blank = end != *cursor;
    size_t written = (blank ? 1 : 0) + keyLen + 1 + (quote ? 2 : 0) + escaped;
    // The escaped value may be up to twice as long as the value, so the actual length
    // is checked as well as the plain bound.
    if (*room < 0 || static_cast<size_t>(*room) < keyLen + valueLen + 8 ||
        static_cast<size_t>(*room) < written + 1)
        return 0;
    char *w = end;
    if (blank) *w++ = ' ';
    std::memcpy(w, key, keyLen);
    w += keyLen;
    *w++ = ':';
    if (quote) *w++ = '"';
    for (const char *v = value; *v; ++v) {
        switch (*v) {
        case '\r': break;
        case '\n': *w++ = '\\'; *w++ = 'n'; break;
        case '"':
        case '\\': *w++ = '\\'; *w++ = *v; break;
        default: *w++ = *v; break;
        }
    }
    if (quote) *w++ = '"';
    *w = '\0';
    *cursor = end;
    *room -= static_cast<int>(written);
    return static_cast<int>(written);
}

int iStrAppendKeyValueInt(char **cursor, int *room, const char *key, int value) {
    char text[16];
    sStrPrintfN(text, sizeof text, "%d", value);
    return iStrAppendKeyValue(cursor, room, key, text);
}

int iStrAppendKeyValueDbl(char **cursor, int *room, const char *key, double value, int decimals) {
    if (decimals < 0) decimals = 0;
    // "%.*lf" of every finite double fits 330 characters plus the decimals.
    char text[400];
    auto r = fmt::format_to_n(text, sizeof text - 1, "{:.{}f}", value, decimals < 60 ? decimals : 60);
    *r.out = '\0';
    sNumStripZeros(text);
    return iStrAppendKeyValue(cursor, room, key, text);
}

// ---- Code-page conversion -----------------------------------------------------------

namespace {

// Length of the UTF-8 form of an ANSI text, terminator included; writes it to out
// when out is given (which then holds that many bytes).
int ansiToUtf8(const char *ansi, char *out) {
    int n = 0;
    char buf[4];
    for (const char *p = ansi; *p; ++p) {
        int k = iCpUtf8Encode(uCpToUnicode(CodePage::Ansi, static_cast<unsigned char>(*p)), buf);
        if (out) std::memcpy(out + n, buf, static_cast<size_t>(k));
        n += k;
    }
    if (out) out[n] = '\0';
    return n + 1;
}

int utf8ToAnsi(const char *utf8, char *out) {
    std::string_view text(utf8);
    size_t pos = 0;
    int n = 0;
    while (pos < text.size()) {
        unsigned char c = cCpFromUnicode(CodePage::Ansi, uCpUtf8Decode(text, pos));
        if (out) out[n] = static_cast<char>(c);
        ++n;
    }
    if (out) out[n] = '\0';
    return n + 1;
}

int convertInto(int (*convert)(const char *, char *), const char *text, char *out, int outSize) {
    if (!text) text = "";
    int need = convert(text, nullptr);
    if (out && outSize >= need) convert(text, out);
    else if (out && outSize >= 1) out[0] = '\0';
    return need;
}

}  // namespace

int iStrAnsiToUtf8(const char *ansiText, char *out, int outSize) {
    return convertInto(ansiToUtf8, ansiText, out, outSize);
}

int iStrUtf8ToAnsi(const char *utf8Text, char *out, int outSize) {
    return convertInto(utf8ToAnsi, utf8Text, out, outSize);
}

const char *sStrUtf8ToAnsi(const char *utf8Text) {
    if (!utf8Text) return utf8Text;
    // The ANSI form never takes more bytes than the UTF-8 one.
    size_t n = std::strlen(utf8Text) + 1;
    char *out = n <= 0x7fff0000 ? sStrScratchAlloc(static_cast<int>(n)) : nullptr;
    if (!out) return utf8Text;
    utf8ToAnsi(utf8Text, out);
    return out;
}

const char *sStrAnsiToUtf8(const char *ansiText) {
    if (!ansiText) return ansiText;
    if (std::strlen(ansiText) > 0x20000000) return ansiText;
    int need = ansiToUtf8(ansiText, nullptr);
    char *out = sStrScratchAlloc(need);
    if (!out) return ansiText;
    ansiToUtf8(ansiText, out);
    return out;
}

// ---- Dotted point names -------------------------------------------------------------

namespace {

constexpr size_t kNamePartMax = kStrNameSize - 1;

// Splits a dotted name from the end: part 2 after the last dot, part 1 between the
// last two, part 0 between the two before (anything further left is dropped). Each
// part is cut to 99 characters, then, with trim, its trailing blanks.
void splitName(const char *name, std::string_view parts[3], bool trim) {
    for (int k = 0; k < 3; ++k) parts[k] = {};
    if (!name) return;
    const char *end = name + std::strlen(name);
    for (int k = 2; k >= 0; --k) {
        const char *start = end;
        while (start > name && start[-1] != '.') --start;
        size_t n = std::min(static_cast<size_t>(end - start), kNamePartMax);
        if (trim)
            while (n > 0 && start[n - 1] == ' ') --n;
        parts[k] = {start, n};
        if (start == name) break;  // no dot left: the parts further left stay empty
        end = start - 1;
    }
}

// Joins three parts into name (kStrNameSize bytes): part 0 followed by a dot when it
// is not empty, part 1 followed by a dot when either is, then part 2; blanks and dots
// of the parts marked in tidy become '_'. The name is cut to 99 characters.
void joinName(char *name, const std::string_view parts[3], const bool tidy[3]) {
    char *out = name;
    char *const last = name + kNamePartMax;
    const auto put = [&](std::string_view text, bool clean) {
        for (char c : text) {
            if (out == last) return;
            *out++ = clean && (c == ' ' || c == '.') ? '_' : c;
        }
    };
    const auto dot = [&] {
        if (out != last) *out++ = '.';
    };
    if (!parts[0].empty()) {
        put(parts[0], tidy[0]);
        dot();
    }
    if (!parts[0].empty() || !parts[1].empty()) {
        put(parts[1], tidy[1]);
        dot();
    }
    put(parts[2], tidy[2]);
    *out = '\0';
}

struct FieldColumn {
    int part;
    int column;  // from 0
    int width;
};

struct FieldLayout {
    int count;
    FieldColumn columns[3];
};

// Column groups of the 20-byte point-name field per layout type.
FieldLayout fieldLayout(int type) {
    if (type == 3) return {3, {{0, 0, 6}, {1, 6, 6}, {2, 12, 8}}};
    if (type == 2) return {2, {{1, 0, 8}, {2, 8, 8}, {}}};
    return {1, {{2, 0, 8}, {}, {}}};
}

}  // namespace

char *sStrNamePart(const char *name, int part) {
    if (part < 0 || part > 2) return sStrScratchDup("");
    std::string_view parts[3];
    splitName(name, parts, true);
    char text[kStrNameSize];
    parts[part].copy(text, parts[part].size());
    text[parts[part].size()] = '\0';
    return sStrScratchDup(text);
}

void vStrNameParts(const char *name, std::string_view parts[3]) {
    splitName(name, parts, true);
}

void vStrSetNamePart(char *name, int part, const char *newText) {
    if (!name || part < 0 || part > 2) return;
    std::string_view parts[3];
    splitName(name, parts, false);
    const char *text = newText ? newText : "";
    parts[part] = {text, strnlen(text, kNamePartMax)};
    bool tidy[3] = {false, false, false};
    tidy[part] = true;
    // The parts lie in name itself: the new name is made aside.
    char joined[kStrNameSize];
    joinName(joined, parts, tidy);
    std::memcpy(name, joined, std::strlen(joined) + 1);
}

void vStrJoinNameParts(char *name, const std::string_view parts[3]) {
    if (!name) return;
    const bool tidy[3] = {true, true, true};
    joinName(name, parts, tidy);
}

void vStrOemFieldToName(int type, const char *field, char *out) {
    if (!out) return;
    out[0] = '\0';
    if (!field) return;
    char parts[3][kStrOemFieldWidth + 1] = {};
    FieldLayout layout = fieldLayout(type);
    for (int i = 0; i < layout.count; ++i) {
        const FieldColumn &c = layout.columns[i];
        sStrCopyTrim(parts[c.part], field + c.column, c.width);
    }
    const std::string_view views[3] = {parts[0], parts[1], parts[2]};
    vStrJoinNameParts(out, views);
    vCpOemToAnsi(out, out, std::strlen(out));
}

void vStrNameToOemField(int type, const char *name, char *field) {
    if (!field) return;
    std::memset(field, ' ', kStrOemFieldWidth);
    std::string_view parts[3];
    splitName(name, parts, true);
    FieldLayout layout = fieldLayout(type);
    for (int i = 0; i < layout.count; ++i) {
        const FieldColumn &c = layout.columns[i];
        const std::string_view part = parts[c.part].substr(0, static_cast<size_t>(c.width));
        part.copy(field + c.column, part.size());
    }
    vCpAnsiToOem(field, field, kStrOemFieldWidth);
}
