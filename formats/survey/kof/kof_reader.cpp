// KOF file -> host points, 3D lines and 3D polygons, and the scan of its codes.
#include <string>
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

// The integer that starts in column 5: the sub-code of 08 and 09 rows.
int32_t iSubCode(std::string_view line) {
    return iSurveyAtoi(svSurveyFrom(line, 5));
}

struct KofReader {
    KofReader(ConverterContext *context, AttributeList *list) : ctx(context), work(list) {}

    ConverterContext *ctx;
    AttributeList *work;
    KofVertexList group;
    KofVertexList named;
    // The first entry of named by name: a group start or end finds its point without a
    // walk over every point read before (a file of many groups would take quadratic time).
    std::unordered_map<std::string, size_t> namedIndex;
    double pendingRadius = 0;
    bool inGroup = false;
    bool keep = false;
    int rowsInGroup = 0;
    std::string groupCode;
    int32_t objectNo = 0;

    void pointRow(std::string_view line) {
        vAttrListClear(work);
        const KofPointRow row = kofParsePointRow(line);
        const std::string code(row.code.substr(0, kKofCodeSize - 1));
        const std::string name(row.name);
        const Point3d p{row.east, row.north, row.height};
        if (inGroup) {
            if (rowsInGroup == 0) {
                groupCode = code;
                keep = boCnvFilterAcceptsValue(ctx, kKindLine, "S_FCODE", code.c_str()) != 0;
            }
            if (keep) {
                vKofListAppend(group, p, code.c_str(), name.c_str());
                if (!boNumEqual(pendingRadius, 0)) group.back().radius = pendingRadius;
            }
            ++rowsInGroup;
        }
        pendingRadius = 0;
        if (!name.empty()) {
            vKofListAppend(named, p, code.c_str(), name.c_str());
            namedIndex.emplace(named.back().name, named.size() - 1);
        }
        boAttrListAdd(work, "S_FCODE", code.c_str(), 1);
        boAttrListAdd(work, "S_OBJID", name.c_str(), 1);
        if (boCnvIsObjectSelected(ctx, kKindPoint, work)) {
            PoPoint *point = PoPointsCreatePoint(ctx->points, objectNo++, p.x, p.y, p.z, "", "");
            boCnvApplyXref(ctx, kKindPoint, point, work);
            vAttrListToHostFields(pViPFieldsGet(ctx->points), point, work);
        }
    }

    // The first named point of that name (as pKofListFind over named); null when none.
    const KofVertex *findNamed(std::string_view name) const {
        const auto it = namedIndex.find(std::string(name));
        return it == namedIndex.end() ? nullptr : &named[it->second];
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
        std::string_view name;
        // Blanks around the name are no part of it: 05 rows trim theirs too.
        if (line.size() >= 7) name = svSurveyTrim(svSurveyFrom(line, 8).substr(0, kGroupNameMax), " \t");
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
        while (boTextRdGetLine(reader, buffer, kLineSize)) {
            const std::string_view line(buffer);
            if (!line.empty() && line[0] == '-') continue;
            switch (iSurveyAtoi(line)) {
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
        reader.run(static_cast<TextReader *>(ctx->formatState));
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
    while (boTextRdGetLine(reader, buffer, kLineSize)) {
        const std::string_view line(buffer);
        if (!line.empty() && line[0] == '-') continue;
        const int32_t code = iSurveyAtoi(line);
        if (code == 9) {
            const int32_t sub = iSubCode(line);
            if (sub == 91) inGroup = true;
            if (sub == 99) inGroup = false;
        } else if (code == 5) {
            const KofPointRow row = kofParsePointRow(line);
            const std::string name(row.name);
            const std::string value = sNumIntToStr(iSurveyAtoi(row.code));
            if (inGroup) {
                boValCatAdd(ctx->valueCatalogue, "S_FCODE", value.c_str(), kKindLine);
                boValCatAdd(ctx->valueCatalogue, "S_OBJID", name.c_str(), kKindLine);
            }
            boValCatAdd(ctx->valueCatalogue, "S_FCODE", value.c_str(), kKindPoint);
            boValCatAdd(ctx->valueCatalogue, "S_OBJID", name.c_str(), kKindPoint);
        }
    }
    vTextRdClose(reader);
    return 1;
}
