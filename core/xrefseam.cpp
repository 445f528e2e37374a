// Cross-reference tables as the core sees them until their subsystem is built: a
// table can be made and freed, but no table file can be read yet, so a profile that
// names a table fails to open its file with "cant open x-ref file" and a profile
// without one runs the roads unchanged. Built only while the tree has no
// cross-reference library (target hvxref); see CMakeLists.txt.
#include "core/xrefseam.h"

#include <cstdlib>

struct XrefTable {
    int ruleCount;
};

XrefTable *pXrefTableNew() {
    return static_cast<XrefTable *>(calloc(1, sizeof(XrefTable)));
}

int iXrefTableRead(XrefTable *, const char *) {
    return -1;
}

void vXrefTableCompile(XrefTable *, int) {}

int iXrefApplyRules(XrefTable *, int, void *, AttributeList *, int) {
    return 0;
}

void vXrefTableFree(XrefTable *table) {
    free(table);
}
