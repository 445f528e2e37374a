// Output files of the writers.
#include "core/output.h"

#include "core/roads.h"

FILE *pCnvOutputCreate(const char *path) {
    return path ? std::fopen(path, "wb") : nullptr;
}

bool boCnvOutputDone(FILE *out) {
    if (!out) return false;
    const bool flushed = std::fflush(out) == 0;
    return flushed && !std::ferror(out);
}

int boCnvOutputClose(ConverterContext *ctx, FILE *out, const char *path) {
    if (!out) return 1;
    // The error flag is set only by a write that a write entry's own check saw fail.
    const bool reported = std::ferror(out) != 0;
    bool ok = std::fflush(out) == 0 && !std::ferror(out);
    ok = std::fclose(out) == 0 && ok;
    if (!ok && !reported) vCnvReportErrorF(ctx, "ERROR: Failed to write %s ", path ? path : "");
    return ok ? 1 : 0;
}
