// MapDat / KSC format entries: the open file is the context's formatState. The KSC
// row's "open the written file" is the core's, by the row's flag.
#include "formats/survey/common/survey_io.h"
#include "formats/survey/mapdat/mapdat.h"

int boMapDatOpen(ConverterContext *ctx, const char *path, const char *, int) {
    return boSurveyFileOpenEntry(ctx, path);
}

int boMapDatClose(ConverterContext *ctx) {
    return boSurveyFileCloseEntry(ctx);
}

const char *sMapDatSource(const ConverterContext *ctx) {
    return iCnvActiveFormatId(ctx) == kKscFormatId ? "KSC (Old - Ver. 7)" : "MapDat";
}
