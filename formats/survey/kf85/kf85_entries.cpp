// KF85 format entries: reading only.
#include "core/roads.h"
#include "core/stream.h"
#include "formats/survey/common/survey_io.h"
#include "formats/survey/kf85/kf85.h"

// Input is opened and closed through the shared survey-file helpers; a context set to write is
// refused with a message before the opening helper runs, so closing skips its counterpart and only
// clears formatState.
int boKf85Open(ConverterContext *ctx, const char *path, const char *, int) {
    if (!ctx || !path) return 0;
    if (ctx->direction) {
        vCnvReportErrorText(ctx, "Writing KF85 not supported");
        return 0;
    }
    return boSurveyFileOpenEntry(ctx, path);
}

int boKf85Close(ConverterContext *ctx) {
    if (!ctx) return 0;
    if (!ctx->direction) boSurveyFileCloseEntry(ctx);
    ctx->formatState = nullptr;
    return 1;
}

// The format records no attribute values.
int boKf85ScanAttributes(ConverterContext *, const char *, int, const FormatRow *) {
    return 0;
}
