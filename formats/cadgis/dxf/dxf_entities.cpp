// The DXF entity readers: each consumes its entity's groups up to and including the
// group 0 that follows, and fills the free host object the entity loop made for it.
// Lines are built in the entity's own coordinates and mapped once when complete.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "base/geom/geom.h"
#include "base/num.h"
#include "base/str.h"
#include "core/attrlist.h"
#include "core/roads.h"
#include "formats/cadgis/dxf/dxf_read.h"
#include "platform/hv2gr/hv2gr.h"

namespace {

constexpr double kDegree = kGeoPi / 180.0;
// An arc edge whose end angle lies this far beyond its start is a full circle.
constexpr double kFullCircle = 359.999999;
// Longest ATTRIB tag and ATTRIB value kept.
constexpr size_t kTagMax = 99;
constexpr size_t kAttribValueMax = 256;
// A height below this is no height.
constexpr double kNoHeight = -99998.0;

// POLYLINE flags (group 70).
constexpr int kPolyClosed = 1;
constexpr int kPoly3d = 8;
constexpr int kPolyMesh = 16;
constexpr int kPolyFaceMesh = 64;
// VERTEX flag of a spline frame control point: no point of the curve.
constexpr int kVertexSplineFrame = 16;

std::string cut(std::string text, size_t max) {
    if (text.size() > max) text.resize(max);
    return text;
}

std::string trimmedAnsi(const char *raw, DxfTextCodec &codec, bool textValue) {
    std::string v = textValue ? strDxfTextToAnsi(raw, codec) : strDxfToAnsi(raw, codec);
    sStrTrimBlanks(v.data());
    v.resize(strlen(v.c_str()));
    return v;
}

// A line that lies in one plane parallel to the entity's (LWPOLYLINE, 2D POLYLINE,
// HATCH) is mapped and, when its plane lies flat in the plan, made 2D with the mapped
// elevation as its height (when it has one). A tilted one stays 3D.
void finishFlat(const DxfSpace &space, const DxfFrame &frame, LiLine *line, bool hasHeight) {
    vDxfMapLine(space, frame, line);
    if (frame.tilted) return;
    Point3d first{};
    vLiElmGetP(line, LiElmGetFirst(line), &first);
    vLiLineSetAs2d(line);
    if (hasHeight) vLiLineSetHeight(line, first.z);
}

void setElevation(LiLine *line, double z) {
    for (LiElm *e = LiElmGetFirst(line); e; e = LiElmGetNext(line, e)) {
        Point3d p{};
        vLiElmGetP(line, e, &p);
        p.z = z;
        vLiElmSetP(line, e, &p);
    }
}

}  // namespace

bool DxfReader::pointGroup(Point3d &p, int index) {
    if (code == kDxfGroupX + index) p.x = number();
    else if (code == kDxfGroupY + index) p.y = number();
    else if (code == kDxfGroupZ + index) p.z = number();
    else return false;
    return true;
}

bool DxfReader::vertexGroup(bool started) {
    DxfVertex *last = started ? &vertices.vertices.back() : nullptr;
    switch (code) {
        case kDxfGroupX: vDxfVertexAppend(vertices).x = number(); return true;
        case kDxfGroupY:
            if (last) last->y = number();
            return true;
        case kDxfGroupZ:
            if (last) last->z = number();
            return true;
        case kDxfGroupBulge:
            if (last) last->bulge = number();
            return true;
        default: return false;
    }
}

int DxfReader::readText(DxfTextItem &item) {
    Point3d p{};
    double rotation = 0;
    std::string label;
    while (nextInEntity()) {
        switch (code) {
            case kDxfGroupText: label = value; break;
            case kDxfGroupX: p.x = number(); break;
            case kDxfGroupY: p.y = number(); break;
            case kDxfGroupAngle: rotation = number() * kDegree; break;
            default: common(); break;
        }
    }
    if (!finish()) return 0;
    const DxfFrame frame = dxfFrame(space, extrusion, true);
    item.position = dxfMapPoint(space, frame, p);
    item.rotation = dxfMapAngle(space, frame, rotation);
    item.rotated = true;
    item.label = strDxfTextToAnsi(label, codec);
    return 1;
}

int DxfReader::readMText(DxfTextItem &item) {
    Point3d p{};
    Point3d direction{};
    bool hasDirection = false;
    double rotation = 0;
    bool rotated = false;
    bool embedded = false;
    bool cut = false;
    raw.clear();
    while (nextInEntity()) {
        // Group 101 begins data of an embedded object (columns in newer files) whose
        // groups would overwrite the entity's own.
        if (embedded) continue;
        switch (code) {
            case kDxfGroupText:
            case kDxfGroupTextMore: {
                const size_t length = strlen(value);
                const size_t room = kDxfTextBufferSize - 1 - raw.size();
                if (length > room && !cut) {
                    cut = true;
                    ++notes.longMTexts;
                    log(("Hlv2conv->ReadDXF: line " + std::to_string(iTextRdLineNo(text)) +
                         ": an MTEXT's text is longer than " + std::to_string(kDxfTextBufferSize - 1) +
                         " bytes; the rest is not read.")
                            .c_str());
                }
                raw.append(value, std::min(length, room));
                break;
            }
            case kDxfGroupX: p.x = number(); break;
            case kDxfGroupY: p.y = number(); break;
            case kDxfGroupX + 1:
                direction.x = number();
                hasDirection = true;
                break;
            case kDxfGroupY + 1:
                direction.y = number();
                hasDirection = true;
                break;
            case kDxfGroupAngle:
                rotation = number() * kDegree;
                rotated = true;
                break;
            case kDxfGroupEmbedded: embedded = true; break;
            default: common(); break;
        }
    }
    if (!finish()) return 0;
    // The insertion point and the direction are world values.
    const DxfFrame frame = dxfFrame(space, extrusion, false);
    item.position = dxfMapPoint(space, frame, p);
    if (hasDirection && (direction.x != 0 || direction.y != 0)) {
        item.rotation = dxfMapDirection(space, direction);
        item.rotated = true;
    } else if (rotated) {
        item.rotation = dxfMapAngle(space, frame, rotation);
        item.rotated = true;
    }
    item.label = strDxfMTextPlain(raw, codec);
    return 1;
}

int DxfReader::readPoint(Point3d &out) {
    Point3d p{};
    while (nextInEntity()) {
        if (!pointGroup(p)) common();
    }
    if (!finish()) return 0;
    out = dxfMapPoint(space, dxfFrame(space, extrusion, false), p);
    return 1;
}

int DxfReader::readInsert(Point3d &out) {
    Point3d p{};
    bool follow = false;
    while (nextInEntity()) {
        if (pointGroup(p)) continue;
        if (code == kDxfGroupFollow) {
            follow = integer() != 0;
        } else {
            common();
        }
    }
    // The ATTRIBs that follow give the point their tags as attribute names.
    while (follow && entity == kDxfAttrib) {
        std::string tag, text;
        bool embedded = false;
        while (nextInEntity()) {
            if (code == kDxfGroupEmbedded) embedded = true;
            if (embedded) continue;
            if (code == kDxfGroupName) tag = value;
            if (code == kDxfGroupText) text = value;
        }
        if (ended) break;
        tag = cut(trimmedAnsi(tag.c_str(), codec, false), kTagMax);
        text = cut(trimmedAnsi(text.c_str(), codec, true), kAttribValueMax);
        if (!tag.empty() && !text.empty()) addAttribute(tag.c_str(), text.c_str());
    }
    if (!finish()) return 0;
    out = dxfMapPoint(space, dxfFrame(space, extrusion, true), p);
    return 1;
}

int DxfReader::readLine(LiLine *line) {
    Point3d p[2] = {};
    while (nextInEntity()) {
        if (!pointGroup(p[0]) && !pointGroup(p[1], 1)) common();
    }
    if (!finish()) return 0;
    const DxfFrame frame = dxfFrame(space, extrusion, false);
    for (const Point3d &q : p) {
        const Point3d m = dxfMapPoint(space, frame, q);
        LiLineAddP(line, nullptr, &m);
    }
    return 1;
}

int DxfReader::readCircle(LiLine *line) {
    Point3d c{};
    double r = 0;
    while (nextInEntity()) {
        if (pointGroup(c)) continue;
        if (code == kDxfGroupRadius) {
            r = number();
        } else {
            common();
        }
    }
    if (!finish()) return 0;
    // Two half circles, clockwise, from the left end round to it again, at the
    // centre's height.
    const Point3d left{c.x - r, c.y, c.z};
    const Point3d right{c.x + r, c.y, c.z};
    LiLineAddP(line, nullptr, &left);
    LiLineAddArc2PTo(line, nullptr, &right, r, 0);
    LiLineAddArc2PTo(line, nullptr, &left, r, 0);
    vDxfMapLine(space, dxfFrame(space, extrusion, true), line);
    return 1;
}

int DxfReader::readArc(LiLine *line) {
    Point3d c{};
    double r = 0, start = 0, end = 0;
    while (nextInEntity()) {
        if (pointGroup(c)) continue;
        switch (code) {
            case kDxfGroupRadius: r = number(); break;
            case kDxfGroupAngle: start = number() * kDegree; break;
            case kDxfGroupEndAngle: end = number() * kDegree; break;
            default: common(); break;
        }
    }
    if (!finish()) return 0;
    // Counter-clockwise from start to end; both ends at the centre's height.
    Point3d p1 = c, p2 = c;
    double signedRadius = 0;
    int large = 0;
    boGeoArcEnds(c, r, start, dGeoAngleSweepCCW(start, end), &p1, &p2, &signedRadius, &large);
    LiLineAddP(line, nullptr, &p1);
    LiLineAddArc2PTo(line, nullptr, &p2, signedRadius, large);
    vDxfMapLine(space, dxfFrame(space, extrusion, true), line);
    return 1;
}

int DxfReader::readSolid(LiLine *line) {
    Point3d corner[4] = {};
    int xs = 0;  // bit i: group 10 + i occurred
    while (nextInEntity()) {
        bool isCorner = false;
        for (int i = 0; i < 4 && !isCorner; ++i) {
            isCorner = pointGroup(corner[i], i);
            if (isCorner && code == kDxfGroupX + i) xs |= 1 << i;
        }
        if (!isCorner) common();
    }
    if (!finish() || xs != 15) return 0;
    // The corners run 1, 2, 4, 3 round the outline (1, 2, 3, 4 would cross itself),
    // back to 1; a repeated corner (a triangle's fourth) is taken once.
    const DxfFrame frame = dxfFrame(space, extrusion, true);
    const int order[5] = {0, 1, 3, 2, 0};
    Point3d last{};
    for (int i = 0; i < 5; ++i) {
        const Point3d &q = corner[order[i]];
        if (i > 0 && boCnvPoint3dEqual(q, last)) continue;
        last = q;
        const Point3d m = dxfMapPoint(space, frame, q);
        LiLineAddP(line, nullptr, &m);
    }
    return 1;
}

int DxfReader::readLwPolyline(LiLine *line) {
    vDxfVertexClear(vertices);
    double elevation = 0;
    bool hasElevation = false;
    int32_t flags = 0;
    while (nextInEntity()) {
        if (vertexGroup(!vertices.vertices.empty())) continue;
        switch (code) {
            case kDxfGroupElevation:
                elevation = number();
                hasElevation = true;
                break;
            case kDxfGroupFlags: flags = integer(); break;
            default: common(); break;
        }
    }
    if (!finish() || vertices.vertices.empty()) return 0;
    closed = (flags & kPolyClosed) != 0;
    vertices.closed = closed;
    for (DxfVertex &v : vertices.vertices) v.z = elevation;
    vDxfBuildBulgeLine(line, vertices, false, false);
    finishFlat(space, dxfFrame(space, extrusion, true), line, hasElevation && elevation > kNoHeight);
    return 1;
}

int DxfReader::readPolyline(LiLine *line) {
    vDxfVertexClear(vertices);
    int32_t flags = 0;
    double elevation = 0;
    enum Mode { kHeader, kVertex, kSeqEnd } mode = kHeader;
    int32_t vertexFlags = 0;
    bool vertexStarted = false;
    // A spline frame control point is no point of the curve.
    const auto endVertex = [&] {
        if (mode == kVertex && vertexStarted && (vertexFlags & kVertexSplineFrame))
            vertices.vertices.pop_back();
    };
    for (;;) {
        if (!nextInEntity()) {
            if (ended) break;
            endVertex();
            if (entity == kDxfVertex) {
                mode = kVertex;
                vertexFlags = 0;
                vertexStarted = false;
                continue;
            }
            if (entity == kDxfSeqEnd) {
                // The SEQEND's own groups (its handle, its layer) describe the end
                // marker, not the polyline.
                mode = kSeqEnd;
                continue;
            }
            break;
        }
        if (code == kDxfGroupSpace) {
            if (integer() == 1) paper = true;
            continue;
        }
        if (mode == kHeader) {
            switch (code) {
                case kDxfGroupFlags: flags = integer(); break;
                case kDxfGroupX:
                case kDxfGroupY: break;
                case kDxfGroupZ: elevation = number(); break;
                default: common(); break;
            }
        } else if (mode == kVertex) {
            if (vertexGroup(vertexStarted)) {
                vertexStarted = vertexStarted || code == kDxfGroupX;
                continue;
            }
            switch (code) {
                case kDxfGroupFlags: vertexFlags = integer(); break;
                case kDxfGroupExtrusionX:
                case kDxfGroupExtrusionY:
                case kDxfGroupExtrusionZ: common(); break;
                default: break;
            }
        }
    }
    if (!finish()) return 0;
    if (flags & (kPolyMesh | kPolyFaceMesh)) {
        ++notes.meshes;
        log("Hlv2conv->ReadDXF: a polygon or polyface mesh (POLYLINE) is not read.");
        return 0;
    }
    if (vertices.vertices.empty()) return 0;
    closed = (flags & kPolyClosed) != 0;
    vertices.closed = closed;
    if (flags & kPoly3d) {
        // A 3D polyline's vertices are world points.
        vDxfBuildBulgeLine(line, vertices, true, false);
        vDxfMapLine(space, dxfFrame(space, extrusion, false), line);
        return 1;
    }
    // A 2D polyline lies in its OCS at the header's elevation; its vertices' own z
    // values mean nothing.
    for (DxfVertex &v : vertices.vertices) v.z = elevation;
    vDxfBuildBulgeLine(line, vertices, true, false);
    finishFlat(space, dxfFrame(space, extrusion, true), line, elevation != 0);
    return 1;
}

int DxfReader::readHatch(LiLine *line) {
    closed = true;
    vDxfVertexClear(vertices);
    vertices.closed = true;
    bool inPath = false;      // from group 93 to group 97
    bool polylinePath = false;
    bool arcPending = false;  // the last point appended ends a curved edge
    bool newPart = false;     // the next point begins a new part
    int32_t edgeType = 0;
    int32_t edgesLeft = 0;    // edges of the path not begun yet
    Point3d edge{};
    Point3d axis{};           // an ellipse edge's major axis
    double radius = 0, start = 0, end = 0;
    double elevation = 0;
    bool hasElevation = false;
    // A spline edge: its data in the order of its groups.
    struct Spline {
        int degree = 0;
        int32_t knots = 0, control = 0, fit = 0;  // counts still to come
        std::vector<double> knotValues, weights;
        std::vector<Point3d> points, fitPoints;
        bool open = false;
        bool fitCountPending = false;  // a group 97 that may count fit points or sources
    } spline;

    const auto append = [&](const Point3d &p) {
        if (newPart) {
            LiLineAddPInvisible(line, nullptr, &p);
            newPart = false;
        } else {
            LiLineAddP(line, nullptr, &p);
        }
    };
    // The points of a curved edge from its start (unless the previous edge ended there).
    const auto curve = [&](const std::vector<Point3d> &points) {
        for (size_t i = 0; i < points.size(); ++i)
            if (i > 0 || !arcPending) append(points[i]);
        if (!points.empty()) arcPending = true;
    };
    const auto arcEdge = [&](bool ccw) {
        const Point3d c{edge.x, edge.y, 0};
        if (end - start >= kFullCircle) {
            const double r = ccw ? -radius : radius;
            const Point3d a{c.x - r, c.y, 0};
            const Point3d b{c.x + r, c.y, 0};
            LiLineAddPInvisible(line, nullptr, &a);
            LiLineAddArc2PTo(line, nullptr, &b, r, 0);
            LiLineAddArc2PTo(line, nullptr, &a, r, 0);
            arcPending = true;
            newPart = true;
            return;
        }
        double s = start * kDegree, e = end * kDegree, sweep;
        if (ccw) {
            sweep = dGeoAngleSweepCCW(s, e);
        } else {
            // A clockwise edge stores its angles as their complements.
            s = kGeoTwoPi - s;
            e = kGeoTwoPi - e;
            sweep = dGeoAngleSweepCCW(s, e) - kGeoTwoPi;
        }
        Point3d p1 = c, p2 = c;
        double signedRadius = 0;
        int large = 0;
        boGeoArcEnds(c, radius, s, sweep, &p1, &p2, &signedRadius, &large);
        if (!arcPending) append(p1);
        LiLineAddArc2PTo(line, nullptr, &p2, signedRadius, large);
        arcPending = true;
    };
    const auto endSpline = [&] {
        if (!spline.open) return;
        spline.open = false;
        spline.fitCountPending = false;
        const std::vector<Point3d> points = dxfNurbsPoints(spline.degree, spline.knotValues, spline.points,
                                                           spline.weights.size() == spline.points.size()
                                                               ? spline.weights
                                                               : std::vector<double>());
        if (!points.empty()) {
            curve(points);
        } else if (spline.fitPoints.size() >= 2) {
            // Only fit points (some writers leave the control points to the reader):
            // straight through them.
            ++notes.fitSplines;
            curve(spline.fitPoints);
        } else {
            // Control points that do not fit their knots: the hatch cannot be drawn.
            unfitSpline = true;
        }
    };
    const auto endPath = [&] {
        endSpline();
        if (polylinePath) {
            vDxfBuildBulgeLine(line, vertices, false, newPart);
            newPart = false;
        }
        edgeType = 0;
        inPath = false;
        arcPending = false;
        newPart = true;
    };

    while (nextInEntity()) {
        if (inPath && polylinePath && vertexGroup(!vertices.vertices.empty())) continue;
        const bool edges = inPath && !polylinePath;
        if (spline.fitCountPending) {
            // The group 97 counted fit points when fit data or a second 97 follows;
            // otherwise it ended the path.
            spline.fitCountPending = false;
            if (code != kDxfGroupX + 1 && code != kDxfGroupX + 2 && code != kDxfGroupX + 3 &&
                code != kDxfGroupSourceCount) {
                endPath();
            } else if (code == kDxfGroupSourceCount) {
                endPath();
                continue;
            }
        }
        if (edges && spline.open) {
            // The groups of a spline edge, up to the next edge or the path's end.
            bool taken = true;
            switch (code) {
                case 94: spline.degree = integer(); break;
                case kDxfGroupFlags73:
                case 74: break;
                case 95: spline.knots = std::max(0, integer()); break;
                case 96: spline.control = std::max(0, integer()); break;
                case kDxfGroupRadius:
                    if (spline.knots > 0) {
                        spline.knotValues.push_back(number());
                        --spline.knots;
                    }
                    break;
                case kDxfGroupX:
                    spline.points.push_back({number(), 0, 0});
                    break;
                case kDxfGroupY:
                    if (!spline.points.empty()) spline.points.back().y = number();
                    break;
                case kDxfGroupBulge: spline.weights.push_back(number()); break;
                case kDxfGroupSourceCount:
                    // Fit points follow when more edges do; at the last edge only what
                    // follows the group tells.
                    if (edgesLeft > 0) break;
                    spline.fitCountPending = true;
                    break;
                case kDxfGroupX + 1:
                    spline.fitPoints.push_back({number(), 0, 0});
                    break;
                case kDxfGroupY + 1:
                    if (!spline.fitPoints.empty()) spline.fitPoints.back().y = number();
                    break;
                case kDxfGroupX + 2:
                case kDxfGroupY + 2:
                case kDxfGroupX + 3:
                case kDxfGroupY + 3: break;  // tangents at the fit points' ends
                default: taken = false; break;
            }
            if (taken) continue;
            endSpline();
        }
        switch (code) {
            case kDxfGroupPathFlags: polylinePath = ((integer() / 2) & 1) != 0; break;
            case kDxfGroupCount93:
                vDxfVertexClear(vertices);
                vertices.closed = true;
                inPath = true;
                edgesLeft = std::max(0, integer());
                break;
            case kDxfGroupX:
                if (edges) edge.x = number();
                break;
            case kDxfGroupY:
                if (edges) edge.y = number();
                break;
            case kDxfGroupFlags72:
                if (edges) {
                    edgeType = integer();
                    --edgesLeft;
                    if (edgeType == 4) spline = Spline{}, spline.open = true;
                }
                break;
            case kDxfGroupX + 1:
                // A line edge gives its start point; its end is the next edge's start.
                if (edges && edgeType == 1) {
                    if (!arcPending) append(edge);
                    arcPending = false;
                    newPart = false;
                } else if (edges && edgeType == 3) {
                    axis.x = number();
                }
                break;
            case kDxfGroupY + 1:
                if (edges && edgeType == 3) axis.y = number();
                break;
            case kDxfGroupRadius:
                if (edges) radius = number();
                break;
            case kDxfGroupAngle:
                if (edges) start = number();
                break;
            case kDxfGroupEndAngle:
                if (edges) end = number();
                break;
            case kDxfGroupFlags73:
                if (edges && edgeType == 2) arcEdge(integer() != 0);
                // An ellipse edge: radius holds its minor-to-major ratio.
                if (edges && edgeType == 3)
                    curve(dxfEllipsePoints({edge.x, edge.y, 0}, axis, radius, start * kDegree, end * kDegree,
                                           integer() != 0));
                break;
            case kDxfGroupSourceCount:
                if (inPath) endPath();
                break;
            case kDxfGroupZ:
                if (!inPath) {
                    elevation = number();
                    hasElevation = true;
                }
                break;
            default:
                if (!inPath) common();
                break;
        }
    }
    endSpline();
    if (!finish() || !LiElmGetFirst(line)) return 0;
    setElevation(line, elevation);
    finishFlat(space, dxfFrame(space, extrusion, true), line, hasElevation);
    return 1;
}
