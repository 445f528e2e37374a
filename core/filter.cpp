// Object filter, attribute selection and value catalogue.
#include "core/filter.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "base/str.h"
#include "core/context.h"

namespace {

// Lists are kept in the order lines, polygons, points, texts.
int listIndex(int kind) {
    // Kind numbers and list positions differ: a polygon is kind 3 but list 1, a point is kind 1
    // but list 2. Triangle nets and point clouds have no list and give -1, which must be tested
    // before indexing names or kinds.
    switch (kind) {
    case kKindLine: return 0;
    case kKindPolygon: return 1;
    case kKindPoint: return 2;
    case kKindText: return 3;
    default: return -1;
    }
}

// The longest name list a selection keeps per kind in its ini section.
constexpr int kAttrSelListMax = 499;

struct SelKey {
    const char *name;
    int kind;
};
// The list keys in the order they are read and written.
constexpr SelKey kSelKeys[] = {{"LineAttrs", kKindLine},
                               {"PolyAttrs", kKindPolygon},
                               {"PointAttrs", kKindPoint},
                               {"TextsAttrs", kKindText}};

// Each profile has its own section: the selection of "Roads" is kept under "Roads_Attributes".
std::string selectionSection(const char *profileName) {
    return std::string(profileName) + "_Attributes";
}

// Needs a context that was already tested for null; currentProfile needs no test, as it is never
// null.
GrFilterPart *filterPart(ConverterContext *ctx, int kind) {
    return pGrFilterPart(ctx->currentProfile->filter, kind);
}

}  // namespace

// ---- Object filter ------------------------------------------------------------------

int boCnvIsKindUsed(ConverterContext *ctx, int kind) {
    // This range test is what lets the default branch below stand for point clouds alone.
    if (!ctx || kind < 0 || kind > kKindPtCloud) return 0;
    // A profile that filters overrides the context's use flags completely; they count only while
    // useFilter is 0.
    if (ctx->currentProfile->useFilter) return boGr_FilterGetUseObjects(filterPart(ctx, kind));
    switch (kind) {
    case kKindLine: return ctx->useLines;
    case kKindPoint: return ctx->usePoints;
    case kKindText: return ctx->useTexts;
    case kKindPolygon: return ctx->usePolygons;
    case kKindTrNet: return ctx->useTriangleNets;
    default: return ctx->usePointClouds;
    }
}

// Decides for a whole object. Without a filter the kind's use flag decides. With one, the kind
// must be used, and an inactive part then accepts each object of it. An active part looks up the
// value of its field attribute, so an object that lacks this attribute is refused.
int boCnvIsObjectSelected(ConverterContext *ctx, int kind, const AttributeList *list) {
    if (!ctx) return 0;
    if (!ctx->currentProfile->useFilter) return boCnvIsKindUsed(ctx, kind);
    GrFilterPart *part = filterPart(ctx, kind);
    if (!boGr_FilterGetUseObjects(part)) return 0;
    if (!boGr_FilterGetActive(part)) return 1;
    const int index = iAttrListIndexOf(list, sGr_FilterGetFieldName(part));
    if (index < 0) return 0;
    return boGr_FilterLookup(part, sAttrListGetValue(list, index));
}

// Decides for one attribute at a time. Without a filter the answer is 1 and, unlike in
// boCnvIsObjectSelected, the context's use flags are not asked. With an active part only the
// filter's own field can give 1, so a 0 for another name does not mean that the object as a whole
// is refused.
int boCnvFilterAcceptsValue(ConverterContext *ctx, int kind, const char *name,
                            const char *value) {
    if (!ctx) return 0;
    if (!ctx->currentProfile->useFilter) return 1;
    GrFilterPart *part = filterPart(ctx, kind);
    if (!boGr_FilterGetUseObjects(part)) return 0;
    if (!boGr_FilterGetActive(part)) return 1;
    if (name && strcmp(name, sGr_FilterGetFieldName(part)) == 0) {
        return boGr_FilterLookup(part, value ? value : "");
    }
    return 0;
}

// The name "-" is refused before the mode is looked at, so even kAttrModeAll does not let it
// through. In selection mode, kinds without a name list get 0 from boAttrSelContains.
int boCnvIsAttrWanted(ConverterContext *ctx, int kind, const char *name) {
    if (!ctx || !name || strcmp(name, "-") == 0) return 0;
    const Profile &prof = *ctx->currentProfile;
    if (prof.attrMode == kAttrModeAll) return 1;
    if (prof.attrMode == kAttrModeSelection) return boAttrSelContains(prof.selection, name, kind);
    return 0;
}

// ---- AttributeSelection -------------------------------------------------------------

AttributeSelection *pAttrSelNew() {
    // calloc leaves the use flags at 0 and ownerName empty; only the lists need their own setup.
    auto *sel = static_cast<AttributeSelection *>(calloc(1, sizeof(AttributeSelection)));
    if (!sel) return nullptr;
    for (SLinkList &list : sel->names) vSLinkInit(&list, sizeof(AttrSelNode), nullptr);
    return sel;
}

void vAttrSelFree(AttributeSelection *selection) {
    if (!selection) return;
    for (SLinkList &list : selection->names) vSLinkFree(&list);
    free(selection);
}

// Does not look for duplicates: a name added twice is stored twice. A null name is stored as an
// empty one, and 0 means that the kind has no list or no node could be made.
int boAttrSelAdd(AttributeSelection *selection, const char *name, int kind) {
    const int i = listIndex(kind);
    if (!selection || i < 0) return 0;
    auto *node = static_cast<AttrSelNode *>(pSLinkNew(&selection->names[i], nullptr, nullptr));
    if (!node) return 0;
    sStrCopyN(node->attrName, name ? name : "", kAttrNameSize);
    return 1;
}

int boAttrSelContains(const AttributeSelection *selection, const char *name, int kind) {
    const int i = listIndex(kind);
    if (!selection || !name || i < 0) return 0;
    for (auto *n = static_cast<const AttrSelNode *>(selection->names[i].head); n; n = n->next) {
        if (strcmp(n->attrName, name) == 0) return 1;
    }
    return 0;
}

int boAttrSelSetUse(AttributeSelection *selection, int kind, int value) {
    if (!selection) return 0;
    switch (kind) {
    case kKindLine: selection->useLines = value; return 1;
    case kKindPolygon: selection->usePolys = value; return 1;
    case kKindPoint: selection->usePoints = value; return 1;
    case kKindText: selection->useTexts = value; return 1;
    default: return 0;
    }
}

int iAttrSelGetUse(const AttributeSelection *selection, int kind) {
    if (!selection) return 0;
    switch (kind) {
    case kKindLine: return selection->useLines;
    case kKindPolygon: return selection->usePolys;
    case kKindPoint: return selection->usePoints;
    case kKindText: return selection->useTexts;
    default: return 0;
    }
}

// Replaces the flags and all four lists of dst, which must already be set up, as pAttrSelNew does.
// Copying onto itself is refused because freeing the target list would destroy the source.
// ownerName is not copied, so dst keeps its own.
void vAttrSelCopy(AttributeSelection *dst, const AttributeSelection *src) {
    if (!dst || !src || dst == src) return;
    dst->useLines = src->useLines;
    dst->usePolys = src->usePolys;
    dst->usePoints = src->usePoints;
    dst->useTexts = src->useTexts;
    for (int i = 0; i < 4; ++i) {
        vSLinkFree(&dst->names[i]);
        vSLinkCopy(&src->names[i], &dst->names[i], nullptr);
    }
}

void vAttrSelClearKind(AttributeSelection *selection, int kind) {
    const int i = listIndex(kind);
    if (selection && i >= 0) vSLinkFree(&selection->names[i]);
}

AttrSelNode *pAttrSelFirst(AttributeSelection *selection, int kind) {
    const int i = listIndex(kind);
    if (!selection || i < 0) return nullptr;
    return static_cast<AttrSelNode *>(selection->names[i].head);
}

AttrSelNode *pAttrSelNext(AttrSelNode *node) {
    return node ? node->next : nullptr;
}

const char *sAttrSelNodeName(const AttrSelNode *node) {
    return node ? node->attrName : "";
}

// Names are added to what the lists already hold, so pass a new or cleared selection to get just
// the stored one. When the section cannot be set, the selection stays untouched.
int boAttrSelRead(AttributeSelection *selection, Inif *ini, const char *profileName) {
    if (!selection || !ini || !profileName) return 0;
    if (!boHlvInifSetSection(ini, selectionSection(profileName).c_str())) return 0;
    sStrCopyN(selection->ownerName, profileName, sizeof selection->ownerName);
    selection->useLines = iHlvInifGetInt(ini, "UseLines", 0);
    selection->usePolys = iHlvInifGetInt(ini, "UsePolys", 0);
    selection->usePoints = iHlvInifGetInt(ini, "UsePoints", 0);
    selection->useTexts = iHlvInifGetInt(ini, "UseTexts", 0);
    for (const SelKey &key : kSelKeys) {
        // Read back as long as it is written.
        char value[kAttrSelListMax + 1];
        if (!boHlvInifGetEntry(ini, key.name, "", value, sizeof value)) continue;
        // Names are written as "name" followed by a blank; a name holding a blank
        // therefore reads back as two names.
        const char *p = value;
        // Cuts the value at blanks. The last piece may lack its blank and then ends at the
        // terminator; two blanks in a row give an empty piece, which is skipped.
        while (*p) {
            const char *pieceEnd = strchr(p, ' ');
            if (!pieceEnd) pieceEnd = p + strlen(p);
            const std::string piece(p, pieceEnd);
            p = *pieceEnd ? pieceEnd + 1 : pieceEnd;
            if (piece.empty()) continue;
            size_t start = piece.find_first_not_of(" \"");
            if (start == std::string::npos) {
                // This is how an empty name, written as two quotes, survives being written and
                // read back.
                boAttrSelAdd(selection, "", key.kind);  // a piece of quotes only
                continue;
            }
            // For the piece "NAME" with its quotes, start is 1 and end is 5, so substr(1, 4) gives
            // NAME. Without a closing quote end is npos, and substr takes the rest of the piece.
            size_t end = piece.find('"', start);
            boAttrSelAdd(selection, piece.substr(start, end - start).c_str(), key.kind);
        }
    }
    return 1;
}

void vAttrSelWrite(const AttributeSelection *selection, Inif *ini, const char *profileName) {
    if (!ini || !profileName) return;
    const std::string section = selectionSection(profileName);
    if (!boHlvInifSetSection(ini, section.c_str())) return;
    if (!selection) {
        // Clears the section set just above, so a profile without a selection leaves no old names
        // behind.
        vHlvInifClearSection(ini);
        return;
    }
    vHlvInifPutInt(ini, "UseLines", selection->useLines);
    vHlvInifPutInt(ini, "UsePolys", selection->usePolys);
    vHlvInifPutInt(ini, "UsePoints", selection->usePoints);
    vHlvInifPutInt(ini, "UseTexts", selection->useTexts);
    for (const SelKey &key : kSelKeys) {
        std::string list;
        const int i = listIndex(key.kind);
        for (auto *n = static_cast<const AttrSelNode *>(selection->names[i].head); n; n = n->next) {
            const std::string item = std::string("\"") + n->attrName + "\" ";
            // Whole names only: a name cut at the limit would read back as another name.
            if (list.size() + item.size() > static_cast<size_t>(kAttrSelListMax)) break;
            list += item;
        }
        vHlvInifPutStr(ini, section.c_str(), key.name, list.c_str());
    }
}

// ---- ValueCatalogue -----------------------------------------------------------------

ValueCatalogue *pValCatNew() {
    auto *cat = static_cast<ValueCatalogue *>(calloc(1, sizeof(ValueCatalogue)));
    if (!cat) return nullptr;
    for (SLinkList &list : cat->kinds) vSLinkInit(&list, sizeof(ValueCatalogueEntry), nullptr);
    return cat;
}

void vValCatFree(ValueCatalogue *catalogue) {
    if (!catalogue) return;
    for (SLinkList &list : catalogue->kinds) {
        // Each entry owns its value array, so the arrays must go before vSLinkFree releases the
        // nodes that point at them.
        for (auto *e = static_cast<ValueCatalogueEntry *>(list.head); e; e = e->next) {
            vStrArrayFree(e->values);
        }
        vSLinkFree(&list);
    }
    free(catalogue);
}

ValueCatalogueEntry *pValCatFind(ValueCatalogue *catalogue, const char *name, int kind) {
    const int i = listIndex(kind);
    if (!catalogue || !name || i < 0) return nullptr;
    for (auto *e = static_cast<ValueCatalogueEntry *>(catalogue->kinds[i].head); e; e = e->next) {
        // Comparing the first characters spares most strcmp calls; an empty name still matches an
        // empty one.
        if (e->attrName[0] == name[0] && strcmp(e->attrName, name) == 0) return e;
    }
    return nullptr;
}

// Returns 1 on every path, also when nothing was stored, so the result cannot tell whether the
// value is now in the catalogue.
int boValCatAdd(ValueCatalogue *catalogue, const char *name, const char *value, int kind) {
    const int i = listIndex(kind);
    if (!catalogue || !name || i < 0) return 1;
    // Values are kept cut to the array's element size, and compared in that form, so a
    // long value seen again is not added again.
    char cut[kAttrNameSize];
    sStrCopyN(cut, value ? value : "", sizeof cut);
    value = cut;
    // Names likewise: a long name is found again under its stored form.
    char cutName[kAttrNameSize];
    sStrCopyN(cutName, name, sizeof cutName);
    name = cutName;
    if (ValueCatalogueEntry *e = pValCatFind(catalogue, name, kind)) {
        // Once an entry holds kValCatMaxValues values, further new ones are dropped without
        // notice.
        if (!boStrArrayContains(e->values, value) && iStrArrayCount(e->values) < kValCatMaxValues) {
            vStrArrayAdd(e->values, value);
        }
        return 1;
    }
    auto *e = static_cast<ValueCatalogueEntry *>(pSLinkNew(&catalogue->kinds[i], nullptr, nullptr));
    if (!e) return 1;
    e->used = 1;
    sStrCopyN(e->attrName, name, kAttrNameSize);
    e->values = pStrArrayNew(20, kAttrNameSize);
    vStrArrayAdd(e->values, value);
    return 1;
}

int boValCatAddList(ValueCatalogue *catalogue, const AttributeList *list, int kind) {
    for (int i = 0; i < iAttrListCount(list); ++i) {
        boValCatAdd(catalogue, sAttrListGetName(list, i), sAttrListGetValue(list, i), kind);
    }
    return 1;
}

ValueCatalogueEntry *pValCatFirst(ValueCatalogue *catalogue, int kind) {
    const int i = listIndex(kind);
    if (!catalogue || i < 0) return nullptr;
    return static_cast<ValueCatalogueEntry *>(catalogue->kinds[i].head);
}

ValueCatalogueEntry *pValCatNext(ValueCatalogueEntry *entry) {
    return entry ? entry->next : nullptr;
}

const char *sValCatEntryName(const ValueCatalogueEntry *entry) {
    return entry ? entry->attrName : "";
}

const char *sValCatFirstValue(ValueCatalogueEntry *entry) {
    if (!entry) return nullptr;
    // The position is kept in the entry itself, so an entry supports one walk at a time: starting
    // a second resets the first.
    entry->cursor = 0;
    return sValCatNextValue(entry);
}

const char *sValCatNextValue(ValueCatalogueEntry *entry) {
    if (!entry) return nullptr;
    const char *value = sStrArrayGet(entry->values, entry->cursor);
    // The cursor moves only past a value that was found, so calls after the end stay at the same
    // place instead of running on.
    if (value) ++entry->cursor;
    return value;
}
