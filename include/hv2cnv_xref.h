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
 * 2 text, 3 polygon, 4 triangle net, 5 point cloud). The table editor's two exports
 * belong to the editor dialogs and are declared with them.
 */
#ifndef HV2CNV_XREF_EXPORTS_H
#define HV2CNV_XREF_EXPORTS_H

#include "hv2cnv.h"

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

#ifdef __cplusplus
}
#endif

#endif /* HV2CNV_XREF_EXPORTS_H */
