// Compiling a table, matching rules against an attribute list, carrying out their
// operations, the distribution value, automatic rules and the split pass.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "base/num.h"
#include "base/str.h"
#include "core/guard.h"
#include "core/roads.h"
#include "platform/hv2gr/hv2gr.h"
#include "xref/expr.h"
#include "xref/xref.h"

namespace {

// ---- Templates ------------------------------------------------------------------------

void addPart(XrefOperation *op, int kind, const std::string &text) {
    if (op->partCount >= op->partCapacity) {
        const int capacity = op->partCapacity ? op->partCapacity * 2 : 1;
        void *grown = realloc(op->parts, sizeof(TemplatePart) * static_cast<size_t>(capacity));
        if (!grown) return;
        op->parts = static_cast<TemplatePart *>(grown);
        op->partCapacity = capacity;
    }
    char *copy = static_cast<char *>(malloc(text.size() + 1));
    if (!copy) return;
    memcpy(copy, text.c_str(), text.size() + 1);
    op->parts[op->partCount++] = {kind, copy};
}

// Literal text and %name% references; an unclosed reference is literal text, its '%'
// included. Pieces live in growing strings, so no length of literal or name can
// overrun anything.
void compileTemplate(XrefOperation *op) {
    vXrefOperationFreeParts(op);
    std::string gathered;
    bool inReference = false;
    for (const char *p = op->value; *p; ++p) {
        if (*p != '%') {
            gathered += *p;
        } else if (!inReference) {
            if (!gathered.empty()) addPart(op, kXrefPartLiteral, gathered);
            gathered.clear();
            inReference = true;
        } else {
            addPart(op, kXrefPartReference, gathered);
            gathered.clear();
            inReference = false;
        }
    }
    if (inReference) gathered.insert(gathered.begin(), '%');
    if (!gathered.empty()) addPart(op, kXrefPartLiteral, gathered);
}

// The whole "%.3lf" text of value in buf (C locale, cut to the buffer): the scratch-ring
// writer would cut an area of 25 digits or more.
const char *threeDecimals(double value, char *buf, size_t size) {
    const auto written = fmt::format_to_n(buf, size - 1, "{:.3f}", value);
    *written.out = '\0';
    return buf;
}

// S_AREA and S_LENGTH come from the host object, with three decimals (text in buf);
// kinds without an area or a length, and a missing object (tables applied before the
// object exists), give "0".
const char *geometryValue(const char *name, int kind, void *hostObject, char *buf,
                          size_t size) {
    const bool area = strcmp(name, "S_AREA") == 0;
    if (!area && strcmp(name, "S_LENGTH") != 0) return nullptr;
    if (!hostObject) return "0";
    if (area) {
        if (kind != kHv2grKindPolygon) return "0";
        return threeDecimals(dYgPolygonArea(static_cast<YgPolygon *>(hostObject), nullptr),
                             buf, size);
    }
    if (kind == kHv2grKindLine)
        return threeDecimals(dLiLineLength(static_cast<LiLine *>(hostObject)), buf, size);
    if (kind == kHv2grKindPolygon)
        return threeDecimals(dYgPolygonLength(static_cast<YgPolygon *>(hostObject)), buf, size);
    return "0";
}

// The first attribute of the name gets the value; without one an item with flag 1 is
// appended.
void setAttribute(AttributeList *list, const char *name, const char *value) {
    const int index = iAttrListIndexOf(list, name);
    if (index >= 0)
        boAttrListSetValue(list, value, index);
    else
        boAttrListAdd(list, name, value, 1);
}

bool readsAsStar(const char *text) { return text[0] == '*'; }

// The condition of a rule that renames or copies by "*": the rule's only condition,
// when its value begins with "*"; null otherwise.
const XrefCondition *starCondition(const XrefRule *rule) {
    if (iSLinkCount(&rule->conditions) != 1) return nullptr;
    const auto *c = static_cast<const XrefCondition *>(rule->conditions.head);
    return readsAsStar(c->value) ? c : nullptr;
}

bool compareValues(int op, const char *v, const char *c) {
    switch (op) {
    case kXrefOpEqual:
        return (strcmp(c, "*") == 0 && v[0]) || strcmp(v, c) == 0;
    case kXrefOpNotEqual:
        return strcmp(v, c) != 0;
    case kXrefOpLess:
        return iNumParseInt(v, static_cast<const char **>(nullptr)) <
               iNumParseInt(c, static_cast<const char **>(nullptr));
    case kXrefOpGreater:
        return iNumParseInt(v, static_cast<const char **>(nullptr)) >
               iNumParseInt(c, static_cast<const char **>(nullptr));
    case kXrefOpContains:
        return strstr(v, c) != nullptr;
    default:
        return false;
    }
}

template <class F>
void forEachOperation(const XrefRule *rule, F &&f) {
    for (auto *op = static_cast<XrefOperation *>(rule->operations.head); op; op = op->next) f(op);
}

}  // namespace

// ---- Compiling ----------------------------------------------------------------------------

namespace {

// What can never work in a rule, each said once for the user.
void noteRule(XrefTable *table, const XrefRule *rule, const std::string &label) {
    auto note = [&](const std::string &text) { vXrefTableAddNote(table, label + ": " + text, false); };
    if (rule->mode != kXrefModeAnd && rule->mode != kXrefModeOr)
        note(strCnvMessage("its mode %d is neither AND (0) nor OR (1): it never matches", rule->mode));
    if (!(rule->kinds & 0x3F)) note(strCnvMessage("it serves no object type: it never matches"));
    if (!rule->conditions.head) note(strCnvMessage("it has no condition: it never matches"));
    for (auto *c = static_cast<const XrefCondition *>(rule->conditions.head); c; c = c->next) {
        if (c->op < kXrefOpEqual || c->op > kXrefOpContains)
            note(strCnvMessage("the condition on %s has the unknown operator %d and never holds", c->name, c->op));
    }
}

// An operation as its messages show it: target = "value" (a long value cut, marked).
std::string shownOperation(const XrefOperation *op) {
    std::string value = op->value;
    if (value.size() > 60) value = value.substr(0, 57) + "...";
    return std::string(op->distribution ? kXrefDistributionName : op->target) + " = \"" + value + "\"";
}

}  // namespace

void vXrefTableCompile(XrefTable *table, int reading) {
    if (!table) return;
    vXrefTableDropCompileNotes(table);
    int position = 0;
    for (XrefRule *rule = pXrefTableFirstRule(table); rule; rule = rule->next) {
        ++position;
        rule->conditionCount = iSLinkCount(&rule->conditions);
        // Automatic rules are made here, never by the user, and the rules of the other
        // direction never act where the table is compiled: nothing of theirs to say.
        const bool said = !rule->automatic && rule->direction == (reading ? 1 : 0);
        const std::string label = rule->automatic ? std::string() : strXrefRuleLabel(table, rule, position);
        if (said) noteRule(table, rule, label);
        forEachOperation(rule, [&](XrefOperation *op) {
            if (table->engine && op->value[0] == '=') {
                vXrefOperationFreeParts(op);
                op->exprIndex =
                    iExprCompile(table->engine, op->value + 1, (label + ", " + shownOperation(op)).c_str());
            } else {
                // A table applied without an engine (on the conversion roads) keeps
                // "=" values as text; the user may have meant an expression.
                if (op->value[0] == '=' && said) {
                    vXrefTableAddNote(table,
                                      label + ", " + shownOperation(op) + ": " +
                                          strCnvMessage("the value is set as text: expressions are computed "
                                                        "only where the host applies the table itself"),
                                      false);
                }
                op->exprIndex = kXrefNotExpression;
                // Out of memory the operation is skipped like a failed expression.
                if (!cnvGuard(false, [&] {
                        compileTemplate(op);
                        return true;
                    }))
                    op->exprIndex = kXrefExpressionFailed;
            }
        });
    }
}

// ---- Matching -----------------------------------------------------------------------------

int boXrefRuleMatches(const XrefRule *rule, const AttributeList *attrs) {
    if (!rule || !attrs) return 0;
    int hits = 0;
    for (auto *c = static_cast<XrefCondition *>(rule->conditions.head); c; c = c->next) {
        for (int i = 0; i < attrs->count; ++i) {
            const AttributeItem &item = attrs->items[i];
            if (strcmp(item.name, c->name) != 0) continue;
            if (c->op < kXrefOpEqual || c->op > kXrefOpContains) return 0;
            const bool hit = compareValues(c->op, item.value, c->value);
            if (hit) ++hits;
            if (rule->mode == kXrefModeOr) {
                if (hit) return 1;
            } else if (rule->mode == kXrefModeAnd) {
                if (!hit) return 0;
            } else {
                return 0;
            }
        }
    }
    return rule->mode == kXrefModeAnd && hits != 0 && hits == rule->conditionCount;
}

// ---- Operations -----------------------------------------------------------------------------

namespace {

// The operation's result in buf; false when its expression failed (the error recorded).
bool evalOperation(XrefTable *table, const XrefOperation *op, char *buf, int size, int kind, void *hostObject,
                   const AttributeList *attrs) {
    if (!buf || size <= 0) return false;
    buf[0] = '\0';
    if (!op) return false;
    if (op->exprIndex >= 0) return boExprEvaluate(table ? table->engine : nullptr, op->exprIndex, attrs, buf, size);
    for (int i = 0; i < op->partCount; ++i) {
        const TemplatePart &part = op->parts[i];
        const char *text = part.text;
        char number[kXrefResultSize];
        if (part.kind == kXrefPartReference) {
            const char *geometry = geometryValue(part.text, kind, hostObject, number,
                                                 sizeof number);
            text = geometry ? geometry : attrs ? sAttrListLookup(attrs, part.text) : "";
        }
        sStrCatN(buf, text, size);
    }
    return true;
}

}  // namespace

char *sXrefEvalOperation(XrefTable *table, const XrefOperation *op, char *buf, int size,
                         int kind, void *hostObject, const AttributeList *attrs) {
    evalOperation(table, op, buf, size, kind, hostObject, attrs);
    return buf;
}

namespace {

// Carries out a rule's attribute operations: each result is evaluated against source
// and set in out. A result beginning with "*" in a rule whose single condition tests
// for "*" either renames the condition's attribute in out to the target (ordinary
// mode, out is source) or copies its non-empty value from source under the target
// (targets-only mode). The distribution operation only yields the distribution value:
// it never sets an attribute (its target is empty).
int applyOperations(XrefTable *table, const XrefRule *rule, AttributeList *out,
                    const AttributeList *source, int kind, void *hostObject, bool rename) {
    if (!rule || !out || !source) return 0;
    int changed = 0;
    forEachOperation(rule, [&](const XrefOperation *op) {
        if (op->exprIndex == kXrefExpressionFailed || op->distribution) return;
        char result[kXrefResultSize];
        // An expression that fails leaves its target as it was (its error is listed):
        // an empty text would wipe out the attribute's value.
        if (!evalOperation(table, op, result, sizeof result, kind, hostObject, source)) return;
        if (!readsAsStar(result)) {
            setAttribute(out, op->target, result);
            changed = 1;
            return;
        }
        const XrefCondition *c = starCondition(rule);
        if (!c || !op->target[0]) return;
        if (rename) {
            const int index = iAttrListIndexOf(out, c->name);
            if (index < 0) return;
            boAttrListSetName(out, op->target, index);
        } else {
            const char *value = sAttrListLookup(source, c->name);
            if (!value[0]) return;
            setAttribute(out, op->target, value);
        }
        changed = 1;
    });
    return changed;
}

}  // namespace

int boXrefApplyOperations(XrefTable *table, const XrefRule *rule, AttributeList *attrs,
                          int kind, void *hostObject) {
    return applyOperations(table, rule, attrs, attrs, kind, hostObject, true);
}

int boXrefApplyOperationsTargetsOnly(XrefTable *table, const XrefRule *rule,
                                     AttributeList *out, const AttributeList *source,
                                     int kind, void *hostObject) {
    return applyOperations(table, rule, out, source, kind, hostObject, false);
}

int boXrefGetDistributionValue(XrefTable *table, const XrefRule *rule,
                               const AttributeList *attrs, void *hostObject, int kind,
                               char *buf, int size) {
    if (!rule || !buf || size <= 0) return 0;
    for (auto *op = static_cast<XrefOperation *>(rule->operations.head); op; op = op->next) {
        if (!op->distribution || op->exprIndex == kXrefExpressionFailed) continue;
        sXrefEvalOperation(table, op, buf, size, kind, hostObject, attrs);
        if (!buf[0]) continue;
        if (!readsAsStar(buf)) return 1;
        const XrefCondition *c = starCondition(rule);
        sStrCopyN(buf, c && attrs ? sAttrListLookup(attrs, c->name) : "", size);
        return 1;
    }
    buf[0] = '\0';
    return 0;
}

// ---- Applying a table -----------------------------------------------------------------------

int iXrefApplyRulesDistribute(XrefTable *table, int kind, void *hostObject,
                              AttributeList *attrs, int importing, char *distBuf,
                              int distLen) {
    const bool wantDistribution = distBuf && distLen > 0;
    if (wantDistribution) distBuf[0] = '\0';
    if (!table || !attrs) return 0;
    int count = 0;
    bool matched = false;
    const AttributeList *matchList = attrs;
    for (XrefRule *rule = pXrefTableFirstRule(table); rule; rule = rule->next) {
        if (rule->direction != importing || !boXrefRuleHasKind(rule, kind) ||
            !boXrefRuleMatches(rule, matchList))
            continue;
        if (!matched) {
            // Every rule is matched against the attributes as they were before any rule
            // acted. Without memory for that snapshot no rule can act: the list stays.
            if (!table->scratch) table->scratch = pAttrListNew(20);
            if (!table->scratch) return 0;
            vAttrListCopy(table->scratch, attrs);
            if (table->scratch->count != attrs->count) return 0;
            if (table->targetsOnly) vAttrListClear(attrs);
            matchList = table->scratch;
            matched = true;
        }
        const int changed =
            table->targetsOnly
                ? boXrefApplyOperationsTargetsOnly(table, rule, attrs, table->scratch, kind,
                                                   hostObject)
                : boXrefApplyOperations(table, rule, attrs, kind, hostObject);
        if (changed) ++count;
        if (wantDistribution && !distBuf[0])
            boXrefGetDistributionValue(table, rule, table->scratch, hostObject, kind, distBuf,
                                       distLen);
    }
    if (table->targetsOnly && !matched) vAttrListClear(attrs);
    return count;
}

int iXrefApplyRules(XrefTable *table, int kind, void *hostObject, AttributeList *list,
                    int importing) {
    return iXrefApplyRulesDistribute(table, kind, hostObject, list, importing, nullptr, 0);
}

// ---- Automatic rules ------------------------------------------------------------------------

XrefRule *pXrefFindAutoRule(XrefTable *table, const char *fieldName) {
    for (XrefRule *rule = pXrefTableFirstRule(table); rule; rule = rule->next) {
        if (!rule->automatic) continue;
        for (auto *c = static_cast<XrefCondition *>(rule->conditions.head); c; c = c->next)
            if (strcmp(c->name, fieldName) == 0) return rule;
    }
    return nullptr;
}

void vXrefRemoveAutoRules(XrefTable *table) {
    if (!table) return;
    XrefRule *rule = pXrefTableFirstRule(table);
    while (rule) {
        XrefRule *next = rule->next;
        if (rule->automatic) vXrefRuleDelete(table, rule);
        rule = next;
    }
}

int iXrefAddAutoRules(XrefTable *table) {
    if (!table) return 0;
    vXrefRemoveAutoRules(table);
    int made = 0;
    for (SplitRecord *rec = pXrefTableFirstSplitRecord(table); rec; rec = rec->next) {
        for (SplitField *f = pXrefSplitRecordFirstField(rec); f; f = f->next) {
            if (!f->autoSet) continue;
            XrefRule *rule = pXrefFindAutoRule(table, f->name);
            if (!rule) {
                rule = pXrefRuleNew(table);
                if (!rule) continue;
                rule->automatic = 1;
                vXrefRuleAddCondition(rule, f->name, "*", kXrefOpEqual);
                vXrefRuleAddOperation(rule, f->name, "*");
                ++made;
            }
            for (int kind = 0; kind < 6; ++kind)
                if (boXrefSplitRecordHasKind(rec, kind)) vXrefRuleSetKind(rule, kind, 1);
        }
    }
    return made;
}

// ---- Split pass -----------------------------------------------------------------------------

namespace {

using Produced = std::vector<std::pair<std::string, std::string>>;

// Cuts the record's source attribute of attrs into its fields. Produced fields keep the
// order of first production; a later value replaces an earlier.
void splitRecord(const SplitRecord *rec, const AttributeList *attrs, Produced &produced) {
    auto produce = [&](const SplitField *field, std::string value) {
        for (auto &p : produced) {
            if (p.first == field->name) {
                p.second = std::move(value);
                return;
            }
        }
        produced.emplace_back(field->name, std::move(value));
    };
    const size_t delimLen = strlen(rec->delimiter);
    for (int i = 0; i < attrs->count; ++i) {
        if (strcmp(attrs->items[i].name, rec->source) != 0) continue;
        const char *value = attrs->items[i].value;
        const auto *field = static_cast<const SplitField *>(rec->fields.head);
        if (delimLen > 0) {
            const char *p = value;
            while (field) {
                const char *q = strstr(p, rec->delimiter);
                if (!q) {
                    if (*p) produce(field, p);
                    break;
                }
                if (q > p) produce(field, std::string(p, q));
                field = field->next;
                p = q + delimLen;
            }
        } else {
            const int64_t len = static_cast<int64_t>(strlen(value));
            for (; field; field = field->next) {
                // Positions below 0 and lengths below 1 (hand-edited files) set
                // nothing.
                if (field->position < 0 || field->length < 1) continue;
                if (static_cast<int64_t>(field->position) + field->length > len) continue;
                produce(field, std::string(value + field->position,
                                           static_cast<size_t>(field->length)));
            }
        }
    }
}

void splitPass(XrefTable *table, AttributeList *attrs, int kind) {
    // The list itself changes only at the end, so every record reads the values as they
    // stood before the pass.
    Produced produced;
    for (auto *rec = static_cast<SplitRecord *>(table->splitRecords.head); rec; rec = rec->next)
        if (boXrefSplitRecordHasKind(rec, kind)) splitRecord(rec, attrs, produced);
    for (const auto &[name, value] : produced) setAttribute(attrs, name.c_str(), value.c_str());
}

}  // namespace

void vXrefApplySplitRecords(XrefTable *table, AttributeList *attrs, int kind) {
    if (!table || !attrs || !table->splitRecords.head) return;
    // Out of memory nothing is set.
    cnvGuardVoid([&] { splitPass(table, attrs, kind); });
}

void vXrefSplitWithRecord(const SplitRecord *record, const AttributeList *source,
                          AttributeList *result) {
    if (!record || !source || !result) return;
    cnvGuardVoid([&] {
        Produced produced;
        splitRecord(record, source, produced);
        for (const auto &[name, value] : produced)
            setAttribute(result, name.c_str(), value.c_str());
    });
}

// ---- Target names ---------------------------------------------------------------------------

void vXrefCollectTargetNames(const XrefTable *table, DynArray *array) {
    if (!array) return;
    vArrClear(array);
    if (!table) return;
    for (auto *rule = static_cast<XrefRule *>(table->rules.head); rule; rule = rule->next) {
        forEachOperation(rule, [&](const XrefOperation *op) {
            if (op->distribution) return;
            const char *name = op->target;
            pArrAppend(array, &name);
        });
    }
    auto **first = static_cast<const char **>(pArrData(array));
    if (!first) return;
    const int n = iArrCount(array);
    std::sort(first, first + n, [](const char *a, const char *b) { return strcmp(a, b) < 0; });
    auto same = [](const char *a, const char *b) { return strcmp(a, b) == 0; };
    const int kept = static_cast<int>(std::unique(first, first + n, same) - first);
    while (iArrCount(array) > kept) vArrRemove(array, iArrCount(array) - 1);
}
