// Host points, texts, lines and polygons -> user-format file, and the two record
// formatters.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include <fmt/format.h>

#include "base/num.h"
#include "base/str.h"
#include "core/guard.h"
#include "core/roads.h"
#include "userformats/usrfmt.h"
#include "userformats/usrfmt_file.h"

namespace {

constexpr double kMinRadius = 0.000001;
constexpr double kPi = 3.141592653589793;
constexpr int kSuffixedMax = 50;
constexpr int kLabelFieldMax = 49;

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
    const bool attrsOff = format->attrfirstlineonly && notFirst;
    const bool extOff = format->extfirstlineonly && notFirst;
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

void vUsrFmtPutField(std::string &dst, int pos, const char *text, int width, const char *suffix,
                     int rightAlign) {
    if (pos < 0 || width <= 0 || static_cast<size_t>(pos) >= dst.size()) return;
    std::string value = sStrOrEmpty(text);
    if (suffix && *suffix) {
        value += suffix;
        if (value.size() > kSuffixedMax) value.resize(kSuffixedMax);
    }
    const size_t w = std::min(static_cast<size_t>(width), dst.size() - static_cast<size_t>(pos));
    std::string cell(w, ' ');
    if (rightAlign) {
        // The last characters of the text, ending at the field's last column.
        const size_t fieldWidth = static_cast<size_t>(width);
        const std::string tail = value.size() > fieldWidth ? value.substr(value.size() - fieldWidth) : value;
        std::string full(fieldWidth - tail.size(), ' ');
        full += tail;
        cell = full.substr(0, w);
    } else {
        cell.replace(0, std::min(w, value.size()), value.substr(0, std::min(w, value.size())));
    }
    dst.replace(static_cast<size_t>(pos), w, cell);
}

void vUsrFmtFormatFixed(const UserFormat *format, const UserFormatRecord *record, int length,
                        const AttributeList *list, std::string &out, int kind) {
    out.assign(static_cast<size_t>(std::clamp(length, 0, kUsrFmtMaxColumns)), ' ');
    std::string text;
    for (auto *f = static_cast<const UserFormatField *>(format->fields.head); f; f = f->next) {
        if (fieldText(format, f, record, list, kind, true, text) != Put::Text) continue;
        vUsrFmtPutField(out, f->pos, text.c_str(), f->flen, multilineSuffix(format, f, record->role),
                        f->right_align);
    }
}

void vUsrFmtFormatDelimited(const UserFormat *format, const UserFormatRecord *record,
                            const AttributeList *list, std::string &out, int outSize, int kind) {
    out.clear();
    const size_t limit = outSize > 0 ? static_cast<size_t>(outSize - 1) : 0;
    auto append = [&](const std::string &s) {
        if (out.size() < limit) out += s.substr(0, limit - out.size());
    };
    const char *separator = *format->separator ? format->separator : " ";
    std::string text;
    for (auto *f = static_cast<const UserFormatField *>(format->fields.head); f; f = f->next) {
        const Put put = fieldText(format, f, record, list, kind, false, text);
        if (put == Put::Text) append(text);
        if (put != Put::Nothing) {
            if (const char *suffix = multilineSuffix(format, f, record->role)) append(suffix);
        }
        if (f->next) append(separator);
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

struct UsrFmtWriter {
    UsrFmtWriter(ConverterContext *context, UserFormat *uf, FILE *file) : ctx(context), format(uf), out(file) {}
    ConverterContext *ctx;
    UserFormat *format;
    FILE *out;
    int64_t idCounter = 1;  // beyond 32 bits rather than overflowing
    bool coordinates = false;
    bool endCode = false;
    bool closeCode = false;
    bool latLonFields = false;
    int length = 0;
    int latLonFailures = 0;
    std::string row;

    void writeRow(const UserFormatRecord &r, int kind) {
        if (format->formated) {
            vUsrFmtFormatFixed(format, &r, length, ctx->objectAttrs, row, kind);
        } else {
            vUsrFmtFormatDelimited(format, &r, ctx->objectAttrs, row, kUsrFmtDelimitedSize, kind);
        }
        // A line end inside a value would split the record.
        std::replace(row.begin(), row.end(), '\r', ' ');
        std::replace(row.begin(), row.end(), '\n', ' ');
        row += "\r\n";
        fwrite(row.data(), 1, row.size(), out);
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
        writeRow(r, kind);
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

    // The vertices of one line or polygon. A part's last vertex ends the part as the
    // last vertex of the object would (with the end code where there is one), and the
    // numbers jump by 2 behind it, so that readers see where the next part begins.
    void object(LiLine *line, int kind) {
        const bool polygon = kind == kKindPolygon;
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
            if (type == kLiElmArc2p) {
                double radius = 0;
                if (polygon ? boYgElmGetRadius(line, e, &radius, nullptr) : boLiElmGetRadius(line, e, &radius, nullptr)) {
                    if (format->radtonext) {
                        r.radius = radius;
                    } else {
                        held = radius;
                    }
                    prevArc = true;
                }
            }
            r.seqNumber = seq;
            writeRow(r, kind);
            if (!coordinates) break;
            first = type == kLiElmPartEnd;
            seq += type == kLiElmPartEnd ? 2 : 1;
        }
        ++idCounter;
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

    void header() {
        if (!format->header) return;
        std::string line;
        for (const char *p = format->header;; ++p) {
            if (*p == '\r' || *p == '\n' || !*p) {
                if (*p || !line.empty()) {
                    std::replace(line.begin(), line.end(), '\0', ' ');
                    line += "\r\n";
                    fwrite(line.data(), 1, line.size(), out);
                }
                line.clear();
                if (!*p) break;
                if (*p == '\r' && p[1] == '\n') ++p;
                continue;
            }
            line += *p;
        }
    }

    void setUp() {
        boUsrFmtInitProj(format);
        const UserFormatField *idField = pUsrFmtFindField(format, kUfId);
        idCounter = idField && *idField->defval ? iNumParseInt(idField->defval, nullptr) : 1;
        vUsrFmtUnescapeSeparator(format->separator);
        endCode = boUsrFmtHasEndCode(format);
        closeCode = boUsrFmtHasCloseCode(format);
        latLonFields = boUsrFmtHasFieldType(format, kUfLatitude) || boUsrFmtHasFieldType(format, kUfLongitude);
        coordinates = latLonFields || boUsrFmtHasFieldType(format, kUfEast) ||
                      boUsrFmtHasFieldType(format, kUfNorth) || boUsrFmtHasFieldType(format, kUfHeight);
        length = format->reclen;
        if (format->formated) {
            for (auto *f = static_cast<const UserFormatField *>(format->fields.head); f; f = f->next) {
                length = std::max(length, f->pos + f->flen);
            }
        }
        length = std::clamp(length, 0, kUsrFmtMaxColumns);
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
        w.setUp();
        if (w.latLonFields && !boUsrFmtHasProj(format)) {
            vCnvReportErrorF(ctx, "%s: no coordinate system for EPSG %d; latitude and longitude are written empty",
                             format->name, format->LatLon_EPSG);
        }
        w.header();
        w.points(points);
        w.texts(texts);
        w.lines(lines);
        w.polygons(polygons);
        const int nets = iTrNetsGetCount(trNets);
        const int clouds = iPtCloudsGetCount(ptClouds);
        if (nets + clouds > 0) {
            vCnvReportErrorF(ctx, "%s holds points, texts, lines and polygons only: %d triangle nets and %d point "
                                  "clouds are not written",
                             format->name, nets, clouds);
        }
        if (w.latLonFailures) {
            vCnvReportErrorF(ctx, "%s: %d positions could not be converted to latitude and longitude; "
                                  "their fields are written empty",
                             format->name, w.latLonFailures);
        }
        if (fflush(file->out) != 0 || ferror(file->out)) {
            vCnvReportErrorF(ctx, "ERROR: Failed to write %s ", file->path.c_str());
            file->failureReported = true;
            return 0;
        }
        return 1;
    });
}
