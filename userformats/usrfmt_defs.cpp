// Definitions of user formats: loading and saving cnvusrdef.ini, lookups and release.
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "base/num.h"
#include "base/path.h"
#include "base/str.h"
#include "core/context.h"
#include "core/formats.h"
#include "core/roads.h"
#include "userformats/usrfmt.h"
#include "userformats/usrfmt_notes.h"

namespace {

constexpr int kRawValueSize = 100;     // 99 characters of a plain value
constexpr int kFieldValueSize = 300;   // field values as the writer cuts them
constexpr int kHeaderLineSize = 32768; // header lines are read whole

std::string getString(Inif *ini, const char *key, const char *def, int maxChars) {
    std::vector<char> buffer(static_cast<size_t>(maxChars) + 1);
    boHlvInifGetEntry(ini, key, def, buffer.data(), maxChars + 1);
    return buffer.data();
}

void getInto(Inif *ini, const char *key, const char *def, char *out, int size) {
    boHlvInifGetEntry(ini, key, def, out, size);
}

int getFlag(Inif *ini, const char *key, int def) {
    return iHlvInifGetInt(ini, key, def) ? 1 : 0;
}

int clampInt(int value, int lo, int hi) {
    return std::min(std::max(value, lo), hi);
}

// Fixed columns never reach beyond column 512, and numbers have a bounded number of
// decimals, whatever the file says.
void confineField(UserFormatField *f) {
    f->pos = clampInt(f->pos, 0, kUsrFmtMaxColumns);
    f->flen = clampInt(f->flen, 0, kUsrFmtMaxColumns - f->pos);
    f->decimals = clampInt(f->decimals, 0, kUsrFmtMaxDecimals);
}

// The field type a value names: its digits, 0 for anything else (a word, "", 99).
int fieldType(const char *v) {
    const size_t n = strspn(v, "0123456789");
    if (n == 0 || n > 2 || v[n]) return 0;
    const int type = iNumParseInt(v, nullptr);
    return type >= 1 && type <= kUfLineId ? type : 0;
}

// Reads a field into format; false, with its type as the file gives it in *type ("" for
// none), when that type is none of the types a field may have: such a field would read
// and write nothing.
bool readField(UserFormat *format, const char *value, std::string *type) {
    UserFormatField *f = pUsrFmtAddField(format);
    if (!f) return true;
    std::string text = value;
    char *cursor = text.data();
    char *v = nullptr;
    bool known = false;
    while (char *key = sStrNextKeyValue(&cursor, &v)) {
        if (!v) continue;
        if (!strcmp(key, "type")) {
            f->type = fieldType(v);
            known = f->type != 0;
            *type = v;
        }
        else if (!strcmp(key, "flen")) f->flen = iNumParseInt(v, nullptr);
        else if (!strcmp(key, "pos")) f->pos = iNumParseInt(v, nullptr);
        else if (!strcmp(key, "decimals")) f->decimals = iNumParseInt(v, nullptr);
        else if (!strcmp(key, "right_align")) f->right_align = iNumParseInt(v, nullptr);
        else if (!strcmp(key, "radians")) f->radians = iNumParseInt(v, nullptr);
        else if (!strcmp(key, "multilinecode")) f->multilinecode = iNumParseInt(v, nullptr);
        else if (!strcmp(key, "defval")) sStrCopyN(f->defval, v, sizeof f->defval);
        else if (!strcmp(key, "name")) sStrCopyN(f->name, v, sizeof f->name);
        else if (!strcmp(key, "operation_imp")) sStrCopyN(f->operation_imp, v, sizeof f->operation_imp);
        else if (!strcmp(key, "operation_exp")) sStrCopyN(f->operation_exp, v, sizeof f->operation_exp);
    }
    confineField(f);
    return known;
}

void readSeqCode(UserFormatSeqCode *pair, const char *value) {
    std::string text = value;
    char *cursor = text.data();
    char *v = nullptr;
    while (char *key = sStrNextKeyValue(&cursor, &v)) {
        if (!v) continue;
        if (!strcmp(key, "internal")) pair->internal = iNumParseInt(v, nullptr);
        else if (!strcmp(key, "external")) sStrCopyN(pair->external, v, sizeof pair->external);
    }
}

// What loading found to say; a note on a definition that needs an id of its own names
// it, and gets the id when every file is loaded.
struct LoadNote {
    std::string text;
    UserFormat *renumber;
};
struct LoadNotes {
    std::vector<LoadNote> notes;
};

// The id a section name gives: "format_" and the digits of an id that neither a row of
// the format table (which would hide the definition) nor the plug-ins (from 2000 on)
// have; 0 for any other name.
int sectionId(const char *section) {
    if (strncmp(section, "format_", 7) != 0) return 0;
    const char *digits = section + 7;
    const size_t n = strspn(digits, "0123456789");
    if (n == 0 || n > 4 || digits[n]) return 0;
    const int id = iNumParseInt(digits, nullptr);
    if (id <= 0 || id >= kPluginFirstId) return 0;
    const FormatRow *table = pCnvFormatTable();
    for (int i = 0; i < kCnvTableRows; ++i) {
        if (table[i].id == id) return 0;
    }
    return id;
}

// The keys that occur more than once in the section, as "a, b": a section whose name
// appears twice in the file is joined to the first of that name, and a lookup finds the
// first value of a key only.
std::string repeatedKeys(Inif *ini) {
    std::vector<std::string> seen;
    std::vector<std::string> repeated;
    char key[kRawValueSize];
    char value[2];
    for (int more = boHlvInifGetFirstEntry(ini, key, sizeof key, value, sizeof value); more;
         more = boHlvInifGetNextEntry(ini, key, sizeof key, value, sizeof value)) {
        std::string folded = key;
        for (char &c : folded) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        if (std::find(seen.begin(), seen.end(), folded) == seen.end()) {
            seen.push_back(folded);
        } else if (std::find(repeated.begin(), repeated.end(), folded) == repeated.end()) {
            repeated.push_back(folded);
        }
    }
    std::string list;
    for (const std::string &k : repeated) list += (list.empty() ? "" : ", ") + k;
    return list;
}

// The separator's value: its first word, which may be quoted to hold blanks, a quote
// (backslash and quote) or a backslash (two backslashes); the two characters backslash
// and t stand for a TAB.
void readSeparator(const std::string &raw, char *out, int size) {
    const char *p = raw.c_str();
    while (*p && static_cast<unsigned char>(*p) <= ' ') ++p;
    std::string word;
    if (*p == '"') {
        for (++p; *p && *p != '"'; ++p) {
            if (*p == '\\' && (p[1] == '"' || p[1] == '\\')) ++p;
            word += *p;
        }
    } else {
        while (*p && static_cast<unsigned char>(*p) > ' ') word += *p++;
    }
    if (word == "\\t") word = "\t";
    sStrCopyN(out, word.c_str(), size);
}

void loadSection(ConverterContext *ctx, Inif *ini, int readOnly, LoadNotes &load) {
    auto *uf = static_cast<UserFormat *>(pSLinkNew(&ctx->userFormats, nullptr, nullptr));
    if (!uf) return;
    vSLinkInit(&uf->fields, sizeof(UserFormatField), nullptr);
    uf->readOnly = readOnly;
    char section[kRawValueSize];
    vHlvInifGetSectionName(ini, section, sizeof section);
    uf->id = sectionId(section);
    const std::string repeated = repeatedKeys(ini);
    if (!repeated.empty()) {
        load.notes.push_back({strCnvMessage("section [%s] holds keys more than once (%s), as when the section "
                                            "appears twice: only the first value of each is used",
                                            strUsrFmtShown(section).c_str(), strUsrFmtShown(repeated.c_str()).c_str()),
                              nullptr});
    }

    const std::string defName = fmt::format("MyFormat_{}", uf->id);
    sStrCopyN(uf->name, getString(ini, "id", defName.c_str(), kUsrFmtNameMax).c_str(), kUsrFmtNameMax + 1);

    readSeparator(getString(ini, "separator", "", kRawValueSize - 1), uf->separator, kUsrFmtSepSize);

    getInto(ini, "obj_code_line", "", uf->objCodeLine, kUsrFmtObjCodeSize);
    getInto(ini, "obj_code_poly", "", uf->objCodePoly, kUsrFmtObjCodeSize);
    getInto(ini, "obj_code_point", "", uf->objCodePoint, kUsrFmtObjCodeSize);

    uf->formated = getFlag(ini, "formated", 0);
    uf->exportable = iHlvInifGetInt(ini, "import", 0);
    uf->importable = iHlvInifGetInt(ini, "export", 0);
    uf->radtonext = iHlvInifGetInt(ini, "radtonext", 0);
    uf->headersize = clampInt(iHlvInifGetInt(ini, "headersize", 0), 0, kUsrFmtMaxHeaderSize);
    uf->reclen = clampInt(iHlvInifGetInt(ini, "reclen", 0), 0, kUsrFmtMaxColumns);
    uf->blankrad = iHlvInifGetInt(ini, "blankrad", 0);
    uf->extfirstlineonly = iHlvInifGetInt(ini, "extfirstlineonly", 1);
    uf->attrfirstlineonly = iHlvInifGetInt(ini, "attrfirstlineonly", 1);
    uf->importlinepoints = iHlvInifGetInt(ini, "importlinepoints", 0);
    uf->Polysequence = iHlvInifGetInt(ini, "Polysequence", 0);
    uf->usecomma = iHlvInifGetInt(ini, "usecomma", 0);

    getInto(ini, "extension", "", uf->extension, kUsrFmtExtMax + 1);

    uf->LatLon_EPSG = iHlvInifGetInt(ini, "LatLon_EPSG", 32632);
    uf->latLon.useDecimalDegrees = getFlag(ini, "LatLon_useDecimalDegrees", 0);
    uf->latLon.letterFirst = getFlag(ini, "LatLon_prefix_NSEW", 0);
    vUsrFmtIniGetQuoted(ini, "LatLon_deg_pfx", "\xB0", uf->latLon.degSign, kUsrFmtSignSize);
    vUsrFmtIniGetQuoted(ini, "LatLon_min_pfx", "'", uf->latLon.minSign, kUsrFmtSignSize);
    vUsrFmtIniGetQuoted(ini, "LatLon_sec_pfx", "\"", uf->latLon.secSign, kUsrFmtSignSize);
    uf->latLon.numDecimals =
        clampInt(iHlvInifGetInt(ini, "LatLon_numDecimals", 2), 0, kUsrFmtMaxLatLonDecimals);

    char value[kFieldValueSize];
    std::string unknownField;  // "field2 (type \"banana\")": the first field of no known type
    for (int i = 0;; ++i) {
        if (!boHlvInifGetEntry(ini, fmt::format("field{}", i).c_str(), "", value, sizeof value)) break;
        std::string type;
        if (!readField(uf, value, &type) && unknownField.empty()) {
            unknownField = type.empty() ? strCnvMessage("field%d (no type)", i)
                                        : strCnvMessage("field%d (type \"%s\")", i, strUsrFmtShown(type.c_str()).c_str());
        }
    }
    // Header lines are joined whole; a header of empty lines stays a header.
    std::vector<char> line(kHeaderLineSize);
    std::string header;
    bool anyHeader = false;
    for (int i = 0;; ++i) {
        if (!boHlvInifGetEntry(ini, fmt::format("H{}", i).c_str(), "", line.data(), kHeaderLineSize)) break;
        if (anyHeader) header += "\r\n";
        header += line.data();
        anyHeader = true;
    }
    if (anyHeader && (uf->header = static_cast<char *>(malloc(header.size() + 1)))) {
        memcpy(uf->header, header.c_str(), header.size() + 1);
    }
    for (int i = 0; i < kUsrFmtSeqCodes; ++i) {
        if (!boHlvInifGetEntry(ini, fmt::format("seqcode{}", i).c_str(), "", value, sizeof value)) break;
        readSeqCode(&uf->seqcodes[i], value);
    }
    getInto(ini, "multiline_start", "", uf->multilineStart, kUsrFmtMultiCodeSize);
    getInto(ini, "multiline_end", "", uf->multilineEnd, kUsrFmtMultiCodeSize);
    getInto(ini, "multiline_endandclose", "", uf->multilineEndAndClose, kUsrFmtMultiCodeSize);
    // A definition with a field it cannot read or write would be offered for a format it
    // does not follow: it is refused, and its file is not saved over it.
    if (!unknownField.empty()) {
        load.notes.push_back({strCnvMessage("section [%s] has a field of no known type, %s: the definition \"%s\" "
                                            "is not loaded",
                                            strUsrFmtShown(section).c_str(), unknownField.c_str(),
                                            strUsrFmtShown(uf->name).c_str()),
                              nullptr});
        if (!readOnly) ctx->userDefsKept = 1;
        vUsrFmtDelete(ctx, uf);
        return;
    }
    if (!uf->id) {
        load.notes.push_back({strCnvMessage("section [%s] names no id a user format may have: its definition "
                                            "\"%s\" gets the id ",
                                            strUsrFmtShown(section).c_str(), strUsrFmtShown(uf->name).c_str()),
                              uf});
    }
}

// A token value: as it is, or between double quotes with quotes and backslashes
// escaped when the tokenizer would otherwise split or change it.
std::string tokenValue(const char *value, bool always) {
    bool quote = always;
    for (const char *v = value; *v; ++v) {
        const unsigned char c = static_cast<unsigned char>(*v);
        if (c <= ' ' || c == '"' || c == '\\' || c == '(' || c == ')') quote = true;
    }
    if (!quote) return value;
    std::string out = "\"";
    for (const char *v = value; *v; ++v) {
        if (*v == '"' || *v == '\\') out += '\\';
        out += *v;
    }
    out += '"';
    return out;
}

std::string fieldValue(const UserFormatField *f) {
    std::string v = fmt::format("type:{} flen:{} pos:{} decimals:{}", f->type, f->flen, f->pos, f->decimals);
    if (*f->defval) v += " defval:" + tokenValue(f->defval, false);
    if (*f->name) v += " name:" + tokenValue(f->name, false);
    if (*f->operation_imp) v += " operation_imp:" + tokenValue(f->operation_imp, true);
    if (*f->operation_exp) v += " operation_exp:" + tokenValue(f->operation_exp, true);
    if (f->right_align) v += " right_align:\"1\"";
    if (f->radians) v += " radians:\"1\"";
    if (f->multilinecode) v += " multilinecode:1";
    if (v.size() > kFieldValueSize - 1) v.resize(kFieldValueSize - 1);
    return v;
}

void saveOne(Inif *ini, const UserFormat *uf) {
    boHlvInifSetSection(ini, fmt::format("format_{}", uf->id).c_str());
    vHlvInifPutEntry(ini, "id", uf->name);
    if (!strcmp(uf->separator, "\t")) {
        vHlvInifPutEntry(ini, "separator", "\\t");
    } else if (*uf->separator) {
        vHlvInifPutEntry(ini, "separator", tokenValue(uf->separator, true).c_str());
    } else {
        vHlvInifPutEntry(ini, "separator", "");
    }
    vHlvInifPutEntry(ini, "extension", uf->extension);
    vHlvInifPutEntry(ini, "obj_code_line", uf->objCodeLine);
    vHlvInifPutEntry(ini, "obj_code_poly", uf->objCodePoly);
    vHlvInifPutEntry(ini, "obj_code_point", uf->objCodePoint);
    const std::pair<const char *, int> ints[] = {
        {"formated", uf->formated},
        {"import", uf->exportable},
        {"export", uf->importable},
        {"headersize", uf->headersize},
        {"radtonext", uf->radtonext},
        {"reclen", uf->reclen},
        {"blankrad", uf->blankrad},
        {"extfirstlineonly", uf->extfirstlineonly},
        {"attrfirstlineonly", uf->attrfirstlineonly},
        {"importlinepoints", uf->importlinepoints},
        {"Polysequence", uf->Polysequence},
        {"usecomma", uf->usecomma},
        {"LatLon_EPSG", uf->LatLon_EPSG},
        {"LatLon_useDecimalDegrees", uf->latLon.useDecimalDegrees},
        {"LatLon_prefix_NSEW", uf->latLon.letterFirst},
    };
    for (const auto &[key, value] : ints) vHlvInifPutInt(ini, key, value);
    vUsrFmtIniPutQuoted(ini, "LatLon_deg_pfx", uf->latLon.degSign);
    vUsrFmtIniPutQuoted(ini, "LatLon_min_pfx", uf->latLon.minSign);
    vUsrFmtIniPutQuoted(ini, "LatLon_sec_pfx", uf->latLon.secSign);
    vHlvInifPutInt(ini, "LatLon_numDecimals", uf->latLon.numDecimals);
    int n = 0;
    for (auto *f = static_cast<const UserFormatField *>(uf->fields.head); f; f = f->next) {
        vHlvInifPutEntry(ini, fmt::format("field{}", n++).c_str(), fieldValue(f).c_str());
    }
    n = 0;
    for (const UserFormatSeqCode &pair : uf->seqcodes) {
        if (pair.internal == 0 || !*pair.external) continue;
        vHlvInifPutEntry(ini, fmt::format("seqcode{}", n++).c_str(),
                         fmt::format("internal:{} external:{}", pair.internal, tokenValue(pair.external, false)).c_str());
    }
    n = 0;
    for (const std::string &line : usrFmtHeaderLines(uf->header)) {
        vHlvInifPutEntry(ini, fmt::format("H{}", n++).c_str(), line.c_str());
    }
    if (*uf->multilineStart) vHlvInifPutEntry(ini, "multiline_start", uf->multilineStart);
    if (*uf->multilineEnd) vHlvInifPutEntry(ini, "multiline_end", uf->multilineEnd);
    if (*uf->multilineEndAndClose) vHlvInifPutEntry(ini, "multiline_endandclose", uf->multilineEndAndClose);
}

}  // namespace

std::vector<std::string> usrFmtHeaderLines(const char *header) {
    std::vector<std::string> lines;
    if (!header) return lines;
    std::string current;
    const char *p = header;
    while (*p) {
        if (*p == '\r' || *p == '\n') {
            lines.push_back(current);
            current.clear();
            if (*p == '\r' && p[1] == '\n') ++p;
            ++p;
            continue;
        }
        current += *p++;
    }
    if (!current.empty() || lines.empty()) lines.push_back(current);
    return lines;
}

void vUsrFmtIniGetQuoted(Inif *ini, const char *key, const char *def, char *out, int size) {
    if (!out || size < 1) return;
    char raw[kRawValueSize];
    if (!boHlvInifGetEntry(ini, key, nullptr, raw, sizeof raw)) {
        sStrCopyN(out, def ? def : "", size);
        return;
    }
    // The raw value is read with room for its quotes and escapes; the result is cut.
    std::string value;
    const char *p = raw;
    if (*p == '"') ++p;
    for (; *p && *p != '"'; ++p) {
        if (*p == '\\') {
            if (!p[1]) break;
            ++p;
        }
        value += *p;
    }
    sStrCopyN(out, value.c_str(), size);
}

void vUsrFmtIniPutQuoted(Inif *ini, const char *key, const char *value) {
    std::string text = "\"";
    for (const char *v = sStrOrEmpty(value); *v; ++v) {
        if (*v == '"' || *v == '\\') text += '\\';
        text += *v;
    }
    text += '"';
    vHlvInifPutEntry(ini, key, text.c_str());
}

void vUsrFmtUnescapeSeparator(char *separator) {
    if (!separator) return;
    char *w = separator;
    for (const char *r = separator; *r; ++r) {
        if (r[0] == '\\' && r[1] == 't') {
            *w++ = '\t';
            ++r;
        } else if (r[0] == '\\' && r[1] == '\\') {
            *w++ = '\\';
            ++r;
        } else {
            *w++ = *r;
        }
    }
    *w = '\0';
}

namespace {

// Loads one file; the ids of definitions whose section names none wait for renumber().
int loadFile(ConverterContext *ctx, const char *iniPath, int readOnly, LoadNotes &load) {
    if (!ctx || !iniPath || !*iniPath) return 0;
    Inif *ini = pHlvInifOpen(iniPath, 0);
    if (!ini) {
        const int err = errno;
        // A path that is there but no regular file is said when the context is made.
        const bool irregular = boPathIsIrregular(iniPath);
        if (irregular && !readOnly) ctx->userDefsKept = 1;
        const std::string why = irregular ? std::string() : strCnvSettingsFault(iniPath, err);
        if (!why.empty()) {
            load.notes.push_back({strCnvSettingsUnreadable("user-format file", iniPath, why), nullptr});
            if (!readOnly) ctx->userDefsKept = 1;
        }
        return 0;
    }
    const size_t before = load.notes.size();
    for (int more = boHlvInifGetFirstSection(ini); more; more = boHlvInifGetNextSection(ini)) {
        loadSection(ctx, ini, readOnly, load);
    }
    vHlvInifClose(ini);
    // The file's notes carry its name (the one message names every file).
    for (size_t i = before; i < load.notes.size(); ++i) {
        load.notes[i].text = strUsrFmtShown(iniPath) + ": " + load.notes[i].text;
    }
    return 1;
}

// After every file is loaded, so that a new id is free in all of them: the id goes into
// the definition and into its note, and the notes are said in one message (kept until
// the host has its error callback, when the context is still being made).
void finishLoad(ConverterContext *ctx, LoadNotes &load) {
    std::string message;
    for (LoadNote &note : load.notes) {
        if (note.renumber) {
            note.renumber->id = iUsrFmtNewId(ctx);
            note.text += std::to_string(note.renumber->id);
        }
        if (!message.empty()) message += "; ";
        message += note.text;
    }
    if (message.empty()) return;
    if (ctx->errorMsg) {
        vCnvLog(ctx, message.c_str());
        vCnvReportError(ctx, message.c_str());
    } else {
        vCnvReportAtCreation(ctx, message);
    }
}

}  // namespace

int boUsrFmtLoadFile(ConverterContext *ctx, const char *iniPath, int readOnly) {
    LoadNotes load;
    const int loaded = loadFile(ctx, iniPath, readOnly, load);
    if (loaded) finishLoad(ctx, load);
    return loaded;
}

int boUsrFmtLoadAll(ConverterContext *ctx) {
    if (!ctx) return 0;
    LoadNotes load;
    const int system = loadFile(ctx, ctx->systemUserDefPath, 1, load);
    const int editable = loadFile(ctx, ctx->userDefPath, 0, load);
    finishLoad(ctx, load);
    return system || editable ? 1 : 0;
}

int boUsrFmtSaveAll(ConverterContext *ctx) {
    if (!ctx || !*ctx->userDefPath) return 0;
    if (ctx->userDefsKept) {
        vCnvReportErrorF(ctx,
                         "ERROR: %s holds definitions that could not be read: it is not written over (mend or "
                         "move it first)",
                         ctx->userDefPath);
        return 0;
    }
    Inif *ini = pHlvInifOpen(ctx->userDefPath, 1);
    if (!ini) {
        vCnvReportErrorF(ctx, "ERROR: Failed to write %s ", ctx->userDefPath);
        return 0;
    }
    vHlvInifClearAll(ini);
    for (auto *uf = static_cast<UserFormat *>(ctx->userFormats.head); uf; uf = uf->next) {
        if (!uf->readOnly) saveOne(ini, uf);
    }
    const int saved = boHlvInifSave(ini);
    vHlvInifClose(ini);
    if (!saved) vCnvReportErrorF(ctx, "ERROR: Failed to write %s ", ctx->userDefPath);
    return saved ? 1 : 0;
}

int boUsrFmtReleaseContents(UserFormat *format) {
    if (!format) return 1;
    boUsrFmtFreeProj(format);
    vStrHeapFree(&format->header);
    vSLinkFree(&format->fields);
    return 1;
}

void vUsrFmtFreeAll(ConverterContext *ctx) {
    if (!ctx) return;
    for (auto *uf = static_cast<UserFormat *>(ctx->userFormats.head); uf; uf = uf->next) {
        boUsrFmtReleaseContents(uf);
    }
    vSLinkFree(&ctx->userFormats);
}

void vUsrFmtDelete(ConverterContext *ctx, UserFormat *format) {
    if (!ctx || !format) return;
    boUsrFmtReleaseContents(format);
    vSLinkDelete(&ctx->userFormats, format);
}

UserFormat *pUsrFmtFindCurrent(ConverterContext *ctx) {
    return ctx ? pUsrFmtFind(ctx, ctx->currentFormatId) : nullptr;
}

UserFormat *pUsrFmtFindByIndex(ConverterContext *ctx, int n) {
    if (!ctx || n < 0) return nullptr;
    for (auto *uf = static_cast<UserFormat *>(ctx->userFormats.head); uf; uf = uf->next) {
        if (uf->readOnly) continue;
        if (n-- == 0) return uf;
    }
    return nullptr;
}

int boUsrFmtIdInUse(ConverterContext *ctx, int id) {
    return pUsrFmtFind(ctx, id) ? 1 : 0;
}

int iUsrFmtNewId(ConverterContext *ctx) {
    int id = kUsrFmtFirstId;
    while (boUsrFmtIdInUse(ctx, id)) ++id;
    return id;
}

UserFormatField *pUsrFmtAddField(UserFormat *format) {
    if (!format) return nullptr;
    if (format->fields.elemSize == 0) vSLinkInit(&format->fields, sizeof(UserFormatField), nullptr);
    return static_cast<UserFormatField *>(pSLinkNew(&format->fields, nullptr, nullptr));
}

UserFormatField *pUsrFmtFindField(const UserFormat *format, int type) {
    if (!format) return nullptr;
    for (auto *f = static_cast<UserFormatField *>(format->fields.head); f; f = f->next) {
        if (f->type == type) return f;
    }
    return nullptr;
}

int boUsrFmtHasFieldType(const UserFormat *format, int type) {
    return pUsrFmtFindField(format, type) ? 1 : 0;
}
