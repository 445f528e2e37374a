// The X-ref table model: rules with their conditions and operations, split records
// with their fields, and the record operations the readers and the editors use.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/str.h"
#include "core/roads.h"
#include "xref/expr.h"
#include "xref/xref.h"

namespace {

// The two kind masks: rules keep L, Y, P, T, N, C in bits 0 to 5; split records keep
// the ObjectKind number as the bit number.
constexpr int kRuleKindBit[6] = {0, 2, 3, 1, 4, 5};

// A heap copy of text cut to kXrefValueSize - 1 characters; null when memory runs out.
char *dupValue(const char *text) {
    // Null counts as empty text, so a null result means only that memory ran out.
    const char *t = text ? text : "";
    const size_t n = strnlen(t, kXrefValueSize - 1);
    auto *v = static_cast<char *>(malloc(n + 1));
    if (!v) return nullptr;
    memcpy(v, t, n);
    v[n] = '\0';
    return v;
}

// Replaces *slot by a copy of text; false (the old text kept) when memory runs out.
bool setValue(char **slot, const char *text) {
    // The copy is made before the old text is freed, so text may point into the very string that
    // *slot holds.
    char *v = dupValue(text);
    if (!v) return false;
    free(*slot);
    *slot = v;
    return true;
}

// The value and the compiled parts can be reached only through their operation, so they go first
// and the list's records last. The loop still reads op->next afterwards, because the record itself
// stays until vSLinkFree.
void freeOperations(SLinkList *ops) {
    for (auto *op = static_cast<XrefOperation *>(ops->head); op; op = op->next) {
        vXrefOperationFreeParts(op);
        free(op->value);
    }
    vSLinkFree(ops);
}

void freeConditions(SLinkList *conditions) {
    for (auto *c = static_cast<XrefCondition *>(conditions->head); c; c = c->next) free(c->value);
    vSLinkFree(conditions);
}

// Gives both lists their record sizes. It has to run on a new rule before a condition or operation
// is added to it.
void initRuleLists(XrefRule *rule) {
    vSLinkInit(&rule->conditions, sizeof(XrefCondition), nullptr);
    vSLinkInit(&rule->operations, sizeof(XrefOperation), nullptr);
}

void freeRuleContents(XrefRule *rule) {
    freeConditions(&rule->conditions);
    freeOperations(&rule->operations);
}

// Frees each record's fields, then the records. boXrefSplitEditBegin and boXrefSplitEditCancel go
// on using the edit list after this call without another vSLinkInit, so the list must be left
// empty and usable.
void freeSplitList(SLinkList *list) {
    for (auto *rec = static_cast<SplitRecord *>(list->head); rec; rec = rec->next)
        vDLinkFree(&rec->fields);
    vSLinkFree(list);
}

// Appends a copy of record (with its fields) to list; null when memory runs out.
SplitRecord *appendSplitCopy(SLinkList *list, const SplitRecord *record) {
    // The copy goes through pSLinkNew on the given list, not on currentSplit, so
    // boXrefSplitEditBegin can fill the edit list while currentSplit still points at the stored
    // records.
    auto *copy = static_cast<SplitRecord *>(pSLinkNew(list, nullptr, nullptr));
    if (!copy) return nullptr;
    sStrCopyN(copy->source, record->source, kXrefNameSize);
    sStrCopyN(copy->delimiter, record->delimiter, kXrefDelimSize);
    copy->kinds = record->kinds;
    vDLinkCopy(&record->fields, &copy->fields, nullptr);
    return copy;
}

// The cast is unchecked: T must be the record type the list was set up with. Callers treat a null
// result as an index without a record.
template <class T>
T *nth(const SLinkList &list, int index) {
    return static_cast<T *>(pSLinkGet(&list, index));
}

// False (the operation unchanged) when memory runs out.
bool setOperation(XrefOperation *op, const char *target, const char *value, int distribution) {
    // Copying the value is the only step that can fail, so it comes first; after it the other
    // members can be changed without a way back.
    if (!setValue(&op->value, value)) return false;
    // A distribution has no target, so a name passed along with one is dropped.
    sStrCopyN(op->target, distribution ? "" : target, kXrefNameSize);
    op->distribution = distribution;
    // The expression index and the parts were made from the old value. Both are reset so that a
    // changed operation is not run with the compiled form of its former text.
    op->exprIndex = kXrefNotExpression;
    vXrefOperationFreeParts(op);
    return true;
}

// Appends first and fills in afterwards; a record whose value cannot be copied is taken out again,
// so no operation stays without a value. setOperation frees the old value and parts, which
// requires a new record to start out zeroed.
void addOperation(XrefRule *rule, const char *target, const char *value, int distribution) {
    if (!rule) return;
    auto *op = static_cast<XrefOperation *>(pSLinkNew(&rule->operations, nullptr, nullptr));
    if (op && !setOperation(op, target, value, distribution)) vSLinkDelete(&rule->operations, op);
}

}  // namespace

// Drops only the compiled form; the value text stays. Pointer and counts are cleared, so a second
// call finds nothing to free and the operation can be compiled again.
void vXrefOperationFreeParts(XrefOperation *op) {
    if (!op) return;
    for (int i = 0; i < op->partCount; ++i) free(op->parts[i].text);
    free(op->parts);
    op->parts = nullptr;
    op->partCount = 0;
    op->partCapacity = 0;
}

// ---- Table ------------------------------------------------------------------------------

// ---- Notes --------------------------------------------------------------------------------

struct XrefNotes {
    std::vector<std::string> lines;
    // Doubles as the insert position for the next reading note and as the length to cut back to.
    // It never exceeds lines.size().
    size_t fromReading = 0;  // the first lines, kept when compiling notes again
};

// Reading notes are kept in front of compiling notes, each group in order of arrival. With lines
// r1, c1 and fromReading 1, a new reading note r2 goes in at index 1, giving r1, r2, c1 and
// fromReading 2.
void vXrefTableAddNote(XrefTable *table, const std::string &text, bool fromReading) {
    if (!table) return;
    // The notes are a separate object made with new, because the table itself comes from calloc
    // and no constructor runs for its members. They are created with the first note, so a null
    // pointer means there are none.
    if (!table->notes) table->notes = new XrefNotes;
    std::vector<std::string> &lines = table->notes->lines;
    if (fromReading) {
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(table->notes->fromReading++), text);
    } else {
        lines.push_back(text);
    }
}

int iXrefTableNoteCount(const XrefTable *table) {
    return table && table->notes ? static_cast<int>(table->notes->lines.size()) : 0;
}

// The pointer leads into the stored string, so it holds only until notes are added or dropped, or
// the table is freed.
const char *sXrefTableNote(const XrefTable *table, int index) {
    if (index < 0 || index >= iXrefTableNoteCount(table)) return nullptr;
    return table->notes->lines[static_cast<size_t>(index)].c_str();
}

void vXrefTableDropCompileNotes(XrefTable *table) {
    // Cutting to fromReading removes just the compiling notes, since they all stand behind the
    // reading notes: r1, r2, c1 with fromReading 2 becomes r1, r2.
    if (table && table->notes) table->notes->lines.resize(table->notes->fromReading);
}

// A rule without a positive number of its own is named by the position the caller passes: number 0
// at position 3 reads "rule 3".
std::string strXrefRuleLabel(const XrefTable *table, const XrefRule *rule, int position) {
    return strCnvMessage("X-ref table '%s', rule %d ('%s')", table ? table->path : "",
                         rule && rule->number > 0 ? rule->number : position, rule ? rule->description : "");
}

XrefTable *pXrefTableNew() {
    // calloc leaves notes, scratch and engine null until something sets them.
    auto *table = static_cast<XrefTable *>(calloc(1, sizeof(XrefTable)));
    if (!table) return nullptr;
    vSLinkInit(&table->rules, sizeof(XrefRule), nullptr);
    vSLinkInit(&table->splitRecords, sizeof(SplitRecord), nullptr);
    vSLinkInit(&table->editList, sizeof(SplitRecord), nullptr);
    // This points into the table itself, so a table must not be copied by value: the copy's
    // currentSplit would still lead to the lists of the first one.
    table->currentSplit = &table->splitRecords;
    return table;
}

// Releases what the rules and split records own before the lists that hold them. Both split lists
// are freed, so a table may be released in the middle of an edit.
void vXrefTableFree(XrefTable *table) {
    if (!table) return;
    for (auto *rule = static_cast<XrefRule *>(table->rules.head); rule; rule = rule->next)
        freeRuleContents(rule);
    vSLinkFree(&table->rules);
    freeSplitList(&table->splitRecords);
    freeSplitList(&table->editList);
    vAttrListFree(table->scratch);
    vExprEngineFree(table->engine);
    // Created with new, so it needs delete, while the table's own memory goes back with free.
    delete table->notes;
    free(table);
}

// ---- Rules ------------------------------------------------------------------------------

XrefRule *pXrefRuleNew(XrefTable *table) {
    if (!table) return nullptr;
    auto *rule = static_cast<XrefRule *>(pSLinkNew(&table->rules, nullptr, nullptr));
    if (rule) initRuleLists(rule);
    return rule;
}

XrefRule *pXrefTableFirstRule(const XrefTable *table) {
    return table ? static_cast<XrefRule *>(table->rules.head) : nullptr;
}

XrefRule *pXrefRuleNext(const XrefRule *rule) { return rule ? rule->next : nullptr; }

// Puts the copy directly behind the original. The rule's number is not copied, and the operations
// have to be compiled anew for the copy.
XrefRule *pXrefRuleDuplicate(XrefTable *table, XrefRule *rule) {
    if (!table || !rule) return nullptr;
    auto *copy = static_cast<XrefRule *>(pSLinkNewAfter(&table->rules, rule, nullptr));
    if (!copy) return nullptr;
    copy->conditionCount = rule->conditionCount;
    copy->mode = rule->mode;
    sStrCopyN(copy->description, rule->description, kXrefDescrSize);
    copy->direction = rule->direction;
    copy->automatic = rule->automatic;
    copy->kinds = rule->kinds;
    // The lists must be set up before the loops below append to them.
    initRuleLists(copy);
    // Conditions are copied with texts of their own.
    for (auto *c = static_cast<XrefCondition *>(rule->conditions.head); c; c = c->next)
        vXrefRuleAddCondition(copy, c->name, c->value, c->op);
    // Operations are copied as texts: compiled parts belong to one operation only.
    for (auto *op = static_cast<XrefOperation *>(rule->operations.head); op; op = op->next)
        addOperation(copy, op->target, op->value, op->distribution);
    return copy;
}

void vXrefRuleDelete(XrefTable *table, XrefRule *rule) {
    if (!table || !rule) return;
    // The head has no predecessor, so it is tested separately. A rule that is not in this table's
    // list is left untouched, and its contents are not freed.
    if (table->rules.head != rule && !pSLinkPrev(&table->rules, rule)) return;
    freeRuleContents(rule);
    vSLinkDelete(&table->rules, rule);
}

// Swaps the rule with its neighbour and returns 0 when it is already at that end of the list.
int boXrefRuleMove(XrefTable *table, XrefRule *rule, int up) {
    if (!table || !rule) return 0;
    if (up) {
        auto *prev = static_cast<XrefRule *>(pSLinkPrev(&table->rules, rule));
        if (!prev) return 0;
        vSLinkMove(&table->rules, rule, prev);
        return 1;
    }
    XrefRule *next = rule->next;
    if (!next) return 0;
    // Moving down is done by putting the successor in front of the rule: for A, B, C, moving B
    // down places C before B and gives A, C, B.
    vSLinkMove(&table->rules, next, rule);
    return 1;
}

void vXrefRuleSetDescription(XrefRule *rule, const char *text) {
    if (rule) sStrCopyN(rule->description, text, kXrefDescrSize);
}
const char *sXrefRuleGetDescription(const XrefRule *rule) { return rule ? rule->description : ""; }
void vXrefRuleSetImport(XrefRule *rule, int direction) {
    if (rule) rule->direction = direction;
}
int iXrefRuleGetImport(const XrefRule *rule) { return rule ? rule->direction : 0; }
void vXrefRuleSetMode(XrefRule *rule, int mode) {
    if (rule) rule->mode = mode;
}
int iXrefRuleGetMode(const XrefRule *rule) { return rule ? rule->mode : 0; }

void vXrefRuleSetKind(XrefRule *rule, int kind, int on) {
    if (!rule || kind < 0 || kind > 5) return;
    // The kind number is not the bit number here: kind 1 sets bit 2 (value 4) and kind 3 sets bit
    // 1 (value 2). Rule masks and split record masks therefore cannot be compared directly.
    const int bit = 1 << kRuleKindBit[kind];
    rule->kinds = on ? rule->kinds | bit : rule->kinds & ~bit;
}

int boXrefRuleHasKind(const XrefRule *rule, int kind) {
    if (!rule || kind < 0 || kind > 5) return 0;
    return (rule->kinds >> kRuleKindBit[kind]) & 1;
}

int iXrefRuleIsAuto(const XrefRule *rule) { return rule ? rule->automatic : 0; }
// Counts the list itself rather than reading the conditionCount member, which adding and deleting
// conditions here do not change.
int iXrefRuleConditionCount(const XrefRule *rule) {
    return rule ? iSLinkCount(&rule->conditions) : 0;
}
int iXrefRuleOperationCount(const XrefRule *rule) {
    return rule ? iSLinkCount(&rule->operations) : 0;
}

void vXrefRuleAddCondition(XrefRule *rule, const char *name, const char *value, int op) {
    if (!rule) return;
    auto *c = static_cast<XrefCondition *>(pSLinkNew(&rule->conditions, nullptr, nullptr));
    if (!c) return;
    c->value = dupValue(value);
    // A condition without a value is removed again, so the readers can use c->value without a null
    // test.
    if (!c->value) {
        vSLinkDelete(&rule->conditions, c);
        return;
    }
    sStrCopyN(c->name, name, kXrefNameSize);
    c->op = op;
}

int boXrefRuleGetCondition(const XrefRule *rule, char *name, int nameSize, char *value,
                           int valueSize, int *op, int index) {
    const XrefCondition *c = rule ? nth<XrefCondition>(rule->conditions, index) : nullptr;
    if (!c) return 0;
    // Each output may be null when the caller does not need it. When there is no such condition,
    // none of them is written.
    if (name) sStrCopyN(name, c->name, nameSize);
    if (value) sStrCopyN(value, c->value, valueSize);
    if (op) *op = c->op;
    return 1;
}

int boXrefRuleSetCondition(XrefRule *rule, const char *name, const char *value, int op,
                           int index) {
    XrefCondition *c = rule ? nth<XrefCondition>(rule->conditions, index) : nullptr;
    // The value is replaced first because only that can fail; on failure the name and operator
    // keep their old contents too.
    if (!c || !setValue(&c->value, value)) return 0;
    sStrCopyN(c->name, name, kXrefNameSize);
    c->op = op;
    return 1;
}

int boXrefRuleDeleteCondition(XrefRule *rule, int index) {
    XrefCondition *c = rule ? nth<XrefCondition>(rule->conditions, index) : nullptr;
    if (!c) return 0;
    free(c->value);
    vSLinkDelete(&rule->conditions, c);
    return 1;
}

void vXrefRuleAddOperation(XrefRule *rule, const char *target, const char *value) {
    addOperation(rule, target, value, 0);
}

void vXrefRuleAddDistribution(XrefRule *rule, const char *value) {
    addOperation(rule, "", value, 1);
}

int boXrefRuleGetOperation(const XrefRule *rule, char *target, int targetSize,
                           int *isDistribution, char *value, int valueSize, int index) {
    const XrefOperation *op = rule ? nth<XrefOperation>(rule->operations, index) : nullptr;
    if (!op) return 0;
    if (target) sStrCopyN(target, op->distribution ? "" : op->target, targetSize);
    if (isDistribution) *isDistribution = op->distribution;
    if (value) sStrCopyN(value, op->value, valueSize);
    return 1;
}

int boXrefRuleSetOperation(XrefRule *rule, const char *target, const char *value, int index) {
    // Setting a target turns a distribution into a plain operation, and boXrefRuleSetDistribution
    // does the reverse; the position in the list stays the same.
    XrefOperation *op = rule ? nth<XrefOperation>(rule->operations, index) : nullptr;
    return op && setOperation(op, target, value, 0) ? 1 : 0;
}

int boXrefRuleSetDistribution(XrefRule *rule, const char *value, int index) {
    XrefOperation *op = rule ? nth<XrefOperation>(rule->operations, index) : nullptr;
    return op && setOperation(op, "", value, 1) ? 1 : 0;
}

int boXrefRuleDeleteOperation(XrefRule *rule, int index) {
    XrefOperation *op = rule ? nth<XrefOperation>(rule->operations, index) : nullptr;
    if (!op) return 0;
    vXrefOperationFreeParts(op);
    free(op->value);
    vSLinkDelete(&rule->operations, op);
    return 1;
}

// ---- Split records ------------------------------------------------------------------------

SplitRecord *pXrefSplitRecordNew(XrefTable *table) {
    if (!table) return nullptr;
    auto *rec = static_cast<SplitRecord *>(pSLinkNew(table->currentSplit, nullptr, nullptr));
    if (rec) vDLinkInit(&rec->fields, sizeof(SplitField), nullptr);
    return rec;
}

// Records without fields do not count, so the result can be 0 although pXrefTableFirstSplitRecord
// returns a record.
int boXrefTableHasSplitRecords(const XrefTable *table) {
    if (!table) return 0;
    for (auto *rec = static_cast<SplitRecord *>(table->currentSplit->head); rec; rec = rec->next)
        if (rec->fields.count > 0) return 1;
    return 0;
}

SplitRecord *pXrefTableFirstSplitRecord(const XrefTable *table) {
    return table ? static_cast<SplitRecord *>(table->currentSplit->head) : nullptr;
}

SplitRecord *pXrefSplitRecordNext(const SplitRecord *record) {
    return record ? record->next : nullptr;
}

SplitRecord *pXrefSplitRecordCopy(XrefTable *table, const SplitRecord *record) {
    if (!table || !record) return nullptr;
    return appendSplitCopy(table->currentSplit, record);
}

void vXrefSplitRecordDelete(XrefTable *table, SplitRecord *record) {
    if (!table || !record) return;
    SLinkList *list = table->currentSplit;
    // Only the current list is searched. During an edit, a record of the stored list is therefore
    // ignored, and its fields stay intact.
    if (list->head != record && !pSLinkPrev(list, record)) return;
    vDLinkFree(&record->fields);
    vSLinkDelete(list, record);
}

void vXrefSplitRecordSetSource(SplitRecord *record, const char *name) {
    if (record) sStrCopyN(record->source, name, kXrefNameSize);
}
const char *sXrefSplitRecordGetSource(const SplitRecord *record) {
    return record ? record->source : "";
}

void vXrefSplitRecordSetDelimiter(SplitRecord *record, const char *text) {
    if (record) sStrCopyN(record->delimiter, text ? text : "", kXrefDelimSize);
}

const char *sXrefSplitRecordGetDelimiter(const SplitRecord *record) {
    // An empty delimiter is reported as null, so callers must test the result before using it as
    // text.
    return record && record->delimiter[0] ? record->delimiter : nullptr;
}

void vXrefSplitRecordSetKind(SplitRecord *record, int kind, int on) {
    if (!record || kind < -1 || kind > 5) return;
    // Kind -1 stands for all six kinds, 0x3F being bits 0 to 5. Other kinds are bit numbers
    // themselves, so kind 3 gives 8. The query below does not accept -1.
    const int bits = kind == -1 ? 0x3F : 1 << kind;
    record->kinds = on ? record->kinds | bits : record->kinds & ~bits;
}

int boXrefSplitRecordHasKind(const SplitRecord *record, int kind) {
    if (!record || kind < 0 || kind > 5) return 0;
    return (record->kinds >> kind) & 1;
}

SplitField *pXrefSplitFieldNew(SplitRecord *record, const char *name) {
    if (!record) return nullptr;
    auto *field = static_cast<SplitField *>(pDLinkNew(&record->fields, nullptr, nullptr));
    if (field) sStrCopyN(field->name, name, kXrefNameSize);
    return field;
}

SplitField *pXrefSplitRecordFirstField(const SplitRecord *record) {
    return record ? static_cast<SplitField *>(record->fields.head) : nullptr;
}
SplitField *pXrefSplitRecordLastField(const SplitRecord *record) {
    return record ? static_cast<SplitField *>(record->fields.tail) : nullptr;
}
SplitField *pXrefSplitFieldNext(const SplitField *field) { return field ? field->next : nullptr; }

void vXrefSplitFieldDelete(SplitRecord *record, SplitField *field) {
    if (record && field) vDLinkDelete(&record->fields, field);
}

// Moves the field n places, down for positive n and up for negative. If the list ends before n
// steps are done, it returns 0 and the order is unchanged.
int boXrefSplitFieldMove(SplitRecord *record, SplitField *field, int n) {
    if (!record || !field) return 0;
    if (n == 0) return 1;
    SplitField *other = field;
    for (int i = 0; i < (n < 0 ? -n : n); ++i) {
        other = n < 0 ? other->prev : other->next;
        if (!other) return 0;
    }
    // Down: behind the field n places after, i.e. in front of its successor.
    vDLinkMove(&record->fields, field, n < 0 ? other : other->next);
    return 1;
}

void vXrefSplitFieldSetName(SplitField *field, const char *name) {
    if (field) sStrCopyN(field->name, name, kXrefNameSize);
}
const char *sXrefSplitFieldGetName(const SplitField *field) { return field ? field->name : ""; }

void vXrefSplitFieldSetPos(SplitField *field, int position, int length) {
    if (!field) return;
    field->position = position;
    field->length = length;
}

void vXrefSplitFieldGetPos(const SplitField *field, int *position, int *length) {
    if (position) *position = field ? field->position : 0;
    if (length) *length = field ? field->length : 0;
}

void vXrefSplitFieldSetAutoSet(SplitField *field, int on) {
    // Any nonzero value is stored as 1.
    if (field) field->autoSet = on ? 1 : 0;
}
int iXrefSplitFieldGetAutoSet(const SplitField *field) { return field ? field->autoSet : 0; }

// Starts an edit on a copy of the split records. Until commit or cancel, the functions that go
// through currentSplit work on that copy, and a second begin is refused so that changes already
// made are not thrown away.
int boXrefSplitEditBegin(XrefTable *table) {
    if (!table || table->currentSplit == &table->editList) return 0;
    freeSplitList(&table->editList);
    for (auto *rec = static_cast<SplitRecord *>(table->splitRecords.head); rec; rec = rec->next)
        appendSplitCopy(&table->editList, rec);
    table->currentSplit = &table->editList;
    return 1;
}

// Makes the edited records the stored ones. Pointers to the former stored records become invalid,
// while those obtained during the edit stay good, because the records change lists without being
// copied.
int boXrefSplitEditCommit(XrefTable *table) {
    if (!table || table->currentSplit != &table->editList) return 0;
    freeSplitList(&table->splitRecords);
    table->splitRecords = table->editList;
    // After the assignment both lists refer to the same records. Resetting the edit list leaves
    // one owner; otherwise the next begin or vXrefTableFree would free them twice.
    vSLinkInit(&table->editList, sizeof(SplitRecord), nullptr);
    table->currentSplit = &table->splitRecords;
    return 1;
}

// Drops the working copy; the stored records were not touched. Record and field pointers obtained
// during the edit become invalid.
int boXrefSplitEditCancel(XrefTable *table) {
    if (!table || table->currentSplit != &table->editList) return 0;
    freeSplitList(&table->editList);
    table->currentSplit = &table->splitRecords;
    return 1;
}

// Appends the field names of the split records whose source is already among names. It reads the
// stored records rather than currentSplit, so an unfinished edit has no effect.
void vXrefAddSplitFieldNames(const XrefTable *table, DynArray *names, int kindMask) {
    if (!table || !names) return;
    // The count is taken before anything is added, so new names are not matched as sources. With
    // names A, a record A giving B and a record B giving D, the result is A, B, without D.
    const int n = iArrCount(names);
    for (auto *rec = static_cast<SplitRecord *>(table->splitRecords.head); rec; rec = rec->next) {
        // kindMask uses the split records' bit order, and one shared kind is enough.
        if (!(rec->kinds & kindMask)) continue;
        bool named = false;
        for (int i = 0; i < n && !named; ++i) {
            const char *name = *static_cast<const char **>(pArrGet(names, i));
            named = name && strcmp(name, rec->source) == 0;
        }
        if (!named) continue;
        for (auto *f = static_cast<SplitField *>(rec->fields.head); f; f = f->next) {
            // The array receives a pointer into the field, not a copy of the text, so names must
            // not be used after the field is deleted or the stored records are replaced. Names
            // already present are added again.
            const char *text = f->name;
            pArrAppend(names, &text);
        }
    }
}
