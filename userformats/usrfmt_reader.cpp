// User-format file -> host points, lines and polygons.
#include <cmath>
#include <cstring>
#include <deque>
#include <string>
#include <unordered_map>
#include <utility>

#include "core/filter.h"
#include "core/guard.h"
#include "core/roads.h"
#include "userformats/usrfmt.h"
#include "userformats/usrfmt_file.h"
#include "userformats/usrfmt_notes.h"

namespace {

constexpr double kMinRadius = 0.000001;

struct Parsed {
    UserFormatRecord record{};
    AttributeList *attrs = nullptr;
    bool positioned = false;  // its position reads (east and north, or latitude and longitude)
};

struct UsrFmtReader {
    UsrFmtReader(ConverterContext *context, UserFormat *uf, TextReader *input)
        : ctx(context), format(uf), in(input), notes(context, uf ? uf->name : nullptr) {
        cur.attrs = pAttrListNew(8);
        next.attrs = pAttrListNew(8);
        polygons = format->Polysequence != 0;
        kind = polygons ? kKindPolygon : kKindLine;
        lineIdField = pUsrFmtFindField(format, kUfLineId);
        hasSeqCode = boUsrFmtHasFieldType(format, kUfSeqCode);
        hasSeqNumber = boUsrFmtHasFieldType(format, kUfSeqNumber);
        hasId = boUsrFmtHasFieldType(format, kUfId) || lineIdField;
        pointCodeIsStart = boUsrFmtPointCodeIsStartCode(format);
        hasLatLonField = boUsrFmtHasFieldType(format, kUfLatitude) || boUsrFmtHasFieldType(format, kUfLongitude);
        hasEastNorth = boUsrFmtHasFieldType(format, kUfEast) || boUsrFmtHasFieldType(format, kUfNorth);
    }
    ~UsrFmtReader() {
        vAttrListFree(cur.attrs);
        vAttrListFree(next.attrs);
    }
    UsrFmtReader(const UsrFmtReader &) = delete;
    UsrFmtReader &operator=(const UsrFmtReader &) = delete;

    ConverterContext *ctx;
    UserFormat *format;
    TextReader *in;
    UsrFmtNotes notes;
    Parsed cur;
    Parsed next;
    bool polygons;
    int kind;
    const UserFormatField *lineIdField;
    bool hasSeqCode, hasSeqNumber, hasId, pointCodeIsStart, hasLatLonField, hasEastNorth;

    LiLine *current = nullptr;
    bool arcPending = false;
    double arcRadius = 0;
    long long prevSeq = 9999999;
    std::string prevId;
    int linesRead = 0;
    int curLine = 0;   // the line of the current record, next record's: nextLine
    int nextLine = 0;
    int latLonFailures = 0;
    int badNumberLines = 0;
    int unplaced = 0;      // records dropped: no position reads
    int unknownCodes = 0;  // records dropped: their sequence code is not in the table
    int orphans = 0;       // records dropped: no line was open for them
    bool refused = false;  // the object filter refused the line the records belong to

    // Open multiline lines by key; the first opened of a key is found first. Kept as an
    // index so interleaved lines cost no walk over all open ones.
    std::unordered_map<std::string, std::deque<LiLine *>> openLines;
    // Lines (polygons) by the value of the LineId field's attribute, the first of each
    // value: records that continue an earlier line find it without a walk over the
    // collection (a file of many lines would take quadratic time).
    std::unordered_map<std::string, LiLine *> byLineId;
    bool byLineIdBuilt = false;

    LiLines *collection() const { return polygons ? ctx->polygons : ctx->lines; }
    ViFields *fields() const { return polygons ? pViYFieldsGet(ctx->polygons) : pViLFieldsGet(ctx->lines); }

    // The next line whole (the writer writes delimited records whole, and fixed ones up
    // to column 512); a line past the text reader's bound is left out and counted there.
    bool readWhole(std::string &line) {
        const bool any = boTextRdGetLongLine(in, line);
        if (any) ++linesRead;
        return any;
    }

    // The next line that holds a record: empty and blank lines hold none.
    bool readLine(std::string &line) {
        while (readWhole(line)) {
            if (line.find_first_not_of(" \t") != std::string::npos) return true;
        }
        return false;
    }

    // The next record whose position reads, parsed into into (its line number in
    // lineNo); records without one are dropped and counted. False at the end of input.
    bool readRecord(std::string &line, Parsed &into, int &lineNo) {
        while (readLine(line)) {
            parse(line.c_str(), into);
            if (into.positioned) {
                lineNo = linesRead;
                return true;
            }
            ++unplaced;
            notes.detail(strCnvMessage("Hlv2conv/Read Userdef: line %d: no position that reads; the record is "
                                       "dropped.",
                                       linesRead));
        }
        return false;
    }

    // The parse, then latitude and longitude into east and north. The record has a
    // position when its east and north read as numbers, or its latitude and longitude
    // convert; a format with neither kind of field has none to read.
    void parse(const char *line, Parsed &into) {
        boUsrFmtParseLine(format, line, into.attrs, &into.record);
        UserFormatRecord &r = into.record;
        if (r.badNumbers) {
            ++badNumberLines;
            notes.detail(strCnvMessage("Hlv2conv/Read Userdef: line %d: %d values are no numbers.", linesRead,
                                       r.badNumbers));
        }
        const bool eastNorth = hasEastNorth && !r.badPosition;
        into.positioned = eastNorth || (!hasEastNorth && !hasLatLonField);
        if (!r.hasLatLon || !boUsrFmtHasProj(format)) return;
        std::string lat = r.latText;
        std::string lon = r.lonText;
        if (format->usecomma) {
            // Fixed records write the decimal comma into latitude and longitude as well.
            for (char &c : lat) c = c == ',' ? '.' : c;
            for (char &c : lon) c = c == ',' ? '.' : c;
        }
        double latRad = 0;
        double lonRad = 0;
        double east = 0;
        double north = 0;
        if (boLatLonParseLat(&format->latLon, lat.c_str(), &latRad) &&
            boLatLonParseLon(&format->latLon, lon.c_str(), &lonRad) &&
            boUsrFmtFromLatLon(format, latRad, lonRad, &east, &north)) {
            r.p.x = east;
            r.p.y = north;
            into.positioned = true;
            return;
        }
        notes.detail(strCnvMessage("Hlv2conv/Read Userdef: line %d: latitude \"%s\" or longitude \"%s\" "
                                   "not converted.",
                                   linesRead, strUsrFmtShown(r.latText).c_str(), strUsrFmtShown(r.lonText).c_str()));
        // Only a record that has an east and north of its own keeps them.
        if (eastNorth) ++latLonFailures;
    }

    int role(bool hasNext) {
        const UserFormatRecord &r = cur.record;
        const UserFormatRecord &n = next.record;
        // An empty key is a key as well once a code stands alone in the field, so that
        // a line whose key value is empty reads back as the writer wrote it.
        if (*r.multilineKey || r.multilineRole || openLines.count("")) {
            const bool open = openLines.count(r.multilineKey) != 0;
            switch (r.multilineRole) {
            case 1: return open ? kUfRoleMiddle : kUfRoleStart;
            case 2: return open ? kUfRoleLast : kUfRoleSingle;
            case 3: return open ? kUfRoleLastClosed : kUfRoleSingle;
            default: return open ? kUfRoleMiddle : kUfRoleSingle;
            }
        }
        if (hasSeqCode) {
            if (pointCodeIsStart && hasNext && (r.role == kUfRoleSingle || r.role == kUfRoleStart)) {
                const bool continues = n.role == kUfRoleMiddle || n.role == kUfRoleLast || n.role == kUfRoleLastClosed;
                return continues ? kUfRoleStart : kUfRoleSingle;
            }
            return r.role;
        }
        if (hasSeqNumber) {
            // The last record ends a line it continues; one that continues none (its
            // number is not above the one before) is a point of its own.
            if (!hasNext) return prevSeq < r.seqNumber ? kUfRoleLast : kUfRoleSingle;
            const long long c = r.seqNumber;
            const long long nx = n.seqNumber;
            if (nx > c) {
                if (prevSeq >= c) return kUfRoleStart;
                return c == prevSeq + 2 ? kUfRoleNewPart : kUfRoleMiddle;
            }
            return nx == c ? kUfRoleSingle : kUfRoleLast;
        }
        if (hasId) {
            if (!prevId.empty() && prevId == r.idText) {
                return hasNext && !strcmp(n.idText, r.idText) ? kUfRoleMiddle : kUfRoleLast;
            }
            return hasNext && *n.idText && !strcmp(n.idText, r.idText) ? kUfRoleStart : kUfRoleSingle;
        }
        return kUfRoleSingle;
    }

    void makePoint() {
        if (!boCnvIsObjectSelected(ctx, kKindPoint, cur.attrs)) return;
        boCnvApplyXref(ctx, kKindPoint, nullptr, cur.attrs);
        PoPoint *point = PoPointsCreatePoint(ctx->points, 0, 0, 0, 0, "", "");
        if (!point) return;
        vPoPointSetP(point, &cur.record.p);
        if (cur.record.hasRotation) vPoPointSetRotation(point, cur.record.rotation);
        vAttrListToHostFields(pViPFieldsGet(ctx->points), point, cur.attrs);
    }

    void buildLineIdIndex() {
        byLineIdBuilt = true;
        LiLines *c = collection();
        ViFields *f = fields();
        for (LiLine *l = LiLinesGetFirst(c); l; l = LiLinesGetNext(c, l)) {
            const char *value = sViFieldsGetFieldByName(f, l, lineIdField->name);
            if (value) byLineId.emplace(value, l);
        }
    }

    LiLine *findByLineId(const char *text) {
        if (!lineIdField || !*lineIdField->name) return nullptr;
        if (!byLineIdBuilt) buildLineIdIndex();
        const auto it = byLineId.find(text);
        return it == byLineId.end() ? nullptr : it->second;
    }

    void rememberLineId(LiLine *object) {
        if (!lineIdField || !*lineIdField->name || !byLineIdBuilt) return;
        const char *value = sViFieldsGetFieldByName(fields(), object, lineIdField->name);
        if (value) byLineId.emplace(value, object);
    }

    // The radius that makes the segment to the next appended vertex an arc.
    void arcRule(bool hasNext) {
        const double r = format->radtonext ? cur.record.radius : (hasNext ? next.record.radius : 0);
        if (std::fabs(r) >= kMinRadius) {
            arcPending = true;
            arcRadius = r;
        }
    }

    void append(bool newPart) {
        const Point3d &p = cur.record.p;
        LiElm *elm = nullptr;
        if (polygons) {
            elm = newPart ? YgPolygonAddPInvisible(current, nullptr, &p) : YgPolygonAddP(current, nullptr, &p);
        } else {
            elm = newPart ? LiLineAddPInvisible(current, nullptr, &p) : LiLineAddP(current, nullptr, &p);
        }
        if (!arcPending) return;
        arcPending = false;
        LiElm *before = elm ? LiElmGetPrev(current, elm) : nullptr;
        // A part's end stays one: no arc runs from one part into the next.
        if (!before || LiElmGetType(before) == kLiElmPartEnd) return;
        if (polygons) {
            boYgElmSet2pArc(current, before, arcRadius, 0);
        } else {
            boLiElmSet2pArc(current, before, arcRadius, 0);
        }
    }

    // A line ends: an arc still pending belongs to no segment of it.
    void endLine() {
        current = nullptr;
        arcPending = false;
        refused = false;
    }

    // A record for a line that is not there: dropped, and said unless the object filter
    // refused that line.
    void orphan() {
        if (refused || format->importlinepoints) return;
        ++orphans;
        notes.detail(strCnvMessage("Hlv2conv/Read Userdef: line %d: no line is open for this record.", curLine));
    }

    void takeOpenLine(bool remove) {
        const auto it = openLines.find(cur.record.multilineKey);
        if (it == openLines.end()) return;
        current = it->second.front();
        if (remove) {
            it->second.pop_front();
            if (it->second.empty()) openLines.erase(it);
        }
    }

    void start(bool hasNext) {
        endLine();
        vCnvCallTick(ctx);
        refused = !boCnvIsObjectSelected(ctx, kind, cur.attrs);
        if (refused) return;
        boCnvApplyXref(ctx, kind, nullptr, cur.attrs);
        LiLine *object = lineIdField ? findByLineId(cur.record.idText) : nullptr;
        const bool created = !object;
        if (created) {
            object = polygons ? YgPolygonsCreate3dLine(ctx->polygons, 0, "") : LiLinesCreate3dLine(ctx->lines, 0, "");
            if (!object) return;
        }
        current = object;
        append(false);
        vAttrListToHostFields(fields(), object, cur.attrs);
        if (created) rememberLineId(object);
        if (*cur.record.multilineKey || cur.record.multilineRole) openLines[cur.record.multilineKey].push_back(object);
        arcRule(hasNext);
    }

    void step(int r, bool hasNext) {
        switch (r) {
        case kUfRoleNone:
            if (!format->importlinepoints) {
                ++unknownCodes;
                notes.detail(strCnvMessage("Hlv2conv/Read Userdef: line %d: no such sequence code.", curLine));
            }
            endLine();
            break;
        case kUfRoleSingle:
            endLine();
            break;
        case kUfRoleStart:
            start(hasNext);
            break;
        case kUfRoleMiddle:
        case kUfRoleNewPart:
            if (*cur.record.multilineKey || cur.record.multilineRole) takeOpenLine(false);
            if (!current) {
                orphan();
                break;
            }
            append(r == kUfRoleNewPart);
            arcRule(hasNext);
            break;
        case kUfRoleLast:
        case kUfRoleLastClosed:
            if (*cur.record.multilineKey || cur.record.multilineRole) takeOpenLine(true);
            if (current) {
                append(false);
                if (r == kUfRoleLastClosed && !polygons) vLiLineSetAsPolygon(current, 1);
            } else {
                orphan();
            }
            endLine();
            break;
        default:
            endLine();
            break;
        }
    }

    int run() {
        if (!boUsrFmtCheckFields(format, notes)) {
            notes.note(strCnvMessage("no field of this format can be read: nothing read"));
            notes.report(format->name);
            return 0;
        }
        std::string line;
        for (int i = 0; i < format->headersize; ++i) {
            if (!readWhole(line)) {
                vCnvLog(ctx, "Hlv2conv/Read Userdef: Failed to skip header.");
                notes.report(format->name);
                return 1;
            }
        }
        if (hasLatLonField && !boUsrFmtHasProj(format)) {
            notes.noteF("no coordinate system for EPSG %d; latitude and longitude are not read", format->LatLon_EPSG);
        }
        // A file of a header alone holds no objects.
        if (!readRecord(line, next, nextLine)) {
            vCnvLog(ctx, "Hlv2conv/Read Userdef: no records after the header.");
            sayLosses();
            notes.report(format->name);
            return 1;
        }
        for (;;) {
            std::swap(cur, next);
            curLine = nextLine;
            const bool hasNext = readRecord(line, next, nextLine);
            const int r = role(hasNext);
            if (format->importlinepoints || r == kUfRoleSingle) makePoint();
            step(r, hasNext);
            prevSeq = cur.record.seqNumber;
            prevId = cur.record.idText;
            if (!hasNext) break;
        }
        vCnvLog(ctx, strCnvMessage("Hlv2conv/Read Userdef: parsed %d lines.", linesRead).c_str());
        sayLosses();
        notes.report(format->name);
        return 1;
    }

    void sayLosses() {
        notes.count(unplaced, "%d records without a position that reads (an east and north, or a latitude and "
                              "longitude, that are numbers) were dropped");
        notes.count(latLonFailures, "%d lines with a latitude or longitude that could not be read or converted keep "
                                    "their east and north");
        notes.count(badNumberLines, "%d lines hold a height, radius or rotation that is no number: it is not taken");
        notes.count(unknownCodes, "%d records with a sequence code not in the table were dropped");
        notes.count(orphans, "%d records that continue no line were dropped");
    }
};

}  // namespace

int boUsrFmtRead(ConverterContext *ctx) {
    if (!ctx || ctx->direction) return 0;
    auto *file = static_cast<UsrFmtFile *>(ctx->formatState);
    UserFormat *format = pUsrFmtFindCurrent(ctx);
    if (!file || !file->in || !format) return 0;
    return cnvGuard(0, [&] {
        boUsrFmtInitProj(format);
        vUsrFmtUnescapeSeparator(format->separator);
        UsrFmtReader reader(ctx, format, file->in);
        return reader.run();
    });
}
