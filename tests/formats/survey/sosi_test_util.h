// Helpers of the SOSI tests: files from text, a reading context with a log, and what a
// read made.
#pragma once

#include <map>

#include "base/log.h"
#include "survey_test_util.h"

namespace sosi_test {

using namespace survey_test;
namespace fs = std::filesystem;

// CR LF line ends for a text written with "\n".
inline std::string crlf(const std::string &text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// A level-4 head in ISO8859-1 with origin 0 0 and unit 1, the body, ".SLUTT".
inline std::string sos(const std::string &body, const std::string &unit = "1") {
    return crlf(".HODE\n..TEGNSETT ISO8859-1\n..SOSI-NIV\xC5 4\n...ORIGO-N\xD8 0 0\n...ENHET " + unit +
                "\n" + body + ".SLUTT\n");
}

inline std::string fixture(const char *name) {
    return readFile(std::string(HV_TEST_FIXTURES) + "/sosi/" + name);
}

// A reading context with a log file in its own folder; read() takes text through the
// import road as format 1.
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
        EXPECT_EQ(boCnvChooseFormatByID(ctx_, 1), 1);
        if (!boCnvFileOpen(ctx_, path.c_str(), "r", 0)) return -1;
        const int result = boCnvFileReadData(ctx_);
        boCnvFileClose(ctx_);
        return result;
    }
    std::string log() const { return readFile((dir_ / "log.txt").string()); }
    bool logged(const std::string &text) const { return log().find(text) != std::string::npos; }
    std::string path(const std::string &name) const { return (dir_ / name).string(); }
    ConverterContext *operator->() const { return ctx_; }
    operator ConverterContext *() const { return ctx_; }

private:
    fs::path dir_;
    ConverterContext *ctx_ = nullptr;
};

inline std::vector<TeText *> all(TeTexts *texts) {
    std::vector<TeText *> out;
    for (TeText *t = TeTextsGetFirst(texts); t; t = TeTextsGetNext(texts, t)) out.push_back(t);
    return out;
}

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

}  // namespace sosi_test
