// Row 23 "DWG/DXF (ODA)": settings, the format entries and the callbacks through which
// the vectorizing side asks the core about objects and attributes.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cwctype>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/ui/msgbox.h"
#include "core/attrlist.h"
#include "core/filter.h"
#include "core/guard.h"
#include "core/ledger.h"
#include "core/profile.h"
#include "core/roads.h"
#include "oda/oda.h"
#include "oda/oda_rows.h"
#include "platform/hlvlib/hlvlib.h"
#include "xref/xref.h"

namespace {

// The cast holds only while this row's open has filled formatState: other rows may keep a
// different type there. Code that can be called with another row's file open must first compare
// ctx->entries.open with boOdaDwgOpen, as the attribute scan does.
OdaDwgImportState *stateOf(ConverterContext *ctx) { return static_cast<OdaDwgImportState *>(ctx->formatState); }

// An environment key wins when its integer value is above 0.
int envOverride(ConverterContext *ctx, const char *key, int fallback) {
    // A missing key counts as 0, and atoi also gives 0 for text without a leading number, so both
    // leave the fallback. The environment can thus set 2 but can't force a 0 or a negative value.
    const char *v = sCnvGetEnvValue(ctx, key);
    int n = v ? std::atoi(v) : 0;
    return n > 0 ? n : fallback;
}

// The extent and the scan use this to read the same section as the open does, so that they work
// with the settings an import would have.
void readSettings(ConverterContext *ctx, OdaDwgImportState &s) {
    vOdaReadRowSettings(ctx, "Cnv_DWGDIRECT_Import", s);
}

bool usableOverride(ConverterContext *ctx, const OdaDwgImportState &s) {
    return boOdaUsableUnitOverride(ctx, s.unitoverride, s.unitfactor);
}

}  // namespace

// Fills the settings both rows share from one ini section. The environment keys are applied after
// the ini values and so win over them; they have no section of their own and act on whichever row
// is reading. The numbers are passed on as stored, without a range check, apart from the unit
// switch, which becomes 0 or 1.
void vOdaReadImportSettings(ConverterContext *ctx, const char *section, OdaImportSettings &s) {
    Inif *ini = pHlvInifOpen(ctx->settingsIniPath, 0);
    boHlvInifSetSection(ini, section);
    s.render_method = iHlvInifGetInt(ini, "render_method", 3);
    s.render_method = envOverride(ctx, "DWG.RENDERMETHOD", s.render_method);
    s.blockref_method = iHlvInifGetInt(ini, "blockref_method", 2);
    s.blockref_method = envOverride(ctx, "DWG.BLOCKREFMETOD", s.blockref_method);
    s.unitoverride = iHlvInifGetInt(ini, "unitoverride", 0) != 0 ? 1 : 0;
    s.unitfactor = dHlvInifGetDouble(ini, "unitfactor", 1.0);
    s.circlesegmentation = dHlvInifGetDouble(ini, "circlesegmentation", 16);
    s.maxcircledeviation = dHlvInifGetDouble(ini, "maxcircledeviation", 0.001);
    s.surfacetolerance = dHlvInifGetDouble(ini, "surfacetolerance", 0.001);
    s.distanceBetweenKnots = iHlvInifGetInt(ini, "distanceBetweenKnots", 4);
    vHlvInifClose(ini);
}

// A unit override whose factor is not positive and finite would collapse every
// coordinate: the file's own factor stays, and the log says so.
bool boOdaUsableUnitOverride(ConverterContext *ctx, int unitoverride, double unitfactor) {
    // Without the switch the factor isn't judged, so a bad but unused factor causes no log line.
    if (!unitoverride) return false;
    // The finite test is needed beside the sign test because infinity is also above 0. NaN fails
    // both.
    if (std::isfinite(unitfactor) && unitfactor > 0) return true;
    vCnvLog(ctx, "CAD import: unitfactor is not a positive number; the drawing's own units are used");
    return false;
}

// The result points into the context or at its current profile, so it isn't the caller's to free.
const Profile *pOdaProfile(ConverterContext *ctx) { return ctx->currentProfile ? ctx->currentProfile : &ctx->defaultProfile; }

// The lists stay the context's own; the struct only carries pointers. A kind that isn't in use
// gets null instead of its list.
OdaImportTargets sOdaTargets(ConverterContext *ctx) {
    return OdaImportTargets{boCnvIsKindUsed(ctx, kHv2grKindLine) ? ctx->lines : nullptr,
                            boCnvIsKindUsed(ctx, kHv2grKindPoint) ? ctx->points : nullptr,
                            boCnvIsKindUsed(ctx, kHv2grKindText) ? ctx->texts : nullptr,
                            boCnvIsKindUsed(ctx, kHv2grKindPolygon) ? ctx->polygons : nullptr,
                            boCnvIsKindUsed(ctx, kHv2grKindNet) ? ctx->trNets : nullptr};
}

// The shared open step refuses writing with the text given here, and stores the state in the
// context only once the session is open. A failed open therefore leaves formatState as it was.
int boOdaDwgOpen(ConverterContext *ctx, const char *path, const char *, int) {
    return iOdaOpenRow<OdaDwgImportState>(
        ctx, path, "Cnv_DWGDIRECT_Import",
        "Writing DWG/DXF not supported: the DWG/DXF (ODA) format only reads; DXF files are written by the "
        "DXF (Autocad) format, id 2 (hv2conv --to 2)",
        pOdaDwgOpenSession);
}

namespace {

// "2 SPLINE, 1 HATCH": counts by kind, the most frequent first.
std::string countsByKind(const std::map<std::string, int> &counts) {
    std::vector<std::pair<int, std::string>> order;
    // The count is stored negated so that the plain ascending sort puts the largest first, and
    // equal counts fall back to the kind's name. With SPLINE 2, HATCH 1 and ARC 1 the order is
    // (-2, SPLINE), (-1, ARC), (-1, HATCH), giving "2 SPLINE, 1 ARC, 1 HATCH".
    for (const auto &[kind, n] : counts) order.emplace_back(-n, kind);
    std::sort(order.begin(), order.end());
    std::string out;
    for (const auto &[n, kind] : order) {
        if (!out.empty()) out += ", ";
        out += std::to_string(-n) + " " + kind;
    }
    return out;
}

// Objects of all five kinds in the context's lists. The read takes it before and after, as the
// lists may already hold objects.
int objectCount(ConverterContext *ctx) {
    return iLiLinesGetCount(ctx->lines) + iPoPointsGetCount(ctx->points) + iTeTextsGetCount(ctx->texts) +
           iYgPolygonsGetCount(ctx->polygons) + iTrNetsGetCount(ctx->trNets);
}

// The entities of the drawing's paper space layouts, which the import leaves out, and
// the layouts that hold any.
struct PaperSpace {
    int entities = 0, layouts = 0;
};

PaperSpace paperSpaceOf(const OdDbDatabase *db) {
    PaperSpace paper;
    if (!db) return paper;
    constexpr std::wstring_view kPrefix = L"*PAPER_SPACE";
    for (const OdDbObjectId &id : db->blockTable()->records()) {
        auto *block = odCast<OdDbBlockTableRecord>(id.openObject());
        if (!block || block->isErased()) continue;
        // Only the first 12 characters are compared, in capitals, so "*Paper_Space" and
        // "*Paper_Space0" both count as layouts. A shorter name stays shorter and can't match.
        std::wstring name = block->getName().wide().substr(0, kPrefix.size());
        for (wchar_t &c : name) c = static_cast<wchar_t>(std::towupper(c));
        if (name != kPrefix) continue;  // the model space and the blocks
        int n = 0;
        for (const OdDbObjectId &e : block->entities()) n += !e.isErased();
        paper.entities += n;
        // A layout without live entities isn't counted, so the message speaks only of layouts that
        // lose something.
        paper.layouts += n > 0;
    }
    return paper;
}

// The one message of a read: what the loader skipped and where the file ended, what
// the drawing holds that has no host form, and what was changed on the way; the log
// keeps the reasons.
void reportRead(ConverterContext *ctx, MyServices *m, int objectsMade) {
    // Each part is one finished sentence, added only when its count isn't zero. The parts go to
    // the ledger at the end, in the order they are added here.
    std::vector<std::string> parts;
    const OdDbLoadReport &report = m->database->loadReport();
    if (!report.cut().empty())
        parts.push_back(strCnvMessage("%s; what comes before is read", report.cut().c_str()));
    if (const int n = report.skippedCount())
        parts.push_back(strCnvMessage(n == 1 ? "%d record that cannot be read is left out (%s)"
                                             : "%d records that cannot be read are left out (%s)",
                                      n, countsByKind(report.skipped()).c_str()));
    for (const std::string &note : report.notes()) parts.push_back(note);
    int leftOut = 0;
    for (const auto &[kind, n] : m->leftOut) leftOut += n;
    if (leftOut)
        parts.push_back(strCnvMessage(leftOut == 1 ? "%d entity has no form in the host and is left out (%s)"
                                                   : "%d entities have no form in the host and are left out (%s)",
                                      leftOut, countsByKind(m->leftOut).c_str()));
    int hidden = 0;
    if (OdDbDatabase *db = m->database.get()) {
        for (const OdDbObjectId &id : db->modelSpace()->entities()) {
            auto *e = odCast<OdDbEntity>(id.openObject());
            if (!e || e->isErased()) continue;
            auto *layer = odCast<OdDbLayerTableRecord>(db->layerTable()->getAt(e->layer()).openObject());
            // The test is one condition, so an entity that is both invisible and on a frozen layer
            // counts once. An entity whose layer isn't found is judged by its own visibility
            // alone. Entities inside blocks aren't looked at, only those placed directly in the
            // model space.
            if (!e->visible() || (layer && (layer->isOff() || layer->isFrozen()))) ++hidden;
        }
    }
    if (hidden)
        parts.push_back(strCnvMessage(hidden == 1 ? "%d entity that is invisible or on a layer that is off or frozen is left out"
                                                  : "%d entities that are invisible or on layers that are off or frozen are left out",
                                      hidden));
    // Both texts must take exactly one %d, as only the count is passed. Messages with a second
    // value, such as the nesting limit below, are built directly.
    const auto plural = [&](int n, const char *one, const char *many) {
        parts.push_back(strCnvMessage(n == 1 ? one : many, n));
    };
    if (m->cyclicReferences)
        plural(m->cyclicReferences, "%d block reference inside its own block is skipped",
               "%d block references inside their own block are skipped");
    if (m->deepReferences)
        parts.push_back(strCnvMessage(m->deepReferences == 1
                                          ? "%d block reference nested deeper than %d levels is skipped"
                                          : "%d block references nested deeper than %d levels are skipped",
                                      m->deepReferences, kOdDbMaxNesting));
    // Tests the entities and not the layouts, though the two agree: a layout is counted only if it
    // holds an entity.
    if (const PaperSpace paper = paperSpaceOf(m->database.get()); paper.entities)
        parts.push_back(strCnvMessage(paper.entities == 1
                                          ? "%d entity in paper space (%d layout) is left out: only the model space is imported"
                                          : "%d entities in paper space (%d layouts) are left out: only the model space is "
                                            "imported",
                                      paper.entities, paper.layouts));
    if (m->straightenedAcis)
        plural(m->straightenedAcis, "%d ACIS region or solid has curved edges drawn as straight lines",
               "%d ACIS regions or solids have curved edges drawn as straight lines");
    if (m->diameterSigns)
        plural(m->diameterSigns, "%d diameter sign is written as the letter \xD8",
               "%d diameter signs are written as the letter \xD8");
    if (m->lettersLost)
        plural(static_cast<int>(m->lettersLost), "%d letter that the ANSI code page lacks became '?'",
               "%d letters that the ANSI code page lacks became '?'");
    // Said only if nothing else was reported and no object was made, so a read that has already
    // given a reason for its empty result doesn't get a second one.
    if (parts.empty() && objectsMade == 0 && m->database->modelSpace()->entities().empty())
        parts.push_back(strCnvMessage("the drawing's model space holds no entities"));
    // Reasons for single records can be many, so they go to the log, while the ledger gets the
    // totals.
    for (const std::string &reason : report.reasons())
        vCnvLog(ctx, ("DWG/DXF import: left out " + reason).c_str());
    // The ledger takes the strings by move, so parts must not be used after this loop.
    CnvLedgerEntry entry(ctx, "DWG/DXF import", "");
    for (std::string &part : parts) entry.ledger().note(std::move(part));
}

}  // namespace

// The shared close step ends the session before it frees the state that points to it, then sets
// formatState to null. A second close finds nothing to do and still returns 1.
int boOdaDwgClose(ConverterContext *ctx) { return iOdaCloseRow<OdaDwgImportState>(ctx, vOdaDwgCloseSession); }

// The shared read step sets tolerances, units, callbacks and render method on the services object
// and then calls the lambda, which does the conversion and reports on it. The result is 1 once the
// step has run, however many objects came out; 0 means there was no open state or the context is
// set to write.
int boOdaDwgRead(ConverterContext *ctx) {
    return iOdaReadRow<OdaDwgImportState>(
        ctx, boOdaDwgFilterObject, boOdaDwgTranslateAttribute, iOdaDwgTick,
        [ctx](MyServices *m, OdaImportTargets *targets, int blockrefMethod) {
            // The services object lives as long as the open file, so without this reset a second
            // read would report these counts on top of those of the first.
            m->hatchOutlines = 0;
            m->leftOut.clear();
            m->cyclicReferences = m->straightenedAcis = m->diameterSigns = 0;
            m->lettersLost = 0;
            // With 10 objects in the lists before and 14 after, the report is told 4, even if the
            // 10 came from an earlier read.
            const int before = objectCount(ctx);
            vOdaDwgVectorize(m, targets, blockrefMethod);
            reportRead(ctx, m, objectCount(ctx) - before);
            // Only a hatch's outline is imported: its fill is said once per read.
            if (m->hatchOutlines > 0)
                vCnvLog(ctx, strCnvMessage("DWG/DXF import: %d hatches are read as their outlines; their fill "
                                           "patterns, solid fills and gradients are not imported",
                                           m->hatchOutlines)
                                 .c_str());
        });
}

// Opens a session of its own and leaves the context's open file alone. The extent array needs room
// for four doubles and is written only on success.
int boOdaDwgGetExtent(ConverterContext *ctx, const char *path, double *extent) {
    if (!ctx || !path || !extent) return 0;
    return cnvGuard(0, [&] {
        MyServices *m = pOdaDwgOpenSession(path);
        if (!m) return 0;
        double e[4];
        int ok = boOdaDwgGetFileExtents(m, e);
        // The extent is given in the units a read would give the objects: the file's
        // unit factor, or the override of the settings.
        OdaDwgImportState s{};
        readSettings(ctx, s);
        // The setting gives millimetres per drawing unit, hence the division by 1000, as in the
        // read step. With a factor of 25.4, f is 0.0254 and a file coordinate of 100 becomes 2.54.
        double f = usableOverride(ctx, s) ? s.unitfactor / 1000 : m->unitFactor;
        vOdaDwgCloseSession(m);
        // Tested only after the session is closed, so that a file without a usable extent doesn't
        // leave its session open.
        if (!ok) return 0;
        for (int i = 0; i < 4; ++i) extent[i] = e[i] * f;
        return 1;
    });
}

namespace {

// An attribute list kept for the calls of one thread: an item is large, so a list made
// per object would cost more than the filter itself.
struct ScratchList {
    // Made on a thread's first use and freed when the thread ends. It may be null, so callers test
    // what cleared returns.
    AttributeList *list = pAttrListNew(8);
    ~ScratchList() { vAttrListFree(list); }
    // Gives the one list back emptied. Whatever was taken from it by pointer before must be copied
    // by then, since the next call on the same thread uses it again.
    AttributeList *cleared() {
        vAttrListClear(list);
        return list;
    }
};

}  // namespace

// The user pointer is the context that the read step registered with the callback. That step
// registers the filter only for the selection and all attribute modes, so in other modes no object
// comes through here.
int boOdaDwgFilterObject(const OdaAttrPairs &pairs, int kind, void *user) {
    auto *ctx = static_cast<ConverterContext *>(user);
    thread_local ScratchList scratch;
    AttributeList *list = scratch.cleared();
    // Without a list the object can't be judged, and 1 keeps it instead of losing it.
    if (!list) return 1;
    for (const auto &[name, value] : pairs)
        boAttrListAdd(list, name.c_str(), value.c_str(), boCnvIsAttrWanted(ctx, kind, name.c_str()));
    return boCnvIsObjectSelected(ctx, kind, list);
}

// Applies the cross-reference rules to one attribute and changes name and value in place. It is
// registered for every read, so the test whether the profile uses such rules is made here, on each
// call. A return of 0 means both strings are as they came in.
int boOdaDwgTranslateAttribute(std::string &name, std::string &value, int kind, void *object, void *user) {
    auto *ctx = static_cast<ConverterContext *>(user);
    const Profile *profile = ctx->currentProfile ? ctx->currentProfile : &ctx->defaultProfile;
    if (!profile->useXref || !ctx->xrefTable) return 0;
    thread_local ScratchList scratch;
    AttributeList *list = scratch.cleared();
    if (!list) return 0;
    boAttrListAdd(list, name.c_str(), value.c_str(), 1);
    // The last argument is 1 for reading and 0 for writing. A negative result leaves the pair
    // unchanged.
    int result = iXrefApplyRules(ctx->xrefTable, kind, object, list, ctx->direction ? 0 : 1);
    if (result >= 0) {
        // The list holds just the one pair, hence index 0. An empty name or value in it doesn't
        // replace the old one, so a rule can't blank an attribute.
        if (*sAttrListGetName(list, 0)) name = sAttrListGetName(list, 0);
        if (*sAttrListGetValue(list, 0)) value = sAttrListGetValue(list, 0);
    }
    return result >= 0 ? 1 : 0;
}

// The context arrives as the user pointer, as for the other callbacks, and the tick is handed on
// to the host's function if one is set.
void iOdaDwgTick(void *user) {
    auto *ctx = static_cast<ConverterContext *>(user);
    if (ctx->tick) ctx->tick(ctx);
}

// ---- Scan -----------------------------------------------------------------------------------

namespace {

// The kind under which an entity's texts are collected.
int scanKind(const OdDbEntity *e) {
    if (e->isKindOf(OdDbPoint::desc())) return 1;
    if (e->isKindOf(OdDbText::desc()) || e->isKindOf(OdDbMText::desc())) return 2;
    if (e->isKindOf(OdDbSolid::desc()) || e->isKindOf(OdDbHatch::desc())) return 3;
    if (e->isKindOf(OdDbFace::desc()) || e->isKindOf(OdDbPolyFaceMesh::desc()) || e->isKindOf(OdDbPolygonMesh::desc()) ||
        e->isKindOf(OdDbSubDMesh::desc()))
        return 4;
    // Everything else falls here, block references included; the caller sorts out references that
    // become points before it asks.
    return 0;
}

// Each pair carries a mark whether the profile wants this attribute for the kind, so the same name
// can be wanted for texts and not for points.
void addPair(AttributeList *list, ConverterContext *ctx, int kind, const char *name, const std::string &value) {
    boAttrListAdd(list, name, value.c_str(), boCnvIsAttrWanted(ctx, kind, name));
}

// The four texts of an entity (and of a reference its block name and attribute tags)
// under its kind; a reference's parts under their own kinds unless references become
// points.
void scanEntity(ConverterContext *ctx, const OdDbEntity *e, int blockrefMethod,
                std::vector<const OdDbBlockTableRecord *> &open) {
    vCursorBusyStep();
    auto *ref = odCast<const OdDbBlockReference>(e);
    // With method 1 a reference ends up as a point, so its texts belong to kind 1 whatever its
    // block contains.
    int kind = ref && blockrefMethod == 1 ? 1 : scanKind(e);
    AttributeList *list = pAttrListNew(8);
    if (!list) return;
    static const struct {
        const char *name;
        int code;
    } kTexts[] = {{"Color", 3}, {"Layer", 1}, {"Linetype", 2}, {"TextStyle", 5}};
    for (const auto &t : kTexts) {
        int code = t.code;
        addPair(list, ctx, kind, t.name, sOdaDwgEntityAttribute(e, code));
    }
    // The attributes are added under their tags, beside the four common texts, so a reference with
    // the tag HEIGHT yields a HEIGHT entry.
    if (ref) {
        int code = 4;
        addPair(list, ctx, kind, "BlockRef", sOdaDwgEntityAttribute(e, code));
        for (const OdDbObjectId &id : ref->attributes()) {
            auto *a = odCast<OdDbAttribute>(id.openObject());
            if (a && !a->isErased()) addPair(list, ctx, kind, a->getTag().ansi().c_str(), a->textString().ansi());
        }
    }
    // A reference that will be taken apart isn't entered here, as no object of its own will carry
    // the texts. They are entered per part further down.
    if (ctx->valueCatalogue && (!ref || blockrefMethod == 1)) boValCatAddList(ctx->valueCatalogue, list, kind);
    if (ref && blockrefMethod != 1) {
        // An exploded reference: its own texts go with each part's kind.
        // A block inside itself is not walked again.
        auto *block = odCast<OdDbBlockTableRecord>(ref->blockTableRecord().openObject());
        // The vector holds the blocks on the way down to this reference, not all blocks seen. If A
        // contains a reference to A, the inner one finds A in it and stops the recursion.
        if (block && std::find(open.begin(), open.end(), block) == open.end()) {
            open.push_back(block);
            for (const OdDbObjectId &id : block->entities()) {
                auto *part = odCast<OdDbEntity>(id.openObject());
                // Attribute definitions are left out because the reference's actual attributes
                // were collected above.
                if (!part || part->isErased() || part->isKindOf(OdDbAttributeDefinition::desc())) continue;
                // For a block of two texts and a point, the reference's list is entered twice
                // under kind 2 and once under kind 1. The call after it adds the part's own texts,
                // and goes deeper if the part is itself a reference.
                if (ctx->valueCatalogue) boValCatAddList(ctx->valueCatalogue, list, scanKind(part));
                scanEntity(ctx, part, blockrefMethod, open);
            }
            // Taking the block off again lets a sibling reference to the same block be walked in
            // full.
            open.pop_back();
        }
    }
    vAttrListFree(list);
}

int scanServices(ConverterContext *ctx, MyServices *m, int blockrefMethod) {
    OdDbDatabase *db = m->database.get();
    for (const OdDbObjectId &rid : db->blockTable()->records()) {
        auto *record = odCast<OdDbBlockTableRecord>(rid.openObject());
        if (!record || record->getName().iCompare(L"*Paper_Space") || record->entities().empty()) break;
        for (const OdDbObjectId &id : record->entities()) {
            auto *e = odCast<OdDbEntity>(id.openObject());
            // Each entity starts with an empty path, since the guard against cycles concerns only
            // the references above it.
            std::vector<const OdDbBlockTableRecord *> open;
            if (e && !e->isErased()) scanEntity(ctx, e, blockrefMethod, open);
        }
    }
    // Means that the scan ran, not that it found texts.
    return 1;
}

}  // namespace

// Collects the attribute texts of a drawing into the context's value catalogue without making
// objects. It works on the file already open when it can, otherwise on a session of its own.
int boOdaDwgScanAttributes(ConverterContext *ctx, const char *path, int, const FormatRow *) {
    if (!ctx || !path) return 0;
    return cnvGuard(0, [&] {
        // The context's open file only when this row holds it.
        if (ctx->entries.open == boOdaDwgOpen && stateOf(ctx) && stateOf(ctx)->services)
            return scanServices(ctx, stateOf(ctx)->services, stateOf(ctx)->blockref_method);
        OdaDwgImportState s{};
        readSettings(ctx, s);
        vOdaInstallAssertHandler();
        MyServices *m = pOdaDwgOpenSession(path);
        if (!m) return 0;
        int r = 0;
        // The session must be closed on both ways out. The exception is thrown on after that, so
        // the guard around the lambda still deals with it.
        try {
            r = scanServices(ctx, m, s.blockref_method);
        } catch (...) {
            vOdaDwgCloseSession(m);
            throw;
        }
        vOdaDwgCloseSession(m);
        return r;
    });
}
