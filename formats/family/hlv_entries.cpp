// The format entries of "HLV (Halvok)" (format id 18) over the ASCII object file engine.
#include "formats/family/hlv_entries.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

#include "base/str.h"
#include "core/filter.h"
#include "core/ledger.h"
#include "core/roads.h"
#include "formats/family/hlvascii.h"
#include "platform/hlvlib/hlvlib.h"

namespace {

// Head keys of the file and the environment keys they carry.
struct KeyPair {
    const char *fileKey;
    const char *envKey;
};
constexpr KeyPair kCosysKeys[] = {
    {"COSYS", "COSYS"},
    {"COSYS_EPSG", "COSYS_EPSG"},
    {"COSYSVER", "COSYS_VER"},
    {"COSYSVER_EPSG", "COSYS_VER_EPSG"},
};

// Object kinds in the order they are read and written.
constexpr int kKindOrder[6] = {kKindLine, kKindPolygon, kKindPoint, kKindText, kKindTrNet,
                               kKindPtCloud};

// What a read could not take as the file has it.
constexpr CnvLossKind kVertexLeftOut{"vertex left out: its line is no pair of numbers",
                                     "vertices left out: their lines are no pairs of numbers"};
constexpr CnvLossKind kHeightNone{"height that is no number read as none", "heights that are no numbers read as none"};
constexpr CnvLossKind kObjectLeftOut{"object left out: its coordinates could not be read",
                                     "objects left out: their coordinates could not be read"};
constexpr CnvLossKind kTextNoString{"text without a string left out", "texts without a string left out"};
constexpr CnvLossKind kValueIgnored{"value that is no number not taken", "values that are no numbers not taken"};
constexpr CnvLossKind kTextCut{"label or value cut to the length the format holds",
                               "labels or values cut to the length the format holds"};
constexpr CnvLossKind kReadInPart{"triangle net or point cloud read only in part",
                                  "triangle nets or point clouds read only in part"};

// What a write could not give as the host has it.
constexpr CnvLossKind kNotFinite[6] = {
    {"line not written: a coordinate is not a finite number", "lines not written: a coordinate is not a finite number",
     kKindLine},
    {"point not written: a coordinate is not a finite number",
     "points not written: a coordinate is not a finite number", kKindPoint},
    {"text not written: a coordinate is not a finite number", "texts not written: a coordinate is not a finite number",
     kKindText},
    {"polygon not written: a coordinate is not a finite number",
     "polygons not written: a coordinate is not a finite number", kKindPolygon},
    {"triangle net not written: a coordinate is not a finite number",
     "triangle nets not written: a coordinate is not a finite number", kKindTrNet},
    {"point cloud not written: a coordinate is not a finite number",
     "point clouds not written: a coordinate is not a finite number", kKindPtCloud},
};
constexpr CnvLossKind kEmptyText{"text not written: its string is empty", "texts not written: their strings are empty",
                                 kKindText};
constexpr CnvLossKind kLabelCut{"text string cut to 92 characters", "text strings cut to 92 characters"};
constexpr CnvLossKind kFieldRenamed{"field name holding a ';' or a line break written with '_' for it",
                                    "field names holding a ';' or a line break written with '_' for them"};

// The engine's cases of a read, into the context's ledger.
void vCountLoss(void *userData, int loss, int lineNo, const char *detail) {
    auto *ctx = static_cast<ConverterContext *>(userData);
    const CnvLossKind *kind = loss == kHlvLossVertex     ? &kVertexLeftOut
                              : loss == kHlvLossHeight   ? &kHeightNone
                              : loss == kHlvLossPosition ? &kObjectLeftOut
                              : loss == kHlvLossValue    ? &kValueIgnored
                                                         : &kTextCut;
    const std::string where = strCnvMessage("line %d", lineNo);
    cnvLedger(ctx).count(*kind, where, where + ": " + detail);
}

HlvAsciiFile *pState(ConverterContext *ctx) {
    return ctx ? static_cast<HlvAsciiFile *>(ctx->formatState) : nullptr;
}

// The context's collection of a kind.
void *pCollection(ConverterContext *ctx, int kind) {
    switch (kind) {
    case kKindLine: return ctx->lines;
    case kKindPolygon: return ctx->polygons;
    case kKindPoint: return ctx->points;
    case kKindText: return ctx->texts;
    case kKindTrNet: return ctx->trNets;
    case kKindPtCloud: return ctx->ptClouds;
    default: return nullptr;
    }
}

ViFields *pFields(void *collection, int kind) {
    switch (kind) {
    case kKindLine: return pViLFieldsGet(static_cast<LiLines *>(collection));
    case kKindPolygon: return pViYFieldsGet(static_cast<YgPolygons *>(collection));
    case kKindPoint: return pViPFieldsGet(static_cast<PoPoints *>(collection));
    case kKindText: return pViTFieldsGet(static_cast<TeTexts *>(collection));
    case kKindTrNet: return pViNFieldsGet(static_cast<TrNets *>(collection));
    case kKindPtCloud: return pViCFieldsGet(static_cast<PtClouds *>(collection));
    default: return nullptr;
    }
}

// Creates the host object of a kind in its collection and reads its geometry (*read:
// whether it was read whole). Null when it cannot be created.
void *pCreateAndRead(HlvAsciiFile *file, HlvAsciiLayer *layer, void *collection, int kind,
                     int32_t id, int *read) {
    const int is3d = boHlvAsciiFileIs3d(file);
    *read = 0;
    switch (kind) {
    case kKindLine: {
        auto *lines = static_cast<LiLines *>(collection);
        LiLine *o = is3d ? LiLinesCreate3dLine(lines, id, "") : LiLinesCreate2dLine(lines, id, "");
        if (o) *read = boHlvAsciiFileReadLine(file, layer, o);
        return o;
    }
    case kKindPolygon: {
        auto *polys = static_cast<YgPolygons *>(collection);
        YgPolygon *o = is3d ? YgPolygonsCreate3dLine(polys, id, "") : YgPolygonsCreate2dLine(polys, id, "");
        if (o) *read = boHlvAsciiFileReadPolygon(file, layer, o);
        return o;
    }
    case kKindPoint: {
        PoPoint *o = PoPointsCreatePoint(static_cast<PoPoints *>(collection), id, 0, 0, 0, "", "");
        if (o) *read = boHlvAsciiFileReadPoint(file, layer, o);
        return o;
    }
    case kKindText: {
        TeText *o = TeTextsCreateText(static_cast<TeTexts *>(collection), id, 0, 0, "", "");
        if (o) *read = boHlvAsciiFileReadText(file, layer, o);
        return o;
    }
    case kKindTrNet: {
        TrNet *o = TrNetsCreateNet(static_cast<TrNets *>(collection), id, "");
        if (o) *read = boHlvAsciiFileReadTrNet(file, layer, o);
        return o;
    }
    case kKindPtCloud: {
        PtCloud *o = PtCloudsCreateCloud(static_cast<PtClouds *>(collection), id, "");
        if (o) *read = boHlvAsciiFileReadPtCloud(file, layer, o);
        return o;
    }
    default:
        return nullptr;
    }
}

// An object whose geometry could not be read: a line, polygon, point or text is taken
// out of its collection again (it would stand at the origin or hold nothing); a net or
// cloud keeps what was read of it. Either is said. True when the object stays.
bool boKeepUnread(ConverterContext *ctx, HlvAsciiFile *file, void *collection, int kind, void *object, int32_t id) {
    // The place names the object and what was wrong with it (the engine's error says
    // where in the file).
    std::string detail = sHlvAsciiFileLastError(file);
    vHlvAsciiFileClearError(file);
    if (detail.empty()) {
        detail = strCnvMessage("line %d: %s", iHlvAsciiFileObjectLine(file),
                               kind == kKindText ? "the text has no string" : "the object has no coordinates");
    }
    detail = strCnvMessage("object %d, ", static_cast<int>(id)) + detail;
    const std::string &where = detail;
    switch (kind) {
    case kKindLine: vLiLinesDeleteLine(static_cast<LiLines *>(collection), static_cast<LiLine *>(object)); break;
    case kKindPolygon:
        vYgPolygonsDeleteLine(static_cast<YgPolygons *>(collection), static_cast<YgPolygon *>(object));
        break;
    case kKindPoint: vPoPointsDeletePoint(static_cast<PoPoints *>(collection), static_cast<PoPoint *>(object)); break;
    case kKindText: vTeTextsDeleteText(static_cast<TeTexts *>(collection), static_cast<TeText *>(object)); break;
    default:
        cnvLedger(ctx).count(kReadInPart, where, detail);
        return true;
    }
    cnvLedger(ctx).count(kind == kKindText && !file->label[0] ? kTextNoString : kObjectLeftOut, where, detail);
    return false;
}

// The host's write-attribute callback of the kind (the answer says whether the object
// is written).
int iCallWriteAttr(ConverterContext *ctx, int kind, void *collection, void *object) {
    switch (kind) {
    case kKindLine:
        return iCnvCallWriteLineAttr(ctx, static_cast<LiLines *>(collection), static_cast<LiLine *>(object));
    case kKindPolygon:
        return iCnvCallWritePolygonAttr(ctx, static_cast<YgPolygons *>(collection),
                                        static_cast<YgPolygon *>(object));
    case kKindPoint:
        return iCnvCallWritePointAttr(ctx, static_cast<PoPoints *>(collection), static_cast<PoPoint *>(object));
    case kKindText:
        return iCnvCallWriteTextAttr(ctx, static_cast<TeTexts *>(collection), static_cast<TeText *>(object));
    case kKindTrNet:
        return iCnvCallWriteTrNetAttr(ctx, static_cast<TrNets *>(collection), static_cast<TrNet *>(object));
    case kKindPtCloud:
        return iCnvCallWritePtCloudAttr(ctx, static_cast<PtClouds *>(collection),
                                        static_cast<PtCloud *>(object));
    default:
        return 0;
    }
}

int iCount(void *collection, int kind) {
    switch (kind) {
    case kKindLine: return iLiLinesGetCount(static_cast<LiLines *>(collection));
    case kKindPolygon: return iYgPolygonsGetCount(static_cast<YgPolygons *>(collection));
    case kKindPoint: return iPoPointsGetCount(static_cast<PoPoints *>(collection));
    case kKindText: return iTeTextsGetCount(static_cast<TeTexts *>(collection));
    case kKindTrNet: return iTrNetsGetCount(static_cast<TrNets *>(collection));
    case kKindPtCloud: return iPtCloudsGetCount(static_cast<PtClouds *>(collection));
    default: return 0;
    }
}

void vExtent(void *collection, int kind, Rect2d *rect) {
    switch (kind) {
    case kKindLine: vLiLinesGetExtent(static_cast<LiLines *>(collection), rect); break;
    case kKindPolygon: vYgPolygonsGetExtent(static_cast<YgPolygons *>(collection), rect); break;
    case kKindPoint: vPoPointsGetExtent(static_cast<PoPoints *>(collection), rect); break;
    case kKindText: vTeTextsGetExtent(static_cast<TeTexts *>(collection), rect); break;
    case kKindTrNet: vTrNetsGetExtent(static_cast<TrNets *>(collection), rect); break;
    case kKindPtCloud: vPtCloudsGetExtent(static_cast<PtClouds *>(collection), rect); break;
    default: break;
    }
}

// Walks a collection: the first object for a null object, else the next; null at the end.
void *pNext(void *collection, int kind, void *object) {
    switch (kind) {
    case kKindLine: {
        auto *c = static_cast<LiLines *>(collection);
        return object ? LiLinesGetNext(c, static_cast<LiLine *>(object)) : LiLinesGetFirst(c);
    }
    case kKindPolygon: {
        auto *c = static_cast<YgPolygons *>(collection);
        return object ? YgPolygonsGetNext(c, static_cast<YgPolygon *>(object)) : YgPolygonsGetFirst(c);
    }
    case kKindPoint: {
        auto *c = static_cast<PoPoints *>(collection);
        return object ? PoPointsGetNext(c, static_cast<PoPoint *>(object)) : PoPointsGetFirst(c);
    }
    case kKindText: {
        auto *c = static_cast<TeTexts *>(collection);
        return object ? TeTextsGetNext(c, static_cast<TeText *>(object)) : TeTextsGetFirst(c);
    }
    case kKindTrNet: {
        auto *c = static_cast<TrNets *>(collection);
        return object ? TrNetsGetNext(c, static_cast<TrNet *>(object)) : TrNetsGetFirst(c);
    }
    case kKindPtCloud: {
        auto *c = static_cast<PtClouds *>(collection);
        return object ? PtCloudsGetNext(c, static_cast<PtCloud *>(object)) : PtCloudsGetFirst(c);
    }
    default:
        return nullptr;
    }
}

int boWriteObject(HlvAsciiFile *file, HlvAsciiLayer *layer, int kind, void *object,
                  HlvFieldTable *table) {
    switch (kind) {
    case kKindLine:
        return boHlvAsciiFileWriteLine(file, layer, static_cast<LiLine *>(object), boHlvFieldTableValue, table);
    case kKindPolygon:
        return boHlvAsciiFileWritePolygon(file, layer, static_cast<YgPolygon *>(object), boHlvFieldTableValue,
                                          table);
    case kKindPoint:
        return boHlvAsciiFileWritePoint(file, layer, static_cast<PoPoint *>(object), boHlvFieldTableValue, table);
    case kKindText:
        return boHlvAsciiFileWriteText(file, layer, static_cast<TeText *>(object), boHlvFieldTableValue, table);
    case kKindTrNet:
        return boHlvAsciiFileWriteTrNet(file, layer, static_cast<TrNet *>(object), boHlvFieldTableValue, table);
    case kKindPtCloud:
        return boHlvAsciiFileWritePtCloud(file, layer, static_cast<PtCloud *>(object), boHlvFieldTableValue,
                                          table);
    default:
        return 0;
    }
}

// A coordinate the file cannot hold: the reader takes "nan" and "inf" for no number, so
// an object with an x or y (or a clothoid parameter) that is not a finite number would
// come back elsewhere. Such an object is refused: it is not written and the write's
// message counts it. (A height that is not a
// finite number is written as the missing height -99999 by the object writer, a
// rotation that is not finite as none.)
bool boFinite(const Point3d &p) {
    return std::isfinite(p.x) && std::isfinite(p.y);
}

// The object's id when every coordinate of it is finite in x and y; false otherwise.
bool boObjectIsFinite(int kind, void *object, int32_t *id) {
    Point3d p{};
    switch (kind) {
    case kKindLine:
    case kKindPolygon: {
        LiLine *line = static_cast<LiLine *>(object);
        *id = lLiLineGetID(line);
        double a = 0, b = 0, c = 0;
        for (LiElm *e = LiElmGetFirst(line); e; e = LiElmGetNext(line, e)) {
            vLiElmGetP(line, e, &p);
            if (!boFinite(p)) return false;
            // The parameters of a clothoid are numbers of the file as well.
            if (boLiElmGetClotoide(line, e, &a, &b, &c) &&
                !(std::isfinite(a) && std::isfinite(b) && std::isfinite(c)))
                return false;
        }
        return true;
    }
    case kKindPoint:
        *id = lPoPointGetID(static_cast<PoPoint *>(object));
        return boFinite(*pPoPointGetP(static_cast<PoPoint *>(object)));
    case kKindText:
        *id = lTeTextGetID(static_cast<TeText *>(object));
        return boFinite(*pTeTextGetP(static_cast<TeText *>(object)));
    case kKindTrNet: {
        TrNet *net = static_cast<TrNet *>(object);
        *id = lTrNetGetID(net);
        for (int i = 0; boTrNetGetP(net, i, &p); ++i)
            if (!boFinite(p)) return false;
        return true;
    }
    case kKindPtCloud: {
        PtCloud *cloud = static_cast<PtCloud *>(object);
        *id = lPtCloudGetID(cloud);
        for (int i = 0; boPtCloudGetP(cloud, i, &p); ++i)
            if (!boFinite(p)) return false;
        return true;
    }
    default:
        return true;
    }
}

// The layer's field names from the kind's table. The names go into one ";"-separated
// line: a ";" or a line break inside a name would shift every value after it to the
// wrong name. Such characters become "_" (a name that then equals another gets "_2",
// "_3", ...), and the change is said.
void vSetFieldNames(ConverterContext *ctx, HlvAsciiFile *file, HlvAsciiLayer *layer,
                    const HlvFieldTable &table) {
    std::unordered_set<std::string> used;
    for (int f = 0; f < table.count; ++f) used.insert(table.entries[f].name);
    for (int f = 0; f < table.count; ++f) {
        const char *name = table.entries[f].name;
        if (!std::strpbrk(name, ";\r\n")) {
            vHlvAsciiLayerSetFieldName(file, layer, f, name);
            continue;
        }
        std::string clean = name;
        for (char &c : clean)
            if (c == ';' || c == '\r' || c == '\n') c = '_';
        std::string written = clean;
        for (int n = 2; used.count(written); ++n) written = clean + "_" + std::to_string(n);
        used.insert(written);
        const std::string change = strCnvMessage("'%s' written as '%s'", name, written.c_str());
        cnvLedger(ctx).count(kFieldRenamed, change, change);
        vHlvAsciiLayerSetFieldName(file, layer, f, written.c_str());
    }
}

}  // namespace

// ---- Field tables -------------------------------------------------------------------

void vHlvFieldTableSet(HlvFieldTable *table, const char *name, const char *value) {
    if (!table || !name) return;
    for (int i = 0; i < table->count; ++i) {
        if (strcmp(table->entries[i].name, name) == 0) {
            sStrCopyN(table->entries[i].value, value ? value : "", kAttrValueSize);
            return;
        }
    }
    if (table->count == table->capacity) {
        int capacity = table->capacity ? table->capacity * 2 : 5;
        auto *grown = static_cast<HlvFieldEntry *>(
            realloc(table->entries, static_cast<size_t>(capacity) * sizeof(HlvFieldEntry)));
        if (!grown) return;
        table->entries = grown;
        table->capacity = capacity;
    }
    HlvFieldEntry &e = table->entries[table->count++];
    sStrCopyN(e.name, name, kAttrNameSize);
    sStrCopyN(e.value, value ? value : "", kAttrValueSize);
}

void vHlvFieldTableAddList(HlvFieldTable *table, const AttributeList *list) {
    int n = iAttrListCount(list);
    for (int i = 0; i < n; ++i)
        vHlvFieldTableSet(table, sAttrListGetName(list, i), sAttrListGetValue(list, i));
}

void vHlvFieldTableClearValues(HlvFieldTable *table) {
    if (!table) return;
    for (int i = 0; i < table->count; ++i) table->entries[i].value[0] = '\0';
}

void vHlvFieldTableFree(HlvFieldTable *table) {
    if (!table) return;
    free(table->entries);
    table->entries = nullptr;
    table->capacity = table->count = 0;
}

int boHlvFieldTableValue(void *table, void *object, int index, const char **value) {
    (void)object;
    auto *t = static_cast<HlvFieldTable *>(table);
    if (!t || index < 0 || index >= t->count) return 0;
    *value = t->entries[index].value;
    return 1;
}

// ---- Entries ------------------------------------------------------------------------

int boHlvAsciiOpen(ConverterContext *ctx, const char *path, const char *mode, int flags) {
    (void)mode;
    (void)flags;
    if (!ctx || !path) return 0;
    if (ctx->direction) {
        HlvAsciiFile *file = pHlvAsciiFileCreate(path);
        if (!file) return 0;
        ctx->formatState = file;
        return 1;
    }
    // What the open finds is said by the read after it (or, when the open fails, by the
    // road before its failure).
    CnvLedger &ledger = cnvLedger(ctx);
    int refusal = 0;
    HlvAsciiFile *file = pHlvAsciiFileOpenEx(path, &refusal);
    if (!file) {
        if (refusal == kHlvOpenForeign)
            ledger.note(strCnvMessage("its first line is neither [HLVFILE_ASCII] nor [HEAD]: it is no HLV file"));
        return 0;
    }
    int64_t after = 0;
    switch (iHlvAsciiFileEndState(file, &after)) {
    case kHlvEndMissing:
        ledger.note(strCnvMessage("the file ends without its [END] line and may be cut short; what it holds is read"));
        break;
    case kHlvEndTail:
        ledger.note(strCnvMessage("%s bytes follow the [END] line and are not read", std::to_string(after).c_str()));
        break;
    default:
        break;
    }
    ctx->formatState = file;
    return 1;
}

int boHlvAsciiClose(ConverterContext *ctx) {
    HlvAsciiFile *file = pState(ctx);
    if (!file) return 1;
    int ok = 1;
    if (file->output) {
        // A failure the write entry already returned was reported by the core.
        int failedBefore = boHlvAsciiFileWriteFailed(file);
        ok = boHlvAsciiFileFinish(file);
        if (!ok && !failedBefore) vCnvReportErrorF(ctx, "ERROR: Failed to write %s ", sHlvAsciiFileName(file));
    }
    vHlvAsciiFileFree(file);
    ctx->formatState = nullptr;
    return ok;
}

// The names of layers, joined for a message: the first few and how many more.
std::string strLayerNames(const std::vector<std::string> &names) {
    constexpr size_t kShown = 5;
    std::string text;
    for (size_t i = 0; i < names.size() && i < kShown; ++i) text += (i ? ", " : "") + names[i];
    if (names.size() > kShown) text += strCnvMessage(" and %d more", static_cast<int>(names.size() - kShown));
    return text;
}

int boHlvAsciiRead(ConverterContext *ctx) {
    HlvAsciiFile *file = pState(ctx);
    if (!file) return 0;
    CnvLedgerEntry entry(ctx, "HLV", sHlvAsciiFileName(file));
    vHlvAsciiFileSetLossCallback(file, vCountLoss, ctx);
    for (const KeyPair &k : kCosysKeys) {
        const char *v = sHlvAsciiFileGetHeadValue(file, nullptr, k.fileKey);
        if (v[0]) vCnvSetEnvValue(ctx, k.envKey, v);
    }
    const char *producer = sHlvAsciiFileGetHeadValue(file, nullptr, "PRODUCER");
    if (producer[0]) vCnvSetEnvValue(ctx, "PRODUCER", producer);

    AttributeList *list = pAttrListNew(25);
    if (!list) return 0;
    char name[kAttrNameSize];
    char *value = static_cast<char *>(malloc(kAttrValueSize));
    if (!value) {
        vAttrListFree(list);
        return 0;
    }
    // Every layer of a kind goes into the kind's one collection: the host has no
    // layers, so the names of layers that held objects are said.
    std::vector<std::string> named;
    std::unordered_set<std::string> namedOnce;
    for (int kind : kKindOrder) {
        void *collection = pCollection(ctx, kind);
        if (!collection) continue;
        ViFields *fields = pFields(collection, kind);
        // The layers of the kind in the order of their sections: the kind's reader goes
        // through the file once.
        for (HlvAsciiLayer *layer : hlvAsciiLayersOfKind(file, kind)) {
            if (!boHlvAsciiFileGotoLayer(file, layer)) continue;
            int32_t id = 0;
            bool any = false;
            while (iHlvAsciiFileNextObject(file, layer, &id) == kind) {
                any = true;
                vCnvCallTick(ctx);
                vAttrListClear(list);
                while (boHlvAsciiFileNextAttr(file, layer, name, sizeof name, value, kAttrValueSize))
                    boAttrListAdd(list, name, value, 1);
                if (!boCnvIsObjectSelected(ctx, kind, list)) continue;
                int read = 0;
                void *object = pCreateAndRead(file, layer, collection, kind, id, &read);
                if (!object || (!read && !boKeepUnread(ctx, file, collection, kind, object, id))) continue;
                boCnvApplyXref(ctx, kind, object, list);
                vAttrListToHostFields(fields, object, list);
            }
            // An old-dialect section gives a layer per kind under one name: named once.
            if (any && layer->name[0] && namedOnce.insert(layer->name).second) named.push_back(layer->name);
        }
    }
    free(value);
    vAttrListFree(list);
    if (!named.empty()) {
        entry.ledger().note(strCnvMessage("the objects of the layers %s are read with the others of their kinds; the "
                                          "layer names are not kept",
                                          strLayerNames(named).c_str()));
    }
    // Layers of raw text lines hold no objects: what they hold is said, not read.
    std::vector<std::string> raw;
    for (HlvAsciiLayer *layer = file->layers; layer; layer = layer->next) {
        const char *text = nullptr;
        if (layer->kind == kHlvKindOther && boHlvAsciiFileNextRawLine(file, layer, &text, nullptr))
            raw.push_back(layer->name[0] ? layer->name : "\"\"");
    }
    if (!raw.empty()) {
        entry.ledger().note(strCnvMessage("the layers %s hold lines of text without objects, which are not read",
                                          strLayerNames(raw).c_str()));
    }
    return 1;
}

int boHlvAsciiWrite(ConverterContext *ctx, LiLines *lines, PoPoints *points, TeTexts *texts,
                    YgPolygons *polygons, TrNets *trNets, PtClouds *ptClouds) {
    HlvAsciiFile *file = pState(ctx);
    if (!file || !file->output) return 0;
    CnvLedgerEntry entry(ctx, "HLV", sHlvAsciiFileName(file));
    void *given[6];
    for (int i = 0; i < 6; ++i) {
        switch (kKindOrder[i]) {
        case kKindLine: given[i] = lines; break;
        case kKindPolygon: given[i] = polygons; break;
        case kKindPoint: given[i] = points; break;
        case kKindText: given[i] = texts; break;
        case kKindTrNet: given[i] = trNets; break;
        default: given[i] = ptClouds; break;
        }
        if (given[i] && iCount(given[i], kKindOrder[i]) < 1) given[i] = nullptr;
    }
    vHlvAsciiFileSetFileType(file, "TER");
    HlvFieldTable tables[6] = {};
    HlvAsciiLayer *layers[6] = {};
    AttributeList *attrs = ctx->objectAttrs;

    // First pass: the field names of every collection.
    for (int i = 0; i < 6; ++i) {
        if (!given[i]) continue;
        const int kind = kKindOrder[i];
        tables[i].ctx = ctx;
        tables[i].kind = kind;
        layers[i] = pHlvAsciiFileAddLayer(file, "", kind);
        Rect2d extent;
        vExtent(given[i], kind, &extent);
        vHlvAsciiFileSetExtent(file, layers[i], &extent);
        // The host is asked again in the second pass, where the ledger counts what it
        // declines.
        long declined = 0;
        for (void *o = pNext(given[i], kind, nullptr); o; o = pNext(given[i], kind, o)) {
            vAttrListClear(attrs);
            if (!iCallWriteAttr(ctx, kind, given[i], o)) {
                ++declined;
                continue;
            }
            boCnvApplyXref(ctx, kind, o, attrs);
            vHlvFieldTableAddList(&tables[i], attrs);
        }
        cnvLedger(ctx).undecline(kind, declined);
        vSetFieldNames(ctx, file, layers[i], tables[i]);
    }

    for (const KeyPair &k : kCosysKeys) {
        const char *v = sCnvGetEnvValue(ctx, k.envKey);
        if (v && v[0]) vHlvAsciiFileSetHeadValue(file, nullptr, k.fileKey, v);
    }
    char producer[512] = "";
    if (Inif *ini = pHlvInifOpen(ctx->settingsIniPath, 0)) {
        if (boHlvInifSetSection(ini, "Cnv_HLV_Export"))
            boHlvInifGetEntry(ini, "Producer", "", producer, sizeof producer);
        vHlvInifClose(ini);
    }
    if (producer[0]) vHlvAsciiFileSetHeadValue(file, nullptr, "PRODUCER", producer);

    boHlvAsciiFileWriteIndex(file);

    // Second pass: the objects.
    for (int i = 0; i < 6; ++i) {
        if (!given[i]) continue;
        const int kind = kKindOrder[i];
        for (void *o = pNext(given[i], kind, nullptr); o; o = pNext(given[i], kind, o)) {
            vCnvCallTick(ctx);
            vAttrListClear(attrs);
            if (!iCallWriteAttr(ctx, kind, given[i], o)) continue;
            boCnvApplyXref(ctx, kind, o, attrs);
            int32_t id = 0;
            if (!boObjectIsFinite(kind, o, &id)) {
                cnvLedger(ctx).count(kNotFinite[kind], strCnvMessage("object %d", static_cast<int>(id)), {});
                continue;
            }
            if (kind == kKindText) {
                const char *label = sTeTextGetLabel(static_cast<TeText *>(o));
                if (!label || !label[0]) {
                    cnvLedger(ctx).count(kEmptyText, strCnvMessage("object %d", static_cast<int>(id)), {});
                    continue;
                }
            }
            vHlvFieldTableClearValues(&tables[i]);
            vHlvFieldTableAddList(&tables[i], attrs);
            const int cutBefore = file->labelsCut;
            if (boWriteObject(file, layers[i], kind, o, &tables[i])) cnvLedger(ctx).written(kind);
            if (file->labelsCut > cutBefore)
                cnvLedger(ctx).count(kLabelCut, strCnvMessage("object %d", static_cast<int>(id)), {});
        }
    }
    for (HlvFieldTable &t : tables) vHlvFieldTableFree(&t);
    // A full disk shows only when the buffered bytes go out: flush before answering.
    return boHlvAsciiFileFlush(file) ? 1 : 0;
}

int boHlvAsciiScanAttributes(ConverterContext *ctx, const char *path, int rowIndex,
                             const FormatRow *rows) {
    (void)rowIndex;
    (void)rows;
    if (!ctx || !path) return 0;
    HlvAsciiFile *file = pHlvAsciiFileOpen(path);
    if (!file) return 0;
    char name[kAttrNameSize];
    char *value = static_cast<char *>(malloc(kAttrValueSize));
    // The value catalogue has lists for lines, polygons, points and texts only.
    for (int kind : {kKindLine, kKindPolygon, kKindPoint, kKindText}) {
        for (HlvAsciiLayer *layer : hlvAsciiLayersOfKind(file, kind)) {
            if (!value || !boHlvAsciiFileGotoLayer(file, layer)) continue;
            int32_t id;
            while (iHlvAsciiFileNextObject(file, layer, &id) == kind) {
                while (boHlvAsciiFileNextAttr(file, layer, name, sizeof name, value, kAttrValueSize))
                    if (ctx->valueCatalogue) boValCatAdd(ctx->valueCatalogue, name, value, kind);
            }
        }
    }
    free(value);
    vHlvAsciiFileFree(file);
    return 1;
}
