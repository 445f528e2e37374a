// One record of a user format: splitting a line into its fields, the values by type,
// operations and sequence codes; and the open and close entries both roads share.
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

namespace {

constexpr double kRadPerDeg = 0.017453292519943295;

// A number as the fields hold it: every ',' read as '.' with usecomma, then the longest
// decimal prefix; 0 when there is none.
double number(const UserFormat *format, std::string text) {
    if (format->usecomma) {
        for (char &c : text) {
            if (c == ',') c = '.';
        }
    }
    return dNumParseDbl(text.c_str(), nullptr);
}

std::string_view trimRight(std::string_view text) {
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
}

// Fixed columns: flen characters from column pos, trailing blanks removed.
std::string fixedField(const UserFormatField *f, std::string_view line) {
    if (f->pos < 0 || static_cast<size_t>(f->pos) >= line.size() || f->flen <= 0) return {};
    return std::string(trimRight(line.substr(static_cast<size_t>(f->pos), static_cast<size_t>(f->flen))));
}

// Delimited: leading blanks skipped, the text up to the splitting character; with a
// splitting character other than a blank, the blanks behind it are skipped too.
std::string nextDelimited(char split, std::string_view &rest) {
    if (rest.empty()) return {};
    size_t i = 0;
    while (i < rest.size() && rest[i] == ' ') ++i;
    const size_t end = rest.find(split, i);
    std::string text(rest.substr(i, end == std::string_view::npos ? std::string_view::npos : end - i));
    if (end == std::string_view::npos) {
        rest = {};
        return text;
    }
    size_t next = end + 1;
    if (split != ' ') {
        while (next < rest.size() && rest[next] == ' ') ++next;
    }
    rest = rest.substr(next);
    return text;
}

// The multiline codes that may end the field's text: the longest first (the earlier on
// a tie), each tried once.
void takeMultilineCode(const UserFormat *format, std::string &text, UserFormatRecord *r) {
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
        const size_t at = text.find(codes[best]);
        if (at != std::string::npos && at + strlen(codes[best]) == text.size()) {
            text.resize(at);
            text = std::string(trimRight(text));
            r->multilineRole = best + 1;
            break;
        }
    }
    sStrCopyN(r->multilineKey, text.c_str(), kUsrFmtKeySize);
}

void useField(const UserFormat *format, const UserFormatField *f, const std::string &text,
              AttributeList *list, UserFormatRecord *r) {
    switch (f->type) {
    case kUfEast:
        r->p.x = number(format, text);
        vUsrFmtApplyOperation(f, &r->p.x, 1);
        break;
    case kUfNorth:
        r->p.y = number(format, text);
        vUsrFmtApplyOperation(f, &r->p.y, 1);
        break;
    case kUfHeight:
        if (text.empty()) {
            r->p.z = kHv2grNoHeight;
        } else {
            r->p.z = number(format, text);
            vUsrFmtApplyOperation(f, &r->p.z, 1);
        }
        break;
    case kUfFcode:
        boAttrListAdd(list, "S_FCODE", text.empty() ? f->defval : text.c_str(), 1);
        break;
    case kUfSeqCode:
        r->role = iUsrFmtSeqCodeRole(format, text.c_str());
        break;
    case kUfAttribute:
        if (*f->name) boAttrListAdd(list, f->name, text.c_str(), 1);
        break;
    case kUfRadius:
        r->radius = number(format, text);
        break;
    case kUfSeqNumber:
        r->seqNumber = iNumParseInt(text.c_str(), nullptr);
        break;
    case kUfId:
        sStrCopyN(r->idText, text.c_str(), kUsrFmtIdTextSize);
        break;
    case kUfPointName:
        boAttrListAdd(list, "S_OBJID", text.c_str(), 1);
        break;
    case kUfRotation: {
        // Rotations are written with a decimal point whatever usecomma says.
        double v = dNumParseDbl(text.c_str(), nullptr);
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
        if (*f->name) boAttrListAdd(list, f->name, text.c_str(), 1);
        break;
    default:
        break;
    }
}

}  // namespace

void vUsrFmtApplyOperation(const UserFormatField *field, double *value, int import) {
    if (!field || !value) return;
    const char *op = import ? field->operation_imp : field->operation_exp;
    while (*op == ' ') ++op;
    const char kind = *op;
    if (kind != '*' && kind != '+' && kind != '-' && kind != '/') return;
    const double n = dNumParseDbl(op + 1, nullptr);
    switch (kind) {
    case '*': *value *= n; break;
    case '+': *value += n; break;
    case '-': *value -= n; break;
    default: *value /= n; break;
    }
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

int boUsrFmtParseLine(const UserFormat *format, const char *line, AttributeList *list,
                      UserFormatRecord *record) {
    if (!format || !line || !record) return 0;
    *record = UserFormatRecord{};
    record->role = kUfRoleSingle;
    vAttrListClear(list);
    const char split = *format->separator ? format->separator[0] : ' ';
    std::string_view rest(line);
    for (auto *f = static_cast<const UserFormatField *>(format->fields.head); f; f = f->next) {
        std::string text = format->formated ? fixedField(f, line) : nextDelimited(split, rest);
        if (f->multilinecode) takeMultilineCode(format, text, record);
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
