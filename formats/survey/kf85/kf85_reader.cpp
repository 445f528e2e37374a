// KF85 file -> host 3D lines, points and texts.
#include <cmath>
#include <string>

#include "core/attrlist.h"
#include "core/filter.h"
#include "core/guard.h"
#include "core/roads.h"
#include "core/stream.h"
#include "formats/survey/common/survey_io.h"
#include "formats/survey/kf85/kf85.h"

namespace {

constexpr int kLineSize = 128;       // 127 characters of a line are looked at
constexpr size_t kLineCodeMax = 49;  // the code of an L row

bool beginsWithK(std::string_view text) {
    return !text.empty() && text[0] == 'K';
}

double gonToRadians(double gon) {
    return gon / 400.0 * 2.0 * M_PI;
}

struct Kf85Reader {
    ConverterContext *ctx;
    AttributeList *work;
    double offset1 = 0;  // added to the first coordinate
    double offset2 = 0;  // added to the second coordinate
    LiLine *line = nullptr;
    int32_t lineNo = 1;
    double textX = 0;
    double textY = 0;
    double rotation = 0;
    char previousKind = 0;

    // Code of the new object after X-ref, set as its S_FCODE when the profile wants it.
    void vSetCode(int kind, ViFields *fields, void *object) {
        boCnvApplyXref(ctx, kind, object, work);
        if (boCnvIsAttrWanted(ctx, kind, "S_FCODE")) {
            vAttrSetHostField(fields, object, "S_FCODE", sAttrListLookup(work, "S_FCODE"));
        }
    }

    bool boStartObject(int kind, std::string_view code) {
        const std::string value(code);
        if (!boCnvFilterAcceptsValue(ctx, kind, "S_FCODE", value.c_str())) return false;
        vAttrListClear(work);
        boAttrListAdd(work, "S_FCODE", value.c_str(), 1);
        return true;
    }

    void row(std::string_view text) {
        const Kf85Fields f(text);
        const char kind = f.text(0).empty() ? 0 : f.text(0)[0];
        switch (kind) {
            case 'H':
                if (f.count() > 2) offset1 = f.number(2);
                if (f.count() > 3) offset2 = f.number(3);
                break;
            case 'L':
                line = nullptr;
                if (!boCnvIsKindUsed(ctx, kKindLine) || !boStartObject(kKindLine, f.text(1, kLineCodeMax))) break;
                line = LiLinesCreate3dLine(ctx->lines, lineNo++, "");
                vSetCode(kKindLine, pViLFieldsGet(ctx->lines), line);
                break;
            case 'M':
                if (line && beginsWithK(f.text(1))) {
                    const Point3d p{f.number(3) + offset2, f.number(2) + offset1, f.number(4)};
                    LiLineAddP(line, nullptr, &p);
                }
                break;
            case 'P': {
                if (!boCnvIsKindUsed(ctx, kKindPoint) || !boStartObject(kKindPoint, f.text(2))) break;
                PoPoint *point = PoPointsCreatePoint(ctx->points, 0, f.number(6) + offset1,
                                                     f.number(7) + offset2, f.number(8), "", "");
                vSetCode(kKindPoint, pViPFieldsGet(ctx->points), point);
                break;
            }
            case 'T':
                if (!boCnvIsKindUsed(ctx, kKindText)) break;
                rotation = gonToRadians(f.number(4));
                if (beginsWithK(f.text(8))) {
                    textX = f.number(9) + offset1;
                    textY = f.number(10) + offset2;
                }
                break;
            case 'U':
                if (boCnvIsKindUsed(ctx, kKindText) && previousKind == 'T') {
                    std::string label(f.text(3));
                    if (!label.empty()) label.pop_back();
                    TeText *t = TeTextsCreateText(ctx->texts, 0, textX, textY, "", label.c_str());
                    vTeTextSetRotation(t, rotation);
                }
                break;
            default:
                line = nullptr;
                break;
        }
        previousKind = kind;
    }
};

}  // namespace

Kf85Fields::Kf85Fields(std::string_view line) {
    for (;;) {
        const size_t comma = line.find(',');
        fields_.push_back(line.substr(0, comma));
        if (comma == std::string_view::npos) break;
        line.remove_prefix(comma + 1);
    }
}

std::string_view Kf85Fields::text(size_t index, size_t maxLength) const {
    return index < fields_.size() ? fields_[index].substr(0, maxLength) : std::string_view{};
}

double Kf85Fields::number(size_t index) const {
    return dSurveyAtof(text(index));
}

int boKf85Read(ConverterContext *ctx) {
    if (!ctx || ctx->direction || !ctx->formatState) return 0;
    TextReader *in = static_cast<TextReader *>(ctx->formatState);
    AttributeList *work = pAttrListNew(3);
    if (!work) return 0;
    const int result = cnvGuard(0, [&] {
        Kf85Reader reader{ctx, work};
        char buffer[kLineSize];
        while (boTextRdGetLine(in, buffer, kLineSize)) reader.row(buffer);
        return 1;
    });
    vAttrListFree(work);
    return result;
}
