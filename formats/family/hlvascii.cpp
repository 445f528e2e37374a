// The ASCII object file engine: creation, freeing, layers, keys and the small
// getters shared by both dialects and both directions.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "base/geom/geom.h"
#include "base/msg.h"
#include "base/num.h"
#include "base/str.h"
#include "formats/family/hlvascii_impl.h"

namespace {

// Kind letters in ObjectKind order (0 to 5); "O" is kHlvKindOther.
constexpr char kKindLetters[] = "LPTYNC";

// The zeroed block is what the rest of the engine relies on: null chains and readers, flags at 0
// and an endState of kHlvEndFound. Only the extent needs a value of its own, because an all-zero
// rectangle would be a real point at the origin and not an empty extent.
HlvAsciiFile *pNewEngine(const char *name) {
    auto *file = static_cast<HlvAsciiFile *>(calloc(1, sizeof(HlvAsciiFile)));
    if (!file) return nullptr;
    sStrCopyN(file->name, name ? name : "", sizeof file->name);
    vGeoRectSetEmpty(&file->extent);
    return file;
}

// The successor is fetched before the node is freed, since the link lies inside the node. A null
// chain does nothing.
void vFreeKeys(HlvAsciiKey *key) {
    while (key) {
        HlvAsciiKey *next = key->next;
        free(key->value);
        free(key);
        key = next;
    }
}

// The address of the chain's head is returned, not the head itself, so that
// vHlvAsciiFileSetHeadValue can hang the first key into an empty chain.
HlvAsciiKey **ppKeyChain(HlvAsciiFile *file, HlvAsciiLayer *layer) {
    return layer ? &layer->keys : &file->keys;
}

// How the file at path ends: its last line "[END]" (any case) within its last
// kHlvEndScanBytes bytes, and the bytes other than line ends and blanks after that line.
int iScanEnd(const char *path, int64_t *after) {
    *after = 0;
    Stream *in = pStrmOpenRead(path);
    if (!in) return kHlvEndMissing;
    const int64_t size = lStrmSize(in);
    // Only the tail is read, so the check costs the same for a huge file as for one of 64 KB. A
    // shorter file is read whole, and then n equals size.
    const int64_t n = size < kHlvEndScanBytes ? size : kHlvEndScanBytes;
    std::string tail(static_cast<size_t>(n > 0 ? n : 0), '\0');
    const bool read = n > 0 && lStrmSeek(in, size - n, 0) >= 0 && lStrmRead(in, tail.data(), n) == n;
    vStrmClose(in);
    if (!read) return kHlvEndMissing;
    // The last line that begins with "[END]"; a line starts at the file's start or
    // behind a line end.
    size_t end = std::string::npos;
    // The scan runs backward, so the first match is the last such line of the file.
    for (size_t i = tail.size(); i-- > 0;) {
        // A "[" at the very start of the tail counts only when the tail is the whole file.
        // Otherwise the byte before it was not read, and the bracket could stand in the middle of
        // a line.
        if (tail[i] != '[' || (i == 0 ? n < size : tail[i - 1] != '\n' && tail[i - 1] != '\r')) continue;
        if (iStrNCmpNoCase(tail.c_str() + i, "[END]", 5) == 0 && tail.size() - i >= 5) {
            end = i;
            break;
        }
    }
    if (end == std::string::npos) return kHlvEndMissing;
    // Whatever stands on the "[END]" line itself is passed over; counting begins behind its line
    // end. For "[END]", CR, LF, "abc" the first other byte is at offset 7 of 10, so 3 bytes are
    // reported. Blanks behind that first byte are counted too.
    size_t rest = tail.find_first_of("\r\n", end);
    if (rest == std::string::npos) return kHlvEndFound;
    rest = tail.find_first_not_of(" \t\r\n", rest);
    if (rest == std::string::npos) return kHlvEndFound;
    *after = static_cast<int64_t>(tail.size() - rest);
    return kHlvEndTail;
}

// Reads the first line and the dialect's head and index; frees the engine on failure.
// An empty file is a file without objects; a first line of neither dialect is refused
// (kHlvOpenForeign).
HlvAsciiFile *pFinishOpen(HlvAsciiFile *file, int checkEndMark, int *refusal) {
    char first[512];
    int ok = 0;
    // This reason stands for a failed open and for a head or index that could not be read; only an
    // unknown first line changes it.
    int why = kHlvOpenCannot;
    if (!file->input) {
        ok = 0;
    } else if (!boTextRdGetLine(file->input, first, sizeof first)) {
        // No first line means an empty file. It succeeds with neither dialect flag set and without
        // layers, so callers find nothing to read.
        ok = 1;
    } else if (strncmp(first, "[HEAD]", 6) == 0) {
        file->oldDialect = 1;
        ok = boHlvOldReadHeadAndIndex(file);
    } else if (strncmp(first, "[HLVFILE_ASCII]", 15) == 0) {
        file->newDialect = 1;
        ok = boHlvNewReadHeadAndIndex(file);
        // The end is looked up by path in a stream of its own, so the position of the text reader
        // is not disturbed. A memory engine passes 0 here because its name is no path.
        if (ok && checkEndMark) file->endState = iScanEnd(file->name, &file->bytesAfterEnd);
    } else {
        why = kHlvOpenForeign;
    }
    if (!ok) {
        // The engine is owned here until success, so the caller must not free it after a null
        // return. There is no output yet, hence nothing is finished or written on this way out.
        vHlvAsciiFileFree(file);
        if (refusal) *refusal = why;
        return nullptr;
    }
    return file;
}

}  // namespace

// ---- Shared helpers -----------------------------------------------------------------

int iHlvKindFromLetter(char letter) {
    if (letter == 'O') return kHlvKindOther;
    // A NUL letter is kept from strchr, which would match the terminator of the table and give 6,
    // a kind that does not exist. For "Y" the result is 3.
    const char *p = letter ? strchr(kKindLetters, letter) : nullptr;
    return p ? static_cast<int>(p - kKindLetters) : -1;
}

char cHlvLetterFromKind(int kind) {
    if (kind == kHlvKindOther) return 'O';
    return (kind >= 0 && kind <= 5) ? kKindLetters[kind] : '?';
}

// Moves the engine's one current line forward: file->line gets the text with a terminator, and
// lineValid and lineHasNul describe it. At the end of input the line becomes empty and 0 is
// returned. A size above kHlvLineSize is lowered, since neither buffer is larger.
int boHlvNextLineMax(HlvAsciiFile *file, int size) {
    if (size > kHlvLineSize) size = kHlvLineSize;
    file->lineHasNul = 0;
    // The reader hands most lines over in place, from its block; they are copied here
    // because the line stays readable across the next reads. Either way a line ends at
    // its first NUL byte, which is told apart from the line's end: a number cut by a
    // NUL must not read as a shorter one. In place, the byte after the line is its line
    // end or that NUL; a line copied into the buffer (one across the reader's blocks)
    // goes into a buffer kept zero, where bytes after the first NUL show it.
    if (!file->copyLine) file->copyLine = static_cast<char *>(calloc(1, kHlvLineSize));
    // When the zeroed buffer could not be allocated, the reader copies straight into file->line.
    // Reading goes on, but bytes behind a NUL are then looked for only in lines handed over in
    // place.
    char *buffer = file->copyLine ? file->copyLine : file->line;
    std::string_view view;
    file->lineValid = file->input ? boTextRdViewLine(file->input, buffer, size, &view) : 0;
    if (!file->lineValid) {
        file->line[0] = '\0';
        return 0;
    }
    if (view.data() != buffer) {
        file->lineHasNul = view.data()[view.size()] == '\0';
    } else if (buffer == file->copyLine) {
        // The search starts one past the terminator, which is zero in any case. If a copied line
        // held "12", a NUL and "34", the view has 2 characters, buffer[3] is "3" and the line is
        // marked.
        for (int i = static_cast<int>(view.size()) + 1; i < size && !file->lineHasNul; ++i)
            file->lineHasNul = buffer[i] != '\0';
    }
    if (view.data() != file->line) {
        std::memcpy(file->line, view.data(), view.size());
        file->line[view.size()] = '\0';
    }
    // Without this reset, the rest of a long line would still be there when a shorter one is
    // copied in, and would look like bytes behind a NUL.
    if (view.data() == file->copyLine) std::memset(file->copyLine, 0, static_cast<size_t>(size));
    return 1;
}

// Makes the reader of the layer's kind the current one and moves it to line n. Kinds 0 to 5 have
// the slot of their number, raw text layers the last one, slot 6. From here on file->input, and
// with it line numbers and positions, means this reader.
int boHlvGotoLayerLine(HlvAsciiFile *file, const HlvAsciiLayer *layer, int n) {
    const int slot = layer->kind == kHlvKindOther ? kHlvReaders - 1 : layer->kind;
    if (slot >= 0 && slot < kHlvReaders && file->headInput) {
        // Taken by reference, so a reader opened on first use stays in the table, from where
        // vHlvAsciiFileFree closes it. If it cannot be opened, the reader in use so far does the
        // move.
        TextReader *&r = file->kindInput[slot];
        if (!r) r = file->memData ? pTextRdOpenMemory(file->memData, file->memSize) : pTextRdOpen(file->name);
        if (r) file->input = r;
    }
    return file->input && boTextRdGotoLine(file->input, n);
}

int boHlvNextLine(HlvAsciiFile *file) {
    return boHlvNextLineMax(file, kHlvLineSize);
}

// Splits at the first blank: "_label My text" gives the key "_label" and the value "My text". The
// value points into line and lasts only as long as that text does; without a blank it is the empty
// text at the line's end. A key too long for its buffer is cut, but the value still starts behind
// the blank.
void vHlvSplitKey(const char *line, char *key, int keySize, const char **value) {
    const char *blank = strchr(line, ' ');
    int len = blank ? static_cast<int>(blank - line) : static_cast<int>(strlen(line));
    if (len > keySize - 1) len = keySize - 1;
    memcpy(key, line, len);
    key[len] = '\0';
    *value = blank ? blank + 1 : line + strlen(line);
}

int boHlvScanDouble(const char *text, double *value, const char **end) {
    const char *p = text;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
    // from_chars takes no leading plus, so one is skipped here. Before a second sign it is left in
    // place, which makes "+-5" fail instead of reading as -5.
    if (*p == '+' && p[1] != '-' && p[1] != '+') ++p;
    const char *stop = p + strlen(p);
    auto res = std::from_chars(p, stop, *value, std::chars_format::general);
    if (res.ec == std::errc::result_out_of_range) {
        // from_chars leaves the value alone when the text overflows; the scan gives inf.
        *value = (*p == '-') ? -HUGE_VAL : HUGE_VAL;
    } else if (res.ec != std::errc()) {
        *value = 0;
        // The end is set back to the start of the text, so a caller that loops sees that nothing
        // was consumed.
        if (end) *end = text;
        return 0;
    }
    if (end) *end = res.ptr;
    return 1;
}

// Stops at the first text that is no number and returns how many were read. The failed scan still
// writes 0 into its slot: "1 2 x" with max 3 returns 2 and leaves values[2] at 0. Numbers need no
// blank between them, so "1.5-2" gives 1.5 and -2.
int iHlvScanDoubles(const char *text, double *values, int max) {
    int n = 0;
    const char *p = text;
    while (n < max && boHlvScanDouble(p, &values[n], &p)) ++n;
    return n;
}

int32_t iHlvToInt(const char *text) {
    return iNumParseInt(text, static_cast<const char **>(nullptr));
}

HlvAsciiField *pHlvLayerAppendField(HlvAsciiLayer *layer, const char *name) {
    auto *field = static_cast<HlvAsciiField *>(calloc(1, sizeof(HlvAsciiField)));
    if (!field) return nullptr;
    sStrCopyN(field->name, name ? name : "", sizeof field->name);
    // An empty text instead of null lets a field be read before any object has given it a value.
    field->value = "";
    if (layer->lastField)
        layer->lastField->next = field;
    else
        layer->fields = field;
    layer->lastField = field;
    ++layer->fieldCount;
    return field;
}

// Only the leading valuedFields entries are reset: with 500 fields of which 3 may hold values, 3
// are touched. Whoever sets a value further back must raise valuedFields as well, or the old
// pointer survives into the next object. The texts are not freed here, as they belong to the
// engine's value text.
void vHlvLayerClearValues(HlvAsciiLayer *layer) {
    HlvAsciiField *f = layer->fields;
    for (int i = 0; f && i < layer->valuedFields; ++i, f = f->next) f->value = "";
    layer->valuedFields = 0;
}

// Adds a field on behalf of a read, within the layer's limit and the file's. Null means a limit
// was reached or memory ran out, and the caller has to do without the field. Fields added directly
// through pHlvLayerAppendField are not counted in fieldTotal.
HlvAsciiField *pHlvReadAppendField(HlvAsciiFile *file, HlvAsciiLayer *layer, const char *name,
                                   int layerMax) {
    if (layer->fieldCount >= layerMax || file->fieldTotal >= kHlvMaxFileFields) return nullptr;
    HlvAsciiField *field = pHlvLayerAppendField(layer, name);
    if (field) ++file->fieldTotal;
    return field;
}

// Matches kind and exact name, including case, and unlike pHlvAsciiFileFindLayer does not move the
// reader. That makes it usable while lines are still being read. The name must not be null.
HlvAsciiLayer *pHlvFindOrAddLayer(HlvAsciiFile *file, const char *name, int kind) {
    for (HlvAsciiLayer *l = file->layers; l; l = l->next)
        if (l->kind == kind && strcmp(l->name, name) == 0) return l;
    return pHlvAsciiFileAddLayer(file, name, kind);
}

// Grows by doubling, or to the size asked for if that is more: from 2048 a request for 5000 gives
// 5000, not 4096. The block may move, so field values that point into it must be set after the
// last call for an object. On failure the old block and its size stay valid.
int boHlvValueTextReserve(HlvAsciiFile *file, int64_t size) {
    if (size <= file->valueTextSize) return 1;
    int64_t want = file->valueTextSize ? file->valueTextSize * 2 : 2048;
    if (want < size) want = size;
    char *p = static_cast<char *>(realloc(file->valueText, static_cast<size_t>(want)));
    if (!p) return 0;
    if (!file->valueText) p[0] = '\0';
    file->valueText = p;
    file->valueTextSize = want;
    return 1;
}

bool boHlvTakeNumber(const char *&p, double &value) {
    const char *end = nullptr;
    const double v = dNumParseDbl(p, &end);
    // Read as unsigned so that bytes from 128 up count as text behind the number; as negative
    // chars they would pass for blanks.
    const auto next = static_cast<unsigned char>(*end);
    // A number must end at a blank, a control character or the end of the text, so "12abc" and
    // "12,5" are refused whole instead of being read as 12. Infinities and NaN are refused too. On
    // refusal neither p nor value has changed.
    if (end == p || !std::isfinite(v) || (next > ' ' && next != 0)) return false;
    value = v;
    p = end;
    return true;
}

// The number a key's value is (blanks around it allowed); false when it is none.
bool boHlvValueNumber(const char *text, double *value) {
    const char *p = text;
    double v = 0;
    if (!boHlvTakeNumber(p, v)) return false;
    while (*p == ' ' || *p == '\t') ++p;
    // Anything left over makes the value no number, so "12 34" is refused although its first part
    // would do.
    if (*p) return false;
    *value = v;
    return true;
}

// A key's number, or the case said and false.
bool boHlvKeyNumber(HlvAsciiFile *file, const char *key, const char *text, double *value) {
    if (boHlvValueNumber(text, value)) return true;
    vHlvLoss(file, kHlvLossValue, "%s \"%s\" is no number", key, strHlvShown(text).c_str());
    return false;
}

// Takes x, y and perhaps z from the current line. A bad x or y gives false and leaves *xyz alone,
// while a bad height costs only the height. With wantZ, "10 20" is reported as lacking its height;
// without it the same line is a plain 2D position. Text behind a good third number is ignored.
bool boHlvReadPosition(HlvAsciiFile *file, Point3d *xyz, bool wantZ) {
    const char *p = file->line;
    Point3d v{0, 0, kHv2grNoHeight};
    if (file->lineHasNul || !boHlvTakeNumber(p, v.x) || !boHlvTakeNumber(p, v.y)) return false;
    while (*p == ' ' || *p == '\t') ++p;
    if ((*p || wantZ) && !boHlvTakeNumber(p, v.z)) {
        v.z = kHv2grNoHeight;
        vHlvLoss(file, kHlvLossHeight, "the height of \"%s\" is no number", strHlvShown(file->line).c_str());
    }
    *xyz = v;
    return true;
}

void vHlvTakeAlign(HlvAsciiFile *file, const char *key, const char *value) {
    double align = 0;
    // The range is tested before the cast, because converting a double that does not fit an int is
    // undefined. A fraction such as 2.5 leaves the alignment as it was without a report; only text
    // that is no number is reported.
    if (boHlvKeyNumber(file, key, value, &align) && align == std::trunc(align) && std::fabs(align) <= 2147483647.0)
        file->align = static_cast<int>(align);
}

void vHlvTakeLabel(HlvAsciiFile *file, const char *value) {
    // The terminator needs one of the 512 bytes: a label of 511 characters fits, one of 512 is
    // reported and loses its last.
    if (strlen(value) >= sizeof file->label)
        vHlvLoss(file, kHlvLossCut, "the label is cut to %d characters", static_cast<int>(sizeof file->label) - 1);
    sStrCopyN(file->label, value, sizeof file->label);
}

std::string strHlvShown(const char *text) {
    constexpr size_t kMax = 60;
    // Control characters are escaped before the cut, so the 60 characters are counted as the log
    // will show them. With the dots the result has at most 63.
    std::string out = strMsgEscapeControls(text);
    if (out.size() > kMax) {
        out.resize(kMax);
        out += "...";
    }
    return out;
}

void vHlvLoss(HlvAsciiFile *file, int loss, const char *format, ...) {
    // Without a callback nothing is formatted, so a file full of bad values costs little when
    // nobody listens.
    if (!file->lossCallback) return;
    char text[400];
    va_list ap;
    va_start(ap, format);
    iNumVsnprintfC(text, sizeof text, format, ap);
    va_end(ap);
    const int lineNo = file->input ? iTextRdLineNo(file->input) : 0;
    file->lossCallback(file->lossUserData, loss, lineNo, text);
}

// Keeps one error only: a later one replaces the text. The line number is that of the reader in
// use, or 0 without one.
void vHlvSetError(HlvAsciiFile *file, const char *format, ...) {
    char text[400];
    va_list ap;
    va_start(ap, format);
    iNumVsnprintfC(text, sizeof text, format, ap);
    va_end(ap);
    int lineNo = file->input ? iTextRdLineNo(file->input) : 0;
    sStrPrintfN(file->errorText, sizeof file->errorText, "line %d: %s", lineNo, text);
}

// Works in one buffer because the result is never longer than the source, so out cannot overtake
// p. Both characters of a known pair are consumed together: two backslashes and an "n" become one
// backslash and an "n", not a line break. An unknown pair and a single backslash at the end stay
// as they are.
void vHlvUnescapeInPlace(char *text) {
    char *out = text;
    for (const char *p = text; *p; ++p) {
        if (*p == '\\' && p[1]) {
            char c = p[1];
            if (c == 'n' || c == 'r' || c == ';' || c == '\\') {
                *out++ = c == 'n' ? '\n' : c == 'r' ? '\r' : c;
                ++p;
                continue;
            }
        }
        *out++ = *p;
    }
    *out = '\0';
}

// ---- Opening and closing ------------------------------------------------------------

HlvAsciiFile *pHlvAsciiFileOpen(const char *path) {
    return pHlvAsciiFileOpenEx(path, nullptr);
}

HlvAsciiFile *pHlvAsciiFileOpenEx(const char *path, int *refusal) {
    // Set first so that the early returns carry a reason as well. It is not reset on success, so
    // the value means something only when null is returned.
    if (refusal) *refusal = kHlvOpenCannot;
    if (!path) return nullptr;
    HlvAsciiFile *file = pNewEngine(path);
    if (!file) return nullptr;
    // Both pointers name one reader. Freeing goes through headInput and kindInput and never
    // through input, which would close it twice.
    file->input = file->headInput = pTextRdOpen(path);
    return pFinishOpen(file, 1, refusal);
}

int iHlvAsciiFileEndState(const HlvAsciiFile *file, int64_t *bytesAfter) {
    if (bytesAfter) *bytesAfter = file ? file->bytesAfterEnd : 0;
    return file ? file->endState : kHlvEndFound;
}

void vHlvAsciiFileSetLossCallback(HlvAsciiFile *file, HlvLossCallback callback, void *userData) {
    if (!file) return;
    file->lossCallback = callback;
    file->lossUserData = userData;
}

int iHlvAsciiFileObjectLine(const HlvAsciiFile *file) {
    return file ? file->objectLine : 0;
}

HlvAsciiFile *pHlvAsciiFileOpenMemory(const void *data, int64_t size) {
    if (!data || size <= 0) return nullptr;
    HlvAsciiFile *file = pNewEngine("mem");
    if (!file) return nullptr;
    // The block is kept by address because boHlvGotoLayerLine opens further readers on it later.
    // The caller must keep it alive and unchanged until the engine is freed.
    file->memData = data;
    file->memSize = size;
    file->input = file->headInput = pTextRdOpenMemory(data, size);
    return pFinishOpen(file, 0, nullptr);
}

HlvAsciiFile *pHlvAsciiFileCreate(const char *path) {
    HlvAsciiFile *file = pNewEngine(path ? path : "ClipBoard");
    if (!file) return nullptr;
    file->newDialect = 1;
    file->output = path ? pStrmOpenWrite(path) : pStrmNewMemory();
    if (!file->output) {
        if (path) {
            char text[300];
            sStrPrintfN(text, sizeof text, "Error creating:\n%s", path);
            iMsgError(text);
        }
        free(file);
        return nullptr;
    }
    return file;
}

void vHlvAsciiFileFree(HlvAsciiFile *file) {
    if (!file) return;
    // Finishing comes first, as it still needs the layers for their extents and the open output
    // for the end of the file.
    if (file->output) boHlvAsciiFileFinish(file);
    vTextRdClose(file->headInput);
    for (TextReader *r : file->kindInput) vTextRdClose(r);
    vHlvFreeSections(file);
    vStrmClose(file->output);
    vFreeKeys(file->keys);
    HlvAsciiLayer *layer = file->layers;
    while (layer) {
        HlvAsciiLayer *next = layer->next;
        vFreeKeys(layer->keys);
        HlvAsciiField *field = layer->fields;
        while (field) {
            HlvAsciiField *nf = field->next;
            // The field's value is not freed with it: it points into valueText, which goes further
            // down, or to a constant empty text.
            free(field);
            field = nf;
        }
        free(layer->oldValues);
        free(layer);
        layer = next;
    }
    free(file->valueText);
    free(file->copyLine);
    free(file);
}

// ---- Layers, keys and head values ---------------------------------------------------

HlvAsciiLayer *pHlvAsciiFileAddLayer(HlvAsciiFile *file, const char *name, int kind) {
    if (!file) return nullptr;
    auto *layer = static_cast<HlvAsciiLayer *>(calloc(1, sizeof(HlvAsciiLayer)));
    if (!layer) return nullptr;
    sStrCopyN(layer->name, name ? name : "", sizeof layer->name);
    // Starts empty so that a layer without objects adds nothing to the file's extent; a zero
    // rectangle would pull the origin into it.
    vGeoRectSetEmpty(&layer->extent);
    layer->kind = kind;
    // Appended through the end pointer: a file of many layers must not cost a walk of
    // the chain per layer.
    if (file->lastLayer)
        file->lastLayer->next = layer;
    else
        file->layers = layer;
    file->lastLayer = layer;
    return layer;
}

// Finding a layer also moves the reader, and so changes the engine's current line; do not call it
// in the middle of another layer. A startLine of 0 means that the section has not been located,
// and the layer is then returned without a move.
HlvAsciiLayer *pHlvAsciiFileFindLayer(HlvAsciiFile *file, const char *name, int kind) {
    if (!file || !name) return nullptr;
    for (HlvAsciiLayer *l = file->layers; l; l = l->next) {
        if (l->kind != kind || strcmp(l->name, name) != 0) continue;
        if (l->startLine && file->newDialect && !boHlvGotoStart(file, l)) return nullptr;
        if (l->startLine && file->oldDialect && file->input && !boHlvGotoLayerLine(file, l, l->startLine))
            return nullptr;
        return l;
    }
    return nullptr;
}

// The index counts along the chain, that is in the order the layers were added. As with the search
// by name, a layer already located is returned only if the reader could be moved to it.
HlvAsciiLayer *pHlvAsciiFileLayerAt(HlvAsciiFile *file, int index) {
    if (!file || index < 0) return nullptr;
    HlvAsciiLayer *l = file->layers;
    while (l && index-- > 0) l = l->next;
    if (!l) return nullptr;
    if (l->startLine && file->newDialect && file->input && !boHlvGotoStart(file, l))
        return nullptr;
    if (l->startLine && file->oldDialect && !boHlvGotoLayerLine(file, l, l->startLine)) return nullptr;
    return l;
}

void vHlvAsciiLayerSetFieldName(HlvAsciiFile *file, HlvAsciiLayer *layer, int index,
                                const char *name) {
    if (!file || !layer || index < 0) return;
    // Fields can only be appended without a gap: with 3 fields, index 3 adds one, while index 4
    // runs off the chain below and does nothing.
    if (index == layer->fieldCount) {
        pHlvLayerAppendField(layer, name);
        return;
    }
    HlvAsciiField *f = layer->fields;
    while (f && index-- > 0) f = f->next;
    if (f) sStrCopyN(f->name, name ? name : "", sizeof f->name);
}

void vHlvAsciiFileSetHeadValue(HlvAsciiFile *file, HlvAsciiLayer *layer, const char *key,
                               const char *value) {
    if (!file || !key) return;
    HlvAsciiKey **chain = ppKeyChain(file, layer);
    char name[kHlvKeyNameSize];
    // The key is cut before the comparison, so that a name too long for its slot finds its stored
    // form again instead of adding a second key.
    sStrCopyN(name, key, sizeof name);
    HlvAsciiKey *found = nullptr;
    HlvAsciiKey **tail = chain;
    int count = 0;
    for (HlvAsciiKey *k = *chain; k; k = k->next) {
        if (!found && strcmp(k->name, name) == 0) found = k;
        // Ends up as the link of the last key, or the chain's head when it is empty, which is
        // where a new key is hung.
        tail = &k->next;
        ++count;
    }
    // A file read may not grow a chain without bound (each head line walks it).
    if (!found && file->input && count >= kHlvMaxReadKeys) return;
    if (!found) {
        found = static_cast<HlvAsciiKey *>(calloc(1, sizeof(HlvAsciiKey)));
        if (!found) return;
        sStrCopyN(found->name, name, sizeof found->name);
        *tail = found;
    }
    // The old text is released before the new one is copied, so value must not be the pointer that
    // sHlvAsciiFileGetHeadValue gave for this same key.
    free(found->value);
    found->value = (value && *value) ? strdup(value) : nullptr;
}

// The text belongs to the key and is valid until that key is set again or the engine is freed. An
// absent value and an unknown key both read as "".
const char *sHlvAsciiFileGetHeadValue(HlvAsciiFile *file, HlvAsciiLayer *layer,
                                      const char *key) {
    if (!file || !key) return "";
    for (HlvAsciiKey *k = *ppKeyChain(file, layer); k; k = k->next)
        if (strcmp(k->name, key) == 0) return k->value ? k->value : "";
    return "";
}

int boHlvAsciiFileGetHeadKey(HlvAsciiFile *file, HlvAsciiLayer *layer, int index,
                             const char **name, const char **value) {
    *name = "";
    *value = "";
    // For a loop that counts index up until 0 comes back. A key without a value still gives 1,
    // with an empty text.
    if (!file || index < 0) return 0;
    HlvAsciiKey *k = *ppKeyChain(file, layer);
    while (k && index-- > 0) k = k->next;
    if (!k) return 0;
    *name = k->name;
    *value = k->value ? k->value : "";
    return 1;
}

int iHlvAsciiFileKeyCount(HlvAsciiFile *file, HlvAsciiLayer *layer) {
    if (!file) return 0;
    int n = 0;
    for (HlvAsciiKey *k = *ppKeyChain(file, layer); k; k = k->next) ++n;
    return n;
}

void vHlvAsciiFileSetFileType(HlvAsciiFile *file, const char *type) {
    if (file) sStrCopyN(file->fileType, type ? type : "", sizeof file->fileType);
}

void vHlvAsciiFileSetExtent(HlvAsciiFile *file, HlvAsciiLayer *layer, const Rect2d *rect) {
    if (!file || !rect) return;
    (layer ? layer->extent : file->extent) = *rect;
}

const Rect2d *pHlvAsciiFileExtent(HlvAsciiFile *file, HlvAsciiLayer *layer) {
    if (!file) return nullptr;
    return layer ? &layer->extent : &file->extent;
}

int iHlvAsciiLayerKind(const HlvAsciiLayer *layer) {
    return layer ? layer->kind : -1;
}

const char *sHlvAsciiLayerName(const HlvAsciiLayer *layer) {
    return layer ? layer->name : "";
}

int iHlvAsciiLayerFieldCount(const HlvAsciiLayer *layer) {
    return layer ? layer->fieldCount : 0;
}

int boHlvAsciiFileGetFieldName(const HlvAsciiLayer *layer, int index, const char **name) {
    *name = "";
    if (!layer || index < 0) return 0;
    HlvAsciiField *f = layer->fields;
    while (f && index-- > 0) f = f->next;
    if (!f) return 0;
    *name = f->name;
    return 1;
}

int boHlvAsciiFileGetFieldValue(const HlvAsciiLayer *layer, int index, char *buffer,
                                int size) {
    if (buffer && size > 0) buffer[0] = '\0';
    if (!layer || index < 0) return 0;
    HlvAsciiField *f = layer->fields;
    while (f && index-- > 0) f = f->next;
    // No such field and a field with an empty value both give 0, with the buffer already emptied
    // above.
    if (!f || !f->value || !*f->value) return 0;
    sStrCopyN(buffer, f->value, size);
    return 1;
}

const char *sHlvAsciiFileName(const HlvAsciiFile *file) {
    return file ? file->name : "";
}

const char *sHlvAsciiFileType(const HlvAsciiFile *file) {
    return file ? file->fileType : "";
}

int iHlvAsciiFileVersion(const HlvAsciiFile *file) {
    return file ? file->version : 0;
}

int64_t lHlvAsciiFileInputSize(HlvAsciiFile *file) {
    return (file && file->input) ? lTextRdSize(file->input) : -1;
}

// The position is that of the reader in use. As each kind has its own reader, it can drop back
// when the caller goes on to another kind.
int64_t lHlvAsciiFileInputPos(HlvAsciiFile *file) {
    return (file && file->input) ? lTextRdTell(file->input) : -1;
}

int boHlvAsciiFileGotoLayer(HlvAsciiFile *file, HlvAsciiLayer *layer) {
    if (!file || !layer || !file->input) return 0;
    // A layer that has not been located counts as success without any move.
    if (!layer->startLine) return 1;
    if (file->newDialect) return boHlvGotoStart(file, layer);
    return boHlvGotoLayerLine(file, layer, layer->startLine);
}

std::vector<HlvAsciiLayer *> hlvAsciiLayersOfKind(HlvAsciiFile *file, int kind) {
    std::vector<HlvAsciiLayer *> out;
    if (!file || !file->headInput) return out;
    for (HlvAsciiLayer *l = file->layers; l; l = l->next) {
        if (l->kind != kind) continue;
        // Sections are claimed in chain order, which gives the first of two layers with the same
        // name the first section. The line is kept, so a second call claims nothing anew. Layers
        // still at 0 hold no objects and are left out.
        if (file->newDialect && !l->startLine) l->startLine = iHlvClaimSection(file, l);
        if (l->startLine) out.push_back(l);
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const HlvAsciiLayer *a, const HlvAsciiLayer *b) { return a->startLine < b->startLine; });
    return out;
}

int boHlvAsciiFileGetMemory(HlvAsciiFile *file, unsigned char **data, int64_t *size) {
    if (data) *data = nullptr;
    if (size) *size = 0;
    // The return value tells an engine without output from one that has written no bytes yet;
    // lHlvAsciiFileGetMemory gives 0 for both.
    if (!file || !file->output) return 0;
    unsigned char *d = nullptr;
    int64_t n = lStrmGetMemory(file->output, &d);
    if (data) *data = d;
    if (size) *size = n;
    return 1;
}

int64_t lHlvAsciiFileGetMemory(HlvAsciiFile *file, unsigned char **data) {
    int64_t size = 0;
    return boHlvAsciiFileGetMemory(file, data, &size) ? size : 0;
}

int boHlvAsciiFileWriteFailed(const HlvAsciiFile *file) {
    return file ? file->writeFailed : 0;
}

const char *sHlvAsciiFileLastError(const HlvAsciiFile *file) {
    return file ? file->errorText : "";
}

void vHlvAsciiFileClearError(HlvAsciiFile *file) {
    if (file) file->errorText[0] = '\0';
}
