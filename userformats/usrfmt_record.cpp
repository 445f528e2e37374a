// One record of a user format: splitting a line into its fields, the values by type,
// operations and sequence codes; and the open and close entries both roads share.
#include <charconv>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "base/num.h"
#include "base/str.h"
#include "core/output.h"
#include "core/roads.h"
#include "core/stream.h"
#include "userformats/usrfmt.h"
#include "userformats/usrfmt_file.h"
#include "userformats/usrfmt_notes.h"

namespace {

constexpr double kRadPerDeg = 0.017453292519943295;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A number of a number field: every ',' read as '.' with usecomma. False for a text
// that is empty or no number (or not wholly one): its value is then not taken.
bool number(const UserFormat *format, std::string text, double *value) {
    if (format->usecomma) {
        for (char &c : text) {
            if (c == ',') c = '.';
        }
    }
    double v = 0;
    if (!boUsrFmtParseNumber(text.c_str(), &v)) return false;
    *value = v;
    return true;
}

std::string_view trimRight(std::string_view text) {
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
}

// Fixed columns: flen characters from column pos, trailing blanks removed, and the
// leading blanks of a right-aligned field too (the writer puts them there).
std::string fixedField(const UserFormatField *f, std::string_view line) {
    if (f->pos < 0 || static_cast<size_t>(f->pos) >= line.size() || f->flen <= 0) return {};
    std::string_view text = trimRight(line.substr(static_cast<size_t>(f->pos), static_cast<size_t>(f->flen)));
    if (f->right_align) {
        while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    }
    return std::string(text);
}

// Where the next separator starts in rest from position from; npos when none.
size_t findSeparator(const UsrFmtSplit &split, std::string_view rest, size_t from) {
    return split.blanks ? rest.find(' ', from) : rest.find(split.separator, from);
}

// rest behind the separator at end (nothing left without one); the blanks after it are
// skipped, so runs of blanks count as one blank separator.
void advance(const UsrFmtSplit &split, std::string_view &rest, size_t end) {
    if (end == std::string_view::npos) {
        rest = {};
        return;
    }
    size_t next = end + (split.blanks ? 1 : split.separator.size());
    while (next < rest.size() && rest[next] == ' ') ++next;
    rest = rest.substr(next);
}

// The text of a quoted value opening at rest[open]: up to the closing quote, a doubled
// quote inside standing for one; what follows the closing quote up to the separator is
// appended as it is. False (rest unchanged) without a closing quote: the value is then
// read as it stands.
bool quotedValue(const UsrFmtSplit &split, std::string_view &rest, size_t open, std::string &text) {
    std::string value;
    for (size_t i = open + 1; i < rest.size(); ++i) {
        if (rest[i] != '"') {
            value += rest[i];
            continue;
        }
        if (i + 1 < rest.size() && rest[i + 1] == '"') {
            value += '"';
            ++i;
            continue;
        }
        const size_t end = findSeparator(split, rest, i + 1);
        value += rest.substr(i + 1, end == std::string_view::npos ? std::string_view::npos : end - i - 1);
        advance(split, rest, end);
        text = std::move(value);
        return true;
    }
    return false;
}

// Delimited: leading blanks skipped, then a quoted value, or the text up to the next
// separator (blanks before it remain).
std::string nextDelimited(const UsrFmtSplit &split, std::string_view &rest) {
    if (rest.empty()) return {};
    size_t i = 0;
    while (i < rest.size() && rest[i] == ' ') ++i;
    std::string text;
    if (split.quoting && i < rest.size() && rest[i] == '"' && quotedValue(split, rest, i, text)) return text;
    const size_t end = findSeparator(split, rest, i);
    text = std::string(rest.substr(i, end == std::string_view::npos ? std::string_view::npos : end - i));
    advance(split, rest, end);
    return text;
}

// An attribute of the line. Two fields may name the same attribute (a LineId named
// S_FCODE beside the Fcode field): an empty value then never replaces the other's.
void addAttr(AttributeList *list, const char *name, const char *value) {
    if (!*value) {
        for (int i = 0; i < iAttrListCount(list); ++i) {
            if (!strcmp(sAttrListGetName(list, i), name)) return;
        }
    }
    boAttrListAdd(list, name, value, 1);
}

void useField(const UserFormat *format, const UserFormatField *f, const std::string &text,
              AttributeList *list, UserFormatRecord *r) {
    switch (f->type) {
    case kUfEast:
    case kUfNorth: {
        // A coordinate that is missing or no number never becomes 0: the record has no
        // position then.
        double &v = f->type == kUfEast ? r->p.x : r->p.y;
        if (number(format, text, &v)) {
            vUsrFmtApplyOperation(f, &v, 1);
        } else {
            r->badPosition = 1;
        }
        break;
    }
    case kUfHeight:
        // An empty height is none; one that is no number is none as well, and counted.
        r->p.z = kHv2grNoHeight;
        if (text.empty()) break;
        if (number(format, text, &r->p.z)) {
            vUsrFmtApplyOperation(f, &r->p.z, 1);
        } else {
            r->p.z = kHv2grNoHeight;
            ++r->badNumbers;
        }
        break;
    case kUfFcode:
        addAttr(list, "S_FCODE", text.empty() ? f->defval : text.c_str());
        break;
    case kUfSeqCode:
        r->role = iUsrFmtSeqCodeRole(format, text.c_str());
        break;
    case kUfAttribute:
        if (*f->name) addAttr(list, f->name, text.c_str());
        break;
    case kUfRadius:
        // A radius that is no number makes no arc.
        if (!text.empty() && !number(format, text, &r->radius)) {
            r->radius = 0;
            ++r->badNumbers;
        }
        break;
    case kUfSeqNumber:
        r->seqNumber = iNumParseInt(text.c_str(), nullptr);
        break;
    case kUfId:
        sStrCopyN(r->idText, text.c_str(), kUsrFmtIdTextSize);
        break;
    case kUfPointName:
        addAttr(list, "S_OBJID", text.c_str());
        break;
    case kUfRotation: {
        // Rotations are written with a decimal point whatever usecomma says. One that is
        // no number gives none.
        double v = 0;
        if (text.empty()) break;
        if (!boUsrFmtParseNumber(text.c_str(), &v)) {
            ++r->badNumbers;
            break;
        }
        if (!f->radians) v *= kRadPerDeg;
        r->rotation = v;
        r->hasRotation = 1;
        break;
    }
    case kUfLatitude:
        sStrCopyN(r->latText, text.c_str(), kUsrFmtLatLonTextSize);
        r->hasLatLon = 1;
        break;
    case kUfLongitude:
        sStrCopyN(r->lonText, text.c_str(), kUsrFmtLatLonTextSize);
        r->hasLatLon = 1;
        break;
    case kUfLineId:
        sStrCopyN(r->idText, text.c_str(), kUsrFmtIdTextSize);
        if (*f->name) addAttr(list, f->name, text.c_str());
        break;
    default:
        break;
    }
}

}  // namespace

int boUsrFmtParseNumber(const char *text, double *value) {
    double v = 0;
    const char *p = text ? text : "";
    while (*p == ' ' || *p == '\t') ++p;
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    // from_chars would also take "inf" and "nan": a number starts with a digit here.
    const bool starts = isDigit(*p) || (*p == '.' && isDigit(p[1]));
    const char *end = p;
    if (starts) {
        const auto [stop, ec] = std::from_chars(p, p + strlen(p), v, std::chars_format::general);
        if (ec == std::errc()) {
            end = stop;
        } else {
            v = 0;  // beyond the range of a double: no number
        }
    }
    if (value) *value = negative ? -v : v;
    if (end == p) return 0;
    while (*end == ' ' || *end == '\t') ++end;
    return *end ? 0 : 1;
}

int iUsrFmtOperation(const char *text, char *op, double *n) {
    const char *p = text ? text : "";
    while (*p == ' ') ++p;
    if (!*p) return 0;
    double value = 0;
    if ((*p != '*' && *p != '+' && *p != '-' && *p != '/') || !boUsrFmtParseNumber(p + 1, &value)) return -1;
    if (*p == '/' && value == 0) return -1;
    if (op) *op = *p;
    if (n) *n = value;
    return 1;
}

void vUsrFmtApplyOperation(const UserFormatField *field, double *value, int import) {
    if (!field || !value) return;
    char op = 0;
    double n = 0;
    if (iUsrFmtOperation(import ? field->operation_imp : field->operation_exp, &op, &n) != 1) return;
    switch (op) {
    case '*': *value *= n; break;
    case '+': *value += n; break;
    case '-': *value -= n; break;
    default: *value /= n; break;
    }
}

UsrFmtSplit usrFmtSplitOf(const UserFormat *format) {
    UsrFmtSplit split;
    split.separator = *format->separator ? format->separator : " ";
    split.blanks = split.separator.find_first_not_of(' ') == std::string::npos;
    split.quoting = split.separator.find('"') == std::string::npos;
    return split;
}

int iUsrFmtTakeMultilineCode(const UserFormat *format, std::string &text) {
    const char *codes[3] = {format->multilineStart, format->multilineEnd, format->multilineEndAndClose};
    bool tried[3] = {false, false, false};
    for (int attempt = 0; attempt < 3; ++attempt) {
        int best = -1;
        for (int i = 0; i < 3; ++i) {
            if (tried[i] || !*codes[i]) continue;
            if (best < 0 || strlen(codes[i]) > strlen(codes[best])) best = i;
        }
        if (best < 0) break;
        tried[best] = true;
        // The code at the end of the text: a key may hold the code's letters before it.
        const size_t len = strlen(codes[best]);
        if (text.size() >= len && text.compare(text.size() - len, len, codes[best]) == 0) {
            text.resize(text.size() - len);
            text = std::string(trimRight(text));
            return best + 1;
        }
    }
    return 0;
}

int iUsrFmtSeqCodeRole(const UserFormat *format, const char *text) {
    if (!format || !text) return 0;
    for (const UserFormatSeqCode &pair : format->seqcodes) {
        if (!strcmp(pair.external, text)) return pair.internal;
    }
    return 0;
}

int boUsrFmtPointCodeIsStartCode(const UserFormat *format) {
    if (!boUsrFmtHasFieldType(format, kUfSeqCode)) return 0;
    const char *single = " ";
    const char *start = " ";
    for (const UserFormatSeqCode &pair : format->seqcodes) {
        if (pair.internal == kUfRoleSingle) single = pair.external;
        if (pair.internal == kUfRoleStart) start = pair.external;
    }
    return strcmp(single, start) == 0 ? 1 : 0;
}

bool boUsrFmtCheckFields(const UserFormat *format, UsrFmtNotes &notes) {
    bool any = false;
    int n = 0;
    for (auto *f = static_cast<const UserFormatField *>(format->fields.head); f; f = f->next) {
        ++n;
        if (f->type < kUfEast || f->type > kUfLineId) {
            notes.noteF("field %d has the unknown type %d and is ignored", n, f->type);
            continue;
        }
        if (format->formated && f->flen <= 0) {
            notes.noteF("field %d has no width and is ignored", n);
            continue;
        }
        any = true;
        if (f->type != kUfEast && f->type != kUfNorth && f->type != kUfHeight) continue;
        for (const char *op : {f->operation_imp, f->operation_exp}) {
            if (iUsrFmtOperation(op, nullptr, nullptr) < 0) {
                notes.noteF("the operation \"%s\" of field %d is no operation and is not applied",
                            strUsrFmtShown(op).c_str(), n);
            }
        }
    }
    return any;
}

int boUsrFmtParseLine(const UserFormat *format, const char *line, AttributeList *list,
                      UserFormatRecord *record) {
    if (!format || !line || !record) return 0;
    *record = UserFormatRecord{};
    record->role = kUfRoleSingle;
    vAttrListClear(list);
    const UsrFmtSplit split = usrFmtSplitOf(format);
    std::string_view rest(line);
    for (auto *f = static_cast<const UserFormatField *>(format->fields.head); f; f = f->next) {
        std::string text = format->formated ? fixedField(f, line) : nextDelimited(split, rest);
        if (f->multilinecode) {
            record->multilineRole = iUsrFmtTakeMultilineCode(format, text);
            sStrCopyN(record->multilineKey, text.c_str(), kUsrFmtKeySize);
        }
        useField(format, f, text, list, record);
    }
    return 1;
}

// ---- Open and close ----------------------------------------------------------------------

int boUsrFmtOpen(ConverterContext *ctx, const char *path, const char *, int) {
    if (!ctx || !path) return 0;
    auto *file = new (std::nothrow) UsrFmtFile;
    if (!file) return 0;
    file->path = path;
    if (ctx->direction) {
        file->out = pCnvOutputCreate(path);
    } else {
        file->in = pTextRdOpen(path);
    }
    if (!file->out && !file->in) {
        delete file;
        return 0;
    }
    ctx->formatState = file;
    return 1;
}

int boUsrFmtClose(ConverterContext *ctx) {
    if (!ctx) return 0;
    auto *file = static_cast<UsrFmtFile *>(ctx->formatState);
    ctx->formatState = nullptr;
    if (!file) return 1;
    int ok = 1;
    if (file->out) {
        const bool reported = file->failureReported;
        bool good = fflush(file->out) == 0 && !ferror(file->out);
        good = fclose(file->out) == 0 && good;
        if (!good && !reported) vCnvReportErrorF(ctx, "ERROR: Failed to write %s ", file->path.c_str());
        ok = good ? 1 : 0;
    }
    vTextRdClose(file->in);
    delete file;
    return ok;
}
