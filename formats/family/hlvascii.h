// The ASCII object file engine: holds one ASCII object file open for reading (old
// "[HEAD]" or new "[HLVFILE_ASCII]" dialect) or for writing (always the new dialect),
// and moves host objects between it and the host geometry library one at a time.
//
// Reading: pHlvAsciiFileOpen recognises the dialect and reads the head and the index of
// layers at once (an empty file, or a head without layers, opens as a file without
// objects; a new-dialect file without its "[END]" line, or with bytes after it, opens
// with what it holds, and iHlvAsciiFileEndState says which); then, per layer, pHlvAsciiFileFindLayer and iHlvAsciiFileNextObject
// until -1. After each object the caller may fetch its fields (boHlvAsciiFileNextAttr)
// and read its geometry with the read operation of the kind returned; an object whose
// geometry is not read is passed over. The engine keeps one current line for the whole
// file, so one layer is read to its end before another is begun. A layer's objects are
// read whatever its extent line holds (extents beyond the empty-extent sentinel of
// 99999999 are real data). Counts and indices of nets and clouds are checked against
// what the file holds; a bad one fails that object's read with sHlvAsciiFileLastError.
// Numbers are read with dNumParseDbl (a decimal point, never a comma; exponents and tabs
// taken); what a read cannot take as a number (a vertex whose x or y is no number, a
// height, a key's value) is passed to the loss callback, one case at a time.
//
// Writing: pHlvAsciiFileCreate; file type, layers, field names, extents and keys; then
// boHlvAsciiFileWriteIndex; then the objects, layer by layer in layer order; then
// boHlvAsciiFileFinish (or vHlvAsciiFileFree), which writes "[END]" and fills the padded
// extent lines reserved in the head and index in place.
//
// Field values and labels: a value holding a ";" is written with a backslash before it
// (as the format always did). An object some of whose values end in a backslash, or
// whose values, label or GUID hold a line break, gets the marker line "_ESCAPED" and
// all its texts are then written with full escapes (\\, \n, \r, \;), so such values
// come back unchanged; objects without them are written exactly as before.
//
// The engine knows nothing of the converter context; the format entries drive it
// (formats/family/hlv_entries.h).
#pragma once

#include <cstdint>
#include <vector>

#include "base/geom/types.h"
#include "core/stream.h"
#include "platform/hv2gr/hv2gr.h"

// Kind of a layer of raw text lines without objects ("O").
inline constexpr int kHlvKindOther = 100;

inline constexpr int kHlvLayerNameSize = 36;     // 35 characters
inline constexpr int kHlvKeyNameSize = 256;      // 255 characters
inline constexpr int kHlvFileTypeSize = 64;      // 63 characters
inline constexpr int kHlvLabelSize = 512;        // 511 characters
inline constexpr int kHlvGuidSize = 47;          // 46 characters
inline constexpr int kHlvLineSize = 10000;       // 9999 characters
inline constexpr int kHlvPaddedExtentWidth = 70;

// Limits of what a read keeps, so that neither memory nor the work per object grows
// beyond what the file could sensibly hold: fields of one layer (no host table holds
// more), fields of the whole file, fields of one old-dialect section (each of which
// is walked for every object of the section), and distinct head keys of one chain
// (each head line looks its key up). A field or key beyond a limit is not kept.
inline constexpr int kHlvMaxLayerFields = 65536;
inline constexpr int kHlvMaxFileFields = 2 * 65536;
inline constexpr int kHlvMaxOldSectionFields = 1000;
inline constexpr int kHlvMaxReadKeys = 1000;

// Write-attribute callback: the value of field fieldIndex of the host object; nonzero
// when it gives one (a null value counts as "").
using HlvWriteAttrCallback = int (*)(void *userData, void *hostObject, int fieldIndex,
                                     const char **value);
// Element-data write callback: nonzero when the element carries data, written as
// " elmdata (" text ")".
using HlvWriteElmCallback = int (*)(void *userData, LiLine *line, LiElm *elm,
                                    const char **text);
// Element-data read callback: the text of an "elmdata" word with the vertex it belongs
// to. The engine does not look at the fourth argument after the call.
using HlvReadElmCallback = int (*)(LiLine *line, LiElm *elm, const char *text, char **out);

// What a read could not take as the file has it (the loss callback's kinds).
enum HlvLoss {
    kHlvLossVertex = 0,  // a line of a coordinate block that is no vertex: left out
    kHlvLossHeight,      // the height of a 3D vertex, point or text that is no number: none
    kHlvLossPosition,    // a point or text whose coordinates are no numbers: left out
    kHlvLossValue,       // a key's value that is no number ("_rot", "_align", "/XYH"): not taken
    kHlvLossCut,         // a label (511) or an old-dialect attribute value (29 characters): cut
};
// One case: the kind, the number of the file's line and a text for the log.
using HlvLossCallback = void (*)(void *userData, int loss, int lineNo, const char *detail);

// How a new-dialect file read from a disk ends (iHlvAsciiFileEndState).
enum HlvEndState {
    kHlvEndFound = 0,  // with its "[END]" line, nothing after it (or not checked)
    kHlvEndMissing,    // no "[END]" line among its last kHlvEndScanBytes bytes: cut short?
    kHlvEndTail,       // bytes other than line ends follow the "[END]" line
};
inline constexpr int kHlvEndScanBytes = 65536;

// Why pHlvAsciiFileOpenEx gave no engine.
enum HlvOpenRefusal {
    kHlvOpenCannot = 1,  // the file cannot be opened or memory ran out
    kHlvOpenForeign,     // its first line is neither "[HLVFILE_ASCII]" nor "[HEAD]"
};

struct HlvAsciiKey {
    HlvAsciiKey *next;
    char name[kHlvKeyNameSize];
    char *value;  // heap text, or null for an absent value (reads as "")
};

struct HlvAsciiField {
    HlvAsciiField *next;
    char name[kHlvKeyNameSize];
    const char *value;  // into the engine's value text, or an empty text
};

struct HlvAsciiLayer {
    HlvAsciiLayer *next;
    char name[kHlvLayerNameSize];
    Rect2d extent;
    HlvAsciiKey *keys;
    HlvAsciiField *fields;
    int kind;  // ObjectKind 0 to 5, or kHlvKindOther
    int startLine;
    int currentLine;
    int64_t extentLinePos;
    int sectionWritten;
    // Bookkeeping of the chains and of the raw-line reader.
    int fieldCount;
    HlvAsciiField *lastField;
    int rawStarted;
    char *oldValues;  // old dialect: one 30-byte slot per field
    // New dialect: the leading fields that may hold a value of the current object (the
    // rest are empty), so clearing and walking them costs what the values cost.
    int valuedFields;
};

// The thread that puts a file's output out while the writer goes on formatting
// (hlvascii_writer.cpp).
struct HlvWriteBehind;

// The section lines of a new-dialect file, found in one pass (hlvascii_reader.cpp).
struct HlvSectionIndex;

// Readers of a file: one for the head and index, then one per kind of layer
// (hlvascii.cpp). The layers of one kind are read in the order of their sections, so
// each reader only goes forward; with one reader for all, layers of other kinds between
// them would rewind it for every layer.
inline constexpr int kHlvReaders = 7;  // the six kinds and the layers of raw lines

struct HlvAsciiFile {
    Stream *output;
    HlvWriteBehind *writeBehind;  // writing objects into a file: null otherwise
    TextReader *input;            // reading: the reader in use (one of those below)
    TextReader *headInput;
    TextReader *kindInput[kHlvReaders];
    const void *memData;  // a reading engine over memory: the caller's block
    int64_t memSize;
    HlvSectionIndex *sections;
    char name[257];
    char fileType[kHlvFileTypeSize];
    int version;
    Rect2d extent;
    int64_t extentLinePos;
    HlvAsciiKey *keys;
    HlvAsciiLayer *layers;
    HlvAsciiLayer *lastLayer;  // the end of the layer chain, where layers are appended
    int fieldTotal;            // fields of every layer, read against kHlvMaxFileFields
    HlvReadElmCallback readElmCallback;
    HlvWriteAttrCallback writeAttrCallback;
    void *writeAttrUserData;
    HlvWriteElmCallback writeElmCallback;
    void *writeElmUserData;
    HlvAsciiField *attrCursor;
    int attrIndex;  // the cursor's field index
    int oldDialect;
    int newDialect;
    int hasHeight;
    double height;
    int is3d;
    int asPolygon;
    double rotation;
    int align;
    char label[kHlvLabelSize];
    Point3d pendingXyz;
    int polyMark;
    char line[kHlvLineSize];
    char *valueText;
    int64_t valueTextSize;
    char guid[kHlvGuidSize];
    int pendingKind;
    int pointCount;
    int triangleCount;
    int offsetForm;
    double offset[2];
    int offsetBad;  // "_OFFSET_NE" is there but no pair of numbers
    int writeFailed;
    // Reading: 1 while `line` holds a line (0 at the end of input); the object's texts
    // carry full escapes ("_ESCAPED"); a net or cloud record without a points block.
    int lineValid;
    int escaped;
    int noGeometry;
    // Writing: 1 once the index was written / the file was finished.
    int indexWritten;
    int finished;
    // The last object error of a read (line number and what was wrong); "" when none.
    char errorText[512];
    // Reading: the current line held a NUL byte (the line is cut there); how the file
    // ends and how many bytes follow its "[END]" line; the line of the current object's
    // header; the loss callback.
    int lineHasNul;
    char *copyLine;  // kHlvLineSize bytes, all zero between reads
    int endState;
    int64_t bytesAfterEnd;
    int objectLine;
    HlvLossCallback lossCallback;
    void *lossUserData;
    // Writing: text labels cut to the longest "_label" line.
    int labelsCut;
};

// ---- Opening and closing ------------------------------------------------------------

// Reading engine over a file; null when it cannot be opened or is no ASCII object file.
HlvAsciiFile *pHlvAsciiFileOpen(const char *path);
// The same; *refusal (when given) says why there is no engine (HlvOpenRefusal).
HlvAsciiFile *pHlvAsciiFileOpenEx(const char *path, int *refusal);
// HlvEndState of a file opened for reading, and the bytes after its "[END]" line.
int iHlvAsciiFileEndState(const HlvAsciiFile *file, int64_t *bytesAfter);
// Cases of what a read cannot take go to callback from now on (null: nowhere).
void vHlvAsciiFileSetLossCallback(HlvAsciiFile *file, HlvLossCallback callback, void *userData);
// The line number of the current object's header (0 before the first).
int iHlvAsciiFileObjectLine(const HlvAsciiFile *file);
// Reading engine over a caller's block (not copied; named "mem"; no end-mark check).
HlvAsciiFile *pHlvAsciiFileOpenMemory(const void *data, int64_t size);
// Writing engine: the file is created or truncated; when that fails the error box
// "Error creating:\n%s" is shown and null returned. A null path writes into memory
// (name "ClipBoard").
HlvAsciiFile *pHlvAsciiFileCreate(const char *path);
// A writing engine is finished first; then everything is closed and freed. Null allowed.
void vHlvAsciiFileFree(HlvAsciiFile *file);
// Finishes a writing engine (once): the file's extent becomes the union of its layers'
// extents, "[END]" is written, the padded extent lines are filled in and the output is
// flushed. 1 when every write of the file succeeded; 0 otherwise or without output.
int boHlvAsciiFileFinish(HlvAsciiFile *file);
// Pushes buffered output to the file; 1 when every write so far succeeded.
int boHlvAsciiFileFlush(HlvAsciiFile *file);

// ---- Layers, keys and head values ---------------------------------------------------

HlvAsciiLayer *pHlvAsciiFileAddLayer(HlvAsciiFile *file, const char *name, int kind);
// The first layer of that kind and exact name; a reading engine is positioned at its
// objects when they were found before (null when that fails).
HlvAsciiLayer *pHlvAsciiFileFindLayer(HlvAsciiFile *file, const char *name, int kind);
HlvAsciiLayer *pHlvAsciiFileLayerAt(HlvAsciiFile *file, int index);
// Replaces the name of field index; index equal to the field count appends a field.
void vHlvAsciiLayerSetFieldName(HlvAsciiFile *file, HlvAsciiLayer *layer, int index,
                                const char *name);
// Sets a layer key (a file key for a null layer); an empty or null value is absent.
void vHlvAsciiFileSetHeadValue(HlvAsciiFile *file, HlvAsciiLayer *layer, const char *key,
                               const char *value);
// The value of the first key of that name; "" when none.
const char *sHlvAsciiFileGetHeadValue(HlvAsciiFile *file, HlvAsciiLayer *layer,
                                      const char *key);
int boHlvAsciiFileGetHeadKey(HlvAsciiFile *file, HlvAsciiLayer *layer, int index,
                             const char **name, const char **value);
int iHlvAsciiFileKeyCount(HlvAsciiFile *file, HlvAsciiLayer *layer);
void vHlvAsciiFileSetFileType(HlvAsciiFile *file, const char *type);
void vHlvAsciiFileSetExtent(HlvAsciiFile *file, HlvAsciiLayer *layer, const Rect2d *rect);
const Rect2d *pHlvAsciiFileExtent(HlvAsciiFile *file, HlvAsciiLayer *layer);
int iHlvAsciiLayerKind(const HlvAsciiLayer *layer);
const char *sHlvAsciiLayerName(const HlvAsciiLayer *layer);
int iHlvAsciiLayerFieldCount(const HlvAsciiLayer *layer);
int boHlvAsciiFileGetFieldName(const HlvAsciiLayer *layer, int index, const char **name);
int boHlvAsciiFileGetFieldValue(const HlvAsciiLayer *layer, int index, char *buffer,
                                int size);
const char *sHlvAsciiFileName(const HlvAsciiFile *file);
const char *sHlvAsciiFileType(const HlvAsciiFile *file);
int iHlvAsciiFileVersion(const HlvAsciiFile *file);
int64_t lHlvAsciiFileInputSize(HlvAsciiFile *file);
int64_t lHlvAsciiFileInputPos(HlvAsciiFile *file);
int boHlvAsciiFileGotoLayer(HlvAsciiFile *file, HlvAsciiLayer *layer);
// The layers of a kind that hold objects, in the order of their sections in the file
// (every layer of a kind is read by going forward through the file once). A section is
// taken by one layer only: of two layers of one kind and name, the second reads the
// second such section, or none.
std::vector<HlvAsciiLayer *> hlvAsciiLayersOfKind(HlvAsciiFile *file, int kind);
int boHlvAsciiFileGetMemory(HlvAsciiFile *file, unsigned char **data, int64_t *size);
int64_t lHlvAsciiFileGetMemory(HlvAsciiFile *file, unsigned char **data);
int boHlvAsciiFileWriteFailed(const HlvAsciiFile *file);
// The last object error of a read ("" when none), and forgetting it.
const char *sHlvAsciiFileLastError(const HlvAsciiFile *file);
void vHlvAsciiFileClearError(HlvAsciiFile *file);

// ---- Reading objects ----------------------------------------------------------------

// Kind of the next object of the layer and its id; -1 when none is left.
int iHlvAsciiFileNextObject(HlvAsciiFile *file, HlvAsciiLayer *layer, int32_t *id);
// 1 and the next field of the current object with a non-empty value.
int boHlvAsciiFileNextAttr(HlvAsciiFile *file, HlvAsciiLayer *layer, char *name,
                           int nameSize, char *value, int valueSize);
int boHlvAsciiFileIs3d(const HlvAsciiFile *file);
int boHlvAsciiFileReadLine(HlvAsciiFile *file, HlvAsciiLayer *layer, LiLine *line);
int boHlvAsciiFileReadLineElmData(HlvAsciiFile *file, HlvAsciiLayer *layer, LiLine *line,
                                  HlvReadElmCallback callback);
int boHlvAsciiFileReadPolygon(HlvAsciiFile *file, HlvAsciiLayer *layer, YgPolygon *polygon);
int boHlvAsciiFileReadPoint(HlvAsciiFile *file, HlvAsciiLayer *layer, PoPoint *point);
int boHlvAsciiFileReadText(HlvAsciiFile *file, HlvAsciiLayer *layer, TeText *text);
int boHlvAsciiFileReadTrNet(HlvAsciiFile *file, HlvAsciiLayer *layer, TrNet *net);
int boHlvAsciiFileReadPtCloud(HlvAsciiFile *file, HlvAsciiLayer *layer, PtCloud *cloud);
// The next raw line of a layer of kind kHlvKindOther; 0 at the layer's end.
int boHlvAsciiFileNextRawLine(HlvAsciiFile *file, HlvAsciiLayer *layer, const char **text,
                              int *length);
// Loads the field values of the first object of the layer with that id; 1 found.
int boHlvAsciiFileReadObjectAttrs(HlvAsciiFile *file, HlvAsciiLayer *layer, int32_t id);

// ---- Writing ------------------------------------------------------------------------

int boHlvAsciiFileWriteIndex(HlvAsciiFile *file);
int boHlvAsciiFileWriteLine(HlvAsciiFile *file, HlvAsciiLayer *layer, LiLine *line,
                            HlvWriteAttrCallback callback, void *userData);
int boHlvAsciiFileWriteLineElmData(HlvAsciiFile *file, HlvAsciiLayer *layer, LiLine *line,
                                   HlvWriteAttrCallback callback, void *userData,
                                   HlvWriteElmCallback elmCallback, void *elmUserData);
int boHlvAsciiFileWritePolygon(HlvAsciiFile *file, HlvAsciiLayer *layer, YgPolygon *polygon,
                               HlvWriteAttrCallback callback, void *userData);
int boHlvAsciiFileWritePoint(HlvAsciiFile *file, HlvAsciiLayer *layer, PoPoint *point,
                             HlvWriteAttrCallback callback, void *userData);
int boHlvAsciiFileWriteText(HlvAsciiFile *file, HlvAsciiLayer *layer, TeText *text,
                            HlvWriteAttrCallback callback, void *userData);
int boHlvAsciiFileWriteTrNet(HlvAsciiFile *file, HlvAsciiLayer *layer, TrNet *net,
                             HlvWriteAttrCallback callback, void *userData);
int boHlvAsciiFileWritePtCloud(HlvAsciiFile *file, HlvAsciiLayer *layer, PtCloud *cloud,
                               HlvWriteAttrCallback callback, void *userData);
int boHlvAsciiFileWriteRawLine(HlvAsciiFile *file, HlvAsciiLayer *layer, const char *text,
                               int length);
