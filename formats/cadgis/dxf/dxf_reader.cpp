// DXF file -> host objects: sections, the entity loop that keeps each entity's object,
// and the scan of attribute values.
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "base/cpnamed.h"
#include "base/geom/geom.h"
#include "base/num.h"
#include "base/str.h"
#include "base/ui/msgbox.h"
#include "core/attrlist.h"
#include "core/filter.h"
#include "core/roads.h"
#include "formats/cadgis/dxf/dxf_read.h"
#include "platform/hlvlib/hlvlib.h"
#include "platform/hv2gr/hv2gr.h"

namespace {

// Every coordinate and radius of the line is a finite number.
bool finiteLine(const LiLine *line) {
    // Meant to run before flipping or storing: Keeper::line turns a line down here while no object
    // number has been spent on it.
    for (LiElm *e = LiElmGetFirst(line); e; e = LiElmGetNext(line, e)) {
        Point3d p{};
        vLiElmGetP(line, e, &p);
        double radius = 0;
        int large = 0;
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return false;
        // The radius is looked at just for elements that boLiElmGet2pArc reports as arcs; for a
        // straight element the call fails and the 0 set above is not judged.
        if (boLiElmGet2pArc(line, e, &radius, &large) && !std::isfinite(radius)) return false;
    }
    return true;
}

bool finitePoint(const Point3d &p) {
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

// The first line of the input names a binary DXF file. The reader is rewound.
// What a file that this format does not read shows on its first line: the binary DXF
// sentinel, or the release id a DWG drawing starts with ("AC1015", "AC2.10", "MC0.0").
enum class FirstLine { kText, kBinaryDxf, kDwg };

// Looks at the first line, then rewinds whatever it found, so that findEntities starts at the top
// again. An unreadable or empty first line counts as text; such a file is then reported by
// boDxfReadFile as having no DXF section.
FirstLine firstLineOf(TextReader *text) {
    char first[kDxfBinarySentinel.size() + 1];
    const std::string_view line = boTextRdGetLine(text, first, sizeof first) ? std::string_view(first) : "";
    vTextRdRewind(text);
    if (line == kDxfBinarySentinel) return FirstLine::kBinaryDxf;
    if (line.substr(0, 5) == "MC0.0") return FirstLine::kDwg;
    // At least six characters are needed, as the release id is "AC" plus four. "ACME" is too short
    // and is text; "AC1015" goes on to the check of "1015".
    if (line.size() < 6 || line.substr(0, 2) != "AC") return FirstLine::kText;
    // Just these four characters are checked, so what follows the id on the line does not matter.
    // "AC2.10" passes with "2.10", while "ACTUAL" fails at 'T' and stays text.
    for (char c : line.substr(2, 4))
        if (!((c >= '0' && c <= '9') || c == '.')) return FirstLine::kText;
    return FirstLine::kDwg;
}

// Lets a unique_ptr own the attribute list, so that the entry functions free it on each way out;
// DxfReader::attrs merely borrows it.
struct AttrListFree {
    void operator()(AttributeList *list) const { vAttrListFree(list); }
};

}  // namespace

// ---- Groups and settings ----------------------------------------------------------

DxfImportSettings dxfImportSettings(ConverterContext *ctx) {
    // Starts from the defaults of DxfImportSettings, which stand when the ini file cannot be
    // opened or has no such section. Each key also passes its own default, so a missing key
    // changes nothing.
    DxfImportSettings s;
    Inif *ini = pHlvInifOpen(ctx->settingsIniPath, 0);
    if (!ini) return s;
    if (boHlvInifSetSection(ini, "Cnv_DXF_Import")) {
        s.unit = iHlvInifGetInt(ini, "unit", s.unit);
        s.usepoly = iHlvInifGetInt(ini, "usepoly", s.usepoly);
        s.usefcode = iHlvInifGetInt(ini, "usefcode", s.usefcode);
        s.flipxy = iHlvInifGetInt(ini, "flipxy", s.flipxy);
        s.textaspoint = iHlvInifGetInt(ini, "textaspoint", s.textaspoint);
    }
    // Reached with or without the section, so the opened ini file is closed in both cases.
    vHlvInifClose(ini);
    return s;
}

// ---- Reading groups of an entity --------------------------------------------------

bool DxfReader::next() {
    // Reads one group into code and value, replacing the previous one; whoever still needs the old
    // value must copy it first. False means that no group was left, signalled by code -1.
    bool longValue = false;
    code = iDxfReadGroup(text, value, &longValue);
    if (longValue) {
        ++notes.longValues;
        log(("Hlv2conv->ReadDXF: line " + std::to_string(iTextRdLineNo(text)) + ": a value longer than " +
             std::to_string(kDxfValueLineSize - 1) + " characters is cut there.")
                .c_str());
    }
    return code != -1;
}

// Steps through the groups of one entity. It returns false at the next group 0, with entity and
// value already describing the entity that follows; the loops in readEntities and scanEntities go
// on from there and must not read another group in between.
bool DxfReader::nextInEntity() {
    if (!next()) {
        // Posing as the end of the section stops the outer loops, which test entity; ended tells
        // this apart from a real ENDSEC, so that finish() drops the half-read entity.
        entity = kDxfEndSec;
        ended = true;
        notes.ended = true;
        log(kDxfPanic);
        return false;
    }
    if (code != kDxfGroupStart) return true;
    entity = iDxfEntityCode(value);
    return false;
}

// A value that is no number gives 0 and marks the whole entity bad, so the reader can go on to the
// entity's end and finish() can refuse it. Just the first bad value is remembered for the message.
double DxfReader::number() {
    double d = 0;
    if (boDxfNumber(value, &d)) return d;
    if (!badNumber) {
        badNumber = true;
        badCode = code;
        badLine = iTextRdLineNo(text);
        badValue = value;
    }
    return 0;
}

// Unlike number(), this does not mark the entity bad when the text cannot be parsed.
int32_t DxfReader::integer() const {
    return iNumParseInt(value, nullptr);
}

// Turns the current group into a named attribute if it is one of those listed, and ignores it
// otherwise. The names matter outside: the object filter, the X-ref table and the host fields all
// work from this list.
void DxfReader::collect() {
    const char *name = nullptr;
    switch (code) {
        case kDxfGroupHandle: name = "Handle"; break;
        case kDxfGroupLineType: name = "LineType"; break;
        case kDxfGroupTextStyle: name = "TextStyle"; break;
        // With usefcode set, the layer name is stored as the feature code instead of as a layer;
        // the object then has no "Layer" attribute from this group.
        case kDxfGroupLayer: name = settings.usefcode != 0 ? "S_FCODE" : "Layer"; break;
        case kDxfGroupElevation: name = "Elevation"; break;
        case kDxfGroupThickness: name = "Thickness"; break;
        case kDxfGroupLineTypeScale: name = "LineTypeScale"; break;
        case kDxfGroupColor: name = "Color"; break;
        case kDxfGroupWidth:
            // A constant width only in an LWPOLYLINE; elsewhere 43 is a scale factor
            // (INSERT), a pattern's base point (HATCH) or a text height (MTEXT).
            if (entity == kDxfLwPolyline) name = "LineWidth";
            break;
        default: break;
    }
    if (!name) return;
    const std::string v(svDxfTrimmed(strDxfToAnsi(value, codec)));
    if (code == kDxfGroupLayer) {
        // The first layer group that names one wins.
        if (layerNamed) return;
        // An empty name leaves the flag off: after "" a later "ROADS" is still taken, but after
        // "A" a later "B" is dropped.
        layerNamed = !v.empty();
    }
    addAttribute(name, v.c_str());
}

void DxfReader::addAttribute(const char *name, const char *content) {
    // An item holds about 10 KB whatever its length: a bound keeps a small file of many
    // repeated groups from taking gigabytes.
    if (iAttrListCount(attrs) >= kDxfMaxAttributes) {
        // The flag is cleared for each entity by beginEntity(), so an entity with thousands of
        // surplus attributes is counted and logged once.
        if (!attrsCut) {
            ++notes.attrsCut;
            const std::string line = "Hlv2conv->ReadDXF: line " + std::to_string(iTextRdLineNo(text)) +
                                     ": an entity has more than " + std::to_string(kDxfMaxAttributes) +
                                     " attributes; the rest are not read.";
            log(line.c_str());
        }
        attrsCut = true;
        return;
    }
    boAttrListAdd(attrs, name, content, 1);
}

// Handles the groups that mean the same in different entities; whatever is not space or extrusion
// goes on to collect(). A bad extrusion component goes through number() and so costs the entity.
void DxfReader::common() {
    switch (code) {
        case kDxfGroupSpace:
            if (integer() == 1) paper = true;
            break;
        case kDxfGroupExtrusionX: extrusion.x = number(); break;
        case kDxfGroupExtrusionY: extrusion.y = number(); break;
        case kDxfGroupExtrusionZ: extrusion.z = number(); break;
        default: collect(); break;
    }
}

// Clears what the previous entity left behind. It must run before the first group of an entity is
// read, and it needs attrs to be set. The object number, the notes and the text codec live on
// across entities.
void DxfReader::beginEntity() {
    vAttrListClear(attrs);
    layerNamed = false;
    attrsCut = false;
    // The default normal, so an entity that gives just z = -1 ends up with (0, 0, -1). dxfFrame
    // makes the axes (-1, 0, 0) and (0, 1, 0) of that, which puts a point at x = 5 at x = -5.
    extrusion = {0, 0, 1};
    paper = false;
    ended = false;
    badNumber = false;
    unfitSpline = false;
    closed = false;
}

// Gives the verdict on an entity once its groups are read: 1 to keep it, 0 to drop it. Paper space
// is dropped without a message. An entity cut off by the end of the file is not reported again, as
// nextInEntity() has logged that.
int DxfReader::finish() {
    if (badNumber && !ended) {
        ++notes.badValues;
        // The line number was stored when the bad value was met; by now the reader stands at the
        // next entity.
        std::string line = "Hlv2conv->ReadDXF: line " + std::to_string(badLine) + ": the value \"" +
                           badValue + "\" of group " + std::to_string(badCode) +
                           " is not a number, the entity is not read.";
        log(line.c_str());
    }
    if (unfitSpline && !ended) {
        ++notes.unfitSplines;
        log(("Hlv2conv->ReadDXF: line " + std::to_string(iTextRdLineNo(text)) +
             ": a HATCH has a spline edge whose knots do not fit its control points and is not read.")
                .c_str());
    }
    return ended || paper || badNumber || unfitSpline ? 0 : 1;
}

// Moves to the next entity without collecting attributes or checking numbers. Callers that do not
// want an entity still have to call this, or their loop would meet the same entity again. The
// result tells whether it lay in paper space; the member paper is not set.
bool DxfReader::skipEntity() {
    bool inPaper = false;
    while (nextInEntity()) {
        if (code == kDxfGroupSpace && integer() == 1) inPaper = true;
    }
    return inPaper;
}

// Without a context the line is dropped, so callers need not test for one.
void DxfReader::log(const char *line) const {
    if (ctx) vCnvLog(ctx, line);
}

// ---- Sections and the HEADER ------------------------------------------------------

bool DxfReader::findEntities(DxfHeader *header) {
    bool armed = false;
    bool afterSection = false;  // the last group ended a section
    while (next()) {
        // Some writers leave out the "0 SECTION" before a section's name.
        if ((armed || afterSection) && code == kDxfGroupName) {
            // A section name counts just when it directly follows SECTION or ENDSEC, so a group 2
            // with the text "ENTITIES" elsewhere, such as a block's name, is passed over.
            armed = afterSection = false;
            const std::string_view name = svDxfTrimmed(value);
            if (name == "ENTITIES") return true;
            if (header && name == "HEADER") vDxfReadHeader(text, header);
            continue;
        }
        armed = code == kDxfGroupStart && svDxfTrimmed(value) == "SECTION";
        // Stays set once a SECTION was seen. It picks the message when no ENTITIES section turns
        // up: a drawing without one, or no DXF file at all.
        sawSection = sawSection || armed;
        afterSection = code == kDxfGroupStart && svDxfTrimmed(value) == "ENDSEC";
    }
    return false;
}

// Sets the text codec and the coordinate system from the header. It has to run before the
// entities, whose values are converted as they are collected, and after vDxfSpaceInit, which would
// put the matrix back to identity.
void DxfReader::useHeader(const DxfHeader &header) {
    // The codec is replaced before the page is released, because codec.page may point into the old
    // decoder. Its counters start anew with it.
    codec = DxfTextCodec();
    codec.utf8 = header.utf8();
    page.reset();
    if (!codec.utf8 && !header.codePage.empty()) {
        auto decoder = std::make_unique<CpNamedDecoder>();
        // An unknown code page is not fatal: the decoder is dropped and the codec stays without a
        // page. The same happens silently when the page is the ANSI one, which needs no decoder.
        if (!decoder->open(header.codePage)) {
            const std::string line = "Hlv2conv->ReadDXF: the code page " + header.codePage +
                                     " is not known; it is read as Windows-1252.";
            log(line.c_str());
        } else if (!decoder->isAnsi()) {
            page = std::move(decoder);
            // A plain pointer; the decoder belongs to page and has to live as long as the codec
            // uses it.
            codec.page = page.get();
        }
    }
    if (!header.ucsComplete()) return;
    if (header.ucsBad ||
        !boDxfUcsMatrix(header.ucsOrigin, header.ucsXAxis, header.ucsYAxis, &space.ucs)) {
        log("Hlv2conv->ReadDXF: the UCS of the header is not usable (an axis is zero, "
            "the axes are parallel or a value is no number); world coordinates are read.");
        // Entities are still read after a bad UCS, so the matrix must be a valid one: dxfMapPoint
        // applies it to each point whether ucsOn is set or not.
        vGeoMatIdentity(&space.ucs);
        return;
    }
    // The default axes at the origin (most headers name them) change nothing.
    Matrix4 identity;
    vGeoMatIdentity(&identity);
    // With ucsOn false and no tilted or mirrored entity plane, dxfMapAngle returns the file's
    // angle untouched. Otherwise it goes through atan2, which would turn an angle of 3*pi/2 into
    // -pi/2.
    space.ucsOn = false;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) space.ucsOn = space.ucsOn || identity.m[i][j] != space.ucs.m[i][j];
}

// ---- The entity loop --------------------------------------------------------------

namespace {

// Keeping an object: the object filter, the X-ref table, then the host object and
// its wanted fields.
struct Keeper {
    // Borrowed from the running reader: attrs, closed and settings are those of the entity just
    // read, so an object must be kept before the next beginEntity().
    DxfReader &r;
    ConverterContext *ctx;

    // The filter comes first, so the X-ref table is not applied to an object that is left out.
    // Points and texts pass a null object, since theirs is made later.
    bool selected(int kind, void *object) {
        if (!boCnvIsObjectSelected(ctx, kind, r.attrs)) return false;
        boCnvApplyXref(ctx, kind, object, r.attrs);
        return true;
    }

    // Runs after selected(), so it copies the attributes as the X-ref step left them. Names not
    // wanted for this kind are passed over.
    void fields(ViFields *table, void *object, int kind) {
        for (int i = 0; i < iAttrListCount(r.attrs); ++i) {
            const char *name = sAttrListGetName(r.attrs, i);
            if (boCnvIsAttrWanted(ctx, kind, name))
                vAttrSetHostField(table, object, name, sAttrListGetValue(r.attrs, i));
        }
    }

    void notFinite() {
        ++r.notes.notFinite;
        r.log("Hlv2conv->ReadDXF: an entity maps to coordinates that are not finite numbers "
              "and is not read.");
    }

    // Checks, filters and flips the line, then stores it as a line or a polygon. The caller keeps
    // ownership of the line passed in.
    void line(LiLine *line, int kind) {
        if (!finiteLine(line)) return notFinite();
        if (!selected(kind, line)) return;
        // Comes after the filter and the X-ref step, which thus see the coordinates before the
        // swap. vDxfFlipLine also reverses arc radii, because swapping x and y mirrors the
        // drawing.
        if (r.settings.flipxy) vDxfFlipLine(line);
        // Numbers are drawn after the checks, and all kinds share one counter: if a line, a
        // rejected text and a point follow each other, the line gets 1 and the point 2.
        const int32_t id = ++r.objectNo;
        if (kind == kKindLine) {
            LiLine *copy = LiLinesAddLineID(ctx->lines, line, id);
            // A closed polyline gets here when usepoly is 0: it stays in the table of lines but is
            // marked as a polygon.
            if (r.closed) {
                boLiLineCheckAndSetAsPolygon(copy, 1);
                vLiLineSetAsPolygon(copy, 1);
            }
            fields(pViLFieldsGet(ctx->lines), copy, kind);
            return;
        }
        YgPolygon *polygon;
        if (boLiLineIs3d(line)) {
            polygon = YgPolygonsCreate3dLine(ctx->polygons, id, "");
        } else {
            polygon = YgPolygonsCreate2dLine(ctx->polygons, id, "");
            double height = 0;
            // A 2D polygon holds one height for the whole outline, so it is taken from the line,
            // if that has one; a 3D line brings its heights with its points.
            if (boLiLineGetHeight(line, &height)) vYgPolygonSetHeight(polygon, height);
        }
        boYgPolygonAddElements(polygon, line);
        fields(pViYFieldsGet(ctx->polygons), polygon, kind);
    }

    void point(Point3d p, const double *rotation) {
        if (!finitePoint(p)) return notFinite();
        if (!selected(kKindPoint, nullptr)) return;
        if (r.settings.flipxy) p = {p.y, p.x, p.z};
        const int32_t id = ++r.objectNo;
        // A temporary point that is deleted on return. The table hands back its own entry, and the
        // fields have to be set on that one.
        std::unique_ptr<PoPoint, void (*)(PoPoint *)> free(PoPointCreate(id, p.x, p.y, p.z, "", ""),
                                                          vPoPointDelete);
        // A null rotation, as passed for POINT and INSERT, leaves the point's rotation alone; a
        // TEXT read as a point hands over its angle.
        if (rotation) vPoPointSetRotation(free.get(), *rotation);
        PoPoint *kept = PoPointsAddPointID(ctx->points, free.get(), id);
        fields(pViPFieldsGet(ctx->points), kept, kKindPoint);
    }

    void text(const DxfTextItem &item) {
        Point3d p = item.position;
        if (!finitePoint(p)) return notFinite();
        if (!selected(kKindText, nullptr)) return;
        if (r.settings.flipxy) p = {p.y, p.x, p.z};
        const int32_t id = ++r.objectNo;
        std::unique_ptr<TeText, void (*)(TeText *)> free(
            TeTextCreate(id, p.x, p.y, "", item.label.c_str()), vTeTextDelete);
        // Creation takes just x and y; this call brings in the height.
        vTeTextSetP(free.get(), &p);
        if (item.rotated) vTeTextSetRotation(free.get(), item.rotation);
        TeText *kept = TeTextsAddTextID(ctx->texts, free.get(), id);
        fields(pViTFieldsGet(ctx->texts), kept, kKindText);
    }
};

struct LineFree {
    void operator()(LiLine *line) const { vLiLineDelete(line); }
};

}  // namespace

// Reads from the group after the section's name up to ENDSEC or the end of the file. Both ends
// return 1: what was read before a cut is kept, and the loss shows in the notes. Each pass must
// leave entity at the next entity, which the readers and skipEntity() do through nextInEntity().
int DxfReader::readEntities() {
    if (!next()) {
        notes.ended = true;
        return 1;
    }
    entity = iDxfEntityCode(value);
    // An empty drawing (our writer makes one from a model of nothing it can hold) reads
    // as a drawing of no objects, like a file without an ENTITIES section.
    if (entity == kDxfEndSec) return 1;
    Keeper keep{*this, ctx};
    const auto used = [this](int kind) { return boCnvIsKindUsed(ctx, kind) != 0; };
    while (entity != kDxfEndSec) {
        vCnvCallTick(ctx);
        beginEntity();
        const int started = entity;
        // Copied now, because skipEntity() overwrites value. The cut at 40 characters keeps a
        // garbled name from flooding the notes.
        const std::string kind = svDxfTrimmed(value).empty() ? std::string() : std::string(svDxfTrimmed(value).substr(0, 40));
        switch (entity) {
            case kDxfText: {
                const int kind = settings.textaspoint != 0 ? kKindPoint : kKindText;
                if (!used(kind)) {
                    skipEntity();
                    break;
                }
                DxfTextItem item;
                if (!readText(item)) break;
                if (kind == kKindText) {
                    keep.text(item);
                } else {
                    // Added before the point is kept, so that the filter can test the text and
                    // fields() can store it. A text as a point has no label of its own to hold it.
                    addAttribute("STRING", item.label.c_str());
                    keep.point(item.position, &item.rotation);
                }
                break;
            }
            case kDxfMText: {
                if (!used(kKindText)) {
                    skipEntity();
                    break;
                }
                DxfTextItem item;
                if (readMText(item)) keep.text(item);
                break;
            }
            case kDxfPoint:
            case kDxfInsert: {
                if (!used(kKindPoint)) {
                    skipEntity();
                    break;
                }
                Point3d p{};
                if (entity == kDxfPoint ? readPoint(p) : readInsert(p)) keep.point(p, nullptr);
                break;
            }
            case kDxfLine:
            case kDxfCircle:
            case kDxfArc:
            case kDxfSolid: {
                if (!used(kKindLine)) {
                    skipEntity();
                    break;
                }
                std::unique_ptr<LiLine, LineFree> line(LiLineCreate(0, "", 1));
                const int read = entity == kDxfLine     ? readLine(line.get())
                                 : entity == kDxfCircle ? readCircle(line.get())
                                 : entity == kDxfArc    ? readArc(line.get())
                                                        : readSolid(line.get());
                if (read) keep.line(line.get(), kKindLine);
                break;
            }
            case kDxfPolyline:
            case kDxfLwPolyline:
            case kDxfHatch: {
                // Their kind is known only when they are read.
                const int which = entity;
                std::unique_ptr<LiLine, LineFree> line(LiLineCreate(0, "", 1));
                const int read = which == kDxfPolyline     ? readPolyline(line.get())
                                 : which == kDxfLwPolyline ? readLwPolyline(line.get())
                                                           : readHatch(line.get());
                // Evaluated after the read, since beginEntity() has reset closed and the reading
                // sets it. With usepoly 1 a closed polyline becomes a polygon, an open one a line;
                // a HATCH is a polygon whatever the setting.
                const bool polygon = which == kDxfHatch || (closed && settings.usepoly != 0);
                const int kind = polygon ? kKindPolygon : kKindLine;
                if (read && used(kind)) keep.line(line.get(), kind);
                break;
            }
            default: {
                // Parts and header names are no entities of their own; paper space is
                // no part of the drawing.
                const bool inPaper = skipEntity();
                // VERTEX, SEQEND and ATTRIB belong to another entity, so counting them would make
                // the notes claim losses that are none. An entity cut off by the end of the file
                // is covered by its own note.
                if (!inPaper && !ended && started != kDxfVertex && started != kDxfSeqEnd && started != kDxfAttrib &&
                    started != kDxfExtMin && started != kDxfExtMax)
                    ++notes.notRead[kind.empty() ? "unnamed" : kind];
                break;
            }
        }
        // Counts skipped and rejected entities too, as it tells how far the file was read, not how
        // many objects were made.
        if (!ended) ++notes.entities;
    }
    return 1;
}

// Puts the counters of a read into one line for the user, parts joined by "; ". An empty result
// means that there is nothing to report.
std::string strDxfReadNotes(const DxfReader &r) {
    const DxfReader::Notes &n = r.notes;
    std::vector<std::string> parts;
    const auto counted = [&](int count, const char *one, const char *many) {
        if (count) parts.push_back(strCnvMessage(count == 1 ? one : many, count));
    };
    if (n.ended)
        parts.push_back(strCnvMessage(n.entities == 1 ? "the drawing ends inside the ENTITIES section after %d entity"
                                                      : "the drawing ends inside the ENTITIES section after %d entities",
                                      n.entities));
    if (!n.notRead.empty()) {
        int total = 0;
        std::string kinds;
        for (const auto &[kind, count] : n.notRead) {
            // With 2 DIMENSION and 1 LEADER the total is 3 and the list reads "2 DIMENSION, 1
            // LEADER"; the total also picks singular or plural.
            total += count;
            kinds += (kinds.empty() ? "" : ", ") + std::to_string(count) + " " + kind;
        }
        parts.push_back(strCnvMessage(total == 1 ? "%d entity of a kind this format does not read is left out (%s; the "
                                                   "DWG/DXF (ODA) format, --from 23, reads more kinds)"
                                                 : "%d entities of kinds this format does not read are left out (%s; the "
                                                   "DWG/DXF (ODA) format, --from 23, reads more kinds)",
                                      total, kinds.c_str()));
    }
    counted(n.meshes, "%d polygon or polyface mesh is left out", "%d polygon or polyface meshes are left out");
    counted(n.badValues, "%d entity with a value that is no number is left out",
            "%d entities with a value that is no number are left out");
    counted(n.unfitSplines, "%d HATCH with a spline edge whose knots do not fit its control points is left out",
            "%d HATCHes with a spline edge whose knots do not fit its control points are left out");
    counted(n.fitSplines, "%d HATCH spline edge without control points is drawn straight through its fit points",
            "%d HATCH spline edges without control points are drawn straight through their fit points");
    counted(n.notFinite, "%d entity whose coordinates are out of range is left out",
            "%d entities whose coordinates are out of range are left out");
    counted(n.longValues, "%d value longer than 4096 characters is cut there",
            "%d values longer than 4096 characters are cut there");
    counted(n.longMTexts, "%d MTEXT text longer than 131071 bytes is cut there",
            "%d MTEXT texts longer than 131071 bytes are cut there");
    counted(n.attrsCut, "%d entity has more attributes than 1000; the rest are left out",
            "%d entities have more attributes than 1000; the rest are left out");
    counted(r.codec.diameters, "%d diameter sign is written as the letter \xD8",
            "%d diameter signs are written as the letter \xD8");
    counted(static_cast<int>(r.codec.lost), "%d letter that the ANSI code page lacks became '?'",
            "%d letters that the ANSI code page lacks became '?'");
    std::string out;
    for (const std::string &p : parts) out += (out.empty() ? "" : "; ") + p;
    return out;
}

// Collects attribute values for the catalogue without building objects. The groups go straight to
// collect() rather than common(), so no coordinate or extrusion is parsed and a bad number there
// does not matter.
int DxfReader::scanEntities() {
    if (!next()) return 1;
    entity = iDxfEntityCode(value);
    if (entity == kDxfEndSec) return 1;
    while (entity != kDxfEndSec) {
        vCursorBusyStep();
        int kind = -1;
        switch (entity) {
            case kDxfText:
            case kDxfMText: kind = kKindText; break;
            case kDxfPoint: kind = kKindPoint; break;
            case kDxfLine:
            case kDxfPolyline:
            case kDxfLwPolyline:
            case kDxfCircle:
            case kDxfArc: kind = kKindLine; break;
            case kDxfHatch: kind = kKindPolygon; break;
            default: break;
        }
        // Entities without a catalogue kind still have to be read to their end, or the loop would
        // not move on.
        if (kind < 0) {
            skipEntity();
            continue;
        }
        beginEntity();
        while (nextInEntity()) collect();
        boValCatAddList(ctx->valueCatalogue, attrs, kind);
    }
    return 1;
}

// ---- Entries ----------------------------------------------------------------------

int boDxfReadFile(ConverterContext *ctx, DxfReader *r) {
    r->ctx = ctx;
    r->settings = dxfImportSettings(ctx);
    vDxfSpaceInit(&r->space, r->settings.unit);
    r->codec = DxfTextCodec();
    r->entity = kDxfUnknown;
    r->objectNo = 0;
    r->notes = DxfReader::Notes();
    switch (firstLineOf(r->text)) {
    case FirstLine::kBinaryDxf:
        vCnvReportErrorF(ctx,
                         "Hlv2conv/DXF: %s is a binary DXF file; this format reads ASCII DXF files only, the "
                         "DWG/DXF (ODA) format (--from 23) reads binary ones.",
                         ctx->filePath);
        return 0;
    case FirstLine::kDwg:
        vCnvReportErrorF(ctx,
                         "Hlv2conv/DXF: %s is a DWG drawing, not a DXF file; the DWG/DXF (ODA) format (--from 23) "
                         "reads DWG drawings.",
                         ctx->filePath);
        return 0;
    case FirstLine::kText: break;
    }
    DxfHeader header;
    const bool found = r->findEntities(&header);
    // Done before the entities are read, as their texts and coordinates depend on it. If no
    // section was found, the header holds what was read up to the end of the file.
    r->useHeader(header);
    if (!found) {
        // Nothing to read; the user hears why rather than meeting an empty drawing.
        vCnvReportErrorText(ctx, r->sawSection ? "Hlv2conv/DXF: the drawing has no ENTITIES section (or ends before it)"
                                               : "Hlv2conv/DXF: no DXF section was found; the file is no DXF drawing");
        return 1;
    }
    std::unique_ptr<AttributeList, AttrListFree> attrs(pAttrListNew(5));
    if (!attrs) return 0;
    r->attrs = attrs.get();
    const int result = r->readEntities();
    // The list is freed when this function returns, while the reader belongs to the caller and
    // lives on; the pointer must not outlast the list.
    r->attrs = nullptr;
    const std::string notes = strDxfReadNotes(*r);
    if (!notes.empty()) vCnvReportErrorF(ctx, "Hlv2conv/DXF: %s", notes.c_str());
    return result;
}

// Returns 0, without a message, for a binary or DWG file or when the attribute list cannot be
// made. A file without an ENTITIES section counts as scanned, with no values.
int boDxfScanFile(ConverterContext *ctx, TextReader *text) {
    DxfReader r;
    r.text = text;
    r.ctx = ctx;
    const DxfImportSettings s = dxfImportSettings(ctx);
    r.settings.unit = s.unit;
    r.settings.usepoly = s.usepoly;
    r.settings.usefcode = s.usefcode;
    int result = 0;
    if (firstLineOf(text) == FirstLine::kText) {
        std::unique_ptr<AttributeList, AttrListFree> attrs(pAttrListNew(5));
        if (attrs) {
            r.attrs = attrs.get();
            // The header tells how the values are encoded.
            DxfHeader header;
            const bool found = r.findEntities(&header);
            // Needed here for the codec: the catalogue should hold the values converted as in a
            // real read, so that a filter picked from it matches.
            r.useHeader(header);
            result = found ? r.scanEntities() : 1;
            r.attrs = nullptr;
        }
    }
    r.text = nullptr;  // the caller's
    return result;
}
