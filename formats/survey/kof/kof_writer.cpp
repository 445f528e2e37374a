// Host lines, polygons and points -> KOF rows. Points are collected first; a point that
// coincides with a written vertex gives that vertex row its name and code and is not
// written again on its own.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "base/num.h"
#include "core/attrlist.h"
#include "core/guard.h"
#include "core/roads.h"
#include "formats/survey/common/survey_io.h"
#include "formats/survey/kof/kof.h"

namespace {

Point3d pointOf(const KofVertex &v) {
    return {v.x, v.y, v.z};
}

// Cells of the position index: a thousandth of a unit, centred on the thousandths, far
// above the tolerance of equal points (1e-8). Coordinates written with three decimals
// lie at the middle of their cell, so a point equal to a vertex lies in the vertex's
// cell, or, only for a vertex within a twentieth of a cell of its border, in the cell
// across that border. Beyond 2^45 cells from the origin a coordinate's place in its
// cell is too coarse to tell how near the border it lies, and both neighbours are
// looked at.
constexpr double kCellsPerUnit = 1e3;
constexpr double kCellBorder = 0.05;
constexpr double kFineCells = 35184372088832.0;  // 2^45

// The cell of a coordinate, as a double: beyond the range of 64-bit integers the cells
// simply grow, which never separates equal points.
double dCell(double v) {
    const double c = std::floor(v * kCellsPerUnit + 0.5);
    return c == 0.0 ? 0.0 : c;  // -0.0 and 0.0 are one cell
}

uint64_t uCellHash(double cx, double cy) {
    uint64_t a = 0, b = 0;
    std::memcpy(&a, &cx, sizeof a);
    std::memcpy(&b, &cy, sizeof b);
    uint64_t h = a * 0x9E3779B97F4A7C15ull ^ (b + 0x632BE59BD9B4E019ull + (a << 6) + (a >> 2));
    h ^= h >> 29;
    h *= 0xBF58476D1CE4E5B9ull;
    return h ^ (h >> 32);
}

bool boSamePosition(const Point3d &a, const Point3d &b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

constexpr uint32_t kNone = 0xFFFFFFFFu;

// The slot a hash starts at in a table of size slots (at most 2^32).
size_t uHome(uint64_t hash, size_t size) {
    return static_cast<size_t>((hash >> 32) * size >> 32);
}

uint64_t uCodeBits(std::string_view code) {
    uint64_t bits = 0;
    if (!code.empty()) std::memcpy(&bits, code.data(), std::min(code.size(), sizeof bits));
    return bits;
}

}  // namespace

void KofPointStore::start(const PoPoints *collection, size_t count) {
    *this = KofPointStore();
    collection_ = collection;
    pending_.reserve(count / 64 + 1);
    firsts_.reserve(count / kBlock + 1);
    blockAt_.reserve(count / kBlock + 1);
    // A short name that differs from the one before it in its last characters takes a
    // few bytes; the room not used is never touched.
    records_.reserve(count * 4);
}

void KofPointStore::collect(const PoPoint *point, std::string_view code, std::string_view name) {
    append(point, code, name, true);
}

void KofPointStore::pass(const PoPoint *point) {
    append(point, {}, {}, false);
}

uint32_t KofPointStore::codeId(uint64_t code) {
    // Points mostly come in runs of one code.
    if (!codes_.empty() && codes_.back() == code) return static_cast<uint32_t>(codes_.size() - 1);
    const auto [it, added] = codeIds_.try_emplace(code, static_cast<uint32_t>(codes_.size()));
    if (added) codes_.push_back(code);
    return it->second;
}

void KofPointStore::append(const PoPoint *point, std::string_view code, std::string_view name, bool collected) {
    const size_t k = size_++;
    if (k % kBlock == 0) {
        firsts_.push_back(point);
        blockAt_.push_back(records_.size());
        lastNameSize_ = 0;
    }
    if (k % 64 == 0) pending_.push_back(0);
    if (collected) {
        pending_.back() |= uint64_t{1} << (k % 64);
        ++collected_;
    }
    name = name.substr(0, kNameSize);
    size_t shared = 0;
    while (shared < name.size() && shared < lastNameSize_ && name[shared] == lastName_[shared]) ++shared;
    records_.push_back(static_cast<uint8_t>(shared << 4 | (name.size() - shared)));
    records_.insert(records_.end(), name.begin() + static_cast<ptrdiff_t>(shared), name.end());
    if (!name.empty()) std::memcpy(lastName_, name.data(), name.size());
    lastNameSize_ = name.size();
    for (uint32_t id = codeId(uCodeBits(code.substr(0, kCodeSize)));; id >>= 7) {
        if (id < 0x80) {
            records_.push_back(static_cast<uint8_t>(id));
            break;
        }
        records_.push_back(static_cast<uint8_t>((id & 0x7F) | 0x80));
    }
}

size_t KofPointStore::decode(size_t at, Texts *texts) const {
    const uint8_t head = records_[at++];
    const size_t shared = head >> 4, rest = head & 15;
    if (rest > 0) std::memcpy(texts->name + shared, &records_[at], rest);
    texts->nameSize = shared + rest;
    at += rest;
    uint32_t id = 0;
    for (int shift = 0;; shift += 7) {
        const uint8_t byte = records_[at++];
        id |= static_cast<uint32_t>(byte & 0x7F) << shift;
        if (byte < 0x80) break;
    }
    std::memcpy(texts->code, &codes_[id], kCodeSize);
    texts->codeSize = strnlen(texts->code, kCodeSize);
    return at;
}

const PoPoint *KofPointStore::point(size_t k) const {
    const PoPoint *point = firsts_[k / kBlock];
    for (size_t i = k % kBlock; i > 0 && point; --i) point = PoPointsGetNext(collection_, point);
    return point;
}

void KofPointStore::texts(size_t k, Texts *out) const {
    size_t at = blockAt_[k / kBlock];
    for (size_t i = 0; i <= k % kBlock; ++i) at = decode(at, out);
}

const KofPointStore::Texts &KofPointStore::Cursor::next() {
    at_ = store_.decode(at_, &texts_);
    return texts_;
}

uint32_t KofPointIndex::earlierOf(uint32_t k) const {
    if (earlier_.empty()) return kNone;
    const auto it = earlier_.find(k);
    return it == earlier_.end() ? kNone : it->second;
}

uint32_t KofPointIndex::slot(uint64_t hash, size_t k) const {
    // The hash's bits above the place's (none when places take all 32).
    const uint64_t tag = placeBits_ >= 32 ? 0 : hash << placeBits_;
    return static_cast<uint32_t>(tag | k);
}

uint32_t KofPointIndex::placeOf(uint32_t slot) const {
    return placeBits_ >= 32 ? slot : slot & ((uint32_t{1} << placeBits_) - 1);
}

uint32_t KofPointIndex::tagOf(uint32_t slot) const {
    return slot ^ placeOf(slot);
}

void KofPointIndex::build(const KofPointStore &points) {
    // At most three quarters of the slots are taken, so probes stay short.
    const size_t size = std::max<size_t>(16, points.collected() + points.collected() / 3);
    slots_.assign(size, kNone);
    // Places take the fewest bits that hold every place but never all ones, so no slot
    // in use reads as kNone.
    placeBits_ = static_cast<int>(std::bit_width(points.size()));
    earlier_.clear();
    const PoPoint *point = nullptr;
    for (size_t k = 0; k < points.size(); ++k) {
        point = k % KofPointStore::kBlock == 0 ? points.point(k) : PoPointsGetNext(points.collection(), point);
        if (!point) break;
        if (!points.pending(k)) continue;
        const Point3d &p = *pPoPointGetP(point);
        const uint64_t hash = uCellHash(dCell(p.x), dCell(p.y));
        const uint32_t tagged = slot(hash, 0);
        for (size_t s = uHome(hash, size);; s = s + 1 == size ? 0 : s + 1) {
            if (slots_[s] == kNone) {
                slots_[s] = slot(hash, k);
                break;
            }
            // Points come in list order: the newest is its site's last.
            if (tagOf(slots_[s]) == tagged &&
                boSamePosition(*pPoPointGetP(points.point(placeOf(slots_[s]))), p)) {
                earlier_.emplace(static_cast<uint32_t>(k), placeOf(slots_[s]));
                slots_[s] = slot(hash, k);
                break;
            }
        }
    }
    built_ = true;
}

long KofPointIndex::lMatch(KofPointStore &points, const Point3d &p, bool is3d, const std::string_view *code) {
    long pending = -1;
    long any = -1;
    const double cx = dCell(p.x), cy = dCell(p.y);
    const double fx = p.x * kCellsPerUnit - cx, fy = p.y * kCellsPerUnit - cy;
    const bool coarseX = !(std::fabs(p.x * kCellsPerUnit) < kFineCells);
    const bool coarseY = !(std::fabs(p.y * kCellsPerUnit) < kFineCells);
    constexpr double kNearBorder = 0.5 - kCellBorder;
    const double xs[3] = {cx, coarseX || fx < -kNearBorder ? cx - 1 : cx, coarseX || fx > kNearBorder ? cx + 1 : cx};
    const double ys[3] = {cy, coarseY || fy < -kNearBorder ? cy - 1 : cy, coarseY || fy > kNearBorder ? cy + 1 : cy};
    const size_t size = slots_.size();
    KofPointStore::Texts texts;
    for (int i = 0; i < 3; ++i) {
        if (i > 0 && xs[i] == cx) continue;
        for (int j = 0; j < 3; ++j) {
            if (j > 0 && ys[j] == cy) continue;
            const uint64_t hash = uCellHash(xs[i], ys[j]);
            const uint32_t tagged = slot(hash, 0);
            for (size_t s = uHome(hash, size); slots_[s] != kNone; s = s + 1 == size ? 0 : s + 1) {
                if (tagOf(slots_[s]) != tagged) continue;
                const uint32_t last = placeOf(slots_[s]);
                const PoPoint *point = points.point(last);
                if (!point) continue;
                const Point3d &q = *pPoPointGetP(point);
                // A point with a height is compared with its height too, also on a 2D
                // line: merged into a vertex without that height, its height would be
                // lost.
                if (!boCnvPointEqual(p, q, is3d || q.z > kHv2grHeightLimit)) continue;
                // The site's points from the last on: the first still pending is the last
                // pending one.
                for (uint32_t m = last; m != kNone; m = earlierOf(m)) {
                    if (code) {
                        points.texts(m, &texts);
                        if (texts.codeView() != *code) continue;
                    }
                    any = std::max(any, static_cast<long>(m));
                    if (points.pending(m)) {
                        pending = std::max(pending, static_cast<long>(m));
                        break;
                    }
                }
            }
        }
    }
    if (pending < 0) return any;
    points.clearPending(static_cast<size_t>(pending));
    return pending;
}

namespace {

constexpr int kCoordWidth = 12;   // north and east
constexpr int kHeightWidth = 9;
constexpr int kDecimals = 3;

// What the rows cannot hold as it is, each said once per write.
constexpr CnvLossKind kCodeCut{"code cut to 8 characters", "codes cut to 8 characters"};
constexpr CnvLossKind kNameCut{"name cut to 10 characters", "names cut to 10 characters"};
constexpr CnvLossKind kArcSplit{"arc over half a circle, written as two arcs through its middle",
                                "arcs over half a circle, written as two arcs through their middles"};
// A closed group is a polygon to the reader: a closed line comes back as one.
constexpr CnvLossKind kClosedLineAsPolygon{"closed line written as a closed group, read back as a polygon",
                                           "closed lines written as closed groups, read back as polygons"};

// Every coordinate fits its column (a height that does not count is left out).
bool boFits(const Point3d &p) {
    return boSurveyFitsColumn(p.y, kCoordWidth, kDecimals) && boSurveyFitsColumn(p.x, kCoordWidth, kDecimals) &&
           (!std::isfinite(p.z) || p.z <= kHv2grHeightLimit || boSurveyFitsColumn(p.z, kHeightWidth, kDecimals));
}

constexpr const char *kTooWide = "a coordinate is wider than its column (north and east 12, height 9)";

// The radius of the segment that starts at elm, 0 when it is straight. A three-point
// arc's middle is written as a vertex of its own, so both halves of the arc (start to
// middle, middle to end) take the radius of the whole arc: they lie on its circle and
// turn the same way. arc3Radius carries that radius from the start to the middle.
double dSegmentRadius(const LiLine *object, const LiElm *elm, double *arc3Radius) {
    if (LiElmGetType(elm) == kLiElmArc3pMiddle) return *arc3Radius;
    double radius = 0;
    if (!boLiElmGetRadius(object, elm, &radius, nullptr)) radius = 0;
    *arc3Radius = LiElmGetType(elm) == kLiElmArc3pStart ? radius : 0;
    return radius;
}

// A radius row gives an arc its radius and side only: the reader takes the arc under a
// half circle. An arc over half a circle is therefore written as two arcs through its
// middle. The middles of the arc that starts at elm (of both halves of a three-point
// arc) go into mids, in order; none for an arc under a half circle.
struct ArcMiddles {
    Point3d first{}, second{};  // the middle of the (first half of the) arc, and of its second half
    bool hasFirst = false, hasSecond = false;
};

double dAngle(const Point2d &centre, const Point3d &p) {
    return std::atan2(p.y - centre.y, p.x - centre.x);
}

// The sweep from angle a to angle b turning the way of sign (positive counter-clockwise).
double dSweepTo(double a, double b, double sign) {
    double d = b - a;
    const double turn = 2 * M_PI;
    if (sign > 0) {
        while (d <= 0) d += turn;
    } else {
        while (d >= 0) d -= turn;
    }
    return d;
}

ArcMiddles arcMiddles(const LiLine *object, const LiElm *elm) {
    ArcMiddles mids;
    const int type = LiElmGetType(elm);
    if (type != kLiElmArc2p && type != kLiElmArc3pStart) return mids;
    double start = 0, radius = 0, sweep = 0;
    Point2d centre{};
    if (!boLiElmGetStartDelta(object, elm, &start, &radius, &centre, &sweep)) return mids;
    if (type == kLiElmArc2p) {
        if (std::fabs(sweep) > M_PI && boLiElmGetOffsetPoint(object, elm, 0.5, &mids.first)) mids.hasFirst = true;
        return mids;
    }
    const LiElm *middleElm = LiElmGetNext(object, elm);
    Point3d a{}, m{};
    vLiElmGetP(object, elm, &a);
    vLiElmGetP(object, middleElm, &m);
    const double half1 = dSweepTo(start, dAngle(centre, m), sweep);
    const double half2 = sweep - half1;
    const auto onArc = [&](double angle, double zFrom, double zTo) {
        return Point3d{centre.x + radius * std::cos(angle), centre.y + radius * std::sin(angle),
                       zFrom > kHv2grHeightLimit && zTo > kHv2grHeightLimit ? (zFrom + zTo) / 2 : zFrom};
    };
    if (std::fabs(half1) > M_PI) {
        mids.first = onArc(start + half1 / 2, a.z, m.z);
        mids.hasFirst = true;
    }
    if (std::fabs(half2) > M_PI && LiElmGetNext(object, middleElm)) {
        Point3d e{};
        vLiElmGetP(object, LiElmGetNext(object, middleElm), &e);
        mids.second = onArc(start + half1 + half2 / 2, m.z, e.z);
        mids.hasSecond = true;
    }
    return mids;
}

// The part's vertices are collected with the radius of the segment that ends at each;
// the middle of an arc over half a circle is put in as a vertex of its own.
struct PartCollector {
    KofWriteState *state;
    ConverterContext *ctx;
    const LiLine *object;
    const KofVertex blank;  // the object's code, no name
    std::string where;

    void add(const Point3d &p, double radius) {
        KofVertex &v = state->vertices.emplace_back(blank);
        v.x = p.x;
        v.y = p.y;
        v.z = p.z;
        v.radius = radius;
    }
    void split() { cnvLedger(ctx).count(kArcSplit, where, {}); }
};

// The line-or-polygon walk, the same for both kinds since a polygon is a closed line:
// appends the part that begins at first to the state's vertices and returns the element
// after it (null after the last part). With closed, the part is closed on its first
// vertex: a copy of it is appended when the part's ends differ, after the closing
// segment's arc.
LiElm *pCollectPart(PartCollector &c, LiElm *first, bool closed, bool is3d) {
    KofVertexList &list = c.state->vertices;
    const size_t begin = list.size();
    double arc3Radius = 0;
    double radius = 0;  // of the segment that ends at the next element
    Point3d pendingMid{};  // the middle before the next element, when hasMid
    bool hasMid = false;
    Point3d secondMid{};  // of a three-point arc's second half
    bool hasSecond = false;
    const LiLine *object = c.object;
    const auto close = [&] {
        if (!closed || list.size() <= begin) return;
        const KofVertex firstVertex = list[begin];
        if (boCnvPointEqual(pointOf(firstVertex), pointOf(list.back()), is3d)) return;
        if (hasMid) c.add(pendingMid, radius);
        c.add(pointOf(firstVertex), radius);
    };
    for (LiElm *elm = first; elm; elm = LiElmGetNext(object, elm)) {
        Point3d p{};
        vLiElmGetP(object, elm, &p);
        if (hasMid) c.add(pendingMid, radius);
        c.add(p, radius);
        hasMid = false;
        if (boSurveyEndsPart(elm)) {
            // A part that type 97 ends closes straight.
            radius = 0;
            close();
            return LiElmGetNext(object, elm);
        }
        radius = dSegmentRadius(object, elm, &arc3Radius);
        if (LiElmGetType(elm) == kLiElmArc3pMiddle) {
            hasMid = hasSecond;
            pendingMid = secondMid;
            hasSecond = false;
        } else if (radius != 0) {
            const ArcMiddles mids = arcMiddles(object, elm);
            hasMid = mids.hasFirst;
            pendingMid = mids.first;
            hasSecond = mids.hasSecond;
            secondMid = mids.second;
            if (hasMid || hasSecond) c.split();
        }
    }
    // Only the last part can close on a curve: an earlier part ends with type 97.
    close();
    return nullptr;
}

// Rows are kept and handed to the output a block at a time.
constexpr size_t kRowBlock = 1 << 16;

void vEndRow(KofWriteState *state) {
    state->rows += "\r\n";
    if (state->rows.size() >= kRowBlock) vKofFlushRows(state);
}

void vPutText(KofWriteState *state, const char *row) {
    state->rows += row;
    vEndRow(state);
}

void vWriteRadius(KofWriteState *state, double radius) {
    if (boNumEqual(radius, 0)) return;
    vSurveyAppendF(state->rows, " 08 141 %f", radius);
    vEndRow(state);
}

void vPutPointRow(KofWriteState *state, std::string_view name, std::string_view code, const Point3d &p) {
    vKofAppendPointRow(state->rows, name, code, p);
    if (state->rows.size() >= kRowBlock) vKofFlushRows(state);
}

// Writes the collected vertices between " 09 91" and endRow. A vertex that coincides
// with collected points takes the last of them still pending (or, when all are taken,
// the last one) with its name and code, and a point taken is not written on its own.
// The group's first row gives the object its code when read back: it takes only a
// point of the object's own code.
void vWriteGroup(KofWriteState *state, bool is3d, const char *endRow) {
    vPutText(state, " 09 91");
    const bool any = state->points.collected() > 0;
    if (any && !state->index.built()) state->index.build(state->points);
    KofPointStore::Texts texts;
    bool first = true;
    for (KofVertex &v : state->vertices) {
        std::string_view name = v.name, code = v.code;
        if (any) {
            const std::string_view ownCode = std::string_view(v.code).substr(0, KofPointStore::kCodeSize);
            const long match = state->index.lMatch(state->points, pointOf(v), is3d, first ? &ownCode : nullptr);
            if (match >= 0) {
                state->points.texts(static_cast<size_t>(match), &texts);
                name = texts.nameView();
                code = texts.codeView();
            }
        }
        first = false;
        vWriteRadius(state, v.radius);
        vPutPointRow(state, name, code, pointOf(v));
    }
    vPutText(state, endRow);
}

// The name and code cut to the row's columns, said.
void vSayCuts(ConverterContext *ctx, std::string_view name, std::string_view code, const std::string &where) {
    if (code.size() > KofPointStore::kCodeSize) {
        cnvLedger(ctx).count(kCodeCut, where, where + ": code '" + std::string(code) + "' cut to 8 characters");
    }
    if (name.size() > KofPointStore::kNameSize) {
        cnvLedger(ctx).count(kNameCut, where, where + ": name '" + std::string(name) + "' cut to 10 characters");
    }
}

// False when a point was refused (see boSurveyIsFinite). With direct, no line or
// polygon is written by this call, so nothing can merge with a point: each is written
// as it comes, in the order the collection would write them.
bool boCollectPoints(ConverterContext *ctx, KofWriteState *state, PoPoints *points, bool direct,
                     SurveyWriteLosses &losses) {
    bool refused = false;
    if (!direct) state->points.start(points, static_cast<size_t>(std::max(0, iPoPointsGetCount(points))));
    for (PoPoint *point = PoPointsGetFirst(points); point;
         point = PoPointsGetNext(points, point)) {
        vAttrListClear(ctx->objectAttrs);
        bool take = iCnvCallWritePointAttr(ctx, points, point) && !boSurveyRefusesPoint(ctx, "KOF", point, &refused);
        if (take) {
            boCnvApplyXref(ctx, kKindPoint, point, ctx->objectAttrs);
            if (!boFits(*pPoPointGetP(point))) {
                vSurveyLeftOut(ctx, kKindPoint, lPoPointGetID(point), false, kTooWide);
                take = false;
            }
        }
        if (!take) {
            if (!direct) state->points.pass(point);
        } else {
            const char *name = sAttrListLookup(ctx->objectAttrs, "S_OBJID");
            if (!*name) name = sNumIntToStr(lPoPointGetID(point));
            const char *code = sAttrListLookup(ctx->objectAttrs, "S_FCODE");
            vSayCuts(ctx, name, code, strCnvMessage("point id %d", static_cast<int>(lPoPointGetID(point))));
            losses.point(point);
            // A point a vertex takes is written with that vertex's row.
            cnvLedger(ctx).written(kKindPoint);
            if (direct) {
                vPutPointRow(state, name, code, *pPoPointGetP(point));
                vCnvCallTick(ctx);
                continue;
            }
            state->points.collect(point, code, name);
        }
        vCnvCallTick(ctx);
    }
    return !refused;
}

// What differs between the line and the polygon walk.
struct GroupKind {
    int kind;
    int (*is3d)(const LiLine *);
    int (*writeAttr)(ConverterContext *, LiLines *, LiLine *);
};

const GroupKind kLineKind{kKindLine, boLiLineIs3d, iCnvCallWriteLineAttr};
const GroupKind kPolygonKind{kKindPolygon, boYgPolygonIs3d, iCnvCallWritePolygonAttr};

bool boObjectFits(const LiLine *object) {
    for (LiElm *elm = LiElmGetFirst(object); elm; elm = LiElmGetNext(object, elm)) {
        Point3d p{};
        vLiElmGetP(object, elm, &p);
        if (!boFits(p)) return false;
    }
    return true;
}

// An open line ends with " 09 99"; a polygon or a closed line is closed on each part's
// first vertex (a copy of it written when the part's last vertex differs) and ends with
// " 09 96". A group holds the rings of a closed object one after the other, each
// coming back to its first vertex (the reader begins a new ring, an island, there); an
// open line has no such row for a further part, so each part is a group of its own
// with the object's code, which is said.
// False when an object was refused (see boSurveyIsFinite).
bool boWriteGroups(ConverterContext *ctx, KofWriteState *state, LiLines *collection, const GroupKind &k,
                   SurveyWriteLosses &losses) {
    bool refused = false;
    for (LiLine *object = LiLinesGetFirst(collection); object;
         object = LiLinesGetNext(collection, object)) {
        const bool is3d = k.is3d(object) != 0;
        vCnvCallTick(ctx);
        state->vertices.clear();
        vAttrListClear(ctx->objectAttrs);
        if (!k.writeAttr(ctx, collection, object)) continue;
        boCnvApplyXref(ctx, k.kind, object, ctx->objectAttrs);
        const char *kind = k.kind == kKindPolygon ? "polygon" : "line";
        if (boSurveyRefusesLine(ctx, "KOF", kind, object, &refused)) continue;
        const int32_t id = lLiLineGetID(object);
        if (!boObjectFits(object)) {
            vSurveyLeftOut(ctx, k.kind, id, false, kTooWide);
            continue;
        }
        const char *code = sAttrListLookup(ctx->objectAttrs, "S_FCODE");
        const std::string where = strCnvMessage("%s id %d", kind, static_cast<int>(id));
        vSayCuts(ctx, {}, code, where);
        const bool closed = k.kind == kKindPolygon || boLiLineIsPolygon(object) != 0;
        losses.line(object, k.kind, !closed);
        if (closed && k.kind == kKindLine) cnvLedger(ctx).count(kClosedLineAsPolygon, where, {});
        if (state->vertices.capacity() == 0) state->vertices.reserve(20);
        PartCollector collector{state, ctx, object, kofVertex({}, code, nullptr), where};
        LiElm *part = LiElmGetFirst(object);
        do {
            part = pCollectPart(collector, part, closed, is3d);
            if (!closed) {
                vWriteGroup(state, is3d, " 09 99");
                state->vertices.clear();
            }
        } while (part);
        if (closed) vWriteGroup(state, is3d, " 09 96");
        state->vertices.clear();
        cnvLedger(ctx).written(k.kind);
    }
    return !refused;
}

}  // namespace

int boKofWrite(ConverterContext *ctx, LiLines *lines, PoPoints *points, TeTexts *,
               YgPolygons *polygons, TrNets *, PtClouds *) {
    if (!ctx || !ctx->direction || !ctx->formatState) return 0;
    KofWriteState *state = static_cast<KofWriteState *>(ctx->formatState);
    return cnvGuard(0, [&] {
        CnvLedgerEntry entry(ctx, "KOF", state->path);
        SurveyWriteLosses losses(ctx, "KOF", {"S_FCODE", "S_OBJID"}, {"S_FCODE"}, true, true);
        // Each write call merges and writes the points it was given, and only those.
        state->points = KofPointStore();
        state->index = KofPointIndex();
        const bool direct = !LiLinesGetFirst(lines) && !LiLinesGetFirst(polygons);
        bool all = boCollectPoints(ctx, state, points, direct, losses);
        all = boWriteGroups(ctx, state, lines, kLineKind, losses) && all;
        all = boWriteGroups(ctx, state, polygons, kPolygonKind, losses) && all;
        // The points no vertex took, in list order.
        KofPointStore::Cursor cursor(state->points);
        const PoPoint *point = PoPointsGetFirst(points);
        for (size_t k = 0; k < state->points.size() && point; ++k, point = PoPointsGetNext(points, point)) {
            const KofPointStore::Texts &texts = cursor.next();
            if (state->points.pending(k)) vPutPointRow(state, texts.nameView(), texts.codeView(), *pPoPointGetP(point));
        }
        state->points = KofPointStore();
        state->index = KofPointIndex();
        vKofFlushRows(state);
        losses.finish();
        return boSurveyWriteDone(state->out) && all ? 1 : 0;
    });
}
