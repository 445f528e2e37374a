// DGN version 7 format entries: open, close, read and the attribute scan. The format
// only reads.
#include <memory>

#include "core/guard.h"
#include "core/ledger.h"
#include "core/roads.h"
#include "formats/cadgis/dgn7/dgn7.h"

namespace {

Dgn7Reader *pReaderOf(ConverterContext *ctx) {
    return static_cast<Dgn7Reader *>(ctx->formatState);
}

}  // namespace

int boDgn7Open(ConverterContext *ctx, const char *path, const char *, int) {
    if (!ctx || !path) return 0;
    // A nonzero direction means writing, which is refused before the path is touched.
    if (ctx->direction) {
        vCnvReportErrorText(ctx, "Writing DGN not supported");
        return 0;
    }
    return cnvGuard(0, [&] {
        Dgn7Reader *reader = pDgn7FileOpen(path);
        if (!reader) {
            vCnvReportErrorF(ctx, "DGN: %s cannot be opened", path);
            return 0;
        }
        // Stored only once the open has succeeded, so a failed open leaves formatState as it was;
        // from here boDgn7Close has to free the reader.
        ctx->formatState = reader;
        return 1;
    });
}

int boDgn7Close(ConverterContext *ctx) {
    if (!ctx || ctx->direction) return 0;
    // A null reader is accepted here, and clearing the pointer afterwards keeps a second close
    // from freeing it again.
    vDgn7FileFree(pReaderOf(ctx));
    ctx->formatState = nullptr;
    return 1;
}

int boDgn7Read(ConverterContext *ctx) {
    if (!ctx || ctx->direction || !pReaderOf(ctx)) return 0;
    return cnvGuard(0, [&] {
        // Declared before the read so that the entry lives until boDgn7ReadFile has returned.
        CnvLedgerEntry entry(ctx, "DGN", pReaderOf(ctx)->path);
        return boDgn7ReadFile(ctx, pReaderOf(ctx));
    });
}

int boDgn7ScanAttributes(ConverterContext *ctx, const char *path, int, const FormatRow *) {
    if (!ctx || !path) return 0;
    return cnvGuard(0, [&] {
        // The scan uses a reader of its own and leaves formatState alone; the deleter closes the
        // file on every way out, exceptions included.
        const std::unique_ptr<Dgn7Reader, void (*)(Dgn7Reader *)> reader(pDgn7FileOpen(path), vDgn7FileFree);
        return reader ? boDgn7ScanFile(ctx, reader.get()) : 0;
    });
}
