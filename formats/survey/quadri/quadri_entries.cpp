// Format id 10, "Quadri": the entries of the format table over the reader engine.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "base/ui/msgbox.h"
#include "core/attrlist.h"
#include "core/filter.h"
#include "core/guard.h"
#include "core/ledger.h"
#include "core/profile.h"
#include "core/roads.h"
#include "core/setupseam.h"
#include "formats/survey/quadri/quadri.h"
#include "platform/hlvlib/hlvlib.h"

namespace {

// Adapts the calls of the format table to the Quadri reader. Open creates a QuadriReader and parks
// it in ctx->formatState, read drains it into the host's containers and close frees it, so they
// must run in that order on one context. The attribute scan and the extent query leave that state
// alone and work on a reader of their own, which they free before returning. During a read an
// object passes from the sequence call through the attribute list and the selection test to a new
// host object that the reader fills. Reader and host number the object kinds differently;
// objectKind translates.
constexpr const char *kSection = "Cnv_QUADRI_Import";

// The reader hands its user pointer back untyped, so whoever registers this callback must pass the
// ConverterContext itself.
void logLine(void *ctx, const char *text) {
    vCnvLog(static_cast<ConverterContext *>(ctx), text);
}

// The reader of a file set for the scan and the extent, which open their own; the
// reason of a failure goes to the log.
QuadriReader *openOwn(ConverterContext *ctx, const char *path) {
    std::string why;
    // No error callback is passed, so a failure here reaches the log but not the user. When memory
    // runs out, why stays empty and nothing is logged.
    QuadriReader *reader = pQuadriFileOpen(path, nullptr, &why);
    if (!reader && !why.empty()) vCnvLog(ctx, ("Quadri: " + why).c_str());
    if (reader) vQuadriFileSetLogCallback(reader, logLine, ctx);
    return reader;
}

// The object kind of a reader kind; -1 for none.
int objectKind(int quadriKind) {
    switch (quadriKind) {
    case kQuadriPoint: return kKindPoint;
    case kQuadriLine: return kKindLine;
    case kQuadriText: return kKindText;
    case kQuadriPolygon: return kKindPolygon;
    default: return -1;
    }
}

// The result is either a literal or the argument itself, so it lives no longer than name does. The
// match is case-sensitive.
const char *hostName(const char *name) {
    return strcmp(name, "TEMA") == 0 ? "S_FCODE" : name;
}

// AttrMode 3: the names the profile selects for each kind, at most 20.
void setSelections(ConverterContext *ctx, QuadriReader *reader) {
    AttributeSelection *selection = ctx->currentProfile->selection;
    const struct {
        int kind;
        int quadriKind;
    } kinds[] = {{kKindLine, kQuadriLine}, {kKindPoint, kQuadriPoint}, {kKindPolygon, kQuadriPolygon},
                 {kKindText, kQuadriText}};
    for (const auto &k : kinds) {
        std::vector<std::string> names;
        for (AttrSelNode *n = pAttrSelFirst(selection, k.kind); n; n = pAttrSelNext(n)) {
            // Tested before the append: when it holds, the slots are already full and n is the
            // first name left out, which is the one the message gives.
            if (static_cast<int>(names.size()) == kQuadriSelectionSlots) {
                vCnvLog(ctx, strCnvMessage("Quadri: only the first %d selected attributes of a kind are read; "
                                           "%s and the names after it are not",
                                           kQuadriSelectionSlots, sAttrSelNodeName(n))
                                 .c_str());
                break;
            }
            names.emplace_back(sAttrSelNodeName(n));
        }
        vQuadriFileSetAttrSelection(reader, k.quadriKind, names, kQuadriSelectionSlots);
    }
}

// The attributes of the current object into list, by the profile's mode.
void takeAttributes(ConverterContext *ctx, QuadriReader *reader, int quadriKind, int kind, int mode,
                    AttributeList *list, std::vector<char> &value) {
    // In this mode the reader decodes the chain as it is asked, one attribute per call. In the
    // selection mode the values already sit in the slots. With a mode other than these two the
    // list stays empty.
    if (mode == kAttrModeAll) {
        char name[kAttrNameSize];
        while (boQuadriFileNextAttr(reader, name, sizeof name, value.data(), static_cast<int>(value.size()))) {
            // Renaming comes first, so the filter test and the list both see S_FCODE and not TEMA.
            const char *n = hostName(name);
            boAttrListAdd(list, n, value.data(), boCnvIsAttrWanted(ctx, kind, n));
        }
    } else if (mode == kAttrModeSelection) {
        // Reader kinds count from 1 and the selections array from 0, hence the subtraction.
        for (const QuadriSlot &slot : reader->selections[quadriKind - 1].slots) {
            if (slot.value.empty()) continue;
            const char *n = hostName(slot.name.c_str());
            boAttrListAdd(list, n, slot.value.c_str(), boCnvIsAttrWanted(ctx, kind, n));
        }
    }
}

// Creates the host object of the kind and fills it; null when the fill refuses it (the
// object is then deleted again).
void *createAndFill(ConverterContext *ctx, QuadriReader *reader, int kind, int32_t &running) {
    switch (kind) {
    case kKindPoint: {
        // The running number is a provisional id that finishObject replaces with the reader's
        // object number. It advances even if the fill refuses the object, so it does not count the
        // objects kept.
        PoPoint *p = PoPointsCreatePoint(ctx->points, running++, 0, 0, 0, "", "");
        if (p && boQuadriFileFillPoint(reader, p)) return p;
        vPoPointsDeletePoint(ctx->points, p);
        return nullptr;
    }
    case kKindLine: {
        LiLine *l = LiLinesCreate3dLine(ctx->lines, 0, "");
        if (l && boQuadriFileFillLine(reader, l)) return l;
        vLiLinesDeleteLine(ctx->lines, l);
        return nullptr;
    }
    case kKindText: {
        TeText *t = TeTextsCreateText(ctx->texts, running++, 0, 0, "", "");
        if (t && boQuadriFileFillText(reader, t)) return t;
        vTeTextsDeleteText(ctx->texts, t);
        return nullptr;
    }
    case kKindPolygon: {
        YgPolygon *y = YgPolygonsCreate3dLine(ctx->polygons, 0, "");
        int deferred = 0;
        if (y && boQuadriFileFillPolygon(reader, y, &deferred)) return y;
        vYgPolygonsDeleteLine(ctx->polygons, y);
        return nullptr;
    }
    default:
        return nullptr;
    }
}

// Gives the filled object its final id and its attributes. The default branch can take the object
// for a polygon because createAndFill returns null for kinds outside its four cases.
void finishObject(ConverterContext *ctx, int kind, void *object, int32_t id, AttributeList *list) {
    ViFields *fields = nullptr;
    switch (kind) {
    case kKindPoint:
        vPoPointSetID(ctx->points, static_cast<PoPoint *>(object), id);
        fields = pViPFieldsGet(ctx->points);
        break;
    case kKindLine:
        vLiLineSetID(ctx->lines, static_cast<LiLine *>(object), id);
        fields = pViLFieldsGet(ctx->lines);
        break;
    case kKindText:
        vTeTextSetID(ctx->texts, static_cast<TeText *>(object), id);
        fields = pViTFieldsGet(ctx->texts);
        break;
    default:
        vYgPolygonSetID(ctx->polygons, static_cast<YgPolygon *>(object), id);
        fields = pViYFieldsGet(ctx->polygons);
        break;
    }
    // Runs before the list is written to the host fields, so the fields receive the list as this
    // call leaves it.
    boCnvApplyXref(ctx, kind, object, list);
    vAttrListToHostFields(fields, object, list);
}

// The faults of objects and index records: each logged with what it was as it came.
constexpr CnvLossKind kSkipped{"object or index record skipped or read without a damaged part",
                               "objects and index records skipped or read without a damaged part"};

int readAll(ConverterContext *ctx, QuadriReader *reader) {
    CnvLedgerEntry entry(ctx, "Quadri", reader->path);
    // The switches must be set before the first object is asked for, since they steer how records
    // are decoded. Without an ini file the reader keeps the values it was created with.
    if (Inif *ini = pHlvInifOpen(ctx->settingsIniPath, 0)) {
        boHlvInifSetSection(ini, kSection);
        vQuadriFileSetSplitQuality(reader, boCnvIniReadFlag(ini, "use_split_attr"));
        vQuadriFileSetVertexPoints(reader, boCnvIniReadFlag(ini, "line_vertices_as_points"));
        vHlvInifClose(ini);
    }
    const int mode = ctx->currentProfile->attrMode;
    // Has to precede the loop: the reader fills the slots while it delivers an object, not when
    // the slots are read.
    if (mode == kAttrModeSelection) setSelections(ctx, reader);

    AttributeList *list = pAttrListNew(15);
    if (!list) return 0;
    std::vector<char> value(kAttrValueSize);
    int32_t running = 1;
    int32_t number = 0;
    int quadriKind;
    // Zero means the end of the sequence or an I/O error; ioError tells them apart after the loop.
    while ((quadriKind = iQuadriFileNextObject(reader, &number)) != 0) {
        vCnvCallTick(ctx);
        vAttrListClear(list);
        const int kind = objectKind(quadriKind);
        // A line passed over here is not filled, and since the fill is what queues vertex points,
        // none follow for it.
        if (kind < 0 || !boCnvIsKindUsed(ctx, kind)) continue;
        takeAttributes(ctx, reader, quadriKind, kind, mode, list, value);
        // The fault flag is tested after the attributes are taken because decoding them can raise
        // it. The selection test needs the finished list too.
        if (reader->objectFault || !boCnvIsObjectSelected(ctx, kind, list)) continue;
        void *object = createAndFill(ctx, reader, kind, running);
        // The number is that of the record, so a line and its vertex points, or a surface and its
        // reference point, get the same id.
        if (object) finishObject(ctx, kind, object, number, list);
    }
    vAttrListFree(list);
    if (!reader->ioError.empty()) {
        vCnvReportError(ctx, reader->ioError.c_str());
        return 0;
    }
    // The cuts were found during the open, before the log callback was set, and wait in the reader
    // until here.
    for (const std::string &cut : reader->cuts) cnvLedger(ctx).note(cut);
    if (const int skipped = iQuadriFaultCount(reader)) {
        cnvLedger(ctx).count(kSkipped, {}, strCnvMessage("%d faults, each logged as it was met", skipped), skipped);
    }
    return 1;
}

}  // namespace

int boQuadriOpen(ConverterContext *ctx, const char *path, const char *, int) {
    if (!ctx || !path) return 0;
    if (ctx->direction) {
        vCnvReportErrorText(ctx, "Writing Quadri not supported");
        return 0;
    }
    std::string why;
    // Here the context's error callback is passed along, so the user is told of a bad file set as
    // well as the log.
    QuadriReader *reader = pQuadriFileOpen(path, ctx->errorMsg, &why);
    if (!reader) {
        if (!why.empty()) vCnvLog(ctx, ("Quadri: " + why).c_str());
        return 0;
    }
    vQuadriFileSetLogCallback(reader, logLine, ctx);
    // This value becomes the z of a vertex whose stored height is not above the reader's height
    // limit.
    vQuadriFileSetNoHeight(reader, -99999.0);
    ctx->formatState = reader;
    if (ctx->readExtentSet) {
        const Rect2d &e = ctx->readExtent;
        const double extent[4] = {e.xmin, e.ymin, e.xmax, e.ymax};
        vQuadriFileSetReadExtent(reader, extent);
    }
    // A null target tells the reader that the kind is not wanted. With polygons but no lines, for
    // example, the reader keeps named lines to itself as boundaries instead of delivering them.
    vQuadriFileSetTargets(reader, boCnvIsKindUsed(ctx, kKindLine) ? ctx->lines : nullptr,
                          boCnvIsKindUsed(ctx, kKindPoint) ? ctx->points : nullptr,
                          boCnvIsKindUsed(ctx, kKindText) ? ctx->texts : nullptr,
                          boCnvIsKindUsed(ctx, kKindPolygon) ? ctx->polygons : nullptr);
    return 1;
}

int boQuadriClose(ConverterContext *ctx) {
    if (!ctx || ctx->direction || !ctx->formatState) return 0;
    vQuadriFileFree(static_cast<QuadriReader *>(ctx->formatState));
    // Clearing the pointer makes a second close, or a read after the close, return 0 instead of
    // using the freed reader.
    ctx->formatState = nullptr;
    return 1;
}

int boQuadriRead(ConverterContext *ctx) {
    if (!ctx || ctx->direction || !ctx->formatState) return 0;
    auto *reader = static_cast<QuadriReader *>(ctx->formatState);
    return cnvGuard(0, [&] { return readAll(ctx, reader); });
}

int boQuadriScanAttributes(ConverterContext *ctx, const char *path, int, const FormatRow *) {
    if (!ctx || !path) return 0;
    // This reader gets no targets, so it prepares no selection slots and sets no islands aside. As
    // nothing is filled either, lines yield no vertex points here.
    QuadriReader *reader = openOwn(ctx, path);
    if (!reader) return 0;
    AttributeList *list = pAttrListNew(15);
    if (list) {
        cnvGuardVoid([&] {
            char name[kAttrNameSize];
            std::vector<char> value(kAttrValueSize);
            int32_t number = 0;
            int quadriKind;
            while ((quadriKind = iQuadriFileNextObject(reader, &number)) != 0) {
                const int kind = objectKind(quadriKind);
                if (kind < 0) continue;
                vAttrListClear(list);
                while (boQuadriFileNextAttr(reader, name, sizeof name, value.data(), static_cast<int>(value.size()))) {
                    vCursorBusyStep();
                    boAttrListAdd(list, hostName(name), value.data(), 1);
                }
                // The fault flag is final only after the attribute loop; a damaged object adds
                // nothing to the catalogue, not even the values read before the fault.
                if (!reader->objectFault) boValCatAddList(ctx->valueCatalogue, list, kind);
            }
        });
        vAttrListFree(list);
    }
    vQuadriFileFree(reader);
    return 1;
}

int boQuadriGetExtent(ConverterContext *ctx, const char *path, double extent[4]) {
    if (!ctx || !path || !extent) return 0;
    QuadriReader *reader = openOwn(ctx, path);
    if (!reader) return 0;
    // A local copy, so the caller's array stays untouched when a value turns out not to be finite.
    double e[4];
    boQuadriFileGetExtent(reader, e);
    vQuadriFileFree(reader);
    // A head whose extent is not a number tells nothing.
    for (double v : e) {
        if (!std::isfinite(v)) return 0;
    }
    memcpy(extent, e, sizeof e);
    return 1;
}
