// DXF format entries. Nothing C++ leaves them: an exception (memory) turns into the
// entry's failure.
#include "core/guard.h"
#include "core/stream.h"
#include "formats/cadgis/dxf/dxf.h"
#include "formats/cadgis/dxf/dxf_read.h"

namespace {

DxfReader *pReaderOf(ConverterContext *ctx) {
    return ctx && !ctx->direction ? static_cast<DxfReader *>(ctx->formatState) : nullptr;
}

}  // namespace

int boDxfOpen(ConverterContext *ctx, const char *path, const char *, int) {
    if (!ctx || !path) return 0;
    // Only reading is offered: a writing context has nothing to open.
    if (ctx->direction) return 0;
    return cnvGuard(0, [&] {
        auto *reader = new DxfReader;
        reader->text = pTextRdOpen(path);
        if (!reader->text) {
            delete reader;
            return 0;
        }
        reader->raw.reserve(kDxfTextBufferSize);
        ctx->formatState = reader;
        return 1;
    });
}

int boDxfClose(ConverterContext *ctx) {
    if (!ctx) return 0;
    if (!ctx->direction) {
        delete pReaderOf(ctx);
        ctx->formatState = nullptr;
    }
    return 1;
}

int boDxfRead(ConverterContext *ctx) {
    DxfReader *reader = pReaderOf(ctx);
    if (!reader) return 0;
    return cnvGuard(0, [&] { return boDxfReadFile(ctx, reader); });
}

int boDxfScanAttributes(ConverterContext *ctx, const char *path, int, const FormatRow *) {
    if (!ctx || !path) return 0;
    TextReader *text = pTextRdOpen(path);
    if (!text) return 0;
    const int result = cnvGuard(0, [&] { return boDxfScanFile(ctx, text); });
    vTextRdClose(text);
    return result;
}
