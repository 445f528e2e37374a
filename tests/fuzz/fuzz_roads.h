// The host's roads as the fuzz runs drive them, shared by the bounded suites in this
// folder and the coverage-guided targets in fuzz/ (so it needs no test framework): a
// context over a run's folder with the error callback recorded, write-attribute
// callbacks that hand over every field of an object, the import road over one file, the
// export road of a model, and the ini handle's readers and writer.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "base/geom/geom.h"
#include "base/path.h"
#include "core/context.h"
#include "core/filter.h"
#include "core/formats.h"
#include "core/profile.h"
#include "include/hv2cnv.h"
#include "platform/hlvlib/hlvlib.h"

namespace fuzz {

// The reader options of the settings files a read may be given (see ReadOptions): two
// sets, so that each option is met on and off, and with different values. The Shape
// height fields name a number field of the fixtures (the second one by another case and
// a Nordic letter); the MapInfo height columns likewise.
inline const char *const kReaderSettings[2] = {
    "[Cnv_Sosi_Import]\r\nuse_subattribs=1\r\n"
    "[Cnv_Shape_Import]\r\nusezfield=1\r\nzfield=AREAL\r\nignorecodepage=1\r\n"
    "[Cnv_MIFTAB_Import]\r\nuse_attrZ=1\r\nattrZ_name=VAL\r\n"
    "[Cnv_QUADRI_Import]\r\nuse_split_attr=1\r\nline_vertices_as_points=1\r\n"
    "[Cnv_DXF_Import]\r\nunit=1\r\nusepoly=0\r\nusefcode=1\r\nflipxy=1\r\ntextaspoint=1\r\n"
    "[Cnv_DWGDIRECT_Import]\r\nrender_method=1\r\nblockref_method=1\r\nunitoverride=1\r\nunitfactor=0.001\r\n"
    "[Cnv_TEIGHADGN_Import]\r\nrender_method=2\r\nblockref_method=3\r\n",
    "[Cnv_Sosi_Import]\r\nuse_subattribs=0\r\n"
    "[Cnv_Shape_Import]\r\nusezfield=1\r\nzfield=h\xF8yde\r\n"
    "[Cnv_MIFTAB_Import]\r\nuse_attrZ=1\r\nattrZ_name=id\r\n"
    "[Cnv_QUADRI_Import]\r\nuse_split_attr=1\r\nline_vertices_as_points=0\r\n"
    "[Cnv_DXF_Import]\r\nunit=3\r\nusepoly=1\r\nusefcode=0\r\nflipxy=0\r\ntextaspoint=0\r\n"
    "[Cnv_DWGDIRECT_Import]\r\nrender_method=2\r\nblockref_method=3\r\nunitoverride=1\r\nunitfactor=-1\r\n"
    "circlesegmentation=3\r\nmaxcircledeviation=0.5\r\n"
    "[Cnv_TEIGHADGN_Import]\r\nrender_method=1\r\nblockref_method=2\r\nunitoverride=1\r\nunitfactor=1000\r\n",
};

// A run's folder under the temporary folder, with the settings folders a context wants;
// emptied when made, removed with the object. The process id keeps runs apart. With
// systemMode the personal folder is named "sys", which puts the contexts in system mode:
// they never write their settings file (a fuzz target's contexts would on every input).
// Beside the plain personal folder lie two more whose settings file holds the reader
// options of kReaderSettings.
class RunDir {
public:
    explicit RunDir(const std::string &name, bool systemMode = false)
        : dir_(std::filesystem::temp_directory_path() / ("hv_fuzz_" + std::to_string(::getpid()) + "_" + name)),
          personal_(systemMode ? "sys" : "personal") {
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_ / personal_);
        std::filesystem::create_directories(dir_ / "system");
        for (int k = 1; k <= 2; ++k) {
            std::filesystem::create_directories(dir_ / settingsFolder(k));
            std::FILE *f = std::fopen((dir_ / settingsFolder(k) / "hlv2cnv.ini").c_str(), "wb");
            if (!f || std::fputs(kReaderSettings[k - 1], f) < 0 || std::fclose(f) != 0) {
                std::fprintf(stderr, "fuzz: cannot write the settings of %s\n", dir_.c_str());
                std::abort();
            }
        }
    }
    ~RunDir() {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    RunDir(const RunDir &) = delete;
    RunDir &operator=(const RunDir &) = delete;

    std::string path(const std::string &name) const { return (dir_ / name).string(); }
    // The personal folder: the plain one (settings 0) or one with reader options (1, 2).
    std::string personal(int settings = 0) const {
        return settings ? (dir_ / settingsFolder(settings)).string() : path(personal_);
    }

private:
    std::filesystem::path settingsFolder(int k) const {
        return std::filesystem::path("settings" + std::to_string(k)) / personal_;
    }

    std::filesystem::path dir_;
    std::string personal_;
};

// Errors said by the module since the last clear.
inline std::vector<std::string> g_errors;

inline void onError(const char *message) {
    g_errors.emplace_back(message);
}

inline ConverterContext *newContext(const RunDir &dir, int exportFlag, int settings = 0) {
    ConverterContext *ctx =
        pCnvInit2(dir.personal(settings).c_str(), dir.path("system").c_str(), "", "", exportFlag);
    vCnvSetErrorMsgCallback(ctx, onError);
    return ctx;
}

// What a host may set around a read beside the file: a read extent, the environment
// keys readers take, the reader options of a settings file and the profile's attribute
// mode. The default is the plain road.
struct ReadOptions {
    enum Extent { kNoExtent, kWindow, kOutside, kInverted };
    // kWindow: the part of the box of what the file gives without an extent that
    // window[] cuts out (x0, y0, x1, y1 in 255ths of its width and height); kOutside: a
    // box beside it that holds none of it; kInverted: the window with min and max
    // exchanged (a host's mistake).
    int extent = kNoExtent;
    uint8_t window[4] = {0, 0, 255, 255};
    bool splitQuality = false;    // SOSI.SPLITKVALITET
    bool attributePaths = false;  // SOSI.IMPORTATTRIBUTESWITHPATH
    bool linePointAttrs = false;  // SOSI.USE_LINEPOINTATTRS
    bool cloudsAsNets = false;    // IMPORT_POINTCLOUD_AS_TRIANGLENET
    bool fewerKinds = false;      // USE_POINTS and USE_TEXTS 0
    int settings = 0;             // kReaderSettings[settings - 1], 0 none
    int attrMode = 1;             // the profile's: 1 all, 2 none, 3 a selection

    bool plain() const {
        return extent == kNoExtent && !splitQuality && !attributePaths && !linePointAttrs && !cloudsAsNets &&
               !fewerKinds && settings == 0 && attrMode == 1;
    }
};

// Options from bytes: byte 0 the extent (% 4), byte 1 a bit a switch (bit 0 to 4 in the
// order of ReadOptions, bits 5 and 6 the settings file, 3 being none), byte 2 the
// attribute mode (% 3 + 1), bytes 3 to 6 the window.
inline ReadOptions readOptionsOf(const uint8_t bytes[7]) {
    ReadOptions o;
    o.extent = bytes[0] % 4;
    o.splitQuality = bytes[1] & 1;
    o.attributePaths = bytes[1] & 2;
    o.linePointAttrs = bytes[1] & 4;
    o.cloudsAsNets = bytes[1] & 8;
    o.fewerKinds = bytes[1] & 16;
    o.settings = (bytes[1] >> 5) % 3;
    o.attrMode = bytes[2] % 3 + 1;
    for (int i = 0; i < 4; ++i) o.window[i] = bytes[3 + i];
    return o;
}

// The environment keys and the attribute mode of the options, on a new reading context.
inline void applyOptions(ConverterContext *ctx, const ReadOptions &o) {
    if (o.splitQuality) vCnvSetEnv(ctx, "SOSI.SPLITKVALITET", "1");
    if (o.attributePaths) vCnvSetEnv(ctx, "SOSI.IMPORTATTRIBUTESWITHPATH", "1");
    if (o.linePointAttrs) vCnvSetEnv(ctx, "SOSI.USE_LINEPOINTATTRS", "1");
    if (o.cloudsAsNets) vCnvSetEnv(ctx, "IMPORT_POINTCLOUD_AS_TRIANGLENET", "1");
    if (o.fewerKinds) {
        vCnvSetEnv(ctx, "USE_POINTS", "0");
        vCnvSetEnv(ctx, "USE_TEXTS", "0");
    }
    Profile &profile = *ctx->currentProfile;
    profile.attrMode = o.attrMode;
    if (o.attrMode == kAttrModeSelection) {
        if (!profile.selection) profile.selection = pAttrSelNew();
        // Names the readers give: the feature code, identities, a SOSI compound and
        // a Nordic name.
        for (int kind : {kKindLine, kKindPolygon, kKindPoint, kKindText})
            for (const char *name : {"S_FCODE", "S_OBJID", "NAME", "ID", "KVALITET", "H\xD8YDE", "Layer"})
                boAttrSelAdd(profile.selection, name, kind);
    }
}

// The box of everything a reading context holds; false when it holds nothing, or the
// box is not finite.
inline bool modelBox(ConverterContext *ctx, Rect2d *box) {
    Rect2d parts[6];
    vLiLinesGetExtent(ctx->lines, &parts[0]);
    vPoPointsGetExtent(ctx->points, &parts[1]);
    vTeTextsGetExtent(ctx->texts, &parts[2]);
    vYgPolygonsGetExtent(ctx->polygons, &parts[3]);
    vTrNetsGetExtent(ctx->trNets, &parts[4]);
    vPtCloudsGetExtent(ctx->ptClouds, &parts[5]);
    vGeoRectSetEmpty(box);
    for (const Rect2d &r : parts)
        if (r.xmin <= r.xmax && r.ymin <= r.ymax) vGeoRectUnion(box, r);
    // Its width and height must be finite too: the window is cut by fractions of them.
    return box->xmin <= box->xmax && std::isfinite(box->xmax - box->xmin) && std::isfinite(box->ymax - box->ymin);
}

// The read extent of the options over the box of what was read without one (a unit box
// when nothing was): min x, min y, max x, max y.
inline void readExtentOf(const ReadOptions &o, ConverterContext *read, double extent[4]) {
    Rect2d box;
    if (!modelBox(read, &box)) box = Rect2d{0, 0, 1, 1};
    const double w = box.xmax - box.xmin;
    const double h = box.ymax - box.ymin;
    double x0 = box.xmin + w * o.window[0] / 255, y0 = box.ymin + h * o.window[1] / 255;
    double x1 = box.xmin + w * o.window[2] / 255, y1 = box.ymin + h * o.window[3] / 255;
    if (x0 > x1) std::swap(x0, x1);
    if (y0 > y1) std::swap(y0, y1);
    if (o.extent == ReadOptions::kOutside) {
        const double step = std::max({w, h, 1.0});
        x0 = box.xmax + step;
        x1 = x0 + step;
        y0 = box.ymax + step;
        y1 = y0 + step;
    }
    if (o.extent == ReadOptions::kInverted) {
        std::swap(x0, x1);
        std::swap(y0, y1);
    }
    extent[0] = x0;
    extent[1] = y0;
    extent[2] = x1;
    extent[3] = y1;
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
// options give the read's environment keys, settings and attribute mode; extent (when
// given) its read extent.
inline ConverterContext *readModel(const RunDir &dir, int formatId, const std::string &path, int *result,
                                   bool withScan = false, const ReadOptions &options = {},
                                   const double *extent = nullptr) {
    ConverterContext *ctx = newContext(dir, 0, options.settings);
    applyOptions(ctx, options);
    chooseFormat(ctx, formatId);
    if (extent) boCnvSetReadExtent(ctx, extent);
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
// (when given) gets the number of objects read. Options with a read extent read the
// file twice: without the extent, then (when that read did not fail unsaid) with the
// extent the options cut from what it gave; the result and the objects are the second
// read's, and only its errors are kept.
inline int importFile(const RunDir &dir, int formatId, const std::string &path, int *objects = nullptr,
                      bool withScan = false, const ReadOptions &options = {}) {
    int result;
    ConverterContext *ctx = readModel(dir, formatId, path, &result, withScan, options);
    if (options.extent != ReadOptions::kNoExtent && (result != 0 || !g_errors.empty())) {
        double extent[4];
        readExtentOf(options, ctx, extent);
        pCnvFree(ctx);
        g_errors.clear();
        ctx = readModel(dir, formatId, path, &result, false, options, extent);
    }
    if (objects) *objects = objectCount(ctx);
    pCnvFree(ctx);
    return result;
}

// The host's whole import road: create a context, choose the format, open, read, scan
// the attributes, ask the extent, close and free.
inline int importRoad(const RunDir &dir, int formatId, const std::string &path, int *objects = nullptr,
                      const ReadOptions &options = {}) {
    return importFile(dir, formatId, path, objects, true, options);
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
