/*
 * The X-ref family of the module's exported functions: a host passes its own objects
 * through a cross-reference table file without a converter context.
 *
 *   h = pCnvXrefInit(path);                     load the table (null: unreadable)
 *   vCnvXrefSetAttributeFlags(h, flags);        optional, any time
 *   n = iCnvXrefDistributeObject(h, ...);       per object: fields rewritten, and the
 *                                               object's distribution value
 *   vCnvXrefFree(h);
 *
 * Field tables (fieldsIn, fieldsOut) and objects are the host geometry library's
 * handles; in and out may be the same. kind is the object kind (0 line, 1 point,
 * 2 text, 3 polygon, 4 triangle net, 5 point cloud).
 *
 * The table editor: boCnvXrefOpenTableEditor(Ext) shows a table file in the modal
 * editor dialog, owned by parentWindow.
 */
#ifndef HV2CNV_XREF_EXPORTS_H
#define HV2CNV_XREF_EXPORTS_H

#include "hv2cnv.h"

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct XrefHandle XrefHandle;

/* Attribute flags. */
#define HV2CNV_XREF_TARGETS_ONLY 1    /* only targets of matching rules are written back */
#define HV2CNV_XREF_EXISTING_FIELDS 2 /* write only fields fieldsOut already has */
#define HV2CNV_XREF_SPLIT 4           /* run the split records before the rules */

/* Null for a missing or unreadable file, an older-form file without its "Xref"
 * section, or lack of memory. */
HV2CNV_API XrefHandle *pCnvXrefInit(const char *path);
/* Null does nothing. */
HV2CNV_API void vCnvXrefFree(XrefHandle *handle);
/* Passes one object through the table (every rule, import and export alike, in table
 * order); the number of matching rules that changed its attributes. distBuf (distLen
 * bytes, null allowed) receives the distribution value, empty when none. */
HV2CNV_API int iCnvXrefDistributeObject(XrefHandle *handle, void *fieldsIn, void *fieldsOut,
                                        int kind, void *objectIn, void *objectOut,
                                        char *distBuf, int distLen);
HV2CNV_API int iCnvXrefObject(XrefHandle *handle, void *fieldsIn, void *fieldsOut, int kind,
                              void *objectIn, void *objectOut);
/* 1 when some rule has a distribution operation. */
HV2CNV_API int boCnvXrefHasDistributionRules(XrefHandle *handle);
/* HV2CNV_XREF_* bits; takes effect with the next object. */
HV2CNV_API void vCnvXrefSetAttributeFlags(XrefHandle *handle, int flags);
/* Expression errors of the last object (and, after the first object, the compile
 * errors of the table's expressions). */
HV2CNV_API int iCnvXrefGetExpressionErrorCount(XrefHandle *handle);
/* Compile errors first; null past the end. Valid until the next request. */
HV2CNV_API const char *sCnvXrefGetExpressionErrorMessage(XrefHandle *handle, int index);
/* The distinct target attribute names in byte order; the list is made on the first
 * request (after the first object it includes the split fields kept automatically). */
HV2CNV_API int iCnvXrefGetTargetAtributeCount(XrefHandle *handle);
HV2CNV_API const char *sCnvXrefGetTargetAtributeName(XrefHandle *handle, int index);

/* One attribute of the host's catalogue, for the editor's drop-down lists; an array
 * ends at an entry whose name is null. Entries for several kinds may share a name. */
typedef struct XrefAttributeCatalogEntry {
    int32_t kind;      /* object kind the entry is for */
    int32_t reserved;  /* not read */
    const char *name;
    const char *values; /* null, or texts each ended by a zero byte, ended by an empty text */
    const char *texts;  /* null, or a description per value, laid out as values */
} XrefAttributeCatalogEntry;

/* Editor flags. Bits 0-1 choose the table: */
#define HV2CNV_XREF_EDIT_EXISTING 0   /* an existing table (3 as well) */
#define HV2CNV_XREF_EDIT_NEW 1        /* a new table, created under fileName when saved */
#define HV2CNV_XREF_EDIT_SYSTEM 2     /* an existing system table, shown read-only */
#define HV2CNV_XREF_EDIT_POINTCLOUDS 4 /* offer the point-cloud object type */
#define HV2CNV_XREF_EDIT_USERFIELDS 8  /* offer "User defined fields..." */

/* 1 when the table was written to fileName (a new table: created there); 0 when the
 * dialog was cancelled or read-only, nothing was written, fileName is null or empty,
 * an existing table's file is missing, or the file could not be put in place. */
HV2CNV_API int boCnvXrefOpenTableEditor(const char *fileName, void *parentWindow, int flags);
/* The same with the host's attribute catalogues for the rule editor's lists (either
 * may be null). */
HV2CNV_API int boCnvXrefOpenTableEditorExt(const char *fileName, void *parentWindow,
                                           const XrefAttributeCatalogEntry *sourceCatalogue,
                                           const XrefAttributeCatalogEntry *targetCatalogue,
                                           int flags);

#ifdef __cplusplus
}
static_assert(sizeof(void *) != 8 || sizeof(XrefAttributeCatalogEntry) == 32,
              "the catalogue entry is 32 bytes on the 64-bit interface");
#endif

#endif /* HV2CNV_XREF_EXPORTS_H */
