// The X-ref exports: a handle over one loaded table with an expression engine, and
// the passage of host objects through it.
#include "include/hv2cnv_xref.h"

#include <cstdlib>

#include "base/str.h"
#include "core/guard.h"
#include "platform/hv2gr/vi.h"
#include "xref/expr.h"
#include "xref/xref.h"

// Loads an X-ref table file into a handle and carries the host's objects through its rules. Each
// pass reads an object's attributes into the handle's work list, lets split records and rules
// change that list, and writes the result to the output object's fields. The first pass also
// prepares and compiles the table, so a handle must come from pCnvXrefInit and keeps its state
// until vCnvXrefFree. Work list, flags and expression engine are shared by successive passes, and
// the error queries read what the engine gathered.
struct XrefHandle {
    char path[260];
    XrefTable *table;
    AttributeList *work;  // the object's attributes while it passes
    int flags;
    DynArray *targetNames;  // of const char *, made on first request
    // Set by prepareTable and not reset, so the preparation is done once per handle.
    int compiled;
};

namespace {

// Also called by pCnvXrefInit on a half-built handle, whose later members are still null.
void freeHandle(XrefHandle *handle) {
    if (!handle) return;
    vXrefTableFree(handle->table);
    vAttrListFree(handle->work);
    vArrFree(handle->targetNames);
    free(handle);
}

// The table gets its automatic rules and is compiled when the first object passes;
// from then on import and export rules alike apply.
void prepareTable(XrefHandle *handle) {
    iXrefAddAutoRules(handle->table);
    // The automatic rules are already in the table here, so they get direction 1 too. An export
    // rule read with direction 0 loses that mark for the life of the handle.
    for (XrefRule *rule = pXrefTableFirstRule(handle->table); rule; rule = rule->next)
        rule->direction = 1;
    vXrefTableCompile(handle->table, 1);
    // What reading and compiling found is listed with the compile errors, where the
    // host reads them.
    for (int i = 0; i < iXrefTableNoteCount(handle->table); ++i)
        vExprAddNote(handle->table->engine, sXrefTableNote(handle->table, i));
    handle->compiled = 1;
}

// The object's attribute fields (the host's fixed leading fields never take part).
void vXrefReadObjectFields(ViFields *fields, const void *object, AttributeList *list) {
    vAttrListClear(list);
    const int n = iViFieldsGetCount(fields);
    // With 3 fixed fields out of 10, indices 3 to 9 are read.
    for (int i = iViFieldsFixedCount(fields); i < n; ++i) {
        // The name is copied before the value is read: both point into the table.
        char name[kAttrNameSize];
        sStrCopyN(name, sViFieldsGetFieldName(fields, i), sizeof name);
        boAttrListAdd(list, name, sViFieldsGetField(fields, object, i), 1);
    }
}

// Attributes whose name the output table lacks give a negative index and are dropped; the set of
// fields does not grow.
void vXrefWriteExistingFields(ViFields *fields, const void *object, const AttributeList *list) {
    for (int i = 0; i < list->count; ++i) {
        const int index = iViFieldsIndexByName(fields, list->items[i].name);
        if (index >= 0) sViFieldsSetField(fields, object, index, list->items[i].value);
    }
}

void vXrefWriteFields(ViFields *fields, const void *object, const AttributeList *list) {
    for (int i = 0; i < list->count; ++i)
        boViFieldsSetOrAddFieldByName(fields, object, list->items[i].name, list->items[i].value);
}

// Returns null when the array cannot be created; the member then stays null, and the next request
// tries again.
DynArray *targetNames(XrefHandle *handle) {
    if (!handle->targetNames) {
        handle->targetNames = pArrCreate(sizeof(const char *));
        if (handle->targetNames) vXrefCollectTargetNames(handle->table, handle->targetNames);
    }
    return handle->targetNames;
}

}  // namespace

extern "C" {

XrefHandle *pCnvXrefInit(const char *path) {
    return cnvGuard<XrefHandle *>(nullptr, [&]() -> XrefHandle * {
        if (!path) return nullptr;
        // Zeroed memory matters: freeHandle, the flags and the compiled mark all rely on it.
        auto *handle = static_cast<XrefHandle *>(calloc(1, sizeof(XrefHandle)));
        if (!handle) return nullptr;
        handle->table = pXrefTableNew();
        // Reading can fail after some rules were appended, so the table is discarded with the
        // handle.
        if (!handle->table || iXrefTableRead(handle->table, path) != 0) {
            freeHandle(handle);
            return nullptr;
        }
        // Without an engine "=" values stay templates.
        handle->table->engine = pExprEngineNew();
        handle->work = pAttrListNew(20);
        if (!handle->work) {
            freeHandle(handle);
            return nullptr;
        }
        sStrCopyN(handle->path, path, sizeof handle->path);
        return handle;
    });
}

void vCnvXrefFree(XrefHandle *handle) {
    cnvGuardVoid([&] { freeHandle(handle); });
}

int iCnvXrefDistributeObject(XrefHandle *handle, void *fieldsIn, void *fieldsOut, int kind,
                             void *objectIn, void *objectOut, char *distBuf, int distLen) {
    // Done ahead of the guard and the null check, so the caller finds an empty string even when
    // the call gives up early.
    if (distBuf && distLen > 0) distBuf[0] = '\0';
    return cnvGuard(0, [&] {
        if (!handle) return 0;
        XrefTable *table = handle->table;
        // Must come before prepareTable, which puts its notes into this same engine for the host
        // to read after the first object.
        vExprClearErrors(table->engine);
        if (!handle->compiled) prepareTable(handle);
        vXrefReadObjectFields(static_cast<ViFields *>(fieldsIn), objectIn, handle->work);
        // Split records go first, so that the rules work on the list as the split left it.
        if (handle->flags & HV2CNV_XREF_SPLIT) vXrefApplySplitRecords(table, handle->work, kind);
        const int count = iXrefApplyRulesDistribute(table, kind, objectIn, handle->work, 1,
                                                    distBuf, distLen);
        if (handle->flags & HV2CNV_XREF_EXISTING_FIELDS)
            vXrefWriteExistingFields(static_cast<ViFields *>(fieldsOut), objectOut, handle->work);
        else
            vXrefWriteFields(static_cast<ViFields *>(fieldsOut), objectOut, handle->work);
        return count;
    });
}

int iCnvXrefObject(XrefHandle *handle, void *fieldsIn, void *fieldsOut, int kind,
                   void *objectIn, void *objectOut) {
    return iCnvXrefDistributeObject(handle, fieldsIn, fieldsOut, kind, objectIn, objectOut,
                                    nullptr, 0);
}

// Looks at the whole table, whatever a rule's kinds or direction.
int boCnvXrefHasDistributionRules(XrefHandle *handle) {
    if (!handle) return 0;
    for (XrefRule *rule = pXrefTableFirstRule(handle->table); rule; rule = rule->next)
        for (auto *op = static_cast<XrefOperation *>(rule->operations.head); op; op = op->next)
            if (op->distribution) return 1;
    return 0;
}

// The new flags replace the old ones, so a caller passes the full set each time. Targets-only is
// copied into the table; the split and existing-fields bits are read from the handle at each pass.
void vCnvXrefSetAttributeFlags(XrefHandle *handle, int flags) {
    if (!handle) return;
    handle->flags = flags;
    handle->table->targetsOnly = flags & HV2CNV_XREF_TARGETS_ONLY ? 1 : 0;
}

int iCnvXrefGetExpressionErrorCount(XrefHandle *handle) {
    return handle ? iExprGetErrorCount(handle->table->engine) : 0;
}

const char *sCnvXrefGetExpressionErrorMessage(XrefHandle *handle, int index) {
    return cnvGuard<const char *>(nullptr, [&]() -> const char * {
        return handle ? sExprGetErrorMessage(handle->table->engine, index) : nullptr;
    });
}

int iCnvXrefGetTargetAtributeCount(XrefHandle *handle) {
    return cnvGuard(0, [&] {
        DynArray *names = handle ? targetNames(handle) : nullptr;
        return names ? static_cast<int>(iArrCount(names)) : 0;
    });
}

const char *sCnvXrefGetTargetAtributeName(XrefHandle *handle, int index) {
    return cnvGuard<const char *>(nullptr, [&]() -> const char * {
        DynArray *names = handle ? targetNames(handle) : nullptr;
        // The array's elements are pointers, so pArrGet yields the address of one, which is null
        // when there is no such element.
        auto *slot = names ? static_cast<const char **>(pArrGet(names, index)) : nullptr;
        return slot ? *slot : nullptr;
    });
}

}  // extern "C"
