// KOF file -> host points, 3D lines and 3D polygons, and the scan of its codes.
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "base/num.h"
#include "core/attrlist.h"
#include "core/filter.h"
#include "core/guard.h"
#include "core/roads.h"
#include "formats/survey/common/survey_io.h"
#include "formats/survey/kof/kof.h"

namespace {

constexpr int kLineSize = 90;         // 89 characters of a line are looked at
constexpr size_t kGroupNameMax = 29;  // the point name of a 09 row
constexpr size_t kEastEnd = 48;       // the last column of the east column

// The integer that starts the row, its type; the usual " 05 " without the general
// scan. False for a line that does not begin with one: no KOF row.
bool boRowType(std::string_view line, int32_t *type) {
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    if (line.size() >= 4 && line[0] == ' ' && digit(line[1]) && digit(line[2]) && line[3] == ' ') {
        *type = (line[1] - '0') * 10 + (line[2] - '0');
        return true;
    }
    return boSurveyScanInt(line, type) != 0;
}

int32_t iRowType(std::string_view line) {
    int32_t type = 0;
    return boRowType(line, &type) ? type : 0;
}

// What the read leaves out or reads otherwise than the row says, beside the rows with a
// bad number.
constexpr CnvLossKind kNulCut{"name or code with a NUL byte, cut there", "names or codes with a NUL byte, cut there"};
constexpr CnvLossKind kHeightRemark{"height column holding text, read as no height",
                                    "height columns holding text, read as no height"};

// The integer that starts in column 5: the sub-code of 08 and 09 rows.
int32_t iSubCode(std::string_view line) {
    return iSurveyAtoi(svSurveyFrom(line, 5));
}

// Looks names up by their text without making a std::string of it.
struct NameHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

// The point name of a 09 row: from column 8, at most 29 characters; blanks around it are
// no part of it (05 rows trim theirs too). Empty when the row is shorter than 7.
std::string_view svGroupName(std::string_view line) {
    if (line.size() < 7) return {};
    return svSurveyTrim(svSurveyFrom(line, 8).substr(0, kGroupNameMax), " \t");
}

// A named point that a group may start or end at: the first point of its name.
struct NamedPoint {
    bool seen = false;
    KofVertex vertex{};
};
using NamedPoints = std::unordered_map<std::string, NamedPoint, NameHash, std::equal_to<>>;

struct KofReader {
    KofReader(ConverterContext *context, AttributeList *list) : ctx(context), work(list) {}

    ConverterContext *ctx;
    AttributeList *work;
    KofVertexList group;
    // The points a 09 row may name, by name: only names that some 09 91 or 09 99 row of
    // the file gives are kept (a first pass finds them), so a file of a million named
    // points keeps none of them here; without that pass (keepAll) every named point is
    // kept. A group start or end finds its point without a walk over every point read
    // before (a file of many groups would take quadratic time).
    NamedPoints named;
    bool keepAll = false;
    double pendingRadius = 0;
    bool inGroup = false;
    bool keep = false;
    int rowsInGroup = 0;
    std::string groupCode;
    int32_t objectNo = 0;

    // The line being read (from 1) and whether it had its line end.
    int lineNo = 0;
    bool ended = true;
    int groupLine = 0;  // where the open group began

    std::string where() const { return strCnvMessage("line %d", lineNo); }

    void pointRow(std::string_view line) {
        vAttrListClear(work);
        const KofPointRow row = kofParsePointRow(line);
        // The last row of a file cut short that ends inside its east column has its east
        // cut there (the writer's numbers stand right-aligned, up to column 48).
        if (!row.sound || (!ended && line.size() < kEastEnd)) {
            // No point and no vertex; an arc that was to end here ends nowhere.
            pendingRadius = 0;
            if (ended) {
                cnvLedger(ctx).count(kSurveyRowBadNumber, where(),
                                     where() + ": north or east missing or no number, or a height that is no number");
            } else {
                cnvLedger(ctx).count(kSurveyRowCut, where(), where() + ": the file ends inside this row");
            }
            return;
        }
        if (row.nulCut) cnvLedger(ctx).count(kNulCut, where(), {});
        if (row.heightRemark) cnvLedger(ctx).count(kHeightRemark, where(), {});
        char code[kKofCodeSize] = {};
        char name[kKofNameSize] = {};  // the name columns hold 10 characters
        vSurveyCopy(code, kKofCodeSize, row.code);
        vSurveyCopy(name, kKofNameSize, row.name);
        const Point3d p{row.east, row.north, row.height};
        if (inGroup) {
            if (rowsInGroup == 0) {
                groupCode = code;
                keep = boCnvFilterAcceptsValue(ctx, kKindLine, "S_FCODE", code) != 0;
            }
            if (keep) {
                // code and name are cut to the vertex's sizes already.
                if (group.capacity() == 0) group.reserve(20);
                KofVertex &v = group.emplace_back();
                v.x = p.x;
                v.y = p.y;
                v.z = p.z;
                std::memcpy(v.code, code, sizeof code);
                std::memcpy(v.name, name, sizeof name);
                v.pending = true;
                v.radius = boNumEqual(pendingRadius, 0) ? 0 : pendingRadius;
            }
            ++rowsInGroup;
        }
        pendingRadius = 0;
        if (name[0] && (keepAll || !named.empty())) remember(p, code, name);
        boAttrListAdd(work, "S_FCODE", code, 1);
        boAttrListAdd(work, "S_OBJID", name, 1);
        if (boCnvIsObjectSelected(ctx, kKindPoint, work)) {
            PoPoint *point = PoPointsCreatePoint(ctx->points, objectNo++, p.x, p.y, p.z, "", "");
            boCnvApplyXref(ctx, kKindPoint, point, work);
            vAttrListToHostFields(pViPFieldsGet(ctx->points), point, work);
            vCnvCallTick(ctx);
        }
    }

    // Keeps the first point of a name that a 09 row may give.
    void remember(const Point3d &p, const char *code, const char *name) {
        auto it = named.find(std::string_view(name));
        if (it == named.end()) {
            if (!keepAll) return;
            it = named.emplace(name, NamedPoint{}).first;
        }
        if (it->second.seen) return;
        it->second = NamedPoint{true, kofVertex(p, code, name)};
    }

    // The first named point of that name read so far (as pKofListFind over every named
    // point); null when none.
    const KofVertex *findNamed(std::string_view name) const {
        const auto it = named.find(name);
        return it == named.end() || !it->second.seen ? nullptr : &it->second.vertex;
    }

    enum class Pass { Done, Skipped, Failed };

    // The first pass: the names that 09 91 and 09 99 rows give, each waiting for its
    // first point; then back to the start. Skipped for a stream that cannot go back
    // (every named point is then kept as it is read); Failed when going back failed.
    Pass collectNames(TextReader *reader) {
        if (lStrmTell(reader->stream) != 0 || lStrmSeek(reader->stream, 0, 1) != 0) return Pass::Skipped;
        char buffer[kLineSize];
        std::string_view line;
        while (boTextRdViewLine(reader, buffer, kLineSize, &line)) {
            if (line.empty() || line[0] == '-' || iRowType(line) != 9) continue;
            const int32_t sub = iSubCode(line);
            if (sub != 91 && sub != 99) continue;
            const std::string_view name = svGroupName(line);
            if (!name.empty()) named.emplace(std::string(name), NamedPoint{});
        }
        vTextRdRewind(reader);
        return lStrmTell(reader->stream) == 0 ? Pass::Done : Pass::Failed;
    }

    // Ends the kept group as a line (sub-code 91 or 99) or a polygon (96). Lines and
    // polygons are one handle type, so one walk serves both with their own calls.
    void finishGroup(int32_t sub, std::string_view endName) {
        const bool polygon = sub == 96;
        if (!polygon && sub != 91 && sub != 99) return;
        vAttrListClear(work);
        boAttrListAdd(work, "S_FCODE", groupCode.c_str(), 1);
        const auto addP = polygon ? YgPolygonAddP : LiLineAddP;
        const auto addArc = polygon ? YgPolygonAddArc2PTo : LiLineAddArc2PTo;
        LiLine *object = polygon ? YgPolygonsCreate3dLine(ctx->polygons, objectNo++, "")
                                 : LiLinesCreate3dLine(ctx->lines, objectNo++, "");
        vCnvCallTick(ctx);
        // A polygon's ring that comes back to its first vertex and is followed by more
        // rows is closed there: the rows after it are the next ring (an island), begun
        // without a segment from the ring before.
        size_t ringStart = 0;
        bool newRing = false;
        for (size_t i = 0; i < group.size(); ++i) {
            const KofVertex &v = group[i];
            const Point3d p{v.x, v.y, v.z};
            if (newRing) {
                YgPolygonAddPInvisible(object, nullptr, &p);
                ringStart = i;
                newRing = false;
            } else if (boNumEqual(v.radius, 0)) {
                addP(object, nullptr, &p);
            } else {
                addArc(object, nullptr, &p, v.radius, 0);
            }
            const KofVertex &first = group[ringStart];
            newRing = polygon && i > ringStart + 2 && i + 1 < group.size() && v.x == first.x && v.y == first.y &&
                      v.z == first.z;
        }
        if (sub == 99 && !endName.empty()) {
            if (const KofVertex *end = findNamed(endName)) {
                const Point3d p{end->x, end->y, end->z};
                LiLineAddP(object, nullptr, &p);
            }
        }
        boCnvApplyXref(ctx, polygon ? kKindPolygon : kKindLine, object, work);
        vAttrSetHostField(polygon ? pViYFieldsGet(ctx->polygons) : pViLFieldsGet(ctx->lines),
                          object, "S_FCODE", groupCode.c_str());
        group.clear();
    }

    void controlRow(std::string_view line) {
        const int32_t sub = iSubCode(line);
        const std::string_view name = svGroupName(line);
        if (!group.empty() && keep) finishGroup(sub, name);
        if (sub == 91) {
            group.clear();
            rowsInGroup = 0;
            keep = false;
            inGroup = true;
            groupLine = lineNo;
            if (const KofVertex *start = name.empty() ? nullptr : findNamed(name)) {
                const KofVertex first = *start;  // named may not move under the copy
                vKofListAppend(group, {first.x, first.y, first.z}, first.code, first.name);
            }
        } else if (sub == 96 || sub == 99) {
            inGroup = false;
            keep = false;
        }
    }

    void radiusRow(std::string_view line) {
        if (iSubCode(line) != 141) return;
        double radius = 0;
        if (eSurveyNumber(svSurveyFrom(line, 9), &radius) != SurveyNum::kOk) {
            cnvLedger(ctx).count(kSurveyRowBadNumber, where(),
                                 where() + ": a radius that is missing or no number; the segment stays straight");
            radius = 0;
        }
        pendingRadius = radius;
    }

    void run(TextReader *reader) {
        SurveyLineTally tally(ctx);
        char buffer[kLineSize];
        std::string_view line;
        while (boSurveyReadRow(reader, buffer, kLineSize, &line, &ended)) {
            lineNo = iTextRdLineNo(reader) + (ended ? 0 : 1);
            if (!line.empty() && line[0] == '-') continue;
            int32_t type = 0;
            if (!boRowType(line, &type)) {
                if (!boSurveyIsBlank(line)) tally.notRow(lineNo);
                continue;
            }
            tally.row();
            switch (type) {
                case 5:
                    pointRow(line);
                    break;
                case 8:
                    radiusRow(line);
                    break;
                case 9:
                    controlRow(line);
                    break;
                default:
                    break;
            }
        }
        // A group that the file ends inside is kept as the line it was becoming.
        if (inGroup && keep && !group.empty()) {
            cnvLedger(ctx).note(strCnvMessage("the file ends inside the group begun at line %d, without its 09 99 "
                                              "or 09 96; it is kept as a line",
                                              groupLine));
            finishGroup(99, {});
        }
        tally.finish("KOF");
    }
};

}  // namespace

int boKofRead(ConverterContext *ctx) {
    if (!ctx || ctx->direction || !ctx->formatState) return 0;
    AttributeList *work = pAttrListNew(3);
    if (!work) return 0;
    const int result = cnvGuard(0, [&] {
        KofReadState *state = static_cast<KofReadState *>(ctx->formatState);
        CnvLedgerEntry entry(ctx, "KOF", state->path);
        KofReader reader(ctx, work);
        TextReader *in = state->in;
        switch (reader.collectNames(in)) {
            case KofReader::Pass::Done:
                break;
            case KofReader::Pass::Skipped:
                reader.keepAll = true;
                break;
            case KofReader::Pass::Failed:
                vCnvReportErrorF(ctx, "KOF: %s: could not go back to the start of the file to read it",
                                 state->path.c_str());
                return 0;
        }
        reader.run(in);
        return 1;
    });
    vAttrListFree(work);
    return result;
}

int boKofScanAttributes(ConverterContext *ctx, const char *path, int, const FormatRow *) {
    if (!ctx || !path) return 0;
    TextReader *reader = pTextRdOpen(path);
    if (!reader) return 0;
    char buffer[kLineSize];
    bool inGroup = false;
    std::string_view line;
    while (boTextRdViewLine(reader, buffer, kLineSize, &line)) {
        if (!line.empty() && line[0] == '-') continue;
        const int32_t code = iRowType(line);
        if (code == 9) {
            const int32_t sub = iSubCode(line);
            if (sub == 91) inGroup = true;
            if (sub == 99) inGroup = false;
        } else if (code == 5) {
            const KofPointRow row = kofParsePointRow(line);
            char name[kKofNameSize];  // the name columns hold 10 characters
            vSurveyCopy(name, kKofNameSize, row.name);
            char value[12];
            sNumIntToStrFast(value, sizeof value, iSurveyAtoi(row.code), nullptr);
            if (inGroup) {
                boValCatAdd(ctx->valueCatalogue, "S_FCODE", value, kKindLine);
                boValCatAdd(ctx->valueCatalogue, "S_OBJID", name, kKindLine);
            }
            boValCatAdd(ctx->valueCatalogue, "S_FCODE", value, kKindPoint);
            boValCatAdd(ctx->valueCatalogue, "S_OBJID", name, kKindPoint);
        }
    }
    vTextRdClose(reader);
    return 1;
}
