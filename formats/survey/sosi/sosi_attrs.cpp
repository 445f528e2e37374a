// SOSI attribute lines of a written group: object type and theme, plain attributes,
// attributes with a dotted path as nested lines, compound attributes joined from their
// elements, and the quality line.
#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "base/log.h"
#include "base/str.h"
#include "core/roads.h"
#include "formats/survey/common/survey_io.h"
#include "formats/survey/sosi/sosi_writer.h"

namespace {

// Indices into the compound-attribute table (sosi_syntax.h) of each version's set.
constexpr int kSet1[] = {0, 1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 3};
constexpr int kSet2Extra[] = {24, 25};  // REGISTRERINGSVERSJON, VPA
constexpr int kSet3Extra[] = {23};      // NASJONALAREALPLANID
constexpr int kSet4Extra[] = {26, 27, 28};  // H\xD8YDEFRAPLANBEST, IDENTIFIKASJON, LEDN_EIER
constexpr int kVref = 29;
constexpr int kVertical[] = {30, 31};
constexpr int kBid = 3;

const char *const kYesNo[] = {"OMTVISTET",
                              "AVKLARTEIERE",
                              "AVKLARTANDELER",
                              "HARAVTALEGRENSEPUNKTFESTE",
                              "HARAVTALESTEDBUNDENRETTIGHET",
                              "HARGRUNNFORURENSING",
                              "HARKULTURMINNE",
                              "HARREGISTRERTGRUNNERVERV",
                              "HARREGISTRERTJORDSKIFTEKREVD"};

bool iequals(const char *a, const char *b) {
    return iStrCmpNoCase(a, b) == 0;
}

// A blank-separated word of text equals word.
bool hasWord(const std::string &text, std::string_view word) {
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t start = text.find_first_not_of(' ', pos);
        if (start == std::string::npos) return false;
        const size_t end = std::min(text.find(' ', start), text.size());
        if (std::string_view(text).substr(start, end - start) == word) return true;
        pos = end;
    }
    return false;
}

// The group set of the state's version.
int groupSet(const SosiWriterState &st) {
    switch (st.version) {
    case 2:
    case 3:
        return 2;
    case 4:
        return 3;
    case 5:
        return hasWord(st.productSpec, "4.6") || hasWord(st.productSpec, "4.61") ? 5 : 4;
    case 50:
        return 4;
    default:
        return 1;
    }
}

std::string underscored(std::string_view name) {
    std::string out(name);
    for (char &c : out) {
        if (c == ' ') c = '_';
    }
    return out;
}

// A value is quoted when the readers would otherwise split it or take quotes off it.
bool needsQuotes(const std::string &value) {
    return value.find_first_of(" \t") != std::string::npos || value[0] == '"' || value[0] == '\'';
}

// The part of text between its second and third dot; text itself without two dots.
std::string thirdDotField(const std::string &text) {
    const size_t first = text.find('.');
    const size_t second = first == std::string::npos ? first : text.find('.', first + 1);
    if (second == std::string::npos) return text;
    const size_t third = text.find('.', second + 1);
    return text.substr(second + 1, third == std::string::npos ? std::string::npos : third - second - 1);
}

// A name whose part after its last "_" is a whole number above 0 (NVDB's numbered
// copies).
bool numberedCopy(const char *name) {
    const char *underscore = strrchr(name, '_');
    if (!underscore || !underscore[1]) return false;
    int32_t n = 0;
    for (const char *p = underscore + 1; *p; ++p) {
        if (*p < '0' || *p > '9') return false;
        if (n < 100000000) n = n * 10 + (*p - '0');
    }
    return n > 0;
}

// The value of the first item whose name equals name ignoring case; "" when none.
const char *lookupNoCase(const AttributeList *list, const char *name) {
    for (int i = 0; i < iAttrListCount(list); ++i) {
        if (iequals(sAttrListGetName(list, i), name)) return sAttrListGetValue(list, i);
    }
    return "";
}

// Gathers an element into the first compound attribute of the set that lists it; that
// definition, or null.
const SosiGroupDef *collect(SosiWriterState &st, const char *name, const std::string &value) {
    for (SosiGroupCollect &g : st.groupDefs) {
        for (int i = 0; i < g.def->count; ++i) {
            if (strcmp(g.def->elements[i], name) == 0) {
                g.values.emplace_back(i, value);
                return g.def;
            }
        }
    }
    return nullptr;
}

bool isGroupName(const SosiWriterState &st, const char *name) {
    for (const SosiGroupCollect &g : st.groupDefs) {
        if (strcmp(g.def->name, name) == 0) return true;
    }
    return false;
}

struct AttrWriter {
    ConverterContext *ctx;
    SosiWriterState &st;
    std::vector<std::string> &out;
    std::string lastPath;  // the last dotted name written, for its shared headings

    std::string quoted(const std::string &value) {
        return needsQuotes(value) ? strSosiQuote(ctx, value) : value;
    }

    void plain(const char *name, const std::string &value, bool quote) {
        out.push_back(".." + underscored(name) + " " + (quote ? quoted(value) : value));
        lastPath.clear();
    }

    // "A.B.C" = v as "..A", "...B", "....C v"; headings the previous dotted name
    // already opened are not repeated.
    void path(const char *name, const std::string &value) {
        std::vector<std::string_view> parts;
        std::string_view rest(name);
        for (size_t dot; (dot = rest.find('.')) != std::string_view::npos; rest.remove_prefix(dot + 1)) {
            parts.push_back(rest.substr(0, dot));
        }
        parts.push_back(rest);
        for (std::string_view p : parts) {
            if (p.empty()) {
                plain(name, value, true);
                return;
            }
        }
        std::string prefix;
        for (size_t k = 0; k + 1 < parts.size(); ++k) {
            if (k) prefix += '.';
            prefix += parts[k];
            const bool open = lastPath.size() > prefix.size() && lastPath.compare(0, prefix.size(), prefix) == 0 &&
                              lastPath[prefix.size()] == '.';
            if (!open) out.push_back(std::string(2 + k, '.') + underscored(parts[k]));
        }
        out.push_back(std::string(1 + parts.size(), '.') + underscored(parts.back()) + " " + quoted(value));
        lastPath = name;
    }

    void groups() {
        const bool arealplan = st.productSpec.find("Arealplan") != std::string::npos;
        for (SosiGroupCollect &g : st.groupDefs) {
            if (g.values.empty()) continue;
            if (g.def->flag == 1 && st.version < 50) {
                joined(g);
            } else if (arealplan) {
                out.push_back(std::string("..") + g.def->name);
                for (const auto &[i, v] : g.values) out.push_back(std::string("...") + g.def->elements[i] + " " + quoted(v));
            } else {
                for (const auto &[i, v] : g.values) out.push_back(std::string("..") + g.def->elements[i] + " " + quoted(v));
            }
        }
    }

    // One line of the elements in definition order, "*" for an absent one, the absent
    // ones after the last present left out. An element given twice keeps its first
    // value there; the later ones follow as lines of their own.
    void joined(const SosiGroupCollect &g) {
        const std::string *values[kSosiGroupElementsMax] = {};
        std::vector<const std::pair<int, std::string> *> extra;
        int last = -1;
        for (const auto &item : g.values) {
            if (values[item.first]) {
                extra.push_back(&item);
                continue;
            }
            values[item.first] = &item.second;
            if (item.first > last) last = item.first;
        }
        std::string line = std::string("..") + g.def->name;
        for (int i = 0; i <= last; ++i) line += " " + (values[i] ? quoted(*values[i]) : std::string("*"));
        out.push_back(line);
        for (const auto *item : extra) out.push_back(std::string("..") + g.def->elements[item->first] + " " + quoted(item->second));
    }

    void kvalitetFromFields(int kind) {
        if (kind != kKindLine && kind != kKindPoint && kind != kKindPolygon) return;
        static const char *const names[] = {"S_MEASURINGMETHOD", "S_ACCURACY", "S_VISIBILITY", "S_H-MEASURINGMETHOD",
                                            "S_H-ACCURACY"};
        std::string line = "..KVALITET ";
        bool any = false;
        for (const char *name : names) {
            const std::string value = strSosiOneLine(sAttrListLookup(ctx->objectAttrs, name));
            if (value.empty()) {
                line += "* ";
            } else {
                line += quoted(value) + " ";
                any = true;
            }
        }
        if (any) out.push_back(line);
    }

    void run(int kind) {
        for (SosiGroupCollect &g : st.groupDefs) g.values.clear();
        vSosiWriteObjType(ctx, st, kind, out);
        const AttributeList *list = ctx->objectAttrs;
        bool kvalitet = false;
        for (int i = 0; i < iAttrListCount(list); ++i) {
            const char *name = sAttrListGetName(list, i);
            if (!*name || strncmp(name, "S_", 2) == 0 || iequals(name, "OBJTYPE")) continue;
            if ((st.version == 81 || st.nvdb) && strcmp(name, "NVDB_OBJTYPE") == 0) continue;
            if (st.nvdb && st.version != 81 && numberedCopy(name)) continue;
            std::string value = strSosiOneLine(sAttrListGetValue(list, i));
            if (value.empty()) continue;
            if (st.version >= 50 && boSosiIsYesNoAttr(name)) {
                value = iequals(value.c_str(), "1") || iequals(value.c_str(), "JA") ? "JA" : "NEI";
            }
            bool quote = true;
            if (strcmp(name, "GID") == 0) {
                for (char &c : value) {
                    if (c == '/') c = ' ';
                }
            } else if (strcmp(name, "STRENG") == 0) {
                value = strSosiQuote(ctx, value);
                quote = false;
            } else if (st.combined && (strcmp(name, "GRPNR") == 0 || strcmp(name, "PNR") == 0) &&
                       value.find('.') != std::string::npos) {
                value = thirdDotField(value);
            }
            if (strcmp(name, "KVALITET") == 0 || strncmp(name, "KVALITET.", 9) == 0) kvalitet = true;
            if (iSosiNameDepth(name) > 0) {
                path(name, value);
                continue;
            }
            if (const SosiGroupDef *def = collect(st, name, value)) {
                if (strcmp(def->name, "KVALITET") == 0) kvalitet = true;
                continue;
            }
            if (quote && isGroupName(st, name)) quote = false;
            plain(name, value, quote);
        }
        groups();
        if (st.combined && !kvalitet) kvalitetFromFields(kind);
    }
};

}  // namespace

void vSosiFillGroupDefs(SosiWriterState &st) {
    st.groupDefs.clear();
    const SosiGroupDef *table = pSosiGroupTable();
    const int set = groupSet(st);
    const auto add = [&](int index) { st.groupDefs.push_back({&table[index], {}}); };
    if (set == 5) add(kVref);
    for (int index : kSet1) {
        if (index != kBid || set == 1) add(index);
    }
    if (set >= 2) {
        for (int index : kSet2Extra) add(index);
    }
    if (set >= 3) {
        for (int index : kSet3Extra) add(index);
    }
    if (set >= 4) {
        for (int index : kSet4Extra) add(index);
    }
    if (set == 5) {
        for (int index : kVertical) add(index);
    }
}

void vSosiWriteAttributes(ConverterContext *ctx, SosiWriterState &st, int kind,
                          std::vector<std::string> &out) {
    AttrWriter{ctx, st, out, {}}.run(kind);
}

void vSosiWriteObjType(ConverterContext *ctx, SosiWriterState &st, int kind,
                       std::vector<std::string> &out) {
    const AttributeList *list = ctx->objectAttrs;
    std::string code = sAttrListLookup(list, "S_FCODE");
    if (code.empty()) code = std::string(sAttrListLookup(list, "PTEMA")).substr(0, 9);
    const std::string objtype = strSosiOneLine(lookupNoCase(list, "OBJTYPE"));
    const auto put = [&](const std::string &name) {
        if (name.empty()) return;
        out.push_back("..OBJTYPE " + (needsQuotes(name) ? strSosiQuote(ctx, name) : name));
    };
    if (st.useObjType) {
        if (st.themes) {
            put(objtype.empty() ? sSosiThemeNameByCode(st.themes, iSurveyAtoi(code), kind) : objtype);
        } else {
            // Without a theme table the host's own object type still goes out.
            put(objtype);
        }
    }
    if (st.version == 81) put(strSosiOneLine(sAttrListLookup(list, "NVDB_OBJTYPE")));
    if (code.empty() && st.themes && !objtype.empty()) {
        const int32_t fromName = iSosiThemeCodeByName(st.themes, objtype.c_str());
        if (fromName > 0) code = std::to_string(fromName);
    }
    if (!st.writeTema || code.empty()) return;
    static const char *const keywords[] = {"LTEMA", "PTEMA", "TTEMA", "FTEMA"};
    if (kind < 0 || kind > 3) return;
    std::string line;
    vSurveyAppendF(line, "..%s %.4d", keywords[kind], iSurveyAtoi(code));
    out.push_back(line);
}

std::string strSosiPointInfoText(ConverterContext *ctx, const SosiWriterState &st) {
    const AttributeList *list = ctx->objectAttrs;
    std::string text;
    for (int i = 0; i < iAttrListCount(list); ++i) {
        std::string name = sAttrListGetName(list, i);
        std::string value = strSosiOneLine(sAttrListGetValue(list, i));
        if (value.empty()) continue;
        if (name == "S_FCODE") {
            if (!st.writeTema) continue;
            name = "PTEMA";
        } else if (name == "GRPNR" || (name == "PNR" && value.find('.') != std::string::npos)) {
            value = thirdDotField(value);
        } else if (name != "PTEMA" && name != "PNR" && name != "KVALITET" && name != "DATO") {
            continue;
        }
        const bool quote = name != "KVALITET" && needsQuotes(value);
        text += "..." + underscored(name) + " " + (quote ? strSosiQuote(ctx, value) : value) + " ";
    }
    return text;
}

bool boSosiIsSymbolPoint(ConverterContext *ctx, SosiWriterState &st) {
    if (!st.useObjType || !st.themes) return false;
    std::string objtype = lookupNoCase(ctx->objectAttrs, "OBJTYPE");
    if (objtype.empty()) {
        const char *code = sAttrListLookup(ctx->objectAttrs, "S_FCODE");
        objtype = sSosiThemeNameByCode(st.themes, iSurveyAtoi(*code ? code : "999"), kKindPoint);
    }
    return objtype == "RpJuridiskPunkt";
}

bool boSosiIsYesNoAttr(const char *name) {
    if (!name) return false;
    const char *dot = strrchr(name, '.');
    const char *last = dot ? dot + 1 : name;
    for (const char *yesNo : kYesNo) {
        if (iequals(last, yesNo)) return true;
    }
    return false;
}

int iSosiNameDepth(const char *name) {
    if (!name || *name == '.') return 0;
    int dots = 0;
    for (const char *p = name; *p; ++p) dots += *p == '.';
    return dots;
}

std::string strSosiQuote(ConverterContext *ctx, const std::string &text) {
    if (text.find('"') == std::string::npos) return '"' + text + '"';
    if (text.find('\'') == std::string::npos) return '\'' + text + '\'';
    std::string changed = text;
    for (char &c : changed) {
        if (c == '"') c = '\'';
    }
    if (ctx && ctx->logOn) {
        iLogPrintf("SOSI: a value holds both double quotes and apostrophes; its double quotes are written as "
                   "apostrophes: %s",
                   text.c_str());
    }
    return '"' + changed + '"';
}

std::string strSosiOneLine(const char *text) {
    std::string out;
    for (const char *p = text ? text : ""; *p; ++p) {
        if (*p == '\r') {
            out += ' ';
            if (p[1] == '\n') ++p;
        } else if (*p == '\n') {
            out += ' ';
        } else {
            out += *p;
        }
    }
    return out;
}
