// The DXF file's fixed structure: group lines, HEADER, CLASSES, TABLES, BLOCKS, the
// HATCH entity and OBJECTS.
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstring>

#include "base/geom/geom.h"
#include "base/num.h"
#include "formats/cadgis/dxf/dxf_write.h"

namespace {

// Builds a DXF file as text in w->buffer, which goes to the file in large blocks, and fills in
// afterwards the few values that are known only at the end. vDxfWriteHead comes first and leaves
// the ENTITIES section open, the entities follow, vDxfWriteTail closes the section and adds
// OBJECTS, and boDxfFinish empties the buffer and overwrites the place holders. The DxfWriter
// carries the shared state: the handle counter, the highest handle written and the file offsets of
// the place holders. Fixed handles link the tables, blocks and objects to each other.
std::string format(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char *fmt, ...) {
    char buf[128];
    va_list args;
    va_start(args, fmt);
    const int n = iNumVsnprintfC(buf, sizeof buf, fmt, args);
    va_end(args);
    // The length is limited to the 127 characters that fit before the terminator, in case the
    // formatted text is reported as longer than buf.
    return n < 0 ? std::string() : std::string(buf, std::min<size_t>(static_cast<size_t>(n), sizeof buf - 1));
}

// Groups collected in memory go out in blocks of this size.
constexpr size_t kFlushSize = 1 << 16;

// Moves the buffer to the file once it holds 65536 bytes. flushed grows by the same amount, so
// offset() gives the same result before and after. The result of the write is not looked at here;
// a failure stays in the stream's error flag, which boDxfFinish tests.
void flushIfFull(DxfWriter *w) {
    if (w->buffer.size() < kFlushSize) return;
    std::fwrite(w->buffer.data(), 1, w->buffer.size(), w->out);
    w->flushed += static_cast<int64_t>(w->buffer.size());
    w->buffer.clear();
}

// The file position of the next byte to be appended, whether the bytes before it are written or
// still in the buffer. It counts from the start of the file, as patch() does.
int64_t offset(const DxfWriter *w) {
    return w->flushed + static_cast<int64_t>(w->buffer.size());
}

}  // namespace

// ---- Group writers -------------------------------------------------------------------

void vDxfPut(DxfWriter *w, int code, std::string_view value) {
    // Codes below 100 are padded to three columns, so 5 becomes "  5"; longer codes such as 1071
    // keep all their digits.
    w->buffer += format("%3d", code);
    w->buffer += "\r\n";
    w->buffer += value;
    w->buffer += "\r\n";
    flushIfFull(w);
}

void vDxfPutReal(DxfWriter *w, int code, double value, int decimals) {
    vDxfPut(w, code, sNumDblToStr(value, decimals));
}

// Writes a bulge with about 15 significant digits whatever its size, because a fixed number of
// decimals would lose precision on the small bulges of flat arcs.
std::string strDxfBulge(double bulge) {
    const double magnitude = std::fabs(bulge);
    // before counts the digits left of the point, after the zeros that follow it. 12.5 has before
    // 2 and gets 13 decimals; 0.00123 has after 2 and gets 17.
    const int before = magnitude >= 1 ? static_cast<int>(std::floor(std::log10(magnitude))) + 1 : 0;
    const int after = magnitude >= 1 ? 0 : -static_cast<int>(std::floor(std::log10(magnitude))) - 1;
    // The clamp keeps at least 6 decimals for very large values and at most 24 for very small
    // ones.
    std::string text = sNumDblToStr(bulge, std::clamp(15 - before + after, 6, 24));
    // Trailing zeros say nothing ("1.0" for a half circle).
    while (text.size() > 2 && text.back() == '0' && text[text.size() - 2] != '.') text.pop_back();
    return text;
}

std::string strDxfReal(double value) {
    std::string text = format("%.9f", value);
    const size_t point = text.find('.');
    // Text without a point, such as that of an infinite value, has no decimals to cut.
    if (point == std::string::npos) return text;
    size_t end = text.size();
    while (end > point + 2 && text[end - 1] == '0') --end;
    text.resize(end);
    return text;
}

void vDxfWriteReal(DxfWriter *w, int code, double value) {
    vDxfPut(w, code, strDxfReal(value));
}

// The group code decides the column width: nine for 90 to 99 and 1071, six for the other integer
// ranges. A code outside them puts the bare word ERROR into the text in place of a group, so a new
// call needs a code that the ranges hold.
void vDxfWriteInt(DxfWriter *w, int code, int value) {
    if ((code >= 90 && code <= 99) || code == 1071) {
        vDxfPut(w, code, format("%9d", value));
    } else if ((code >= 60 && code <= 79) || (code >= 170 && code <= 179) || (code >= 270 && code <= 289) ||
               (code >= 1060 && code <= 1070)) {
        vDxfPut(w, code, format("%6d", value));
    } else {
        w->buffer += "ERROR";
    }
}

// Accepts only codes that carry strings and marks others with ERROR, as vDxfWriteInt does. An
// empty text is valid and gives an empty value line.
void vDxfWriteString(DxfWriter *w, int code, std::string_view text) {
    if ((code >= 0 && code <= 9) || code == 100 || code == 102 || (code >= 1000 && code <= 1009)) {
        vDxfPut(w, code, text);
    } else {
        w->buffer += "ERROR";
    }
}

// Handles are hexadecimal in the file but mostly decimal in this code: 31 appears as "1F" and 92
// as "5C".
std::string sDxfHandleText(int64_t handle) {
    return format("%llX", static_cast<unsigned long long>(handle));
}

// Every handle that passes through here, whether an object's own or a reference, can raise
// highestHandle, from which $HANDSEED is made. A new object's own handle must therefore be written
// this way and not with vDxfPut.
void vDxfWriteHandle(DxfWriter *w, int code, int64_t handle) {
    if (handle > w->highestHandle) w->highestHandle = handle;
    vDxfPut(w, code, sDxfHandleText(handle));
}

void vDxfPutHandle(DxfWriter *w, int64_t handle) {
    vDxfWriteHandle(w, 5, handle);
}

// Writes the groups that begin an entity; the caller goes on with the subclass marker and the data
// of its type. The handle must be newly taken from the counter, since it is written as given.
void vDxfEntityStart(DxfWriter *w, std::string_view type, int64_t handle, std::string_view layer) {
    vDxfPut(w, 0, type);
    vDxfPutHandle(w, handle);
    // 1F is 31, the handle of the *MODEL_SPACE block record in writeTables, so the entity belongs
    // to model space. The two have to change together.
    vDxfPut(w, 330, "1F");
    vDxfPut(w, 100, "AcDbEntity");
    vDxfPut(w, 8, layer);
}

// Names the owner as a reactor, in a group list that opens with "{" and must be closed by "}".
void vDxfWriteReactors(DxfWriter *w, int64_t owner) {
    vDxfWriteString(w, 102, "{ACAD_REACTORS");
    vDxfWriteHandle(w, 330, owner);
    vDxfWriteString(w, 102, "}");
}

// A point's y code is its x code plus 10, and its z code plus 20: code 16 with three coordinates
// gives groups 16, 26 and 36.
void vDxfWritePoint2d(DxfWriter *w, int code, double x, double y) {
    vDxfWriteReal(w, code, x);
    vDxfWriteReal(w, code + 10, y);
}

void vDxfWritePoint3d(DxfWriter *w, int code, double x, double y, double z) {
    vDxfWritePoint2d(w, code, x, y);
    vDxfWriteReal(w, code + 20, z);
}

// Takes the counter's present value and then advances it, whereas lDxfTakeNext advances first.
// lastTaken keeps the two from giving the same handle twice. From counter 100, with nothing taken
// yet, this returns 100 and leaves 101; lDxfTakeNext then returns 102 and leaves 102; this
// function then finds 102 used and returns 103.
int64_t lDxfTakeCurrent(DxfWriter *w) {
    if (w->counter <= w->lastTaken) w->counter = w->lastTaken + 1;
    w->lastTaken = w->counter++;
    return w->lastTaken;
}

// After lDxfTakeCurrent the counter already stands one past the last handle, so this skips one
// number. Gaps are harmless, as handles need only be unique.
int64_t lDxfTakeNext(DxfWriter *w) {
    w->lastTaken = ++w->counter;
    return w->lastTaken;
}

// ---- HEADER ----------------------------------------------------------------------------

namespace {

// The HEADER variables in order: "name code value, code value; name ...". "(empty)"
// stands for an empty value line; xmin, ymin, xmax and ymax for the extent texts; the
// value of $HANDSEED is its place holder.
const char *const kHeaderVariables =
    "$ACADVER 1 AC1014; $ACADMAINTVER 70 0; $DWGCODEPAGE 3 ANSI_1252; $INSBASE 10 0.0, 20 0.0, 30 0.0; "
    "$EXTMIN 10 xmin, 20 ymin, 30 0.0; $EXTMAX 10 xmax, 20 ymax, 30 0.0; $LIMMIN 10 0.0, 20 0.0; "
    "$LIMMAX 10 0.0, 20 0.0; $ORTHOMODE 70 0; $REGENMODE 70 1; $FILLMODE 70 1; $QTEXTMODE 70 0; "
    "$MIRRTEXT 70 1; $DRAGMODE 70 2; $LTSCALE 40 1.0; $OSMODE 70 0; $ATTMODE 70 1; $TEXTSIZE 40 0.2; "
    "$TRACEWID 40 0.05; $TEXTSTYLE 7 STANDARD; $CLAYER 8 0; $CELTYPE 6 CONTINUOUS; $CECOLOR 62 256; "
    "$CELTSCALE 40 1.0; $DELOBJ 70 1; $DISPSILH 70 0; $DIMSCALE 40 1.0; $DIMASZ 40 0.18; "
    "$DIMEXO 40 0.0625; $DIMDLI 40 0.38; $DIMRND 40 0.0; $DIMDLE 40 0.0; $DIMEXE 40 0.18; "
    "$DIMTP 40 0.0; $DIMTM 40 0.0; $DIMTXT 40 0.18; $DIMCEN 40 0.09; $DIMTSZ 40 0.0; $DIMTOL 70 0; "
    "$DIMLIM 70 0; $DIMTIH 70 1; $DIMTOH 70 1; $DIMSE1 70 0; $DIMSE2 70 0; $DIMTAD 70 0; "
    "$DIMZIN 70 0; $DIMBLK 1 (empty); $DIMASO 70 1; $DIMSHO 70 1; $DIMPOST 1 (empty); "
    "$DIMAPOST 1 (empty); $DIMALT 70 0; $DIMALTD 70 2; $DIMALTF 40 25.4; $DIMLFAC 40 1.0; "
    "$DIMTOFL 70 0; $DIMTVP 40 0.0; $DIMTIX 70 0; $DIMSOXD 70 0; $DIMSAH 70 0; $DIMBLK1 1 (empty); "
    "$DIMBLK2 1 (empty); $DIMSTYLE 2 STANDARD; $DIMCLRD 70 0; $DIMCLRE 70 0; $DIMCLRT 70 0; "
    "$DIMTFAC 40 1.0; $DIMGAP 40 0.09; $DIMJUST 70 0; $DIMSD1 70 0; $DIMSD2 70 0; $DIMTOLJ 70 1; "
    "$DIMTZIN 70 0; $DIMALTZ 70 0; $DIMALTTZ 70 0; $DIMFIT 70 3; $DIMUPT 70 0; $DIMUNIT 70 2; "
    "$DIMDEC 70 4; $DIMTDEC 70 4; $DIMALTU 70 2; $DIMALTTD 70 2; $DIMTXSTY 7 STANDARD; "
    "$DIMAUNIT 70 0; $LUNITS 70 2; $LUPREC 70 4; $SKETCHINC 40 0.1; $FILLETRAD 40 0.0; "
    "$AUNITS 70 0; $AUPREC 70 0; $MENU 1 acad; $ELEVATION 40 0.0; $PELEVATION 40 0.0; "
    "$THICKNESS 40 0.0; $LIMCHECK 70 0; $BLIPMODE 70 1; $CHAMFERA 40 0.0; $CHAMFERB 40 0.0; "
    "$CHAMFERC 40 0.0; $CHAMFERD 40 0.0; $SKPOLY 70 0; $TDCREATE 40 0.000000000; "
    "$TDUPDATE 40 0.000000000; $TDINDWG 40 0.0000000000; $TDUSRTIMER 40 0.0000000000; "
    "$USRTIMER 70 1; $ANGBASE 50 0.0; $ANGDIR 70 0; $PDMODE 70 0; $PDSIZE 40 1.0; "
    "$PLINEWID 40 0.0; $COORDS 70 0; $SPLFRAME 70 0; $SPLINETYPE 70 6; $SPLINESEGS 70 8; "
    "$ATTDIA 70 0; $ATTREQ 70 1; $HANDLING 70 1; $HANDSEED 5 seed; $SURFTAB1 70 6; "
    "$SURFTAB2 70 6; $SURFTYPE 70 6; $SURFU 70 6; $SURFV 70 6; $UCSNAME 2 (empty); "
    "$UCSORG 10 0.0, 20 0.0, 30 0.0; $UCSXDIR 10 1.0, 20 0.0, 30 0.0; $UCSYDIR 10 0.0, 20 1.0, 30 0.0; "
    "$PUCSNAME 2 (empty); $PUCSORG 10 0.0, 20 0.0, 30 0.0; $PUCSXDIR 10 1.0, 20 0.0, 30 0.0; "
    "$PUCSYDIR 10 0.0, 20 1.0, 30 0.0; $USERI1 70 0; $USERI2 70 0; $USERI3 70 0; $USERI4 70 0; "
    "$USERI5 70 0; $USERR1 40 0.0; $USERR2 40 0.0; $USERR3 40 0.0; $USERR4 40 0.0; $USERR5 40 0.0; "
    "$WORLDVIEW 70 1; $SHADEDGE 70 3; $SHADEDIF 70 70; $TILEMODE 70 1; $MAXACTVP 70 16; "
    "$PINSBASE 10 0.0, 20 0.0, 30 0.0; $PLIMCHECK 70 0; "
    "$PEXTMIN 10 1.000000E+20, 20 1.000000E+20, 30 1.000000E+20; "
    "$PEXTMAX 10 -1.000000E+20, 20 -1.000000E+20, 30 -1.000000E+20; $PLIMMIN 10 0.0, 20 0.0; "
    "$PLIMMAX 10 12.0, 20 9.0; $UNITMODE 70 0; $VISRETAIN 70 0; $PLINEGEN 70 1; $PSLTSCALE 70 0; "
    "$TREEDEPTH 70 3020; $PICKSTYLE 70 1; $CMLSTYLE 2 STANDARD; $CMLJUST 70 0; $CMLSCALE 40 1.0; "
    "$PROXYGRAPHICS 70 0; $MEASUREMENT 70 0; $INSUNITS 70 6";

// Cuts the part before the separator off text and returns it. Without a separator the whole text
// is returned and text becomes empty, which is what ends the loops in writeHeader.
std::string_view nextToken(std::string_view &text, std::string_view separator) {
    const size_t at = text.find(separator);
    std::string_view token = text.substr(0, at);
    text = at == std::string_view::npos ? std::string_view() : text.substr(at + separator.size());
    return token;
}

int toInt(std::string_view text) {
    return iNumParseInt(std::string(text).c_str(), nullptr);
}

// Unpacks kHeaderVariables on three levels: "; " between variables, the first blank after the
// name, and ", " between groups. "$LIMMIN 10 0.0, 20 0.0" becomes a group 9 with the name, then
// groups 10 and 20. A value in the list must therefore contain neither "; " nor ", ". The extent
// texts in w have to be set before this runs.
void writeHeader(DxfWriter *w) {
    vDxfWriteString(w, 0, "SECTION");
    vDxfWriteString(w, 2, "HEADER");
    std::string_view rest = kHeaderVariables;
    while (!rest.empty()) {
        std::string_view variable = nextToken(rest, "; ");
        const std::string_view name = nextToken(variable, " ");
        vDxfWriteString(w, 9, name);
        while (!variable.empty()) {
            std::string_view group = nextToken(variable, ", ");
            const int code = toInt(nextToken(group, " "));
            // Has to follow the line above, where nextToken removes the code and its blank and
            // leaves only the value in group.
            const std::string_view value = group;
            // These integers are right-aligned in six columns, the same form vDxfWriteInt gives
            // these codes.
            if (code == 62 || code == 70) {
                vDxfPut(w, code, format("%6d", toInt(value)));
            } else if (value == "(empty)") {
                vDxfPut(w, code, "");
            } else if (value == "seed") {
                // Six blanks: the room for the handle seed, filled in at the end.
                w->buffer += format("%3d", code) + "\r\n";
                // Taken between the code line and the value line, so that it points at the first
                // of the six blanks. vDxfPut writes both lines at once and would leave no moment
                // to take it.
                w->handseedOffset = offset(w);
                w->buffer += "      \r\n";
            } else if (value == "xmin" || value == "ymin" || value == "xmax" || value == "ymax") {
                vDxfPut(w, code, value == "xmin" ? w->xmin : value == "ymin" ? w->ymin : value == "xmax" ? w->xmax : w->ymax);
            } else {
                vDxfPut(w, code, value);
            }
        }
    }
    vDxfWriteString(w, 0, "ENDSEC");
}

// ---- CLASSES -----------------------------------------------------------------------------

void writeClasses(DxfWriter *w) {
    struct ClassRow {
        const char *record;
        const char *name;
        // Written as group 281: 1 for the rows that are drawing entities, LWPOLYLINE and HATCH,
        // and 0 for the objects.
        int entity;
    };
    static const ClassRow kClasses[] = {
        {"ACDBDICTIONARYWDFLT", "AcDbDictionaryWithDefault", 0},
        {"ACDBPLACEHOLDER", "AcDbPlaceHolder", 0},
        {"LAYOUT", "AcDbLayout", 0},
        {"DICTIONARYVAR", "AcDbDictionaryVar", 0},
        {"LONG_TRANSACTION", "AcDbLongTransaction", 0},
        {"LWPOLYLINE", "AcDbPolyline", 1},
        {"HATCH", "AcDbHatch", 1},
        {"XRECORD", "AcDbXrecord", 0},
    };
    vDxfWriteString(w, 0, "SECTION");
    vDxfWriteString(w, 2, "CLASSES");
    for (const ClassRow &row : kClasses) {
        vDxfWriteString(w, 0, "CLASS");
        vDxfWriteString(w, 1, row.record);
        vDxfWriteString(w, 2, row.name);
        vDxfWriteString(w, 3, "AutoCAD 2000");
        vDxfWriteInt(w, 90, 0);
        vDxfWriteInt(w, 280, 0);
        vDxfWriteInt(w, 281, row.entity);
    }
    vDxfWriteString(w, 0, "ENDSEC");
}

// ---- TABLES ------------------------------------------------------------------------------

void tableStart(DxfWriter *w, const char *name, int handle, int count) {
    vDxfWriteString(w, 0, "TABLE");
    vDxfWriteString(w, 2, name);
    vDxfWriteHandle(w, 5, handle);
    vDxfPut(w, 330, "0");
    vDxfWriteString(w, 100, "AcDbSymbolTable");
    vDxfWriteInt(w, 70, count);
}

// Opens one table entry up to its record class. table is the handle of the owning table, and
// handleCode is 5 except for DIMSTYLE.
void entryStart(DxfWriter *w, const char *type, int64_t handle, int table, const char *recordClass,
                int handleCode = 5) {
    vDxfWriteString(w, 0, type);
    vDxfWriteHandle(w, handleCode, handle);
    vDxfWriteHandle(w, 330, table);
    vDxfWriteString(w, 100, "AcDbSymbolTableRecord");
    vDxfWriteString(w, 100, recordClass);
}

void writeVport(DxfWriter *w) {
    tableStart(w, "VPORT", 8, 4);
    // 92 is the highest of the fixed handles. Handles from the counter have to lie above it to
    // stay unique.
    entryStart(w, "VPORT", 92, 8, "AcDbViewportTableRecord");
    vDxfWriteString(w, 2, "*ACTIVE");
    vDxfWriteInt(w, 70, 0);
    vDxfWritePoint2d(w, 10, 0.0, 0.0);
    vDxfWritePoint2d(w, 11, 1.0, 1.0);
    // The view centre and height come from the caller through w and are written with six decimals,
    // trailing zeros included, unlike the reals of vDxfWriteReal.
    vDxfPut(w, 12, format("%f", w->centreX));
    vDxfPut(w, 22, format("%f", w->centreY));
    vDxfWritePoint2d(w, 13, 0.0, 0.0);
    vDxfWritePoint2d(w, 14, 10.0, 10.0);
    vDxfWritePoint2d(w, 15, 10.0, 10.0);
    vDxfWritePoint3d(w, 16, 0.0, 0.0, 1.0);
    vDxfWritePoint3d(w, 17, 0.0, 0.0, 0.0);
    vDxfPut(w, 40, format("%f", w->viewHeight));
    vDxfWriteReal(w, 41, 1.72);
    vDxfWriteReal(w, 42, 50.0);
    vDxfWriteReal(w, 43, 0.0);
    vDxfWriteReal(w, 44, 0.0);
    vDxfWriteReal(w, 50, 0.0);
    vDxfWriteReal(w, 51, 0.0);
    static const int kInts[][2] = {{71, 0}, {72, 100}, {73, 1}, {74, 3}, {75, 0}, {76, 0}, {77, 0}, {78, 0}};
    for (const auto &g : kInts) vDxfWriteInt(w, g[0], g[1]);
    vDxfWriteString(w, 0, "ENDTAB");
}

void writeLtypes(DxfWriter *w) {
    struct Ltype {
        const char *name;
        int handle;
        const char *description;
        // The length of one repeat of the pattern, which is the sum of the dash lengths without
        // their signs: for DASHED 1.27 + 0.635 = 1.905. Change it together with dashes.
        double length;
        // A positive length is a dash, a negative one a gap and 0 a dot. An empty list means a
        // continuous line.
        std::vector<double> dashes;
    };
    static const Ltype kLtypes[] = {
        {"BYBLOCK", 20, "", 0.0, {}},
        {"BYLAYER", 21, "", 0.0, {}},
        {"CONTINUOUS", 22, "Solid line", 0.0, {}},
        {"DASHED", 45, "Dashed __ __ __ __ __ __ __ __ __ __ __ __ __ _", 1.905, {1.27, -0.635}},
        {"DOTTED", 46, "Dot (.5x) .....................................", 0.3175, {0.0, -0.3175}},
        {"DASHDOTTED", 47, "Dash dot (.5x) _._._._._._._._._._._._._._._.", 1.27, {0.635, -0.3175, 0.0, -0.3175}},
        {"DIVIDED", 48, "Divide (.5x) __..__..__..__..__..__..__..__.._", 1.5875,
         {0.635, -0.3175, 0.0, -0.3175, 0.0, -0.3175}},
    };
    tableStart(w, "LTYPE", 5, 5);
    for (const Ltype &l : kLtypes) {
        entryStart(w, "LTYPE", l.handle, 5, "AcDbLinetypeTableRecord");
        vDxfWriteString(w, 2, l.name);
        vDxfWriteInt(w, 70, 0);
        vDxfWriteString(w, 3, l.description);
        vDxfWriteInt(w, 72, 65);
        // The count comes from the list itself, so it matches the groups 49 written below it.
        vDxfWriteInt(w, 73, static_cast<int>(l.dashes.size()));
        vDxfWriteReal(w, 40, l.length);
        for (double d : l.dashes) {
            vDxfWriteReal(w, 49, d);
            vDxfWriteInt(w, 74, 0);
        }
    }
    vDxfWriteString(w, 0, "ENDTAB");
}

void layerEntry(DxfWriter *w, int64_t handle, std::string_view name, int color) {
    entryStart(w, "LAYER", handle, 2, "AcDbLayerTableRecord");
    vDxfWriteString(w, 2, name);
    vDxfWriteInt(w, 70, 0);
    vDxfWriteInt(w, 62, color);
    vDxfWriteString(w, 6, "CONTINUOUS");
}

// Layer "0" is written first under the fixed handle 16, then the layers in layerNames with handles
// from the counter. The names are written as they come, so the list must hold neither "0" nor a
// name twice, or the table would have two entries of that name.
void writeLayers(DxfWriter *w) {
    // One more than the names because of layer "0", and limited to 32767, the largest signed
    // 16-bit number. The limit affects only the stated count; all the names are still written.
    tableStart(w, "LAYER", 2, static_cast<int>(std::min<size_t>(w->layerNames.size() + 1, 32767)));
    layerEntry(w, 16, "0", 7);
    for (const std::string &name : w->layerNames) layerEntry(w, lDxfTakeCurrent(w), name, 2);
    vDxfWriteString(w, 0, "ENDTAB");
}

void styleEntry(DxfWriter *w, int64_t handle, const char *name, const char *font) {
    entryStart(w, "STYLE", handle, 3, "AcDbTextStyleTableRecord");
    vDxfWriteString(w, 2, name);
    vDxfWriteInt(w, 70, 0);
    vDxfWriteReal(w, 40, 0.0);
    vDxfWriteReal(w, 41, 1.0);
    vDxfWriteReal(w, 50, 0.0);
    vDxfWriteInt(w, 71, 0);
    vDxfWriteReal(w, 42, 2.5);
    vDxfWriteString(w, 3, font);
    vDxfWriteString(w, 4, "");
}

void writeStyles(DxfWriter *w) {
    tableStart(w, "STYLE", 3, 1);
    // Keeps the fixed handle 17 because the dimension style refers to it.
    styleEntry(w, 17, "STANDARD", "txt");
    styleEntry(w, lDxfTakeCurrent(w), "HALVOK", "HLV_symb.ttf");
    // Groups from 1000 up are extended data and belong to the entry just written, so they must
    // follow it directly. The 1001 names the application, which the APPID table written by
    // writeTables registers as ACAD.
    vDxfWriteString(w, 1001, "ACAD");
    vDxfWriteString(w, 1000, "Halvok Symbols");
    vDxfWriteInt(w, 1071, 2);
    vDxfWriteString(w, 0, "ENDTAB");
}

void writeDimstyle(DxfWriter *w) {
    tableStart(w, "DIMSTYLE", 10, 1);
    // The handle goes under 105 and not 5, because in this record group 5 is one of the string
    // values, written empty below.
    entryStart(w, "DIMSTYLE", 39, 10, "AcDbDimStyleTableRecord", 105);
    vDxfWriteString(w, 2, "ISO-25");
    vDxfWriteInt(w, 70, 0);
    for (int code = 3; code <= 7; ++code) vDxfWriteString(w, code, "");
    static const struct {
        int code;
        double value;
    } kReals[] = {{40, 1.0},   {41, 2.5},   {42, 0.625}, {43, 3.75},  {44, 1.25},
                  {45, 0.0},   {46, 0.0},   {47, 0.0},   {48, 0.0},   {140, 2.5},
                  {141, 2.5},  {142, 0.0},  {143, 0.03937007874016}, {144, 1.0},
                  {145, 0.0},  {146, 1.0},  {147, 0.625}};
    for (const auto &r : kReals) vDxfWriteReal(w, r.code, r.value);
    static const int kInts[][2] = {{71, 0},  {72, 0},  {73, 0},  {74, 0},  {75, 0},  {76, 0},
                                   {77, 1},  {78, 8},  {170, 0}, {171, 3}, {172, 1}, {173, 0},
                                   {174, 0}, {175, 0}, {176, 0}, {177, 0}, {178, 0}, {270, 2},
                                   {271, 2}, {272, 2}, {273, 2}, {274, 3}};
    for (const auto &g : kInts) vDxfWriteInt(w, g[0], g[1]);
    // 17 is the handle of the STANDARD text style in writeStyles.
    vDxfWriteHandle(w, 340, 17);
    // A list of its own, so that the handle in group 340 keeps its place between groups 274 and
    // 275.
    static const int kMore[][2] = {{275, 0}, {280, 0}, {281, 0}, {282, 0}, {283, 0},
                                   {284, 8}, {285, 0}, {286, 0}, {287, 3}, {288, 0}};
    for (const auto &g : kMore) vDxfWriteInt(w, g[0], g[1]);
    vDxfWriteString(w, 0, "ENDTAB");
}

// A block record's extension dictionary: six letters F as the place holder of a handle
// known only at the end; the offset of its group is returned.
int64_t blockRecord(DxfWriter *w, int handle, const char *name) {
    vDxfWriteString(w, 0, "BLOCK_RECORD");
    vDxfWriteHandle(w, 5, handle);
    vDxfWriteString(w, 102, "{ACAD_XDICTIONARY");
    const int64_t at = offset(w);
    // Written with vDxfPut so that the place holder does not count as the highest handle;
    // otherwise $HANDSEED would be derived from it. The offset above is that of the code line, so
    // boDxfFinish rewrites the whole group, code included.
    vDxfPut(w, 360, sDxfHandleText(kDxfMaxHandle));
    vDxfWriteString(w, 102, "}");
    // 1 is the handle of the BLOCK_RECORD table, which owns both records.
    vDxfWriteHandle(w, 330, 1);
    vDxfWriteString(w, 100, "AcDbSymbolTableRecord");
    vDxfWriteString(w, 100, "AcDbBlockTableRecord");
    vDxfWriteString(w, 2, name);
    return at;
}

// The layers and the second text style take handles from the counter here, before any entity does,
// so the order of these calls affects the handle numbers.
void writeTables(DxfWriter *w) {
    vDxfWriteString(w, 0, "SECTION");
    vDxfWriteString(w, 2, "TABLES");
    writeVport(w);
    writeLtypes(w);
    writeLayers(w);
    writeStyles(w);
    tableStart(w, "VIEW", 6, 0);
    vDxfWriteString(w, 0, "ENDTAB");
    tableStart(w, "UCS", 7, 0);
    vDxfWriteString(w, 0, "ENDTAB");
    tableStart(w, "APPID", 9, 1);
    entryStart(w, "APPID", 18, 9, "AcDbRegAppTableRecord");
    vDxfWriteString(w, 2, "ACAD");
    vDxfWriteInt(w, 70, 0);
    vDxfWriteString(w, 0, "ENDTAB");
    writeDimstyle(w);
    tableStart(w, "BLOCK_RECORD", 1, 2);
    // 31 and 27 are the two block records that the BLOCKS section, the layout dictionaries and the
    // entities refer to by number.
    w->modelDictOffset = blockRecord(w, 31, "*MODEL_SPACE");
    w->paperDictOffset = blockRecord(w, 27, "*PAPER_SPACE");
    vDxfWriteString(w, 0, "ENDTAB");
    vDxfWriteString(w, 0, "ENDSEC");
}

// ---- BLOCKS ------------------------------------------------------------------------------

void writeBlock(DxfWriter *w, int block, int end, int owner, const char *name, bool paper) {
    vDxfWriteString(w, 0, "BLOCK");
    vDxfWriteHandle(w, 5, block);
    vDxfWriteHandle(w, 330, owner);
    vDxfWriteString(w, 100, "AcDbEntity");
    // Group 67 with 1 marks paper space; it is left out for model space.
    if (paper) vDxfWriteInt(w, 67, 1);
    vDxfWriteString(w, 8, "0");
    vDxfWriteString(w, 100, "AcDbBlockBegin");
    vDxfWriteString(w, 2, name);
    vDxfWriteInt(w, 70, 0);
    vDxfWritePoint3d(w, 10, 0.0, 0.0, 0.0);
    vDxfWriteString(w, 3, name);
    vDxfWriteString(w, 1, "");
    vDxfWriteString(w, 0, "ENDBLK");
    vDxfWriteHandle(w, 5, end);
    vDxfWriteHandle(w, 330, owner);
    vDxfWriteString(w, 100, "AcDbEntity");
    if (paper) vDxfWriteInt(w, 67, 1);
    vDxfWriteString(w, 8, "0");
    vDxfWriteString(w, 100, "AcDbBlockEnd");
}

void writeBlocks(DxfWriter *w) {
    vDxfWriteString(w, 0, "SECTION");
    vDxfWriteString(w, 2, "BLOCKS");
    writeBlock(w, 32, 33, 31, "*MODEL_SPACE", false);
    writeBlock(w, 28, 29, 27, "*PAPER_SPACE", true);
    vDxfWriteString(w, 0, "ENDSEC");
}

// ---- OBJECTS -----------------------------------------------------------------------------

void objectStart(DxfWriter *w, const char *type, int64_t handle, int64_t owner, const char *objectClass) {
    vDxfWriteString(w, 0, type);
    vDxfWriteHandle(w, 5, handle);
    vDxfWriteReactors(w, owner);
    vDxfWriteHandle(w, 330, owner);
    vDxfWriteString(w, 100, objectClass);
}

struct Entry {
    const char *name;
    int64_t handle;
};

// Writes a dictionary's entries, a name in group 3 and then the object's handle in group 350. The
// handle may belong to an object that comes later in the section.
void entries(DxfWriter *w, std::initializer_list<Entry> list) {
    for (const Entry &e : list) {
        vDxfWriteString(w, 3, e.name);
        vDxfWriteHandle(w, 350, e.handle);
    }
}

void xrecordZeroPoint(DxfWriter *w, int64_t handle, int64_t owner) {
    objectStart(w, "XRECORD", handle, owner, "AcDbXrecord");
    vDxfWritePoint3d(w, 10, 0.0, 0.0, 0.0);
}

void xrecordInt(DxfWriter *w, int64_t handle, int64_t owner, int code, int value) {
    objectStart(w, "XRECORD", handle, owner, "AcDbXrecord");
    vDxfWriteInt(w, code, value);
}

void xrecordHandle(DxfWriter *w, int64_t handle, int64_t owner, int64_t value) {
    objectStart(w, "XRECORD", handle, owner, "AcDbXrecord");
    vDxfWriteHandle(w, 340, value);
}

void xrecordText(DxfWriter *w, int64_t handle, int64_t owner, const char *value) {
    objectStart(w, "XRECORD", handle, owner, "AcDbXrecord");
    vDxfWriteString(w, 1, value);
}

// The extension dictionary of a block record. It holds one entry, an XRECORD that points back to
// the record, and is written without the reactor list that objectStart adds.
void layoutDictionary(DxfWriter *w, int64_t handle, int owner, int64_t xrecord) {
    vDxfWriteString(w, 0, "DICTIONARY");
    vDxfWriteHandle(w, 5, handle);
    vDxfWriteHandle(w, 330, owner);
    vDxfWriteString(w, 100, "AcDbDictionary");
    vDxfWriteInt(w, 280, 1);
    vDxfWriteString(w, 3, "ACAD_LAYOUTSELFREF");
    vDxfWriteHandle(w, 360, xrecord);
}

// Numbers its objects by fixed distances from the counter as it stands after the last entity. The
// distances begin at 12 and end at 93, so they stay clear of handles already taken. The counter
// itself is not moved, so no handle may be taken from it afterwards. With the counter at 500 the
// layout dictionaries are 592 and 590, and the highest handle is 593.
void writeObjects(DxfWriter *w) {
    const int64_t n = w->counter;
    const int64_t vars = n + 57;
    // Kept for boDxfFinish, which puts these two handles in the place holders of the block
    // records. They must equal the handles given to layoutDictionary below.
    w->modelDict = n + 92;
    w->paperDict = n + 90;
    vDxfWriteString(w, 0, "SECTION");
    vDxfWriteString(w, 2, "OBJECTS");
    // The root dictionary has owner 0 and no reactors, so it is written out here and not with
    // objectStart. The objects listed in it name its handle, 12, as their owner.
    vDxfWriteString(w, 0, "DICTIONARY");
    vDxfWriteHandle(w, 5, 12);
    vDxfWriteHandle(w, 330, 0);
    vDxfWriteString(w, 100, "AcDbDictionary");
    entries(w, {{"ACAD_GROUP", 13},
                {"ACAD_LAYOUT", 26},
                {"ACAD_MLINESTYLE", 23},
                {"ACAD_PLOTSETTINGS", 25},
                {"ACAD_PLOTSTYLENAME", 14},
                {"ACDBHEADERROUNDTRIPXREC", vars},
                {"ACDBVARIABLEDICTIONARY", n + 12}});
    layoutDictionary(w, n + 92, 31, n + 93);
    layoutDictionary(w, n + 90, 27, n + 91);
    objectStart(w, "DICTIONARY", 13, 12, "AcDbDictionary");
    objectStart(w, "DICTIONARY", 26, 12, "AcDbDictionary");
    objectStart(w, "DICTIONARY", 23, 12, "AcDbDictionary");
    entries(w, {{"STANDARD", 24}});
    objectStart(w, "DICTIONARY", 25, 12, "AcDbDictionary");
    objectStart(w, "ACDBDICTIONARYWDFLT", 14, 12, "AcDbDictionary");
    vDxfWriteInt(w, 281, 1);
    entries(w, {{"Normal", 15}});
    vDxfWriteString(w, 100, "AcDbDictionaryWithDefault");
    vDxfWriteHandle(w, 340, 15);
    objectStart(w, "DICTIONARY", vars, 12, "AcDbDictionary");
    // The distances 58 to 89 occur once each, and every one is an XRECORD written further down
    // with vars as owner. A name added here needs a free distance and a record of its own.
    entries(w, {{"CEPSNTYPE", n + 67},       {"DIMSTYLEDATA", n + 71},  {"FINGERPRINTGUID", n + 68},
                {"HYPERLINKBASE", n + 60},   {"INSUNITS", n + 66},      {"LAYOUTDICT", n + 62},
                {"LWETCUNION", n + 65},      {"PLOTSETDICT", n + 63},   {"PLOTSTYLNAMDICT", n + 64},
                {"PSVPSCALE", n + 70},       {"PUCSBASE", n + 74},      {"PUCSORGBACK", n + 80},
                {"PUCSORGBOTTOM", n + 76},   {"PUCSORGFRONT", n + 79},  {"PUCSORGLEFT", n + 77},
                {"PUCSORGRIGHT", n + 78},    {"PUCSORGTOP", n + 75},    {"PUCSORTHOREF", n + 72},
                {"PUCSORTHOVIEW", n + 73},   {"STYLESHEET", n + 61},    {"TSTACKALIGN", n + 58},
                {"TSTACKSIZE", n + 59},      {"UCSBASE", n + 83},       {"UCSORGBACK", n + 89},
                {"UCSORGBOTTOM", n + 85},    {"UCSORGFRONT", n + 88},   {"UCSORGLEFT", n + 86},
                {"UCSORGRIGHT", n + 87},     {"UCSORGTOP", n + 84},     {"UCSORTHOREF", n + 81},
                {"UCSORTHOVIEW", n + 82},    {"VERSIONGUID", n + 69}});
    objectStart(w, "DICTIONARY", n + 12, 12, "AcDbDictionary");
    entries(w, {{"DIMASSOC", n + 14}, {"HIDETEXT", n + 13}});
    // These lead from the layout dictionaries back to their block records, 31 for model space and
    // 27 for paper space.
    xrecordHandle(w, n + 93, n + 92, 31);
    xrecordHandle(w, n + 91, n + 90, 27);
    objectStart(w, "MLINESTYLE", 24, 23, "AcDbMlineStyle");
    vDxfWriteString(w, 2, "STANDARD");
    vDxfWriteInt(w, 70, 0);
    vDxfWriteString(w, 3, "");
    vDxfWriteInt(w, 62, 256);
    vDxfWriteReal(w, 51, 90.0);
    vDxfWriteReal(w, 52, 90.0);
    // Announces two elements, which the loop below then writes; the count and the list have to
    // agree.
    vDxfWriteInt(w, 71, 2);
    for (double offset : {0.5, -0.5}) {
        vDxfWriteReal(w, 49, offset);
        vDxfWriteInt(w, 62, 256);
        vDxfWriteString(w, 6, "BYLAYER");
    }
    // The plot style that dictionary 14 lists as "Normal" and also names as its default.
    objectStart(w, "ACDBPLACEHOLDER", 15, 14, "AcDbPlaceHolder");
    vDxfWriteInt(w, 280, 0);
    xrecordInt(w, n + 67, vars, 90, 0);
    objectStart(w, "XRECORD", n + 71, vars, "AcDbXrecord");
    vDxfWriteString(w, 1000, "DSTYLE");
    vDxfWriteString(w, 1002, "{");
    vDxfWriteInt(w, 1070, 278);
    vDxfWriteInt(w, 70, 44);
    vDxfWriteString(w, 1002, "}");
    xrecordText(w, n + 68, vars, "{4CFDEFF2-FC0F-457A-B052-80D65F2C4925}");
    xrecordText(w, n + 60, vars, "");
    xrecordInt(w, n + 66, vars, 90, 4);
    // 26, like 25 and 14 in the two handle records below, is one of the dictionaries listed in the
    // root dictionary.
    xrecordHandle(w, n + 62, vars, 26);
    xrecordInt(w, n + 65, vars, 90, 10781);
    xrecordHandle(w, n + 63, vars, 25);
    xrecordHandle(w, n + 64, vars, 14);
    objectStart(w, "XRECORD", n + 70, vars, "AcDbXrecord");
    vDxfWriteReal(w, 40, 0.0);
    xrecordHandle(w, n + 74, vars, 0);
    // The order of the records does not matter to the links, which go by handle.
    for (int k : {80, 76, 79, 77, 78, 75}) xrecordZeroPoint(w, n + k, vars);
    xrecordHandle(w, n + 72, vars, 0);
    xrecordInt(w, n + 73, vars, 70, 0);
    xrecordText(w, n + 61, vars, "");
    xrecordInt(w, n + 58, vars, 90, 1);
    xrecordInt(w, n + 59, vars, 90, 70);
    xrecordHandle(w, n + 83, vars, 0);
    for (int k : {89, 85, 88, 86, 87, 84}) xrecordZeroPoint(w, n + k, vars);
    xrecordHandle(w, n + 81, vars, 0);
    xrecordInt(w, n + 82, vars, 70, 0);
    xrecordText(w, n + 69, vars, "{137268C2-9B0F-43F1-919B-449B85456727}");
    objectStart(w, "DICTIONARYVAR", n + 14, n + 12, "DictionaryVariables");
    vDxfWriteInt(w, 280, 0);
    vDxfWriteString(w, 1, "2");
    objectStart(w, "DICTIONARYVAR", n + 13, n + 12, "DictionaryVariables");
    vDxfWriteInt(w, 280, 0);
    vDxfWriteString(w, 1, "1");
    vDxfWriteString(w, 0, "ENDSEC");
}

// Overwrites the bytes at offset in the file.
bool patch(DxfWriter *w, int64_t at, const std::string &text) {
    // A negative offset stands for no position in the file, so it counts as a failure.
    if (at < 0) return false;
    return std::fseek(w->out, static_cast<long>(at), SEEK_SET) == 0 &&
           std::fwrite(text.data(), 1, text.size(), w->out) == text.size();
}

}  // namespace

// Writes everything before the entities and leaves the ENTITIES section open. The layer names, the
// extent texts and the view centre and height must already be in w, because they go out here and
// are not patched later.
void vDxfWriteHead(DxfWriter *w) {
    writeHeader(w);
    writeClasses(w);
    writeTables(w);
    writeBlocks(w);
    vDxfWriteString(w, 0, "SECTION");
    vDxfWriteString(w, 2, "ENTITIES");
}

// Call it after the last entity: it ends the ENTITIES section, and writeObjects derives its
// handles from the counter at this moment.
void vDxfWriteTail(DxfWriter *w) {
    vDxfWriteString(w, 0, "ENDSEC");
    writeObjects(w);
    vDxfWriteString(w, 0, "EOF");
}

// Completes the file; it must follow vDxfWriteTail, which sets the dictionary handles and raises
// the highest handle for the last time. It returns false if a patch, a seek, a flush or any
// earlier write to the stream failed. The file stays open for the caller to close.
bool boDxfFinish(DxfWriter *w) {
    // The place holders may still be in the buffer, and patch() works on the file, so the buffer
    // goes out first.
    if (!w->buffer.empty()) {
        std::fwrite(w->buffer.data(), 1, w->buffer.size(), w->out);
        w->flushed += static_cast<int64_t>(w->buffer.size());
        w->buffer.clear();
    }
    if (std::fflush(w->out) != 0) return false;
    // The new text must be exactly as long as the place holder group, or it would run into the
    // next one. Six hexadecimal digits with leading zeros ensure this for handles up to FFFFFF:
    // 592 becomes "000250".
    bool ok = patch(w, w->modelDictOffset, "360\r\n" + format("%.6llX", static_cast<unsigned long long>(w->modelDict)) + "\r\n");
    ok = ok && patch(w, w->paperDictOffset, "360\r\n" + format("%.6llX", static_cast<unsigned long long>(w->paperDict)) + "\r\n");
    // The seed is the first free handle, padded with blanks to the six columns reserved: with 593
    // as the highest it is 594, written as "   252".
    ok = ok && patch(w, w->handseedOffset, format("%6.6s", sDxfHandleText(w->highestHandle + 1).c_str()));
    // The seek comes first in the condition, so the position returns to the end of the file even
    // after a failed patch.
    ok = std::fseek(w->out, 0, SEEK_END) == 0 && ok;
    return ok && std::fflush(w->out) == 0 && !std::ferror(w->out);
}

// ---- HATCH ---------------------------------------------------------------------------------

namespace {

// One hatch style in terms of the DXF pattern groups. A line family has an angle and the offset
// from one line to the next; what counts as the spacing is the part of the offset at right angles
// to the lines.
struct Pattern {
    const char *name;  // null: SOLID
    double angle;
    // Multiplied by h when written. Angle 45 with the offset (-1, 1) puts the lines about 1.41 h
    // apart, and angle 90 with (-3, 0) puts them 3 h apart.
    double dx, dy;     // in units of h
    // With a hatch size of 10, the scale 0.4 gives h = 4, which narrows both the line spacing and
    // the distance between the dots.
    double scale;      // DOTS: h scaled
    int lines;         // NET: 2
};

// Symbol 1 and negative symbols do not get here, as vDxfWriteHatch returns before. A number
// without a case of its own, such as 11, gets plain dots.
Pattern patternOf(int symbol) {
    switch (symbol) {
    case 0: return {nullptr, 0, 0, 0, 1, 0};
    case 2: return {"LINE", 0, 0, 1, 1, 1};
    case 3: return {"LINE", 90, -1, 0, 1, 1};
    case 4: return {"LINE", 45, -1, 1, 1, 1};
    case 5: return {"LINE", 135, -1, -1, 1, 1};
    case 6: return {"NET", 0, 0, -1, 1, 2};
    case 7: return {"NET", 45, -1, 1, 1, 2};
    case 8: return {"DOTS", 45, -1, 0, 0.6, 1};
    case 9: return {"DOTS", 45, -1, 0, 0.4, 1};
    case 10: return {"DOTS", 45, -1, 0, 0.22, 1};
    case 12: return {"LINE", 0, 0, 2, 1, 1};
    case 13: return {"LINE", 90, -3, 0, 1, 1};
    case 14: return {"LINE", 45, -3, 1, 1, 1};
    case 15: return {"LINE", 135, -3, -1, 1, 1};
    case 16: return {"LINE", 0, 0, 3, 1, 1};
    case 17: return {"LINE", 90, -2, 0, 1, 1};
    case 18: return {"LINE", 45, -2, 1, 1, 1};
    case 19: return {"LINE", 135, -2, -1, 1, 1};
    case 20:
    case 22: return {"DOTS", 45, -2, 0, 1, 1};
    default: return {"DOTS", 45, -1, 0, 1, 1};
    }
}

// Writes one line family through the origin. The caller must continue with group 79, the number of
// dash items, and with the items themselves if there are any.
void patternLine(DxfWriter *w, double angle, double dx, double dy) {
    vDxfPutReal(w, 53, angle);
    vDxfPutReal(w, 43, 0);
    vDxfPutReal(w, 44, 0);
    vDxfPutReal(w, 45, dx);
    vDxfPutReal(w, 46, dy);
}

double toDegrees(double radians) {
    return radians * 180.0 / kGeoPi;
}

// Writes the boundary edge from a to b. The radius and the large-arc flag of a describe the edge,
// and b gives only the end point. If the radius is practically 0 or no arc can be made from the
// chord, the edge becomes a straight line, so the path keeps its number of edges.
void hatchEdge(DxfWriter *w, const DxfVertex &a, const DxfVertex &b) {
    Point2d centre{};
    double radius = 0, start = 0, sweep = 0;
    if (std::fabs(a.radius) > 1e-6 &&
        boGeoArcFromChord({a.x, a.y}, {b.x, b.y}, a.radius, (a.flags & kDxfVertexLargeArc) ? 1 : 0, &centre,
                          &radius, &start, &sweep)) {
        vDxfPut(w, 72, "2");
        vDxfPutReal(w, 10, centre.x);
        vDxfPutReal(w, 20, centre.y);
        vDxfPutReal(w, 40, radius);
        double from = toDegrees(start);
        double to = 0;
        const bool ccw = sweep > 0;
        if (ccw) {
            // Both angles are brought into 0 up to but not including 360. The end may be smaller
            // than the start: from 270 with a sweep of 180 the groups hold 270 and 90.
            from = std::fmod(from, 360.0);
            if (from < 0) from += 360.0;
            to = std::fmod(from + toDegrees(sweep), 360.0);
            if (to < 0) to += 360.0;
        } else {
            // A clockwise arc is stored with its angles mirrored, so the start is first brought
            // into the range above -360 up to 0 and the signs are turned at the end. Start 90 with
            // sweep -90 becomes -270 and -360, written as 270 and 360. Start 10 with sweep -90
            // becomes -350 and -440, the latter raised to -80, written as 350 and 80.
            from = std::fmod(from, 360.0);
            if (from > 0) from -= 360.0;
            to = from + toDegrees(sweep);
            while (to < -360.0) to += 360.0;
            from = -from;
            to = -to;
        }
        vDxfPutReal(w, 50, from);
        vDxfPutReal(w, 51, to);
        vDxfPut(w, 73, ccw ? "1" : "0");
    } else {
        vDxfPut(w, 72, "1");
        vDxfPutReal(w, 10, a.x);
        vDxfPutReal(w, 20, a.y);
        vDxfPutReal(w, 11, b.x);
        vDxfPutReal(w, 21, b.y);
    }
}

}  // namespace

// Writes a polygon's fill as a HATCH entity whose boundary paths are the polygon's parts. The
// groups have a fixed order, and several are counts (91, 93, 97, 78, 79, 98) that must agree with
// what follows them. Symbol 1, a negative symbol or a polygon without vertices writes nothing and
// uses up no handle.
void vDxfWriteHatch(DxfWriter *w, const DxfPolyline &p) {
    if (p.hatchSymbol == 1 || p.hatchSymbol < 0) return;
    const std::vector<DxfVertex> &v = p.vertices.vertices;
    if (v.empty()) return;
    const Pattern pattern = patternOf(p.hatchSymbol);
    const double h = p.hatchSize * pattern.scale;
    vDxfEntityStart(w, "HATCH", lDxfTakeNext(w), p.layer);
    // Without a group 62 the entity takes the colour of its layer.
    if (p.hatchColor >= 0) vDxfPut(w, 62, sNumIntToStr(p.hatchColor));
    vDxfPut(w, 100, "AcDbHatch");
    vDxfPut(w, 10, "0.0");
    vDxfPut(w, 20, "0.0");
    // The elevation of a HATCH is the z of its base point.
    if (p.height > kDxfNoHeightLimit)
        vDxfPutReal(w, 30, p.height);
    else
        vDxfPut(w, 30, "0.0");
    vDxfPut(w, 210, "0.0");
    vDxfPut(w, 220, "0.0");
    vDxfPut(w, 230, "1.0");
    vDxfPut(w, 2, pattern.name ? pattern.name : "SOLID");
    vDxfPut(w, 70, pattern.name ? "0" : "1");
    vDxfPut(w, 71, "0");
    // Paths: from the first vertex and after every part end but the last vertex.
    std::vector<size_t> starts{0};
    // Eight vertices with the flag on index 3 give the starts 0 and 4, so two paths of four
    // vertices.
    for (size_t i = 0; i + 1 < v.size(); ++i)
        if (v[i].flags & kDxfVertexPartEnd) starts.push_back(i + 1);
    vDxfPut(w, 91, sNumIntToStr(static_cast<int32_t>(starts.size())));
    for (size_t k = 0; k < starts.size(); ++k) {
        const size_t first = starts[k];
        const size_t end = k + 1 < starts.size() ? starts[k + 1] : v.size();
        // 1 marks the external path and 16 an outermost one. Neither contains the bit 2 for a
        // polyline path, so the boundary has to follow as single edges.
        vDxfPut(w, 92, k == 0 ? "1" : "16");
        // A path has as many edges as vertices, because the last vertex is joined to the first.
        vDxfPut(w, 93, sNumIntToStr(static_cast<int32_t>(end - first)));
        // For the vertices 4 to 7 the edges are 4-5, 5-6, 6-7 and 7-4.
        for (size_t i = first; i < end; ++i) hatchEdge(w, v[i], v[i + 1 < end ? i + 1 : first]);
        // One source object for each path. Its handle is read from the first vertex of the part,
        // so that vertex must carry it.
        vDxfPut(w, 97, "1");
        vDxfPut(w, 330, sDxfHandleText(v[first].ownerHandle));
    }
    vDxfPut(w, 75, "0");
    vDxfPut(w, 76, "1");
    // A solid fill has no pattern groups and goes on with the seed point.
    if (pattern.name) {
        vDxfPutReal(w, 52, pattern.angle);
        vDxfPut(w, 41, "0.5");
        vDxfPut(w, 77, "0");
        // The number of line families, which must equal the number of patternLine calls below.
        vDxfPut(w, 78, pattern.lines == 2 ? "2" : "1");
        patternLine(w, pattern.angle, pattern.dx * h, pattern.dy * h);
        if (std::strcmp(pattern.name, "DOTS") == 0) {
            // Two dash items, a dot of length 0 and a gap of h, repeat along each line, which puts
            // a dot every h.
            vDxfPut(w, 79, "2");
            vDxfPut(w, 49, "0");
            vDxfPutReal(w, 49, -h);
        } else {
            vDxfPut(w, 79, "0");
        }
        if (pattern.lines == 2) {
            // The second family of a net crosses the first at a right angle with the same spacing.
            // For symbol 6 the lines at 90 degrees move by (-h, 0); for symbol 7 those at 135
            // degrees move by (-h, -h).
            patternLine(w, pattern.angle + 90, -h, p.hatchSymbol == 6 ? 0.0 : -h);
            vDxfPut(w, 79, "0");
        }
    }
    // One seed point follows, at the origin. The blanks fill the nine columns that vDxfWriteInt
    // uses for this code.
    vDxfPut(w, 98, "        1");
    vDxfPut(w, 10, "0.0");
    vDxfPut(w, 20, "0.0");
}
