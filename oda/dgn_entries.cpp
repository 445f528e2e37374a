// Row 24 "DGN (ODA)": settings, the format entries and the callbacks of the DGN road.
#include <cstdlib>
#include <string>

#include "core/guard.h"
#include "core/profile.h"
#include "core/roads.h"
#include "oda/oda.h"

namespace {

OdaDgnImportState *stateOf(ConverterContext *ctx) { return static_cast<OdaDgnImportState *>(ctx->formatState); }

void readSettings(ConverterContext *ctx, OdaDgnImportState &s) {
    OdaImportSettings k;
    vOdaReadImportSettings(ctx, "Cnv_TEIGHADGN_Import", k);
    s.render_method = k.render_method;
    s.blockref_method = k.blockref_method;
    s.unitoverride = k.unitoverride;
    s.unitfactor = k.unitfactor;
    s.circlesegmentation = k.circlesegmentation;
    s.maxcircledeviation = k.maxcircledeviation;
    s.surfacetolerance = k.surfacetolerance;
    s.distanceBetweenKnots = k.distanceBetweenKnots;
}

}  // namespace

int boOdaDgnOpen(ConverterContext *ctx, const char *path, const char *, int) {
    if (!ctx || !path) return 0;
    if (ctx->direction) {
        vCnvReportErrorText(ctx, "Writing DGN not supported");
        return 0;
    }
    return cnvGuard(0, [&] {
        auto *s = static_cast<OdaDgnImportState *>(std::calloc(1, sizeof(OdaDgnImportState)));
        if (!s) return 0;
        readSettings(ctx, *s);
        vOdaInstallAssertHandler();
        s->services = pOdaDgnOpenSession(path);
        if (!s->services) {
            std::free(s);
            return 0;
        }
        ctx->formatState = s;
        return 1;
    });
}

int boOdaDgnClose(ConverterContext *ctx) {
    if (!ctx) return 0;
    if (OdaDgnImportState *s = stateOf(ctx)) {
        if (s->services) vOdaDgnCloseSession(s->services);
        std::free(s);
    }
    ctx->formatState = nullptr;
    return 1;
}

int boOdaDgnRead(ConverterContext *ctx) {
    if (!ctx || ctx->direction || !stateOf(ctx) || !stateOf(ctx)->services) return 0;
    cnvGuardVoid([&] {
        OdaDgnImportState &s = *stateOf(ctx);
        MyDgnServices *m = s.services;
        m->setNormalTolerance(360.0 / s.circlesegmentation);
        if (boOdaUsableUnitOverride(ctx, s.unitoverride, s.unitfactor)) m->setUnitFactor(s.unitfactor / 1000);
        if (ctx->readExtentSet) m->setReadExtent(&ctx->readExtent.xmin);
        // The kinds switched off get no collection, as on the DWG road.
        OdaImportTargets targets = sOdaTargets(ctx);
        // The filter runs when attributes are taken from the list or all are wanted.
        const Profile *profile = pOdaProfile(ctx);
        if (profile->attrMode == kAttrModeSelection || profile->attrMode == kAttrModeAll)
            m->setObjectFilterCallback(boOdaDgnFilterObject, ctx);
        m->setAttributeTranslateCallback(boOdaDgnTranslateAttribute, ctx);
        if (ctx->tick) m->setProgressCallback(iOdaDgnTick, ctx);
        m->setMaxCircleDeviation(s.maxcircledeviation);
        m->setSurfaceTolerance(s.surfacetolerance);
        m->setDistanceBetweenKnots(s.distanceBetweenKnots);
        m->setRenderMethod(s.render_method);
        vOdaDgnVectorize(m, &targets, s.blockref_method);
    });
    return 1;
}

int boOdaDgnGetExtent(ConverterContext *ctx, const char *path, double *extent) {
    if (!ctx || !path || !extent) return 0;
    return cnvGuard(0, [&] {
        MyDgnServices *m = pOdaDgnOpenSession(path);
        if (!m) return 0;
        // The model's extent in the units a read gives the objects.
        OdGeExtents3d all;
        bool any = false;
        for (const auto &e : m->database->activeModel()->elements()) {
            OdGeExtents3d one;
            if (e && e->getGeomExtents(one)) all.addExt(one), any = true;
        }
        OdaDgnImportState s{};
        readSettings(ctx, s);
        const double f = boOdaUsableUnitOverride(ctx, s.unitoverride, s.unitfactor) ? s.unitfactor / 1000 : m->unitFactor;
        vOdaDgnCloseSession(m);
        if (!any) return 0;
        extent[0] = all.minPoint().x * f;
        extent[1] = all.minPoint().y * f;
        extent[2] = all.maxPoint().x * f;
        extent[3] = all.maxPoint().y * f;
        return 1;
    });
}

int boOdaDgnScanAttributes(ConverterContext *ctx, const char *path, int, const FormatRow *) {
    return ctx && path ? 1 : 0;
}

int boOdaDgnFilterObject(const OdaAttrPairs &pairs, int kind, void *ctx) { return boOdaDwgFilterObject(pairs, kind, ctx); }

int boOdaDgnTranslateAttribute(std::string &name, std::string &value, int kind, void *object, void *ctx) {
    return boOdaDwgTranslateAttribute(name, value, kind, object, ctx);
}

void iOdaDgnTick(void *ctx) { iOdaDwgTick(ctx); }
