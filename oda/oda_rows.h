// What the two CAD-kit rows share: a state of the row's own layout holding its services
// object, read from its settings section; the open, close and read steps around them.
#pragma once

#include <cstdlib>

#include "core/guard.h"
#include "core/profile.h"
#include "core/roads.h"
#include "oda/oda.h"

// The eight keys of the section into a row's state.
template <class State>
void vOdaReadRowSettings(ConverterContext *ctx, const char *section, State &s) {
    OdaImportSettings k;
    vOdaReadImportSettings(ctx, section, k);
    s.render_method = k.render_method;
    s.blockref_method = k.blockref_method;
    s.unitoverride = k.unitoverride;
    s.unitfactor = k.unitfactor;
    s.circlesegmentation = k.circlesegmentation;
    s.maxcircledeviation = k.maxcircledeviation;
    s.surfacetolerance = k.surfacetolerance;
    s.distanceBetweenKnots = k.distanceBetweenKnots;
}

// Open: a zero-filled state with the settings, the kit prepared, the services object
// opened; 1 with the state kept in the context.
template <class State, class Services>
int iOdaOpenRow(ConverterContext *ctx, const char *path, const char *section, const char *writeRefusal,
                Services *(*openSession)(const char *)) {
    if (!ctx || !path) return 0;
    if (ctx->direction) {
        vCnvReportErrorText(ctx, writeRefusal);
        return 0;
    }
    return cnvGuard(0, [&] {
        auto *s = static_cast<State *>(std::calloc(1, sizeof(State)));
        if (!s) return 0;
        vOdaReadRowSettings(ctx, section, *s);
        vOdaInstallAssertHandler();
        s->services = openSession(path);
        if (!s->services) {
            std::free(s);
            return 0;
        }
        ctx->formatState = s;
        return 1;
    });
}

template <class State, class Services>
int iOdaCloseRow(ConverterContext *ctx, void (*closeSession)(Services *)) {
    if (!ctx) return 0;
    if (auto *s = static_cast<State *>(ctx->formatState)) {
        if (s->services) closeSession(s->services);
        std::free(s);
    }
    ctx->formatState = nullptr;
    return 1;
}

// Read: the services object's import fields from the state and the context, in the
// setters' order, then the vectorize run on the kinds in use. The filter runs when
// attributes are taken from the list or all are wanted.
template <class State, class Vectorize>
int iOdaReadRow(ConverterContext *ctx, OdaObjectFilterFn filter, OdaTranslateFn translate, OdaProgressFn tick,
                Vectorize vectorize) {
    auto *state = ctx ? static_cast<State *>(ctx->formatState) : nullptr;
    if (!ctx || ctx->direction || !state || !state->services) return 0;
    cnvGuardVoid([&] {
        State &s = *state;
        auto *m = s.services;
        m->setNormalTolerance(360.0 / s.circlesegmentation);
        if (boOdaUsableUnitOverride(ctx, s.unitoverride, s.unitfactor)) m->setUnitFactor(s.unitfactor / 1000);
        if (ctx->readExtentSet) m->setReadExtent(&ctx->readExtent.xmin);
        OdaImportTargets targets = sOdaTargets(ctx);
        const Profile *profile = pOdaProfile(ctx);
        if (profile->attrMode == kAttrModeSelection || profile->attrMode == kAttrModeAll)
            m->setObjectFilterCallback(filter, ctx);
        m->setAttributeTranslateCallback(translate, ctx);
        if (ctx->tick) m->setProgressCallback(tick, ctx);
        m->setMaxCircleDeviation(s.maxcircledeviation);
        m->setSurfaceTolerance(s.surfacetolerance);
        m->setDistanceBetweenKnots(s.distanceBetweenKnots);
        m->setRenderMethod(s.render_method);
        vectorize(m, &targets, s.blockref_method);
    });
    return 1;
}
