// 3-tab format entries: the open file is the context's formatState.
#include "formats/survey/common/survey_io.h"
#include "formats/survey/threetab/threetab.h"

int boTab3Open(ConverterContext *ctx, const char *path, const char *, int) {
    return boSurveyFileOpenEntry(ctx, path);
}

int boTab3Close(ConverterContext *ctx) {
    return boSurveyFileCloseEntry(ctx);
}
