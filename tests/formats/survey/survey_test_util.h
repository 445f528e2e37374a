// Shared helpers of the survey format tests: a converter context in a fresh folder,
// host write-attribute callbacks that hand over every attribute field of an object,
// small model builders and readers of what a read produced.
#pragma once

#include "testfiles.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/context.h"
#include "core/filter.h"
#include "core/profile.h"
#include "core/roads.h"
#include "include/hv2cnv.h"

namespace survey_test {

inline std::vector<std::string> g_errors;

inline void onError(const char *message) {
    g_errors.emplace_back(message);
}

// Hands every attribute field of the object (after the built-in ones) to the context.
inline void putFields(ConverterContext *ctx, ViFields *fields, const void *object) {
    for (int i = iViFieldsFixedCount(fields); i < iViFieldsGetCount(fields); ++i) {
        vCnvPutAttr(ctx, sViFieldsGetFieldName(fields, i), sViFieldsGetField(fields, object, i));
    }
}

inline int lineAttrs(ConverterContext *ctx, void *collection, void *object) {
    putFields(ctx, pViLFieldsGet(static_cast<LiLines *>(collection)), object);
    return 1;
}

inline int pointAttrs(ConverterContext *ctx, void *collection, void *object) {
    putFields(ctx, pViPFieldsGet(static_cast<PoPoints *>(collection)), object);
    return 1;
}

inline int polygonAttrs(ConverterContext *ctx, void *collection, void *object) {
    putFields(ctx, pViYFieldsGet(static_cast<YgPolygons *>(collection)), object);
    return 1;
}

// Switches the current profile's object filter on, dropping objects of the kind whose
// S_FCODE is code.
inline void dropCode(ConverterContext *ctx, int kind, const char *code) {
    Profile *profile = ctx->currentProfile;
    if (!profile->filter) profile->filter = pGrFilterNew();
    profile->useFilter = 1;
    GrFilterPart *part = pGrFilterPart(profile->filter, kind);
    boGr_FilterSetActive(part, 1);
    boGr_FilterSetExclude(part, 1);
    vGr_FilterSetFieldName(part, "S_FCODE");
    boGr_FilterAddToList(part, code, "");
}

using testfiles::readFile;
using testfiles::writeFile;

// A converter context of one direction over its own temporary folder, with the error
// callback recording into g_errors and, when writing, the attribute callbacks set.
class Context {
public:
    explicit Context(bool writing) {
        static int serial = 0;
        dir_ = std::filesystem::temp_directory_path() /
               ("hvsurvey_" + std::to_string(::getpid()) + "_" + std::to_string(++serial));
        std::filesystem::create_directories(dir_ / "personal");
        std::filesystem::create_directories(dir_ / "system");
        ctx_ = pCnvInit2((dir_ / "personal").c_str(), (dir_ / "system").c_str(), "", "",
                         writing ? 1 : 0);
        vCnvSetErrorMsgCallback(ctx_, onError);
        if (writing) {
            vCnvSetWriteLineAttrCallBack(ctx_, lineAttrs);
            vCnvSetWritePointAttrCallBack(ctx_, pointAttrs);
            vCnvSetWritePolygonAttrCallBack(ctx_, polygonAttrs);
        }
        g_errors.clear();
    }
    ~Context() {
        pCnvFree(ctx_);
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    Context(const Context &) = delete;
    Context &operator=(const Context &) = delete;

    ConverterContext *operator->() const { return ctx_; }
    operator ConverterContext *() const { return ctx_; }
    std::string path(const std::string &name) const { return (dir_ / name).string(); }

private:
    std::filesystem::path dir_;
    ConverterContext *ctx_ = nullptr;
};

using Fields = std::vector<std::pair<std::string, std::string>>;

// A host model to write: collections owned here.
struct Model {
    LiLines *lines = LiLinesCreate(0, 0);
    PoPoints *points = PoPointsCreate(0);
    YgPolygons *polygons = YgPolygonsCreate(0, 0);
    Model() = default;
    Model(const Model &) = delete;
    Model &operator=(const Model &) = delete;
    ~Model() {
        vLiLinesDelete(lines);
        vPoPointsDelete(points);
        vYgPolygonsDelete(polygons);
    }
    LiLine *line(int id, std::initializer_list<Point3d> pts, const Fields &fields = {},
                 bool closed = false) {
        LiLine *l = LiLinesCreate3dLine(lines, id, "");
        for (const Point3d &p : pts) LiLineAddP(l, nullptr, &p);
        for (const auto &[k, v] : fields) vAttrSetHostField(pViLFieldsGet(lines), l, k.c_str(), v.c_str());
        if (closed) vLiLineSetAsPolygon(l, 1);
        return l;
    }
    YgPolygon *polygon(int id, std::initializer_list<Point3d> pts, const Fields &fields = {}) {
        YgPolygon *y = YgPolygonsCreate3dLine(polygons, id, "");
        for (const Point3d &p : pts) YgPolygonAddP(y, nullptr, &p);
        for (const auto &[k, v] : fields) vAttrSetHostField(pViYFieldsGet(polygons), y, k.c_str(), v.c_str());
        return y;
    }
    PoPoint *point(int id, Point3d p, const Fields &fields = {}) {
        PoPoint *pt = PoPointsCreatePoint(points, id, p.x, p.y, p.z, "", "");
        for (const auto &[k, v] : fields) vAttrSetHostField(pViPFieldsGet(points), pt, k.c_str(), v.c_str());
        return pt;
    }
};

inline std::vector<Point3d> vertices(const LiLine *line) {
    std::vector<Point3d> out;
    for (LiElm *e = LiElmGetFirst(line); e; e = LiElmGetNext(line, e)) {
        Point3d p{};
        vLiElmGetP(line, e, &p);
        out.push_back(p);
    }
    return out;
}

inline std::vector<LiLine *> all(LiLines *lines) {
    std::vector<LiLine *> out;
    for (LiLine *l = LiLinesGetFirst(lines); l; l = LiLinesGetNext(lines, l)) out.push_back(l);
    return out;
}

inline std::vector<PoPoint *> all(PoPoints *points) {
    std::vector<PoPoint *> out;
    for (PoPoint *p = PoPointsGetFirst(points); p; p = PoPointsGetNext(points, p)) out.push_back(p);
    return out;
}

inline std::string lineField(ConverterContext *ctx, const LiLine *l, const char *name) {
    return sViFieldsGetFieldByName(pViLFieldsGet(ctx->lines), l, name);
}

inline std::string polygonField(ConverterContext *ctx, const YgPolygon *y, const char *name) {
    return sViFieldsGetFieldByName(pViYFieldsGet(ctx->polygons), y, name);
}

inline std::string pointField(ConverterContext *ctx, const PoPoint *p, const char *name) {
    return sViFieldsGetFieldByName(pViPFieldsGet(ctx->points), p, name);
}

inline void expectPoint(const Point3d &got, double x, double y, double z) {
    EXPECT_NEAR(got.x, x, 1e-9);
    EXPECT_NEAR(got.y, y, 1e-9);
    EXPECT_NEAR(got.z, z, 1e-9);
}

// The lines of a text file split at CR LF (the text after the final CR LF is
// dropped when empty).
inline std::vector<std::string> crlfLines(const std::string &text) {
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t pos; (pos = text.find("\r\n", start)) != std::string::npos; start = pos + 2) {
        out.push_back(text.substr(start, pos - start));
    }
    if (start < text.size()) out.push_back(text.substr(start));
    return out;
}

}  // namespace survey_test
