// Oracle Spatial bulk-loader export. Each non-empty kind of host objects becomes one
// table, written as two text files beside the chosen path: a SQL*Loader control file
// with the data inline (".ctl") and an SQL script (".sql") that creates the table with
// an MDSYS.SDO_GEOMETRY column "GEOM", registers its spatial metadata and builds its
// spatial index. Files and tables are named after the chosen file's title with the
// kind's suffix: _line, _poly, _point, _text. Nothing connects to a database.
//
// Control-file records: SQL*Loader joins every physical line that begins with "#" to the
// line before it, without the "#" (CONTINUEIF NEXT(1:1) = '#'); fields end at "|"; the
// two varrays of a line or polygon (SDO_ELEM_INFO, SDO_ORDINATES) end at "|/". Every
// record's first line begins with a blank, so that no record starts with "#".
//
// Lines end with CR LF, as in every text file the module writes. SQL*Loader on Linux
// keeps a CR as data: there, both files want their line ends converted before loading.
//
// Table and column names are plain identifiers (letters, digits and "_", beginning with
// a letter), string literals double their quotes, and values hold no "|" and no line
// end: nothing taken from the host's names or values can end a statement, a field or a
// record early.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/context.h"
#include "platform/win/win32.h"
#include "platform/hv2gr/hv2gr.h"

// ---- Settings ("Cnv_SDO_Export" of hlv2cnv.ini, read at every write) -------------------

struct SdoSettings {
    int useX = 0;     // 1: x, y and z per vertex, the 3D geometry types, a Z dimension
    int addExit = 0;  // 1: the script ends with "EXIT;"
    std::string srid;  // "" (a null SRID) or a whole number
};

// The settings of the context's hlv2cnv.ini. 0 when the SRID is neither empty nor a
// whole number of at most 19 characters (blanks around it are dropped); why then says so.
int boSdoReadSettings(ConverterContext *ctx, SdoSettings *settings, std::string *why);

// ---- Geometry --------------------------------------------------------------------------

// An MDSYS.SDO_GEOMETRY of a line or polygon: the geometry type, the element triplets
// (offset of the element's first ordinate counted from 1, element type,
// interpretation) and the ordinates (x, y or x, y, z per vertex). degenerate: a part
// has fewer vertices than its element needs (two for a line, four with the closing
// one for a ring), which Oracle refuses.
struct SdoGeometry {
    int gtype = 0;
    std::vector<int64_t> elemInfo;
    std::vector<double> ordinates;
    bool degenerate = false;
};

// The geometry of a host line or polygon, read without changing the object.
//
// An object of the polygon table is a polygon: each part a ring, the first ring an
// exterior one (1003, or 1005 when it mixes straight segments and arcs), a later ring
// turning the other way an interior one (2003 / 2005), one turning the same way another
// exterior (the type then 2007 / 3007, else 2003 / 3003). Exterior rings are written
// counter-clockwise, interior ones clockwise, and every ring ends with exactly one
// closing point: a last vertex within 0.0001 (in x and y) of the ring's first is that
// first point. An object of the line table is a line, closed or not: one element per
// part, type 2 (or 4 when it mixes straight segments and arcs), the geometry type 2006 /
// 3006 when the object has an element of type 97, else 2002 / 3002. An open part's last
// element adds nothing; a line the library reports as closed goes back to its first
// vertex.
//
// Segments: straight elements (types 0, 4 and 98: a clothoid goes as its chord, a break
// point ends no part) give their end point; an arc (type 1 by radius, its middle point at
// half its length; type 2 through its type-3 middle, which is not walked again) gives its
// middle and its end point, interpretation 2. An arc shorter than 0.03, or one the
// library cannot describe, is written as straight (a three-point arc that is no circle
// through its middle). A compound element (4, 1005, 2005) holds one subelement (type 2)
// per run of straight segments or of arcs, each starting at the last vertex of the run
// before, and says their count.
//
// With useZ every vertex has a z: the element's, 0 when it has no height.
void vSdoEncodeGeometry(const LiLine *object, int useZ, int polygon, SdoGeometry *geometry);

// 1 when every element point of the object has a finite x and y.
int boSdoLineIsFinite(const LiLine *object);

// ---- Names -----------------------------------------------------------------------------

// Column names hold at most this many characters.
inline constexpr size_t kSdoColumnMax = 59;

// The column name of a host field name, and why it was changed: "" when it was not,
// else " (Reserved word)" or " (Invalid character(s))". "-" and "." become "_", the
// Windows-1252 letters \xC5 and \xC6 "A", \xD8 "O", \xE5 and \xE6 "a", \xF8 "o"; the name
// "S_FCODE" becomes "FCODE"; every other character but A-Z, a-z, 0-9 and "_" becomes "_"
// and a name that does not begin with a letter gets "S" in front; at most 59
// characters; a reserved word of Oracle's (ignoring case) gets "_" appended.
std::string strSdoColumnName(const std::string &field, std::string *reason);

// The table name of a file title and a suffix: the title's letters replaced as in column
// names, every other character but letters, digits and "_" made "_", "S" in front when
// it does not begin with a letter, cut so that the suffix stays whole within 99
// characters, and in capitals. changed (may be null) is set when more than capitals
// changed.
std::string strSdoTableName(const std::string &title, const std::string &suffix, bool *changed);

// ---- Tables --------------------------------------------------------------------------

// One kind of host objects to write as a table.
struct SdoTable {
    int kind;            // kKindLine, kKindPolygon, kKindPoint or kKindText
    const char *suffix;  // of the files and the table: "_line", "_poly", "_point", "_text"
    void *collection;
};

// The path of one file of a table: the folder of path ("/" joins; none for a path
// without a folder), path's title, the suffix, "." and ext. 0 when it does not fit
// kPathSize-1 characters (out is then not usable).
int boSdoFilePath(const std::string &path, const char *suffix, const char *ext, std::string *out);

// Writes the table's control file and script beside path: 1; 0 after saying why. Lines
// and polygons too small for their element (fewer than two vertices, fewer than three
// corners) are left out and counted into *tooSmall (may be null) for the write's one
// message, as the Shape writer skips them; objects with a coordinate that is no finite
// number are said and left out, the rest is written, and the result is 0. *stop is set
// when the files could not be made or written: the write ends there.
int iSdoWriteTable(ConverterContext *ctx, const std::string &path, const SdoSettings &settings,
                   const SdoTable &table, bool *stop, int *tooSmall = nullptr);

// ---- Format entries ----------------------------------------------------------------------

int boSdoOpen(ConverterContext *ctx, const char *path, const char *mode, int flags);
int boSdoClose(ConverterContext *ctx);
int boSdoWrite(ConverterContext *ctx, LiLines *lines, PoPoints *points, TeTexts *texts,
               YgPolygons *polygons, TrNets *trNets, PtClouds *ptClouds);

// The export options dialog "EXPOPT_SDO" (section "Cnv_SDO_Export" of hlv2cnv.ini,
// sdo_dialog.cpp): 1 on OK, 0 on Cancel.
int iSdoExportOptionsDialog(ConverterContext *ctx, int formatId, const FormatRow *rows, int rowCount);
INT_PTR CALLBACK DlgProcExpoptSdo(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam);
