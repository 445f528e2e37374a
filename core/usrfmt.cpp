// The core's side of user-defined text formats until their subsystem is built: no
// definition is ever loaded, so every user-format id is an unknown id. The entries
// refuse with a message rather than pretend to work.
#include "core/usrfmt.h"

#include "core/roads.h"

int boUsrFmtLoadAll(ConverterContext *) {
    return 0;
}

void vUsrFmtFreeAll(ConverterContext *ctx) {
    if (ctx) vSLinkFree(&ctx->userFormats);
}

UserFormat *pUsrFmtFind(ConverterContext *ctx, int id) {
    if (!ctx) return nullptr;
    for (auto *uf = static_cast<UserFormat *>(ctx->userFormats.head); uf; uf = uf->next) {
        if (uf->id == id) return uf;
    }
    return nullptr;
}

int boUsrFmtShowLayoutDialog(ConverterContext *, UserFormat *) {
    return 0;
}

namespace {
int refuse(ConverterContext *ctx) {
    vCnvReportErrorText(ctx, "User-defined formats are not available in this build");
    return 0;
}
}  // namespace

int boUsrFmtOpen(ConverterContext *ctx, const char *, const char *, int) {
    return refuse(ctx);
}

int boUsrFmtClose(ConverterContext *ctx) {
    if (ctx) ctx->formatState = nullptr;
    return 0;
}

int boUsrFmtRead(ConverterContext *ctx) {
    return refuse(ctx);
}

int boUsrFmtWrite(ConverterContext *ctx, LiLines *, PoPoints *, TeTexts *, YgPolygons *,
                  TrNets *, PtClouds *) {
    return refuse(ctx);
}
