// Helpers of the SOSI tests: files from text, a reading context with a log, and what a
// read made.
#pragma once

#include <map>

#include "base/log.h"
#include "survey_test_util.h"

namespace sosi_test {

using namespace survey_test;
namespace fs = std::filesystem;

// A level-4 head in ISO8859-1 with origin 0 0 and unit 1, the body, ".SLUTT".
inline std::string sos(const std::string &body, const std::string &unit = "1") {
    return crlf(".HODE\n..TEGNSETT ISO8859-1\n..SOSI-NIV\xC5 4\n...ORIGO-N\xD8 0 0\n...ENHET " + unit +
                "\n" + body + ".SLUTT\n");
}

inline std::string fixture(const char *name) {
    return readFile(std::string(HV_TEST_FIXTURES) + "/sosi/" + name);
}

// A reading context with a log file in its own folder and the error callback recording
// into g_errors; read() takes text through the import road as format 1.
class SosiRun {
public:
    using Env = std::map<std::string, std::string>;
    explicit SosiRun(const Env &env = Env()) {
        static int serial = 0;
        dir_ = fs::temp_directory_path() / ("hvsosi_" + std::to_string(::getpid()) + "_" + std::to_string(++serial));
        fs::create_directories(dir_ / "personal");
        fs::create_directories(dir_ / "system");
        ctx_ = pCnvInit2((dir_ / "personal").c_str(), (dir_ / "system").c_str(), "",
                         (dir_ / "log.txt").c_str(), 0);
        for (const auto &[k, v] : env) vCnvSetEnv(ctx_, k.c_str(), v.c_str());
        vCnvSetErrorMsgCallback(ctx_, onError);
        g_errors.clear();
    }
    ~SosiRun() {
        pCnvFree(ctx_);
        vLogSetFile("");
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    SosiRun(const SosiRun &) = delete;
    SosiRun &operator=(const SosiRun &) = delete;

    int read(const std::string &text, const char *name = "in.sos") {
        const std::string path = this->path(name);
        writeFile(path, text);
        g_errors.clear();
        EXPECT_EQ(boCnvChooseFormatByID(ctx_, 1), 1);
        if (!boCnvFileOpen(ctx_, path.c_str(), "r", 0)) return -1;
        const int result = boCnvFileReadData(ctx_);
        boCnvFileClose(ctx_);
        return result;
    }
    std::string log() const { return readFile((dir_ / "log.txt").string()); }
    bool logged(const std::string &text) const { return log().find(text) != std::string::npos; }
    // The one message of the last read ("" when it said nothing); a second one fails.
    std::string said() const {
        EXPECT_LE(g_errors.size(), 1u);
        return g_errors.empty() ? "" : g_errors[0];
    }
    std::string path(const std::string &name) const { return (dir_ / name).string(); }
    ConverterContext *operator->() const { return ctx_; }
    operator ConverterContext *() const { return ctx_; }

private:
    fs::path dir_;
    ConverterContext *ctx_ = nullptr;
};

inline std::vector<int> types(const LiLine *line) {
    std::vector<int> out;
    for (LiElm *e = LiElmGetFirst(line); e; e = LiElmGetNext(line, e)) out.push_back(LiElmGetType(e));
    return out;
}

inline LiLine *lineById(ConverterContext *ctx, int id) {
    return LiLinesFindID(ctx->lines, id);
}

// The plane vertices of a line or polygon.
inline std::vector<std::pair<double, double>> xy(const LiLine *line) {
    std::vector<std::pair<double, double>> out;
    for (const Point3d &p : vertices(line)) out.emplace_back(p.x, p.y);
    return out;
}

using XY = std::vector<std::pair<double, double>>;

// ---- Writing ----------------------------------------------------------------------

inline int textAttrs(ConverterContext *ctx, void *collection, void *object) {
    putFields(ctx, pViTFieldsGet(static_cast<TeTexts *>(collection)), object);
    return 1;
}

inline TeText *addText(Model &m, int id, double x, double y, const char *label, double rotation = 0,
                       const Fields &fields = {}) {
    TeText *t = TeTextsCreateText(m.texts, id, x, y, nullptr, label);
    vTeTextSetRotation(t, rotation);
    for (const auto &[k, v] : fields) vAttrSetHostField(pViTFieldsGet(m.texts), t, k.c_str(), v.c_str());
    return t;
}

// A writing context with a log over its own personal, system and common folders: the
// section "Cnv_Sosi" of the personal hlv2cnv.ini holds ini, the environment env, and
// the callbacks hand over every field. write() takes a model through the export road
// into out.sos and gives the file's text; open(), layer() and close() write layers.
class SosiWriteRun {
public:
    using Env = std::map<std::string, std::string>;
    explicit SosiWriteRun(const Env &env = Env(), const Env &ini = Env()) {
        static int serial = 0;
        dir_ = fs::temp_directory_path() / ("hvsosiw_" + std::to_string(::getpid()) + "_" + std::to_string(++serial));
        for (const char *sub : {"personal", "system", "common"}) fs::create_directories(dir_ / sub);
        if (!ini.empty()) {
            std::string text = "[Cnv_Sosi]\r\n";
            for (const auto &[k, v] : ini) text += k + "=" + v + "\r\n";
            writeFile((dir_ / "personal" / "hlv2cnv.ini").string(), text);
        }
        ctx_ = pCnvInit2((dir_ / "personal").c_str(), (dir_ / "system").c_str(), (dir_ / "common").c_str(),
                         (dir_ / "log.txt").c_str(), 1);
        for (const auto &[k, v] : env) vCnvSetEnv(ctx_, k.c_str(), v.c_str());
        vCnvSetErrorMsgCallback(ctx_, onError);
        vCnvSetWriteLineAttrCallBack(ctx_, lineAttrs);
        vCnvSetWritePointAttrCallBack(ctx_, pointAttrs);
        vCnvSetWritePolygonAttrCallBack(ctx_, polygonAttrs);
        vCnvSetWriteTextAttrCallBack(ctx_, textAttrs);
        g_errors.clear();
    }
    ~SosiWriteRun() {
        pCnvFree(ctx_);
        vLogSetFile("");
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    SosiWriteRun(const SosiWriteRun &) = delete;
    SosiWriteRun &operator=(const SosiWriteRun &) = delete;

    int open(const char *mode = "") {
        EXPECT_EQ(boCnvChooseFormatByID(ctx_, 1), 1);
        return boCnvFileOpen(ctx_, out().c_str(), mode, 0);
    }
    int layer(const Model &m) {
        return boCnvFileWriteData(ctx_, m.lines, m.points, m.texts, m.polygons);
    }
    int close() { return boCnvFileClose(ctx_); }
    // One layer: the file's text ("" when the open or the write failed).
    std::string write(const Model &m, const char *mode = "") {
        if (!open(mode)) return "";
        const int written = layer(m);
        EXPECT_EQ(close(), 1);
        return written ? text() : "";
    }
    std::string text() const { return readFile(out()); }
    std::string out() const { return (dir_ / "out.sos").string(); }
    std::string folder(const char *sub) const { return (dir_ / sub).string(); }
    std::string log() const { return readFile((dir_ / "log.txt").string()); }
    bool logged(const std::string &text) const { return log().find(text) != std::string::npos; }
    ConverterContext *operator->() const { return ctx_; }
    operator ConverterContext *() const { return ctx_; }

private:
    fs::path dir_;
    ConverterContext *ctx_ = nullptr;
};

// The lines of a written file (CR LF ends).
inline std::vector<std::string> fileLines(const std::string &text) {
    return crlfLines(text);
}

// The lines of the group that begins with first (up to the next level-1 line).
inline std::vector<std::string> group(const std::string &text, const std::string &first) {
    const std::vector<std::string> lines = crlfLines(text);
    std::vector<std::string> out;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i] != first) continue;
        out.push_back(lines[i]);
        for (size_t j = i + 1; j < lines.size() && !(lines[j].size() > 1 && lines[j][0] == '.' && lines[j][1] != '.');
             ++j)
            out.push_back(lines[j]);
        break;
    }
    return out;
}

}  // namespace sosi_test
