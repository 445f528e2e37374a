// DGN version 7 reader: the element walk, the geometry of each element type, and the
// host objects and attribute values made from them.
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/codepage.h"
#include "base/geom/geom.h"
#include "core/attrlist.h"
#include "core/filter.h"
#include "core/roads.h"
#include "formats/cadgis/common/mapinfo_helpers.h"
#include "formats/cadgis/common/read_notes.h"
#include "formats/cadgis/dgn7/dgn7.h"

namespace {

constexpr int kObjectId = 1;  // every object of the file gets this id
constexpr int kArcSamples = 20;
constexpr int kEllipseSamples = 25;
constexpr double kAngleUnits = 360000.0;  // stored angles are in 1/360000 degree
// Primary and secondary axes closer than this make a circle (or circular arc).
constexpr double kCircleTolerance = 0.001;

double radians(double degrees) {
    return degrees * kGeoPi / 180.0;
}

double angleAt(const uint8_t *p) {
    return iDgn7Int32(p) / kAngleUnits;
}

double vaxAt(const uint8_t *p) {
    double value = 0;
    vDgn7VaxToIeee(p, &value);
    return value;
}

// One vertex of the geometry being built: a point, or the end of an arc by radius from
// the vertex before it.
struct Vertex {
    Point3d p;
    bool arc = false;
    double radius = 0;  // signed as the host takes it: negative counter-clockwise
    int large = 0;
};
using Vertices = std::vector<Vertex>;

// An arc or ellipse as stored, in degrees and file units already moved and scaled.
struct ArcParams {
    double start = 0;  // degrees
    double sweep = 0;  // degrees, negative clockwise
    double primary = 0;
    double secondary = 0;
    double rotation = 0;  // degrees, about z (in a level plane)
    Point2d centre{};
    // 3D files: the centre's z, and whether the element's plane is level (parallel to
    // xy, its normal up); a plane that is not is given by its axes, in which the arc is
    // sampled.
    double z = kHv2grNoHeight;
    bool level = true;
    Point3d xAxis{1, 0, 0};
    Point3d yAxis{0, 1, 0};

    bool circular() const { return level && std::fabs(primary - secondary) <= kCircleTolerance; }
};

// The axes of a 3D element's plane from its quaternion (w, x, y, z as stored): the
// first two rows of the quaternion's rotation matrix, as writers store a turn (a text
// turned by a counter-clockwise has w = cos(-a/2), z = sin(-a/2)). False for a
// quaternion of length 0.
bool quaternionAxes(const uint8_t *p, Point3d *x, Point3d *y) {
    double w = iDgn7Int32(p), a = iDgn7Int32(p + 4), b = iDgn7Int32(p + 8), c = iDgn7Int32(p + 12);
    const double length = std::sqrt(w * w + a * a + b * b + c * c);
    if (!(length > 0)) return false;
    w /= length, a /= length, b /= length, c /= length;
    *x = {1 - 2 * (b * b + c * c), 2 * (a * b - w * c), 2 * (a * c + w * b)};
    *y = {2 * (a * b + w * c), 1 - 2 * (a * a + c * c), 2 * (b * c - w * a)};
    return true;
}

// The level-plane rotation (degrees) of a 3D element's axes, or false when its plane is
// not level.
bool levelRotation(const Point3d &x, const Point3d &y, double *degrees) {
    constexpr double kFlat = 1e-9;
    if (std::fabs(x.z) > kFlat || std::fabs(y.z) > kFlat || x.x * y.y - x.y * y.x <= 0) return false;
    *degrees = std::atan2(x.y, x.x) * 180.0 / kGeoPi;
    return true;
}

bool finite(const Vertices &vertices) {
    for (const Vertex &v : vertices) {
        if (!std::isfinite(v.p.x) || !std::isfinite(v.p.y) || !std::isfinite(v.p.z) ||
            !std::isfinite(v.radius))
            return false;
    }
    return true;
}

// The vertices of one element (or of one component of a complex element), with the
// previous component's end so that components join without doubled vertices.
class Geometry {
public:
    Geometry(const Dgn7Reader &reader, Vertices &out) : reader_(reader), out_(out) {}

    // n sampled points of the arc (all appended; the first joined when join is set). In
    // a plane that is not level the points are taken in the plane and carried by its
    // axes.
    void sample(const ArcParams &a, int n, bool join) {
        if (n < 2) return;
        const double step = a.sweep / (n - 1);
        for (int i = 0; i < n; ++i) {
            double x = 0;
            double y = 0;
            vMapInfoTabEllipsePoint(a.primary, a.secondary, radians(a.rotation), radians(a.start + i * step), &x,
                                    &y);
            Point3d p{a.centre.x + x, a.centre.y + y, a.z};
            if (!a.level)
                p = {a.centre.x + x * a.xAxis.x + y * a.yAxis.x, a.centre.y + x * a.xAxis.y + y * a.yAxis.y,
                     a.z + x * a.xAxis.z + y * a.yAxis.z};
            if (i == 0 && join)
                this->join(p);
            else
                point(p);
        }
    }

    // A circular arc by its two ends: the start (joined when join is set), then the arc.
    void circularArc(const ArcParams &a, bool join) {
        Point2d p1{};
        Point2d p2{};
        double radius = 0;
        int large = 0;
        boGeoArcEnds(a.centre, a.primary, radians(a.start + a.rotation), radians(a.sweep), &p1, &p2, &radius,
                     &large);
        const Point3d start{p1.x, p1.y, a.z};
        if (join)
            this->join(start);
        else
            point(start);
        arcTo({p2.x, p2.y, a.z}, radius, large);
    }

    // A full ellipse: sampled, or a circle of two half circles.
    void ellipse(const ArcParams &a) {
        if (!a.circular()) {
            sample(a, kEllipseSamples, false);
            return;
        }
        const double r = a.primary;
        point({a.centre.x - r, a.centre.y, a.z});
        arcTo({a.centre.x + r, a.centre.y, a.z}, r, 0);
        arcTo({a.centre.x - r, a.centre.y, a.z}, r, 0);
    }

    // An arc element: sampled when elliptical, else by its ends.
    void arc(const ArcParams &a, bool join) {
        if (a.circular())
            circularArc(a, join);
        else
            sample(a, kArcSamples, join);
    }

    // The vertex list at byte 36 (count checked against the element before).
    void vertexList(const Dgn7Element &e, bool curve, bool join) {
        const uint8_t *b = e.bytes.data();
        const int n = wDgn7Word(b + 36);
        const size_t size = reader_.is3d ? 12 : 8;
        // A curve's first two and last two points steer its ends; they are not on it.
        const int first = curve ? 2 : 0;
        const int last = curve ? n - 3 : n - 1;
        for (int i = first; i <= last; ++i) {
            const Point3d p = stored(b + 38 + i * size);
            if (i == first && join)
                this->join(p);
            else
                point(p);
        }
    }

    // The stored point at p moved into map units.
    Point3d stored(const uint8_t *p) const {
        Point3d out{iDgn7Int32(p) * reader_.scale - reader_.originX,
                    iDgn7Int32(p + 4) * reader_.scale - reader_.originY, kHv2grNoHeight};
        if (reader_.is3d) out.z = iDgn7Int32(p + 8) * reader_.scale - reader_.originZ;
        return out;
    }

    void point(const Point3d &p) { out_.push_back({p}); }

    void arcTo(const Point3d &p, double radius, int large) { out_.push_back({p, true, radius, large}); }

    // p is appended unless it lies on the end of what came before (1e-8 in x and y).
    void join(const Point3d &p) {
        if (out_.empty() || !boCnvPoint2dEqual({p.x, p.y}, {out_.back().p.x, out_.back().p.y})) point(p);
    }

private:
    const Dgn7Reader &reader_;
    Vertices &out_;
};

// The arc (type 16) or ellipse (type 15) fields; "" when usable, else why not. 3D
// files keep a quaternion in place of the rotation and a z behind the centre's x and y.
std::string arcParams(const Dgn7Reader &r, const Dgn7Element &e, ArcParams *a) {
    const uint8_t *b = e.bytes.data();
    size_t at = 36;
    if (e.type == kDgn7Arc) {
        a->start = angleAt(b + 36);
        // The sweep is a sign bit and a 31-bit magnitude.
        const uint32_t sweep = static_cast<uint32_t>(iDgn7Int32(b + 40));
        a->sweep = (sweep & 0x7FFFFFFF) / kAngleUnits;
        if (sweep & 0x80000000u) a->sweep = -a->sweep;
        at = 44;
    } else {
        a->start = 0;
        a->sweep = 360;
    }
    a->primary = vaxAt(b + at) * r.scale;
    a->secondary = vaxAt(b + at + 8) * r.scale;
    at += 16;
    if (r.is3d) {
        if (!quaternionAxes(b + at, &a->xAxis, &a->yAxis)) return "has a rotation (quaternion) of length 0";
        a->level = levelRotation(a->xAxis, a->yAxis, &a->rotation);
        if (!a->level) a->rotation = 0;
        at += 16;
    } else {
        a->rotation = angleAt(b + at);
        at += 4;
    }
    a->centre = {vaxAt(b + at) * r.scale - r.originX, vaxAt(b + at + 8) * r.scale - r.originY};
    if (r.is3d) a->z = vaxAt(b + at + 16) * r.scale - r.originZ;
    if (!std::isfinite(a->primary) || !std::isfinite(a->secondary) || !std::isfinite(a->centre.x) ||
        !std::isfinite(a->centre.y) || !std::isfinite(a->z) || !std::isfinite(a->rotation))
        return "has a value that is not a finite number";
    // A semi-axis of 0 would make a point of the ellipse divide 0 by 0.
    if (!(a->primary > 0) || !(a->secondary > 0)) return "has a semi-axis of 0 or less";
    return "";
}

// Graphic element types that give no host object here: point strings (22), cones (23),
// B-spline surfaces and curves (24, 25, 27), dimensions (33), shared cells (35),
// multi-lines (36). Their components, and types that draw nothing, are not counted.
bool untakenKind(int type) {
    switch (type) {
    case 22: case 23: case 24: case 25: case 27: case 33: case 35: case 36:
        return true;
    default:
        return false;
    }
}

// A shape of a cell, kept until the cell ends: its vertices, whether it has the hole
// flag, where it lies, and its attributes.
struct CellShape {
    Vertices vertices;
    bool hole = false;
    int64_t offset = 0;
    std::vector<std::pair<std::string, std::string>> attributes;
};

struct Cell {
    int64_t end = -1;  // where the cell ends by its length (-1: as far as the complex bit runs)
    std::vector<CellShape> shapes;
};

constexpr CnvLossKind kLoneHole{"shape with the hole flag in a cell without an outer shape read as a polygon",
                                "shapes with the hole flag in cells without an outer shape read as polygons"};

// The element walk shared by the read and the attribute scan.
class Walk {
public:
    Walk(ConverterContext *ctx, Dgn7Reader &reader, AttributeList *list, bool scan)
        : ctx_(ctx), r_(reader), list_(list), scan_(scan) {}

    int run() {
        r_.is3d = false;
        r_.originX = r_.originY = r_.originZ = 0;
        r_.scale = 1;
        r_.headerSeen = false;
        r_.element = Dgn7Element{};
        Dgn7Element &e = r_.element;
        int64_t offset = 0;
        for (;;) {
            const int got = iDgn7ReadElement(r_, offset, &e);
            if (!r_.headerSeen) {
                if (!designHeader(got)) return 0;
            } else if (got == 0) {
                break;
            } else if (got < 0) {
                cutAt_ = offset;
                break;
            }
            offset += static_cast<int64_t>(e.bytes.size());
            if (e.deleted) continue;
            if (e.type != kDgn7DesignHeader) ++elements_;
            vAttrListClear(list_);
            vCnvCallTick(ctx_);
            jumpTo_ = -1;
            element();
            // A complex chain or shape took its components: the walk goes on behind them.
            if (jumpTo_ > offset) offset = jumpTo_;
        }
        closeCells(-1);
        if (!scan_) report();
        return 1;
    }

private:
    // The first element (read with result got) must be the design-file header: its
    // units, origin and 3D flag are taken. 0 (reported) when it is not one.
    bool designHeader(int got) {
        const Dgn7Element &e = r_.element;
        if (got != 0 && !scan_ && e.type == kDgn7OleSignature) {
            vCnvReportErrorText(ctx_, "This is a DGN V8 file, not yet supported!");
            return false;
        }
        if (got <= 0 || e.type != kDgn7DesignHeader || e.deleted || e.bytes.size() < kDgn7DesignHeaderNeed) {
            vCnvReportErrorF(ctx_, "DGN: %s does not begin with a design-file header; it is not a DGN version 7 file",
                             r_.path.c_str());
            return false;
        }
        const uint8_t *b = e.bytes.data();
        const int32_t subunits = iDgn7Int32(b + 1112);
        const int32_t units = iDgn7Int32(b + 1116);
        r_.is3d = (b[1214] & 0x40) != 0;
        r_.originX = vaxAt(b + 1240);
        r_.originY = vaxAt(b + 1248);
        r_.originZ = vaxAt(b + 1256);
        if (subunits != 0 && units != 0) {
            // In double: the product of two 32-bit counts overflows 32 bits.
            const double factor = static_cast<double>(subunits) * units;
            r_.originX /= factor;
            r_.originY /= factor;
            r_.originZ /= factor;
            r_.scale = 1 / factor;
        }
        r_.headerSeen = true;
        return true;
    }

    void log(const std::string &text) { vCnvLog(ctx_, text.c_str()); }

    void lost(const CnvLossKind &kind, int64_t offset, const std::string &detail) {
        cnvLedger(ctx_).count(kind, strCnvMessage("byte %lld", static_cast<long long>(offset)), detail);
    }

    void skipped(const Dgn7Element &e, const std::string &why) {
        const std::string what = strCnvMessage("the element at byte %lld (type %d) %s",
                                               static_cast<long long>(e.offset), e.type, why.c_str());
        log(strCnvMessage("DGN: %s: %s; it is skipped", r_.path.c_str(), what.c_str()));
        if (damaged_++ == 0) firstDamage_ = what;
    }

    // What the read met, said once: a file cut short, elements left out, letters lost.
    void report() {
        CnvLedgerEntry entry(ctx_, "DGN", r_.path);
        CnvLedger &notes = entry.ledger();
        if (cutAt_ >= 0)
            notes.note(strCnvMessage("the file ends inside the element at byte %lld; what was read before it is kept",
                                    static_cast<long long>(cutAt_)));
        if (damaged_ > 0)
            notes.note(strCnvMessageN(damaged_, "%d damaged element was left out (%s)",
                                      "%d damaged elements were left out (the first: %s)", firstDamage_.c_str()));
        if (untaken_ > 0)
            notes.note(strCnvMessageN(untaken_,
                                      "%d element of a kind the reader does not take (point strings, cones, "
                                      "B-spline curves and surfaces, 3D surfaces and solids, dimensions, shared "
                                      "cells, multi-lines) was left out",
                                      "%d elements of kinds the reader does not take (point strings, cones, B-spline "
                                      "curves and surfaces, 3D surfaces and solids, dimensions, shared cells, "
                                      "multi-lines) were left out"));
        vCadgisNoteCodePage(notes, "", lettersLost_);
    }

    // ---- Containers -------------------------------------------------------------------
    //
    // Elements with the complex bit belong to the element before them that holds them:
    // a complex chain or shape takes its components itself (the walk goes on behind
    // them); a text node, a 3D surface or solid and a B-spline hold theirs, which are
    // passed over (texts excepted); a cell's members are read as elements of their own,
    // except that its shapes make polygons together: a shape with the hole flag is a
    // hole of the cell's outer shape. An element without the complex bit ends every
    // container; inside a cell, a container ends where its length says.

    // Where the element's container ends by its length (words behind word 18 at byte 36;
    // a cell's length may leave out its header's linkages), or "never" (-1) when that
    // length does not even hold the header: the container then runs as far as the
    // complex bit does.
    static int64_t containerEnd(const Dgn7Element &e) {
        const uint8_t *b = e.bytes.data();
        const int64_t size = static_cast<int64_t>(e.bytes.size());
        if (size < 38) return -1;
        int64_t end = e.offset + 38 + 2 * int64_t{wDgn7Word(b + 36)};
        const int attrIndex = static_cast<int16_t>(wDgn7Word(b + 30));
        if (e.type == kDgn7CellHeader && (wDgn7Word(b + 32) & kDgn7AttributesPresent) && attrIndex > 0 &&
            32 + 2 * attrIndex < size)
            end += size - (32 + 2 * attrIndex);
        return end >= e.offset + size ? end : -1;
    }

    static bool endsAt(int64_t end, int64_t offset) { return end >= 0 && offset >= end; }

    // The containers that end before the element at offset (all of them for -1).
    void closeCells(int64_t offset) {
        if (offset < 0 || endsAt(owner_.end, offset)) owner_ = Owner{};
        while (!cells_.empty() && (offset < 0 || endsAt(cells_.back().end, offset))) {
            Cell cell = std::move(cells_.back());
            cells_.pop_back();
            makePolygons(cell);
        }
    }

    // Dispatch by type.
    void element() {
        const Dgn7Element &e = r_.element;
        closeCells(e.complex ? e.offset : -1);
        // A component of a text node, surface, solid or B-spline. A header of its own
        // (some writers give complex headers the complex bit) is read unless such an
        // element holds it; another element with the complex bit that nothing holds (its
        // header deleted) is passed over.
        const bool owned = e.complex && owner_.type != 0;
        const bool component = owned || (e.complex && cells_.empty());
        switch (e.type) {
        case kDgn7CellHeader:
            // The outermost cell runs as far as the complex bit does.
            if (!owned) cells_.push_back(Cell{cells_.empty() ? -1 : containerEnd(e), {}});
            break;
        case kDgn7TextNode:
            if (!owned) owner_ = Owner{e.type, containerEnd(e)};
            break;
        case kDgn7Surface:
        case kDgn7Solid:
            if (!owned) {
                owner_ = Owner{e.type, containerEnd(e)};
                ++untaken_;
            }
            break;
        case kDgn7ComplexChain:
        case kDgn7ComplexShape:
            if (owned) break;
            componentsEnd_ = -1;
            take(e.type == kDgn7ComplexChain ? kKindLine : kKindPolygon);
            jumpTo_ = componentsEnd_ >= 0 ? componentsEnd_ : eachComponent(e, [](const Dgn7Element &) {});
            break;
        case kDgn7Line:
        case kDgn7LineString:
        case kDgn7Curve:
        case kDgn7BsplinePole:
            if (!component) take(kKindLine);
            break;
        case kDgn7Shape:
            if (!component) take(kKindPolygon);
            break;
        case kDgn7Ellipse:
        case kDgn7Arc:
            if (!component) take(kKindLine);
            break;
        case kDgn7Text:
            take(kKindText);
            break;
        default:
            if (e.type >= kDgn7BsplineFirst && e.type <= kDgn7BsplineLast && !owned)
                owner_ = Owner{e.type, containerEnd(e)};
            // Graphic elements of other kinds are counted (once for a complex one); a
            // second design-file header and the elements that draw nothing are passed
            // over.
            if (!component && untakenKind(e.type)) ++untaken_;
            break;
        }
    }

    // The vertices of the current element into a line or polygon.
    void addVertices(LiLine *object, const Vertices &vertices) const {
        for (Vertex v : vertices) {
            if (!r_.is3d) v.p.z = kHv2grNoHeight;
            if (v.arc) {
                LiLineAddArc2PTo(object, nullptr, &v.p, v.radius, v.large);
            } else if (r_.is3d) {
                LiLineAddP(object, nullptr, &v.p);
            } else {
                const Point2d xy{v.p.x, v.p.y};
                LiLineAddP2d(object, nullptr, &xy);
            }
        }
    }

    // Whether p lies inside the ring of vertices (their chords).
    static bool inside(const Vertices &ring, const Point3d &p) {
        bool in = false;
        if (ring.empty()) return false;
        for (size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
            const Point3d &a = ring[i].p;
            const Point3d &b = ring[j].p;
            if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x) in = !in;
        }
        return in;
    }

    // A cell's shapes as polygons: each outer shape with the holes that lie in it (a
    // hole in none goes with the first outer shape), holes turned against their outer
    // shape; holes of a cell without an outer shape are polygons of their own.
    void makePolygons(Cell &cell) {
        std::vector<size_t> outers;
        for (size_t i = 0; i < cell.shapes.size(); ++i)
            if (!cell.shapes[i].hole) outers.push_back(i);
        std::vector<std::vector<size_t>> holes(outers.size());
        for (size_t i = 0; i < cell.shapes.size(); ++i) {
            const CellShape &h = cell.shapes[i];
            if (!h.hole) continue;
            if (outers.empty()) {
                lost(kLoneHole, h.offset, "");
                makePolygon(h, {}, cell);
                continue;
            }
            size_t at = 0;
            for (size_t k = 0; k < outers.size() && !h.vertices.empty(); ++k) {
                if (inside(cell.shapes[outers[k]].vertices, h.vertices.front().p)) {
                    at = k;
                    break;
                }
            }
            holes[at].push_back(i);
        }
        for (size_t k = 0; k < outers.size(); ++k) makePolygon(cell.shapes[outers[k]], holes[k], cell);
    }

    // One polygon of the outer shape and the holes given (indices into the cell's shapes).
    void makePolygon(const CellShape &outer, const std::vector<size_t> &holes, const Cell &cell) {
        vAttrListClear(list_);
        for (const auto &[name, value] : outer.attributes) boAttrListAdd(list_, name.c_str(), value.c_str(), 1);
        if (!boCnvIsObjectSelected(ctx_, kKindPolygon, list_)) return;
        LiLine *object = r_.is3d ? YgPolygonsCreate3dLine(ctx_->polygons, kObjectId, "")
                                 : YgPolygonsCreate2dLine(ctx_->polygons, kObjectId, "");
        if (!object) return;
        addVertices(object, outer.vertices);
        if (!holes.empty() && YgElmGetLast(object)) {
            const double outerArea = dLiLineArea(object, 0);
            std::unique_ptr<LiLine, void (*)(LiLine *)> ring(LiLineCreate(0, "", r_.is3d ? 1 : 0), vLiLineDelete);
            for (size_t h : holes) {
                vLiLineDeleteElms(ring.get());
                addVertices(ring.get(), cell.shapes[h].vertices);
                boYgElmSetType(object, YgElmGetLast(object), kLiElmPartEnd);
                // A hole turns against its outer shape, so that writers tell it from an
                // outer ring.
                if ((dLiLineArea(ring.get(), 0) > 0) == (outerArea > 0))
                    boYgPolygonAddElementsReverse(object, ring.get());
                else
                    boYgPolygonAddElements(object, ring.get());
            }
        }
        boCnvApplyXref(ctx_, kKindPolygon, object, list_);
        vAttrListToHostFields(pViYFieldsGet(ctx_->polygons), object, list_);
    }

    void take(int kind) {
        const Dgn7Element &e = r_.element;
        if (scan_) {
            const std::string fault = strDgn7ElementFault(r_, e, kDgn7CheckLinkages);
            if (!fault.empty()) return skipped(e, fault);
            vDgn7ReadLinkage(&r_, list_, e.level);
            boValCatAddList(ctx_->valueCatalogue, list_, kind);
            return;
        }
        if (!boCnvIsKindUsed(ctx_, kind)) return;
        std::string fault = strDgn7ElementFault(r_, e, kDgn7CheckGeometry | kDgn7CheckLinkages);
        if (!fault.empty()) return skipped(e, fault);
        if (kind == kKindText) return text();
        Vertices vertices;
        fault = geometry(vertices);
        if (fault.empty() && !finite(vertices)) fault = "has a coordinate that is not a finite number";
        if (!fault.empty()) return skipped(e, fault);
        vDgn7ReadLinkage(&r_, list_, e.level);
        // A cell's shapes wait for the cell's end, where its holes find their outer shape.
        if (kind == kKindPolygon && !cells_.empty()) {
            CellShape shape{std::move(vertices), (wDgn7Word(e.bytes.data() + 32) & kDgn7Hole) != 0, e.offset, {}};
            for (int i = 0; i < iAttrListCount(list_); ++i)
                shape.attributes.emplace_back(sAttrListGetName(list_, i), sAttrListGetValue(list_, i));
            cells_.back().shapes.push_back(std::move(shape));
            return;
        }
        if (!boCnvIsObjectSelected(ctx_, kind, list_)) return;
        LiLine *object = nullptr;
        const bool is3d = r_.is3d;
        if (kind == kKindPolygon)
            object = is3d ? YgPolygonsCreate3dLine(ctx_->polygons, kObjectId, "")
                          : YgPolygonsCreate2dLine(ctx_->polygons, kObjectId, "");
        else
            object = is3d ? LiLinesCreate3dLine(ctx_->lines, kObjectId, "") : LiLinesCreate2dLine(ctx_->lines, kObjectId, "");
        if (!object) return;
        addVertices(object, vertices);
        boCnvApplyXref(ctx_, kind, object, list_);
        vAttrListToHostFields(kind == kKindPolygon ? pViYFieldsGet(ctx_->polygons) : pViLFieldsGet(ctx_->lines),
                              object, list_);
    }

    // Text: origin, rotation and the characters; font, justification and size are not
    // used. 3D files keep a quaternion in place of the rotation (the text's turn is that
    // of its direction seen from above) and a z behind the origin's x and y. Characters
    // behind the mark 0xFF 0xFD are 16-bit (UTF-16 little-endian).
    void text() {
        const Dgn7Element &e = r_.element;
        const uint8_t *b = e.bytes.data();
        const size_t origin = r_.is3d ? 62 : 50;
        const size_t chars = r_.is3d ? 76 : 60;
        const double x = iDgn7Int32(b + origin) * r_.scale - r_.originX;
        const double y = iDgn7Int32(b + origin + 4) * r_.scale - r_.originY;
        const double z = r_.is3d ? iDgn7Int32(b + origin + 8) * r_.scale - r_.originZ : kHv2grNoHeight;
        double rotation = 0;
        if (r_.is3d) {
            Point3d xAxis{}, yAxis{};
            if (quaternionAxes(b + 46, &xAxis, &yAxis)) rotation = std::atan2(xAxis.y, xAxis.x);
        } else {
            rotation = radians(angleAt(b + 46));
        }
        if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z))
            return skipped(e, "has a coordinate that is not a finite number");
        const std::string label = textLabel(b + chars, b[chars - 2]);
        vDgn7ReadLinkage(&r_, list_, e.level);
        if (!boCnvIsObjectSelected(ctx_, kKindText, list_)) return;
        TeText *object = TeTextsCreateText(ctx_->texts, kObjectId, 0, 0, "", "");
        if (!object) return;
        vTeTextSetX(object, x);
        vTeTextSetY(object, y);
        if (r_.is3d) vTeTextSetZ(object, z);
        vTeTextSetLabel(object, label.c_str());
        vTeTextSetRotation(object, rotation);
        boCnvApplyXref(ctx_, kKindText, object, list_);
        vAttrListToHostFields(pViTFieldsGet(ctx_->texts), object, list_);
    }

    // The label of a text's n stored bytes: 8-bit characters as they are, ending early at
    // a NUL as every host text does; behind the mark 0xFF 0xFD, 16-bit characters brought
    // into the ANSI page, a letter it lacks becoming '?' (counted).
    std::string textLabel(const uint8_t *p, size_t n) {
        std::string label;
        if (n >= 2 && p[0] == 0xFF && p[1] == 0xFD) {
            for (size_t i = 2; i + 1 < n; i += 2) {
                uint32_t c = wDgn7Word(p + i);
                if (c == 0) break;
                if (c >= 0xD800 && c <= 0xDBFF && i + 3 < n) {
                    const uint32_t low = wDgn7Word(p + i + 2);
                    if (low >= 0xDC00 && low <= 0xDFFF) {
                        c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                        i += 2;
                    }
                }
                const unsigned char a = cCpFromUnicode(CodePage::Ansi, c);
                if (a == '?' && c != '?') ++lettersLost_;
                label += static_cast<char>(a);
            }
            return label;
        }
        label.assign(reinterpret_cast<const char *>(p), n);
        label.resize(std::strlen(label.c_str()));
        return label;
    }

    // The vertices of the current element; "" or why it cannot be read.
    std::string geometry(Vertices &out) {
        const Dgn7Element &e = r_.element;
        Geometry g(r_, out);
        switch (e.type) {
        case kDgn7Line:
            g.point(g.stored(e.bytes.data() + 36));
            g.point(g.stored(e.bytes.data() + 36 + (r_.is3d ? 12 : 8)));
            return "";
        case kDgn7LineString:
        case kDgn7Shape:
        case kDgn7BsplinePole:
        case kDgn7Curve:
            g.vertexList(e, e.type == kDgn7Curve, false);
            return "";
        case kDgn7ComplexChain:
        case kDgn7ComplexShape:
            components(g);
            return "";
        case kDgn7Ellipse:
        case kDgn7Arc: {
            ArcParams a;
            const std::string fault = arcParams(r_, e, &a);
            if (!fault.empty()) return fault;
            if (e.type == kDgn7Ellipse)
                g.ellipse(a);
            else
                g.arc(a, false);
            return "";
        }
        default:
            return "";
        }
    }

    // Each component that follows a complex chain or shape header, and the offset behind
    // the last one. The header's count is believed only while the following elements
    // exist and carry the complex bit; a chain also ends at the next chain or shape
    // header (never a component), so no element is walked by two chains. Deleted
    // components are passed over.
    template <class Visit>
    int64_t eachComponent(const Dgn7Element &header, Visit visit) {
        const int count = wDgn7Word(header.bytes.data() + 38);
        int64_t offset = header.offset + static_cast<int64_t>(header.bytes.size());
        Dgn7Element &c = component_;
        for (int i = 0; i < count; ++i) {
            if (iDgn7ReadElement(r_, offset, &c) <= 0) break;
            if (!c.deleted && (!c.complex || c.type == kDgn7ComplexChain || c.type == kDgn7ComplexShape)) break;
            offset += static_cast<int64_t>(c.bytes.size());
            if (!c.deleted) visit(c);
        }
        return offset;
    }

    // The components of a complex chain or shape joined into one run of vertices.
    void components(Geometry &g) {
        componentsEnd_ = eachComponent(r_.element, [&](const Dgn7Element &c) {
            const bool line = c.type == kDgn7Line;
            const bool list = c.type == kDgn7LineString || c.type == kDgn7Curve;
            const bool arc = c.type == kDgn7Arc;
            // Other types are passed over; the previous end stays.
            if (!line && !list && !arc) return;
            std::string fault = strDgn7ElementFault(r_, c, kDgn7CheckGeometry);
            ArcParams a;
            if (fault.empty() && arc) fault = arcParams(r_, c, &a);
            if (!fault.empty()) {
                skipped(c, fault);
                return;
            }
            if (line) {
                g.join(g.stored(c.bytes.data() + 36));
                g.point(g.stored(c.bytes.data() + 36 + (r_.is3d ? 12 : 8)));
            } else if (list) {
                g.vertexList(c, c.type == kDgn7Curve, true);
            } else {
                g.arc(a, true);
            }
        });
    }

    ConverterContext *ctx_;
    Dgn7Reader &r_;
    AttributeList *list_;
    bool scan_;
    // A text node, surface, solid or B-spline whose components follow (type 0: none),
    // and where they end (-1: as far as the complex bit runs).
    struct Owner {
        int type = 0;
        int64_t end = -1;
    };
    Owner owner_;
    std::vector<Cell> cells_;  // the cells the walk is in, innermost last
    int64_t jumpTo_ = -1;      // where the walk goes on behind a complex element's components
    int64_t componentsEnd_ = -1;
    Dgn7Element component_;  // a component of a complex chain or shape
    // For the read's message.
    int64_t elements_ = 0;    // elements after the design-file header, deleted ones not counted
    int64_t cutAt_ = -1;      // where the file ends inside an element
    int damaged_ = 0;         // elements left out as damaged, and the first one's reason
    std::string firstDamage_;
    int untaken_ = 0;         // graphic elements of kinds the reader does not take
    size_t lettersLost_ = 0;  // letters of 16-bit texts the ANSI page lacks
};

}  // namespace

namespace {

int walkFile(ConverterContext *ctx, Dgn7Reader *reader, bool scan) {
    if (!ctx || !reader) return 0;
    const std::unique_ptr<AttributeList, void (*)(AttributeList *)> list(pAttrListNew(3), vAttrListFree);
    if (!list) return 0;
    return Walk(ctx, *reader, list.get(), scan).run();
}

}  // namespace

int boDgn7ReadFile(ConverterContext *ctx, Dgn7Reader *reader) {
    return walkFile(ctx, reader, false);
}

int boDgn7ScanFile(ConverterContext *ctx, Dgn7Reader *reader) {
    return walkFile(ctx, reader, true);
}
