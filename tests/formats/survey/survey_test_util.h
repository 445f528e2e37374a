// Shared helpers of the survey format tests: a converter context in a fresh folder,
// host write-attribute callbacks that hand over every attribute field of an object,
// small model builders and readers of what a read produced.
#pragma once

#include "host_model.h"
#include "testfiles.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "base/log.h"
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

// An error message so far holds the text.
inline bool said(const std::string &what) {
    for (const std::string &e : g_errors)
        if (e.find(what) != std::string::npos) return true;
    return false;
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

// Switches the current profile to attribute mode 3 (the chosen names only) and chooses
// name for the kind.
inline void chooseAttribute(ConverterContext *ctx, const char *name, int kind) {
    Profile *profile = ctx->currentProfile;
    profile->attrMode = kAttrModeSelection;
    if (!profile->selection) profile->selection = pAttrSelNew();
    boAttrSelAdd(profile->selection, name, kind);
}

using testfiles::readFile;
using testfiles::writeFile;

// A converter context of one direction over its own temporary folder, with the error
// callback recording into g_errors and, when writing, the attribute callbacks set. With
// logging, the context writes its log lines to log.txt there (log() reads them).
class Context {
public:
    explicit Context(bool writing, bool logging = false) {
        static int serial = 0;
        dir_ = std::filesystem::temp_directory_path() /
               ("hvsurvey_" + std::to_string(::getpid()) + "_" + std::to_string(++serial));
        std::filesystem::create_directories(dir_ / "personal");
        std::filesystem::create_directories(dir_ / "system");
        ctx_ = pCnvInit2((dir_ / "personal").c_str(), (dir_ / "system").c_str(), "",
                         logging ? (dir_ / "log.txt").c_str() : "", writing ? 1 : 0);
        logging_ = logging;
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
        // The log file is the process's: later contexts must not write into this folder.
        if (logging_) vLogSetFile("");
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    Context(const Context &) = delete;
    Context &operator=(const Context &) = delete;

    ConverterContext *operator->() const { return ctx_; }
    operator ConverterContext *() const { return ctx_; }
    std::string path(const std::string &name) const { return (dir_ / name).string(); }
    std::string log() const { return readFile(path("log.txt")); }

private:
    std::filesystem::path dir_;
    ConverterContext *ctx_ = nullptr;
    bool logging_ = false;
};

using Fields = std::vector<std::pair<std::string, std::string>>;

using Parts = std::vector<std::vector<Point3d>>;

// Appends parts to a line or polygon, each further part begun with LiLineAddPInvisible.
inline void addParts(LiLine *line, const Parts &parts, bool endLast) {
    for (size_t i = 0; i < parts.size(); ++i) {
        for (size_t j = 0; j < parts[i].size(); ++j) {
            if (i > 0 && j == 0)
                LiLineAddPInvisible(line, nullptr, &parts[i][j]);
            else
                LiLineAddP(line, nullptr, &parts[i][j]);
        }
    }
    if (endLast) boLiElmSetType(line, LiElmGetLast(line), kLiElmPartEnd);
}

// A host model to write, with helpers that fill it.
struct Model : testmodel::HostModel {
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
    // A line of several parts: type 97 ends every part but the last, and the last too
    // with endLast (as producers that mark every ring's end do).
    LiLine *lineParts(int id, const Parts &parts, const Fields &fields = {}, bool closed = false,
                      bool endLast = false) {
        LiLine *l = line(id, {}, fields, closed);
        addParts(l, parts, endLast);
        return l;
    }
    // A polygon of rings (an outer ring and its islands), marked as lineParts marks them.
    YgPolygon *polygonParts(int id, const Parts &parts, const Fields &fields = {},
                            bool endLast = false) {
        YgPolygon *y = polygon(id, {}, fields);
        addParts(y, parts, endLast);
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

// The vertices of a line or polygon split into its parts (a type-97 element ends one).
inline Parts partsOf(const LiLine *line) {
    Parts out(1);
    for (LiElm *e = LiElmGetFirst(line); e; e = LiElmGetNext(line, e)) {
        Point3d p{};
        vLiElmGetP(line, e, &p);
        out.back().push_back(p);
        if (LiElmGetType(e) == kLiElmPartEnd && LiElmGetNext(line, e)) out.emplace_back();
    }
    if (out.back().empty()) out.pop_back();
    return out;
}

// The vertices of each line of a collection, in collection order.
inline Parts allVertices(LiLines *lines) {
    Parts out;
    for (LiLine *l = LiLinesGetFirst(lines); l; l = LiLinesGetNext(lines, l)) {
        out.push_back(vertices(l));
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

inline std::vector<TeText *> all(TeTexts *texts) {
    std::vector<TeText *> out;
    for (TeText *t = TeTextsGetFirst(texts); t; t = TeTextsGetNext(texts, t)) out.push_back(t);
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

// CR LF line ends for a text written with "\n".
inline std::string crlf(const std::string &text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// The values the context's value catalogue holds under name for the kind, in order.
inline std::vector<std::string> catalogueValues(ConverterContext *ctx, const char *name, int kind) {
    std::vector<std::string> out;
    ValueCatalogueEntry *e = pValCatFind(ctx->valueCatalogue, name, kind);
    for (const char *v = e ? sValCatFirstValue(e) : nullptr; v; v = sValCatNextValue(e)) out.push_back(v);
    return out;
}

inline std::string textField(ConverterContext *ctx, const TeText *t, const char *name) {
    return sViFieldsGetFieldByName(pViTFieldsGet(ctx->texts), t, name);
}

inline void expectPoint(const Point3d &got, double x, double y, double z) {
    EXPECT_NEAR(got.x, x, 1e-9);
    EXPECT_NEAR(got.y, y, 1e-9);
    EXPECT_NEAR(got.z, z, 1e-9);
}

// Each line (part) of got has the vertices of the same line (part) of want.
inline void expectParts(const Parts &got, const Parts &want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        ASSERT_EQ(got[i].size(), want[i].size()) << "line " << i;
        for (size_t j = 0; j < want[i].size(); ++j) {
            SCOPED_TRACE("line " + std::to_string(i) + " vertex " + std::to_string(j));
            expectPoint(got[i][j], want[i][j].x, want[i][j].y, want[i][j].z);
        }
    }
}

// The line of two parts that the plain lists' part tests write, and the two ways it is
// marked: open, and closed with its last part's end marked too (as producers that mark
// every ring's end do). Both must give the same rows.
inline const Parts kTwoParts = {{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}, {{10, 11, 12}, {13, 14, 15}}};

// For each marking: a model of the two-part line with S_FCODE code (and what more adds)
// is written by write(wr, m) into exactly rows, and read(rd, rows) reads it back as one
// line per part, each with that code.
template <class Write, class Read, class More>
void expectPartsWrittenApart(const char *code, const std::string &rows, Write write, Read read,
                             More more) {
    for (bool closed : {false, true}) {
        SCOPED_TRACE(closed ? "closed, every part end marked" : "open");
        Context wr(true);
        Model m;
        m.lineParts(1, kTwoParts, {{"S_FCODE", code}}, closed, closed);
        more(m);
        const std::string text = write(wr, m);
        EXPECT_EQ(text, rows);

        Context rd(false);
        read(rd, text);
        expectParts(allVertices(rd->lines), kTwoParts);
        for (LiLine *line : all(rd->lines)) EXPECT_EQ(lineField(rd, line, "S_FCODE"), code);
    }
}

// Coordinates no row can hold: a line with a NaN vertex (id 1), a finite line (2), a
// point at infinity (3) and a point with a NaN height (4). Lines 1 and point 3 are
// refused and the write answers 0; line 2 and point 4 are written, the NaN height as a
// missing one, and neither "nan" nor "inf" reaches the file. write(wr, m, path) is the
// format's open, write and close and gives the write's result.
template <class Write>
void writeNonFinite(Context &wr, const char *ext, Write write) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    Model m;
    m.line(1, {{500000, 6600000, 1}, {nan, 6600001, 2}}, {{"S_FCODE", "100"}});
    m.line(2, {{500000, 6600000, 10}, {500010, 6600010, 11}}, {{"S_FCODE", "100"}});
    m.point(3, {inf, 6600000, 1});
    m.point(4, {500005, 6600005, nan});
    const std::string path = wr.path(std::string("out.") + ext);
    EXPECT_EQ(write(wr, m, path), 0);
    const std::string text = readFile(path);
    EXPECT_EQ(text.find("nan"), std::string::npos) << text;
    EXPECT_EQ(text.find("inf"), std::string::npos) << text;
    EXPECT_NE(text.find("500010"), std::string::npos) << text;
    EXPECT_NE(text.find("500005"), std::string::npos) << text;
}

// The writers that say each refusal on its own.
template <class Write>
void expectNonFiniteRefused(const char *ext, Write write) {
    Context wr(true);
    writeNonFinite(wr, ext, write);
    ASSERT_EQ(g_errors.size(), 2u);
    const auto said = [](const char *what) {
        for (const std::string &e : g_errors)
            if (e.find(what) != std::string::npos) return true;
        return false;
    };
    EXPECT_TRUE(said("line 1 has a coordinate that is not a finite number and is not written")) << g_errors[0];
    EXPECT_TRUE(said("point 3 has a coordinate that is not a finite number and is not written")) << g_errors[1];
}

// All messages said so far, for a failed expectation.
inline std::string saidSoFar() {
    std::string all;
    for (const std::string &e : g_errors) all += "[" + e + "] ";
    return all;
}

// A number text put into a coordinate of a row, what is read from it (nullopt: the row
// makes no object) and the part of the read's message that says it ("": nothing said).
struct NumberCase {
    const char *what;
    std::string text;
    std::optional<double> want;
    const char *message;
};

// For each case: make(text) gives the file's bytes, read(rd, bytes) reads them, got(rd)
// the coordinate the text went to (nullopt when no object came).
template <class Make, class Read, class Got>
void expectNumbers(const std::vector<NumberCase> &cases, Make make, Read read, Got got) {
    for (const NumberCase &c : cases) {
        SCOPED_TRACE(c.what);
        Context rd(false);
        read(rd, make(c.text));
        const std::optional<double> v = got(rd);
        ASSERT_EQ(v.has_value(), c.want.has_value()) << (v ? *v : 0.0);
        if (v) {
            EXPECT_DOUBLE_EQ(*v, *c.want);
        }
        if (*c.message) {
            EXPECT_EQ(g_errors.size(), 1u) << saidSoFar();
            EXPECT_TRUE(said(c.message)) << saidSoFar();
        } else {
            EXPECT_TRUE(g_errors.empty()) << saidSoFar();
        }
    }
}

// The messages a write said (the ledger's one message) holds each of parts.
inline void expectSaid(std::initializer_list<const char *> parts) {
    for (const char *part : parts) EXPECT_TRUE(said(part)) << part << " in " << saidSoFar();
}

// The first point's x, y or z of a read, nullopt when it made none.
inline std::optional<double> firstPointValue(ConverterContext *ctx, char axis) {
    const PoPoint *p = PoPointsGetFirst(ctx->points);
    if (!p) return std::nullopt;
    const Point3d &q = *pPoPointGetP(p);
    return axis == 'x' ? q.x : axis == 'y' ? q.y : q.z;
}

inline std::string surveyFixture(const std::string &name) {
    return std::string(HV_TEST_FIXTURES) + "/" + name;
}

// The writers that say what they leave out in the write's one message.
template <class Write>
void expectNonFiniteLeftOut(const char *ext, Write write) {
    Context wr(true);
    writeNonFinite(wr, ext, write);
    ASSERT_EQ(g_errors.size(), 1u) << saidSoFar();
    EXPECT_TRUE(said("1 line not written: a coordinate is not a finite number (first at line id 1)")) << g_errors[0];
    EXPECT_TRUE(said("1 point not written: a coordinate is not a finite number (first at point id 3)")) << g_errors[0];
}

// A point written alone at p with S_FCODE code: message "" when it must be written and
// read back as it was, else the part of the write's message that says it was left out.
struct WidthCase {
    Point3d p;
    const char *code;
    const char *message;
};

// For each case: write(wr, m) writes the model and gives the file's bytes, read(rd,
// bytes) reads them.
template <class Write, class Read>
void expectWidths(const std::vector<WidthCase> &cases, Write write, Read read) {
    for (const WidthCase &c : cases) {
        SCOPED_TRACE(std::to_string(c.p.x) + " " + std::to_string(c.p.y) + " " + std::to_string(c.p.z) + " " + c.code);
        Context wr(true);
        Model m;
        m.point(1, c.p, {{"S_FCODE", c.code}, {"S_OBJID", "W"}});
        const std::string bytes = write(wr, m);
        // Said by the write, before the read below begins a context of its own.
        const std::string written = saidSoFar();
        Context rd(false);
        read(rd, bytes);
        if (*c.message) {
            EXPECT_EQ(iPoPointsGetCount(rd->points), 0);
            EXPECT_NE(written.find(c.message), std::string::npos) << written;
        } else {
            ASSERT_EQ(iPoPointsGetCount(rd->points), 1);
            expectPoint(*pPoPointGetP(PoPointsGetFirst(rd->points)), c.p.x, c.p.y, c.p.z);
        }
    }
}

// n random bytes, the same for the same seed.
inline std::string randomBytes(size_t n, unsigned seed) {
    std::string bytes;
    bytes.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        seed = seed * 1103515245u + 12345u;
        bytes += static_cast<char>(seed >> 16);
    }
    return bytes;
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
