// Internals shared by the ASCII object file engine's sources (common part, new-dialect
// reader, old-dialect reader, writer). Not for use outside formats/family/hlvascii*.
#pragma once

#include <cstdint>
#include <string>

#include "formats/family/hlvascii.h"

// Kind from a kind letter (C L N O P T Y), -1 for any other; and back.
int iHlvKindFromLetter(char letter);
char cHlvLetterFromKind(int kind);

// Reads the next input line into file->line (at most 9999 characters, the rest of a
// longer line skipped); 1, or 0 at the end of input (line then empty, lineValid 0).
int boHlvNextLine(HlvAsciiFile *file);
// The same with a smaller buffer limit (old dialect: 255 characters for some lines).
int boHlvNextLineMax(HlvAsciiFile *file, int size);

// A key line split at its first blank: key copied (bounded), *value behind the blank
// ("" without blank).
void vHlvSplitKey(const char *line, char *key, int keySize, const char **value);

// The standard scan of one "%lf" field without the locale: blanks skipped, a number
// (sign, digits, point, exponent, inf, nan) taken. 1 and *value, *end behind it; 0 when
// no number starts there (*end = text).
int boHlvScanDouble(const char *text, double *value, const char **end);
// Up to max "%lf" fields in a row; the number taken.
int iHlvScanDoubles(const char *text, double *values, int max);
// Leading blanks skipped, optional sign, digits; saturating 32-bit; 0 without digits.
int32_t iHlvToInt(const char *text);

// Appends a field of the layer (name cut to 255 characters).
HlvAsciiField *pHlvLayerAppendField(HlvAsciiLayer *layer, const char *name);
// New dialect: the fields that held the object's values get the empty value again.
void vHlvLayerClearValues(HlvAsciiLayer *layer);
// Appends a field found by a read, unless the layer holds layerMax fields or the file
// kHlvMaxFileFields; null then.
HlvAsciiField *pHlvReadAppendField(HlvAsciiFile *file, HlvAsciiLayer *layer, const char *name,
                                   int layerMax);
// The layer with that kind and name, created at the end when missing.
HlvAsciiLayer *pHlvFindOrAddLayer(HlvAsciiFile *file, const char *name, int kind);

// The object's value text: room for at least size bytes (grows as the format says).
int boHlvValueTextReserve(HlvAsciiFile *file, int64_t size);

// A number word of a line: dNumParseDbl at *p, a finite value followed by a blank, a
// control character or the end of the text. True and *p behind it; false (*p kept)
// otherwise: "597010,5", "nan" and "1e999" are no numbers.
bool boHlvTakeNumber(const char *&p, double &value);
// The number a key's value is (blanks around it allowed); false when it is none.
bool boHlvValueNumber(const char *text, double *value);
// The same, the case said (kHlvLossValue) when it is none.
bool boHlvKeyNumber(HlvAsciiFile *file, const char *key, const char *text, double *value);
// The position of a point or text from the current line: x and y, then z. A third word
// that is no number, or none where wantZ asks for one ("/XYZ"), gives no height
// (-99999) and is said; without wantZ two numbers are a position without height. False
// when x or y is no number.
bool boHlvReadPosition(HlvAsciiFile *file, Point3d *xyz, bool wantZ);
// The alignment of a text from a key's value (a whole number), or the case said.
void vHlvTakeAlign(HlvAsciiFile *file, const char *key, const char *value);
// The label from a key's value (511 characters kept, a longer one said).
void vHlvTakeLabel(HlvAsciiFile *file, const char *value);
// Passes a case of what the read could not take to the loss callback, with the current
// line's number.
void vHlvLoss(HlvAsciiFile *file, int loss, const char *format, ...)
    __attribute__((format(printf, 3, 4)));
// A line of the file as the log shows it: control bytes as \xNN, cut to 60 characters.
std::string strHlvShown(const char *text);

// Records an object error of the current read: "line N: " and the text.
void vHlvSetError(HlvAsciiFile *file, const char *format, ...)
    __attribute__((format(printf, 2, 3)));

// Decodes a text written with full escapes, in place: \\ \n \r \; become \ LF CR ;, any
// other pair stays as it is.
void vHlvUnescapeInPlace(char *text);

// Coordinate lines of a line or polygon after its block line (both dialects): vertices
// appended with their arc, clothoid and part-end words. Stops at a ":" or "[" line or
// the end of input, which stays in file->line. Returns the number of vertices read.
int iHlvReadCoordLines(HlvAsciiFile *file, LiLine *line, HlvReadElmCallback callback);

// Makes the reader of the layer's kind the one in use and goes to the layer's line n;
// 1 when that line was reached.
int boHlvGotoLayerLine(HlvAsciiFile *file, const HlvAsciiLayer *layer, int n);

// ---- Old dialect (hlvascii_old.cpp) -------------------------------------------------

// The head and index pass, starting after the "[HEAD]" line; 1 when a layer was found.
int boHlvOldReadHeadAndIndex(HlvAsciiFile *file);
int iHlvOldNextObject(HlvAsciiFile *file, HlvAsciiLayer *layer, int32_t *id);
int boHlvOldReadLine(HlvAsciiFile *file, HlvAsciiLayer *layer, LiLine *line,
                     HlvReadElmCallback callback);
int boHlvOldReadPoint(HlvAsciiFile *file, HlvAsciiLayer *layer, PoPoint *point);
int boHlvOldReadText(HlvAsciiFile *file, HlvAsciiLayer *layer, TeText *text);
int boHlvOldNextRawLine(HlvAsciiFile *file, HlvAsciiLayer *layer, const char **text);

// ---- New dialect (hlvascii_reader.cpp) ----------------------------------------------

// The head and index pass, starting after the "[HLVFILE_ASCII]" line; 1 when a layer
// was found. The line that ended the index stays in file->line.
int boHlvNewReadHeadAndIndex(HlvAsciiFile *file);
// Positions the input behind the layer's startLine and reads the next line; 1.
int boHlvGotoStart(HlvAsciiFile *file, HlvAsciiLayer *layer);
// The line of the layer's section (new dialect), taken for the layer: the first of its
// kind and name that no other layer took; 0 when there is none. The sections are found
// in one pass over the file, on the first call.
int iHlvClaimSection(HlvAsciiFile *file, HlvAsciiLayer *layer);
void vHlvFreeSections(HlvAsciiFile *file);
