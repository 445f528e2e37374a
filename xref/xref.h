// Cross-reference tables: rule files that rewrite an object's attribute list while it
// is imported or exported, and split records that cut one attribute into several.
//
// The model is plain records on the base library's intrusive lists; the table owns
// everything it holds. A table file is a sectioned ini file:
//   [Xref_Info] version=3
//   [Xref1] descr= otypes= operation= import= match1= ... operation1= ...
//   [Split_Rec0] src_attr= otypes= delimiter= field0= ...
// (versions 1 and 2 keep pairs of rules in one section "Xref"). Entry values are rows
// of key:value tokens; quoted names and values escape '"' and '\' with a backslash.
//
// Life of a table on the converter's roads: pXrefTableNew, iXrefTableRead,
// vXrefTableCompile once, iXrefApplyRules per object, vXrefTableFree at close.
#pragma once

#include <string>

#include "base/dynarray.h"
#include "base/lists.h"
#include "core/attrlist.h"

struct ExpressionEngine;
struct Inif;

// Field widths (terminator included).
inline constexpr int kXrefNameSize = 60;     // attribute names and targets
inline constexpr int kXrefValueSize = 10000; // condition and operation values
inline constexpr int kXrefDescrSize = 30;    // rule descriptions
inline constexpr int kXrefDelimSize = 16;    // split delimiters
// An operation's result holds at most 255 characters.
inline constexpr int kXrefResultSize = 256;
// Every entry of a table file holds at most 255 characters, when written and when read.
inline constexpr int kXrefEntrySize = 256;

// Rule modes.
inline constexpr int kXrefModeAnd = 0;
inline constexpr int kXrefModeOr = 1;

// Condition operators, as the rule editors list them ("=;<;>;!=;%").
inline constexpr int kXrefOpEqual = 0;
inline constexpr int kXrefOpLess = 1;
inline constexpr int kXrefOpGreater = 2;
inline constexpr int kXrefOpNotEqual = 3;
inline constexpr int kXrefOpContains = 4;

// Expression index of an operation.
inline constexpr int kXrefNotExpression = -2;
inline constexpr int kXrefExpressionFailed = -1;

// The target name that marks the distribution operation in a table file.
inline constexpr const char *kXrefDistributionName = "$DISTRIBUTION_ATTR$";

// One piece of a compiled value template.
inline constexpr int kXrefPartLiteral = 1;
inline constexpr int kXrefPartReference = 2;
struct TemplatePart {
    int kind;
    char *text;  // heap, at most 9999 characters
};

// Condition and operation values are heap texts of their own length (at most
// kXrefValueSize - 1 characters, never null), owned by the rule: a table of many short
// rules, as a table file holds, takes memory by what it holds rather than the largest
// value per entry.
struct XrefCondition {
    XrefCondition *next;
    char name[kXrefNameSize];
    char *value;
    int op;  // kXrefOp*
};

struct XrefOperation {
    XrefOperation *next;
    char target[kXrefNameSize];  // empty for the distribution operation
    char *value;                 // template, "=" expression, or "*"
    TemplatePart *parts;         // filled by vXrefTableCompile
    int partCount;
    int partCapacity;
    int exprIndex;  // kXrefNotExpression, kXrefExpressionFailed, or the engine's index
    int distribution;
};

struct XrefRule {
    XrefRule *next;
    int conditionCount;  // set by vXrefTableCompile; AND matching compares hits with it
    SLinkList conditions;  // of XrefCondition
    SLinkList operations;  // of XrefOperation
    int mode;              // kXrefModeAnd, kXrefModeOr; any other value never matches
    char description[kXrefDescrSize];
    int direction;  // 1 import, 0 export
    int automatic;  // made from a split field; never written
    int kinds;      // rule mask: L bit 0, Y bit 1, P bit 2, T bit 3, N bit 4, C bit 5
    int number;     // its place among the rule sections of the file read (from 1, for
                    // messages); 0 for a rule made otherwise
};

struct SplitField {
    SplitField *next;
    SplitField *prev;
    char name[kXrefNameSize];
    int position;  // 0-based first character (records without delimiter)
    int length;
    int autoSet;
};

struct SplitRecord {
    SplitRecord *next;
    char source[kXrefNameSize];
    char delimiter[kXrefDelimSize];  // empty: fixed positions
    int kinds;                       // split mask: bit n for ObjectKind n
    DLinkList fields;                // of SplitField
};

// What reading and compiling a table found that its user must be told (xref_table.cpp).
struct XrefNotes;

// The path of the table file read, for messages.
inline constexpr int kXrefPathSize = 260;

struct XrefTable {
    SLinkList rules;  // of XrefRule, in order of application
    AttributeList *scratch;  // snapshot of the attributes while rules act
    int targetsOnly;
    ExpressionEngine *engine;  // present: "=" values are expressions
    SLinkList splitRecords;    // of SplitRecord
    SLinkList editList;        // working copy while split records are edited
    SLinkList *currentSplit;   // &splitRecords, or &editList while editing
    char path[kXrefPathSize];  // the file iXrefTableRead read ("" for none)
    XrefNotes *notes;          // null until there is one
};

// ---- The converter's roads -------------------------------------------------------------

// A new empty table; null when memory runs out.
XrefTable *pXrefTableNew();
// Appends the file's rules and split records: -1 when the file cannot be opened or is
// no X-ref table (binary data, or text without any [section]; the first note says
// which), 0 for the current form, 1 for an older-form file without an "Xref" section
// (nothing read). A rule or split record with an entry longer than the file's entries
// hold is left out whole, with a note: a rule without one of its conditions would
// match what it should not.
int iXrefTableRead(XrefTable *table, const char *path);
// Prepares every rule (condition counts, template parts, expressions); run after
// reading and before applying. Notes, for the rules of the direction it is compiled for
// (reading 1: import rules, 0: export rules), what can never work: a rule
// that never matches (a mode other than AND and OR, no object type, no condition), a
// condition with an unknown operator, a "=" value of a table without an engine (kept as
// text), and with an engine every expression that does not compile (the engine lists
// its error; the operation is skipped).
void vXrefTableCompile(XrefTable *table, int reading);
// The notes of reading and compiling, each naming the table and the rule; the last
// compile's replace those of the one before.
int iXrefTableNoteCount(const XrefTable *table);
const char *sXrefTableNote(const XrefTable *table, int index);
// "X-ref table '<path>', rule <n> ('<description>')": where a note or an expression
// error stands; n is the rule's number, or position (from 1 in table order) for a rule
// that has none.
std::string strXrefRuleLabel(const XrefTable *table, const XrefRule *rule, int position);
// Adds a note (reading's notes stay when compiling starts again); drops compiling's.
void vXrefTableAddNote(XrefTable *table, const std::string &text, bool fromReading);
void vXrefTableDropCompileNotes(XrefTable *table);
// Applies the rules of the direction (1 import, 0 export) that serve the kind to the
// list in place; the number of matching rules that changed it. hostObject (null
// allowed) gives S_AREA and S_LENGTH.
int iXrefApplyRules(XrefTable *table, int kind, void *hostObject, AttributeList *list,
                    int importing);
// Frees the table and everything it owns; null allowed.
void vXrefTableFree(XrefTable *table);

// ---- Table file --------------------------------------------------------------------------

// 1 written (the file's former sections all replaced), 0 when it cannot be written.
// A table with an entry beyond 255 characters is refused whole: 0, file untouched.
int boXrefTableWrite(XrefTable *table, const char *path);
// The older form from an open file (version 1 or 2): 0, or 1 without an "Xref" section.
int iXrefTableReadOld(XrefTable *table, Inif *ini, int version);

// ---- Rules -------------------------------------------------------------------------------

// Appends a new empty rule (AND, export, no kinds); null when memory runs out.
XrefRule *pXrefRuleNew(XrefTable *table);
XrefRule *pXrefTableFirstRule(const XrefTable *table);
XrefRule *pXrefRuleNext(const XrefRule *rule);
// A copy with its own conditions and operations, inserted right after rule.
XrefRule *pXrefRuleDuplicate(XrefTable *table, XrefRule *rule);
void vXrefRuleDelete(XrefTable *table, XrefRule *rule);
// up: in front of its predecessor (0 for the first); down: behind its successor (0 for
// the last).
int boXrefRuleMove(XrefTable *table, XrefRule *rule, int up);
void vXrefRuleSetDescription(XrefRule *rule, const char *text);
const char *sXrefRuleGetDescription(const XrefRule *rule);
void vXrefRuleSetImport(XrefRule *rule, int direction);
int iXrefRuleGetImport(const XrefRule *rule);
void vXrefRuleSetMode(XrefRule *rule, int mode);
int iXrefRuleGetMode(const XrefRule *rule);
// The rule-mask bit of an ObjectKind; kinds outside 0..5 are ignored (getter 0).
void vXrefRuleSetKind(XrefRule *rule, int kind, int on);
int boXrefRuleHasKind(const XrefRule *rule, int kind);
int iXrefRuleIsAuto(const XrefRule *rule);
int iXrefRuleConditionCount(const XrefRule *rule);
int iXrefRuleOperationCount(const XrefRule *rule);

// Conditions and operations by 0-based index; 0 when the index names none.
void vXrefRuleAddCondition(XrefRule *rule, const char *name, const char *value, int op);
int boXrefRuleGetCondition(const XrefRule *rule, char *name, int nameSize, char *value,
                           int valueSize, int *op, int index);
int boXrefRuleSetCondition(XrefRule *rule, const char *name, const char *value, int op,
                           int index);
int boXrefRuleDeleteCondition(XrefRule *rule, int index);
void vXrefRuleAddOperation(XrefRule *rule, const char *target, const char *value);
void vXrefRuleAddDistribution(XrefRule *rule, const char *value);
int boXrefRuleGetOperation(const XrefRule *rule, char *target, int targetSize,
                           int *isDistribution, char *value, int valueSize, int index);
int boXrefRuleSetOperation(XrefRule *rule, const char *target, const char *value, int index);
int boXrefRuleSetDistribution(XrefRule *rule, const char *value, int index);
int boXrefRuleDeleteOperation(XrefRule *rule, int index);
// Frees an operation's compiled template parts.
void vXrefOperationFreeParts(XrefOperation *op);

// ---- Split records -------------------------------------------------------------------

// Appends a new empty record to the current split list.
SplitRecord *pXrefSplitRecordNew(XrefTable *table);
// 1 when some record of the current split list has a field.
int boXrefTableHasSplitRecords(const XrefTable *table);
SplitRecord *pXrefTableFirstSplitRecord(const XrefTable *table);
SplitRecord *pXrefSplitRecordNext(const SplitRecord *record);
// A copy with its fields, appended to the current split list.
SplitRecord *pXrefSplitRecordCopy(XrefTable *table, const SplitRecord *record);
void vXrefSplitRecordDelete(XrefTable *table, SplitRecord *record);
void vXrefSplitRecordSetSource(SplitRecord *record, const char *name);
const char *sXrefSplitRecordGetSource(const SplitRecord *record);
// Null or "" clears the delimiter; the getter gives null for a fixed-position record.
void vXrefSplitRecordSetDelimiter(SplitRecord *record, const char *text);
const char *sXrefSplitRecordGetDelimiter(const SplitRecord *record);
// kind -1: all six bits; kinds above 5 are ignored (getter 0).
void vXrefSplitRecordSetKind(SplitRecord *record, int kind, int on);
int boXrefSplitRecordHasKind(const SplitRecord *record, int kind);
SplitField *pXrefSplitFieldNew(SplitRecord *record, const char *name);
SplitField *pXrefSplitRecordFirstField(const SplitRecord *record);
SplitField *pXrefSplitRecordLastField(const SplitRecord *record);
SplitField *pXrefSplitFieldNext(const SplitField *field);
void vXrefSplitFieldDelete(SplitRecord *record, SplitField *field);
// n < 0: in front of the field n places before; n > 0: behind the field n places
// after; 0 when there is none; n = 0 gives 1.
int boXrefSplitFieldMove(SplitRecord *record, SplitField *field, int n);
void vXrefSplitFieldSetName(SplitField *field, const char *name);
const char *sXrefSplitFieldGetName(const SplitField *field);
void vXrefSplitFieldSetPos(SplitField *field, int position, int length);
void vXrefSplitFieldGetPos(const SplitField *field, int *position, int *length);
void vXrefSplitFieldSetAutoSet(SplitField *field, int on);
int iXrefSplitFieldGetAutoSet(const SplitField *field);
// Editing works on a copy of the split records; commit replaces the table's records
// with it, cancel drops it. Begin gives 0 while an edit is open, the others 0 when
// none is.
int boXrefSplitEditBegin(XrefTable *table);
int boXrefSplitEditCommit(XrefTable *table);
int boXrefSplitEditCancel(XrefTable *table);
// names: DynArray of const char *. For each record of the table's split list that
// serves a kind of kindMask (bit n for ObjectKind n) and whose source is among the
// names the array held on entry, appends the record's field names (pointers into the
// table).
void vXrefAddSplitFieldNames(const XrefTable *table, DynArray *names, int kindMask);

// ---- Matching and application ----------------------------------------------------------

// iXrefApplyRules that also fills distBuf (distLen bytes, terminated) with the object's
// distribution value, or leaves it empty.
int iXrefApplyRulesDistribute(XrefTable *table, int kind, void *hostObject,
                              AttributeList *attrs, int importing, char *distBuf,
                              int distLen);
int boXrefRuleMatches(const XrefRule *rule, const AttributeList *attrs);
// The operation's result text in buf (always terminated); an expression that fails
// (its error recorded in the engine) gives an empty text.
char *sXrefEvalOperation(XrefTable *table, const XrefOperation *op, char *buf, int size,
                         int kind, void *hostObject, const AttributeList *attrs);
int boXrefApplyOperations(XrefTable *table, const XrefRule *rule, AttributeList *attrs,
                          int kind, void *hostObject);
int boXrefApplyOperationsTargetsOnly(XrefTable *table, const XrefRule *rule,
                                     AttributeList *out, const AttributeList *source,
                                     int kind, void *hostObject);
int boXrefGetDistributionValue(XrefTable *table, const XrefRule *rule,
                               const AttributeList *attrs, void *hostObject, int kind,
                               char *buf, int size);
// Automatic rules keep split fields marked auto set: first removes every automatic
// rule, then makes them again; the number made.
int iXrefAddAutoRules(XrefTable *table);
void vXrefRemoveAutoRules(XrefTable *table);
// The first automatic rule with a condition on the field name; null when none.
XrefRule *pXrefFindAutoRule(XrefTable *table, const char *fieldName);
// The split pass over the table's split records for the kind.
void vXrefApplySplitRecords(XrefTable *table, AttributeList *attrs, int kind);
// The fields one record cuts from its source attribute of source, set in result (as
// the split pass sets them, whatever the record's kinds).
void vXrefSplitWithRecord(const SplitRecord *record, const AttributeList *source,
                          AttributeList *result);
// array (DynArray of const char *) becomes the sorted distinct targets of all
// operations (the distribution operation's empty target left out); the pointers point
// into the table.
void vXrefCollectTargetNames(const XrefTable *table, DynArray *array);
