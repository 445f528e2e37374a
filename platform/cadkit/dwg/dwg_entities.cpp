// The classic entities of DWG objects (see dwg_objects.h): texts and attributes,
// references, polylines and their vertices, curves, faces, solids, multi-line texts,
// hatches and meshes, and the spline through fit points.
#include <cmath>

#include "platform/cadkit/dwg/dwg_objects.h"

namespace cadkit_dwg {

// Turns the bit-coded bodies of drawing entities into database objects. readEntity picks a reader
// by the object's type number and, where that does not settle it, by its class name; the reader
// then takes its fields from r.dat in stored order. A value that is not kept must still be read,
// since skipping it would misplace the fields after it. Layouts branch on the release in r.v. What
// has to be resolved later, such as handles of styles, blocks and owned objects, vertex data and a
// polyline's elevation, is left in the DwgObject.
void readScale(Reader &r, OdGeVector3d &scale) {
    DwgBits &d = r.dat;
    if (r.v <= kDwgR14) {
        scale.x = d.BD();
        scale.y = d.BD();
        scale.z = d.BD();
        return;
    }
    // Two bits say how much is stored: 3 is unit scale with nothing more, 2 a single number for
    // the three axes, 1 an x of 1 with y and z defaulting to 1, and 0 a full x with y and z
    // defaulting to x. A uniform 2.5 written with code 0 thus needs just two bits each for y and
    // z.
    switch (d.BB()) {
    case 3: scale = {1, 1, 1}; break;
    case 1:
        scale.x = 1;
        scale.y = d.DD(1);
        scale.z = d.DD(1);
        break;
    case 2: scale.x = scale.y = scale.z = d.RD(); break;
    default:
        scale.x = d.RD();
        scale.y = d.DD(scale.x);
        scale.z = d.DD(scale.x);
        break;
    }
}


}  // namespace cadkit_dwg

namespace {

using namespace cadkit_dwg;

struct TextData {
    OdGePoint3d position, alignment;
    bool hasAlignment = false;
    OdGeVector3d normal{0, 0, 1};
    double height = 1, rotation = 0;
    int horizontal = 0, vertical = 0;
    OdString text;
};

TextData readText(Reader &r) {
    DwgBits &d = r.dat;
    TextData t;
    double elevation = 0;
    if (r.v <= kDwgR14) {
        // The older layout stores its fields unconditionally, with the elevation ahead of the two
        // points that share it.
        elevation = d.BD();
        OdGePoint2d ins = r.P2raw(), al = r.P2raw();
        t.position = {ins.x, ins.y, elevation};
        t.alignment = {al.x, al.y, elevation};
        const OdGePoint3d n = r.P3();
        t.normal = unitNormal(n.x, n.y, n.z);
        d.BD();  // thickness
        d.BD();  // oblique
        t.rotation = d.BD();
        t.height = d.BD();
        d.BD();  // width factor
        t.text = r.TV();
        d.BS();  // generation
        t.horizontal = d.BS();
        t.vertical = d.BS();
        // The alignment point is always stored; it means something only for a text
        // that is not left aligned on its base line.
        t.hasAlignment = t.horizontal != 0 || t.vertical != 0;
    } else {
        // A set bit means the field is absent and keeps its default from TextData. With 0xFF only
        // the insertion point, extrusion, thickness, height and text are read.
        const uint8_t flags = d.RC();
        if (!(flags & 0x01)) elevation = d.RD();
        OdGePoint2d ins = r.P2raw();
        t.position = {ins.x, ins.y, elevation};
        if (!(flags & 0x02)) {
            // The alignment point is coded against the insertion point, so a coordinate they share
            // takes two bits. Here its presence alone sets hasAlignment, whatever the modes say.
            const double x = d.DD(ins.x), y = d.DD(ins.y);
            t.alignment = {x, y, elevation};
            t.hasAlignment = true;
        }
        t.normal = r.BE();
        d.BT();
        if (!(flags & 0x04)) d.RD();  // oblique
        if (!(flags & 0x08)) t.rotation = d.RD();
        t.height = d.RD();
        if (!(flags & 0x10)) d.RD();  // width factor
        t.text = r.TV();
        if (!(flags & 0x20)) d.BS();
        if (!(flags & 0x40)) t.horizontal = d.BS();
        if (!(flags & 0x80)) t.vertical = d.BS();
    }
    return t;
}

void applyText(OdDbText *e, const TextData &t) {
    // The points are stored in the plane given by the normal, and this matrix takes them to world
    // coordinates. The normal must therefore be known before either point is converted.
    OdGeMatrix3d ocs = ocsOf(t.normal);
    e->normal = t.normal;
    e->position = ocs.transform(t.position);
    // Without an alignment point the converted insertion point stands in, so position has to be
    // set first.
    e->alignmentPoint = t.hasAlignment ? ocs.transform(t.alignment) : e->position;
    e->height = t.height;
    e->rotation = t.rotation;
    e->horizontalMode = t.horizontal;
    e->verticalMode = t.vertical;
    e->text = t.text;
}

// The MTEXT a multi-line attribute of R2018 embeds: its common values from the entity
// mode on and its own values, of which the text is kept. Its handles are not read (the
// attribute's own come first in the handle stream).
OdString readEmbeddedMText(Reader &r) {
    DwgBits &d = r.dat;
    // The common values go into throwaway objects: they are read just to bring the stream to the
    // MTEXT's own fields, and the attribute's real common data stays untouched.
    DwgObject scratch;
    EntityCommon c;
    readEntityValues(r, scratch, c);
    r.P3();  // insertion
    r.P3();  // extrusion
    r.P3();  // x axis
    d.BD();  // rectangle width
    d.BD();  // rectangle height
    d.BD();  // text height
    d.BS();  // attachment
    d.BS();  // drawing direction
    d.BD();  // extents height
    d.BD();  // extents width
    OdString text = r.TV();
    d.BS();  // line spacing style
    d.BD();  // line spacing factor
    d.B();
    const int32_t background = d.BL();
    // Either of the bits 0x01 and 0x10 brings three more values; with neither, nothing is stored
    // for the background.
    if (background & 0x11) {
        d.BL();
        d.CMC(r.strings());
        d.BL();
    }
    if (!d.B()) {  // not annotative: the values again, and columns
        d.BS();
        d.B();
        d.BL();
        r.P3();
        r.P3();
        for (int i = 0; i < 4; ++i) d.BD();
        const int columns = d.BS();
        if (columns != 0) {
            // The number of heights is stored for any column type other than 0, but the heights
            // themselves follow only for type 2 without automatic height. Reading them in another
            // case would eat into the fields after the MTEXT.
            const uint32_t heights = r.count(d.BL(), 2);
            d.BD();
            d.BD();
            const bool autoHeight = d.B();
            d.B();
            if (!autoHeight && columns == 2)
                for (uint32_t i = 0; i < heights; ++i) d.BD();
        }
    }
    return text;
}

// The attribute part after the text: the tag and the flags. A multi-line attribute
// takes its text from the MTEXT it embeds (as its DXF form does); true for one.
bool readAttribute(Reader &r, OdDbText &text, OdString &tag, bool &invisible) {
    DwgBits &d = r.dat;
    if (r.v >= kDwgR2010) d.RC();  // version
    // Before R2018 no kind is stored, and the 1 set here sends the attribute down the single-line
    // path.
    int kind = 1;
    if (r.v >= kDwgR2018) kind = d.RC();
    if (kind != 1) {
        // This overwrites the text that applyText() set, so readAttribute() has to run after it.
        text.text = readEmbeddedMText(r);
        // The length is taken as unsigned so that one of 32768 or more does not turn negative and
        // get skipped. The extra BS is present only when the block is not empty.
        const int annotative = static_cast<uint16_t>(d.BS());
        if (annotative > 0) {
            d.bytes(static_cast<size_t>(annotative));
            d.BS();
        }
        tag = r.TV();
        d.BS();
        invisible = (d.RC() & 1) != 0;
        d.B();  // lock position
        return true;
    }
    tag = r.TV();
    d.BS();  // field length
    invisible = (d.RC() & 1) != 0;
    if (r.v >= kDwgR2007) d.B();  // lock position
    return false;
}

// The objects an entity owns (a reference's attributes, a polyline's vertices): from
// R2004 on a list of count handles, before the first and last of a chain.
void readOwned(Reader &r, DwgObject &o, uint32_t count) {
    // o.chained tells later code which form was filled in: the list, or the two ends of a chain.
    // In the older form count plays no part.
    if (r.v >= kDwgR2004) {
        for (uint32_t i = 0, c = r.handleCount(static_cast<int32_t>(count)); i < c; ++i) o.list.push_back(r.H());
    } else {
        o.first = r.H();
        o.last = r.H();
        o.chained = true;
    }
}

// INSERT and MINSERT; the reference keeps its attributes through the object's list.
OdDbEntityPtr readInsert(Reader &r, DwgObject &o, bool multiple) {
    DwgBits &d = r.dat;
    OdGePoint3d ins = r.P3();
    OdGeVector3d scale;
    readScale(r, scale);
    const double rotation = d.BD();
    const OdGePoint3d np = r.P3();
    const OdGeVector3d n = unitNormal(np.x, np.y, np.z);
    const bool hasAttribs = d.B();
    uint32_t owned = 0;
    // The count is stored only when there are attributes, so the BL must not be read without that
    // flag.
    if (r.v >= kDwgR2004 && hasAttribs) owned = r.count(d.BL(), 0);
    int cols = 1, rows = 1;
    double colSpacing = 0, rowSpacing = 0;
    if (multiple) {
        cols = d.BS();
        rows = d.BS();
        colSpacing = d.BD();
        rowSpacing = d.BD();
    }
    OdSmartPtr<OdDbBlockReference> ref;
    // A grid of one column and one row becomes a plain block reference. Three columns and one row
    // still make an OdDbMInsertBlock.
    if (multiple && (cols > 1 || rows > 1)) {
        auto m = make<OdDbMInsertBlock>();
        m->columns = cols;
        m->rows = rows;
        m->columnSpacing = colSpacing;
        m->rowSpacing = rowSpacing;
        ref = m;
    } else {
        ref = make<OdDbBlockReference>();
    }
    ref->normal = n;
    // The insertion point was read before the normal, so its conversion to world coordinates waits
    // until here.
    ref->setPosition(ocsOf(n).transform(ins));
    ref->scale = scale;
    ref->rotation = rotation;
    // The block's handle comes before those of the attributes, so this order must stay.
    o.block = r.H();
    if (hasAttribs) readOwned(r, o, owned);
    return ref;
}

// A polyline's own data; its vertices follow as objects of their own.
OdDbEntityPtr readPolyline(Reader &r, DwgObject &o) {
    DwgBits &d = r.dat;
    OdSmartPtr<OdDbPolylineEntity> p;
    int flags = 0;
    double elevation = 0;
    OdGeVector3d normal{0, 0, 1};
    // The type number settles the layout: 15 has full header data, 16 two bytes, 29 two counts and
    // 30 a mesh header. Types 29 and 30 also create their object here; for the others p stays null
    // until the flags are known.
    switch (o.type) {
    case 15:
        flags = d.BS();
        d.BS();  // curve type
        d.BD();
        d.BD();  // default widths
        d.BT();
        elevation = d.BD();
        normal = r.BE();
        break;
    case 16: {
        const uint8_t spline = d.RC();
        const uint8_t closed = d.RC();
        // Rebuilds the flag word that setFromFlags() takes. 8 is set throughout for this type, so
        // a closed polyline without spline bits gives 9 and one with them 13.
        flags = 8 | ((closed & 1) ? 1 : 0) | ((spline & 3) ? 4 : 0);
        break;
    }
    case 29: {
        flags = 64;
        const int verts = d.BS(), faces = d.BS();
        p = make<OdDbPolyFaceMesh>();
        // For a polyface mesh the two mesh sizes hold the number of vertices and the number of
        // faces.
        p->meshM = verts;
        p->meshN = faces;
        break;
    }
    default: {  // 30
        flags = d.BS();
        d.BS();
        const int m = d.BS(), n = d.BS();
        d.BS();
        d.BS();
        p = make<OdDbPolygonMesh>();
        p->meshM = m;
        p->meshN = n;
        flags |= 16;
        break;
    }
    }
    // Only types 15 and 16 get here without an object. Type 15 becomes a 3D polyline too when its
    // flags contain 8.
    if (!p) p = (o.type == 16 || (flags & 8) ? OdSmartPtr<OdDbPolylineEntity>(make<OdDb3dPolyline>()) : OdSmartPtr<OdDbPolylineEntity>(make<OdDb2dPolyline>()));
    uint32_t owned = 0;
    // The count belongs to the data and is read even if it is 0; the handles it counts are fetched
    // by readOwned() below.
    if (r.v >= kDwgR2004) owned = r.count(d.BL(), 0);
    p->normal = normal;
    p->setFromFlags(flags);
    // The elevation of a 2D polyline goes with its vertices (set when they are added).
    o.elevation = elevation;
    readOwned(r, o, owned);
    return p;
}

// A vertex keeps its data in the object's numbers for its polyline.
void readVertex(Reader &r, DwgObject &o) {
    DwgBits &d = r.dat;
    auto &vx = o.vertex;
    // A face record has neither flags nor a point, just vertex numbers, so it returns before the
    // common vertex fields.
    if (o.type == 14) {
        vx.isFace = true;
        for (int &i : vx.face) i = d.BS();
        return;
    }
    vx.flags = d.RC();
    vx.point = r.P3();
    if (o.type == 10) {
        double sw = d.BD();
        // A negative start width means that both widths are equal and the second is not stored:
        // -0.5 gives 0.5 for both, with the bulge next in the stream.
        if (sw < 0) {
            vx.startWidth = vx.endWidth = -sw;
        } else {
            vx.startWidth = sw;
            vx.endWidth = d.BD();
        }
        vx.bulge = d.BD();
        if (r.v >= kDwgR2010) d.BL();  // vertex id
        d.BD();  // tangent direction
    }
}

OdDbEntityPtr readLwPolyline(Reader &r) {
    DwgBits &d = r.dat;
    auto p = make<OdDbPolyline>();
    const int flags = d.BS();
    double elevation = 0;
    OdGeVector3d normal{0, 0, 1};
    // The optional fields follow in the order 4, 8, 2, 1, not in the order of their bits.
    if (flags & 4) d.BD();  // constant width
    if (flags & 8) elevation = d.BD();
    if (flags & 2) p->thickness = d.BD();
    if (flags & 1) {
        OdGePoint3d n = r.P3();
        normal = unitNormal(n.x, n.y, n.z);
    }
    // The counts stand together ahead of the arrays, so they must all be read before the first
    // point.
    const uint32_t points = r.count(d.BL(), 16);
    uint32_t bulges = 0, ids = 0, widths = 0;
    if (flags & 16) bulges = r.count(d.BL(), 2);
    if (r.v >= kDwgR2010 && (flags & 1024)) ids = r.count(d.BL(), 2);
    if (flags & 32) widths = r.count(d.BL(), 4);
    // Bulges and widths come as separate runs after the points. The vertices are collected here
    // and appended to the polyline once they are complete.
    std::vector<OdDbPolyline::Vertex> v(points);
    for (uint32_t i = 0; i < points; ++i) {
        if (r.v <= kDwgR14 || i == 0) {
            OdGePoint2d q = r.P2raw();
            v[i].point = {q.x, q.y, elevation};
        } else {
            // From R2000 a point is coded against the one before it: after (10, 0), the point (10,
            // 5) needs two bits for x. This is why the first point is stored in full and the
            // points must be decoded in order.
            v[i].point.x = d.DD(v[i - 1].point.x);
            v[i].point.y = d.DD(v[i - 1].point.y);
            v[i].point.z = elevation;
        }
    }
    for (uint32_t i = 0; i < bulges; ++i) {
        const double b = d.BD();
        // Entries beyond the number of points are still read, to keep the stream in step, but are
        // dropped so that nothing is written outside v. The widths below follow the same rule.
        if (i < points) v[i].bulge = b;
    }
    for (uint32_t i = 0; i < ids; ++i) d.BL();
    for (uint32_t i = 0; i < widths; ++i) {
        const double s = d.BD(), e = d.BD();
        if (i < points) {
            v[i].startWidth = s;
            v[i].endWidth = e;
        }
    }
    p->normal = normal;
    p->elevation = elevation;
    p->closed = (flags & 512) != 0;
    p->points.reserve(v.size());
    for (const auto &x : v) p->appendVertex(OdGePoint2d{x.point.x, x.point.y}, x.bulge, x.startWidth, x.endWidth);
    return p;
}


}  // namespace


namespace {

OdDbEntityPtr readSpline(Reader &r) {
    DwgBits &d = r.dat;
    auto s = make<OdDbSpline>();
    // Read in every release, but from R2013 its value is replaced by one worked out from the
    // flags.
    int scenario = d.BL();
    int knotParameter = 2;
    if (r.v >= kDwgR2013) {
        const int splineFlags = d.BL();
        knotParameter = d.BL();
        // Fit data (flag 1) comes first unless the knots are custom (15).
        scenario = (splineFlags & 1) && knotParameter != 15 ? 2 : 1;
    }
    s->curve.degree = d.BL();
    uint32_t knots = 0, ctrl = 0, fit = 0;
    bool weighted = false;
    OdGeVector3d startTangent, endTangent;
    if (scenario == 2) {
        d.BD();  // fit tolerance
        startTangent = r.P3().asVector();
        endTangent = r.P3().asVector();
        fit = r.count(d.BL(), 3 * 2);
    } else if (scenario == 1) {
        d.B();  // rational
        d.B();  // closed
        d.B();  // periodic
        d.BD();
        d.BD();
        // The counts and the weighted flag come before the arrays. The counts of the form not in
        // use stay 0, so the loops below serve both forms.
        knots = r.count(d.BL(), 2);
        ctrl = r.count(d.BL(), 3 * 2);
        weighted = d.B();
    } else {
        // The layout that follows depends on the scenario, so with an unknown one there is no way
        // to read on.
        throw DwgBitsError("spline of unknown kind " + std::to_string(scenario));
    }
    for (uint32_t i = 0; i < knots; ++i) s->curve.knots.push_back(d.BD());
    for (uint32_t i = 0; i < ctrl; ++i) {
        s->curve.controlPoints.push_back(r.P3());
        // A weight directly follows its control point. For an unweighted spline the weights stay
        // empty instead of being filled with ones.
        if (weighted) s->curve.weights.push_back(d.BD());
    }
    for (uint32_t i = 0; i < fit; ++i) s->fitPoints.push_back(r.P3());
    // A spline kept as fit data: the cubic the program makes through its points. Before
    // R2013 its knots follow the chord lengths; from R2013 the file says how.
    if (scenario == 2 && s->fitPoints.size() >= 2)
        odgeSplineFromFitData(s->curve, s->fitPoints, startTangent, endTangent, r.v >= kDwgR2013 ? knotParameter : 0);
    return s;
}

OdDbEntityPtr readHatch(Reader &r) {
    DwgBits &d = r.dat;
    auto h = make<OdDbHatch>();
    if (r.v >= kDwgR2004) {
        d.BL();  // gradient
        d.BL();
        d.BD();
        d.BD();
        d.BL();
        d.BD();
        // A colour takes at least 14 bits: two-bit prefixes for the BD, BS and BL, and a whole
        // byte.
        const uint32_t colors = r.count(d.BL(), 2 + 2 + 2 + 8);
        for (uint32_t i = 0; i < colors; ++i) {
            // The gradient is not kept. Its values are read to reach the elevation, which starts
            // the part shared by all releases.
            d.BD();
            d.BS();
            d.BL();
            d.RC();
        }
        r.TV();
    }
    h->elevation = d.BD();
    OdGePoint3d n = r.P3();
    h->normal = unitNormal(n.x, n.y, n.z);
    r.TV();  // pattern name
    h->solidFill = d.B();
    d.B();  // associative
    const uint32_t paths = r.count(d.BL(), 2 + 2);
    for (uint32_t p = 0; p < paths; ++p) {
        OdDbHatch::Loop loop;
        loop.type = d.BL();
        // The kPolyline bit chooses between two layouts: a list of typed edges, or one run of
        // vertices with optional bulges.
        if (!(loop.type & OdDbHatch::kPolyline)) {
            const uint32_t segs = r.count(d.BL(), 8);
            for (uint32_t s = 0; s < segs; ++s) {
                OdGeCurve2d c;
                // This byte decides how long the edge record is; a wrong kind would put the
                // remaining edges and paths out of step.
                const int kind = d.RC();
                if (kind == 1) {
                    c.kind = OdGeEdgeKind::kLineSeg2d;
                    c.start = r.P2raw();
                    c.end = r.P2raw();
                } else if (kind == 2) {
                    c.kind = OdGeEdgeKind::kCircArc2d;
                    c.center = r.P2raw();
                    c.radius = d.BD();
                    c.startAng = d.BD();
                    c.endAng = d.BD();
                    c.ccw = d.B();
                } else if (kind == 3) {
                    c.kind = OdGeEdgeKind::kEllipArc2d;
                    c.center = r.P2raw();
                    OdGePoint2d m = r.P2raw();
                    c.majorAxis = {m.x, m.y};
                    c.ratio = d.BD();
                    c.startAng = d.BD();
                    c.endAng = d.BD();
                    c.ccw = d.B();
                } else if (kind == 4) {
                    c.kind = OdGeEdgeKind::kNurbCurve2d;
                    c.degree = d.BL();
                    const bool rational = d.B();
                    d.B();  // periodic
                    // Both counts precede the knots, and each control point is followed by its
                    // weight when the curve is rational.
                    const uint32_t nk = r.count(d.BL(), 2), nc = r.count(d.BL(), 128);
                    for (uint32_t q = 0; q < nk; ++q) c.knots.push_back(d.BD());
                    for (uint32_t q = 0; q < nc; ++q) {
                        c.controlPoints.push_back(r.P2raw());
                        if (rational) c.weights.push_back(d.BD());
                    }
                    if (r.v >= kDwgR2010) {
                        const uint32_t nf = r.count(d.BL(), 128);
                        for (uint32_t q = 0; q < nf; ++q) r.P2raw();
                        // The two extra points exist only when there are fit points. With a count
                        // of 0 the next edge starts right here.
                        if (nf > 0) {
                            r.P2raw();
                            r.P2raw();
                        }
                    }
                } else {
                    // The length of an unknown edge cannot be known, so the whole hatch is given
                    // up rather than read out of step.
                    throw DwgBitsError("hatch edge of unknown kind " + std::to_string(kind));
                }
                loop.edges.push_back(c);
            }
        } else {
            const bool bulges = d.B();
            d.B();  // closed
            const uint32_t n = r.count(d.BL(), 128);
            for (uint32_t i = 0; i < n; ++i) {
                loop.vertices.push_back(r.P2raw());
                loop.bulges.push_back(bulges ? d.BD() : 0.0);
            }
            // The zeros pushed for a path without bulges are removed again, so bulges is either
            // empty or as long as vertices.
            if (!bulges) loop.bulges.clear();
        }
        d.BL();  // boundary objects, their handles at the end
        h->loops.push_back(std::move(loop));
    }
    return h;
}

// MESH: the layout of its DXF groups in bit codes (version, blend crease, level,
// vertices, face list, edges, creases).
OdDbEntityPtr readMesh(Reader &r) {
    DwgBits &d = r.dat;
    auto m = make<OdDbSubDMesh>();
    d.BS();  // version
    d.B();   // blend crease
    d.BL();  // subdivision level
    const uint32_t nv = r.count(d.BL(), 6);
    for (uint32_t i = 0; i < nv; ++i) m->vertices.push_back(r.P3());
    // The count is of list entries, not of faces. An entry is a BL, which can be as short as its
    // two-bit prefix.
    const uint32_t nf = r.count(d.BL(), 2);
    for (uint32_t i = 0; i < nf; ++i) m->faceList.push_back(d.BL());
    const uint32_t ne = r.count(d.BL(), 4);
    // An edge is a pair of numbers, hence twice the count; 3 edges mean 6 values to pass over.
    for (uint32_t i = 0; i < 2 * ne; ++i) d.BL();
    const uint32_t nc = r.count(d.BL(), 2);
    for (uint32_t i = 0; i < nc; ++i) d.BD();
    return m;
}

}  // namespace

namespace cadkit_dwg {

OdDbEntityPtr readEntity(Reader &r, DwgObject &o) {
    DwgBits &d = r.dat;
    const std::string &name = o.dxfName;
    // A case that returns a null pointer makes no entity of its own. For vertices, types 10 to 14,
    // the result is in o.vertex instead.
    switch (o.type) {
    case 1: {
        auto t = make<OdDbText>();
        applyText(t.get(), readText(r));
        o.style = r.H();
        return t;
    }
    case 2: {
        auto a = make<OdDbAttribute>();
        applyText(a.get(), readText(r));
        // A multi-line attribute's style follows its MTEXT's handles, which are not read.
        if (!readAttribute(r, *a, a->tag, a->invisible)) o.style = r.H();
        return a;
    }
    case 3: {
        auto a = make<OdDbAttributeDefinition>();
        applyText(a.get(), readText(r));
        const bool multiLine = readAttribute(r, *a, a->tag, a->invisible);
        if (r.v >= kDwgR2010) d.RC();
        // The prompt follows the attribute part, with one more byte before it from R2010 on.
        a->prompt = r.TV();
        if (!multiLine) o.style = r.H();
        return a;
    }
    case 4: case 5: case 6: return OdDbEntityPtr();
    case 7: return readInsert(r, o, false);
    case 8: return readInsert(r, o, true);
    case 10: case 11: case 12: case 13: case 14: readVertex(r, o); return OdDbEntityPtr();
    case 15: case 16: case 29: case 30: return readPolyline(r, o);
    case 17: {
        auto a = make<OdDbArc>();
        OdGePoint3d c = r.P3();
        a->radius = d.BD();
        a->thickness = d.BT();
        a->normal = r.BE();
        a->startAngle = d.BD();
        a->endAngle = d.BD();
        // The centre is stored in the plane of the normal, which comes later in the stream, so it
        // is held in c until then.
        a->center = ocsOf(a->normal).transform(c);
        return a;
    }
    case 18: {
        auto c = make<OdDbCircle>();
        OdGePoint3d ctr = r.P3();
        c->radius = d.BD();
        c->thickness = d.BT();
        c->normal = r.BE();
        c->setCenter(ocsOf(c->normal).transform(ctr));
        return c;
    }
    case 19: {
        auto l = make<OdDbLine>();
        if (r.v <= kDwgR14) {
            l->start = r.P3();
            l->end = r.P3();
        } else {
            const bool flat = d.B();
            l->start.x = d.RD();
            // The ends are stored axis by axis, the second against the first: a vertical line at x
            // = 7 spends two bits on its end x. For a flat line no z is stored and both keep their
            // initial value.
            l->end.x = d.DD(l->start.x);
            l->start.y = d.RD();
            l->end.y = d.DD(l->start.y);
            if (!flat) {
                l->start.z = d.RD();
                l->end.z = d.DD(l->start.z);
            }
        }
        return l;
    }
    case 20: case 21: case 22: case 23: case 24: case 25: case 26: return readDimension(r, o);
    case 27: {
        auto p = make<OdDbPoint>();
        p->setPosition(r.P3());
        return p;
    }
    case 28: {
        auto f = make<OdDbFace>();
        if (r.v <= kDwgR14) {
            for (auto &c : f->corners) c = r.P3();
        } else {
            d.B();  // no invisible-edge flags
            const bool flat = d.B();
            OdGePoint3d p;
            p.x = d.RD();
            p.y = d.RD();
            // The flat flag removes only the first corner's z. The other corners still carry a z
            // code, even if it is just the two-bit default.
            if (!flat) p.z = d.RD();
            f->corners[0] = p;
            for (int k = 1; k < 4; ++k) {
                // Each corner is coded against the one before it, so they must be decoded in
                // order.
                const OdGePoint3d &q = f->corners[k - 1];
                f->corners[k].x = d.DD(q.x);
                f->corners[k].y = d.DD(q.y);
                f->corners[k].z = d.DD(q.z);
            }
        }
        return f;
    }
    case 31: case 32: {
        OdSmartPtr<OdDbSolid> s = o.type == 31 ? make<OdDbSolid>() : OdSmartPtr<OdDbSolid>(make<OdDbTrace>());
        s->thickness = d.BT();
        const double elevation = d.BD();
        OdGePoint2d c[4];
        // The corners come before the normal and have no z of their own. They wait in c and are
        // converted with the common elevation once the normal is read.
        for (auto &q : c) q = r.P2raw();
        s->normal = r.BE();
        OdGeMatrix3d ocs = ocsOf(s->normal);
        for (int k = 0; k < 4; ++k) s->corners[k] = ocs.transform(OdGePoint3d{c[k].x, c[k].y, elevation});
        return s;
    }
    case 35: {
        auto e = make<OdDbEllipse>();
        e->center = r.P3();
        e->majorAxis = r.P3().asVector();
        OdGePoint3d n = r.P3();
        e->normal = unitNormal(n.x, n.y, n.z);
        e->ratio = d.BD();
        e->startParam = d.BD();
        e->endParam = d.BD();
        return e;
    }
    case 36: return readSpline(r);
    case 44: {
        auto m = make<OdDbMText>();
        m->location = r.P3();
        OdGePoint3d n = r.P3();
        m->normal = unitNormal(n.x, n.y, n.z);
        OdGePoint3d x = r.P3();
        // Only the direction of the x axis is kept, scaled to unit length.
        m->direction = x.asVector().normal();
        d.BD();  // rectangle width
        if (r.v >= kDwgR2007) d.BD();
        m->height = d.BD();
        d.BS();  // attachment
        d.BS();  // drawing direction
        d.BD();
        d.BD();  // extents
        m->contents = r.TV();
        o.style = r.H();
        if (r.v >= kDwgR2000) {
            d.BS();
            m->lineSpacing = d.BD();
        }
        return m;
    }
    case 45: return readLeader(r, o);
    case 33: return readShape(r);
    case 37: case 38: case 39: return readModelerGeometry(r, o.type);
    case 40: case 41: return readInfiniteLine(r, o);
    case 46: return readTolerance(r, o);
    case 47: return readMline(r);
    // Other type numbers go on to the name tests, because classes outside the fixed types get
    // their number from the drawing's own class list.
    default: break;
    }
    if (name == "IMAGE" || name == "WIPEOUT") return readRasterImage(r, name == "WIPEOUT");
    if (name == "ACAD_TABLE") return readTable(r, o);
    if (name == "MULTILEADER") return readMLeader(r, o);
    if (name == "ARC_DIMENSION" || name == "LARGE_RADIAL_DIMENSION") return readDimension(r, o);
    if (o.type == 77 || name == "LWPOLYLINE") return readLwPolyline(r);
    if (o.type == 78 || name == "HATCH") return readHatch(r);
    if (name == "MESH") return readMesh(r);
    // Kinds the kit keeps with their common data only.
    auto e = make<OdDbOpaqueEntity>();
    e->setDxfName(name);
    return e;
}

}  // namespace cadkit_dwg
