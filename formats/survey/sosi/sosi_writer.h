// The SOSI writer's state and the operations its parts share: the line output, the
// attribute lines of a group (sosi_attrs.cpp) and the writer itself (sosi_writer.cpp).
//
// Settings of a write, each from section "Cnv_Sosi" of the personal hlv2cnv.ini unless
// the environment key after it is set to a non-empty text:
//   use_otype (0; "SOSI.EXPORTVER", a version number): the version code, below;
//   export_only_xy (0; "SOSI.EXPORT2DONLY"): heights are not written;
//   export_utf8 (0; "SOSI.EXPORTUTF8"): the file is written in UTF-8;
//   enhet (0.001; "SOSI.ENHET"): the unit of the file's integers, above 0 (another
//     value is said and 0.001 used);
//   nullorigo (0; "SOSI.NULLORIGO"): origin 0 0 instead of the data's corner;
//   lineresolv (0; "SOSI.LINERESOLVE"): surfaces reference the written lines that run
//     along their boundaries (the rest of a boundary gets curves of its own);
//   undef_cosys (0), coordsys (3): "...KOORDSYS" is the system the mode text given to
//     the open names (a name of the code table, or of the options dialog: "EUR89 32",
//     "EUREF89 UTM 32", in any case); else the system a reader found ("SOSI.COSYS" in
//     the environment), else 41 with undef_cosys, else a saved coordsys, else 3. A
//     mode text that names no system is said, and so is a geographic system (50, 72,
//     84) over coordinates that are no degrees: the code labels them, nothing is
//     transformed;
//   vert_datum ("SOSI.COSYSVER"): "...VERT-DATUM", the text before the first colon;
//   productSpec_Active (0; "SOSI.PRODUCTSPEC", a product name of
//     "sosi_produktspec.ini"), productSpec_Innhold: the product specification;
//   kommnr, metode, noyaktighet, synbarhet (SOSI 3.x head), eier, produsent, and the
//     lists merknad_1.. (comment lines) and headinfo_1.. (head lines as they are).
// Environment keys alone: "SOSI.NVDB_HANDLING" (above 0: the NVDB rules),
// "SOSI.NVDB_VERSION", "SOSI.USE_LINEPOINTATTRS" (point information on line vertices,
// SOSI 3.x).
//
// Version codes: 0 (3.0), 1 (3.4), 2 (4.0), 3 (4.2), 4 (4.3), 5 (4.5), 50 (5.0), 81
// (8.1, NVDB). A version number gives: below 3.4 3.0, below 4.0 3.4, below 4.2 4.0,
// below 4.3 4.2, 8.1 8.1, else the highest of 4.3, 4.5 and 5.0 not above it. Versions
// 3.x write ".LINJE" and ".BUE"; 4.0 on ".KURVE", ".BUEP" and "...KP 1" on nodes.
// Every version writes an object's theme codes as theme lines ("..LTEMA 7001", one per
// code). Object types ("..OBJTYPE Veg") are written from 3.4 on: the object's own, else
// the theme table's name for its code; 8.1 writes the NVDB object type, else the
// object's own; 3.0 (the default) has none, and the types it cannot write are said.
// A host line whose arcs, clothoids, parts or break points make it several curves is
// said (it reads back as that many lines).
//
// The file is opened binary; every line ends in CR LF. Integers in the file are
// (world - origin) / unit rounded; heights world / unit. The direction point of a
// symbol or a turned text lies 100 file units or more away, as far as it takes for its
// whole units to keep the angle within 0.005 degrees.
//
// Attribute values: a value of several lines (an attribute the reader found more than
// once) goes out as repeated lines, a value of blanks as the keyword alone. A theme code
// that is not a number is never written as one: it is the object type of an object
// that has none (where the version has object types), else it is not written; both
// are said. An element of a compound attribute given by its own name ("PTYPE") is
// joined into the compound's line below 5.0 only when the object carries two or more of
// that compound's elements so (its values came as that compound); alone it stays
// itself.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/context.h"
#include "core/ledger.h"
#include "formats/survey/sosi/sosi_syntax.h"
#include "formats/survey/sosi/sosi_themes.h"

// A use_otype value outside the known codes: no charset and version lines, otherwise
// as 3.0 without object types.
inline constexpr int kSosiVersionUnknown = -1;

// A plane position in rounded file units: where nodes meet.
struct SosiNodeKey {
    double x;
    double y;
    bool operator==(const SosiNodeKey &o) const { return x == o.x && y == o.y; }
};
struct SosiNodeKeyHash {
    size_t operator()(const SosiNodeKey &k) const;
};

struct SosiNode {
    int32_t count = 0;       // lines and points that meet here
    bool used = false;       // its point information was written on a line vertex
    std::string pointInfo;   // "...PTEMA 4301 ...PNR 12 " of a point here (SOSI 3.x)
};

// A compound attribute of the version's set and the elements gathered for the current
// group: element index and value, in attribute order.
struct SosiGroupCollect {
    const SosiGroupDef *def;
    std::vector<std::pair<int, std::string>> values;
    size_t bare = 0;  // values that came as the element's own name ("PTYPE")
};

// A reserved head line that later layers patch: its file position and its length in
// bytes (as written, after a UTF-8 conversion).
struct SosiPatchLine {
    off_t pos = -1;
    size_t length = 0;
};

struct SosiWriterState {
    FILE *file = nullptr;
    std::string path;
    // The mode text given to the open, whole (the context keeps its first 9
    // characters, too few for "EUREF89 UTM 32").
    std::string modeText;
    bool failed = false;  // a write or seek on the file failed
    int layers = 0;       // layers written to this file, whatever the host counts

    // Fixed by the first layer.
    int version = 0;
    bool exportOnlyXy = false;
    bool exportUtf8 = false;
    double unit = 0.001;
    int32_t origoEast = 0;
    int32_t origoNorth = 0;
    std::string productSpec;
    int level = 1;
    int32_t serial = 1;
    SosiPatchLine levelLine, minLine, maxLine;
    off_t endPos = -1;     // the last ".SLUTT"
    Rect2d area{};         // union of every layer's extent, grown by 100 units

    // Per layer.
    bool nvdb = false;
    bool writeTema = false;   // theme codes from object types (see the version table)
    bool useObjType = false;
    bool linePointAttrs = false;
    bool kpMarks = false;
    bool combined = false;
    bool lineResolve = false;
    SosiThemeTable *themes = nullptr;
    std::vector<SosiGroupCollect> groupDefs;
    // The current object as the ledger places it ("line 12"), and whether its object
    // type and theme codes were counted (an object may take several groups).
    std::string place;
    bool objectCounted = false;
    std::unordered_map<SosiNodeKey, SosiNode, SosiNodeKeyHash> nodes;
};

// Opens path for writing (truncated) and makes the state with the open's mode text;
// null when it cannot be created.
SosiWriterState *pSosiWriterOpen(const char *path, const char *modeText);
// Closes the file and frees the state; 0 when a write or the close failed (a failure
// only the close found is said as the other writers say it).
int boSosiWriterClose(ConverterContext *ctx, SosiWriterState *state);

// ---- Line output --------------------------------------------------------------------

// Writes one line (ANSI text) and its CR LF, converted to UTF-8 with exportUtf8; a
// failed write sets failed. Every line of the file goes through it, whatever its
// length. The bytes written, or -1.
int iSosiPutLine(SosiWriterState &st, const std::string &line);

// ---- Attribute lines of a group (sosi_attrs.cpp) --------------------------------------

// The version's compound attributes (sets 1 to 5) into st.groupDefs.
void vSosiFillGroupDefs(SosiWriterState &st);
// Every attribute line of one group of the current object (the context's objectAttrs),
// kind 0 line, 1 point, 2 text, 3 surface: object type and theme first, then the
// attributes in order, the compound attributes, and in combined mode KVALITET from the
// standard fields.
void vSosiWriteAttributes(ConverterContext *ctx, SosiWriterState &st, int kind,
                          std::vector<std::string> &out);
// Only the object-type and theme lines.
void vSosiWriteObjType(ConverterContext *ctx, SosiWriterState &st, int kind,
                       std::vector<std::string> &out);
// The point information of the current point ("...PTEMA 4301 ...PNR 12 ").
std::string strSosiPointInfoText(ConverterContext *ctx, const SosiWriterState &st);
// The current point is written as ".SYMBOL": its object type is "RpJuridiskPunkt".
bool boSosiIsSymbolPoint(ConverterContext *ctx, SosiWriterState &st);
// Yes/no attributes (SOSI 5.0 on), by the name's last dot component.
bool boSosiIsYesNoAttr(const char *name);
// Dots in a name; 0 when it begins with a dot.
int iSosiNameDepth(const char *name);

// A text in quotes: double quotes, or apostrophes when the text holds a double quote
// and no apostrophe; with both kinds, double quotes with each one inside doubled (as
// our reader takes it back; GDAL's keeps the doubled quotes).
std::string strSosiQuote(ConverterContext *ctx, const std::string &text);
// The text on one line: each CR LF, LF or lone CR becomes a blank.
std::string strSosiOneLine(const char *text);
