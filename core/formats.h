// The format table, format selection and lookups over all formats: the 24 built-in
// rows, user-defined text formats and plug-ins (ids from 2000 up).
//
// Lookups run in this order and the first match wins: table rows in table order, then
// user formats in list order, then plug-ins usable in the context's direction in load
// order. Selection by id or extension always searches the whole table; the rows in use
// (VALID_FORMATS) govern the file-dialog filter, the options dialogs, the scan and the
// format lists of the settings dialogs.
#pragma once

#include "core/context.h"

inline constexpr int kPluginFirstId = 2000;

// The built-in table: kCnvTableRows rows.
const FormatRow *pCnvFormatTable();

// Selection (the bodies of boCnvChooseFormatByID and ...ByExtension).
int boCnvSelectFormatById(ConverterContext *ctx, int id);
int boCnvSelectFormatByExt(ConverterContext *ctx, const char *path);

// Id of the first format listing the extension (cut to 23 characters, lower-cased);
// -1 when none.
int iCnvFindFormatByExtension(ConverterContext *ctx, const char *extension);
// Id of the format with exactly that display name; -1 when none.
int iCnvFindFormatByName(ConverterContext *ctx, const char *name);
// Display name / extension list of a table row, user format or usable plug-in; null.
const char *sCnvFormatName(ConverterContext *ctx, int id);
const char *sCnvFormatExtensions(ConverterContext *ctx, int id);
// Capability over the whole table: 1 write entry, 2 read entry, 3 import options,
// 4 export options. A user format answers 1 when it is not read-only; plug-ins 0.
int boCnvFormatHasCapability(ConverterContext *ctx, int id, int capability);
// The options dialog of the first row in use with that id for the direction (0 when
// absent), else a user format's layout dialog; its result.
int iCnvShowFormatSetup(ConverterContext *ctx, int id);
// Scans a file's attribute values into the context's value catalogue through the
// format of its extension; 1 when a scan entry ran.
int boCnvScanFileAttributes(ConverterContext *ctx, const char *path);
// Rows in use from a ';'-separated id list; "0..." all rows; "" changes nothing.
// Returns the rows in use.
const FormatRow *pCnvSetValidFormats(ConverterContext *ctx, const char *list);
// A file-dialog filter of every readable row in use and usable plug-in.
void vCnvBuildReadFilter(ConverterContext *ctx, char *buffer, int size);
// Appends "description|*.e1;*.e2|" (each extension at most 29 characters), bounded.
void vCnvAppendFileFilter(const char *description, const char *extensions, char *buffer,
                          int size);
int iCnvCurrentFormatId(ConverterContext *ctx);
// Formats usable in the direction: table rows with the direction's entry, usable
// plug-ins, all user formats; and the id of the index-th of them (-1 past the end).
int iCnvFormatCount(ConverterContext *ctx);
int iCnvFormatIdByIndex(ConverterContext *ctx, int index);
// 1 when a table row lists the extension (cut to 23 characters, lower-cased).
int boCnvIsKnownExtension(const char *extension);

// Test seam: replaces the built-in table by rows of the caller (kCnvTableRows of them,
// kept by the caller while installed); null restores the built-in table.
void vCnvTestSetFormatTable(const FormatRow *rows);
