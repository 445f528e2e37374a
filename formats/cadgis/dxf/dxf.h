// DXF (AutoCAD drawing exchange format), ASCII form: the entries of the format row
// "DXF (Autocad)" (id 2, extension "dxf").
//
// Reading takes the HEADER's UCS and version variables and the ENTITIES section:
// TEXT, MTEXT, POINT, INSERT (with its ATTRIBs), LINE, CIRCLE, ARC, SOLID,
// LWPOLYLINE, POLYLINE and HATCH become host lines, points, texts and polygons with
// their layer, colour and the like as attributes. TABLES, BLOCKS and OBJECTS are never
// read: a block reference is a point, nothing of the block's contents is imported.
//
// Options, section "Cnv_DXF_Import" of the personal hlv2cnv.ini:
//   unit (2)         1: coordinates and radii are millimetres, divided by 1000
//   usepoly (1)      1: a closed POLYLINE or LWPOLYLINE is a polygon, 0: a closed line
//   usefcode (0)     1: the layer name is the attribute "S_FCODE", 0: "Layer"
//   flipxy (0)       1: x and y of everything read are exchanged
//   textaspoint (0)  1: a TEXT is a point with its text in the attribute "STRING"
//
// Writing makes a release-14 file (dxf_write.h): points become POINTs or symbol TEXTs,
// lines LWPOLYLINEs or 3D POLYLINEs, polygons LWPOLYLINEs with a HATCH, texts TEXT or
// MTEXT. Options, section "Cnv_DXF_Export": flipxy, useattr_annot, attr_annot1 to
// attr_annot3, write_layerinfo, attraslayername, layer_attr, convto2D, convallto2D.
#pragma once

#include "core/context.h"
#include "platform/win/win32.h"

int boDxfOpen(ConverterContext *ctx, const char *path, const char *mode, int flags);
int boDxfClose(ConverterContext *ctx);
// 0 for a binary DXF file (reported) and when the ENTITIES section is empty; 1
// otherwise, also when the file has no ENTITIES section or ends early (what was read
// is kept).
int boDxfRead(ConverterContext *ctx);
// Writes the points, lines, polygons and texts (any may be null) as one release-14 DXF
// file; triangle nets and point clouds are not written. 0 when no file is open, a
// write failed or the drawing needs handles beyond FFFFFF.
int boDxfWrite(ConverterContext *ctx, LiLines *lines, PoPoints *points, TeTexts *texts, YgPolygons *polygons,
               TrNets *trNets, PtClouds *ptClouds);
// Records the attribute values of the file's entities per object kind in the
// context's value catalogue; 0 when the file cannot be opened, is binary or its
// ENTITIES section is empty.
int boDxfScanAttributes(ConverterContext *ctx, const char *path, int rowIndex,
                        const FormatRow *rows);

// The option dialogs "EXPOPT_DXF" (section "Cnv_DXF_Export") and "IMPOPT_DXF" (section
// "Cnv_DXF_Import") of hlv2cnv.ini (dxf_dialogs.cpp): 1 on OK, 0 on Cancel.
int iDxfExportOptionsDialog(ConverterContext *ctx, int formatId, const FormatRow *rows, int rowCount);
int iDxfImportOptionsDialog(ConverterContext *ctx, int formatId, const FormatRow *rows, int rowCount);
INT_PTR CALLBACK DlgProcExpoptDxf(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK DlgProcImpoptDxf(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam);
