// SOSI, the Norwegian exchange format for geographic data (format row "Sosi", id 1,
// extension "sos"): the format-table entries.
//
// Reading makes host lines (straight, arcs, circles, clothoids), points, texts,
// polygons assembled from the curves their surfaces reference, and triangle nets, each
// with its SOSI attributes as named fields. The syntax, the head and the character sets
// are described in sosi_syntax.h and sosi_head.h; the reader's state in sosi_reader.h.
//
// Settings of a read:
//   - "SOSI.IMPORTATTRIBUTESWITHPATH" (else "use_subattribs" of section
//     "Cnv_Sosi_Import" in the personal hlv2cnv.ini, default 0): compound attributes are
//     split into their elements, named with their path when the key is set
//     (KVALITET.M\xC5LEMETODE);
//   - "SOSI.SPLITKVALITET": KVALITET becomes S_MEASURINGMETHOD, S_VISIBILITY,
//     S_H-MEASURINGMETHOD and, for points, S_STD_DEV_X/Y/Z;
//   - "SOSI.USE_LINEPOINTATTRS": point information on line vertices ("...PTEMA 4301")
//     makes points;
//   - "IMPORT_POINTCLOUD_AS_TRIANGLENET": ".SVERM" groups become triangle nets;
//   - the object filter, the read extent and the USE_* switches of the core.
// A read sets the environment keys "SOSI.COSYS", "SOSI.COSYSVER", "SOSI.PRODUCER" and
// "SOSI.QUALITY" from the head. What it could not take as the file gave it (a missing
// ".SLUTT", a character set overruled or unknown, letters the ANSI page lacks,
// coordinates that are no numbers or beyond 64 bits, objects without coordinates,
// references to nothing, texts longer than a field) is said in one message through the
// error callback; the log has the details.
//
// An attribute given more than once in a group becomes one field whose values are
// joined by line feeds; the writer gives such a value back as repeated lines. So do
// several theme lines ("..LTEMA 4002", "..LTEMA 4003"): S_FCODE holds every code.
//
// Writing makes a head, then one group per straight run of a line (".KURVE", or
// ".LINJE" in SOSI 3.x), per arc (".BUEP", or ".BUE" in 3.x) and clothoid, one ".FLATE"
// per polygon with the references of its boundary curves, one ".PUNKT" (".SYMBOL" for a
// point that carries a rotation) per point and one ".TEKST" per text, then ".SLUTT".
// The write entry may be called several times on one open file: each later call
// appends a layer and widens the head's area. Its settings are described in
// sosi_writer.h. What a write cannot give as the host gave it is said in one message at
// the close.
#pragma once

#include "core/context.h"
#include "platform/win/win32.h"

// Opens a file for reading, or creates it for writing (by the context's direction).
int boSosiOpen(ConverterContext *ctx, const char *path, const char *mode, int flags);
// Closes the file; for a written file 0 when a write or the close failed.
int boSosiClose(ConverterContext *ctx);
int boSosiRead(ConverterContext *ctx);
// Writes one layer of lines, points, texts and polygons (each may be null). Triangle
// nets and point clouds are not written (said, the write goes on), nor is an object
// with a value the file cannot hold (a coordinate that is no finite number or beyond
// the file's 64-bit whole numbers; counted, the rest is written). 0 when nothing is
// open or when the file could not be written.
int boSosiWrite(ConverterContext *ctx, LiLines *lines, PoPoints *points, TeTexts *texts,
                YgPolygons *polygons, TrNets *trNets, PtClouds *ptClouds);
// The attribute values of a file, per kind, into the context's value catalogue.
int boSosiScanAttributes(ConverterContext *ctx, const char *path, int rowIndex,
                         const FormatRow *rows);
// The head's area (min east, min north, max east, max north).
int boSosiGetExtent(ConverterContext *ctx, const char *path, double extent[4]);

// 1 when compound attributes are split (see above).
int boSosiUseSubattribs(ConverterContext *ctx);

// The section of "sosi_produktspec.ini" that holds the product specifications of a
// version code: 2 and 3 "Produktspesifikasjoner_40", 4 "_43", 5 "_45", 6 "_46", 50
// "_50"; "" for any other code. Each key of a section is a product name, its value the
// text the writer puts into the head.
const char *sSosiProductSpecSection(int versionCode);

// The options dialogs of the format row (ctx, format id, rows in use, their count; only
// ctx is used): 1 after OK, 0 after Cancel. The export dialog edits section "Cnv_Sosi"
// of the personal hlv2cnv.ini, the import dialog section "Cnv_Sosi_Import".
int iSosiExportOptionsDialog(ConverterContext *ctx, int formatId, const FormatRow *rows, int rowCount);
int iSosiImportOptionsDialog(ConverterContext *ctx, int formatId, const FormatRow *rows, int rowCount);
// Their dialog procedures ("EXPOPT_SOSI", "IMPOPT_SOSI"; parameter: the context).
INT_PTR CALLBACK DlgProcExpoptSosi(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK DlgProcImpoptSosi(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam);
