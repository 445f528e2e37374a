// DXF format entries. Nothing C++ leaves them: an exception (memory) turns into the
// entry's failure.
#include "core/guard.h"
#include "core/output.h"
#include "core/stream.h"
#include "formats/cadgis/dxf/dxf.h"
#include "formats/cadgis/dxf/dxf_read.h"
#include "formats/cadgis/dxf/dxf_write.h"

namespace {

// Connects a conversion context to the DXF reader and writer. Opening stores a DxfReader or, when
// ctx->direction is nonzero, a DxfOutput in ctx->formatState; the later calls cast it back by the
// same direction, so direction must not change between open and close. Closing frees that state
// and clears the pointer. Scanning for attributes stands apart: it opens and closes its own text.
DxfReader *pReaderOf(ConverterContext *ctx) {
    return ctx && !ctx->direction ? static_cast<DxfReader *>(ctx->formatState) : nullptr;
}

DxfOutput *pOutputOf(ConverterContext *ctx) {
    return ctx && ctx->direction ? static_cast<DxfOutput *>(ctx->formatState) : nullptr;
}

}  // namespace

int boDxfOpen(ConverterContext *ctx, const char *path, const char *, int) {
    if (!ctx || !path) return 0;
    if (ctx->direction) {
        return cnvGuard(0, [&] {
            FILE *out = pCnvOutputCreate(path);
            // Nothing is stored in the context before the file is open, so a failed open leaves
            // formatState as it was.
            if (!out) return 0;
            auto *output = new DxfOutput;
            output->writer.out = out;
            output->path = path;
            ctx->formatState = output;
            return 1;
        });
    }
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
        return 1;
    }
    DxfOutput *output = pOutputOf(ctx);
    // Without an output there is nothing to close, which counts as success.
    if (!output) return 1;
    // The path is passed as a pointer into output, so output is deleted only afterwards.
    const int result = boCnvOutputClose(ctx, output->writer.out, output->path.c_str());
    delete output;
    ctx->formatState = nullptr;
    return result;
}

int boDxfRead(ConverterContext *ctx) {
    DxfReader *reader = pReaderOf(ctx);
    if (!reader) return 0;
    return cnvGuard(0, [&] { return boDxfReadFile(ctx, reader); });
}

int boDxfWrite(ConverterContext *ctx, LiLines *lines, PoPoints *points, TeTexts *texts, YgPolygons *polygons,
               TrNets *nets, PtClouds *clouds) {
    DxfOutput *output = pOutputOf(ctx);
    if (!output || !output->writer.out) return 0;
    return cnvGuard(0, [&] { return boDxfWriteFile(ctx, output, lines, points, texts, polygons, nets, clouds); });
}

int boDxfScanAttributes(ConverterContext *ctx, const char *path, int, const FormatRow *) {
    if (!ctx || !path) return 0;
    TextReader *text = pTextRdOpen(path);
    if (!text) return 0;
    const int result = cnvGuard(0, [&] { return boDxfScanFile(ctx, text); });
    // Stands outside the guard, so the text is closed even when the scan ends in an exception.
    vTextRdClose(text);
    return result;
}
