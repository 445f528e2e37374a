// The coordinate-system handles over PROJ 9.
#include "userformats/usrfmt_proj.h"

#include <proj.h>

#include <atomic>
#include <cmath>
#include <string>

#include "base/log.h"

namespace {

constexpr double kDegPerRad = 57.29577951308232;

// Counting starts at 1 through the pre-increment in pUsrProjInit, so an opTarget of 0 matches no
// handle. Atomic, because handles may be made on several threads.
std::atomic<unsigned> g_serial{0};

void logToOurs(void *, int, const char *message) {
    iLogPrintf("PROJ: %s", message ? message : "");
}

bool isGeographic(PJ *crs) {
    const PJ_TYPE type = proj_get_type(crs);
    return type == PJ_TYPE_GEOGRAPHIC_2D_CRS || type == PJ_TYPE_GEOGRAPHIC_3D_CRS;
}

}  // namespace

// Owns its context and the objects made in it. A transform stores op here, so two threads must not
// use one source handle at the same time.
struct UsrProj {
    PJ_CONTEXT *ctx = nullptr;
    PJ *crs = nullptr;
    bool geographic = false;
    unsigned serial = 0;
    // The last transformation made from this system, and the target it was made for
    // (by serial: a freed target's address may come back for another handle).
    PJ *op = nullptr;
    unsigned opTarget = 0;
};

UsrProj *pUsrProjInit(const char *definition) {
    if (!definition || !*definition) return nullptr;
    auto *h = new UsrProj;
    h->ctx = proj_context_create();
    if (!h->ctx) {
        delete h;
        return nullptr;
    }
    proj_log_func(h->ctx, nullptr, logToOurs);
    proj_log_level(h->ctx, PJ_LOG_ERROR);
    // Without +type=crs PROJ reads a text such as "+proj=utm ..." as a conversion, and the
    // proj_is_crs test below would refuse it.
    const std::string text = std::string(definition) + " +type=crs";
    h->crs = proj_create(h->ctx, text.c_str());
    if (!h->crs || !proj_is_crs(h->crs)) {
        vUsrProjFree(h);
        return nullptr;
    }
    h->geographic = isGeographic(h->crs);
    h->serial = ++g_serial;
    return h;
}

void vUsrProjFree(UsrProj *handle) {
    if (!handle) return;
    // The objects go before the context they were created in.
    if (handle->op) proj_destroy(handle->op);
    if (handle->crs) proj_destroy(handle->crs);
    if (handle->ctx) proj_context_destroy(handle->ctx);
    delete handle;
}

namespace {

PJ *operationTo(UsrProj *src, UsrProj *dst) {
    // Only one operation is kept: a source that alternates between two targets rebuilds it on
    // every switch.
    if (src->op && src->opTarget == dst->serial) return src->op;
    if (src->op) proj_destroy(src->op);
    src->op = nullptr;
    PJ *raw = proj_create_crs_to_crs_from_pj(src->ctx, src->crs, dst->crs, nullptr, nullptr);
    if (!raw) return nullptr;
    // Longitude first, latitude second for every geographic system.
    src->op = proj_normalize_for_visualization(src->ctx, raw);
    // The normalized operation is an object of its own, so raw is released even when normalizing
    // gave null; op then stays null and the next call tries again.
    proj_destroy(raw);
    src->opTarget = dst->serial;
    return src->op;
}

}  // namespace

int iUsrProjTransform(UsrProj *src, UsrProj *dst, int count, int offset, double *x, double *y,
                      double *z) {
    if (!src || !dst || !x || !y || count < 0 || offset < 1) return -1;
    // A null op does not return early: the loop then marks each point as failed.
    PJ *op = operationTo(src, dst);
    int failed = 0;
    for (int i = 0; i < count; ++i) {
        double &px = x[static_cast<long>(i) * offset];
        double &py = y[static_cast<long>(i) * offset];
        // PROJ takes degrees here while callers hold radians: 1.5708 becomes about 90.
        double cx = src->geographic ? px * kDegPerRad : px;
        double cy = src->geographic ? py * kDegPerRad : py;
        bool ok = op && std::isfinite(cx) && std::isfinite(cy);
        if (ok) {
            // The error state stays set on op, so without the reset one bad point would fail those
            // after it.
            proj_errno_reset(op);
            // Heights are passed through: they never take part in the plane position.
            const PJ_COORD out = proj_trans(op, PJ_FWD, proj_coord(cx, cy, 0, 0));
            cx = out.xy.x;
            cy = out.xy.y;
            ok = proj_errno(op) == 0 && std::isfinite(cx) && std::isfinite(cy) &&
                 cx != HUGE_VAL && cy != HUGE_VAL;
        }
        if (!ok) {
            px = HUGE_VAL;
            py = HUGE_VAL;
            ++failed;
            continue;
        }
        px = dst->geographic ? cx / kDegPerRad : cx;
        py = dst->geographic ? cy / kDegPerRad : cy;
    }
    (void)z;
    return failed ? -14 : 0;
}
