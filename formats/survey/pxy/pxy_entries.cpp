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

constexpr CnvLossKind kRanOver{"row with a value run over its column, left out",
                               "rows with a value run over its column, left out"};
constexpr CnvLossKind kTextCut{"text cut to fit its column", "texts cut to fit their columns"};
constexpr CnvLossKind kFewerDecimals{"coordinate written with fewer decimals to fit its column",
                                     "coordinates written with fewer decimals to fit their columns"};

// The rows the read could not take, into the read's one message.
void vCountRowErrors(ConverterContext *ctx, const PxyState &state) {
    CnvLedger &ledger = cnvLedger(ctx);
    for (const PxyRowError &error : state.record.errors) {
        const std::string where = strCnvMessage("line %d", error.lineNo);
        if (error.column) {
            ledger.count(kSurveyRowBadNumber, where, strCnvMessage("%s: no number in the %s column", where.c_str(),
                                                                   error.column));
        } else {
            ledger.count(kRanOver, where, strCnvMessage("%s: a value runs over column %d", where.c_str(),
                                                        error.separator));
        }
    }
}

// What the writer left out or changed so that every value keeps its columns, into the
// write's one message.
void vCountFit(ConverterContext *ctx, const PxyFileRecord &record) {
    for (const PxyRefused &r : record.refused) {
        const int kind = std::string_view(r.kind) == "point" ? kKindPoint : kKindLine;
        vSurveyLeftOut(ctx, kind, r.id, r.notFinite,
                       r.notFinite ? "a coordinate is not a finite number" : "a coordinate is too wide for its column");
    }
    for (const PxyFitNote &note : record.notes) {
        const bool text = std::string_view(note.column) == "name" || std::string_view(note.column) == "code" ||
                          std::string_view(note.column) == "remark";
        cnvLedger(ctx).count(text ? kTextCut : kFewerDecimals, {},
                             strCnvMessage("%d values of the %s column do not fit its %d columns; the first, '%s', "
                                           "is written as '%s'",
                                           note.count, note.column, note.width, note.first.c_str(),
                                           note.written.c_str()),
                             note.count);
    }
}

// A coordinate that is not a finite number refuses the write (as every writer does); one
// too wide for its column leaves its object out, said.
bool boAnyNotFinite(const PxyFileRecord &record) {
    for (const PxyRefused &r : record.refused) {
        if (r.notFinite) return true;
    }
    return false;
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
        CnvLedgerEntry entry(ctx, "PXY", state->path);
        // Objects are made as the rows are read: no row is kept.
        PxyObjectBuilder builder(ctx);
        PxyFileRecord record;
        record.take = [&builder](PxyPointRecord &&row) { builder.add(std::move(row)); };
        vPxyReadHeader(state->in, record);
        vPxyReadPointRows(state->in, record, 3);
        builder.finish();
        record.take = nullptr;
        state->record = std::move(record);
        vCountRowErrors(ctx, *state);
        return 1;
    });
}

int boPxyWrite(ConverterContext *ctx, LiLines *lines, PoPoints *points, TeTexts *, YgPolygons *,
               TrNets *, PtClouds *) {
    PxyState *state = pStateOf(ctx);
    if (!state || !state->out) return 0;
    return cnvGuard(0, [&] {
        CnvLedgerEntry entry(ctx, "PXY", state->path);
        SurveyWriteLosses losses(ctx, "PXY", {"S_OBJID", "S_FCODE", "S_REMARK"}, {}, false, false);
        // Rows are written as they are made: a few batches of them are held at a time.
        PxyFileRecord record;
        if (points || lines) boPxyFileWriteHeader(state->out);
        vPxyWriteRows(state->out,
                      [&](const PxyRowSink &row) { boPxyMakeRows(points, lines, record, row, &losses); });
        cnvLedger(ctx).written(kKindPoint, record.pointsWritten);
        cnvLedger(ctx).written(kKindLine, record.linesWritten);
        vCountFit(ctx, record);
        losses.finish();
        return boSurveyWriteDone(state->out) && !boAnyNotFinite(record) ? 1 : 0;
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
