// What the roads call of cross-reference tables: load a profile's table when a file is
// opened, apply it to every object's attribute list, free it at close. The tables
// themselves belong to the cross-reference subsystem.
#pragma once

#if __has_include("xref/xref.h")
#include "xref/xref.h"
#else
#include "core/attrlist.h"

struct XrefTable;

// A new empty table; null when memory runs out.
XrefTable *pXrefTableNew();
// -1 when the file cannot be read; otherwise 0 for the current file form or a
// nonzero count for an older one.
int iXrefTableRead(XrefTable *table, const char *path);
// Prepares every rule; reading is 1 in a reading context, 0 in a writing one.
void vXrefTableCompile(XrefTable *table, int reading);
// Applies the rules of the direction (1 import, 0 export) and kind to the list in
// place; the number of rules that changed it.
int iXrefApplyRules(XrefTable *table, int kind, void *hostObject, AttributeList *list,
                    int importing);
void vXrefTableFree(XrefTable *table);
#endif
