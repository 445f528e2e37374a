// Format id 18, "HLV (Halvok)": the host's six collections to and from an ASCII object
// file through the engine of formats/family/hlvascii.h.
//
// Import: every object of every layer becomes a host object of its kind with its
// attribute fields (the host has one collection per kind: the names of layers that held
// objects are said, layers of raw text lines are said and not read). What the file
// holds that is no number where one belongs (a vertex, a height, a key's value), an
// object without coordinates, a file without its "[END]" line or with bytes after it:
// each is said in the read's one message. An empty file, or a head without layers,
// holds no objects. Export: each non-empty collection becomes one layer
// with the empty name, whose field names are the attribute names that the host's
// write-attribute callbacks deliver for that collection. Kinds are visited in the order
// lines, polygons, points, texts, triangle nets, point clouds, both ways.
//
// Head keys and environment keys: "COSYS", "COSYS_EPSG", "COSYSVER" (environment
// "COSYS_VER"), "COSYSVER_EPSG" ("COSYS_VER_EPSG") go both ways; "PRODUCER" is copied to
// the environment on import and comes from key "Producer" of section "Cnv_HLV_Export" of
// hlv2cnv.ini on export.
#pragma once

#include "core/attrlist.h"
#include "core/context.h"
#include "platform/win/win32.h"

// ---- Format entries (contract of the format table) ----------------------------------

int boHlvAsciiOpen(ConverterContext *ctx, const char *path, const char *mode, int flags);
// Finishes a written file ("[END]" and the extents); 0 and a report when that failed.
int boHlvAsciiClose(ConverterContext *ctx);
int boHlvAsciiRead(ConverterContext *ctx);
// 1 when every object was written; 0 when a write failed (the core reports it).
int boHlvAsciiWrite(ConverterContext *ctx, LiLines *lines, PoPoints *points, TeTexts *texts,
                    YgPolygons *polygons, TrNets *trNets, PtClouds *ptClouds);
int boHlvAsciiScanAttributes(ConverterContext *ctx, const char *path, int rowIndex,
                             const FormatRow *rows);
// The export options dialog "EXPOPT_HLV": key "Producer" of section "Cnv_HLV_Export".
int iHlvAsciiExportOptionsDialog(ConverterContext *ctx, int formatId, const FormatRow *rows,
                                 int rowCount);
INT_PTR CALLBACK DlgProcExpoptHlv(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam);

// ---- Field tables of an export ------------------------------------------------------

struct HlvFieldEntry {
    char name[kAttrNameSize];
    char value[kAttrValueSize];
};

// The attribute names of one collection in the order first seen, with the current
// object's values; entry i is field i of the collection's layer.
struct HlvFieldTable {
    ConverterContext *ctx;
    int kind;
    HlvFieldEntry *entries;
    int capacity;
    int count;
};

// The first entry of that name gets the value (cut to 9999 characters); else an entry
// is appended (name cut to 59 characters). Room for 5 first, then doubled.
void vHlvFieldTableSet(HlvFieldTable *table, const char *name, const char *value);
void vHlvFieldTableAddList(HlvFieldTable *table, const AttributeList *list);
void vHlvFieldTableClearValues(HlvFieldTable *table);
void vHlvFieldTableFree(HlvFieldTable *table);
// The engine's write-attribute callback over a table (user data): 1 and the value of
// entry index; 0 past the end.
int boHlvFieldTableValue(void *table, void *object, int index, const char **value);
