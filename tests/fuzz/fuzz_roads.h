// The host's roads as the fuzz runs drive them, shared by the bounded suites in this
// folder and the coverage-guided targets in fuzz/ (so it needs no test framework): a
// context over a run's folder with the error callback recorded, write-attribute
// callbacks that hand over every field of an object, the import road over one file, the
// export road of a model, and the ini handle's readers and writer.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "base/path.h"
#include "core/context.h"
#include "core/filter.h"
#include "core/formats.h"
#include "include/hv2cnv.h"
#include "platform/hlvlib/hlvlib.h"

namespace fuzz {

// A run's folder under the temporary folder, with the settings folders a context wants;
// emptied when made, removed with the object. The process id keeps runs apart. With
// systemMode the personal folder is named "sys", which puts the contexts in system mode:
// they never write their settings file (a fuzz target's contexts would on every input).
class RunDir {
public:
    explicit RunDir(const std::string &name, bool systemMode = false)
        : dir_(std::filesystem::temp_directory_path() / ("hv_fuzz_" + std::to_string(::getpid()) + "_" + name)),
          personal_(systemMode ? "sys" : "personal") {
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_ / personal_);
        std::filesystem::create_directories(dir_ / "system");
    }
    ~RunDir() {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    RunDir(const RunDir &) = delete;
    RunDir &operator=(const RunDir &) = delete;

    std::string path(const std::string &name) const { return (dir_ / name).string(); }
    std::string personal() const { return path(personal_); }

private:
    std::filesystem::path dir_;
    std::string personal_;
};

// Errors said by the module since the last clear.
inline std::vector<std::string> g_errors;

inline void onError(const char *message) {
    g_errors.emplace_back(message);
}

inline ConverterContext *newContext(const RunDir &dir, int exportFlag) {
    ConverterContext *ctx =
        pCnvInit2(dir.personal().c_str(), dir.path("system").c_str(), "", "", exportFlag);
    vCnvSetErrorMsgCallback(ctx, onError);
    return ctx;
}

// A run that names a format the table does not know is wrong itself, not the module.
inline void chooseFormat(ConverterContext *ctx, int formatId) {
    if (boCnvChooseFormatByID(ctx, formatId) != 1) {
        std::fprintf(stderr, "fuzz: the format table has no format of id %d\n", formatId);
        std::abort();
    }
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

// The objects of a reading context's collections.
inline int objectCount(ConverterContext *ctx) {
    return iLiLinesGetCount(static_cast<LiLines *>(pCnvGetLines(ctx))) +
           iPoPointsGetCount(static_cast<PoPoints *>(pCnvGetPoints(ctx))) +
           iTeTextsGetCount(static_cast<TeTexts *>(pCnvGetTexts(ctx))) +
           iYgPolygonsGetCount(static_cast<YgPolygons *>(pCnvGetPolygons(ctx))) +
           iTrNetsGetCount(static_cast<TrNets *>(pCnvGetTrNets(ctx))) +
           iPtCloudsGetCount(static_cast<PtClouds *>(pCnvGetPtClouds(ctx)));
}

// The import road of a host over one file, up to the close; the context keeps what was
// read (the caller frees it). result gets the read's result, -1 when the open failed.
// withScan adds what a host asks of a file beside the read: the attribute scan and the
// file's extent, while the file is open.
inline ConverterContext *readModel(const RunDir &dir, int formatId, const std::string &path, int *result,
                                   bool withScan = false) {
    ConverterContext *ctx = newContext(dir, 0);
    chooseFormat(ctx, formatId);
    *result = -1;
    const bool opened = boCnvFileOpen(ctx, path.c_str(), "r", 0) == 1;
    if (opened) *result = boCnvFileReadData(ctx);
    if (withScan) {
        // The catalogue the scan fills, as the filter's value lists want it.
        if (!ctx->valueCatalogue) ctx->valueCatalogue = pValCatNew();
        boCnvScanFileAttributes(ctx, path.c_str());
        // The host's scan picks the row by the file's extension; where that is another
        // row (a ".dgn" goes to the first that lists it), the chosen row's scan runs too.
        char ext[kPathSize];
        sPathExtN(path.c_str(), ext, sizeof ext);
        if (iCnvFindFormatByExtension(ctx, ext) != formatId) {
            const FormatRow *rows = pCnvFormatTable();
            for (int i = 0; i < kCnvTableRows; ++i)
                if (rows[i].id == formatId && rows[i].scanAttributes)
                    rows[i].scanAttributes(ctx, path.c_str(), i, rows);
        }
        double extent[4];
        boCnvGetFileExtent(ctx, path.c_str(), extent);
    }
    if (opened) boCnvFileClose(ctx);
    return ctx;
}

// The import road over one file; the read's result, -1 when the open failed. objects
// (when given) gets the number of objects read.
inline int importFile(const RunDir &dir, int formatId, const std::string &path, int *objects = nullptr,
                      bool withScan = false) {
    int result;
    ConverterContext *ctx = readModel(dir, formatId, path, &result, withScan);
    if (objects) *objects = objectCount(ctx);
    pCnvFree(ctx);
    return result;
}

// The host's whole import road: create a context, choose the format, open, read, scan
// the attributes, ask the extent, close and free.
inline int importRoad(const RunDir &dir, int formatId, const std::string &path, int *objects = nullptr) {
    return importFile(dir, formatId, path, objects, true);
}

// The collections of a model the export road writes (any may be null).
struct Collections {
    void *lines, *points, *texts, *polygons, *nets, *clouds;
};

// What a reading context read.
inline Collections collectionsOf(ConverterContext *ctx) {
    return {pCnvGetLines(ctx),    pCnvGetPoints(ctx), pCnvGetTexts(ctx),
            pCnvGetPolygons(ctx), pCnvGetTrNets(ctx), pCnvGetPtClouds(ctx)};
}

// The export road over one model: the write's result, -1 when the open failed, -2 when
// the close failed after a successful write.
inline int exportRoad(const RunDir &dir, int formatId, const std::string &path, const Collections &model) {
    ConverterContext *ctx = newContext(dir, 1);
    setPutAll(ctx);
    chooseFormat(ctx, formatId);
    int result = -1;
    if (boCnvFileOpen(ctx, path.c_str(), "w", 0)) {
        result = boCnvFileWriteData3(ctx, model.lines, model.points, model.texts, model.polygons, model.nets,
                                     model.clouds);
        if (!boCnvFileClose(ctx) && result == 1) result = -2;
    }
    pCnvFree(ctx);
    return result;
}

// Every reader of an ini handle over the file, with buffers of size bytes (small ones cut
// entries); the names of the sections.
inline std::vector<std::string> iniReadAll(const std::string &path, int size) {
    std::vector<char> key(size), value(size), name(size);
    std::vector<std::string> sections;
    Inif *ini = pHlvInifOpen(path.c_str(), 0);
    if (!ini) return sections;
    for (int s = boHlvInifGetFirstSection(ini); s; s = boHlvInifGetNextSection(ini)) {
        vHlvInifGetSectionName(ini, name.data(), size);
        sections.emplace_back(name.data());
        for (int e = boHlvInifGetFirstEntry(ini, key.data(), size, value.data(), size); e;
             e = boHlvInifGetNextEntry(ini, key.data(), size, value.data(), size)) {
            iHlvInifGetInt(ini, key.data(), 0);
            dHlvInifGetDouble(ini, key.data(), 0.0);
            boHlvInifGetEntry(ini, key.data(), "", value.data(), size);
        }
    }
    for (const std::string &s : sections) boHlvInifGetStr(ini, s.c_str(), "k", "d", value.data(), size);
    vHlvInifClose(ini);
    return sections;
}

// A writing handle over the file saves what it read plus two changes: an entry of the
// section sections[pick] (when there is one) and a new section.
inline void iniSaveChanged(const std::string &path, const std::vector<std::string> &sections, size_t pick,
                           const std::string &value) {
    Inif *ini = pHlvInifOpen(path.c_str(), 1);
    if (!ini) return;
    if (pick < sections.size()) boHlvInifSetSection(ini, sections[pick].c_str());
    vHlvInifPutEntry(ini, "k", value.c_str());
    vHlvInifPutStr(ini, "New", "n", "v");
    vHlvInifClose(ini);
}

}  // namespace fuzz
