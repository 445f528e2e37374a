// Row 23 "DWG/DXF (ODA)": settings, the format entries and the callbacks through which
// the vectorizing side asks the core about objects and attributes.
#include <cmath>
#include <cstdlib>
#include <string>

#include "base/ui/msgbox.h"
#include "core/attrlist.h"
#include "core/filter.h"
#include "core/guard.h"
#include "core/profile.h"
#include "core/roads.h"
#include "oda/oda.h"
#include "oda/oda_rows.h"
#include "platform/hlvlib/hlvlib.h"
#include "xref/xref.h"

namespace {

OdaDwgImportState *stateOf(ConverterContext *ctx) { return static_cast<OdaDwgImportState *>(ctx->formatState); }

// An environment key wins when its integer value is above 0.
int envOverride(ConverterContext *ctx, const char *key, int fallback) {
    const char *v = sCnvGetEnvValue(ctx, key);
    int n = v ? std::atoi(v) : 0;
    return n > 0 ? n : fallback;
}

void readSettings(ConverterContext *ctx, OdaDwgImportState &s) {
    vOdaReadRowSettings(ctx, "Cnv_DWGDIRECT_Import", s);
}

bool usableOverride(ConverterContext *ctx, const OdaDwgImportState &s) {
    return boOdaUsableUnitOverride(ctx, s.unitoverride, s.unitfactor);
}

}  // namespace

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
    if (!unitoverride) return false;
    if (std::isfinite(unitfactor) && unitfactor > 0) return true;
    vCnvLog(ctx, "CAD import: unitfactor is not a positive number; the drawing's own units are used");
    return false;
}

const Profile *pOdaProfile(ConverterContext *ctx) { return ctx->currentProfile ? ctx->currentProfile : &ctx->defaultProfile; }

OdaImportTargets sOdaTargets(ConverterContext *ctx) {
    return OdaImportTargets{boCnvIsKindUsed(ctx, kHv2grKindLine) ? ctx->lines : nullptr,
                            boCnvIsKindUsed(ctx, kHv2grKindPoint) ? ctx->points : nullptr,
                            boCnvIsKindUsed(ctx, kHv2grKindText) ? ctx->texts : nullptr,
                            boCnvIsKindUsed(ctx, kHv2grKindPolygon) ? ctx->polygons : nullptr,
                            boCnvIsKindUsed(ctx, kHv2grKindNet) ? ctx->trNets : nullptr};
}

int boOdaDwgOpen(ConverterContext *ctx, const char *path, const char *, int) {
    return iOdaOpenRow<OdaDwgImportState>(ctx, path, "Cnv_DWGDIRECT_Import", "Writing DWG/DXF not supported",
                                          pOdaDwgOpenSession);
}

int boOdaDwgClose(ConverterContext *ctx) { return iOdaCloseRow<OdaDwgImportState>(ctx, vOdaDwgCloseSession); }

int boOdaDwgRead(ConverterContext *ctx) {
    return iOdaReadRow<OdaDwgImportState>(
        ctx, boOdaDwgFilterObject, boOdaDwgTranslateAttribute, iOdaDwgTick,
        [ctx](MyServices *m, OdaImportTargets *targets, int blockrefMethod) {
            m->hatchOutlines = 0;
            vOdaDwgVectorize(m, targets, blockrefMethod);
            // Only a hatch's outline is imported: its fill is said once per read.
            if (m->hatchOutlines > 0)
                vCnvLog(ctx, strCnvMessage("DWG/DXF import: %d hatches are read as their outlines; their fill "
                                           "patterns, solid fills and gradients are not imported",
                                           m->hatchOutlines)
                                 .c_str());
            // What the kit's loader left out of the drawing, said once per read; the log
            // keeps the details.
            if (const OdDbDatabase *db = m->database.get(); db && !db->loadWarning().isEmpty()) {
                for (const std::string &line : db->loadDetails()) vCnvLog(ctx, line.c_str());
                vCnvReportError(ctx, db->loadWarning().ansi().c_str());
            }
        });
}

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
        double f = usableOverride(ctx, s) ? s.unitfactor / 1000 : m->unitFactor;
        vOdaDwgCloseSession(m);
        if (!ok) return 0;
        for (int i = 0; i < 4; ++i) extent[i] = e[i] * f;
        return 1;
    });
}

int boOdaDwgFilterObject(const OdaAttrPairs &pairs, int kind, void *user) {
    auto *ctx = static_cast<ConverterContext *>(user);
    AttributeList *list = pAttrListNew(static_cast<int>(pairs.size()));
    if (!list) return 1;
    for (const auto &[name, value] : pairs)
        boAttrListAdd(list, name.c_str(), value.c_str(), boCnvIsAttrWanted(ctx, kind, name.c_str()));
    int result = boCnvIsObjectSelected(ctx, kind, list);
    vAttrListFree(list);
    return result;
}

int boOdaDwgTranslateAttribute(std::string &name, std::string &value, int kind, void *object, void *user) {
    auto *ctx = static_cast<ConverterContext *>(user);
    const Profile *profile = ctx->currentProfile ? ctx->currentProfile : &ctx->defaultProfile;
    if (!profile->useXref || !ctx->xrefTable) return 0;
    AttributeList *list = pAttrListNew(1);
    if (!list) return 0;
    boAttrListAdd(list, name.c_str(), value.c_str(), 1);
    int result = iXrefApplyRules(ctx->xrefTable, kind, object, list, ctx->direction ? 0 : 1);
    if (result >= 0) {
        if (*sAttrListGetName(list, 0)) name = sAttrListGetName(list, 0);
        if (*sAttrListGetValue(list, 0)) value = sAttrListGetValue(list, 0);
    }
    vAttrListFree(list);
    return result >= 0 ? 1 : 0;
}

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
    return 0;
}

void addPair(AttributeList *list, ConverterContext *ctx, int kind, const char *name, const std::string &value) {
    boAttrListAdd(list, name, value.c_str(), boCnvIsAttrWanted(ctx, kind, name));
}

// The four texts of an entity (and of a reference its block name and attribute tags)
// under its kind; a reference's parts under their own kinds unless references become
// points.
void scanEntity(ConverterContext *ctx, const OdDbEntity *e, int blockrefMethod, int depth) {
    if (depth > 64) return;
    vCursorBusyStep();
    auto *ref = odCast<const OdDbBlockReference>(e);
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
    if (ref) {
        int code = 4;
        addPair(list, ctx, kind, "BlockRef", sOdaDwgEntityAttribute(e, code));
        for (const OdDbObjectId &id : ref->attributes()) {
            auto *a = odCast<OdDbAttribute>(id.openObject());
            if (a && !a->isErased()) addPair(list, ctx, kind, a->getTag().ansi().c_str(), a->textString().ansi());
        }
    }
    if (ctx->valueCatalogue && (!ref || blockrefMethod == 1)) boValCatAddList(ctx->valueCatalogue, list, kind);
    if (ref && blockrefMethod != 1) {
        // An exploded reference: its own texts go with each part's kind.
        if (auto *block = odCast<OdDbBlockTableRecord>(ref->blockTableRecord().openObject())) {
            for (const OdDbObjectId &id : block->entities()) {
                auto *part = odCast<OdDbEntity>(id.openObject());
                if (!part || part->isErased() || part->isKindOf(OdDbAttributeDefinition::desc())) continue;
                if (ctx->valueCatalogue) boValCatAddList(ctx->valueCatalogue, list, scanKind(part));
                scanEntity(ctx, part, blockrefMethod, depth + 1);
            }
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
            if (e && !e->isErased()) scanEntity(ctx, e, blockrefMethod, 0);
        }
    }
    return 1;
}

}  // namespace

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
