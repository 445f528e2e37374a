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

// A reference carries its direction in its sign, while curves and surfaces are indexed by serial
// without one, so lookups strip the sign here. INT32_MIN has no positive counterpart in 32 bits
// and std::abs would be undefined for it, so it becomes INT32_MAX, as vSosiRefListAdd does in its
// absolute mode.
int32_t magnitude(int32_t serial) {
    return serial == INT32_MIN ? INT32_MAX : std::abs(serial);
}

// One pass over the lines with a single group g that is reused. A group is known to be complete
// when the next level-1 line arrives or the lines end, so results go into the state in finish and
// not while the lines are read.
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

    // Files what the finished group leaves behind: an extent for a curve, the outer boundary for a
    // surface, and the reference list of a surface or route that passes the filter. It must run
    // before vSosiGroupReset, which prepares g for the next group.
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
            if (g.code == kSosiFlate) {
                // The outer boundary is the references before the first island marker. The list 5,
                // -6, marker, 7 gives the run 5, -6; without a marker std::find returns the end
                // and the whole list is taken.
                const auto island = std::find(g.refs.items.begin(), g.refs.items.end(), kSosiIslandMarker);
                // The run is kept as an index and a count, not as a pointer, because outerRefs
                // grows with each surface and may move.
                const auto first = static_cast<uint32_t>(st.outerRefs.size());
                st.outerRefs.insert(st.outerRefs.end(), g.refs.items.begin(), island);
                // Recorded before the filter is asked: a surface that the filter turns down can
                // still be referenced by one that it keeps, and its outer curves are needed then.
                st.surfaceOuter.push_back({g.serial, first, static_cast<uint32_t>(st.outerRefs.size() - first)});
            }
            const AttributeList *list = pSosiGroupAttrs(ctx, st, g);
            // The references are copied because g is reset for the next group, while the extent
            // test has to wait until the extents of all curves are collected and sorted.
            if (boSosiGroupJudge(ctx, g, list)) st.surfaces.push_back({g.serial, g.refs.items});
        }
    }

    // After a plain kSosiNo two numbers are read and a third is left alone; after the other
    // coordinate keywords the height is read too. Text that does not parse adds no vertex.
    void vertex(const char *text, int lastCode) {
        SosiCoordRecord record{};
        if (boSosiParseCoords(text, &record, nullptr, lastCode != kSosiNo)) vSosiGroupAddVertex(st, g, record, lastCode);
    }

    void run() {
        vSosiForEachLine(st, nullptr, [&](const char *line, int level, int code, const char *keyword,
                                          const char *value) {
            if (level == 1) {
                finish();
                vSosiGroupReset(g, code, value, st.head);
                // Just surfaces, routes and curves get past the test below, so every group other
                // than a surface can be judged as a line.
                g.kind = code == kSosiFlate ? kKindPolygon : kKindLine;
                return code != kSosiSlutt;
            }
            const bool curve = withExtent && boSosiIsCurve(g.code);
            // Groups that nothing asks for are dropped before their lines are parsed further. The
            // answer depends on g.code and on fixed flags, so it is the same for all lines of one
            // group.
            if (!curve && !referrer()) return true;
            if (level == 2) {
                // The empty branch is intended: the call in the condition has already dealt with
                // the line, and the other branches must not take it a second time.
                if (boSosiGroupProperty(g, code, keyword, value)) {
                } else if (code == kSosiNo || code == kSosiNoh || code == kSosiNod) {
                    // The value is empty when the coordinates start on the next line; those are
                    // read below through lastCode. The raw line is parsed here, not the normalised
                    // value.
                    if (curve && *value) vertex(sSosiLineValueStart(line), code);
                } else if (code == kSosiRef) {
                    if (referrer()) vSosiRefListAdd(g.refs, sSosiLineValueStart(line), 0);
                } else if (referrer() && code != kSosiNivaa) {
                    vSosiGroupGather(ctx, g, 2, code, keyword, value);
                }
                // Lines without leading dots continue the last level-2 keyword, so its code is
                // kept for them. Deeper levels leave it as it is.
                g.lastCode = code;
            } else if (level >= 3) {
                if (referrer()) vSosiGroupGather(ctx, g, level, code, keyword, value);
            } else if (g.lastCode == kSosiRef) {
                // A continued reference list goes into the same g.refs, so islands and repeated
                // serials are seen across the line break.
                if (referrer()) vSosiRefListAdd(g.refs, line, 0);
            } else if (curve && (g.lastCode == kSosiNo || g.lastCode == kSosiNoh || g.lastCode == kSosiNod)) {
                vertex(line, g.lastCode);
            }
            return true;
        });
        // A file cut short ends inside its last group.
        finish();
    }
};

// One found reference of a surface: the curve, its direction, and whether an island
// marker stood before it (it begins a new ring).
struct RingPiece {
    // Borrowed from the curve index, not owned. Several surfaces may share the curve, so the ring
    // building must not change it.
    const LiLine *curve;
    bool reversed;
    bool newRing;
};

// Scratch lines of the ring building: the ring, and a curve turned round.
struct RingScratch {
    LiLine *ring;
    LiLine *turned;
};

// Appends one ring to the polygon. Its closing double point (its last point on its
// first, within tolerance, reached by a straight segment) is left out: the polygon
// closes every ring itself. A ring before another one ends with a type-97 element.
void appendRing(YgPolygon *polygon, LiLine *ring, double tolerance) {
    LiElm *first = LiElmGetFirst(ring);
    // An empty ring leaves the polygon as it is; in particular the ring before it is not marked as
    // ended when nothing follows.
    if (!first) return;
    LiElm *last = LiElmGetLast(ring);
    // The element before the last one. Its type tells how the closing point is reached.
    LiElm *prev = LiElmGetPrev(ring, last);
    Point3d start{}, end{};
    vLiElmGetP(ring, first, &start);
    vLiElmGetP(ring, last, &end);
    // Each axis is compared by itself and the height is not looked at, so ends that differ in z
    // still count as closed.
    const bool closes = std::fabs(end.x - start.x) <= tolerance && std::fabs(end.y - start.y) <= tolerance;
    // The previous ring is marked before the copy; afterwards the last element of the polygon
    // would belong to the new ring.
    if (LiElm *before = YgElmGetLast(polygon)) boYgElmSetType(polygon, before, kLiElmPartEnd);
    // For A B C A, prev is C and A B C is copied. If an arc leads into the closing point, that
    // point stays, since the arc needs its end. With two elements prev is first, and both stay.
    if (closes && prev && prev != first && LiElmGetType(prev) == kLiElmStraight) {
        boLiLineElmsCopyFromTo(polygon, ring, first, prev);
    } else {
        boLiLineElmsCopyFromTo(polygon, ring, first, last);
    }
}

// Builds the polygon's rings from the pieces. The curves of a ring are joined without
// repeating the point where one ends and the next begins.
void buildRings(YgPolygon *polygon, const std::vector<RingPiece> &pieces, const RingScratch &scratch) {
    // Each round takes the pieces i to end - 1 as one ring. New-ring flags of no, no, yes, no give
    // the rings 0-1 and 2-3. The flag of piece i itself is not tested, so every round takes at
    // least one piece.
    for (size_t i = 0; i < pieces.size();) {
        size_t end = i + 1;
        while (end < pieces.size() && !pieces[end].newRing) ++end;
        vLiLineDeleteElms(scratch.ring);
        for (size_t k = i; k < end; ++k) {
            const LiLine *curve = pieces[k].curve;
            if (pieces[k].reversed) {
                // The curve is turned in a scratch copy, as it is const here and other surfaces
                // may use it in its own direction. The scratch is emptied first, or the elements
                // of an earlier piece would come along.
                vLiLineDeleteElms(scratch.turned);
                boYgPolygonAddElementsReverse(scratch.turned, curve);
                curve = scratch.turned;
            }
            boLiLineAddElements(scratch.ring, curve);
        }
        // The last ring may close within a millimetre, the others exactly.
        appendRing(polygon, scratch.ring, end == pieces.size() ? 0.001 : 1e-8);
        i = end;
    }
    vLiLineDeleteElms(scratch.ring);
    vLiLineDeleteElms(scratch.turned);
}

// A reference of the surface or route self to a serial the file does not hold.
void logMissing(ConverterContext *ctx, const char *referrer, int32_t self, int32_t serial) {
    cnvLedger(ctx).count(kSosiMissingRef,
                         std::string(referrer) + " " + std::to_string(self) + ", reference " + std::to_string(serial),
                         strCnvMessage("SOSI read (polygons): ERROR: Could not find ref'ed line (ID %i)", serial));
}

}  // namespace

// Must run after the curves are collected and before pSosiFindLine, whose binary search relies on
// this order.
void vSosiIndexCurves(SosiReaderState &state) {
    // Stable: among curves of one serial the file's first stays first.
    std::stable_sort(state.curves.begin(), state.curves.end(), [](const SosiCurveRef &a, const SosiCurveRef &b) {
        // Within one serial the curves that are not private come first, so a lookup finds one of
        // them before a private one.
        return a.serial != b.serial ? a.serial < b.serial : !a.isPrivate && b.isPrivate;
    });
}

// Gives the first curve of the serial in index order. The result is null for an unknown serial and
// also for an entry that forgetCurve has emptied, so callers treat both as missing.
LiLine *pSosiFindLine(const SosiReaderState &state, int32_t serial) {
    const auto it = std::lower_bound(state.curves.begin(), state.curves.end(), serial,
                                     [](const SosiCurveRef &c, int32_t s) { return c.serial < s; });
    return it != state.curves.end() && it->serial == serial ? it->line : nullptr;
}

// Runs before the curves are read for good and leaves the sorted list of serials that the wanted
// surfaces and routes need. It also leaves the outer boundaries, which addPieces uses later.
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
                     boCnvIsKindUsed(ctx, kKindPolygon) != 0,
                     boCnvIsKindUsed(ctx, kKindLine) != 0};
        scan.run();
    }
    vAttrListFree(group.attrs);
    vAttrListFree(group.split);
    vAttrListFree(group.joined);
    vGeoBldFree(group.builder);

    // Curves and surfaces keep their file order among equal serials: the first of a
    // serial counts.
    std::stable_sort(state.lineExtents.begin(), state.lineExtents.end(),
                     [](const SosiLineExtent &a, const SosiLineExtent &b) { return a.serial < b.serial; });
    std::stable_sort(state.surfaceOuter.begin(), state.surfaceOuter.end(),
                     [](const SosiOuterRun &a, const SosiOuterRun &b) { return a.serial < b.serial; });
    // This loop has to follow both sorts: the extent test and pSosiFindOuter search those vectors
    // by halves.
    for (const SosiSurfaceRec &surface : state.surfaces) {
        if (ctx->readExtentSet) {
            Rect2d extent{};
            // With a read extent, a surface whose known curves lie outside it, or of which no
            // curve has a recorded extent, makes no serial wanted.
            if (!boSosiSurfaceExtent(state, surface.refs, &extent) ||
                !boGeoRectOverlaps(extent, ctx->readExtent)) {
                continue;
            }
        }
        for (int32_t ref : surface.refs) {
            if (ref == kSosiIslandMarker) continue;
            state.refSerials.push_back(magnitude(ref));
            // A reference to a surface needs that surface's outer curves.
            const SosiOuterRun *other = pSosiFindOuter(state, magnitude(ref));
            if (!other) continue;
            for (uint32_t i = 0; i < other->count; ++i)
                state.refSerials.push_back(magnitude(state.outerRefs[other->first + i]));
        }
    }
    // Sorting puts equal serials side by side, which std::unique needs, and gives
    // boSosiRefSerialWanted the order for its binary search.
    std::sort(state.refSerials.begin(), state.refSerials.end());
    // Serials that name no curve stay: they only make a curve of that serial wanted.
    state.refSerials.erase(std::unique(state.refSerials.begin(), state.refSerials.end()),
                           state.refSerials.end());
    state.refSerialsMade = true;
    // The copied reference lists have done their work and can be large, so their memory is given
    // up. surfaceOuter and outerRefs stay for the assembly.
    state.surfaces.clear();
    state.surfaces.shrink_to_fit();
}

// Needs surfaceOuter in sorted order. The pointer leads into that vector and holds until the
// vector is changed.
const SosiOuterRun *pSosiFindOuter(const SosiReaderState &state, int32_t serial) {
    const auto it = std::lower_bound(state.surfaceOuter.begin(), state.surfaceOuter.end(), serial,
                                     [](const SosiOuterRun &r, int32_t s) { return r.serial < s; });
    return it != state.surfaceOuter.end() && it->serial == serial ? &*it : nullptr;
}

// Unites the extents of the referenced curves, those of islands included. It returns 0 and leaves
// an empty rectangle when none of them is known.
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
        // A reference without a recorded extent adds nothing; the others still count.
        if (it == state.lineExtents.end() || it->serial != serial) continue;
        vGeoRectUnion(extent, it->extent);
        found = true;
    }
    return found ? 1 : 0;
}

int boSosiRefSerialWanted(const SosiReaderState &state, int32_t serial) {
    // Until the pre-scan has finished, the list is neither complete nor sorted and must not be
    // searched.
    if (!state.refSerialsMade) return 0;
    return std::binary_search(state.refSerials.begin(), state.refSerials.end(), serial) ? 1 : 0;
}

// Starts behind the fixed fields and leaves out empty values. The list is emptied first, so one
// list can serve object after object.
void vSosiFieldsToAttrList(ViFields *fields, AttributeList *list, const void *object) {
    vAttrListClear(list);
    for (int i = iViFieldsFixedCount(fields); i < iViFieldsGetCount(fields); ++i) {
        const char *value = sViFieldsGetField(fields, object, i);
        if (value && *value) boAttrListAdd(list, sViFieldsGetFieldName(fields, i), value, 1);
    }
}

namespace {

// The pieces of one reference of a surface: a curve, or the outer boundary of another
// surface (turned round for a negative reference) in its place.
void addPieces(ConverterContext *ctx, SosiReaderState &state, int32_t self, int32_t ref, bool newRing,
               std::vector<RingPiece> &pieces) {
    const int32_t serial = magnitude(ref);
    if (const LiLine *curve = pSosiFindLine(state, serial)) {
        pieces.push_back({curve, ref < 0, newRing});
        return;
    }
    // A curve of the serial wins over a surface. The test against self keeps a surface from being
    // put into its own boundary.
    const SosiOuterRun *surface = serial == self ? nullptr : pSosiFindOuter(state, serial);
    if (!surface) {
        logMissing(ctx, "surface", self, serial);
        return;
    }
    const auto begin = state.outerRefs.begin() + surface->first;
    // A copy, because turning it round changes order and signs while other surfaces still read the
    // shared outerRefs.
    std::vector<int32_t> outer(begin, begin + surface->count);
    if (ref < 0) {
        // Walking a boundary backwards means the last curve first and each one in the other
        // direction: 5, -6, 7 becomes -7, 6, -5.
        std::reverse(outer.begin(), outer.end());
        for (int32_t &o : outer) o = -o;
    }
    for (int32_t o : outer) {
        if (const LiLine *curve = pSosiFindLine(state, magnitude(o))) {
            pieces.push_back({curve, o < 0, newRing});
            // Only the first curve found begins the ring; the rest of the boundary continues it.
            // If the first one is missing, the flag passes to the next.
            newRing = false;
        } else {
            logMissing(ctx, "surface", self, magnitude(o));
        }
    }
}

}  // namespace

void vSosiAssemblePolygons(ConverterContext *ctx, SosiReaderState &state) {
    LiLine *ring = LiLineCreate(0, "", 1);
    LiLine *turned = LiLineCreate(0, "", 1);
    AttributeList *list = pAttrListNew(25);
    if (!ring || !turned || !list) {
        vLiLineDelete(ring);
        vLiLineDelete(turned);
        vAttrListFree(list);
        return;
    }
    const bool xref = ctx->currentProfile->useXref && ctx->xrefTable;
    ViFields *fields = pViYFieldsGet(ctx->polygons);
    std::vector<RingPiece> pieces;
    // The loop walks the pending list, not ctx->polygons, so polygons can be deleted from the
    // context on the way.
    for (SosiPending<YgPolygon> &pending : state.pendingPolygons) {
        YgPolygon *polygon = pending.object;
        const int32_t self = lYgPolygonGetID(polygon);
        pieces.clear();
        bool island = false;
        for (uint32_t i = 0; i < pending.count; ++i) {
            const int32_t ref = state.pendingRefs[pending.first + i];
            if (ref == kSosiIslandMarker) {
                island = true;
                continue;
            }
            // A marker ahead of the first piece found opens nothing, since the first ring begins
            // there anyway.
            addPieces(ctx, state, self, ref, island && !pieces.empty(), pieces);
            island = false;
        }
        buildRings(polygon, pieces, {ring, turned});
        if (xref) {
            vSosiFieldsToAttrList(fields, list, polygon);
            // The attributes are written back to the polygon when the cross-reference reports
            // success; otherwise its fields stay as read.
            if (boCnvApplyXref(ctx, kKindPolygon, polygon, list)) vAttrListToHostFields(fields, polygon, list);
        }
        // A ring needs three points, or two where one segment is an arc.
        int count = 0;
        bool curved = false;
        // Stopping at three is enough: three points pass with or without an arc. Two points pass
        // if one of them starts an arc, and two straight ones do not.
        for (YgElm *e = YgElmGetFirst(polygon); e && count < 3; e = YgElmGetNext(polygon, e)) {
            ++count;
            curved = curved || YgElmGetType(e) == kLiElmArc2p || YgElmGetType(e) == kLiElmArc3pStart;
        }
        if (count < (curved ? 2 : 3)) {
            cnvLedger(ctx).count(kSosiNoCoordinates[kKindPolygon], strCnvMessage("surface %d", self),
                                 strCnvMessage("SOSI read: surface %d has no boundary of three points or more, "
                                               "skipped",
                                               self));
            vYgPolygonsDeleteLine(ctx->polygons, polygon);
        } else if (ctx->readExtentSet && !boLiLineInsideRect(polygon, &ctx->readExtent, 1) &&
                   !boYgPolygonIntersectsExtent(polygon, &ctx->readExtent)) {
            vYgPolygonsDeleteLine(ctx->polygons, polygon);
        }
    }
    // The entries hold plain pointers, some to polygons deleted above, so none may be used after
    // this.
    state.pendingPolygons.clear();
    vLiLineDelete(ring);
    vLiLineDelete(turned);
    vAttrListFree(list);
}

namespace {

// A line of the context that the read deleted leaves the curves: nothing finds it again.
void forgetCurve(SosiReaderState &state, const LiLine *line) {
    // The serial is read from the line, so this has to be called before the line is deleted.
    const int32_t serial = lLiLineGetID(line);
    auto it = std::lower_bound(state.curves.begin(), state.curves.end(), serial,
                               [](const SosiCurveRef &c, int32_t s) { return c.serial < s; });
    for (; it != state.curves.end() && it->serial == serial; ++it) {
        // The entry is emptied rather than erased, which keeps the index sorted. Other lines of
        // the same serial keep theirs.
        if (it->line == line) it->line = nullptr;
    }
}

}  // namespace

void vSosiAssembleTrase(ConverterContext *ctx, SosiReaderState &state) {
    for (SosiPending<LiLine> &pending : state.pendingRoutes) {
        LiLine *route = pending.object;
        for (uint32_t i = 0; i < pending.count; ++i) {
            const int32_t ref = state.pendingRefs[pending.first + i];
            if (ref == kSosiIslandMarker) continue;
            LiLine *curve = pSosiFindLine(state, magnitude(ref));
            // Routes can be found among the curves too, so a route may name itself. It is then
            // reported as missing instead of being appended to itself.
            if (!curve || curve == route) {
                logMissing(ctx, "route", lLiLineGetID(route), magnitude(ref));
                continue;
            }
            // The shared curve is turned in place, copied into the route and turned back, so the
            // next user finds it in its own direction. The two calls must stay paired.
            if (ref < 0) vLiLineReverse(curve);
            boLiLineAddElements(route, curve);
            if (ref < 0) vLiLineReverse(curve);
        }
        if (!LiElmGetFirst(route)) {
            cnvLedger(ctx).count(kSosiNoCoordinates[kKindLine], strCnvMessage("route %d", lLiLineGetID(route)),
                                 strCnvMessage("SOSI read: route %d has no curve, skipped", lLiLineGetID(route)));
            // First out of the index, then deleted: a later route that refers to this serial gets
            // null and not a dangling pointer.
            forgetCurve(state, route);
            vLiLinesDeleteLine(ctx->lines, route);
        }
    }
    state.pendingRoutes.clear();
}
