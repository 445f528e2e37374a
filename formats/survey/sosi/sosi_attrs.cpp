// SOSI attribute lines of a written group: object type and theme, plain attributes,
// attributes with a dotted path as nested lines, compound attributes joined from their
// elements, and the quality line.
#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "base/log.h"
#include "base/str.h"
#include "core/ledger.h"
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

// A value is quoted when the readers would otherwise split it, take quotes off it or
// take it for a comment.
bool needsQuotes(const std::string &value) {
    return value.find_first_of(" \t") != std::string::npos || value[0] == '"' || value[0] == '\'' ||
           value[0] == '!';
}

bool isBlankText(const std::string &text) {
    return text.find_first_not_of(" \t") == std::string::npos;
}

// The lines of a value: an attribute the reader found more than once comes as one value
// whose values are joined by line ends, and goes back as repeated lines.
std::vector<std::string> valueLines(const char *text) {
    std::vector<std::string> lines(1);
    for (const char *p = text ? text : ""; *p; ++p) {
        if (*p == '\r' || *p == '\n') {
            if (*p == '\r' && p[1] == '\n') ++p;
            lines.emplace_back();
        } else {
            lines.back() += *p;
        }
    }
    return lines;
}

// A theme code the theme lines can hold: a whole number.
bool isThemeNumber(const std::string &code) {
    size_t i = code.find_first_not_of(' ');
    if (i == std::string::npos) return false;
    if (code[i] == '-' || code[i] == '+') ++i;
    const size_t digits = code.find_first_not_of("0123456789", i);
    const size_t end = digits == std::string::npos ? code.size() : digits;
    return end > i && end - i <= 9 && code.find_first_not_of(' ', end) == std::string::npos;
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

bool isGroupName(const SosiWriterState &st, const char *name) {
    for (const SosiGroupCollect &g : st.groupDefs) {
        if (strcmp(g.def->name, name) == 0) return true;
    }
    return false;
}

// The collector of the first compound attribute of the version's set that lists
// element; with joinedOnly only those joined into one line (flag 1), with a group name
// only that compound. Its element index in *index; null when none.
SosiGroupCollect *collector(SosiWriterState &st, std::string_view group, std::string_view element,
                            bool joinedOnly, int *index) {
    for (SosiGroupCollect &g : st.groupDefs) {
        if ((joinedOnly && g.def->flag != 1) || (!group.empty() && group != g.def->name)) continue;
        for (int i = 0; i < g.def->count; ++i) {
            if (element == g.def->elements[i]) {
                *index = i;
                return &g;
            }
        }
    }
    return nullptr;
}

// What the writing of an attribute depends on by its name alone, found once for all its
// values.
struct NameFacts {
    const char *name = "";
    std::string keyword;  // blanks as "_"
    int depth = 0;        // dots, as iSosiNameDepth counts them
    bool groupName = false;
    // Below 5.0, where compound attributes are one line: the compound by its own name,
    // or the compound an element given by path or leading dot goes to.
    const SosiGroupDef *compound = nullptr;
    SosiGroupCollect *joined = nullptr;
    int joinedIndex = 0;
    // The compound that lists the bare name as an element.
    SosiGroupCollect *element = nullptr;
    int elementIndex = 0;
};

NameFacts nameFacts(SosiWriterState &st, const char *name) {
    NameFacts f;
    f.name = name;
    f.keyword = underscored(name);
    f.depth = iSosiNameDepth(name);
    f.groupName = isGroupName(st, name);
    const std::string_view n(name);
    const size_t dot = n.find('.');
    if (st.version < 50) {
        if (dot == std::string_view::npos) {
            const SosiGroupDef *def = pSosiGroupFind(name);
            if (def && def->flag == 1 && f.groupName) f.compound = def;
        } else if (n.find('.', dot + 1) == std::string_view::npos) {
            f.joined = collector(st, n.substr(0, dot), n.substr(dot + 1), true, &f.joinedIndex);
        }
    }
    if (!f.compound && !f.joined) f.element = collector(st, {}, n, false, &f.elementIndex);
    return f;
}

void writeObjType(ConverterContext *ctx, SosiWriterState &st, int kind, std::vector<std::string> &out, bool count);

struct AttrWriter {
    ConverterContext *ctx;
    SosiWriterState &st;
    std::vector<std::string> &out;
    std::string lastPath;  // the last dotted name written, for its shared headings

    std::string quoted(const std::string &value) {
        return needsQuotes(value) ? strSosiQuote(ctx, value) : value;
    }

    void plain(const std::string &keyword, const std::string &value, bool quote) {
        out.push_back(".." + keyword + " " + (quote ? quoted(value) : value));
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
                plain(underscored(name), value, true);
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

    // A compound whose values all came as one element's own name holds no more than
    // that attribute: it stays itself ("..PTYPE L" is no "..FMID * L").
    static bool oneBareElement(const SosiGroupCollect &g) {
        if (g.bare != g.values.size()) return false;
        for (const auto &item : g.values) {
            if (item.first != g.values[0].first) return false;
        }
        return true;
    }

    // The compound attributes gathered; true when a KVALITET was among them.
    bool groups() {
        const bool arealplan = st.productSpec.find("Arealplan") != std::string::npos;
        bool kvalitet = false;
        for (SosiGroupCollect &g : st.groupDefs) {
            if (g.values.empty()) continue;
            if (oneBareElement(g)) {
                for (const auto &[i, v] : g.values) plain(underscored(g.def->elements[i]), v, true);
                continue;
            }
            kvalitet = kvalitet || strcmp(g.def->name, "KVALITET") == 0;
            if (g.def->flag == 1 && st.version < 50) {
                joined(g);
            } else if (arealplan) {
                out.push_back(std::string("..") + g.def->name);
                for (const auto &[i, v] : g.values) out.push_back(std::string("...") + g.def->elements[i] + " " + quoted(v));
            } else {
                for (const auto &[i, v] : g.values) out.push_back(std::string("..") + g.def->elements[i] + " " + quoted(v));
            }
        }
        return kvalitet;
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

    // Below 5.0 a compound attribute joined into one line gathers its elements however
    // the host holds them: as the compound's own value ("82 200"), as elements with its
    // path ("KVALITET.M\xC5LEMETODE") or a leading dot (".M\xC5LEMETODE", read as a line
    // under the compound's heading). The heading itself (a blank value) is not written:
    // the joined line is it. The compound the value went to, or null.
    const SosiGroupDef *joinCompound(const NameFacts &f, const std::string &value) {
        if (f.joined) {
            if (!isBlankText(value)) f.joined->values.emplace_back(f.joinedIndex, value);
            return f.joined->def;
        }
        if (!f.compound) return nullptr;
        if (isBlankText(value)) return f.compound;
        // The compound's own value, split into its elements as the reader splits it.
        if (!elements_) elements_ = pAttrListNew(kSosiGroupElementsMax);
        if (!one_) one_ = pAttrListNew(1);
        vAttrListClear(one_);
        boAttrListAdd(one_, f.name, value.c_str(), 1);
        vSosiSplitGroups(one_, elements_, 0);
        int index = 0;
        for (int i = 0; i < iAttrListCount(elements_); ++i) {
            if (SosiGroupCollect *g = collector(st, f.name, sAttrListGetName(elements_, i), true, &index)) {
                g->values.emplace_back(index, sAttrListGetValue(elements_, i));
            }
        }
        return f.compound;
    }

    void item(const NameFacts &f, std::string value, bool &kvalitet) {
        const char *name = f.name;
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
        if (const SosiGroupDef *def = joinCompound(f, value)) {
            if (strcmp(def->name, "KVALITET") == 0) kvalitet = true;
            return;
        }
        // A value of blanks only: the attribute without a value, as the file had it.
        if (isBlankText(value)) {
            out.push_back(".." + f.keyword);
            lastPath.clear();
            return;
        }
        if (f.depth > 0) {
            path(name, value);
            return;
        }
        if (f.element) {
            // Whether it joins its compound is known once the object's attributes are in.
            f.element->values.emplace_back(f.elementIndex, value);
            ++f.element->bare;
            return;
        }
        if (quote && f.groupName) quote = false;
        plain(f.keyword, value, quote);
    }

    void run(int kind) {
        for (SosiGroupCollect &g : st.groupDefs) {
            g.values.clear();
            g.bare = 0;
        }
        writeObjType(ctx, st, kind, out, true);
        const AttributeList *list = ctx->objectAttrs;
        bool kvalitet = false;
        // A PTEMA attribute stands for the theme code of an object without S_FCODE: it
        // went out as the theme line.
        const bool ptemaIsCode = !*sAttrListLookup(list, "S_FCODE");
        for (int i = 0; i < iAttrListCount(list); ++i) {
            const char *name = sAttrListGetName(list, i);
            if (!*name || strncmp(name, "S_", 2) == 0 || iequals(name, "OBJTYPE")) continue;
            if (ptemaIsCode && strcmp(name, "PTEMA") == 0) continue;
            if ((st.version == 81 || st.nvdb) && strcmp(name, "NVDB_OBJTYPE") == 0) continue;
            if (st.nvdb && st.version != 81 && numberedCopy(name)) continue;
            const NameFacts facts = nameFacts(st, name);
            for (const std::string &value : valueLines(sAttrListGetValue(list, i))) {
                if (!value.empty()) item(facts, value, kvalitet);
            }
        }
        if (groups()) kvalitet = true;
        if (st.combined && !kvalitet) kvalitetFromFields(kind);
    }

    ~AttrWriter() {
        vAttrListFree(one_);
        vAttrListFree(elements_);
    }

    AttributeList *one_ = nullptr;
    AttributeList *elements_ = nullptr;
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

namespace {

// Theme codes that are not numbers, and object types the version has no place for.
constexpr CnvLossKind kCodeAsObjType{"theme code that is not a number, written as the object's type (OBJTYPE)",
                                     "theme codes that are not numbers, written as the objects' types (OBJTYPE)"};
constexpr CnvLossKind kCodeUnwritten{"theme code that is not a number, not written",
                                     "theme codes that are not numbers, not written"};
constexpr CnvLossKind kTypeUnwritten{"object type (OBJTYPE) the version has no place for, not written",
                                     "object types (OBJTYPE) the version has no place for, not written"};

// The object-type and theme lines.
//
// The object type is the object's own OBJTYPE (in 8.1 NVDB_OBJTYPE before it), else a
// theme code that is not a number (a theme line holds numbers only), else the table's
// name for the first code; versions without object types (3.0) write none. Every theme
// code that is a number gets its theme line, in every version: the codes read back as
// they were given (a group of several themes gives several lines). What cannot be
// written is counted (count: once per object) for the write's message.
void writeObjType(ConverterContext *ctx, SosiWriterState &st, int kind, std::vector<std::string> &out, bool count) {
    const AttributeList *list = ctx->objectAttrs;
    std::string all = sAttrListLookup(list, "S_FCODE");
    if (all.empty()) all = sAttrListLookup(list, "PTEMA");
    std::vector<std::string> codes;
    // "..LTEMA" without a code reads back as a blank: no code.
    for (std::string &code : valueLines(all.c_str())) {
        if (!isBlankText(code)) codes.push_back(std::move(code));
    }
    const std::string objtype = strSosiOneLine(lookupNoCase(list, "OBJTYPE"));
    const bool holdsType = st.useObjType || st.version == 81;
    count = count && !st.objectCounted;
    if (count) st.objectCounted = true;
    const auto lose = [&](const CnvLossKind &loss, const std::string &what, const char *why) {
        if (!count) return;
        cnvLedger(ctx).count(loss, st.place + ": " + what, st.place + ": " + what + " " + why);
    };

    std::string type = st.version == 81 ? strSosiOneLine(sAttrListLookup(list, "NVDB_OBJTYPE")) : "";
    size_t codeAsType = std::string::npos;  // the code written as the type, if any
    if (holdsType) {
        if (type.empty()) type = objtype;
        for (size_t i = 0; type.empty() && i < codes.size(); ++i) {
            if (isThemeNumber(codes[i])) continue;
            type = codes[i];
            codeAsType = i;
            lose(kCodeAsObjType, codes[i], "is written as the object type: a theme line holds numbers only");
        }
        // The table's name for the first code ("Ukjent" for none it knows).
        if (type.empty() && st.useObjType && st.themes) {
            type = sSosiThemeNameByCode(st.themes, iSurveyAtoi(codes.empty() ? "" : codes[0].c_str()), kind);
        }
    }
    if (!type.empty()) out.push_back("..OBJTYPE " + (needsQuotes(type) ? strSosiQuote(ctx, type) : type));
    if (!objtype.empty() && !(holdsType && iequals(objtype.c_str(), type.c_str()))) {
        lose(kTypeUnwritten, objtype,
             holdsType ? "is not written: the NVDB object type takes the version's one object-type line"
                       : "is not written: the version has no object types (SOSI 3.4 and later have)");
    }
    // Versions of theme codes keep an object type the table knows as its code.
    if (codes.empty() && st.writeTema && st.themes && !objtype.empty()) {
        const int32_t fromName = iSosiThemeCodeByName(st.themes, objtype.c_str());
        if (fromName > 0) codes.push_back(std::to_string(fromName));
    }
    static const char *const keywords[] = {"LTEMA", "PTEMA", "TTEMA", "FTEMA"};
    if (kind < 0 || kind > 3) return;
    for (size_t i = 0; i < codes.size(); ++i) {
        if (i == codeAsType) continue;
        if (!isThemeNumber(codes[i])) {
            lose(kCodeUnwritten, codes[i],
                 holdsType ? "is not written: a theme line holds numbers only, and the object has a type of its own"
                           : "is not written: a theme line holds numbers only, and the version has no object types");
            continue;
        }
        std::string line;
        vSurveyAppendF(line, "..%s %.4d", keywords[kind], iSurveyAtoi(codes[i].c_str()));
        out.push_back(line);
    }
}

}  // namespace

void vSosiWriteObjType(ConverterContext *ctx, SosiWriterState &st, int kind,
                       std::vector<std::string> &out) {
    writeObjType(ctx, st, kind, out, false);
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

std::string strSosiQuote(ConverterContext *, const std::string &text) {
    if (text.find('"') == std::string::npos) return '"' + text + '"';
    if (text.find('\'') == std::string::npos) return '\'' + text + '\'';
    std::string out = "\"";
    for (char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + '"';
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
