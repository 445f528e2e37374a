// Point-cloud CSV format entries: reading only.
#include <new>

#include "base/msg.h"
#include "core/guard.h"
#include "core/roads.h"
#include "formats/survey/cloudcsv/cloudcsv.h"
#include "platform/hlvlib/hlvlib.h"

namespace {

constexpr char kSection[] = "Cnv_CSV_Unicontrol_Import";

}  // namespace

// A writing context gets 1 and nothing: the format has no write entry, so the core
// refuses the write itself.
int boCsvCloudOpen(ConverterContext *ctx, const char *path, const char *, int) {
    if (!ctx || !path) return 0;
    if (ctx->direction) return 1;
    return cnvGuard(0, [&] {
        // The format's settings section; it holds no key yet.
        if (Inif *ini = pHlvInifOpen(ctx->settingsIniPath, 0)) {
            boHlvInifSetSection(ini, kSection);
            vHlvInifClose(ini);
        }
        CsvCloudState *state = new CsvCloudState;
        state->path = path;
        state->stream = pStrmOpenRead(path);
        if (!state->stream) {
            iMsgError(sHlvPoGetText("Failed to open file"));
            delete state;
            return 0;
        }
        ctx->formatState = state;
        return 1;
    });
}

int boCsvCloudClose(ConverterContext *ctx) {
    if (!ctx) return 0;
    if (CsvCloudState *state = static_cast<CsvCloudState *>(ctx->formatState)) {
        vStrmClose(state->stream);
        delete state;
    }
    ctx->formatState = nullptr;
    return 1;
}
