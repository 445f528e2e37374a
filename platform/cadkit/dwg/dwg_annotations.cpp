// The annotation kinds of DWG objects (see dwg_objects.h): dimensions, leaders,
// tolerances, multileaders, tables, multilines, images and wipeouts, shapes and infinite
// lines.
#include <cmath>

#include "platform/cadkit/dwg/dwg_objects.h"

namespace cadkit_dwg {

// DIMENSION of every kind, ARC_DIMENSION and LARGE_RADIAL_DIMENSION: only the block that
// draws it is used; its handle follows the dimension style's.
OdDbEntityPtr readDimension(Reader &r, DwgObject &o) {
    auto dim = make<OdDbDimension>();
    if (o.dxfName == "ARC_DIMENSION") dim->type = OdDbDimension::kArcLength;
    if (o.dxfName == "LARGE_RADIAL_DIMENSION") dim->type = OdDbDimension::kLargeRadial;
    r.H();
    o.block = r.H();
    return dim;
}

// LEADER. A leader to a text ends in a hook line along its x direction, one arrow size
// long, whose end is the last vertex: the file keeps only the side the hook starts from,
// and the loader adds that start once the dimension style's arrow size is known.
OdDbEntityPtr readLeader(Reader &r, DwgObject &o) {
    DwgBits &d = r.dat;
    auto l = make<OdDbLeader>();
    d.B();
    const int annotation = d.BS();
    d.BS();  // path type
    const uint32_t n = r.count(d.BL(), 6);
    for (uint32_t i = 0; i < n; ++i) l->vertices.push_back(r.P3());
    r.P3();  // origin
    OdGePoint3d nn = r.P3();
    l->normal = unitNormal(nn.x, nn.y, nn.z);
    o.hookDirection = r.P3().asVector();
    r.P3();  // block offset
    if (r.v >= kDwgR14) r.P3();  // end point projection
    if (r.v <= kDwgR14) d.BD();  // DIMGAP
    d.BD();  // box height and width
    d.BD();
    if (!d.B()) o.hookDirection = -o.hookDirection;
    d.B();  // arrowhead on
    if (r.v <= kDwgR14) {
        d.BS();
        o.dim.arrow = d.BD();  // times the scale
        o.dim.scale = 1;
    }
    const uint64_t text = r.H();
    o.style = r.H();  // dimension style
    o.hook = annotation == 0 && text != 0 && !l->vertices.empty();
    return l;
}

// TOLERANCE: a feature control frame; its text and dimension style.
OdDbEntityPtr readTolerance(Reader &r, DwgObject &o) {
    DwgBits &d = r.dat;
    auto f = make<OdDbFcf>();
    if (r.v <= kDwgR14) {
        d.BS();
        d.BD();  // height and gap when made; the style's are used, as for DXF
        d.BD();
    }
    f->location = r.P3();
    const OdGeVector3d x = r.P3().asVector();
    f->direction = x.length() > 0 ? x.normal() : OdGeVector3d::kXAxis;
    const OdGePoint3d n = r.P3();
    f->normal = unitNormal(n.x, n.y, n.z);
    f->text = r.TV();
    o.style = r.H();  // dimension style
    return f;
}

// MULTILEADER: its context (leader roots with their lines, then the text or block
// content), then its own style values, of which the leader type and the dogleg switch
// are used.
OdDbEntityPtr readMLeader(Reader &r, DwgObject &o) {
    DwgBits &d = r.dat;
    auto m = make<OdDbMLeader>();
    if (r.v >= kDwgR2010) d.BS();  // version
    const uint32_t roots = r.count(d.BL(), 2 + 6 * 2);
    for (uint32_t i = 0; i < roots; ++i) {
        OdDbMLeader::Leader leader;
        d.B();
        d.B();
        leader.connection = r.P3();
        leader.doglegDirection = r.P3().asVector();
        for (uint32_t b = 0, nb = r.count(d.BL(), 12); b < nb; ++b) {
            r.P3();  // break start and end
            r.P3();
        }
        d.BL();  // leader index
        leader.doglegLength = d.BD();
        for (uint32_t l = 0, nl = r.count(d.BL(), 4); l < nl; ++l) {
            std::vector<OdGePoint3d> line(r.count(d.BL(), 6));
            for (OdGePoint3d &p : line) p = r.P3();
            for (uint32_t b = 0, nb = r.count(d.BL(), 4); b < nb; ++b) {
                d.BL();  // segment index
                for (uint32_t q = 0, nq = r.count(d.BL(), 12); q < nq; ++q) {
                    r.P3();
                    r.P3();
                }
            }
            d.BL();  // line index
            if (r.v >= kDwgR2010) {
                d.BS();  // the line's own type, colour, line type, weight, arrow
                d.CMC(r.strings());
                r.H();
                d.BL();
                d.BD();
                r.H();
                d.BL();
            }
            leader.lines.push_back(std::move(line));
        }
        if (r.v >= kDwgR2010) d.BS();  // attachment direction
        m->leaders.push_back(std::move(leader));
    }
    d.BD();  // overall scale
    r.P3();  // content base point
    m->textHeight = d.BD();
    d.BD();  // arrow size, landing gap
    d.BD();
    for (int i = 0; i < 4; ++i) d.BS();  // attachments, alignment, attachment type
    m->hasText = d.B();
    if (m->hasText) {
        m->text = r.TV();
        const OdGePoint3d n = r.P3();
        m->normal = unitNormal(n.x, n.y, n.z);
        r.H();  // text style
        m->textLocation = r.P3();
        m->textDirection = r.P3().asVector();
        d.BD();  // rotation, boundary width and height
        d.BD();
        d.BD();
        m->lineSpacing = d.BD();
        d.BS();
        d.CMC(r.strings());
        m->textAttachment = d.BS();
        d.BS();                // flow direction
        d.CMC(r.strings());    // background colour, scale, transparency, switches
        d.BD();
        d.BL();
        d.B();
        d.B();
        d.BS();                // columns
        d.B();
        d.BD();
        d.BD();
        d.B();
        for (uint32_t i = 0, n = r.count(d.BL(), 2); i < n; ++i) d.BD();
        d.B();                 // word break
        d.B();
    } else if (d.B()) {
        o.block = r.H();
        const OdGePoint3d n = r.P3();
        m->normal = unitNormal(n.x, n.y, n.z);
        m->blockPosition = r.P3();
        m->blockScale = r.P3().asVector();
        m->blockRotation = d.BD();
        d.CMC(r.strings());
        for (int i = 0; i < 16; ++i) d.BD();  // the transformation the values above give
    }
    r.P3();  // base point, direction and vertical
    r.P3();
    r.P3();
    d.B();
    if (r.v >= kDwgR2010) {
        d.BS();
        d.BS();
    }
    r.H();   // style
    d.BL();  // overrides
    const int leaderType = d.BS();
    d.CMC(r.strings());
    r.H();
    d.BL();
    d.B();   // landing
    m->hasDogleg = d.B();
    if (leaderType == 0)
        for (auto &l : m->leaders) l.lines.clear();
    if (m->textDirection.length() == 0) m->textDirection = OdGeVector3d::kXAxis;
    return m;
}

// MLINE: per vertex its direction, miter and each element's parameters.
OdDbEntityPtr readMline(Reader &r) {
    DwgBits &d = r.dat;
    auto m = make<OdDbMline>();
    m->scale = d.BD();
    m->justification = d.RC();
    r.P3();  // base point: the first vertex
    const OdGePoint3d n = r.P3();
    m->normal = unitNormal(n.x, n.y, n.z);
    m->closed = (d.BS() & 2) != 0;
    m->elements = d.RC();
    const uint32_t nv = r.count(d.BS(), 9 * 2);
    for (uint32_t i = 0; i < nv; ++i) {
        OdDbMline::Vertex v;
        v.point = r.P3();
        v.direction = r.P3().asVector();
        v.miter = r.P3().asVector();
        for (int k = 0; k < m->elements; ++k) {
            std::vector<double> params(r.count(d.BS(), 2));
            for (double &q : params) q = d.BD();
            for (uint32_t a = 0, na = r.count(d.BS(), 2); a < na; ++a) d.BD();  // area fill
            v.elementParams.push_back(std::move(params));
        }
        m->vertices.push_back(std::move(v));
    }
    return m;
}

// IMAGE and WIPEOUT: the raster's plane, size and clip boundary in pixels.
OdDbEntityPtr readRasterImage(Reader &r, bool wipeout) {
    DwgBits &d = r.dat;
    OdSmartPtr<OdDbRasterImage> e = wipeout ? OdSmartPtr<OdDbRasterImage>(make<OdDbWipeout>()) : make<OdDbRasterImage>();
    d.BL();  // class version
    e->origin = r.P3();
    e->u = r.P3().asVector();
    e->v = r.P3().asVector();
    const OdGePoint2d size = r.P2raw();
    e->width = size.x;
    e->height = size.y;
    d.BS();  // display properties
    e->clipped = d.B();
    d.RC();  // brightness, contrast, fade
    d.RC();
    d.RC();
    if (r.v >= kDwgR2010) d.B();  // clip inside or outside
    e->clipType = d.BS();
    const uint32_t n = e->clipType == 1 ? 2 : r.count(d.BL(), 128);
    for (uint32_t i = 0; i < n; ++i) e->clip.push_back(r.P2raw());
    return e;
}

// ACAD_TABLE: drawn through its block; only the reference part, which comes first,
// is read. Its horizontal direction stands after the cells (before 2010) or the
// table content (from 2010 on), and agrees with the reference's rotation.
OdDbEntityPtr readTable(Reader &r, DwgObject &o) {
    DwgBits &d = r.dat;
    auto t = make<OdDbTable>();
    const OdGePoint3d ins = r.P3();
    readScale(r, t->scale);
    t->rotation = d.BD();
    const OdGePoint3d n = r.P3();
    t->normal = unitNormal(n.x, n.y, n.z);
    t->setPosition(ocsOf(t->normal).transform(ins));
    o.block = r.H();
    return t;
}


// SHAPE: by its number; its name lives in its shape file, which the kit does not hold.
OdDbEntityPtr readShape(Reader &r) {
    DwgBits &d = r.dat;
    auto e = make<OdDbShape>();
    const OdGePoint3d p = r.P3();
    e->size = d.BD();
    e->rotation = d.BD();
    e->widthFactor = d.BD();
    e->oblique = d.BD();
    e->thickness = d.BD();
    e->shapeNumber = d.BS();
    const OdGePoint3d n = r.P3();
    e->normal = unitNormal(n.x, n.y, n.z);
    e->position = ocsOf(e->normal).transform(p);
    return e;
}

// RAY and XLINE: a base point and a unit direction.
OdDbEntityPtr readInfiniteLine(Reader &r, DwgObject &o) {
    const OdGePoint3d p = r.P3();
    const OdGeVector3d dir = r.P3().asVector();
    const OdGeVector3d unit = dir.length() > 0 ? dir.normal() : OdGeVector3d::kXAxis;
    if (o.type == 40) {
        auto e = make<OdDbRay>();
        e->basePoint = p;
        e->direction = unit;
        return e;
    }
    auto e = make<OdDbXline>();
    e->basePoint = p;
    e->direction = unit;
    return e;
}

}  // namespace cadkit_dwg
