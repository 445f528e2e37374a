// DGN version 7 design files (the ISFF element layout), read only: lines, line strings,
// curves, shapes, complex chains and shapes, arcs, ellipses and texts become host lines,
// polygons and texts with their symbology and database linkages as attributes.
//
// A file is a sequence of elements, each a 28-byte header and its data:
//   bytes 0-1   bits 0-5 level, bit 7 complex (a component of a complex element),
//               bits 8-14 type, bit 15 deleted; 0xFFFF marks the end of the design
//   bytes 2-3   words to follow: the element takes 4 + 2 x this many bytes
//   bytes 4-27  range (not used)
// Graphic elements go on with a display header:
//   bytes 28-29 graphic group, 30-31 attribute index (signed), 32-33 properties
//               (0x800: attribute data present, 0x8000: a closed element is a hole),
//               34-35 symbology (bits 0-2 line style, 3-7 weight, 8-15 colour)
// Complex headers (cells, complex chains and shapes, text nodes, surfaces, solids,
// B-splines) give at byte 36 the words that follow in the complex element behind word
// 18; their components follow with the complex bit set.
// The design-file header (type 9, 1536 bytes) is the first element: subunits per master
// unit at 1112, positional units per subunit at 1116, bit 0x40 of byte 1214 marks a 3D
// file, global origin x, y, z at 1240, 1248, 1256.
//
// Numbers: 16-bit words are little-endian; a 32-bit integer is two words, the high one
// first, signed; a double is a VAX D_floating value in four words, the most significant
// first. A stored point (x, y, and z in 3D files, 32-bit each) becomes value x scale -
// origin, with scale 1 / (subunits x units) and the origin divided by the same; angles
// are stored in 1/360000 degree.
//
// Files of the OLE-based version 8 begin with the bytes D0 CF (type bits 0x4F): they are
// recognised and refused.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/attrlist.h"
#include "core/context.h"

// Element types the reader takes or follows.
enum Dgn7Type {
    kDgn7CellHeader = 2,
    kDgn7Line = 3,
    kDgn7LineString = 4,
    kDgn7Shape = 6,
    kDgn7TextNode = 7,
    kDgn7DesignHeader = 9,
    kDgn7Curve = 11,
    kDgn7ComplexChain = 12,
    kDgn7ComplexShape = 14,
    kDgn7Ellipse = 15,
    kDgn7Arc = 16,
    kDgn7Text = 17,
    kDgn7Surface = 18,
    kDgn7Solid = 19,
    kDgn7BsplinePole = 21,
    kDgn7BsplineFirst = 24,
    kDgn7BsplineLast = 28,
    kDgn7OleSignature = 0x4F,  // type bits of D0 CF, the first bytes of an OLE file
};

inline constexpr int kDgn7HeaderSize = 28;         // element header
inline constexpr int kDgn7DisplayEnd = 36;         // element and display header
inline constexpr int kDgn7DesignHeaderNeed = 1264; // up to the end of the global origin
inline constexpr int kDgn7MaxVertices = 101;       // a vertex list holds at most this many
inline constexpr uint16_t kDgn7EndOfDesign = 0xFFFF;
inline constexpr uint16_t kDgn7AttributesPresent = 0x800;
inline constexpr uint16_t kDgn7Hole = 0x8000;  // properties of a closed element: a hole, not a solid

// One element as stored: its place, the fields of its first word and all its bytes.
struct Dgn7Element {
    int64_t offset = 0;
    int type = 0;
    int level = 0;
    bool complex = false;
    bool deleted = false;
    std::vector<uint8_t> bytes;  // 4 + 2 x words to follow of them
};

// An open file (the format state between open and close).
struct Dgn7Reader {
    int fd = -1;
    std::string path;
    bool is3d = false;
    double originX = 0;  // global origin, already divided by the unit factor
    double originY = 0;
    double originZ = 0;
    double scale = 1;  // 1 / unit factor; 1 while the header gives none
    bool headerSeen = false;
    Dgn7Element element;  // the element being read
};

// ---- Numbers ------------------------------------------------------------------------

inline uint16_t wDgn7Word(const uint8_t *p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
// Exchanges the halves of a little-endian 32-bit load: the file keeps the high word
// first.
int32_t iDgn7SwapWords(uint32_t littleEndian);
// The 32-bit integer at p (two words, high first).
int32_t iDgn7Int32(const uint8_t *p);
// The VAX D_floating value in the 8 bytes at vax as a double: the 64 bits word0:word1:
// word2:word3 shifted right by 3 with the bits shifted out jammed into the lowest one,
// the exponent re-biased by 894, the sign kept; a VAX exponent of 0 gives 0.
void vDgn7VaxToIeee(const uint8_t *vax, double *value);

// ---- Elements -----------------------------------------------------------------------

// Reads the element at offset (all its bytes). 1 when read; 0 at the end of the design
// (no byte left, or the end mark); -1 when the file ends inside the element (a header
// cut short, or more bytes claimed than the file holds).
int iDgn7ReadElement(const Dgn7Reader &reader, int64_t offset, Dgn7Element *element);

// What strDgn7ElementFault checks (bits).
inline constexpr int kDgn7CheckGeometry = 1;  // the fields and points of the element's type
inline constexpr int kDgn7CheckLinkages = 2;  // the attribute index and every linkage

// Why an element cannot be read as its type says, or "" when it can: shorter than its
// display header, and (as checks asks) a vertex or character count beyond what it holds
// or over 101 vertices, fields beyond its end, an attribute index or a linkage past its
// end.
std::string strDgn7ElementFault(const Dgn7Reader &reader, const Dgn7Element &element, int checks);

// Adds the current element's attributes to list (flag 1): STYLE, WEIGHT and COLOR from
// the symbology, LAYER the level, then the linkages: database user linkages give
// mscatalog and mslink (mscatalog1, mslink1 and so on for the second and later ones),
// user linkage 0x20 mslink_frame, 0x41 FILLCOLOR, 0x7D2F ASSOC_ID, and a DMRS linkage
// entitynum and mslink. Reading stops at the first linkage of another kind and at the
// element's end.
void vDgn7ReadLinkage(Dgn7Reader *reader, AttributeList *list, int level);

// Opens path for reading: a fresh reader, or null when it cannot be opened.
Dgn7Reader *pDgn7FileOpen(const char *path);
// Closes the file and frees the reader (null allowed).
void vDgn7FileFree(Dgn7Reader *reader);

// Reads the whole file into the context's collections. 0 for a version 8 file or a
// file that does not begin with a design-file header (both reported); 1 otherwise.
int boDgn7ReadFile(ConverterContext *ctx, Dgn7Reader *reader);
// Adds the attributes of the file's elements to the context's value catalogue, per
// kind; 0 (reported) for a file without a design-file header.
int boDgn7ScanFile(ConverterContext *ctx, Dgn7Reader *reader);

// ---- Format entries -----------------------------------------------------------------

int boDgn7Open(ConverterContext *ctx, const char *path, const char *mode, int flags);
int boDgn7Close(ConverterContext *ctx);
int boDgn7Read(ConverterContext *ctx);
int boDgn7ScanAttributes(ConverterContext *ctx, const char *path, int rowIndex,
                         const FormatRow *rows);
