// KF85 format entries: reading only.
#include "core/roads.h"
#include "core/stream.h"
#include "formats/survey/kf85/kf85.h"

int boKf85Open(ConverterContext *ctx, const char *path, const char *, int) {
    if (!ctx || !path) return 0;
    if (ctx->direction) {
        vCnvReportErrorText(ctx, "Writing KF85 not supported");
        return 0;
    }
    TextReader *reader = pTextRdOpen(path);
    if (!reader) return 0;
    ctx->formatState = reader;
    return 1;
}

int boKf85Close(ConverterContext *ctx) {
    if (!ctx) return 0;
    if (!ctx->direction) vTextRdClose(static_cast<TextReader *>(ctx->formatState));
    ctx->formatState = nullptr;
    return 1;
}

// The format records no attribute values.
int boKf85ScanAttributes(ConverterContext *, const char *, int, const FormatRow *) {
    return 0;
}
