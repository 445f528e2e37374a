// The object-kind switches and the attribute mode, applied around every read.
#include "core/readscope.h"

#include <cstring>
#include <string>
#include <vector>

#include "core/filter.h"
#include "platform/hv2gr/vi.h"
#include "xref/xref.h"

namespace {

// The context's collection of a kind, as an untyped handle.
void *collectionOf(const ConverterContext *ctx, int kind) {
    // A value outside the named kinds falls to the point clouds, here and in the other switches of
    // this file, so a new kind needs a case in each of them.
    switch (kind) {
    case kKindLine: return ctx->lines;
    case kKindPoint: return ctx->points;
    case kKindText: return ctx->texts;
    case kKindPolygon: return ctx->polygons;
    case kKindTrNet: return ctx->trNets;
    default: return ctx->ptClouds;
    }
}

// The pointer must be of the kind's own collection type, as the cast cannot check it. What the
// context held before is overwritten, not freed.
void setCollection(ConverterContext *ctx, int kind, void *collection) {
    switch (kind) {
    case kKindLine: ctx->lines = static_cast<LiLines *>(collection); break;
    case kKindPoint: ctx->points = static_cast<PoPoints *>(collection); break;
    case kKindText: ctx->texts = static_cast<TeTexts *>(collection); break;
    case kKindPolygon: ctx->polygons = static_cast<YgPolygons *>(collection); break;
    case kKindTrNet: ctx->trNets = static_cast<TrNets *>(collection); break;
    default: ctx->ptClouds = static_cast<PtClouds *>(collection); break;
    }
}

// A new collection of the kind, made as the context makes its own.
void *newCollection(int kind) {
    switch (kind) {
    case kKindLine: return LiLinesCreate(8, 0);
    case kKindPoint: return PoPointsCreate(8);
    case kKindText: return TeTextsCreate(0);
    case kKindPolygon: return YgPolygonsCreate(8, 0);
    case kKindTrNet: return TrNetsCreate(8);
    default: return PtCloudsCreate();
    }
}

// The kind must be the one the collection was created with, because it alone picks the type and
// the delete function.
void deleteCollection(int kind, void *c) {
    switch (kind) {
    case kKindLine: vLiLinesDelete(static_cast<LiLines *>(c)); break;
    case kKindPoint: vPoPointsDelete(static_cast<PoPoints *>(c)); break;
    case kKindText: vTeTextsDelete(static_cast<TeTexts *>(c)); break;
    case kKindPolygon: vYgPolygonsDelete(static_cast<YgPolygons *>(c)); break;
    case kKindTrNet: vTrNetsDelete(static_cast<TrNets *>(c)); break;
    default: vPtCloudsDelete(static_cast<PtClouds *>(c)); break;
    }
}

int countOf(int kind, const void *c) {
    switch (kind) {
    case kKindLine: return iLiLinesGetCount(static_cast<const LiLines *>(c));
    case kKindPoint: return iPoPointsGetCount(static_cast<const PoPoints *>(c));
    case kKindText: return iTeTextsGetCount(static_cast<const TeTexts *>(c));
    case kKindPolygon: return iYgPolygonsGetCount(static_cast<const YgPolygons *>(c));
    case kKindTrNet: return iTrNetsGetCount(static_cast<const TrNets *>(c));
    default: return iPtCloudsGetCount(static_cast<const PtClouds *>(c));
    }
}

// The table can be changed although c is const; stripAttributes renames and drops fields through
// it.
ViFields *fieldsOf(int kind, const void *c) {
    switch (kind) {
    case kKindLine: return pViLFieldsGet(static_cast<const LiLines *>(c));
    case kKindPoint: return pViPFieldsGet(static_cast<const PoPoints *>(c));
    case kKindText: return pViTFieldsGet(static_cast<const TeTexts *>(c));
    case kKindPolygon: return pViYFieldsGet(static_cast<const YgPolygons *>(c));
    case kKindTrNet: return pViNFieldsGet(static_cast<const TrNets *>(c));
    default: return pViCFieldsGet(static_cast<const PtClouds *>(c));
    }
}

// Walks a collection in creation order: first with a null object, then next.
const void *nextObject(int kind, const void *c, const void *o) {
    switch (kind) {
    case kKindLine: {
        auto *lines = static_cast<const LiLines *>(c);
        return o ? LiLinesGetNext(lines, static_cast<const LiLine *>(o)) : LiLinesGetFirst(lines);
    }
    case kKindPoint: {
        auto *points = static_cast<const PoPoints *>(c);
        return o ? PoPointsGetNext(points, static_cast<const PoPoint *>(o)) : PoPointsGetFirst(points);
    }
    case kKindText: {
        auto *texts = static_cast<const TeTexts *>(c);
        return o ? TeTextsGetNext(texts, static_cast<const TeText *>(o)) : TeTextsGetFirst(texts);
    }
    case kKindPolygon: {
        auto *polygons = static_cast<const YgPolygons *>(c);
        return o ? YgPolygonsGetNext(polygons, static_cast<const YgPolygon *>(o))
                 : YgPolygonsGetFirst(polygons);
    }
    case kKindTrNet: {
        auto *nets = static_cast<const TrNets *>(c);
        return o ? TrNetsGetNext(nets, static_cast<const TrNet *>(o)) : TrNetsGetFirst(nets);
    }
    default: {
        auto *clouds = static_cast<const PtClouds *>(c);
        return o ? PtCloudsGetNext(clouds, static_cast<const PtCloud *>(o)) : PtCloudsGetFirst(clouds);
    }
    }
}

// 1 when an import rule of the loaded X-ref table that serves the kind sets the
// attribute: what the user's table makes is wanted whatever the attribute mode, as it
// is when a reader flags the file's attributes before the table acts.
bool xrefSets(const ConverterContext *ctx, int kind, const char *name) {
    // With the table switched off or not loaded, the attribute mode alone decides.
    if (!ctx->currentProfile->useXref || !ctx->xrefTable) return false;
    for (const XrefRule *rule = pXrefTableFirstRule(ctx->xrefTable); rule; rule = rule->next) {
        if (iXrefRuleGetImport(rule) != 1 || !boXrefRuleHasKind(rule, kind)) continue;
        for (auto *op = static_cast<const XrefOperation *>(rule->operations.head); op; op = op->next) {
            // Operations with distribution set do not count, and the target must match the field
            // name in case as well.
            if (!op->distribution && strcmp(op->target, name) == 0) return true;
        }
    }
    return false;
}

// Empties the unwanted attributes of the objects after the first objectsBefore, and
// drops the unwanted field names added from fieldsBefore on (the wanted ones move down
// to close the gap, with their values).
void stripAttributes(ConverterContext *ctx, int kind, void *c, int objectsBefore, int fieldsBefore) {
    ViFields *fields = fieldsOf(kind, c);
    const int fixed = iViFieldsFixedCount(fields);
    const int count = iViFieldsGetCount(fields);
    // Fixed fields are neither emptied nor dropped: the loops below start at fixed, and the range
    // of added fields may not start earlier.
    if (fieldsBefore < fixed) fieldsBefore = fixed;
    std::vector<std::string> names(static_cast<size_t>(count));
    std::vector<int> target(static_cast<size_t>(count), -1);  // -1: not kept
    bool allKept = true;
    // The next free slot for a wanted added field. With 2 fixed fields, 4 before the read and 7
    // now, and only field 5 unwanted, field 4 stays, field 5 gets -1, field 6 moves to 5 and kept
    // ends at 6.
    int kept = fieldsBefore;
    for (int i = fixed; i < count; ++i) {
        names[i] = sViFieldsGetFieldName(fields, i);
        const bool wanted = boCnvIsAttrWanted(ctx, kind, names[i].c_str()) ||
                            xrefSets(ctx, kind, names[i].c_str());
        allKept = allKept && wanted;
        if (i < fieldsBefore) {
            // A field from before the read keeps its place and name even when unwanted, since
            // earlier objects may hold values in it; -1 only has it emptied in the new objects.
            target[i] = wanted ? i : -1;
        } else if (wanted) {
            target[i] = kept++;
        }
    }
    if (allKept) return;

    const void *o = nextObject(kind, c, nullptr);
    // Relies on creation order: the objects from before the read come first, so skipping that many
    // leaves the new ones.
    for (int n = 0; o && n < objectsBefore; ++n) o = nextObject(kind, c, o);
    for (; o; o = nextObject(kind, c, o)) {
        // Ascending: a value moves only into a slot already read for this object.
        for (int i = fixed; i < count; ++i) {
            if (target[i] == i) continue;
            if (i < fieldsBefore) {
                if (*sViFieldsGetField(fields, o, i)) sViFieldsSetField(fields, o, i, "");
            } else if (target[i] >= 0) {
                // Empty values are moved as well, or the unwanted value still in the target slot
                // would show up under the moved field's name.
                const std::string value = sViFieldsGetField(fields, o, i);
                sViFieldsSetField(fields, o, target[i], value.c_str());
            }
        }
    }
    for (int i = fieldsBefore; i < count; ++i) {
        // The names come from the copies taken above, not from the table, which this loop is
        // overwriting.
        if (target[i] >= 0 && target[i] != i) sViFieldsSetFieldName(fields, target[i], names[i].c_str());
    }
    // Comes last, because the slots from kept on are the sources of the moves above. When only
    // older fields were unwanted, kept equals count and no field goes.
    iViFieldsSetCount(fields, kept);
}

}  // namespace

// A reader fills the context's collections without knowing of this scope. For a kind not in use it
// gets an empty scratch collection; for the others the present counts mark where its additions
// begin. With 10 lines and 6 fields before the read, the lines from the 11th on and the fields
// from index 6 on are the new ones.
CnvReadScope::CnvReadScope(ConverterContext *ctx) : ctx_(ctx) {
    // Decided once for both ends of the scope, since the destructor can strip only with the counts
    // taken here.
    stripAttributes_ = ctx->currentProfile->attrMode != kAttrModeAll;
    for (int kind = 0; kind < kKinds; ++kind) {
        void *own = collectionOf(ctx, kind);
        if (!boCnvIsKindUsed(ctx, kind)) {
            void *scratch = newCollection(kind);
            if (scratch) {
                kept_[kind] = own;
                swapped_[kind] = true;
                setCollection(ctx, kind, scratch);
            }
        } else if (stripAttributes_ && own) {
            objectsBefore_[kind] = countOf(kind, own);
            fieldsBefore_[kind] = iViFieldsGetCount(fieldsOf(kind, own));
        }
    }
}

// Runs on an early return or an exception too. The context and its current profile must still
// exist, and the X-ref table must be the one used for the read, as xrefSets consults it only now.
CnvReadScope::~CnvReadScope() {
    for (int kind = 0; kind < kKinds; ++kind) {
        void *c = collectionOf(ctx_, kind);
        if (swapped_[kind]) {
            deleteCollection(kind, c);
            // The objects read into the scratch collection are gone with it; the context gets back
            // its own collection at once, so it does not keep a deleted one.
            setCollection(ctx_, kind, kept_[kind]);
        } else if (stripAttributes_ && c) {
            stripAttributes(ctx_, kind, c, objectsBefore_[kind], fieldsBefore_[kind]);
        }
    }
}
