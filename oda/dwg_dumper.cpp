// The geometry sink at the end of the DWG view's conveyor: primitives to host lines,
// polygons, texts and triangle nets, every coordinate times the unit factor. What it
// does not take goes to the simplifier, which sends the pieces back here.
#include <cmath>
#include <string>

#include "oda/oda.h"

// Turns the primitives an entity is broken into into host objects, using the creator it shares
// with the view. The entries check the wanted target first, and those for curves and texts also
// skip the pass for nets. Lines, polygons and nets are continued when one is current and created
// otherwise, while a text is new each time. Circles and arcs that lie flat stay true curves, and
// the rest fall back to the base class. Shells and meshes store their points first, then their
// triangles arrive through addTriangle.
void OdGiConveyorGeometryDumper::addPolyline(int n, const OdGePoint3d *points) {
    if (creator->netPass() || !creator->hasTarget(0)) return;
    if (creator->currentLine) {
        // The creator appends to the object that kind names, and a text or net made in between
        // leaves another value there. Without the reset appendTarget would not return this line
        // and the points would miss it.
        creator->kind = 0;
        creator->addPoints(n, points, true);
    } else if (creator->createLine()) {
        creator->addPoints(n, points, false);
    }
}

void OdGiConveyorGeometryDumper::addPolygon(int n, const OdGePoint3d *points) {
    if (creator->netPass() || !creator->hasTarget(3)) return;
    if (creator->currentPolygon) {
        creator->kind = 3;
        creator->addPoints(n, points, true);
    } else if (creator->createPolygon()) {
        creator->addPoints(n, points, false);
    }
}

// Continue or create a host line with a full circle.
void OdGiConveyorGeometryDumper::circleOnLine(const Point3d &centre, double radius) {
    if (creator->currentLine) {
        creator->kind = 0;
        creator->addCircle(centre, radius, true);
    } else if (creator->createLine()) {
        creator->addCircle(centre, radius, false);
        vLiLineSetAsPolygon(creator->currentLine, 1);
        creator->closeCurrent();
    }
}

void OdGiConveyorGeometryDumper::arcOnLine(const Point3d &start, const Point3d &middle, const Point3d &end) {
    if (creator->currentLine) {
        creator->kind = 0;
        // The last argument marks a possible new part: the creator joins the arc to the line's
        // last vertex if it starts there, and separates it otherwise.
        creator->addArc3P(start, middle, end, true);
    } else if (creator->createLine()) {
        creator->addArc3P(start, middle, end, false);
    }
}

void OdGiConveyorGeometryDumper::addCircle(const OdGePoint3d &center, double radius, const OdGeVector3d &normal,
                                           const OdGeVector3d *extrusion) {
    if (creator->netPass() || !creator->hasTarget(0)) return;
    // circleOnLine passes on a centre and a radius but no plane, so a tilted or extruded circle
    // cannot be kept as a curve.
    if (!boOdaAlongZ(normal) || extrusion) {
        OdGiGeometrySimplifier::addCircle(center, radius, normal, extrusion);
        return;
    }
    const double f = creator->unitFactor();
    circleOnLine(ptOdaScaled(center, f), radius * f);
}

void OdGiConveyorGeometryDumper::addCircle3P(const OdGePoint3d &p1, const OdGePoint3d &p2, const OdGePoint3d &p3,
                                             const OdGeVector3d *extrusion) {
    if (creator->netPass()) return;
    OdGePoint3d c;
    double r;
    OdGeVector3d n;
    // Three points on one straight line have no circle through them, so the base class gets the
    // points as they came.
    if (!odgeCircleThrough(p1, p2, p3, c, r, n)) {
        OdGiGeometrySimplifier::addCircle3P(p1, p2, p3, extrusion);
        return;
    }
    // The circle's own entry decides: along Z without extrusion on the line, else the
    // simplifier's circle.
    addCircle(c, r, n, extrusion);
}

void OdGiConveyorGeometryDumper::addArc(const OdGePoint3d &center, double radius, const OdGeVector3d &normal,
                                        const OdGeVector3d &startVector, double sweep, OdGiArcType arcType,
                                        const OdGeVector3d *extrusion) {
    if (creator->netPass() || !creator->hasTarget(0)) return;
    // A full turn has to leave as a circle: its start and end would coincide, and the three points
    // arcOnLine needs would no longer fix a radius.
    if (std::fabs(sweep - kOd2Pi) < 0.00001) {
        addCircle(center, radius, normal, extrusion);
        return;
    }
    if (!boOdaAlongZ(normal) || arcType != kOdGiArcSimple) {
        OdGiGeometrySimplifier::addArc(center, radius, normal, startVector, sweep, arcType, extrusion);
        return;
    }
    arcAboutZ(center, radius, normal, startVector, sweep);
}

void OdGiConveyorGeometryDumper::arcAboutZ(const OdGePoint3d &center, double radius, const OdGeVector3d &normal,
                                           const OdGeVector3d &startVector, double sweep) {
    const double f = creator->unitFactor();
    double a = std::atan2(startVector.y, startVector.x);
    // The start angle is measured in world XY, so a normal pointing down changes only the turning
    // direction. With start vector (1,0), sweep pi/2 and normal.z -1 the arc runs from 0 through
    // -45 to -90 degrees.
    double s = normal.z < 0 ? -sweep : sweep;
    Point3d c = ptOdaScaled(center, f);
    double r = radius * f;
    auto at = [&](double angle) { return Point3d{c.x + r * std::cos(angle), c.y + r * std::sin(angle), c.z}; };
    arcOnLine(at(a), at(a + s / 2), at(a + s));
}

void OdGiConveyorGeometryDumper::addArc3P(const OdGePoint3d &start, const OdGePoint3d &middle, const OdGePoint3d &end,
                                          OdGiArcType arcType, const OdGeVector3d *extrusion) {
    if (creator->netPass() || !creator->hasTarget(0)) return;
    const double f = creator->unitFactor();
    // The points are still in drawing units, so the host tolerance of 0.001 is divided by the
    // factor. For millimetres, f = 0.001, heights may differ by just under 1 unit and the arc
    // still counts as flat.
    const double limit = 0.001 / f;
    bool flat = std::fabs(start.z - end.z) < limit && std::fabs(start.z - middle.z) < limit;
    if (extrusion || !flat || arcType != kOdGiArcSimple) {
        OdGiGeometrySimplifier::addArc3P(start, middle, end, arcType, extrusion);
        return;
    }
    arcOnLine(ptOdaScaled(start, f), ptOdaScaled(middle, f), ptOdaScaled(end, f));
}

void OdGiConveyorGeometryDumper::addText(const OdGePoint3d &position, const OdGeVector3d &direction,
                                         const OdGeVector3d &, const wchar_t *message, int length, bool,
                                         const OdGiTextStyle *style, const OdGeVector3d *) {
    if (creator->netPass() || !creator->hasTarget(2)) return;
    // The text is created before its label is converted, because hostText counts lost characters
    // only when there is an object to carry them.
    if (!creator->createText()) return;
    // The message up to its terminator (or its length); a leading "%%" goes once.
    std::wstring m;
    // A null message gives an empty label, and a negative length means the text runs to its
    // terminator.
    for (int i = 0; message && (length < 0 || i < length) && message[i]; ++i) m.push_back(message[i]);
    if (m.size() >= 2 && m[0] == L'%' && m[1] == L'%') m.erase(0, 2);
    vTeTextSetLabel(creator->currentText, creator->hostText(OdString(m)).c_str());
    Point3d p = ptOdaScaled(position, creator->unitFactor());
    vTeTextSetP(creator->currentText, &p);
    vTeTextSetRotation(creator->currentText, std::atan2(direction.y, direction.x));
    if (style) vTeTextSetAlign(creator->currentText, iOdaHostTextAlign(style->horizontalMode, style->verticalMode));
}

// Horizontal 4 is centred both ways whatever the vertical mode says, giving 4 | 64 = 68. Right and
// top, (2, 3), gives 2 | 32 = 34, and modes not named here fall to left and bottom.
int iOdaHostTextAlign(int horizontal, int vertical) {
    // Host bits: 2 right, 4 centre; 32 top, 64 middle; bottom and baseline are the
    // host's bottom.
    int align = horizontal == 1 || horizontal == 4 ? 4 : horizontal == 2 ? 2 : 0;
    if (horizontal == 4 || vertical == 2) align |= 64;
    else if (vertical == 3) align |= 32;
    return align;
}

void OdGiConveyorGeometryDumper::addNetPoints(int count, int triangles, const OdGePoint3d *vertices) {
    int base = 0;
    if (creator->currentNet) {
        // Indices of a shell or mesh start at 0, but its points land behind those already in the
        // net. With 8 points present, base is 8 and the new index 3 means net point 11, which
        // addTriangle works out from netPointBase.
        base = iTrNetGetPointCount(creator->currentNet);
        // A shell or mesh added to the current net grows its arrays.
        boTrNetExpandPointArray(creator->currentNet, base + count);
        boTrNetExpandTringleArray(creator->currentNet, creator->triangleCount + triangles);
    } else if (!creator->createTriangleNet(count, triangles)) {
        return;
    }
    creator->kind = 4;
    creator->netPointBase = base;
    const double f = creator->unitFactor();
    for (int i = 0; i < count; ++i) {
        Point3d p = ptOdaScaled(vertices[i], f);
        vTrNetSetP(creator->currentNet, base + i, &p);
    }
}

void OdGiConveyorGeometryDumper::addShell(int numVertices, const OdGePoint3d *vertices, int faceListSize,
                                          const int *faceList) {
    if (!creator->hasTarget(4)) return;
    // The points must be stored before the base class walks the faces, since the triangles it
    // sends back refer to them. faceListSize serves as a generous triangle count, because the list
    // holds more entries than its faces give triangles.
    if (shadedNets()) addNetPoints(numVertices, faceListSize, vertices);
    OdGiGeometrySimplifier::addShell(numVertices, vertices, faceListSize, faceList);
}

void OdGiConveyorGeometryDumper::addMesh(int rows, int columns, const OdGePoint3d *vertices) {
    if (!creator->hasTarget(4)) return;
    // Each grid cell gives two triangles: 3 rows by 4 columns have 12 points and (2 * 3 - 2) * (4
    // - 1) = 12 triangles.
    if (shadedNets() && rows > 0 && columns > 0) addNetPoints(rows * columns, (2 * rows - 2) * (columns - 1), vertices);
    OdGiGeometrySimplifier::addMesh(rows, columns, vertices);
}

void OdGiConveyorGeometryDumper::addTriangle(const int *indices, const OdGeVector3d *normal) {
    if (!shadedNets()) {
        OdGiGeometrySimplifier::addTriangle(indices, normal);
        return;
    }
    if (!creator->hasTarget(4)) return;
    const int b = creator->netPointBase;
    creator->addTriangle(indices[0] + b, indices[1] + b, indices[2] + b);
}
