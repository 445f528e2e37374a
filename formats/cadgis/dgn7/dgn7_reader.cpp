// DGN version 7 reader: the element walk, the geometry of each element type, and the
// host objects and attribute values made from them.
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/geom/geom.h"
#include "core/attrlist.h"
#include "core/filter.h"
#include "core/roads.h"
#include "formats/cadgis/common/mapinfo_helpers.h"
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
    double rotation = 0;  // degrees
    Point2d centre{};

    bool circular() const { return std::fabs(primary - secondary) <= kCircleTolerance; }
};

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

    // n sampled points of the arc (all appended; the first joined when join is set).
    void sample(const ArcParams &a, int n, bool join) {
        if (n < 2) return;
        const double step = a.sweep / (n - 1);
        for (int i = 0; i < n; ++i) {
            double x = 0;
            double y = 0;
            vMapInfoTabEllipsePoint(a.primary, a.secondary, radians(a.rotation), radians(a.start + i * step), &x,
                                    &y);
            const Point3d p{a.centre.x + x, a.centre.y + y, 0};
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
        const Point3d start{p1.x, p1.y, 0};
        if (join)
            this->join(start);
        else
            point(start);
        arcTo({p2.x, p2.y, 0}, radius, large);
    }

    // A full ellipse: sampled, or a circle of two half circles.
    void ellipse(const ArcParams &a) {
        if (!a.circular()) {
            sample(a, kEllipseSamples, false);
            return;
        }
        const double r = a.primary;
        point({a.centre.x - r, a.centre.y, 0});
        arcTo({a.centre.x + r, a.centre.y, 0}, r, 0);
        arcTo({a.centre.x - r, a.centre.y, 0}, r, 0);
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

// The arc (type 16) or ellipse (type 15) fields; "" when usable, else why not.
std::string arcParams(const Dgn7Reader &r, const Dgn7Element &e, ArcParams *a) {
    const uint8_t *b = e.bytes.data();
    double x = 0;
    double y = 0;
    if (e.type == kDgn7Arc) {
        a->start = angleAt(b + 36);
        // The sweep is a sign bit and a 31-bit magnitude.
        const uint32_t sweep = static_cast<uint32_t>(iDgn7Int32(b + 40));
        a->sweep = (sweep & 0x7FFFFFFF) / kAngleUnits;
        if (sweep & 0x80000000u) a->sweep = -a->sweep;
        a->primary = vaxAt(b + 44) * r.scale;
        a->secondary = vaxAt(b + 52) * r.scale;
        a->rotation = angleAt(b + 60);
        x = vaxAt(b + 64);
        y = vaxAt(b + 72);
    } else {
        a->start = 0;
        a->sweep = 360;
        a->primary = vaxAt(b + 36) * r.scale;
        a->secondary = vaxAt(b + 44) * r.scale;
        a->rotation = angleAt(b + 52);
        x = vaxAt(b + 56);
        y = vaxAt(b + 64);
    }
    a->centre = {x * r.scale - r.originX, y * r.scale - r.originY};
    if (!std::isfinite(a->primary) || !std::isfinite(a->secondary) || !std::isfinite(a->centre.x) ||
        !std::isfinite(a->centre.y))
        return "has a value that is not a finite number";
    // A semi-axis of 0 would make a point of the ellipse divide 0 by 0.
    if (!(a->primary > 0) || !(a->secondary > 0)) return "has a semi-axis of 0 or less";
    return "";
}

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
                log(strCnvMessage("DGN: %s: the element at byte %lld claims %lld bytes, more than the file "
                                  "holds; reading ends there",
                                  r_.path.c_str(), static_cast<long long>(e.offset),
                                  static_cast<long long>(e.bytes.size())));
                break;
            }
            offset += static_cast<int64_t>(e.bytes.size());
            if (e.deleted) continue;
            vAttrListClear(list_);
            vCnvCallTick(ctx_);
            element();
        }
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

    void skipped(const Dgn7Element &e, const std::string &why) {
        log(strCnvMessage("DGN: %s: the element at byte %lld (type %d) %s; it is skipped", r_.path.c_str(),
                          static_cast<long long>(e.offset), e.type, why.c_str()));
    }

    // Dispatch by type, with the complex state: inside a cell the components are read
    // as elements of their own; other components belong to their complex element
    // (texts of a text node excepted).
    void element() {
        const Dgn7Element &e = r_.element;
        const bool component = e.complex && state_ != kDgn7CellHeader;
        switch (e.type) {
        case kDgn7CellHeader:
        case kDgn7TextNode:
        case kDgn7Surface:
        case kDgn7Solid:
            state_ = e.type;
            break;
        case kDgn7ComplexChain:
            state_ = e.type;
            take(kKindLine);
            break;
        case kDgn7ComplexShape:
            state_ = e.type;
            take(kKindPolygon);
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
            if (!component && !r_.is3d) take(kKindLine);
            break;
        case kDgn7Text:
            // Text fields differ in 3D files: only their attributes are scanned.
            if (scan_ || !r_.is3d) take(kKindText);
            break;
        default:
            if (e.type >= kDgn7BsplineFirst && e.type <= kDgn7BsplineLast) state_ = e.type;
            // A second design-file header and all other types are passed over.
            break;
        }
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
        if (!boCnvIsObjectSelected(ctx_, kind, list_)) return;
        LiLine *object = nullptr;
        // Arcs and ellipses are taken in 2D files only.
        const bool is3d = r_.is3d && e.type != kDgn7Arc && e.type != kDgn7Ellipse;
        if (kind == kKindPolygon)
            object = is3d ? YgPolygonsCreate3dLine(ctx_->polygons, kObjectId, "")
                          : YgPolygonsCreate2dLine(ctx_->polygons, kObjectId, "");
        else
            object = is3d ? LiLinesCreate3dLine(ctx_->lines, kObjectId, "") : LiLinesCreate2dLine(ctx_->lines, kObjectId, "");
        if (!object) return;
        for (Vertex v : vertices) {
            if (!is3d) v.p.z = kHv2grNoHeight;
            if (v.arc) {
                LiLineAddArc2PTo(object, nullptr, &v.p, v.radius, v.large);
            } else if (is3d) {
                LiLineAddP(object, nullptr, &v.p);
            } else {
                const Point2d xy{v.p.x, v.p.y};
                LiLineAddP2d(object, nullptr, &xy);
            }
        }
        boCnvApplyXref(ctx_, kind, object, list_);
        vAttrListToHostFields(kind == kKindPolygon ? pViYFieldsGet(ctx_->polygons) : pViLFieldsGet(ctx_->lines),
                              object, list_);
    }

    // Text (2D files): origin, rotation and the characters; font, justification and size
    // are not used.
    void text() {
        const Dgn7Element &e = r_.element;
        const uint8_t *b = e.bytes.data();
        const double x = iDgn7Int32(b + 50) * r_.scale - r_.originX;
        const double y = iDgn7Int32(b + 54) * r_.scale - r_.originY;
        if (!std::isfinite(x) || !std::isfinite(y)) return skipped(e, "has a coordinate that is not a finite number");
        // The label ends early at a NUL, as every host text does.
        std::string label(reinterpret_cast<const char *>(b + 60), b[58]);
        label.resize(std::strlen(label.c_str()));
        vDgn7ReadLinkage(&r_, list_, e.level);
        if (!boCnvIsObjectSelected(ctx_, kKindText, list_)) return;
        TeText *object = TeTextsCreateText(ctx_->texts, kObjectId, 0, 0, "", "");
        if (!object) return;
        vTeTextSetX(object, x);
        vTeTextSetY(object, y);
        vTeTextSetLabel(object, label.c_str());
        vTeTextSetRotation(object, radians(angleAt(b + 46)));
        boCnvApplyXref(ctx_, kKindText, object, list_);
        vAttrListToHostFields(pViTFieldsGet(ctx_->texts), object, list_);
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

    // The components that follow a complex chain or shape header, joined into one run
    // of vertices. The header's count is believed only while the following elements
    // exist and carry the complex bit; a chain also ends at the next chain or shape
    // header (never a component), so no element is walked by two chains.
    void components(Geometry &g) {
        const Dgn7Element &header = r_.element;
        const int count = wDgn7Word(header.bytes.data() + 38);
        int64_t offset = header.offset + static_cast<int64_t>(header.bytes.size());
        Dgn7Element &c = component_;
        for (int i = 0; i < count; ++i) {
            if (iDgn7ReadElement(r_, offset, &c) <= 0) break;
            offset += static_cast<int64_t>(c.bytes.size());
            if (c.deleted) continue;
            if (!c.complex || c.type == kDgn7ComplexChain || c.type == kDgn7ComplexShape) break;
            const bool line = c.type == kDgn7Line;
            const bool list = c.type == kDgn7LineString || c.type == kDgn7Curve;
            const bool arc = c.type == kDgn7Arc && !r_.is3d;
            // Other types are passed over; the previous end stays.
            if (!line && !list && !arc) continue;
            std::string fault = strDgn7ElementFault(r_, c, kDgn7CheckGeometry);
            ArcParams a;
            if (fault.empty() && arc) fault = arcParams(r_, c, &a);
            if (!fault.empty()) {
                skipped(c, fault);
                continue;
            }
            if (line) {
                g.join(g.stored(c.bytes.data() + 36));
                g.point(g.stored(c.bytes.data() + 36 + (r_.is3d ? 12 : 8)));
            } else if (list) {
                g.vertexList(c, c.type == kDgn7Curve, true);
            } else {
                g.arc(a, true);
            }
        }
    }

    ConverterContext *ctx_;
    Dgn7Reader &r_;
    AttributeList *list_;
    bool scan_;
    int state_ = 0;          // type of the last cell, text node, surface, B-spline or complex header
    Dgn7Element component_;  // a component of a complex chain or shape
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
