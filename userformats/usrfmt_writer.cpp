// Host points, texts, lines and polygons -> user-format file, and the two record
// formatters.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <unordered_set>

#include <fmt/format.h>

#include "base/num.h"
#include "base/str.h"
#include "core/guard.h"
#include "core/roads.h"
#include "userformats/usrfmt.h"
#include "userformats/usrfmt_file.h"
#include "userformats/usrfmt_notes.h"

namespace {

constexpr double kMinRadius = 0.000001;
constexpr double kPi = 3.141592653589793;
constexpr int kSuffixedMax = 50;
constexpr int kLabelFieldMax = 49;

// Objects left out of a write: a number of theirs does not fit its fixed columns.
constexpr CnvLossKind kWidePoint{"point not written: a number wider than its columns",
                                 "points not written: numbers wider than their columns", kKindPoint};
constexpr CnvLossKind kWideText{"text not written: a number wider than its columns",
                                "texts not written: numbers wider than their columns", kKindText};
constexpr CnvLossKind kWideLine{"line not written: a number wider than its columns",
                                "lines not written: numbers wider than their columns", kKindLine};
constexpr CnvLossKind kWidePolygon{"polygon not written: a number wider than its columns",
                                   "polygons not written: numbers wider than their columns", kKindPolygon};

std::string fixedNumber(double value, int decimals) {
    return fmt::format("{:.{}f}", value, std::clamp(decimals, 0, kUsrFmtMaxDecimals));
}

std::string commaRule(const UserFormat *format, std::string text) {
    if (format->usecomma) std::replace(text.begin(), text.end(), '.', ',');
    return text;
}

const char *multilineSuffix(const UserFormat *format, const UserFormatField *f, int role) {
    if (!f->multilinecode) return nullptr;
    switch (role) {
    case kUfRoleStart: return format->multilineStart;
    case kUfRoleLast: return format->multilineEnd;
    case kUfRoleLastClosed: return format->multilineEndAndClose;
    default: return nullptr;
    }
}

// How a field's text goes into the record.
enum class Put {
    Text,     // the text (and a multiline code)
    Skipped,  // an empty text, but a multiline code still follows
    Nothing,  // neither text nor code
};

// The text of a field; fixed selects the rules of fixed columns over those of
// delimited records.
Put fieldText(const UserFormat *format, const UserFormatField *f, const UserFormatRecord *r,
              const AttributeList *list, int kind, bool fixed, std::string &text) {
    text.clear();
    const bool notFirst = r->seqNumber != 1;
    // The field that carries the multiline key and the LineId field tell the reader
    // which line a record belongs to: they are written on every record.
    const bool keyField = f->multilinecode || f->type == kUfLineId;
    const bool attrsOff = format->attrfirstlineonly && notFirst && !keyField;
    const bool extOff = format->extfirstlineonly && notFirst && !f->multilinecode;
    const Put off = fixed ? Put::Nothing : Put::Skipped;
    auto attribute = [&](const char *name) {
        if (attrsOff) return off;
        if (!list || !*name) return Put::Nothing;
        const char *value = sAttrListLookup(list, name);
        text = value && *value ? value : f->defval;
        return Put::Text;
    };
    switch (f->type) {
    case kUfEast:
    case kUfNorth:
    case kUfHeight: {
        double v = f->type == kUfEast ? r->p.x : f->type == kUfNorth ? r->p.y : r->p.z;
        vUsrFmtApplyOperation(f, &v, 0);
        text = commaRule(format, fixedNumber(v, f->decimals));
        return Put::Text;
    }
    case kUfFcode: {
        if (attrsOff) return off;
        const char *value = list ? sAttrListLookup(list, "S_FCODE") : nullptr;
        text = value ? value : "";
        if (!fixed && text.empty()) text = f->defval;
        return Put::Text;
    }
    case kUfSeqCode: {
        const char *code = nullptr;
        for (const UserFormatSeqCode &pair : format->seqcodes) {
            if (pair.internal != r->role) continue;
            code = pair.external;
            if (!fixed) break;  // delimited: the first; fixed: the last placed prevails
        }
        if (!code) {
            if (fixed) return Put::Nothing;
            text = "<NO SEQ.CODES FOUND>";
            return Put::Text;
        }
        text = code;
        return Put::Text;
    }
    case kUfDummy:
        text = f->defval;
        return Put::Text;
    case kUfAttribute:
        if (!fixed && attrsOff) return Put::Skipped;
        return attribute(f->name);
    case kUfRadius:
        if (format->blankrad && std::fabs(r->radius) <= kMinRadius) return off;
        text = commaRule(format, fixedNumber(r->radius, f->decimals));
        return Put::Text;
    case kUfSeqNumber:
        text = std::to_string(r->seqNumber);
        return Put::Text;
    case kUfId:
        text = r->idText;
        return Put::Text;
    case kUfObjType:
        text = r->objType == kKindLine      ? format->objCodeLine
               : r->objType == kKindPoint   ? format->objCodePoint
               : r->objType == kKindPolygon ? format->objCodePoly
                                            : "??";
        return Put::Text;
    case kUfMinX:
    case kUfMaxX:
    case kUfMinY:
    case kUfMaxY: {
        if (extOff) return off;
        const int index = f->type == kUfMinX ? 0 : f->type == kUfMaxX ? 2 : f->type == kUfMinY ? 1 : 3;
        text = fixedNumber(r->extent[index], f->decimals);
        return Put::Text;
    }
    case kUfPointName:
        if (!fixed && attrsOff) return Put::Skipped;
        return attribute("S_OBJID");
    case kUfRotation: {
        if (!fixed && !r->hasRotation) return Put::Skipped;
        if (extOff) return off;
        const double v = f->radians ? r->rotation : r->rotation * 180 / kPi;
        text = fixedNumber(v, f->decimals);
        return Put::Text;
    }
    case kUfLabel:
        if (fixed) {
            text = std::string(r->label).substr(0, kLabelFieldMax);
            return Put::Text;
        }
        if (r->objType != kKindText) return Put::Skipped;
        text = r->label;
        return Put::Text;
    case kUfLatitude:
    case kUfLongitude: {
        // Without a converted position the field stays empty: never metres as angles.
        if (!r->latLonOk) return off;
        char buffer[kUsrFmtLatLonTextSize];
        if (f->type == kUfLatitude) {
            boLatLonFormatLat(&format->latLon, r->lat, buffer, sizeof buffer);
        } else {
            boLatLonFormatLon(&format->latLon, r->lon, buffer, sizeof buffer);
        }
        text = fixed ? commaRule(format, buffer) : std::string(buffer);
        return Put::Text;
    }
    case kUfLineId:
        if (kind == kKindPoint || kind == kKindText) return off;
        if (!fixed && attrsOff) return Put::Skipped;
        return attribute(f->name);
    default:
        return off;
    }
}

}  // namespace

int iUsrFmtPutField(std::string &dst, int pos, const char *text, int width, const char *suffix,
                    int rightAlign) {
    if (pos < 0 || width <= 0 || static_cast<size_t>(pos) >= dst.size()) return 0;
    std::string value = sStrOrEmpty(text);
    bool cut = false;
    if (suffix && *suffix) {
        value += suffix;
        if (value.size() > kSuffixedMax) {
            value.resize(kSuffixedMax);
            cut = true;
        }
    }
    const size_t fieldWidth = static_cast<size_t>(width);
    cut = cut || value.size() > fieldWidth;
    const size_t w = std::min(fieldWidth, dst.size() - static_cast<size_t>(pos));
    std::string cell(w, ' ');
    if (rightAlign) {
        // The last characters of the text, ending at the field's last column.
        const std::string tail = value.size() > fieldWidth ? value.substr(value.size() - fieldWidth) : value;
        std::string full(fieldWidth - tail.size(), ' ');
        full += tail;
        cell = full.substr(0, w);
    } else {
        cell.replace(0, std::min(w, value.size()), value.substr(0, std::min(w, value.size())));
    }
    dst.replace(static_cast<size_t>(pos), w, cell);
    return cut ? 1 : 0;
}

namespace {

// Fields whose text is a number (or an angle) the reader takes as one.
bool isNumber(int type) {
    switch (type) {
    case kUfEast:
    case kUfNorth:
    case kUfHeight:
    case kUfRadius:
    case kUfSeqNumber:
    case kUfId:
    case kUfMinX:
    case kUfMaxX:
    case kUfMinY:
    case kUfMaxY:
    case kUfRotation:
    case kUfLatitude:
    case kUfLongitude: return true;
    default: return false;
    }
}

// The multiline field's value must come back as the key it is, with the code its role
// puts behind it: a value that itself ends in a multiline code does not.
void checkMultilineKey(const UserFormat *format, const UserFormatField *f, const std::string &text,
                       const char *suffix, int n, UsrFmtCuts *cuts) {
    if (!cuts || !f->multilinecode) return;
    std::string written = text + sStrOrEmpty(suffix);
    const int role = iUsrFmtTakeMultilineCode(format, written);
    const int wanted = !suffix || !*suffix                  ? 0
                       : suffix == format->multilineStart ? 1
                       : suffix == format->multilineEnd   ? 2
                                                          : 3;
    std::string key = text;
    if (wanted) key = key.substr(0, key.find_last_not_of(' ') + 1);
    written.resize(std::min<size_t>(written.size(), kUsrFmtKeySize - 1));
    key.resize(std::min<size_t>(key.size(), kUsrFmtKeySize - 1));
    if (role == wanted && written == key) return;
    ++cuts->codeClash;
    cuts->detail += fmt::format(" field {}: \"{}\" ends in a multiline code;", n, strUsrFmtShown(text.c_str()));
}

// A value as a delimited record holds it: quoted where the reader would otherwise split
// it, lose its leading blanks or take it for a quoted one, and, with a blank separator,
// where it is empty (runs of blanks count as one separator there).
std::string delimitedValue(const UsrFmtSplit &split, const std::string &value, int n, UsrFmtCuts *cuts) {
    bool quote = value.empty() ? split.blanks : value.front() == ' ' || value.front() == '"';
    if (!quote) {
        quote = split.blanks ? value.find(' ') != std::string::npos
                             : value.find_first_of(split.separator) != std::string::npos;
    }
    if (!quote) return value;
    if (!split.quoting) {
        // The separator holds a double quote: no quoting can keep this value apart.
        if (value.find_first_of(split.separator) == std::string::npos) return value;
        if (cuts) {
            ++cuts->refused;
            cuts->detail += fmt::format(" field {}: \"{}\" holds the separator;", n, strUsrFmtShown(value.c_str()));
        }
        return {};
    }
    std::string out = "\"";
    for (char c : value) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
    return out;
}

}  // namespace

void vUsrFmtFormatFixed(const UserFormat *format, const UserFormatRecord *record, int length,
                        const AttributeList *list, std::string &out, int kind, UsrFmtCuts *cuts) {
    out.assign(static_cast<size_t>(std::clamp(length, 0, kUsrFmtMaxColumns)), ' ');
    std::string text;
    int n = 0;
    for (auto *f = static_cast<const UserFormatField *>(format->fields.head); f; f = f->next) {
        ++n;
        if (fieldText(format, f, record, list, kind, true, text) != Put::Text) continue;
        if (f->type == kUfLabel && strlen(record->label) > kLabelFieldMax && cuts) {
            ++cuts->cut;
            cuts->detail += fmt::format(" field {}: the label cut to {} characters;", n, kLabelFieldMax);
        }
        const char *suffix = multilineSuffix(format, f, record->role);
        checkMultilineKey(format, f, text, suffix, n, cuts);
        // A number cut to its columns reads back as another number: the writer leaves
        // the record's object out instead.
        if (isNumber(f->type) && text.size() > static_cast<size_t>(std::max(f->flen, 0))) {
            if (cuts) {
                ++cuts->wide;
                cuts->detail += fmt::format(" field {}: \"{}\" is wider than its {} columns;", n,
                                            strUsrFmtShown(text.c_str()), f->flen);
            }
            iUsrFmtPutField(out, f->pos, text.c_str(), f->flen, suffix, f->right_align);
            continue;
        }
        if (iUsrFmtPutField(out, f->pos, text.c_str(), f->flen, suffix, f->right_align) && cuts) {
            ++cuts->cut;
            cuts->detail += fmt::format(" field {}: \"{}{}\" cut to {} columns;", n, strUsrFmtShown(text.c_str()),
                                        strUsrFmtShown(suffix), f->flen);
        }
    }
}

void vUsrFmtFormatDelimited(const UserFormat *format, const UserFormatRecord *record,
                            const AttributeList *list, std::string &out, int outSize, int kind,
                            UsrFmtCuts *cuts) {
    out.clear();
    const size_t limit = outSize > 0 ? static_cast<size_t>(outSize - 1) : 0;
    auto append = [&](const std::string &s) {
        if (out.size() < limit) out += s.substr(0, limit - out.size());
    };
    const UsrFmtSplit split = usrFmtSplitOf(format);
    std::string text;
    int n = 0;
    for (auto *f = static_cast<const UserFormatField *>(format->fields.head); f; f = f->next) {
        ++n;
        const Put put = fieldText(format, f, record, list, kind, false, text);
        std::string value;
        if (put == Put::Text) value = text;
        if (put != Put::Nothing) {
            const char *suffix = multilineSuffix(format, f, record->role);
            checkMultilineKey(format, f, value, suffix, n, cuts);
            value += sStrOrEmpty(suffix);
        }
        append(delimitedValue(split, value, n, cuts));
        if (f->next) append(split.separator);
    }
}

namespace {

// Whether the format can mark a vertex of the role (4 last, 5 last of a closed line): the
// first field marked multilinecode that is no SeqCode field decides by its multiline
// code; otherwise a SeqCode field with a sequence pair of that role in use.
int hasRoleCode(const UserFormat *format, const char *multilineCode, int role) {
    bool seqCode = false;
    for (auto *f = static_cast<const UserFormatField *>(format->fields.head); f; f = f->next) {
        if (f->type == kUfSeqCode) {
            seqCode = true;
        } else if (f->multilinecode) {
            return *multilineCode ? 1 : 0;
        }
    }
    if (!seqCode) return 0;
    for (const UserFormatSeqCode &pair : format->seqcodes) {
        if (pair.internal == role && *pair.external) return 1;
    }
    return 0;
}

}  // namespace

int boUsrFmtHasEndCode(const UserFormat *format) {
    return hasRoleCode(format, format->multilineEnd, kUfRoleLast);
}

int boUsrFmtHasCloseCode(const UserFormat *format) {
    return hasRoleCode(format, format->multilineEndAndClose, kUfRoleLastClosed);
}

namespace {

// What the file cannot hold as it is, counted for the summary, with the running numbers:
// an object left out whole takes back what its records counted.
struct UsrFmtTally {
    int64_t idCounter = 1;  // beyond 32 bits rather than overflowing
    int latLonFailures = 0;
    int lineEnds = 0;
    int largeArcs = 0, threePointArcs = 0, clothoids = 0, straightArcs = 0;
    int partedObjects = 0;
    int joinedByLineId = 0, emptyLineIds = 0;
    int uncoded = 0;  // records whose role has no sequence code
    int untied = 0;   // lines and polygons that read back as points
    // Lines and polygons that read back as the other kind, or open: the reader makes every
    // sequence a polygon (Polysequence) or a line, closed only by a code for it.
    int polygonsAsOpenLines = 0;
    int polygonsAsClosedLines = 0;
    int openLinesAsPolygons = 0;
    int closedLinesAsPolygons = 0;
    int closedLinesOpen = 0;
    // What the format has no field for: rotations of points and texts, texts' labels,
    // attribute values.
    int rotations = 0;
    int labels = 0;
    int attributes = 0;
    UsrFmtCuts cuts;
};

struct UsrFmtWriter : UsrFmtTally {
    UsrFmtWriter(ConverterContext *context, UserFormat *uf, FILE *file)
        : ctx(context), format(uf), out(file), notes(context, uf ? uf->name : nullptr) {}
    ConverterContext *ctx;
    UserFormat *format;
    FILE *out;
    UsrFmtNotes notes;
    bool coordinates = false;
    bool endCode = false;
    bool closeCode = false;
    bool latLonFields = false;
    bool radiusField = false;
    bool seqCodeField = false;
    bool tied = false;           // a field ties the records of a line together on reading
    bool partsKept = false;      // a Seq.Number field without role codes marks parts
    bool lineIdDecides = false;  // the LineId field alone ties records into lines
    const UserFormatField *lineIdField = nullptr;
    std::unordered_set<std::string> lineIds;  // LineId values written, see lineId()
    bool rotationField = false;
    bool labelField = false;
    std::unordered_set<std::string> attributeNames;  // the attributes some field writes
    int length = 0;
    int records = 0;  // records formatted, those of objects left out included
    std::string row;
    // The records of the object being written: it is written whole or not at all.
    std::string objectRows;
    UsrFmtTally before;

    bool hasSeqCode(int role) const {
        for (const UserFormatSeqCode &pair : format->seqcodes) {
            if (pair.internal == role && *pair.external) return true;
        }
        return false;
    }

    void writeRow(const UserFormatRecord &r, int kind) {
        ++records;
        if (seqCodeField && !hasSeqCode(r.role)) {
            ++uncoded;
            notes.detail(strCnvMessage("Hlv2conv/Write Userdef: record %d: no sequence code for its role %d.",
                                       records, r.role));
        }
        cuts.detail.clear();
        if (format->formated) {
            vUsrFmtFormatFixed(format, &r, length, ctx->objectAttrs, row, kind, &cuts);
        } else {
            // Delimited records are written whole, however long their values are.
            vUsrFmtFormatDelimited(format, &r, ctx->objectAttrs, row, INT_MAX, kind, &cuts);
        }
        if (!cuts.detail.empty()) {
            notes.detail(strCnvMessage("Hlv2conv/Write Userdef: record %d:%s", records, cuts.detail.c_str()));
        }
        // A line end inside a value would split the record.
        if (row.find_first_of("\r\n") != std::string::npos) {
            ++lineEnds;
            notes.detail(strCnvMessage("Hlv2conv/Write Userdef: record %d: line ends written as blanks.", records));
            std::replace(row.begin(), row.end(), '\r', ' ');
            std::replace(row.begin(), row.end(), '\n', ' ');
        }
        row += "\r\n";
        objectRows += row;
    }

    // An object begins: its records are held until it ends.
    void beginObject() {
        before = *this;
        objectRows.clear();
    }

    // The object's records written, or, when a number of them is wider than its
    // columns, the object left out: counted, and what its records counted taken back.
    bool endObject(int kind) {
        if (cuts.wide == before.cuts.wide) {
            fwrite(objectRows.data(), 1, objectRows.size(), out);
            cnvLedger(ctx).written(kind);
            return true;
        }
        const int wide = cuts.wide - before.cuts.wide;
        static_cast<UsrFmtTally &>(*this) = before;
        const CnvLossKind &loss = kind == kKindPoint  ? kWidePoint
                                  : kind == kKindText ? kWideText
                                  : kind == kKindLine ? kWideLine
                                                      : kWidePolygon;
        const int first = records - static_cast<int>(std::count(objectRows.begin(), objectRows.end(), '\n')) + 1;
        cnvLedger(ctx).count(loss, strCnvMessage("record %d", first),
                             strCnvMessage("Hlv2conv/Write Userdef: record %d: %d numbers wider than their columns; "
                                           "the object is not written.",
                                           first, wide));
        return false;
    }

    void position(UserFormatRecord &r, const Point3d &p) {
        r.p = p;
        if (!latLonFields || !boUsrFmtHasProj(format)) return;
        double xyz[3] = {p.x, p.y, p.z};
        r.latLonOk = boUsrFmtToLatLon(format, xyz);
        if (r.latLonOk) {
            r.lat = xyz[0];
            r.lon = xyz[1];
        } else {
            ++latLonFailures;
        }
    }

    void single(UserFormatRecord &r, const Point3d &p, double rotation, int kind) {
        position(r, p);
        r.rotation = rotation;
        r.hasRotation = 1;
        r.role = kUfRoleSingle;
        r.seqNumber = 1;
        sStrCopyN(r.idText, std::to_string(idCounter).c_str(), kUsrFmtIdTextSize);
        ++idCounter;
        r.objType = kind;
        r.extent[0] = r.extent[2] = p.x;
        r.extent[1] = r.extent[3] = p.y;
        beginObject();
        if (!rotationField && std::fabs(rotation) > 1e-12) ++rotations;
        if (kind == kKindText && !labelField && *r.label) ++labels;
        unwrittenAttributes();
        writeRow(r, kind);
        endObject(kind);
    }

    // The object's attribute values that no field of the format writes.
    void unwrittenAttributes() {
        const AttributeList *list = ctx->objectAttrs;
        for (int i = 0; i < iAttrListCount(list); ++i) {
            const char *name = sAttrListGetName(list, i);
            if (!*sAttrListGetValue(list, i) || attributeNames.count(name)) continue;
            ++attributes;
            notes.detail(strCnvMessage("Hlv2conv/Write Userdef: record %d: no field for the attribute '%s'.",
                                       records + 1, name));
        }
    }

    void points(PoPoints *points) {
        for (PoPoint *pt = PoPointsGetFirst(points); pt; pt = PoPointsGetNext(points, pt)) {
            vCnvCallTick(ctx);
            vAttrListClear(ctx->objectAttrs);
            if (!iCnvCallWritePointAttr(ctx, points, pt)) continue;
            boCnvApplyXref(ctx, kKindPoint, pt, ctx->objectAttrs);
            UserFormatRecord r{};
            single(r, *pPoPointGetP(pt), dPoPointGetRotation(pt), kKindPoint);
        }
    }

    void texts(TeTexts *texts) {
        for (TeText *t = TeTextsGetFirst(texts); t; t = TeTextsGetNext(texts, t)) {
            vCnvCallTick(ctx);
            vAttrListClear(ctx->objectAttrs);
            if (!iCnvCallWriteTextAttr(ctx, texts, t)) continue;
            boCnvApplyXref(ctx, kKindText, t, ctx->objectAttrs);
            UserFormatRecord r{};
            sStrCopyN(r.label, sStrOrEmpty(sTeTextGetLabel(t)), kUsrFmtLabelSize);
            single(r, *pTeTextGetP(t), dTeTextGetRotation(t), kKindText);
        }
    }

    // A segment the records cannot carry as it is: counted, and named in the log.
    void simplified(int &count, const char *what) {
        ++count;
        notes.detail(strCnvMessage("Hlv2conv/Write Userdef: record %d: %s.", records + 1, what));
    }

    // The value of a named LineId field ties the records of an object together, and the
    // reader joins an object to an earlier one of the same value.
    void lineId() {
        if (!lineIdField || !*lineIdField->name) return;
        const char *value = sAttrListLookup(ctx->objectAttrs, lineIdField->name);
        const std::string id = value && *value ? value : lineIdField->defval;
        if (lineIdDecides && id.empty()) ++emptyLineIds;
        else if (!lineIds.insert(id).second) ++joinedByLineId;
    }

    // The vertices of one line or polygon. A part's last vertex ends the part as the
    // last vertex of the object would (with the end code where there is one), and the
    // numbers jump by 2 behind it, so that readers see where the next part begins.
    void object(LiLine *line, int kind) {
        const bool polygon = kind == kKindPolygon;
        beginObject();
        unwrittenAttributes();
        UserFormatRecord r{};
        sStrCopyN(r.idText, std::to_string(idCounter).c_str(), kUsrFmtIdTextSize);
        r.objType = kind;
        Rect2d box{};
        if (polygon) {
            vYgPolygonGetExtent(line, &box);
        } else {
            vLiLineGetExtent(line, &box);
        }
        r.extent[0] = box.xmin;
        r.extent[1] = box.ymin;
        r.extent[2] = box.xmax;
        r.extent[3] = box.ymax;
        const bool closed = polygon || boLiLineIsPolygon(line);
        const int lastRole = closeCode && closed ? kUfRoleLastClosed : endCode ? kUfRoleLast : kUfRoleMiddle;
        const int partEndRole = endCode ? kUfRoleLast : kUfRoleMiddle;
        double held = 0;
        bool prevArc = false;
        bool first = true;
        bool parted = false;
        int seq = 1;
        for (LiElm *e = LiElmGetFirst(line); e; e = LiElmGetNext(line, e)) {
            const LiElm *after = LiElmGetNext(line, e);
            const int type = LiElmGetType(e);
            r.role = first ? kUfRoleStart : !after ? lastRole : type == kLiElmPartEnd ? partEndRole : kUfRoleMiddle;
            if (first && !after) r.role = kUfRoleStart;
            Point3d p{};
            if (polygon) {
                vYgElmGetP(line, e, &p);
            } else {
                vLiElmGetP(line, e, &p);
            }
            r.latLonOk = 0;
            position(r, p);
            r.radius = !format->radtonext && prevArc ? held : 0;
            prevArc = false;
            // The last element of a closed object begins the segment that closes it.
            const bool segment = coordinates && (after || closed);
            if (segment && type == kLiElmArc3pStart) {
                simplified(threePointArcs, "a three-point arc written as straight segments through its middle point");
            }
            if (segment && type == kLiElmClothoid) simplified(clothoids, "a clothoid written as a straight segment");
            if (coordinates && after && type == kLiElmPartEnd) parted = true;
            if (type == kLiElmArc2p) {
                double radius = 0;
                int large = 0;
                if (polygon ? boYgElmGetRadius(line, e, &radius, &large) : boLiElmGetRadius(line, e, &radius, &large)) {
                    if (format->radtonext) {
                        r.radius = radius;
                    } else {
                        held = radius;
                    }
                    prevArc = true;
                    // A reader's arc ends at the next record: the closing one has none.
                    if (segment && (!radiusField || !after)) {
                        simplified(straightArcs, "an arc written as a straight segment");
                    } else if (segment && large) {
                        simplified(largeArcs, "an arc of more than half a circle written as the shorter arc");
                    }
                }
            }
            r.seqNumber = seq;
            writeRow(r, kind);
            if (!coordinates) break;
            first = type == kLiElmPartEnd;
            seq += type == kLiElmPartEnd ? 2 : 1;
        }
        if (parted && !partsKept) ++partedObjects;
        if (coordinates && !tied) ++untied;
        if (coordinates && tied) {
            const bool asPolygons = format->Polysequence != 0;
            if (polygon && !asPolygons) {
                ++(closeCode ? polygonsAsClosedLines : polygonsAsOpenLines);
            } else if (!polygon && asPolygons) {
                ++(closed ? closedLinesAsPolygons : openLinesAsPolygons);
            } else if (!polygon && closed && !closeCode) {
                ++closedLinesOpen;
            }
        }
        ++idCounter;
        if (endObject(kind)) lineId();
    }

    void lines(LiLines *lines) {
        for (LiLine *l = LiLinesGetFirst(lines); l; l = LiLinesGetNext(lines, l)) {
            vCnvCallTick(ctx);
            vAttrListClear(ctx->objectAttrs);
            if (!iCnvCallWriteLineAttr(ctx, lines, l)) continue;
            boCnvApplyXref(ctx, kKindLine, l, ctx->objectAttrs);
            object(l, kKindLine);
        }
    }

    void polygons(YgPolygons *polygons) {
        for (YgPolygon *y = YgPolygonsGetFirst(polygons); y; y = YgPolygonsGetNext(polygons, y)) {
            vCnvCallTick(ctx);
            vAttrListClear(ctx->objectAttrs);
            if (!iCnvCallWritePolygonAttr(ctx, polygons, y)) continue;
            boCnvApplyXref(ctx, kKindPolygon, y, ctx->objectAttrs);
            object(y, kKindPolygon);
        }
    }

    // The header's lines, empty ones included, and as many empty lines after them as the
    // reader skips beyond them: the reader skips headersize lines, whatever they hold.
    void header() {
        std::vector<std::string> lines = usrFmtHeaderLines(format->header);
        if (lines.size() == 1 && lines[0].empty()) lines.clear();
        if (lines.size() > static_cast<size_t>(format->headersize)) {
            notes.count(static_cast<int>(lines.size()) - format->headersize,
                        "%d header lines are more than the %d that the reader skips and read back as records",
                        format->headersize);
        }
        for (std::string &line : lines) {
            std::replace(line.begin(), line.end(), '\0', ' ');
            line += "\r\n";
            fwrite(line.data(), 1, line.size(), out);
        }
        for (int i = static_cast<int>(lines.size()); i < format->headersize; ++i) fwrite("\r\n", 1, 2, out);
    }

    // False when the format has no field that writes anything.
    bool setUp() {
        boUsrFmtInitProj(format);
        const UserFormatField *idField = pUsrFmtFindField(format, kUfId);
        idCounter = idField && *idField->defval ? iNumParseInt(idField->defval, nullptr) : 1;
        vUsrFmtUnescapeSeparator(format->separator);
        endCode = boUsrFmtHasEndCode(format);
        closeCode = boUsrFmtHasCloseCode(format);
        latLonFields = boUsrFmtHasFieldType(format, kUfLatitude) || boUsrFmtHasFieldType(format, kUfLongitude);
        coordinates = latLonFields || boUsrFmtHasFieldType(format, kUfEast) ||
                      boUsrFmtHasFieldType(format, kUfNorth) || boUsrFmtHasFieldType(format, kUfHeight);
        radiusField = boUsrFmtHasFieldType(format, kUfRadius);
        bool multiline = false;
        for (auto *f = static_cast<const UserFormatField *>(format->fields.head); f; f = f->next) {
            multiline = multiline || f->multilinecode;
        }
        const bool seqCode = boUsrFmtHasFieldType(format, kUfSeqCode);
        const bool seqNumber = boUsrFmtHasFieldType(format, kUfSeqNumber);
        partsKept = seqNumber && !seqCode && !multiline;
        seqCodeField = seqCode;
        tied = multiline || seqCode || seqNumber || idField || pUsrFmtFindField(format, kUfLineId);
        lineIdField = pUsrFmtFindField(format, kUfLineId);
        lineIdDecides = lineIdField && !multiline && !seqCode && !seqNumber && !idField;
        rotationField = boUsrFmtHasFieldType(format, kUfRotation);
        labelField = boUsrFmtHasFieldType(format, kUfLabel);
        for (auto *f = static_cast<const UserFormatField *>(format->fields.head); f; f = f->next) {
            if ((f->type == kUfAttribute || f->type == kUfLineId) && *f->name) attributeNames.insert(f->name);
            if (f->type == kUfFcode) attributeNames.insert("S_FCODE");
            if (f->type == kUfPointName) attributeNames.insert("S_OBJID");
        }
        length = format->reclen;
        if (format->formated) {
            for (auto *f = static_cast<const UserFormatField *>(format->fields.head); f; f = f->next) {
                length = std::max(length, f->pos + f->flen);
            }
        }
        length = std::clamp(length, 0, kUsrFmtMaxColumns);
        return boUsrFmtCheckFields(format, notes);
    }

    // The summary of what the file could not keep, after the objects.
    void sayLosses() {
        if (latLonFields && !boUsrFmtHasProj(format)) {
            notes.noteF("no coordinate system for EPSG %d; latitude and longitude are written empty",
                        format->LatLon_EPSG);
        }
        notes.count(latLonFailures, "%d positions could not be converted to latitude and longitude; their fields "
                                    "are written empty");
        notes.count(cuts.cut, "%d values did not fit their columns and were cut");
        notes.count(cuts.refused, "%d values held the separator, which cannot be quoted as it holds a double quote "
                                  "itself: they were written empty");
        notes.count(cuts.codeClash, "%d values of the multiline field end in a multiline code and do not read back "
                                    "as written");
        notes.count(lineEnds, "%d records held line ends in values, written as blanks");
        notes.count(rotations, "%d rotations of points and texts not written: this format has no Rotation field");
        notes.count(labels, "%d text labels not written: this format has no Label field");
        notes.count(attributes, "%d attribute values not written: no field of this format writes their attributes");
        notes.count(largeArcs + threePointArcs + clothoids + straightArcs,
                    "%d curved segments were simplified (%d arcs of more than half a circle written as the shorter "
                    "arc, %d three-point arcs and %d clothoids as straight segments, %d arcs as straight segments for "
                    "want of a Radius field or of a record to end them)",
                    largeArcs, threePointArcs, clothoids, straightArcs);
        notes.count(partedObjects, "%d lines and polygons have several parts, which only a Seq.Number field without "
                                   "sequence or multiline codes keeps apart: their parts read back as separate "
                                   "objects or joined");
        notes.count(untied, "%d lines and polygons read back as points: no field of this format ties their records "
                            "together");
        notes.count(polygonsAsOpenLines, "%d polygons read back as open lines: this format reads its sequences as "
                                         "lines (Polysequence=0) and has no code for a closed line's last point");
        notes.count(polygonsAsClosedLines, "%d polygons read back as closed lines: this format reads its sequences "
                                           "as lines (Polysequence=0)");
        notes.count(openLinesAsPolygons, "%d open lines read back as polygons: this format reads its sequences as "
                                         "polygons (Polysequence=1)");
        notes.count(closedLinesAsPolygons, "%d closed lines read back as polygons: this format reads its sequences "
                                           "as polygons (Polysequence=1)");
        notes.count(closedLinesOpen, "%d closed lines read back open: this format has no code for a closed line's "
                                     "last point");
        notes.count(uncoded, "%d records have a vertex role without a sequence code in the table and do not read "
                             "back");
        notes.count(emptyLineIds, "%d lines and polygons have an empty LineId and read back as points");
        notes.count(joinedByLineId, "%d lines and polygons share their LineId with an earlier one and read back "
                                    "joined to it");
    }
};

}  // namespace

int boUsrFmtWrite(ConverterContext *ctx, LiLines *lines, PoPoints *points, TeTexts *texts,
                  YgPolygons *polygons, TrNets *trNets, PtClouds *ptClouds) {
    if (!ctx || !ctx->direction) return 0;
    auto *file = static_cast<UsrFmtFile *>(ctx->formatState);
    UserFormat *format = pUsrFmtFindCurrent(ctx);
    if (!file || !file->out || !format) return 0;
    return cnvGuard(0, [&] {
        UsrFmtWriter w(ctx, format, file->out);
        if (!w.setUp()) {
            w.notes.note(strCnvMessage("no field of this format can be written: nothing written"));
            w.notes.report(format->name);
            return 0;
        }
        w.header();
        w.points(points);
        w.texts(texts);
        w.lines(lines);
        w.polygons(polygons);
        // Triangle nets and point clouds have no form here: the road says them as handed
        // and not written.
        (void)trNets, (void)ptClouds;
        w.sayLosses();
        w.notes.report(format->name);
        if (fflush(file->out) != 0 || ferror(file->out)) {
            vCnvReportErrorF(ctx, "ERROR: Failed to write %s ", file->path.c_str());
            file->failureReported = true;
            return 0;
        }
        return 1;
    });
}
