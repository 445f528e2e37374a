// Tmod format entries: the open file is the context's formatState.
#include "formats/survey/common/survey_io.h"
#include "formats/survey/tmod/tmod.h"

int boTmodOpen(ConverterContext *ctx, const char *path, const char *, int) {
    return boSurveyFileOpenEntry(ctx, path);
}

int boTmodClose(ConverterContext *ctx) {
    return boSurveyFileCloseEntry(ctx);
}
