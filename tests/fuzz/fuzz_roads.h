// The host's roads as the fuzz runs drive them: a context over a run's folder with the
// error callback recorded, write-attribute callbacks that hand over every field of an
// object, and the import road over one file.
#pragma once

#include "tests/fuzz/fuzz_util.h"

#include <string>
#include <vector>

#include "core/context.h"
#include "core/formats.h"
#include "include/hv2cnv.h"

namespace fuzz {

// Errors said by the module since the last clear.
inline std::vector<std::string> g_errors;

inline void onError(const char *message) {
    g_errors.emplace_back(message);
}

inline ConverterContext *newContext(const TempDir &dir, int exportFlag) {
    ConverterContext *ctx =
        pCnvInit2(dir.path("personal").c_str(), dir.path("system").c_str(), "", "", exportFlag);
    vCnvSetErrorMsgCallback(ctx, onError);
    return ctx;
}

// Every attribute field of an object, handed to the write road.
inline void putFields(ConverterContext *ctx, ViFields *fields, const void *object) {
    for (int i = iViFieldsFixedCount(fields); i < iViFieldsGetCount(fields); ++i)
        vCnvPutAttr(ctx, sViFieldsGetFieldName(fields, i), sViFieldsGetField(fields, object, i));
}

// The write-attribute callback of one kind of collection.
template <class Collection, ViFields *(*fieldsOf)(const Collection *)>
int putAll(ConverterContext *ctx, void *collection, void *object) {
    putFields(ctx, fieldsOf(static_cast<Collection *>(collection)), object);
    return 1;
}

// All six write-attribute callbacks of a writing context.
inline void setPutAll(ConverterContext *ctx) {
    vCnvSetWriteLineAttrCallBack(ctx, putAll<LiLines, pViLFieldsGet>);
    vCnvSetWritePointAttrCallBack(ctx, putAll<PoPoints, pViPFieldsGet>);
    vCnvSetWriteTextAttrCallBack(ctx, putAll<TeTexts, pViTFieldsGet>);
    vCnvSetWritePolygonAttrCallBack(ctx, putAll<YgPolygons, pViYFieldsGet>);
    vCnvSetWriteTrNetAttrCallBack(ctx, putAll<TrNets, pViNFieldsGet>);
    vCnvSetWritePtCloudAttrCallBack(ctx, putAll<PtClouds, pViCFieldsGet>);
}

// The import road of a host over one file; the read's result, -1 when the open failed.
// objects (when given) gets the number of objects read.
inline int importFile(const TempDir &dir, int formatId, const std::string &path, int *objects = nullptr) {
    ConverterContext *ctx = newContext(dir, 0);
    EXPECT_EQ(boCnvChooseFormatByID(ctx, formatId), 1);
    int result = -1;
    if (boCnvFileOpen(ctx, path.c_str(), "r", 0)) {
        result = boCnvFileReadData(ctx);
        boCnvFileClose(ctx);
    }
    if (objects) {
        *objects = iLiLinesGetCount(static_cast<LiLines *>(pCnvGetLines(ctx))) +
                   iPoPointsGetCount(static_cast<PoPoints *>(pCnvGetPoints(ctx))) +
                   iTeTextsGetCount(static_cast<TeTexts *>(pCnvGetTexts(ctx))) +
                   iYgPolygonsGetCount(static_cast<YgPolygons *>(pCnvGetPolygons(ctx))) +
                   iTrNetsGetCount(static_cast<TrNets *>(pCnvGetTrNets(ctx))) +
                   iPtCloudsGetCount(static_cast<PtClouds *>(pCnvGetPtClouds(ctx)));
    }
    pCnvFree(ctx);
    return result;
}

}  // namespace fuzz
