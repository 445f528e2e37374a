// PXY format entries. Nothing C++ leaves them: an exception (memory, formatting) turns
// into the entry's failure.
#include <new>

#include "core/guard.h"
#include "core/ledger.h"
#include "core/roads.h"
#include "formats/survey/common/survey_io.h"
#include "formats/survey/pxy/pxy.h"
#include "platform/hlvlib/hlvlib.h"

namespace {

PxyState *pStateOf(ConverterContext *ctx) {
    return ctx ? static_cast<PxyState *>(ctx->formatState) : nullptr;
}

// Bad rows said one by one before the rest are summed up: a file of many bad rows
// must not send the host a message for each.
constexpr size_t kRowErrorsSaid = 5;

void vReportRowErrors(ConverterContext *ctx, const PxyState &state) {
    const std::vector<PxyRowError> &errors = state.record.errors;
    for (size_t i = 0; i < errors.size() && i < kRowErrorsSaid; ++i) {
        const PxyRowError &error = errors[i];
        if (error.column) {
            vCnvReportErrorF(ctx, "PXY: %s, line %d: no number in the %s column, row skipped",
                             state.path.c_str(), error.lineNo, error.column);
        } else {
            vCnvReportErrorF(ctx, "PXY: %s, line %d: a value runs over column %d, row skipped",
                             state.path.c_str(), error.lineNo, error.separator);
        }
    }
    if (errors.size() > kRowErrorsSaid) {
        vCnvReportErrorF(ctx, "PXY: %s: %d rows skipped, first at line %d", state.path.c_str(),
                         static_cast<int>(errors.size()), errors.front().lineNo);
    }
}

// What the writer left out or changed so that every value keeps its columns.
void vReportFit(ConverterContext *ctx, const PxyFileRecord &record) {
    for (const PxyRefused &r : record.refused) {
        if (r.notFinite) {
            vSurveyReportNotFinite(ctx, "PXY", r.kind, r.id);
        } else {
            vCnvReportErrorF(ctx, "PXY: %s %d has a coordinate too wide for its column and is not written",
                             r.kind, static_cast<int>(r.id));
        }
    }
    for (const PxyFitNote &note : record.notes) {
        if (note.count == 1) {
            vCnvReportErrorF(ctx, "PXY: the %s '%s' does not fit its %d columns and is written as '%s'",
                             note.column, note.first.c_str(), note.width, note.written.c_str());
        } else {
            vCnvReportErrorF(ctx,
                             "PXY: %d values of the %s column do not fit its %d columns; the first, '%s', "
                             "is written as '%s'",
                             note.count, note.column, note.width, note.first.c_str(), note.written.c_str());
        }
    }
}

}  // namespace

void vPxySelectIniSection(ConverterContext *ctx, const char *section) {
    Inif *ini = pHlvInifOpen(ctx->settingsIniPath, 0);
    if (!ini) return;
    boHlvInifSetSection(ini, section);
    vHlvInifClose(ini);
}

int boPxyOpen(ConverterContext *ctx, const char *path, const char *, int) {
    if (!ctx || !path) return 0;
    return cnvGuard(0, [&] {
        vPxySelectIniSection(ctx, ctx->direction ? "Cnv_PXY_Export" : "Cnv_PXY_Import");
        PxyState *state = new PxyState;
        state->path = path;
        if (ctx->direction) {
            state->out = pSurveyCreate(path);
        } else {
            state->in = pTextRdOpen(path);
        }
        if (!state->out && !state->in) {
            delete state;
            return 0;
        }
        ctx->formatState = state;
        return 1;
    });
}

int boPxyClose(ConverterContext *ctx) {
    PxyState *state = pStateOf(ctx);
    int ok = 1;
    if (state) {
        ok = boSurveyCloseOutput(ctx, state->out, state->path.c_str());
        vTextRdClose(state->in);
        delete state;
    }
    if (ctx) ctx->formatState = nullptr;
    return ok;
}

int boPxyRead(ConverterContext *ctx) {
    PxyState *state = pStateOf(ctx);
    if (!state || !state->in) return 0;
    return cnvGuard(0, [&] {
        // Objects are made as the rows are read: no row is kept.
        PxyObjectBuilder builder(ctx);
        PxyFileRecord record;
        record.take = [&builder](PxyPointRecord &&row) { builder.add(std::move(row)); };
        vPxyReadHeader(state->in, record);
        vPxyReadPointRows(state->in, record, 3);
        builder.finish();
        record.take = nullptr;
        state->record = std::move(record);
        vReportRowErrors(ctx, *state);
        return 1;
    });
}

int boPxyWrite(ConverterContext *ctx, LiLines *lines, PoPoints *points, TeTexts *, YgPolygons *,
               TrNets *, PtClouds *) {
    PxyState *state = pStateOf(ctx);
    if (!state || !state->out) return 0;
    return cnvGuard(0, [&] {
        // Rows are written as they are made: a few batches of them are held at a time.
        PxyFileRecord record;
        if (points || lines) boPxyFileWriteHeader(state->out);
        vPxyWriteRows(state->out, [&](const PxyRowSink &row) { boPxyMakeRows(points, lines, record, row); });
        cnvLedger(ctx).written(kKindPoint, record.pointsWritten);
        cnvLedger(ctx).written(kKindLine, record.linesWritten);
        vReportFit(ctx, record);
        return boSurveyWriteDone(state->out) && record.refused.empty() ? 1 : 0;
    });
}

// The options entries exist so that the format reports options; there are none to show.
int boPxyExportSetup(ConverterContext *, int, const FormatRow *, int) {
    return 1;
}

int boPxyImportSetup(ConverterContext *, int, const FormatRow *, int) {
    return 1;
}

int boPxyScanAttributes(ConverterContext *, const char *, int, const FormatRow *) {
    return 1;
}

// The format cannot tell a file's extent without reading it; the extent is left as it is.
int boPxyGetExtent(ConverterContext *, const char *, double *) {
    return 0;
}
