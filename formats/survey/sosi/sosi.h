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
// "SOSI.QUALITY" from the head. Problems of the file go to the log only.
#pragma once

#include "core/context.h"

// Opens a file for reading (a writing context is refused: the writer is not built yet).
int boSosiOpen(ConverterContext *ctx, const char *path, const char *mode, int flags);
int boSosiClose(ConverterContext *ctx);
int boSosiRead(ConverterContext *ctx);
// The attribute values of a file, per kind, into the context's value catalogue.
int boSosiScanAttributes(ConverterContext *ctx, const char *path, int rowIndex,
                         const FormatRow *rows);
// The head's area (min east, min north, max east, max north).
int boSosiGetExtent(ConverterContext *ctx, const char *path, double extent[4]);

// 1 when compound attributes are split (see above).
int boSosiUseSubattribs(ConverterContext *ctx);
