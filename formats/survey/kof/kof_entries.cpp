// KOF format entries, the vertex lists and the 05 row in both directions.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "base/num.h"
#include "core/stream.h"
#include "formats/survey/common/survey_io.h"
#include "formats/survey/kof/kof.h"

KofVertex kofVertex(const Point3d &p, const char *code, const char *name) {
    KofVertex v{};
    v.x = p.x;
    v.y = p.y;
    v.z = p.z;
    vSurveyCopy(v.code, kKofCodeSize, code ? code : "");
    vSurveyCopy(v.name, kKofNameSize, name ? name : "");
    v.pending = true;
    v.radius = 0;
    return v;
}

void vKofListAppend(KofVertexList &list, const Point3d &p, const char *code, const char *name) {
    if (list.capacity() == 0) list.reserve(20);
    list.push_back(kofVertex(p, code, name));
}

const KofVertex *pKofListFind(const KofVertexList &list, std::string_view name) {
    for (const KofVertex &v : list) {
        if (name == v.name) return &v;
    }
    return nullptr;
}

namespace {

// The most a row takes: its fixed columns, three numbers of any size and the CR LF.
constexpr size_t kRowSize = 24 + 3 * kNumFixedTextSize + 2;

// "%-*.*s" of text: cut to width, padded with blanks.
char *pPutText(char *at, std::string_view text, size_t width) {
    const size_t n = std::min(width, text.size());
    std::memcpy(at, text.data(), n);
    std::memset(at + n, ' ', width - n);
    return at + width;
}

// " 05 %-10.10s %-8.8s %12.3lf%12.3lf" and "%9.3lf", piece by piece into row (which
// holds kRowSize bytes); the length.
size_t uFormatPointRow(char *row, std::string_view name, std::string_view code, const Point3d &p) {
    char *at = row;
    std::memcpy(at, " 05 ", 4);
    at = pPutText(at + 4, name, 10);
    *at++ = ' ';
    at = pPutText(at, code, 8);
    *at++ = ' ';
    at += iNumFormatFixed(at, p.y, 12, 3);
    at += iNumFormatFixed(at, p.x, 12, 3);
    // A height that is not a finite number is written as a missing one.
    if (std::isfinite(p.z) && p.z > kHv2grHeightLimit) at += iNumFormatFixed(at, p.z, 9, 3);
    return static_cast<size_t>(at - row);
}

}  // namespace

std::string strKofPointRow(const KofVertex &v) {
    char row[kRowSize];
    return std::string(row, uFormatPointRow(row, v.name, v.code, {v.x, v.y, v.z}));
}

void vKofAppendPointRow(std::string &rows, std::string_view name, std::string_view code, const Point3d &p) {
    char row[kRowSize];
    size_t size = uFormatPointRow(row, name, code, p);
    row[size++] = '\r';
    row[size++] = '\n';
    rows.append(row, size);
}

void vKofFlushRows(KofWriteState *state) {
    if (state->out && !state->rows.empty()) fwrite(state->rows.data(), 1, state->rows.size(), state->out);
    state->rows.clear();
}

namespace {

// A text column ends at a NUL byte, which no name or code holds.
std::string_view svBeforeNul(std::string_view text, bool *cut) {
    const size_t nul = text.find('\0');
    if (nul == std::string_view::npos) return text;
    *cut = true;
    return text.substr(0, nul);
}

// Text that starts as a number would ("12", "-1", ".5", "nan", "inf"): a height column
// holding it must hold a number; any other text there is a remark.
bool boLooksNumeric(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    if (i >= text.size()) return false;
    const char c = text[i];
    if ((c >= '0' && c <= '9') || c == '.') return true;
    const auto lower = [](char ch) { return static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch + 32 : ch); };
    const std::string_view rest = text.substr(i);
    if (rest.size() < 3) return false;
    const std::string word{lower(rest[0]), lower(rest[1]), lower(rest[2])};
    return word == "nan" || word == "inf";
}

constexpr int kDecimals = 3;

}  // namespace

KofPointRow kofParsePointRow(std::string_view line) {
    constexpr std::string_view kBlanks = " \t";
    KofPointRow row{};
    row.name = svSurveyTrim(svBeforeNul(svSurveyColumns(line, 5, 14), &row.nulCut), kBlanks);
    row.code = svSurveyTrim(svBeforeNul(svSurveyColumns(line, 16, 23), &row.nulCut), kBlanks);
    row.sound = eSurveyColumnNumber(line, 25, 36, kDecimals, &row.north) == SurveyNum::kOk &&
                eSurveyColumnNumber(line, 37, 48, kDecimals, &row.east) == SurveyNum::kOk;
    switch (eSurveyColumnNumber(line, 49, 57, kDecimals, &row.height)) {
    case SurveyNum::kOk:
        break;
    case SurveyNum::kEmpty:
        row.height = kHv2grNoHeight;
        break;
    case SurveyNum::kBad:
        // A remark such as "!hj\xF8rne" is no height; a number that is none spoils the row.
        row.height = kHv2grNoHeight;
        if (boLooksNumeric(svSurveyColumns(line, 49, 57))) {
            row.sound = false;
        } else {
            row.heightRemark = true;
        }
        break;
    }
    return row;
}

int boKofOpen(ConverterContext *ctx, const char *path, const char *, int) {
    if (!ctx || !path) return 0;
    if (!ctx->direction) {
        KofReadState *state = new (std::nothrow) KofReadState;
        if (!state) return 0;
        state->path = path;
        state->in = pTextRdOpen(path);
        if (!state->in) {
            delete state;
            return 0;
        }
        ctx->formatState = state;
        return 1;
    }
    KofWriteState *state = new (std::nothrow) KofWriteState;
    if (!state) return 0;
    state->path = path;
    state->out = pSurveyCreate(path);
    if (!state->out) {
        delete state;
        return 0;
    }
    ctx->formatState = state;
    return 1;
}

int boKofClose(ConverterContext *ctx) {
    if (!ctx) return 0;
    if (!ctx->direction) {
        if (auto *state = static_cast<KofReadState *>(ctx->formatState)) {
            vTextRdClose(state->in);
            delete state;
        }
        ctx->formatState = nullptr;
        return 1;
    }
    KofWriteState *state = static_cast<KofWriteState *>(ctx->formatState);
    if (!state) return 0;
    vKofFlushRows(state);
    const int ok = boSurveyCloseOutput(ctx, state->out, state->path.c_str());
    delete state;
    ctx->formatState = nullptr;
    return ok;
}
