// Bounded texts, the per-thread scratch ring and the field tokenizers.
//
// Texts are 8-bit and NUL-terminated, in the ANSI code page (Windows-1252) unless a
// function says otherwise. A caller's buffer always comes with its size in bytes, the
// terminator counted; every bounded operation writes at most size-1 characters and a
// terminator, and cuts silently. Short results may instead live in the scratch ring:
// such a text stays valid until vStrScratchFree, but the ring reuses its bytes once it
// wraps, so callers copy a scratch text before making many further requests.
#pragma once

#include <cstddef>
#include <string_view>

// ---- Copy, append and fixed columns -------------------------------------------------

// Copies src until its terminator or dstSize-1 characters, then terminates. Copies
// forward byte by byte, so src may lie later inside dst's own buffer.
char *sStrCopyN(char *dst, const char *src, int dstSize);

// Appends src until the whole text holds dstSize-1 characters; always terminated. A dst
// that already holds dstSize-1 or more characters stays unchanged.
char *sStrCatN(char *dst, const char *src, int dstSize);

// printf into buf, at most size-1 characters, always terminated (longer results cut).
char *sStrPrintfN(char *buf, int size, const char *format, ...)
    __attribute__((format(printf, 3, 4)));

// printf into the calling thread's own 2048-byte buffer; the next call of the same
// thread overwrites it.
char *sStrPrintfTls(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Writes a fixed-column field: at most width characters of src, then blanks up to
// width. No terminator.
char *sStrCopyPad(char *dst, const char *src, int width);

// Reads a fixed-column field: n bytes of src (NUL-filled after an early terminator),
// a terminator at dst[n], trailing blanks cut. dst holds n+1 bytes.
char *sStrCopyTrim(char *dst, const char *src, int n);

// Cuts trailing blanks and NULs within the first len bytes and terminates behind the
// last other character, which may be buf[len] (buf holds len+1 bytes); len <= 0
// leaves buf unchanged.
char *sStrTrimRightN(char *buf, int len);

// Trailing blanks removed in place (tabs kept).
char *sStrTrimRight(char *text);

// Leading and trailing blanks and tabs removed in place; the rest moves to the start.
char *sStrTrimBlanks(char *text);

// ---- Scratch ring and heap texts ----------------------------------------------------

// len bytes in the process-wide scratch ring (32768 bytes at first; a longer request
// grows it to len+512). Null when memory runs out.
char *sStrScratchAlloc(int len);

// A copy of text (terminator included) in the scratch ring; null text counts as "".
char *sStrScratchDup(const char *text);

// Frees the calling thread's ring (current and retired buffers); the next request
// creates it again. No scratch text of this thread may be used after this call. Every
// thread has a ring of its own, freed when the thread ends.
void vStrScratchFree();

// *heapText becomes a heap copy of src; the block is reallocated only when src is
// longer than the text held. A null or empty src frees the text (result null).
char *sStrHeapAssign(char **heapText, const char *src);

// *heapText becomes its old text followed by src; a null src leaves it unchanged.
char *sStrHeapAppend(char **heapText, const char *src);

// Frees *heapText and sets it to null; heapText itself may be null.
void vStrHeapFree(char **heapText);

// Frees a malloc'd block and sets the variable to null; pointer itself may be null.
void vMemFreeNull(void **pointer);
template <class T>
inline void vMemFreeNull(T **pointer) {
    void *p = pointer ? static_cast<void *>(*pointer) : nullptr;
    vMemFreeNull(pointer ? &p : nullptr);
    if (pointer) *pointer = nullptr;
}

// text, or "" for null.
const char *sStrOrEmpty(const char *text);

// ---- Comparison and search (Windows-1252 case folding, never the process locale) ---

// -1, 0 or 1.
int iStrCmpNoCase(const char *a, const char *b);

// The same over the first n characters of both texts.
int iStrNCmpNoCase(const char *a, const char *b, int n);

// First position of sub inside text ignoring case, or null.
const char *sStrFindNoCase(const char *text, const char *sub);

// ---- Fields and tokens --------------------------------------------------------------

// Next sep-separated field into out (quoted fields keep separators inside). The cursor
// moves behind the field; it becomes null when the end of the text has been seen. A
// null cursor gives an empty out.
char *sStrNextField(char *out, int outSize, const char **cursor, char sep);
inline char *sStrNextField(char *out, int outSize, char **cursor, char sep) {
    return sStrNextField(out, outSize, const_cast<const char **>(cursor), sep);
}

// The same field as a view into the text: no copy, and never cut. A null cursor gives
// an empty view.
std::string_view svStrNextField(const char **cursor, char sep);

// The unquoted half of sStrNextField.
char *sStrNextPlainField(char *out, int outSize, const char **cursor, char sep);
inline char *sStrNextPlainField(char *out, int outSize, char **cursor, char sep) {
    return sStrNextPlainField(out, outSize, const_cast<const char **>(cursor), sep);
}

// sStrNextField into a static 2000-byte buffer.
char *sStrNextFieldStatic(const char **cursor, char sep);
inline char *sStrNextFieldStatic(char **cursor, char sep) {
    return sStrNextFieldStatic(const_cast<const char **>(cursor), sep);
}

// 1 and out = field number index (from 0); 0 and out empty when the text has fewer
// fields or index is negative.
int boStrGetField(const char *text, char sep, int index, char *out, int outSize);

// Field number index (at most 1999 characters) in the scratch ring; "" when absent.
char *sStrGetField(const char *text, char sep, int index);

// 1 and *index = number of the first field equal to value (case-sensitive); 0 and
// *index = 0 when none.
int boStrFindField(const char *text, char sep, const char *value, int *index);

// Next word of text into out: bytes 1 to 32 separate words; a word that opens with a
// double quote runs to the closing quote (quotes not copied). *rest is set behind the
// word; a null text gives an empty word and a null rest.
char *sStrNextWord(const char *text, const char **rest, char *out, int outSize);

// Next blank-separated key:value token of *cursor, cut in place inside the caller's
// text. Bytes 1 to 32 before the token are skipped; the token ends at such a byte
// outside double quotes and parentheses (backslash-quote and backslash-backslash are
// passed over as pairs). Returns the key, or null at the end; *value is the value
// after the first sep, without one pair of enclosing quotes and with those two escapes
// read, or null for a token without sep (value may be null when no value is wanted:
// the token is then not cut at sep). *cursor becomes null at the end of the text.
char *sStrNextKeyValue(char **cursor, char **value);
char *sStrNextKeyValueSep(char **cursor, char **value, char sep);

// "name(inner)": cuts text to "name" in place and returns "inner"; null when there is
// no '(' or the text does not end in ')'.
char *sStrSplitParens(char *text);

// Append one token (" key:value") to a text being built in a buffer. *cursor points
// into that terminated text (its start or any later position); the token goes at the
// text's end, after a blank when the text from *cursor on is not empty, and *cursor is
// left on the token written. *room is the number of free bytes from the text's end
// (terminator counted); nothing is written when the token would not fit or room is
// below strlen(key)+strlen(value)+8. Returns the number of bytes written.
int iStrAppendKeyValue(char **cursor, int *room, const char *key, const char *value);
int iStrAppendKeyValueInt(char **cursor, int *room, const char *key, int value);
int iStrAppendKeyValueDbl(char **cursor, int *room, const char *key, double value,
                          int decimals);

// ---- Code-page conversion -----------------------------------------------------------

// Bytes the UTF-8 form needs (terminator included); out receives it when outSize is at
// least that, else out is left empty (when outSize > 0).
int iStrAnsiToUtf8(const char *ansiText, char *out, int outSize);

// Bytes the ANSI form needs (terminator included); out receives it when outSize is at
// least that, else out is left empty (when outSize > 0).
int iStrUtf8ToAnsi(const char *utf8Text, char *out, int outSize);

// The ANSI / UTF-8 form in the scratch ring; the input itself when memory runs short.
const char *sStrUtf8ToAnsi(const char *utf8Text);
const char *sStrAnsiToUtf8(const char *ansiText);

// ---- Dotted point names and the 20-byte OEM name field ------------------------------

// Capacity of a dotted name buffer: 99 characters and the terminator.
inline constexpr int kStrNameSize = 100;
// Width of the OEM name field of the point records.
inline constexpr int kStrOemFieldWidth = 20;

// Part 0, 1 or 2 of a dotted name (counted from the end), trailing blanks cut, in the
// scratch ring; "" when the name has too few dots for that part.
char *sStrNamePart(const char *name, int part);

// The three parts as sStrNamePart gives them, as views into name (null: all empty).
void vStrNameParts(const char *name, std::string_view parts[3]);

// Replaces one part of the dotted name (buffer of kStrNameSize bytes); blanks and dots
// in newText become '_'.
void vStrSetNamePart(char *name, int part, const char *newText);

// The dotted name of three parts into name (kStrNameSize bytes): blanks and dots in
// the parts become '_', part 0 when it is not empty and part 1 when either is are
// followed by a dot, and the name is cut to 99 characters. When it fits, the name that
// vStrSetNamePart makes when each part is set in turn on an empty name.
void vStrJoinNameParts(char *name, const std::string_view parts[3]);

// Reads a 20-byte OEM field laid out by type into a dotted ANSI name (kStrNameSize).
void vStrOemFieldToName(int type, const char *field, char *out);

// Writes a dotted ANSI name into a 20-byte OEM field laid out by type (no terminator).
void vStrNameToOemField(int type, const char *name, char *field);
