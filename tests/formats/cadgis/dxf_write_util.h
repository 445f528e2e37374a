// Helpers of the DXF writer tests: a writing context with export settings and
// environment keys, the groups of a written file and its entities.
#pragma once

#include "dxf_test_util.h"
#include "formats/cadgis/dxf/dxf.h"
#include "formats/cadgis/dxf/dxf_write.h"
#include "core/roads.h"

#include <string>
#include <utility>
#include <vector>

namespace dxf_test {

using survey_test::Fields;
using survey_test::Model;
using survey_test::Parts;

inline int textAttrs(ConverterContext *ctx, void *collection, void *object) {
    survey_test::putFields(ctx, pViTFieldsGet(static_cast<TeTexts *>(collection)), object);
    return 1;
}

// A text of model m with fields.
inline TeText *addText(Model &m, int id, Point3d p, const char *label, const Fields &fields = {}, double rotation = 0,
                       int align = 0) {
    TeText *t = TeTextsCreateText(m.texts, id, p.x, p.y, nullptr, label);
    vTeTextSetRotation(t, rotation);
    vTeTextSetAlign(t, align);
    for (const auto &[k, v] : fields) vAttrSetHostField(pViTFieldsGet(m.texts), t, k.c_str(), v.c_str());
    return t;
}

struct Group {
    int code;
    std::string value;
};
using Groups = std::vector<Group>;

// The groups of a file with CR LF line ends (a bad line end fails the test).
inline Groups parseGroups(const std::string &text) {
    Groups out;
    size_t at = 0;
    std::vector<std::string> lines;
    while (at < text.size()) {
        const size_t end = text.find("\r\n", at);
        if (end == std::string::npos) {
            ADD_FAILURE() << "line without CR LF at " << at;
            break;
        }
        lines.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    for (size_t i = 0; i + 1 < lines.size(); i += 2) out.push_back({std::stoi(lines[i]), lines[i + 1]});
    return out;
}

// The entities of the ENTITIES section, each its groups from its group 0.
inline std::vector<Groups> entities(const Groups &groups) {
    std::vector<Groups> out;
    bool inside = false;
    for (size_t i = 0; i < groups.size(); ++i) {
        const Group &g = groups[i];
        if (g.code == 2 && g.value == "ENTITIES" && i > 0 && groups[i - 1].value == "SECTION") {
            inside = true;
            continue;
        }
        if (!inside) continue;
        if (g.code == 0 && g.value == "ENDSEC") break;
        if (g.code == 0) out.emplace_back();
        if (!out.empty()) out.back().push_back(g);
    }
    return out;
}

// The value of the first group with code in an entity ("" when none); the values of all.
inline std::string value(const Groups &entity, int code) {
    for (const Group &g : entity)
        if (g.code == code) return g.value;
    return "";
}
inline std::vector<std::string> values(const Groups &entity, int code) {
    std::vector<std::string> out;
    for (const Group &g : entity)
        if (g.code == code) out.push_back(g.value);
    return out;
}
inline bool hasCode(const Groups &entity, int code) {
    for (const Group &g : entity)
        if (g.code == code) return true;
    return false;
}

// A writing context over a fresh folder with logging; export settings go into the
// personal hlv2cnv.ini, environment keys through vCnvSetEnv.
class Writer : public survey_test::Context {
public:
    explicit Writer(Settings settings = {}, Settings env = {}) : Context(true, true) {
        vCnvSetWriteTextAttrCallBack(*this, textAttrs);
        if (settings.size() > 0) {
            std::string ini = "[Cnv_DXF_Export]\r\n";
            for (const Setting &s : settings) ini += s.key + "=" + s.value + "\r\n";
            testfiles::writeFile(path("personal/hlv2cnv.ini"), ini);
        }
        for (const Setting &s : env) vCnvSetEnv(*this, s.key.c_str(), s.value.c_str());
    }

    // Writes the model to out.dxf through the entries; the file's bytes.
    std::string write(Model &m, const std::string &name = "out.dxf") {
        const std::string out = path(name);
        vCnvGrowWriteExtent(*this, m.points, m.lines, m.polygons, m.texts, nullptr, nullptr);
        EXPECT_EQ(boDxfOpen(*this, out.c_str(), "w", 0), 1);
        EXPECT_EQ(boDxfWrite(*this, m.lines, m.points, m.texts, m.polygons, m.nets, m.clouds), 1);
        EXPECT_EQ(boDxfClose(*this), 1);
        return testfiles::readFile(out);
    }
};

inline std::vector<Groups> writeEntities(Model &m, Settings settings = {}, Settings env = {}) {
    Writer w(settings, env);
    return entities(parseGroups(w.write(m)));
}

}  // namespace dxf_test
