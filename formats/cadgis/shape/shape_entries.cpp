// Shape format entries: one file set read into host points, lines or polygons; host
// polygons, lines, points and texts written as one file set each, named after the
// chosen file with a suffix per kind.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <string>
#include <unordered_map>
#include <vector>

#include <fmt/format.h>

#include "base/codepage.h"
#include "base/msg.h"
#include "base/str.h"
#include "base/ui/msgbox.h"
#include "core/attrlist.h"
#include "core/filter.h"
#include "core/guard.h"
#include "core/ledger.h"
#include "core/roads.h"
#include "formats/cadgis/common/columns.h"
#include "formats/cadgis/common/read_notes.h"
#include "formats/cadgis/shape/shape.h"
#include "platform/hlvlib/hlvlib.h"

namespace {

constexpr const char *kCosysKey = "SHAPE_COSYS_WKT";
constexpr int kSuffixSize = 50;  // 49 characters
constexpr int kFcodeSize = 15;   // 14 characters
constexpr int kZfieldSize = 30;  // 29 characters
// Our tables hold Windows-1252 text; the .cpg says so to readers that would otherwise
// take the language driver's 0x57 for ISO-8859-1 and lose the characters of 80-9F.
constexpr const char *kAnsiCodePage = "1252";

// Kinds of the written sets, in writing order.
enum SetKind { kSetPolygons, kSetLines, kSetPoints, kSetTexts, kSetKinds };

// What a write leaves out or writes otherwise than it was.
constexpr CnvLossKind kNoPoints{"line without points not written", "lines without points not written", kKindLine};
constexpr CnvLossKind kFewPoints{"polygon of two points or fewer not written", "polygons of two points or fewer not written",
                                 kKindPolygon};
constexpr CnvLossKind kNotFinite[kSetKinds] = {
    {"polygon with a coordinate that is no finite number not written",
     "polygons with a coordinate that is no finite number not written", kKindPolygon},
    {"line with a coordinate that is no finite number not written",
     "lines with a coordinate that is no finite number not written", kKindLine},
    {"point with a coordinate that is no finite number not written",
     "points with a coordinate that is no finite number not written", kKindPoint},
    {"text with a coordinate that is no finite number not written",
     "texts with a coordinate that is no finite number not written", kKindText},
};
constexpr CnvLossKind kHeightsLeft{"object written without its heights (the sets are 2D: setting use3d writes them)",
                                   "objects written without their heights (the sets are 2D: setting use3d writes them)"};

struct ShapeExportState {
    char path[kCnvPathSize] = {};
    char suffix[kSetKinds][kSuffixSize] = {};
    char fcode[kSetKinds][kFcodeSize] = {};
    int use3d = 0;
    int useRadius = 1;
    int useZAttrib = 0;
    int fcodeNumeric = 1;
    int autoNumeric = 0;
};

// The private state of an open file: the export settings, or the open file set.
struct ShapeState {
    std::unique_ptr<ShapeExportState> exporting;
    ShapeFileReader *reader = nullptr;
};

ShapeState *stateOf(ConverterContext *ctx) {
    return static_cast<ShapeState *>(ctx->formatState);
}

void toLog(void *user, const char *text) {
    vCnvLog(static_cast<ConverterContext *>(user), text);
}

bool equalNoCase(const char *a, const char *b) {
    for (; *a && *b; ++a, ++b)
        if (cCpAnsiToLower(static_cast<unsigned char>(*a)) != cCpAnsiToLower(static_cast<unsigned char>(*b)))
            return false;
    return *a == *b;
}

// A number of the text (leading blanks skipped); false when it holds none.
bool parseNumber(const char *text, double *value) {
    while (*text == ' ' || *text == '\t') ++text;
    if (*text == '+') ++text;
    const char *end = text + std::strlen(text);
    const auto [stop, ec] = std::from_chars(text, end, *value);
    return ec == std::errc() && stop != text && std::isfinite(*value);
}

// ---- Settings ---------------------------------------------------------------------------

void readExportSettings(ConverterContext *ctx, ShapeExportState &s) {
    static const char *const suffixKeys[kSetKinds] = {"polys_pfx", "lines_pfx", "points_pfx", "texts_pfx"};
    static const char *const suffixDefaults[kSetKinds] = {"_poly", "_line", "_point", "_text"};
    static const char *const fcodeKeys[kSetKinds] = {"polys_fcode", "lines_fcode", "points_fcode", "texts_fcode"};
    Inif *ini = pHlvInifOpen(ctx->settingsIniPath, 0);
    const bool section = ini && boHlvInifSetSection(ini, "Cnv_Shape");
    const auto getInt = [&](const char *key, int def) { return section ? iHlvInifGetInt(ini, key, def) : def; };
    s.use3d = getInt("use3d", 0);
    s.useRadius = getInt("useradius", 1);
    s.useZAttrib = getInt("useZ_attrib", 0);
    s.fcodeNumeric = getInt("fcode_numeric", 1);
    s.autoNumeric = getInt("autonumeric", 0);
    for (int k = 0; k < kSetKinds; ++k) {
        sStrCopyN(s.suffix[k], suffixDefaults[k], kSuffixSize);
        sStrCopyN(s.fcode[k], "S_FCODE", kFcodeSize);
        if (!section) continue;
        boHlvInifGetEntry(ini, suffixKeys[k], suffixDefaults[k], s.suffix[k], kSuffixSize);
        boHlvInifGetEntry(ini, fcodeKeys[k], "S_FCODE", s.fcode[k], kFcodeSize);
        if (!s.fcode[k][0]) sStrCopyN(s.fcode[k], "S_FCODE", kFcodeSize);
    }
    vHlvInifClose(ini);
}

struct ImportSettings {
    int useZField = 0;
    int ignoreCodePage = 0;
    char zfield[kZfieldSize] = {};
};

ImportSettings readImportSettings(ConverterContext *ctx) {
    ImportSettings s;
    if (Inif *ini = pHlvInifOpen(ctx->settingsIniPath, 0)) {
        if (boHlvInifSetSection(ini, "Cnv_Shape_Import")) {
            s.useZField = iHlvInifGetInt(ini, "usezfield", 0);
            s.ignoreCodePage = iHlvInifGetInt(ini, "ignorecodepage", 0);
            boHlvInifGetEntry(ini, "zfield", "", s.zfield, kZfieldSize);
        }
        vHlvInifClose(ini);
    }
    return s;
}

// ---- Reading ------------------------------------------------------------------------------

// The object kind of a shape type: points and multipoints 1, lines 0, polygons 3.
int kindOf(int shapeType) {
    switch (shapeType) {
    case kShapePolyline:
        return kKindLine;
    case kShapePolygon:
        return kKindPolygon;
    default:
        return kKindPoint;
    }
}

// What the reader met and the ledger does not hold yet: texts it could not convert. A
// set without records is an empty input, which says nothing.
void reportNotes(CnvLedger &notes, const ShapeFileReader *r) {
    vCadgisNoteCodePage(notes, r->unknownCodePage, r->convert ? r->codePage.lost() : 0);
}

int readRecords(ConverterContext *ctx, ShapeFileReader *r, AttributeList *list) {
    CnvLedgerEntry entry(ctx, "Shape", r->path);
    vShapeFileSetLedger(r, &entry.ledger());
    struct Unset {
        ShapeFileReader *r;
        ~Unset() { vShapeFileSetLedger(r, nullptr); }
    } unset{r};
    const ImportSettings settings = readImportSettings(ctx);
    vShapeFileSetIgnoreCodePage(r, settings.ignoreCodePage);
    const int type = iShapeFileType(r);
    if (type == kShapeMultiPoint) {
        iMsgError(sHlvPoGetText("Shape type MULTIPOINT not supported"));
        return 0;
    }
    const int kind = kindOf(type);
    const int fields = iShapeFileFieldCount(r);
    // The height attribute: the field named by zfield (dBASE names ignore case).
    int zIndex = -1;
    if (settings.useZField && settings.zfield[0]) {
        for (int i = 0; i < fields && zIndex < 0; ++i)
            if (equalNoCase(sShapeFileFieldName(r, i), settings.zfield)) zIndex = i;
    }
    const bool hasZ = boShapeFileHasZ(r);
    // Whether each field is set on the host's objects: the table's fields are the same
    // for every record.
    std::vector<int> wanted(static_cast<size_t>(fields));
    for (int i = 0; i < fields; ++i) wanted[static_cast<size_t>(i)] = boCnvIsAttrWanted(ctx, kind, sShapeFileFieldName(r, i));
    int pointNo = 0;
    while (iShapeFileReadRecord(r)) {
        vAttrListClear(list);
        for (int i = 0; i < fields; ++i)
            boAttrListAdd(list, sShapeFileFieldName(r, i), sShapeFileFieldValue(r, i), wanted[static_cast<size_t>(i)]);
        if (!boCnvIsObjectSelected(ctx, kind, list)) continue;
        // A blank number field holds no value: it sets no height.
        double height = 0;
        const bool haveHeight = zIndex >= 0 && !boShapeFileFieldIsBlankNumber(r, zIndex) &&
                                parseNumber(sShapeFileFieldValue(r, zIndex), &height);
        void *object = nullptr;
        ViFields *table = nullptr;
        // The height goes on after the geometry: the 2D fill would clear it.
        if (kind == kKindPoint) {
            PoPoint *point = PoPointsCreatePoint(ctx->points, ++pointNo, 0, 0, 0, "", "");
            boShapeFileFillPoint(r, point);
            if (haveHeight && !hasZ) vPoPointSetZ(point, height);
            object = point;
            table = pViPFieldsGet(ctx->points);
        } else if (kind == kKindLine) {
            LiLine *line = hasZ ? LiLinesCreate3dLine(ctx->lines, 0, "") : LiLinesCreate2dLine(ctx->lines, 0, "");
            boShapeFileFillLine(r, line);
            if (haveHeight) {
                if (hasZ) vLiLineSetAs2d(line);
                vLiLineSetHeight(line, height);
            }
            object = line;
            table = pViLFieldsGet(ctx->lines);
        } else {
            YgPolygon *polygon =
                hasZ ? YgPolygonsCreate3dLine(ctx->polygons, 0, "") : YgPolygonsCreate2dLine(ctx->polygons, 0, "");
            boShapeFileFillPolygon(r, polygon);
            if (haveHeight) {
                if (hasZ) vYgPolygonSetAs2d(polygon);
                vYgPolygonSetHeight(polygon, height);
            }
            object = polygon;
            table = pViYFieldsGet(ctx->polygons);
        }
        boCnvApplyXref(ctx, kind, object, list);
        vAttrListToHostFields(table, object, list);
        vCnvCallTick(ctx);
    }
    reportNotes(entry.ledger(), r);
    return 1;
}

// ---- Writing: field statistics ---------------------------------------------------------------

enum ValueClass {
    kClassNone = kCadgisClassNone,
    kClassText = kCadgisClassText,
    kClassInteger = kCadgisClassInteger,
    kClassDecimal = kCadgisClassDecimal
};

// One collected attribute of an export pass.
struct ShapeFieldStat {
    std::string name;
    size_t longest = 0;
    int valueClass = kClassNone;
    int decimals = 0;
    size_t integerWidth = 0;  // sign and integer digits of the widest number printed
    bool allIntegers = true;  // every value an integer or empty
    int index = -1;           // the table's field, -1 when it has none
};

// The class of a value: blanks, an optional "-", digits with at most one ".", blanks.
int iShapeValueClass(const char *value, int *decimals, size_t *integerWidth) {
    const CadgisNumberText n = cadgisNumberText(value);
    if (!n.number || n.sign == '+') return kClassText;
    *decimals = n.decimals;
    // ".5" prints as "0.5": the integer part takes at least one digit.
    *integerWidth = static_cast<size_t>(std::max(n.integerDigits, 1) + (n.sign == '-' ? 1 : 0));
    return n.point ? kClassDecimal : kClassInteger;
}

class FieldSet {
public:
    explicit FieldSet(bool autoNumeric) : autoNumeric_(autoNumeric) {}

    void add(const char *name, const char *value, size_t item) {
        size_t at = position(name, item);
        if (at == stats_.size()) {
            byName_.emplace(name, at);
            stats_.push_back(ShapeFieldStat{name});
        }
        ShapeFieldStat &s = stats_[at];
        s.longest = std::max(s.longest, std::strlen(value));
        if (strShapeIntegerDigits(value).empty() && value[std::strspn(value, " ")]) s.allIntegers = false;
        int cls = kClassText;
        int decimals = 0;
        size_t integerWidth = 0;
        if (autoNumeric_) cls = iShapeValueClass(value, &decimals, &integerWidth);
        s.valueClass = iCadgisMergeClass(s.valueClass, cls);
        s.decimals = std::max(s.decimals, decimals);
        s.integerWidth = std::max(s.integerWidth, integerWidth);
    }

    std::vector<ShapeFieldStat> &stats() { return stats_; }
    // The field of the name the item at place item of an object's list has. The host
    // hands every object's attributes in the same order, so the field found for each
    // place is tried first (names are unique here: a match is the field).
    size_t position(const char *name, size_t item = kNoItem) const {
        if (item < lastAt_.size() && lastAt_[item] < stats_.size() && stats_[lastAt_[item]].name == name)
            return lastAt_[item];
        const auto it = byName_.find(name);
        const size_t at = it == byName_.end() ? stats_.size() : it->second;
        if (item != kNoItem && item < kCachedItems) {
            if (item >= lastAt_.size()) lastAt_.resize(item + 1, stats_.size());
            lastAt_[item] = at;
        }
        return at;
    }
    static constexpr size_t kNoItem = ~size_t{0};

private:
    // Places of a list whose field is remembered: a list of more items than any table
    // holds fields looks the rest up.
    static constexpr size_t kCachedItems = kShapeMaxFields;
    bool autoNumeric_;
    std::vector<ShapeFieldStat> stats_;
    std::unordered_map<std::string, size_t> byName_;
    mutable std::vector<size_t> lastAt_;
};

// ---- Writing: one file set ------------------------------------------------------------------

// The host objects of one collection, whatever its kind.
struct SetSource {
    SetKind set;
    int kind;
    int shapeType;
    void *collection;
    int count;
};

void *firstOf(const SetSource &s) {
    switch (s.set) {
    case kSetPolygons:
        return YgPolygonsGetFirst(static_cast<YgPolygons *>(s.collection));
    case kSetLines:
        return LiLinesGetFirst(static_cast<LiLines *>(s.collection));
    case kSetPoints:
        return PoPointsGetFirst(static_cast<PoPoints *>(s.collection));
    default:
        return TeTextsGetFirst(static_cast<TeTexts *>(s.collection));
    }
}

void *nextOf(const SetSource &s, void *object) {
    switch (s.set) {
    case kSetPolygons:
        return YgPolygonsGetNext(static_cast<YgPolygons *>(s.collection), static_cast<YgPolygon *>(object));
    case kSetLines:
        return LiLinesGetNext(static_cast<LiLines *>(s.collection), static_cast<LiLine *>(object));
    case kSetPoints:
        return PoPointsGetNext(static_cast<PoPoints *>(s.collection), static_cast<PoPoint *>(object));
    default:
        return TeTextsGetNext(static_cast<TeTexts *>(s.collection), static_cast<TeText *>(object));
    }
}

// The host's write-attribute callback of the kind: the context's current list emptied
// and filled, then passed through the X-ref table. 0 leaves the object out.
int askAttributes(ConverterContext *ctx, const SetSource &s, void *object) {
    AttributeList *list = ctx->objectAttrs;
    vAttrListClear(list);
    int keep = 0;
    switch (s.set) {
    case kSetPolygons:
        keep = iCnvCallWritePolygonAttr(ctx, static_cast<YgPolygons *>(s.collection), static_cast<YgPolygon *>(object));
        break;
    case kSetLines:
        keep = iCnvCallWriteLineAttr(ctx, static_cast<LiLines *>(s.collection), static_cast<LiLine *>(object));
        break;
    case kSetPoints:
        keep = iCnvCallWritePointAttr(ctx, static_cast<PoPoints *>(s.collection), static_cast<PoPoint *>(object));
        break;
    default:
        keep = iCnvCallWriteTextAttr(ctx, static_cast<TeTexts *>(s.collection), static_cast<TeText *>(object));
        break;
    }
    if (!keep) return 0;
    boCnvApplyXref(ctx, s.kind, object, list);
    // A polygon's S_AREA is its area, positive whatever the ring's turning.
    if (s.set == kSetPolygons) {
        const int at = iAttrListIndexOf(list, "S_AREA");
        if (at >= 0)
            boAttrListSetValue(list, fmt::format("{:f}", std::fabs(dYgPolygonArea(static_cast<YgPolygon *>(object), nullptr))).c_str(),
                               at);
    }
    return 1;
}

// The z written as HEIGHT: the object's single height, else the first vertex's z of a
// 3D object; a point's or text's z. False when there is none.
bool heightOf(const SetSource &s, void *object, double *z) {
    Point3d p{};
    switch (s.set) {
    case kSetPolygons:
    case kSetLines: {
        const auto *line = static_cast<LiLine *>(object);
        if (boLiLineGetHeight(line, z)) return true;
        LiElm *first = LiElmGetFirst(line);
        if (!boLiLineIs3d(line) || !first) return false;
        vLiElmGetP(line, first, &p);
        break;
    }
    case kSetPoints:
        p = *pPoPointGetP(static_cast<PoPoint *>(object));
        break;
    default:
        p = *pTeTextGetP(static_cast<TeText *>(object));
        break;
    }
    *z = p.z;
    return std::isfinite(p.z) && p.z > kHv2grHeightLimit;
}

// Whole degrees of a rotation, truncated toward zero; false when the rotation is no
// number. A turn too large for any field is kept at a size the writer can mark as not
// fitting.
bool rotationDegrees(double radians, int64_t *degrees) {
    if (!std::isfinite(radians)) return false;
    *degrees = static_cast<int64_t>(std::clamp(std::trunc(radians * 180.0 / std::numbers::pi), -1e15, 1e15));
    return true;
}

class SetWriter {
public:
    SetWriter(ConverterContext *ctx, const ShapeExportState &st, const SetSource &src, const std::string &wkt)
        : ctx_(ctx), st_(st), src_(src), wkt_(wkt), fields_(st.autoNumeric != 0) {}
    ~SetWriter() {
        if (w_) boShapeFileClose(w_);
    }

    // 1 when the set was written whole; 0 when it could not be written (the write ends)
    // or held what the file cannot (it is written without that).
    int write(const char *path, bool *fatal) {
        std::string why;
        w_ = pShapeFileCreate(path, src_.shapeType, st_.use3d, &why);
        if (!w_) {
            if (!why.empty()) vCnvReportErrorF(ctx_, "Shape: %s", why.c_str());
            *fatal = true;
            return 0;
        }
        boShapeFileWritePrj(w_, wkt_.c_str());
        boShapeFileWriteCpg(w_, kAnsiCodePage);
        if (ctx_->logOn) vShapeFileSetMsgCallback(w_, toLog, ctx_);
        if (src_.set == kSetPolygons || src_.set == kSetLines) vShapeFileSetStraighten(w_, 1);
        CnvLedger &ledger = cnvLedger(ctx_);
        w_->ledger = &ledger;
        collect();
        define();
        int result = 1;
        for (void *o = firstOf(src_); o && w_->error.empty(); o = nextOf(src_, o)) {
            vCnvCallTick(ctx_);
            if (!askAttributes(ctx_, src_, o)) continue;
            put(o);
            if (writeObject(o)) {
                ledger.written(src_.kind);
                if (!st_.use3d && heightsLeft(o)) ledger.count(kHeightsLeft, {});
                continue;
            }
            switch (w_->lastSkip) {
            case ShapeSkip::NoPoints:
                ledger.count(kNoPoints, {});
                break;
            case ShapeSkip::FewPoints:
                ledger.count(kFewPoints, {});
                break;
            case ShapeSkip::NotFinite:
                // The set is not written whole: the write fails.
                ledger.count(kNotFinite[src_.set], {});
                result = 0;
                break;
            default:
                break;
            }
        }
        if (lost_) result = 0;
        ShapeFileWriter *w = w_;
        w_ = nullptr;
        if (!boShapeFileClose(w, &why)) {
            vCnvReportErrorF(ctx_, "Shape: %s", why.c_str());
            *fatal = true;
            return 0;
        }
        return result;
    }

private:
    // The field pass.
    void collect() {
        // The host is asked again when the records are written, where the ledger counts
        // what it declines.
        long declined = 0;
        struct Undecline {
            ConverterContext *ctx;
            int kind;
            const long &n;
            ~Undecline() { cnvLedger(ctx).undecline(kind, n); }
        } undecline{ctx_, src_.kind, declined};
        for (void *o = firstOf(src_); o; o = nextOf(src_, o)) {
            if (src_.set == kSetTexts) textWidth_ = std::max(textWidth_, std::strlen(sTeTextGetLabel(static_cast<TeText *>(o))));
            if (!askAttributes(ctx_, src_, o)) {
                ++declined;
                continue;
            }
            const AttributeList *list = ctx_->objectAttrs;
            for (int i = 0; i < iAttrListCount(list); ++i)
                fields_.add(sAttrListGetName(list, i), sAttrListGetValue(list, i), static_cast<size_t>(i));
        }
    }

    int addField(const std::string &shown, char type, size_t width, int decimals) {
        // Longer values are cut when they are written, and counted there.
        if (width > static_cast<size_t>(kShapeMaxWidth)) {
            if (type == 'N') type = 'C';
            decimals = 0;
        }
        const int index = iShapeFileAddField(w_, shown.c_str(), type, static_cast<int>(std::max<size_t>(width, 1)), decimals);
        if (index < 0) {
            cnvLedger(ctx_).note(strCnvMessage("attribute %s is not written: a table holds at most %d fields of 65534 bytes",
                                               shown.c_str(), kShapeMaxFields));
            lost_ = true;
        }
        return index;
    }

    const char *fcodeName() const { return st_.fcode[src_.set]; }

    // The field definition, in the order of first appearance.
    void define() {
        for (ShapeFieldStat &s : fields_.stats()) {
            const std::string shown = s.name == "S_FCODE" ? fcodeName() : s.name;
            if (!st_.autoNumeric) {
                // A feature code that is no integer keeps its text rather than become 0.
                const bool numeric = s.name == "S_FCODE" && st_.fcodeNumeric && s.allIntegers;
                s.valueClass = numeric ? kClassInteger : kClassText;
                s.index = addField(shown, numeric ? 'N' : 'C', s.longest, 0);
                continue;
            }
            switch (s.valueClass) {
            case kClassInteger:
                s.index = addField(shown, 'N', s.longest, 0);
                break;
            case kClassDecimal:
                s.index = addField(shown, 'N', std::max(s.longest, s.integerWidth + 1 + static_cast<size_t>(s.decimals)),
                                   s.decimals);
                break;
            default:
                s.index = addField(shown, 'C', s.longest, 0);
                break;
            }
        }
        if (st_.useZAttrib) heightField_ = addField("HEIGHT", 'N', 12, 3);
        if (src_.set == kSetTexts) {
            textField_ = addField("TXT", 'C', textWidth_, 0);
            rotField_ = addField("ROT", 'N', 4, 0);
        }
    }

    void putStat(const ShapeFieldStat &s, const char *value) {
        if (s.index < 0) return;
        switch (s.valueClass) {
        case kClassInteger:
            boShapeFileSetIntTextAt(w_, s.index, value);
            break;
        case kClassDecimal: {
            double v = 0;
            if (parseNumber(value, &v)) boShapeFileSetDoubleAt(w_, s.index, v);
            break;
        }
        default:
            boShapeFileSetTextAt(w_, s.index, value);
            break;
        }
    }

    void put(void *object) {
        const AttributeList *list = ctx_->objectAttrs;
        if (st_.autoNumeric) {
            // Each field takes the first item of its name.
            std::vector<int> &first = first_;
            first.assign(fields_.stats().size(), -1);
            for (int i = 0; i < iAttrListCount(list); ++i) {
                const size_t at = fields_.position(sAttrListGetName(list, i), static_cast<size_t>(i));
                if (at < first.size() && first[at] < 0) first[at] = i;
            }
            for (size_t k = 0; k < first.size(); ++k)
                if (first[k] >= 0) putStat(fields_.stats()[k], sAttrListGetValue(list, first[k]));
        } else {
            for (int i = 0; i < iAttrListCount(list); ++i) {
                const size_t at = fields_.position(sAttrListGetName(list, i), static_cast<size_t>(i));
                if (at < fields_.stats().size()) putStat(fields_.stats()[at], sAttrListGetValue(list, i));
            }
        }
        if (src_.set == kSetTexts) {
            auto *text = static_cast<TeText *>(object);
            boShapeFileSetTextAt(w_, textField_, sTeTextGetLabel(text));
            int64_t degrees = 0;
            if (rotationDegrees(dTeTextGetRotation(text), &degrees)) boShapeFileSetIntAt(w_, rotField_, degrees);
        }
        double z = 0;
        if (st_.useZAttrib && heightOf(src_, object, &z)) boShapeFileSetDoubleAt(w_, heightField_, z);
    }

    // Whether a 2D set leaves out heights the object has: a point's or text's z, a line's
    // or polygon's single height or vertex heights. Where a HEIGHT field is written it
    // keeps a point's, a text's and a single height.
    bool heightsLeft(void *object) const {
        double z = 0;
        if (src_.set == kSetPoints || src_.set == kSetTexts) return !st_.useZAttrib && heightOf(src_, object, &z);
        const auto *line = static_cast<LiLine *>(object);
        if (boLiLineGetHeight(line, &z)) return !st_.useZAttrib;
        if (!boLiLineIs3d(line)) return false;
        for (LiElm *e = LiElmGetFirst(line); e; e = LiElmGetNext(line, e)) {
            Point3d p{};
            vLiElmGetP(line, e, &p);
            if (std::isfinite(p.z) && p.z > kHv2grHeightLimit) return true;
        }
        return false;
    }

    // 1 when the object's record was written.
    int writeObject(void *object) {
        switch (src_.set) {
        case kSetPolygons:
            return boShapeFileWritePolygon(w_, static_cast<YgPolygon *>(object));
        case kSetLines:
            return boShapeFileWriteLine(w_, static_cast<LiLine *>(object));
        case kSetPoints:
            return boShapeFileWritePoint(w_, pPoPointGetP(static_cast<PoPoint *>(object)));
        default:
            return boShapeFileWritePoint(w_, pTeTextGetP(static_cast<TeText *>(object)));
        }
    }

    ConverterContext *ctx_;
    const ShapeExportState &st_;
    const SetSource &src_;
    const std::string &wkt_;
    FieldSet fields_;
    std::vector<int> first_;  // put's first item of each field, kept for its memory
    ShapeFileWriter *w_ = nullptr;
    size_t textWidth_ = 0;
    int heightField_ = -1;
    int textField_ = -1;
    int rotField_ = -1;
    bool lost_ = false;
};

int writeSets(ConverterContext *ctx, ShapeExportState &st, LiLines *lines, PoPoints *points, TeTexts *texts,
              YgPolygons *polygons) {
    const std::string wkt = sCnvGetEnvValue(ctx, kCosysKey);
    const SetSource all[kSetKinds] = {
        {kSetPolygons, kKindPolygon, kShapePolygon, polygons, iYgPolygonsGetCount(polygons)},
        {kSetLines, kKindLine, kShapePolyline, lines, iLiLinesGetCount(lines)},
        {kSetPoints, kKindPoint, kShapePoint, points, iPoPointsGetCount(points)},
        {kSetTexts, kKindText, kShapePoint, texts, iTeTextsGetCount(texts)},
    };
    // Every set's name is settled before anything is written: a name that does not fit,
    // a suffix that leads elsewhere, or two kinds sharing one set fail the write whole.
    char paths[kSetKinds][kPathSize] = {};
    for (const SetSource &s : all) {
        if (!s.collection || s.count <= 0) continue;
        const char *suffix = st.suffix[s.set];
        if (std::strchr(suffix, '/') || std::strchr(suffix, '\\')) {
            vCnvReportErrorF(ctx, "Shape: the file-name suffix '%s' holds a path separator", suffix);
            return 0;
        }
        if (!boShapeBuildPath(st.path, suffix, paths[s.set], kPathSize)) {
            vCnvReportErrorF(ctx, "Shape: the name of the file set %s with suffix %s is too long", st.path, suffix);
            return 0;
        }
        for (int k = 0; k < s.set; ++k) {
            if (paths[k][0] && iStrCmpNoCase(paths[k], paths[s.set]) == 0) {
                vCnvReportErrorF(ctx, "Shape: two kinds of objects would be written to %s", paths[k]);
                return 0;
            }
        }
    }
    int result = 1;
    for (const SetSource &s : all) {
        if (!paths[s.set][0]) continue;
        bool fatal = false;
        SetWriter set(ctx, st, s, wkt);
        if (!set.write(paths[s.set], &fatal)) result = 0;
        if (fatal) return 0;
    }
    return result;
}

}  // namespace

int boShapeBuildPath(const char *path, const char *suffix, char *out, int size) {
    if (!out || size <= 0) return 0;
    out[0] = '\0';
    if (!path) return 0;
    char dir[kPathSize];
    char title[kPathSize];
    sPathDirN(path, dir, kPathSize);
    sPathTitleN(path, title, kPathSize);
    std::string built = dir;
    if (!built.empty() && !boPathIsSep(built.back()) && built.back() != ':') built += '/';
    built += title;
    built += suffix ? suffix : "";
    built += ".shp";
    if (built.size() > static_cast<size_t>(size - 1)) return 0;
    sStrCopyN(out, built.c_str(), size);
    return 1;
}

int boShapeOpen(ConverterContext *ctx, const char *path, const char *, int) {
    if (!ctx || !path) return 0;
    return cnvGuard(0, [&] {
        auto state = std::make_unique<ShapeState>();
        if (ctx->direction) {
            state->exporting = std::make_unique<ShapeExportState>();
            sStrCopyN(state->exporting->path, path, kCnvPathSize);
            readExportSettings(ctx, *state->exporting);
            ctx->formatState = state.release();
            return 1;
        }
        std::string why;
        ShapeFileReader *r = pShapeFileOpen(path, &why);
        if (!r) {
            vCnvReportErrorF(ctx, "Shape: %s: %s", path, why.c_str());
            return 0;
        }
        vShapeFileSetMsgSink(r, toLog, ctx);
        // Without a .prj the key is emptied, so that an earlier file's text does not go
        // out with this data.
        const char *prj = sShapeFilePrjText(r);
        vCnvSetEnvValue(ctx, kCosysKey, prj);
        vCnvLog(ctx, sHlvPoGetText(*prj ? "Shape: PRJ file found" : "Shape file has no PRJ file"));
        const int type = iShapeFileType(r);
        if (!boCnvIsKindUsed(ctx, kindOf(type))) {
            static const char *const messages[] = {
                "ERROR: Shape-type is point, which is disabled in filter !",
                "ERROR: Shape-type is polyline, which is disabled in filter !",
                "ERROR: Shape-type is polygon, which is disabled in filter !",
                "ERROR: Shape-type is mulitpoint, which is disabled in filter !",
            };
            const int m = type == kShapePoint ? 0 : type == kShapePolyline ? 1 : type == kShapePolygon ? 2 : 3;
            vCnvReportErrorText(ctx, messages[m]);
            vShapeFileFree(r);
            return 0;
        }
        if (ctx->readExtentSet) vShapeFileSetReadExtent(r, &ctx->readExtent);
        state->reader = r;
        ctx->formatState = state.release();
        return 1;
    });
}

int boShapeClose(ConverterContext *ctx) {
    if (!ctx || !ctx->formatState) return 0;
    ShapeState *state = stateOf(ctx);
    vShapeFileFree(state->reader);
    delete state;
    ctx->formatState = nullptr;
    return 1;
}

int boShapeRead(ConverterContext *ctx) {
    if (!ctx || ctx->direction || !ctx->formatState || !stateOf(ctx)->reader) return 0;
    ShapeFileReader *r = stateOf(ctx)->reader;
    AttributeList *list = pAttrListNew(iShapeFileFieldCount(r));
    if (!list) return 0;
    const int result = cnvGuard(0, [&] { return readRecords(ctx, r, list); });
    vAttrListFree(list);
    return result;
}

int boShapeWrite(ConverterContext *ctx, LiLines *lines, PoPoints *points, TeTexts *texts, YgPolygons *polygons,
                 TrNets *, PtClouds *) {
    if (!ctx || !ctx->direction || !ctx->formatState || !stateOf(ctx)->exporting || !ctx->objectAttrs) return 0;
    return cnvGuard(0, [&] {
        CnvLedgerEntry entry(ctx, "Shape", stateOf(ctx)->exporting->path);
        return writeSets(ctx, *stateOf(ctx)->exporting, lines, points, texts, polygons);
    });
}

int boShapeScanAttributes(ConverterContext *ctx, const char *path, int, const FormatRow *) {
    if (!ctx || !path) return 0;
    ShapeFileReader *r = pShapeFileOpen(path);
    if (!r) return 0;
    const int result = cnvGuard(0, [&] {
        const int kind = kindOf(iShapeFileType(r));
        while (iShapeFileReadRecord(r)) {
            for (int i = 0; i < iShapeFileFieldCount(r); ++i)
                boValCatAdd(ctx->valueCatalogue, sShapeFileFieldName(r, i), sShapeFileFieldValue(r, i), kind);
            vCursorBusyStep();
        }
        return 1;
    });
    vShapeFileFree(r);
    return result;
}

int boShapeGetExtent(ConverterContext *ctx, const char *path, double extent[4]) {
    if (!ctx || !path || !extent) return 0;
    ShapeFileReader *r = pShapeFileOpen(path);
    if (!r) return 0;
    Rect2d rect{};
    boShapeFileGetExtent(r, &rect);
    vShapeFileFree(r);
    extent[0] = rect.xmin;
    extent[1] = rect.ymin;
    extent[2] = rect.xmax;
    extent[3] = rect.ymax;
    return 1;
}
