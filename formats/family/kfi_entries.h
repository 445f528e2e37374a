// Format entries of the KFI file set (format id 8, "Halvok (kfi/cfi)", extension
// "kfi"): open, close, read, write and scan attributes under the format-entry contract
// of core/context.h.
//
// One "file" is three files with one base name: the KFI points and CFI chains of
// kfi_records.h, and the attribute file ".ifi", an ini file (the host ini library's
// syntax) with the sections [PointAttributeData] and [LineAttributeData] whose entries
// hold the attributes the records have no room for: key = a line's identifier or a
// point's dotted name, value = blank-separated name:value pairs (a value holding a
// blank, a control byte or a double quote in double quotes, a double quote inside them
// doubled), at most 2047 characters. Reading gives host points and 3D host lines;
// writing takes host lines, polygons and points. The writer keeps every object's
// attributes with it: keys that would collide get a fresh "_n", an unnamed point with
// attributes is named "P%i", a value too long for its entry is cut, and the close fails
// when the attribute file cannot be saved. A set is read by the records its files hold,
// whatever their headers count; what disagrees, and what the writer cannot give as the
// host has it (polygons and parts that read back as lines, clothoids, rotations, texts
// cut to their columns), is said in the read's or the write's one message.
#pragma once

#include "core/context.h"

int boKfiOpen(ConverterContext *ctx, const char *path, const char *mode, int flags);
int boKfiClose(ConverterContext *ctx);
int boKfiRead(ConverterContext *ctx);
int boKfiWrite(ConverterContext *ctx, LiLines *lines, PoPoints *points, TeTexts *texts,
               YgPolygons *polygons, TrNets *trNets, PtClouds *ptClouds);
int boKfiScanAttributes(ConverterContext *ctx, const char *path, int rowIndex,
                        const FormatRow *rows);

// Name part 0, 1 or 2 of a 20-column point name (ANSI) by the name layout (3: columns 1-6,
// 7-12, 13-20; 2: parts 1 and 2 in columns 1-8 and 9-16; 1: part 2 in columns 1-8),
// trailing blanks cut, in the scratch ring.
char *sKfiNamePart(int layout, const char *name, int part);
// Rebuilds the name (kKfiNameWidth + 1 bytes) with one part replaced, each part cut to
// its columns.
void vKfiSetNamePart(int layout, char *name, int part, const char *text);
// The dotted form of a 20-column name (kStrNameSize bytes): the attribute-file key of a
// point, and its S_OBJID when names are read whole.
void vKfiNameToDotted(int layout, const char *name, char *out);

// The largest vertex number a written line vertex can carry: its name's last part is
// ":" and the number, in 8 columns.
inline constexpr int kKfiMaxVertexNumber = 9999999;

// Test seam: the number the first vertex of every file opened later gets (0 unless a
// test sets it); returns the number set before.
int iKfiSetFirstVertexNumber(int number);
