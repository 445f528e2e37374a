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

// The integer that starts the row (as iSurveyAtoi), its type; the usual " 05 " without
// the general scan.
int32_t iRowType(std::string_view line) {
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    if (line.size() >= 4 && line[0] == ' ' && digit(line[1]) && digit(line[2]) && line[3] == ' ')
        return (line[1] - '0') * 10 + (line[2] - '0');
    return iSurveyAtoi(line);
}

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

    void pointRow(std::string_view line) {
        vAttrListClear(work);
        const KofPointRow row = kofParsePointRow(line);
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
        for (const KofVertex &v : group) {
            const Point3d p{v.x, v.y, v.z};
            if (boNumEqual(v.radius, 0)) {
                addP(object, nullptr, &p);
            } else {
                addArc(object, nullptr, &p, v.radius, 0);
            }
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
            if (const KofVertex *start = name.empty() ? nullptr : findNamed(name)) {
                const KofVertex first = *start;  // named may not move under the copy
                vKofListAppend(group, {first.x, first.y, first.z}, first.code, first.name);
            }
        } else if (sub == 96 || sub == 99) {
            inGroup = false;
            keep = false;
        }
    }

    void run(TextReader *reader) {
        char buffer[kLineSize];
        std::string_view line;
        while (boTextRdViewLine(reader, buffer, kLineSize, &line)) {
            if (!line.empty() && line[0] == '-') continue;
            switch (iRowType(line)) {
                case 5:
                    pointRow(line);
                    break;
                case 8:
                    if (iSubCode(line) == 141) pendingRadius = dSurveyAtof(svSurveyFrom(line, 9));
                    break;
                case 9:
                    controlRow(line);
                    break;
                default:
                    break;
            }
        }
    }
};

}  // namespace

int boKofRead(ConverterContext *ctx) {
    if (!ctx || ctx->direction || !ctx->formatState) return 0;
    AttributeList *work = pAttrListNew(3);
    if (!work) return 0;
    const int result = cnvGuard(0, [&] {
        KofReader reader(ctx, work);
        TextReader *in = static_cast<TextReader *>(ctx->formatState);
        switch (reader.collectNames(in)) {
            case KofReader::Pass::Done:
                break;
            case KofReader::Pass::Skipped:
                reader.keepAll = true;
                break;
            case KofReader::Pass::Failed:
                vCnvReportErrorF(ctx, "KOF: could not go back to the start of the file to read it");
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
