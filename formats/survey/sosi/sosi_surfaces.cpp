// SOSI surface references: the pre-scan and the assembly of polygons and routes from
// the curves they reference.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "base/geom/geom.h"
#include "base/log.h"
#include "core/filter.h"
#include "core/roads.h"
#include "formats/survey/sosi/sosi_reader.h"

namespace {

int32_t magnitude(int32_t serial) {
    return serial == INT32_MIN ? INT32_MAX : std::abs(serial);
}

struct Prescan {
    ConverterContext *ctx;
    SosiReaderState &st;
    SosiGroup &g;
    bool withExtent;
    bool polygonsWanted;
    bool routesWanted;

    // A surface or route this pass looks into.
    bool referrer() const {
        return (g.code == kSosiFlate && polygonsWanted) || (g.code == kSosiTrase && routesWanted);
    }

    void finish() {
        if (withExtent && boSosiIsCurve(g.code)) {
            Rect2d extent{};
            if (boGeoBldGetExtent(g.builder, &extent)) {
                // A circle's builder holds its centre only.
                if (g.code == kSosiSirkel && g.radius > 0) vGeoRectGrow(&extent, g.radius);
                st.lineExtents.push_back({g.serial, extent});
            }
        }
        if (referrer() && !g.refs.items.empty()) {
            const AttributeList *list = pSosiGroupAttrs(ctx, st, g);
            if (boSosiGroupJudge(ctx, g, list)) st.surfaces.push_back({g.serial, g.refs.items});
        }
    }

    void vertex(const char *text, int lastCode) {
        const bool withHeight = lastCode != kSosiNo;
        SosiCoordRecord record{};
        if (boSosiParseCoords(text, &record, nullptr, withHeight)) {
            vSosiGroupAddVertex(st, g, record, withHeight);
        }
    }

    void run() {
        vSosiForEachLine(st, [&](const char *line, int level, int code, const char *keyword, const char *value) {
            if (level == 1) {
                finish();
                vSosiGroupReset(g, code, value, st.head.unit);
                g.kind = code == kSosiFlate ? kKindPolygon : kKindLine;
                return code != kSosiSlutt;
            }
            const bool curve = withExtent && boSosiIsCurve(g.code);
            if (!curve && !referrer()) return true;
            if (level == 2) {
                if (boSosiGroupProperty(g, code, value)) {
                } else if (code == kSosiNo || code == kSosiNoh || code == kSosiNod) {
                    if (curve && *value) vertex(sSosiLineValueStart(line), code);
                } else if (code == kSosiRef) {
                    if (referrer()) vSosiRefListAdd(g.refs, sSosiLineValueStart(line), 1);
                } else if (referrer() && code != kSosiNivaa) {
                    vSosiGroupGather(ctx, g, 2, code, keyword, value);
                }
                g.lastCode = code;
            } else if (level >= 3) {
                if (referrer()) vSosiGroupGather(ctx, g, level, code, keyword, value);
            } else if (g.lastCode == kSosiRef) {
                if (referrer()) vSosiRefListAdd(g.refs, line, 1);
            } else if (curve && (g.lastCode == kSosiNo || g.lastCode == kSosiNoh || g.lastCode == kSosiNod)) {
                vertex(line, g.lastCode);
            }
            return true;
        });
    }
};

// Appends a referenced curve (reversed for a negative reference).
void appendCurve(LiLine *target, LiLine *curve, bool reversed) {
    if (reversed) {
        boYgPolygonAddElementsReverse(target, curve);
    } else {
        boYgPolygonAddElements(target, curve);
    }
}

// One found reference of a surface: the curve, its direction, and whether an island
// marker stood before it (it begins a new ring).
struct RingPiece {
    LiLine *curve;
    bool reversed;
    bool newRing;
};

// Builds the polygon's rings from the pieces. A ring's closing double point (its last
// point on its first, within tolerance, reached by a straight segment) is left out: the
// polygon closes every ring itself. A ring before another one ends with a type-97
// element. Only the last curve of each ring passes through the scratch line, where its
// closing point can be dropped; the others go straight into the polygon.
void buildRings(YgPolygon *polygon, const std::vector<RingPiece> &pieces, LiLine *scratch) {
    Point3d ringStart{};
    bool needStart = true;  // the ring's first point is not known yet (empty curves)
    for (size_t i = 0; i < pieces.size(); ++i) {
        const RingPiece &piece = pieces[i];
        const bool startsRing = i == 0 || piece.newRing;
        const bool endsRing = i + 1 == pieces.size() || pieces[i + 1].newRing;
        LiElm *before = YgElmGetLast(polygon);
        if (startsRing) {
            if (before) boYgElmSetType(polygon, before, kLiElmPartEnd);
            needStart = true;
        }
        if (!endsRing) {
            appendCurve(polygon, piece.curve, piece.reversed);
            LiElm *first = before ? LiElmGetNext(polygon, before) : LiElmGetFirst(polygon);
            if (needStart && first) {
                vLiElmGetP(polygon, first, &ringStart);
                needStart = false;
            }
            continue;
        }
        appendCurve(scratch, piece.curve, piece.reversed);
        LiElm *first = LiElmGetFirst(scratch);
        LiElm *last = LiElmGetLast(scratch);
        if (!first) continue;
        if (needStart) vLiElmGetP(scratch, first, &ringStart);
        // The element before the closing point: in the scratch line, or the polygon's
        // last one for a curve of one point.
        LiElm *prev = LiElmGetPrev(scratch, last);
        const int prevType = prev ? LiElmGetType(prev) : (needStart ? -1 : LiElmGetType(YgElmGetLast(polygon)));
        Point3d end{};
        vLiElmGetP(scratch, last, &end);
        // The last ring may close within a millimetre, the others exactly.
        const double tolerance = i + 1 == pieces.size() ? 0.001 : 1e-8;
        const bool closes = std::fabs(end.x - ringStart.x) <= tolerance && std::fabs(end.y - ringStart.y) <= tolerance;
        const bool ringLongEnough = !needStart || prev != first;
        needStart = false;
        if (closes && prevType == kLiElmStraight && ringLongEnough) {
            if (prev) boLiLineElmsCopyFromTo(polygon, scratch, first, prev);
        } else {
            boLiLineElmsCopyFromTo(polygon, scratch, first, last);
        }
        vLiLineDeleteElms(scratch);
    }
}

void logMissing(ConverterContext *ctx, int32_t serial) {
    if (ctx->logOn) iLogPrintf("SOSI read (polygons): ERROR: Could not find ref'ed line (ID %i)", serial);
}

}  // namespace

LiLine *pSosiFindLine(const SosiReaderState &state, int32_t serial) {
    if (auto it = state.lineBySerial.find(serial); it != state.lineBySerial.end()) return it->second;
    if (auto it = state.privateBySerial.find(serial); it != state.privateBySerial.end()) return it->second;
    return nullptr;
}

void vSosiPrescan(ConverterContext *ctx, SosiReaderState &state) {
    SosiGroup group;
    group.attrs = pAttrListNew(25);
    group.split = pAttrListNew(25);
    group.builder = pGeoBldNew();
    if (group.attrs && group.split && group.builder) {
        Prescan scan{ctx,
                     state,
                     group,
                     ctx->readExtentSet != 0,
                     state.head.level >= 4 && boCnvIsKindUsed(ctx, kKindPolygon),
                     boCnvIsKindUsed(ctx, kKindLine) != 0};
        scan.run();
    }
    vAttrListFree(group.attrs);
    vAttrListFree(group.split);
    vGeoBldFree(group.builder);

    // Curves keep their file order among equal serials: the first of a serial counts.
    std::stable_sort(state.lineExtents.begin(), state.lineExtents.end(),
                     [](const SosiLineExtent &a, const SosiLineExtent &b) { return a.serial < b.serial; });
    for (const SosiSurfaceRec &surface : state.surfaces) {
        if (ctx->readExtentSet) {
            Rect2d extent{};
            if (!boSosiSurfaceExtent(state, surface.refs, &extent) ||
                !boGeoRectOverlaps(extent, ctx->readExtent)) {
                continue;
            }
        }
        for (int32_t serial : surface.refs) {
            if (serial > 0 && serial != kSosiIslandMarker) state.refSerials.push_back(serial);
        }
    }
    std::sort(state.refSerials.begin(), state.refSerials.end());
    state.refSerials.erase(std::unique(state.refSerials.begin(), state.refSerials.end()),
                           state.refSerials.end());
    state.refSerialsMade = true;
    state.surfaces.clear();
    state.surfaces.shrink_to_fit();
}

int boSosiSurfaceExtent(const SosiReaderState &state, const std::vector<int32_t> &refs,
                        Rect2d *extent) {
    bool found = false;
    vGeoRectSetEmpty(extent);
    for (int32_t ref : refs) {
        if (ref == kSosiIslandMarker) continue;
        const int32_t serial = magnitude(ref);
        const auto it = std::lower_bound(
            state.lineExtents.begin(), state.lineExtents.end(), serial,
            [](const SosiLineExtent &e, int32_t s) { return e.serial < s; });
        if (it == state.lineExtents.end() || it->serial != serial) continue;
        vGeoRectUnion(extent, it->extent);
        found = true;
    }
    return found ? 1 : 0;
}

int boSosiRefSerialWanted(const SosiReaderState &state, int32_t serial) {
    if (!state.refSerialsMade) return 0;
    return std::binary_search(state.refSerials.begin(), state.refSerials.end(), serial) ? 1 : 0;
}

void vSosiFieldsToAttrList(ViFields *fields, AttributeList *list, const void *object) {
    vAttrListClear(list);
    for (int i = iViFieldsFixedCount(fields); i < iViFieldsGetCount(fields); ++i) {
        const char *value = sViFieldsGetField(fields, object, i);
        if (value && *value) boAttrListAdd(list, sViFieldsGetFieldName(fields, i), value, 1);
    }
}

void vSosiAssemblePolygons(ConverterContext *ctx, SosiReaderState &state) {
    LiLine *scratch = LiLineCreate(0, "", 1);
    AttributeList *list = pAttrListNew(25);
    if (!scratch || !list) {
        vLiLineDelete(scratch);
        vAttrListFree(list);
        return;
    }
    const bool xref = ctx->currentProfile->useXref && ctx->xrefTable;
    ViFields *fields = pViYFieldsGet(ctx->polygons);
    std::vector<RingPiece> pieces;
    for (SosiPending<YgPolygon> &pending : state.pendingPolygons) {
        YgPolygon *polygon = pending.object;
        pieces.clear();
        bool island = false;
        for (int32_t ref : pending.refs) {
            if (ref == kSosiIslandMarker) {
                island = true;
                continue;
            }
            LiLine *curve = pSosiFindLine(state, magnitude(ref));
            if (!curve) {
                logMissing(ctx, magnitude(ref));
                continue;
            }
            pieces.push_back({curve, ref < 0, island && !pieces.empty()});
            island = false;
        }
        buildRings(polygon, pieces, scratch);
        if (xref) {
            vSosiFieldsToAttrList(fields, list, polygon);
            if (boCnvApplyXref(ctx, kKindPolygon, polygon, list)) vAttrListToHostFields(fields, polygon, list);
        }
        int count = 0;
        for (YgElm *e = YgElmGetFirst(polygon); e && count < 3; e = YgElmGetNext(polygon, e)) ++count;
        if (count < 3 || (ctx->readExtentSet && !boLiLineInsideRect(polygon, &ctx->readExtent, 1) &&
                          !boYgPolygonIntersectsExtent(polygon, &ctx->readExtent))) {
            vYgPolygonsDeleteLine(ctx->polygons, polygon);
        }
    }
    state.pendingPolygons.clear();
    vLiLineDelete(scratch);
    vAttrListFree(list);
}

void vSosiAssembleTrase(ConverterContext *ctx, SosiReaderState &state) {
    for (SosiPending<LiLine> &pending : state.pendingRoutes) {
        LiLine *route = pending.object;
        for (int32_t ref : pending.refs) {
            if (ref == kSosiIslandMarker) continue;
            LiLine *curve = pSosiFindLine(state, magnitude(ref));
            if (!curve || curve == route) {
                logMissing(ctx, magnitude(ref));
                continue;
            }
            if (ref < 0) vLiLineReverse(curve);
            boLiLineAddElements(route, curve);
            if (ref < 0) vLiLineReverse(curve);
        }
        if (!LiElmGetFirst(route)) {
            vLiLinesDeleteLine(ctx->lines, route);
            state.madeLines[pending.made] = nullptr;
        }
    }
    state.pendingRoutes.clear();
}
