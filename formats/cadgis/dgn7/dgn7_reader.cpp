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
            element();
        }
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

    // Dispatch by type, with the complex state: inside a cell the components are read
    // as elements of their own; other components belong to their complex element
    // (texts of a text node excepted).
    void element() {
        const Dgn7Element &e = r_.element;
        const bool component = e.complex && state_ != kDgn7CellHeader;
        switch (e.type) {
        case kDgn7CellHeader:
        case kDgn7TextNode:
            state_ = e.type;
            break;
        case kDgn7Surface:
        case kDgn7Solid:
            state_ = e.type;
            if (!component) ++untaken_;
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
            if (!component) take(kKindLine);
            break;
        case kDgn7Text:
            take(kKindText);
            break;
        default:
            if (e.type >= kDgn7BsplineFirst && e.type <= kDgn7BsplineLast) state_ = e.type;
            // Graphic elements of other kinds are counted (once for a complex one); a
            // second design-file header and the elements that draw nothing are passed
            // over.
            if (!component && untakenKind(e.type)) ++untaken_;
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
        const bool is3d = r_.is3d;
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
            const bool arc = c.type == kDgn7Arc;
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
