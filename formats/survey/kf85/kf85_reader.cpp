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

// Turns comma-separated survey rows into 3D lines, points and texts in the converter context.
// boKf85Read takes one row at a time, Kf85Fields splits it, and Kf85Reader::row acts on its first
// letter. Offsets, the current line and the last text placement carry over from row to row, so
// rows must be handled in file order. Rows with unusable numbers are counted in the ledger while
// reading goes on.
constexpr int kLineSize = 128;       // 127 characters of a line are looked at
constexpr size_t kLineCodeMax = 49;  // the code of an L row

bool beginsWithK(std::string_view text) {
    return !text.empty() && text[0] == 'K';
}

double gonToRadians(double gon) {
    // A full turn is 400 gon: 100 gon gives 100 / 400 * 2 * pi, about 1.571.
    return gon / 400.0 * 2.0 * M_PI;
}

// What the read leaves out beside the rows with a bad number.
constexpr CnvLossKind kNoText{"text string without its placement row, not read",
                              "text strings without their placement rows, not read"};
constexpr CnvLossKind kEmptyLine{"line row without a vertex, no line made", "line rows without a vertex, no lines made"};

// State of one read. It borrows ctx and work; work is a single attribute list that boStartObject
// refills for each line or point.
struct Kf85Reader {
    ConverterContext *ctx;
    AttributeList *work;
    SurveyLineTally tally{ctx};
    double offset1 = 0;  // added to the first coordinate
    double offset2 = 0;  // added to the second coordinate
    LiLine *line = nullptr;
    int32_t lineNo = 1;
    double textX = 0;
    double textY = 0;
    double rotation = 0;
    bool textPlaced = false;  // the T row before gave a sound placement
    char previousKind = 0;
    int rowNo = 0;  // line number of the row, from 1
    int lineRowNo = 0;  // of the L row of the current line

    // The current line ends; one that took no vertex is no line.
    void endLine() {
        // The line was created at its L row, before any vertex was known, so an empty one has to
        // be deleted again. Its number is not reused.
        if (line && !LiElmGetFirst(line)) {
            vLiLinesDeleteLine(ctx->lines, line);
            cnvLedger(ctx).count(kEmptyLine, strCnvMessage("line %d", lineRowNo), {});
        }
        line = nullptr;
    }

    // Code of the new object after X-ref, set as its S_FCODE when the profile wants it.
    void vSetCode(int kind, ViFields *fields, void *object) {
        // Needs the S_FCODE that boStartObject put in work. The lookup follows the X-ref, so the
        // object gets the code as the list holds it afterwards.
        boCnvApplyXref(ctx, kind, object, work);
        if (boCnvIsAttrWanted(ctx, kind, "S_FCODE")) {
            vAttrSetHostField(fields, object, "S_FCODE", sAttrListLookup(work, "S_FCODE"));
        }
    }

    bool boStartObject(int kind, std::string_view code) {
        const std::string value(code);
        // The filter sees the code as it stands in the file, before the X-ref. On false the caller
        // must create no object.
        if (!boCnvFilterAcceptsValue(ctx, kind, "S_FCODE", value.c_str())) return false;
        vAttrListClear(work);
        boAttrListAdd(work, "S_FCODE", value.c_str(), 1);
        return true;
    }

    void bad(const char *what) {
        const std::string where = strCnvMessage("line %d", rowNo);
        cnvLedger(ctx).count(kSurveyRowBadNumber, where, where + ": " + what);
    }

    // A coordinate: it must be there and be a number.
    static bool coordinate(const Kf85Fields &f, size_t index, double *value) {
        return f.number(index, value) == SurveyNum::kOk;
    }
    // A height or rotation: empty gives none (fallback); no number fails.
    static bool optional(const Kf85Fields &f, size_t index, double fallback, double *value) {
        switch (f.number(index, value)) {
        case SurveyNum::kOk: return true;
        case SurveyNum::kEmpty: *value = fallback; return true;
        default: return false;
        }
    }

    void row(const Kf85Fields &f) {
        const char kind = f.text(0).empty() ? 0 : f.text(0)[0];
        switch (kind) {
            case 'H': {
                // A missing or empty field leaves its offset as it was.
                double v = 0;
                // Each offset is taken on its own: "H,,1000,abc" sets offset1 to 1000, keeps
                // offset2 and is counted once. Objects already made are not moved.
                const SurveyNum n2 = f.number(2, &v);
                if (n2 == SurveyNum::kOk) offset1 = v;
                const SurveyNum n3 = f.number(3, &v);
                if (n3 == SurveyNum::kOk) offset2 = v;
                if (n2 == SurveyNum::kBad || n3 == SurveyNum::kBad) bad("an offset of the head is no number and is not taken");
                break;
            }
            case 'L':
                // Comes before the filter test, so that when this L row is refused, line is null
                // and its M rows are skipped instead of joining the previous line.
                endLine();
                if (!boCnvIsKindUsed(ctx, kKindLine) || !boStartObject(kKindLine, f.text(1, kLineCodeMax))) break;
                lineRowNo = rowNo;
                line = LiLinesCreate3dLine(ctx->lines, lineNo++, "");
                vSetCode(kKindLine, pViLFieldsGet(ctx->lines), line);
                break;
            case 'M':
                if (line && beginsWithK(f.text(1))) {
                    double y = 0, x = 0, z = 0;
                    if (!coordinate(f, 2, &y) || !coordinate(f, 3, &x) || !optional(f, 4, kHv2grNoHeight, &z)) {
                        bad("a vertex with a coordinate missing or no number is left out");
                        break;
                    }
                    // Offsets follow the field order, not the axis. With offsets 1000 and 2000, an
                    // M row's 5,7 gives y 1005 and x 2007, while a P row's 5,7 gives x 1005 and y
                    // 2007.
                    const Point3d p{x + offset2, y + offset1, z};
                    LiLineAddP(line, nullptr, &p);
                }
                break;
            case 'P': {
                if (!boCnvIsKindUsed(ctx, kKindPoint)) break;
                double x = 0, y = 0, z = 0;
                if (!coordinate(f, 6, &x) || !coordinate(f, 7, &y) || !optional(f, 8, kHv2grNoHeight, &z)) {
                    bad("a point with a coordinate missing or no number is left out");
                    break;
                }
                if (!boStartObject(kKindPoint, f.text(2))) break;
                PoPoint *point = PoPointsCreatePoint(ctx->points, 0, x + offset1, y + offset2, z, "", "");
                vSetCode(kKindPoint, pViPFieldsGet(ctx->points), point);
                break;
            }
            case 'T': {
                if (!boCnvIsKindUsed(ctx, kKindText)) break;
                // Cleared first, so that a T row that fails below cannot leave its U row an older
                // placement.
                textPlaced = false;
                double r = 0, x = textX - offset1, y = textY - offset2;
                // Without the "K" the position of the last sound placement stays, offsets
                // included, and only the rotation is new.
                const bool placed = beginsWithK(f.text(8));
                if (!optional(f, 4, 0, &r) || (placed && (!coordinate(f, 9, &x) || !coordinate(f, 10, &y)))) {
                    bad("a text placement with a rotation or coordinate missing or no number is left out");
                    break;
                }
                rotation = gonToRadians(r);
                if (placed) {
                    textX = x + offset1;
                    textY = y + offset2;
                }
                textPlaced = true;
                break;
            }
            case 'U':
                // A second U row in succession finds previousKind 'U' and makes no text.
                if (boCnvIsKindUsed(ctx, kKindText) && previousKind == 'T') {
                    if (!textPlaced) {
                        cnvLedger(ctx).count(kNoText, strCnvMessage("line %d", rowNo), {});
                        break;
                    }
                    std::string label(f.text(3));
                    // The last character goes, whatever it is: "Sten;" gives "Sten". As text()
                    // cuts at 99, a label has at most 98 characters.
                    if (!label.empty()) label.pop_back();
                    TeText *t = TeTextsCreateText(ctx->texts, 0, textX, textY, "", label.c_str());
                    vTeTextSetRotation(t, rotation);
                }
                break;
            default:
                endLine();
                break;
        }
        // Every case must leave the switch by break; a return would skip this and let a later U
        // row match the wrong T row.
        previousKind = kind;
    }
};

// Must list the same letters as the cases in row(), or the tally and the handling disagree.
bool isKind(char c) {
    return c == 'H' || c == 'L' || c == 'M' || c == 'P' || c == 'T' || c == 'U';
}

}  // namespace

// The fields are views into the line, valid only while its characters are. An empty line still
// gives one empty field, and a comma at the end gives an empty last one.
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

SurveyNum Kf85Fields::number(size_t index, double *value) const {
    if (index >= fields_.size()) return SurveyNum::kEmpty;
    // The digits left of a cut number could still parse, as 1234 from 123456, and give a false
    // coordinate.
    if (cut_ && index + 1 == fields_.size()) return SurveyNum::kBad;
    return eSurveyNumber(fields_[index], value);
}

int boKf85Read(ConverterContext *ctx) {
    SurveyFile *file = pSurveyFileOf(ctx);
    if (!file || ctx->direction || !file->in) return 0;
    TextReader *in = file->in;
    AttributeList *work = pAttrListNew(3);
    if (!work) return 0;
    const int result = cnvGuard(0, [&] {
        CnvLedgerEntry entry(ctx, "KF85 (Swedish)", file->path);
        Kf85Reader reader{ctx, work};
        // One character more than a row may hold tells a row that its bound cut.
        char buffer[kLineSize + 1];
        std::string_view text;
        bool ended = true;
        while (boSurveyReadRow(in, buffer, kLineSize + 1, &text, &ended)) {
            reader.rowNo = iTextRdLineNo(in) + (ended ? 0 : 1);
            // A row of 127 characters passes whole; at 128 it is shortened to 127 and its last
            // field marked as cut.
            const bool cut = text.size() >= kLineSize;
            if (cut) text = text.substr(0, kLineSize - 1);
            Kf85Fields fields(text);
            if (cut) fields.markCut();
            if (!text.empty() && !isKind(text[0])) {
                reader.tally.notRow(reader.rowNo);
            } else if (!text.empty()) {
                reader.tally.row();
            }
            // Empty rows are in neither tally but still come here, where they end the current
            // line.
            reader.row(fields);
        }
        // No row follows the last line, so it is ended here, before the tally is reported.
        reader.endLine();
        reader.tally.finish("KF85");
        return 1;
    });
    // Freed outside the guarded body, so each return inside it still gets here.
    vAttrListFree(work);
    return result;
}
