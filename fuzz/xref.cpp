// X-ref table files: each input is a table file, read into a table with the expression
// engine, compiled, given its automatic rules, and applied in both directions to every
// kind of object: to the attributes that its own conditions name (so rules match and
// their operations run) and to a list of awkward values, with a host line and polygon
// for S_LENGTH and S_AREA.
#include "fuzz/reader_road.h"

#include <iterator>

#include "core/attrlist.h"
#include "platform/hv2gr/hv2gr.h"
#include "xref/expr.h"
#include "xref/xref.h"

namespace {

// A host line and a polygon of a few vertices, made once.
struct HostObjects {
    LiLines *lines = LiLinesCreate(0, 0);
    YgPolygons *polygons = YgPolygonsCreate(0, 0);
    LiLine *line = LiLinesCreate2dLine(lines, 1, "");
    LiLine *polygon = YgPolygonsCreate2dLine(polygons, 2, "");

    HostObjects() {
        const Point3d corners[] = {{0, 0, 0}, {30, 0, 0}, {30, 40, 0}, {0, 40, 0}};
        for (const Point3d &p : corners) {
            LiLineAddP(line, nullptr, &p);
            LiLineAddP(polygon, nullptr, &p);
        }
    }
};

void *hostObject(const HostObjects &host, int kind) {
    if (kind == kHv2grKindLine) return host.line;
    if (kind == kHv2grKindPolygon) return host.polygon;
    return nullptr;
}

// The attributes the table's own conditions name, with the values they test.
void fillFromConditions(const XrefTable *table, AttributeList *attrs) {
    vAttrListClear(attrs);
    for (const XrefRule *rule = pXrefTableFirstRule(table); rule; rule = pXrefRuleNext(rule)) {
        for (auto *c = static_cast<const XrefCondition *>(rule->conditions.head); c; c = c->next)
            boAttrListAdd(attrs, c->name, c->value, 1);
    }
}

void fillAwkward(AttributeList *attrs) {
    static const char *const pairs[][2] = {
        {"S_FCODE", "VEG"}, {"A", "4"},     {"B", "x"},     {"C", "1e308"},       {"CODE", "1;2;;3;"},
        {"ID", "12345678"}, {"K1", "-1"},   {"R", "nan"},   {"S_LENGTH", "%A%"},  {"X", "=1/0"},
        {"", ""},           {"%", "%%"},    {"D", "\xe6\xf8\xe5"}};
    vAttrListClear(attrs);
    for (const auto &pair : pairs) boAttrListAdd(attrs, pair[0], pair[1], 1);
}

void applyAll(XrefTable *table, const HostObjects &host, AttributeList *attrs, AttributeList *work) {
    for (int kind = 0; kind <= 5; ++kind) {
        for (int importing = 0; importing <= 1; ++importing) {
            vAttrListCopy(work, attrs);
            char distribution[64];
            iXrefApplyRulesDistribute(table, kind, hostObject(host, kind), work, importing, distribution,
                                      sizeof distribution);
            vXrefApplySplitRecords(table, work, kind);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const fuzz::RunDir dir("xref");
    static const HostObjects host;
    static AttributeList *const attrs = pAttrListNew(16);
    static AttributeList *const work = pAttrListNew(16);
    const std::string path = dir.path("in.xrt");
    fuzz::spill(path, data, size);
    XrefTable *table = pXrefTableNew();
    table->engine = pExprEngineNew();
    iXrefTableRead(table, path.c_str());
    vXrefTableCompile(table, 1);
    iXrefAddAutoRules(table);
    fillFromConditions(table, attrs);
    applyAll(table, host, attrs, work);
    fillAwkward(attrs);
    applyAll(table, host, attrs, work);
    vXrefTableFree(table);
    return 0;
}
