// Helpers of the DXF reader tests: DXF text from compact group lists, a reading
// context (the survey tests' context with a log, import settings and environment keys)
// that reads through the host's import road, and accessors of what a read produced.
#pragma once

#include "formats/survey/survey_test_util.h"
#include "testfiles.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "core/context.h"
#include "core/filter.h"
#include "include/hv2cnv.h"
#include "platform/hv2gr/hv2gr.h"

namespace dxf_test {

// DXF groups from "code value|code value|...": the code, one blank, the value (which
// may hold blanks). Every line ends with LF.
inline std::string groups(std::string_view spec) {
    std::string out;
    size_t start = 0;
    while (start <= spec.size()) {
        size_t end = spec.find('|', start);
        if (end == std::string_view::npos) end = spec.size();
        const std::string_view g = spec.substr(start, end - start);
        const size_t blank = g.find(' ');
        out.append(g.substr(0, blank)).append("\n");
        out.append(blank == std::string_view::npos ? std::string_view() : g.substr(blank + 1)).append("\n");
        start = end + 1;
    }
    return out;
}

// A file of an optional HEADER section (its variables' groups) and an ENTITIES section
// (its entities' groups), then EOF.
inline std::string file(std::string_view entities, std::string_view header = {}) {
    std::string out;
    if (!header.empty()) out += groups("0 SECTION|2 HEADER|") + groups(header) + groups("0 ENDSEC");
    out += groups("0 SECTION|2 ENTITIES");
    if (!entities.empty()) out += groups(entities);
    out += groups("0 ENDSEC|0 EOF");
    return out;
}

using survey_test::crlf;
using survey_test::g_errors;

struct Setting {
    std::string key;
    std::string value;
};
using Settings = std::initializer_list<Setting>;

// A reading context over a fresh folder with a log file. The import settings go into
// the personal hlv2cnv.ini, the environment keys through vCnvSetEnv.
class Reader : public survey_test::Context {
public:
    explicit Reader(Settings settings = {}, Settings env = {}) : Context(false, true) {
        if (settings.size() > 0) {
            std::string ini = "[Cnv_DXF_Import]\r\n";
            for (const Setting &s : settings) ini += s.key + "=" + s.value + "\r\n";
            testfiles::writeFile(path("personal/hlv2cnv.ini"), ini);
        }
        for (const Setting &s : env) vCnvSetEnv(*this, s.key.c_str(), s.value.c_str());
    }

    // Reads text as in.dxf through the import road with format 2; the read's result.
    int read(const std::string &text) {
        const std::string in = path("in.dxf");
        testfiles::writeFile(in, text);
        return readFile(in);
    }
    int readFile(const std::string &in) {
        EXPECT_EQ(boCnvChooseFormatByID(*this, 2), 1);
        EXPECT_EQ(boCnvFileOpen(*this, in.c_str(), "r", 0), 1);
        const int result = boCnvFileReadData(*this);
        EXPECT_EQ(boCnvFileClose(*this), 1);
        return result;
    }
};

// ---- What a read produced -------------------------------------------------------

using survey_test::all;

// One element of a line: its point, type and (for arcs) signed radius and flag.
struct Elm {
    Point3d p;
    int type;
    double radius;
    int large;
};

inline std::vector<Elm> elms(const LiLine *line) {
    std::vector<Elm> out;
    for (LiElm *e = LiElmGetFirst(line); e; e = LiElmGetNext(line, e)) {
        Elm el{};
        vLiElmGetP(line, e, &el.p);
        el.type = LiElmGetType(e);
        boLiElmGet2pArc(line, e, &el.radius, &el.large);
        out.push_back(el);
    }
    return out;
}

inline std::string field(ViFields *fields, const void *object, const char *name) {
    return sViFieldsGetFieldByName(fields, object, name);
}
using survey_test::lineField;
using survey_test::pointField;
using survey_test::polygonField;
using survey_test::textField;

inline void expectNear(const Point3d &got, const Point3d &want, double tolerance = 1e-9) {
    EXPECT_NEAR(got.x, want.x, tolerance);
    EXPECT_NEAR(got.y, want.y, tolerance);
    EXPECT_NEAR(got.z, want.z, tolerance);
}

inline bool has(const std::vector<std::string> &texts, std::string_view part) {
    for (const std::string &t : texts)
        if (t.find(part) != std::string::npos) return true;
    return false;
}

}  // namespace dxf_test
