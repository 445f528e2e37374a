// One object of a DWG file, from its place in the objects section to a DwgObject (see
// dwg_loader.h): the common part every object has, then the data of its kind.
//
// An object is stored as: its size in bytes (MS), from R2010 the size of its handle
// stream in bits (MC), its data, a checksum. The data is a bit stream of up to three
// parts: the values, from R2007 a string stream at their end, and the handle stream
// after them (from the "end bit" the object gives). Handles are read from their stream
// in the order the values name them, so an entity's common handles (owner, layer, line
// type, neighbours) are read before its own values: when those cannot be decoded the
// entity still has its place.
#include <cmath>
#include <cstring>

#include "platform/cadkit/dwg_loader.h"

namespace {

// The DXF names of the types with fixed numbers.
const char *fixedName(int type) {
    switch (type) {
    case 1: return "TEXT";
    case 2: return "ATTRIB";
    case 3: return "ATTDEF";
    case 4: return "BLOCK";
    case 5: return "ENDBLK";
    case 6: return "SEQEND";
    case 7: return "INSERT";
    case 8: return "INSERT";
    case 10: case 11: case 12: case 13: case 14: return "VERTEX";
    case 15: case 16: case 29: case 30: return "POLYLINE";
    case 17: return "ARC";
    case 18: return "CIRCLE";
    case 19: return "LINE";
    case 20: case 21: case 22: case 23: case 24: case 25: case 26: return "DIMENSION";
    case 27: return "POINT";
    case 28: return "3DFACE";
    case 31: return "SOLID";
    case 32: return "TRACE";
    case 33: return "SHAPE";
    case 34: return "VIEWPORT";
    case 35: return "ELLIPSE";
    case 36: return "SPLINE";
    case 37: return "REGION";
    case 38: return "3DSOLID";
    case 39: return "BODY";
    case 40: return "RAY";
    case 41: return "XLINE";
    case 42: return "DICTIONARY";
    case 43: return "OLEFRAME";
    case 44: return "MTEXT";
    case 45: return "LEADER";
    case 46: return "TOLERANCE";
    case 47: return "MLINE";
    case 48: return "BLOCK_CONTROL";
    case 49: return "BLOCK_RECORD";
    case 50: return "LAYER_CONTROL";
    case 51: return "LAYER";
    case 52: return "STYLE_CONTROL";
    case 53: return "STYLE";
    case 56: return "LTYPE_CONTROL";
    case 57: return "LTYPE";
    case 60: return "VIEW_CONTROL";
    case 61: return "VIEW";
    case 62: return "UCS_CONTROL";
    case 63: return "UCS";
    case 64: return "VPORT_CONTROL";
    case 65: return "VPORT";
    case 66: return "APPID_CONTROL";
    case 67: return "APPID";
    case 68: return "DIMSTYLE_CONTROL";
    case 69: return "DIMSTYLE";
    case 70: return "VP_ENT_HDR_CONTROL";
    case 71: return "VP_ENT_HDR";
    case 72: return "GROUP";
    case 73: return "MLINESTYLE";
    case 74: return "OLE2FRAME";
    case 75: return "DUMMY";
    case 76: return "LONG_TRANSACTION";
    case 77: return "LWPOLYLINE";
    case 78: return "HATCH";
    case 79: return "XRECORD";
    case 80: return "ACDBPLACEHOLDER";
    case 81: return "VBA_PROJECT";
    case 82: return "LAYOUT";
    case 0x1F2: return "ACAD_PROXY_ENTITY";
    case 0x1F3: return "ACAD_PROXY_OBJECT";
    default: return nullptr;
    }
}

bool fixedIsEntity(int type) {
    return (type >= 1 && type <= 41 && type != 9) || (type >= 43 && type <= 47) || type == 74 || type == 77 ||
           type == 78 || type == 0x1F2;
}

OdGeMatrix3d ocsOf(const OdGeVector3d &n) { return OdGeMatrix3d::planeToWorld(n); }

OdGeVector3d unitNormal(double x, double y, double z) {
    OdGeVector3d n{x, y, z};
    if (!(n.length() > 0) || !std::isfinite(n.length())) return OdGeVector3d::kZAxis;
    return n.normal();
}

template <class T>
OdSmartPtr<T> make() {
    return OdSmartPtr<T>(new OdRxObjectImpl<T>());
}

// The reader of one object's three streams.
struct Reader {
    const DwgObjectContext &ctx;
    DwgVersion v;
    DwgBits dat, str, hdl;
    uint64_t self = 0;

    explicit Reader(const DwgObjectContext &c) : ctx(c), v(c.version) {}

    OdString TV() {
        std::string raw = v >= kDwgR2007 ? str.TU() : dat.T();
        return ctx.text->decode(raw, v);
    }
    uint64_t H() { return hdl.H().absolute(self); }
    // Where the texts of the values are: the string stream from R2007 on.
    DwgBits *strings() { return v >= kDwgR2007 ? &str : nullptr; }
    OdGePoint3d P3() {
        OdGePoint3d p;
        p.x = dat.BD();
        p.y = dat.BD();
        p.z = dat.BD();
        return p;
    }
    OdGePoint2d P2raw() {
        OdGePoint2d p;
        p.x = dat.RD();
        p.y = dat.RD();
        return p;
    }
    OdGeVector3d BE() {
        double x, y, z;
        dat.BE(x, y, z);
        return unitNormal(x, y, z);
    }
    // A count that each item of which needs at least minBits: larger than the data
    // left is a broken object, never an allocation.
    uint32_t count(int32_t n, unsigned minBits) {
        if (n < 0 || static_cast<uint64_t>(n) * minBits > dat.remaining())
            throw DwgBitsError("count " + std::to_string(n) + " exceeds its data");
        return static_cast<uint32_t>(n);
    }
    // A count of texts: from R2007 on they are in the string stream.
    uint32_t textCount(int32_t n) {
        const uint64_t room = v >= kDwgR2007 ? str.remaining() : dat.remaining();
        if (n < 0 || static_cast<uint64_t>(n) * 2 > room) throw DwgBitsError("text count " + std::to_string(n) + " exceeds its data");
        return static_cast<uint32_t>(n);
    }
    uint32_t handleCount(int32_t n) {
        if (n < 0 || static_cast<uint64_t>(n) * 8 > hdl.remaining())
            throw DwgBitsError("handle count " + std::to_string(n) + " exceeds its data");
        return static_cast<uint32_t>(n);
    }
};

// Extended data: per application a BS size, the APPID's handle and size bytes of items.
void readXData(Reader &r, DwgObject &o) {
    for (;;) {
        const int size = static_cast<uint16_t>(r.dat.BS());
        if (size == 0) return;
        DwgXData app;
        app.app = r.dat.H().absolute(r.self);
        std::string raw = r.dat.bytes(static_cast<size_t>(size));
        DwgBits x(reinterpret_cast<const uint8_t *>(raw.data()), raw.size(), r.v);
        while (x.remaining() >= 8) {
            DwgXDataItem item;
            const int code = x.RC();
            item.code = 1000 + code;
            switch (code) {
            case 0: {
                if (r.v >= kDwgR2007) {
                    const int n = static_cast<uint16_t>(x.RS());
                    item.text = r.ctx.text->decode(x.bytes(static_cast<size_t>(n) * 2), r.v);
                } else {
                    const int n = x.RC();
                    x.RS();  // code page
                    item.text = r.ctx.text->decode(x.bytes(static_cast<size_t>(n)), r.v);
                }
                break;
            }
            case 2: item.text = x.RC() ? L"}" : L"{"; break;
            case 3:
            case 5: {
                uint64_t h = 0;
                for (int i = 0; i < 8; ++i) h = h << 8 | x.RC();
                item.handle = h;
                item.text = OdString::fromAnsi(OdDbHandle(h).ascii());
                break;
            }
            case 4: {
                const int n = x.RC();
                static const char hex[] = "0123456789ABCDEF";
                std::string s;
                for (int i = 0; i < n; ++i) {
                    const uint8_t b = x.RC();
                    s += hex[b >> 4];
                    s += hex[b & 15];
                }
                item.text = OdString::fromAnsi(s);
                break;
            }
            case 10: case 11: case 12: case 13:
                for (double &d : item.values) d = x.RD();
                break;
            case 40: case 41: case 42: item.values[0] = x.RD(); break;
            case 70: item.integer = x.RS(); break;
            case 71: item.integer = x.RL(); break;
            default: throw DwgBitsError("extended data item " + std::to_string(1000 + code) + " is unknown");
            }
            app.items.push_back(std::move(item));
        }
        o.xdata.push_back(std::move(app));
    }
}

// The entity's common part and its common handles.
struct EntityCommon {
    DwgColor color;
    bool invisible = false;
    int numReactors = 0;
    bool xdicMissing = false, byLayerLt = false, noLinks = false;
    unsigned plotFlags = 0, materialFlags = 0;
    bool vs[3] = {false, false, false};
};

// The values of the common part (from the entity mode on).
void readEntityValues(Reader &r, DwgObject &o, EntityCommon &c) {
    DwgBits &d = r.dat;
    o.entmode = static_cast<int>(d.BB());
    c.numReactors = d.BL();
    if (r.v >= kDwgR2004) c.xdicMissing = d.B();
    if (r.v >= kDwgR2013) d.B();  // data in the data store
    if (r.v <= kDwgR14) c.byLayerLt = d.B();
    // From R2004 on the block's list gives the order: no neighbour links, no bit.
    c.noLinks = r.v >= kDwgR2004 || d.B();
    c.color = d.ENC();
    d.BD();  // line type scale
    if (r.v >= kDwgR2000) {
        o.linetypeFlags = static_cast<int>(d.BB());
        c.plotFlags = d.BB();
    } else {
        o.linetypeFlags = c.byLayerLt ? 0 : 3;
    }
    if (r.v >= kDwgR2007) {
        c.materialFlags = d.BB();
        d.RC();  // shadow
    }
    if (r.v >= kDwgR2010)
        for (bool &b : c.vs) b = d.B();
    c.invisible = (d.BS() & 1) != 0;
    if (r.v >= kDwgR2000) d.RC();  // line weight
}

void readEntityCommon(Reader &r, DwgObject &o, EntityCommon &c) {
    readEntityValues(r, o, c);
    if (o.entmode == 0) o.owner = r.H();
    for (uint32_t i = 0, n = r.handleCount(c.numReactors); i < n; ++i) r.H();
    if (!c.xdicMissing) o.xdic = r.H();
    if (r.v <= kDwgR14) {
        o.layer = r.H();
        if (!c.byLayerLt) o.linetype = r.H();
    }
    if (r.v <= kDwgR2000) {
        if (!c.noLinks) {
            o.prev = r.H();
            o.next = r.H();
        } else {
            o.prev = r.self - 1;
            o.next = r.self + 1;
        }
    }
    if (r.v >= kDwgR2004 && c.color.hasBook) o.colorBook = r.H();
    if (r.v >= kDwgR2000) {
        o.layer = r.H();
        if (o.linetypeFlags == 3) o.linetype = r.H();
    }
    if (r.v >= kDwgR2007 && c.materialFlags == 3) r.H();
    if (r.v >= kDwgR2000 && c.plotFlags == 3) r.H();
    if (r.v >= kDwgR2010)
        for (bool b : c.vs)
            if (b) r.H();
}

void applyCommon(OdDbEntity *e, const EntityCommon &c) {
    OdCmColor color;
    if (c.color.hasRgb)
        color.setRGB(static_cast<int>(c.color.rgb >> 16 & 0xFF), static_cast<int>(c.color.rgb >> 8 & 0xFF),
                     static_cast<int>(c.color.rgb & 0xFF));
    else
        color.setColorIndex(std::abs(static_cast<int>(static_cast<int16_t>(c.color.index))));
    e->setColor(color);
    e->setVisible(!c.invisible);
}

// The common part of a non-entity object and its common handles.
void readObjectCommon(Reader &r, DwgObject &o) {
    const int reactors = r.dat.BL();
    bool xdicMissing = false;
    if (r.v >= kDwgR2004) xdicMissing = r.dat.B();
    if (r.v >= kDwgR2013) r.dat.B();
    o.owner = r.H();
    for (uint32_t i = 0, n = r.handleCount(reactors); i < n; ++i) r.H();
    if (!xdicMissing) o.xdic = r.H();
}

// ---- entities ------------------------------------------------------------------------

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
        const uint8_t flags = d.RC();
        if (!(flags & 0x01)) elevation = d.RD();
        OdGePoint2d ins = r.P2raw();
        t.position = {ins.x, ins.y, elevation};
        if (!(flags & 0x02)) {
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
    OdGeMatrix3d ocs = ocsOf(t.normal);
    e->normal = t.normal;
    e->position = ocs.transform(t.position);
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
    int kind = 1;
    if (r.v >= kDwgR2018) kind = d.RC();
    if (kind != 1) {
        text.text = readEmbeddedMText(r);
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

void readScale(Reader &r, OdGeVector3d &scale) {
    DwgBits &d = r.dat;
    if (r.v <= kDwgR14) {
        scale.x = d.BD();
        scale.y = d.BD();
        scale.z = d.BD();
        return;
    }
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

// The objects an entity owns (a reference's attributes, a polyline's vertices): from
// R2004 on a list of count handles, before the first and last of a chain.
void readOwned(Reader &r, DwgObject &o, uint32_t count) {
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
    ref->setPosition(ocsOf(n).transform(ins));
    ref->scale = scale;
    ref->rotation = rotation;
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
        flags = 8 | ((closed & 1) ? 1 : 0) | ((spline & 3) ? 4 : 0);
        break;
    }
    case 29: {
        flags = 64;
        const int verts = d.BS(), faces = d.BS();
        p = make<OdDbPolyFaceMesh>();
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
    if (!p) p = (o.type == 16 || (flags & 8) ? OdSmartPtr<OdDbPolylineEntity>(make<OdDb3dPolyline>()) : OdSmartPtr<OdDbPolylineEntity>(make<OdDb2dPolyline>()));
    uint32_t owned = 0;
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
    if (o.type == 14) {
        vx.isFace = true;
        for (int &i : vx.face) i = d.BS();
        return;
    }
    vx.flags = d.RC();
    vx.point = r.P3();
    if (o.type == 10) {
        double sw = d.BD();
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
    if (flags & 4) d.BD();  // constant width
    if (flags & 8) elevation = d.BD();
    if (flags & 2) p->thickness = d.BD();
    if (flags & 1) {
        OdGePoint3d n = r.P3();
        normal = unitNormal(n.x, n.y, n.z);
    }
    const uint32_t points = r.count(d.BL(), 16);
    uint32_t bulges = 0, ids = 0, widths = 0;
    if (flags & 16) bulges = r.count(d.BL(), 2);
    if (r.v >= kDwgR2010 && (flags & 1024)) ids = r.count(d.BL(), 2);
    if (flags & 32) widths = r.count(d.BL(), 4);
    std::vector<OdDbPolyline::Vertex> v(points);
    for (uint32_t i = 0; i < points; ++i) {
        if (r.v <= kDwgR14 || i == 0) {
            OdGePoint2d q = r.P2raw();
            v[i].point = {q.x, q.y, elevation};
        } else {
            v[i].point.x = d.DD(v[i - 1].point.x);
            v[i].point.y = d.DD(v[i - 1].point.y);
            v[i].point.z = elevation;
        }
    }
    for (uint32_t i = 0; i < bulges; ++i) {
        const double b = d.BD();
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

void dwgSplineFromFit(OdGeNurbCurve3d &c, const std::vector<OdGePoint3d> &q, const OdGeVector3d &d0,
                      const OdGeVector3d &d1, int knotParameter) {
    if (q.size() < 2) return;
    const size_t n = q.size() - 1;  // the last point's index
    std::vector<double> u(n + 1, 0.0);
    for (size_t k = 1; k <= n; ++k) {
        const double chord = q[k].distanceTo(q[k - 1]);
        u[k] = u[k - 1] + (knotParameter == 0 ? chord : knotParameter == 1 ? std::sqrt(chord) : 1.0);
    }
    if (!(u[n] > 0)) return;
    for (double &x : u) x /= u[n];
    c.degree = 3;
    c.knots.assign(4, 0.0);
    for (size_t k = 1; k < n; ++k) c.knots.push_back(u[k]);
    c.knots.insert(c.knots.end(), 4, 1.0);
    const std::vector<double> &U = c.knots;
    // P0 = Q0, P1 and P(n+1) from the derivatives, P(n+2) = Qn; the others from the
    // interior points, each a combination of three neighbouring control points.
    std::vector<OdGePoint3d> p(n + 3);
    p[0] = q[0];
    p[1] = q[0] + d0 * (U[4] / 3.0);
    p[n + 1] = q[n] - d1 * ((1.0 - U[U.size() - 5]) / 3.0);
    p[n + 2] = q[n];
    if (n >= 2) {
        // Rows k = 1 .. n-1: N(k) P(k) + N(k+1) P(k+1) + N(k+2) P(k+2) = Q(k), solved for
        // P(2) .. P(n) as a tridiagonal system.
        const size_t m = n - 1;
        std::vector<double> a(m), b(m), cc(m);
        std::vector<OdGeVector3d> rhs(m);
        for (size_t k = 1; k <= n - 1; ++k) {
            // The basis functions of span k + 3 at u[k] (Cox-de Boor, degree 3).
            const size_t span = k + 3;
            double N[4] = {1, 0, 0, 0}, left[4], right[4];
            for (int j = 1; j <= 3; ++j) {
                left[j] = u[k] - U[span + 1 - j];
                right[j] = U[span + j] - u[k];
                double saved = 0;
                for (int r = 0; r < j; ++r) {
                    const double den = right[r + 1] + left[j - r];
                    const double t = den != 0 ? N[r] / den : 0;
                    N[r] = saved + right[r + 1] * t;
                    saved = left[j - r] * t;
                }
                N[j] = saved;
            }
            // N[0..3] belong to P(span-3) .. P(span) = P(k) .. P(k+3); P(k+3) has 0 at a knot.
            const size_t row = k - 1;
            a[row] = N[0];
            b[row] = N[1];
            cc[row] = N[2];
            rhs[row] = q[k].asVector();
            if (k == 1) rhs[row] = rhs[row] - p[1].asVector() * a[row], a[row] = 0;
            if (k == n - 1) rhs[row] = rhs[row] - p[n + 1].asVector() * cc[row], cc[row] = 0;
        }
        for (size_t i = 1; i < m; ++i) {
            if (b[i - 1] == 0) return;
            const double f = a[i] / b[i - 1];
            b[i] -= f * cc[i - 1];
            rhs[i] = rhs[i] - rhs[i - 1] * f;
        }
        std::vector<OdGeVector3d> x(m);
        for (size_t i = m; i-- > 0;) {
            if (b[i] == 0) return;
            x[i] = (rhs[i] - (i + 1 < m ? x[i + 1] * cc[i] : OdGeVector3d{})) * (1.0 / b[i]);
        }
        for (size_t i = 0; i < m; ++i) p[i + 2] = OdGePoint3d{x[i].x, x[i].y, x[i].z};
    }
    c.controlPoints = std::move(p);
}

namespace {

OdDbEntityPtr readSpline(Reader &r) {
    DwgBits &d = r.dat;
    auto s = make<OdDbSpline>();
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
        knots = r.count(d.BL(), 2);
        ctrl = r.count(d.BL(), 3 * 2);
        weighted = d.B();
    } else {
        throw DwgBitsError("spline of unknown kind " + std::to_string(scenario));
    }
    for (uint32_t i = 0; i < knots; ++i) s->curve.knots.push_back(d.BD());
    for (uint32_t i = 0; i < ctrl; ++i) {
        s->curve.controlPoints.push_back(r.P3());
        if (weighted) s->curve.weights.push_back(d.BD());
    }
    for (uint32_t i = 0; i < fit; ++i) s->fitPoints.push_back(r.P3());
    // A spline kept as fit data: its control points as the program makes them. Before
    // R2013 the end tangents are unit vectors: scaled by the points' chord length.
    if (scenario == 2 && s->curve.degree == 3 && s->fitPoints.size() >= 2) {
        if (r.v < kDwgR2013) {
            double length = 0;
            for (size_t i = 1; i < s->fitPoints.size(); ++i) length += s->fitPoints[i].distanceTo(s->fitPoints[i - 1]);
            startTangent = startTangent.normal() * length;
            endTangent = endTangent.normal() * length;
        }
        dwgSplineFromFit(s->curve, s->fitPoints, startTangent, endTangent, knotParameter);
    }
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
        const uint32_t colors = r.count(d.BL(), 2 + 2 + 2 + 8);
        for (uint32_t i = 0; i < colors; ++i) {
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
        if (!(loop.type & OdDbHatch::kPolyline)) {
            const uint32_t segs = r.count(d.BL(), 8);
            for (uint32_t s = 0; s < segs; ++s) {
                OdGeCurve2d c;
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
                    const uint32_t nk = r.count(d.BL(), 2), nc = r.count(d.BL(), 128);
                    for (uint32_t q = 0; q < nk; ++q) c.knots.push_back(d.BD());
                    for (uint32_t q = 0; q < nc; ++q) {
                        c.controlPoints.push_back(r.P2raw());
                        if (rational) c.weights.push_back(d.BD());
                    }
                    if (r.v >= kDwgR2010) {
                        const uint32_t nf = r.count(d.BL(), 128);
                        for (uint32_t q = 0; q < nf; ++q) r.P2raw();
                        if (nf > 0) {
                            r.P2raw();
                            r.P2raw();
                        }
                    }
                } else {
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
    const uint32_t nf = r.count(d.BL(), 2);
    for (uint32_t i = 0; i < nf; ++i) m->faceList.push_back(d.BL());
    const uint32_t ne = r.count(d.BL(), 4);
    for (uint32_t i = 0; i < 2 * ne; ++i) d.BL();
    const uint32_t nc = r.count(d.BL(), 2);
    for (uint32_t i = 0; i < nc; ++i) d.BD();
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

// REGION, 3DSOLID and BODY: the ACIS data of format 1, SAT text in blocks whose
// printable letters are stored as 159 minus the letter. Format 2 (a SAT or SAB file
// without its length) is kept empty: the kit then says it draws nothing.
OdDbEntityPtr readModelerGeometry(Reader &r, int type) {
    DwgBits &d = r.dat;
    OdSmartPtr<OdDbModelerGeometry> e = type == 37 ? OdSmartPtr<OdDbModelerGeometry>(make<OdDbRegion>())
                                       : type == 38 ? OdSmartPtr<OdDbModelerGeometry>(make<OdDb3dSolid>())
                                                    : OdSmartPtr<OdDbModelerGeometry>(make<OdDbBody>());
    if (d.B()) return e;  // no data
    d.B();
    const int format = d.BS();
    if (format == 2) {
        // An ACIS file without its length: SAB up to its end record, or SAT text up to
        // its end line.
        static const std::string_view kSabEnd("End\x0E\x02of\x0E\x04" "ACIS\x0D\x04" "data");
        static const std::string_view kSatEnd("End-of-ACIS-data");
        std::string file;
        while (d.remaining() >= 8) {
            file.push_back(static_cast<char>(d.RC()));
            if (file == "ACIS BinaryFile" || file == "ASM BinaryFile4") e->binary = true;
            const std::string_view end = e->binary ? kSabEnd : kSatEnd;
            if (file.size() >= end.size() && std::string_view(file).substr(file.size() - end.size()) == end) {
                e->acis = std::move(file);
                return e;
            }
        }
        throw DwgBitsError("ACIS data has no end");
    }
    if (format != 1) return e;
    std::string sat;
    for (;;) {
        const uint32_t n = d.BL();
        if (n == 0) break;
        if (n > d.remaining() / 8) throw DwgBitsError("ACIS block of " + std::to_string(n) + " bytes exceeds its data");
        for (uint32_t i = 0; i < n; ++i) {
            const uint8_t u = d.RC();
            sat.push_back(static_cast<char>(u >= 33 && u <= 126 ? 159 - u : u == '\t' ? ' ' : u));
        }
    }
    e->acis = std::move(sat);
    return e;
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

OdDbEntityPtr readEntity(Reader &r, DwgObject &o) {
    DwgBits &d = r.dat;
    const std::string &name = o.dxfName;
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
    case 20: case 21: case 22: case 23: case 24: case 25: case 26: {
        // Only the block that draws it is used: its handle follows the dimension style.
        auto dim = make<OdDbDimension>();
        r.H();
        o.block = r.H();
        return dim;
    }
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
            if (!flat) p.z = d.RD();
            f->corners[0] = p;
            for (int k = 1; k < 4; ++k) {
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
    case 45: {
        // A leader to a text ends in a hook line along its x direction, one arrow size
        // long, whose end is the last vertex: the file keeps only the side the hook
        // starts from, and the loader adds that start once the dimension style's arrow
        // size is known.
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
    case 33: {
        // The shape's name lives in its shape file, which the kit does not hold.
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
    case 37: case 38: case 39: return readModelerGeometry(r, o.type);
    case 40: case 41: {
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
    case 46: {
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
    case 47: return readMline(r);
    default: break;
    }
    if (name == "IMAGE" || name == "WIPEOUT") return readRasterImage(r, name == "WIPEOUT");
    if (name == "ACAD_TABLE") return readTable(r, o);
    if (name == "MULTILEADER") return readMLeader(r, o);
    if (o.type == 77 || name == "LWPOLYLINE") return readLwPolyline(r);
    if (o.type == 78 || name == "HATCH") return readHatch(r);
    if (name == "MESH") return readMesh(r);
    // Kinds the kit keeps with their common data only.
    auto e = make<OdDbOpaqueEntity>();
    e->setDxfName(name);
    return e;
}

// ---- objects ------------------------------------------------------------------------

// The head every table record has: name and flags.
OdString readRecordHead(Reader &r) {
    OdString name = r.TV();
    r.dat.B();  // 64-flag
    if (r.v < kDwgR2007) r.dat.BS();  // xref index, gone from R2007 on
    r.dat.B();  // xref dependent
    return name;
}

// A dimension style: the sizes leaders and tolerances are drawn with.
void readDimStyle(Reader &r, DwgObject &o) {
    DwgBits &d = r.dat;
    o.name = readRecordHead(r);
    DwgDimSizes &z = o.dim;
    if (r.v <= kDwgR14) {
        for (int i = 0; i < 11; ++i) d.B();   // DIMTOL to DIMSOXD
        d.RC();                               // DIMALTD
        d.RC();                               // DIMZIN
        d.B();                                // DIMSD1, DIMSD2
        d.B();
        for (int i = 0; i < 3; ++i) d.RC();   // DIMTOLJ, DIMJUST, DIMFIT
        d.B();                                // DIMUPT
        for (int i = 0; i < 4; ++i) d.RC();   // DIMTZIN, DIMALTZ, DIMALTTZ, DIMTAD
        for (int i = 0; i < 6; ++i) d.BS();   // DIMUNIT to DIMALTTD
    } else {
        r.TV();  // DIMPOST, DIMAPOST
        r.TV();
    }
    z.scale = d.BD();
    z.arrow = d.BD();
    for (int i = 0; i < 7; ++i) d.BD();  // DIMEXO to DIMTM
    if (r.v >= kDwgR2000) {
        if (r.v >= kDwgR2007) {
            d.BD();  // DIMFXL, DIMJOGANG
            d.BD();
            d.BS();  // DIMTFILL and its colour
            d.CMC(r.strings());
        }
        for (int i = 0; i < 6; ++i) d.B();   // DIMTOL to DIMSE2
        for (int i = 0; i < 3; ++i) d.BS();  // DIMTAD, DIMZIN, DIMAZIN
        if (r.v >= kDwgR2007) d.BS();        // DIMARCSYM
    }
    z.text = d.BD();
    for (int i = 0; i < 6; ++i) d.BD();  // DIMCEN to DIMTFAC
    z.gap = d.BD();
    o.dimStyle = true;
}

void readControl(Reader &r, DwgObject &o) {
    const uint32_t n = r.count(r.dat.BL(), 0);
    // The block table lists its records, then *MODEL_SPACE and *PAPER_SPACE.
    const uint32_t total = o.type == 48 ? n + 2 : n;
    for (uint32_t i = 0, c = r.handleCount(static_cast<int32_t>(total)); i < c; ++i) o.list.push_back(r.H());
}

OdDbObjectPtr readBlockHeader(Reader &r, DwgObject &o) {
    DwgBits &d = r.dat;
    auto b = make<OdDbBlockTableRecord>();
    o.name = readRecordHead(r);
    b->setName(o.name);
    d.B();  // anonymous
    d.B();  // has attribute definitions
    const bool xref = d.B();
    const bool overlaid = d.B();
    if (r.v >= kDwgR2000) d.B();  // loaded
    uint32_t owned = 0;
    if (r.v >= kDwgR2004) owned = r.count(d.BL(), 0);
    b->setOrigin(r.P3());
    r.TV();  // xref path
    if (r.v >= kDwgR2000) {
        while (d.RC() != 0) {
            // One non-zero byte per reference to the block (their handles are not read).
        }
        r.TV();  // description
        const uint32_t preview = r.count(d.BL(), 8);
        d.seek(d.position() + static_cast<uint64_t>(preview) * 8);
    }
    r.H();  // null
    r.H();  // BLOCK entity
    if (r.v >= kDwgR2004) {
        for (uint32_t i = 0, c = r.handleCount(static_cast<int32_t>(owned)); i < c; ++i) o.list.push_back(r.H());
    } else if (!xref && !overlaid) {
        o.first = r.H();
        o.last = r.H();
        o.chained = true;
    }
    return b;
}

OdDbObjectPtr readLayer(Reader &r, DwgObject &o) {
    DwgBits &d = r.dat;
    auto l = make<OdDbLayerTableRecord>();
    o.name = readRecordHead(r);
    l->setName(o.name);
    bool frozen, on;
    if (r.v <= kDwgR14) {
        // Frozen, off, frozen in new viewports, locked.
        frozen = d.B();
        on = !d.B();
        d.B();
        d.B();
    } else {
        const int values = d.BS();
        frozen = values & 1;
        on = !(values & 2);
    }
    DwgColor c = d.CMC(r.strings());
    OdCmColor color;
    if (c.hasRgb)
        color.setRGB(static_cast<int>(c.rgb >> 16 & 0xFF), static_cast<int>(c.rgb >> 8 & 0xFF), static_cast<int>(c.rgb & 0xFF));
    else
        color.setColorIndex(std::abs(static_cast<int>(static_cast<int16_t>(c.index))));
    // A layer that is off keeps its colour negated as well.
    if (static_cast<int16_t>(c.index) < 0) on = false;
    l->setColor(color);
    l->setIsOff(!on);
    l->setIsFrozen(frozen);
    r.H();  // xref block
    if (r.v >= kDwgR2000) r.H();  // plot style
    if (r.v >= kDwgR2007) r.H();  // material
    o.linetype = r.H();
    return l;
}

// Dictionary: keys in the data, item handles after the common ones.
OdDbObjectPtr readDictionary(Reader &r, DwgObject &o) {
    DwgBits &d = r.dat;
    auto dict = make<OdDbDictionary>();
    const uint32_t n = r.textCount(d.BL());
    if (r.v == kDwgR14) d.RC();
    if (r.v >= kDwgR2000) {
        d.BS();
        d.RC();
    }
    for (uint32_t i = 0; i < n; ++i) o.keys.push_back(r.TV());
    for (uint32_t i = 0, c = r.handleCount(static_cast<int32_t>(n)); i < c; ++i) o.list.push_back(r.H());
    return dict;
}

// The value of an XRECORD or extended-data group code: 0 text, 1 double, 2 point,
// 3 int16, 4 int32, 5 int8, 6 binary, 7 handle, 8 int64; -1 unknown.
int xrecordKind(int code) {
    if ((code >= 0 && code <= 9) || (code >= 100 && code <= 102) || code == 105 || (code >= 300 && code <= 309) ||
        (code >= 410 && code <= 419) || (code >= 430 && code <= 439) || (code >= 470 && code <= 479) || code == 999 ||
        (code >= 1000 && code <= 1009 && code != 1004))
        return 0;
    if ((code >= 10 && code <= 18) || (code >= 210 && code <= 219) || (code >= 1010 && code <= 1019)) return 2;
    if ((code >= 38 && code <= 59) || (code >= 140 && code <= 149) || (code >= 460 && code <= 469) ||
        (code >= 1040 && code <= 1042))
        return 1;
    if ((code >= 60 && code <= 79) || (code >= 170 && code <= 179) || (code >= 270 && code <= 279) ||
        (code >= 370 && code <= 389) || (code >= 400 && code <= 409) || (code >= 1060 && code <= 1070))
        return 3;
    if ((code >= 90 && code <= 99) || (code >= 420 && code <= 429) || (code >= 440 && code <= 459) || code == 1071)
        return 4;
    if ((code >= 280 && code <= 299)) return 5;
    if ((code >= 310 && code <= 319) || code == 1004) return 6;
    if ((code >= 320 && code <= 369) || (code >= 390 && code <= 399) || (code >= 480 && code <= 481)) return 7;
    if (code >= 160 && code <= 169) return 8;
    return -1;
}

std::string numberText(double d) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.17g", d);
    return buf;
}

OdDbObjectPtr readXrecord(Reader &r) {
    DwgBits &d = r.dat;
    auto x = make<OdDbXrecord>();
    const uint32_t n = r.count(d.BL(), 8);
    std::string raw = d.bytes(n);
    DwgBits b(reinterpret_cast<const uint8_t *>(raw.data()), raw.size(), r.v);
    OdResBufPtr head, tail;
    while (b.remaining() >= 16) {
        const int code = b.RS();
        OdResBufPtr rb = OdResBuf::newRb(code);
        switch (xrecordKind(code)) {
        case 0: {
            std::string s;
            if (r.v >= kDwgR2007) {
                const int len = static_cast<uint16_t>(b.RS());
                s = b.bytes(static_cast<size_t>(len) * 2);
            } else {
                const int len = static_cast<uint16_t>(b.RS());
                b.RC();  // code page
                s = b.bytes(static_cast<size_t>(len));
            }
            rb->setString(r.ctx.text->decode(s, r.v));
            break;
        }
        case 1: {
            const double v = b.RD();
            rb->setDouble(v);
            rb->setString(OdString::fromAnsi(numberText(v)));
            break;
        }
        case 2: {
            OdGePoint3d p;
            p.x = b.RD();
            p.y = b.RD();
            p.z = b.RD();
            rb->setPoint3d(p);
            break;
        }
        case 3: case 4: case 5: case 8: {
            const int k = xrecordKind(code);
            int64_t v = 0;
            if (k == 3) v = b.RS();
            else if (k == 4) v = b.RL();
            else if (k == 5) v = b.RC();
            else {
                const uint64_t lo = static_cast<uint32_t>(b.RL()), hi = static_cast<uint32_t>(b.RL());
                v = static_cast<int64_t>(lo | hi << 32);
            }
            rb->setDouble(static_cast<double>(v));
            rb->setString(OdString::fromAnsi(std::to_string(v)));
            break;
        }
        case 6: {
            const int len = b.RC();
            b.bytes(static_cast<size_t>(len));
            break;
        }
        case 7: {
            uint64_t h = 0;
            for (int i = 0; i < 8; ++i) h = h << 8 | b.RC();
            rb->setString(OdString::fromAnsi(OdDbHandle(h).ascii()));
            break;
        }
        default: throw DwgBitsError("XRECORD group " + std::to_string(code) + " is unknown");
        }
        if (!head) head = rb;
        else tail->setNext(rb);
        tail = rb;
    }
    x->setFromRbChain(head);
    if (r.v >= kDwgR2000) d.BS();  // cloning
    return x;
}

OdDbObjectPtr readObject(Reader &r, DwgObject &o) {
    switch (o.type) {
    case 48: case 50: case 52: case 56: case 66: readControl(r, o); return OdDbObjectPtr();
    case 49: return readBlockHeader(r, o);
    case 51: return readLayer(r, o);
    case 53: {
        auto s = make<OdDbTextStyleTableRecord>();
        o.name = readRecordHead(r);
        s->setName(o.name);
        return s;
    }
    case 57: {
        auto s = make<OdDbLinetypeTableRecord>();
        o.name = readRecordHead(r);
        s->setName(o.name);
        return s;
    }
    case 67: {
        auto s = make<OdDbRegAppTableRecord>();
        o.name = readRecordHead(r);
        s->setName(o.name);
        return s;
    }
    case 69: readDimStyle(r, o); return OdDbObjectPtr();
    // Control objects and records of tables the kit does not keep.
    case 60: case 61: case 62: case 63: case 64: case 65: case 68: case 70: case 71: return OdDbObjectPtr();
    case 42: return readDictionary(r, o);
    case 79: return readXrecord(r);
    default: break;
    }
    if (o.dxfName == "XRECORD") return readXrecord(r);
    if (o.dxfName == "DBCOLOR") {
        // A colour of a colour book: its RGB for the entities that use it.
        const DwgColor c = r.dat.CMC(r.strings());
        o.hasRgb = c.hasRgb;
        o.rgb = c.rgb;
    }
    if (o.dxfName == "ACDBDICTIONARYWDFLT" || o.dxfName == "DICTIONARYWDFLT") return readDictionary(r, o);
    OdDbObjectPtr obj(new OdRxObjectImpl<OdDbObject>());
    obj->setDxfName(o.dxfName);
    return obj;
}

// The parts of an object after its handle: extended data, an entity's graphics, the
// end bit (where R13-R14 keep it), and the three streams set up from it.
void readParts(Reader &r, DwgObject &o, DwgVersion version, uint32_t size, uint64_t endBit, uint64_t handleBits,
               const uint8_t *data) {
    readXData(r, o);
    if (o.entity && r.dat.B()) {
        const uint64_t graphics = version >= kDwgR2010 ? r.dat.BLL() : static_cast<uint32_t>(r.dat.RL());
        if (graphics > r.dat.remaining() / 8) throw DwgBitsError("graphics run past the end of the object");
        r.dat.seek(r.dat.position() + graphics * 8);
    }
    if (version <= kDwgR14) endBit = static_cast<uint32_t>(r.dat.RL());
    if (version >= kDwgR2010) {
        if (handleBits > static_cast<uint64_t>(size) * 8) throw DwgBitsError("handle stream larger than the object");
        endBit = static_cast<uint64_t>(size) * 8 - handleBits;
    }
    if (endBit > static_cast<uint64_t>(size) * 8 || endBit < r.dat.position())
        throw DwgBitsError("object data size does not fit the object");
    r.hdl = DwgBits(data, size, version);
    r.hdl.seek(endBit);
    if (version >= kDwgR2007) {
        uint64_t strStart = 0;
        r.str = r.dat;
        if (dwgStringStreamStart(r.dat, endBit, strStart)) {
            r.str.setEnd(endBit);
            r.str.seek(strStart);
            r.dat.setEnd(strStart);
        } else {
            r.dat.setEnd(endBit - 1);
            r.str.setEnd(0);
        }
    } else {
        r.dat.setEnd(endBit);
    }
}

}  // namespace

DwgObject dwgDecodeObject(const DwgObjectContext &ctx, uint64_t offset, std::string &error) {
    const std::vector<uint8_t> &buf = *ctx.objects;
    if (offset >= buf.size()) throw DwgBitsError("object lies beyond the end of its section");
    Reader r(ctx);
    DwgBits head(buf.data() + offset, buf.size() - offset, ctx.version);
    const uint32_t size = head.MS();
    uint64_t handleBits = 0;
    if (ctx.version >= kDwgR2010) handleBits = head.MC();
    const uint64_t start = head.position() / 8;
    if (size > buf.size() - offset - start || buf.size() - offset - start - size < 2)
        throw DwgBitsError("object of " + std::to_string(size) + " bytes runs past the end of its section");
    const uint8_t *data = buf.data() + offset + start;
    const uint16_t stored = static_cast<uint16_t>(data[size] | data[size + 1] << 8);
    r.dat = DwgBits(data, size, ctx.version);
    DwgObject o;
    if (dwgCrc8(0xC0C1, buf.data() + offset, start + size) != stored) {
        // Damaged: only its kind is read, for the message.
        o.intact = false;
        o.type = r.dat.OT();
        if (const char *n = fixedName(o.type)) o.dxfName = n;
        else if (auto it = ctx.classes->find(o.type); it != ctx.classes->end()) o.dxfName = it->second.dxfName;
        error = "its checksum does not match";
        return o;
    }
    o.type = r.dat.OT();
    uint64_t endBit = 0;
    if (ctx.version >= kDwgR2000 && ctx.version <= kDwgR2007) endBit = static_cast<uint32_t>(r.dat.RL());
    DwgHandleRef own = r.dat.H();
    o.handle = own.value;
    r.self = own.value;
    if (const char *n = fixedName(o.type)) {
        o.dxfName = n;
        o.entity = fixedIsEntity(o.type);
    } else if (o.type >= 500) {
        auto it = ctx.classes->find(o.type);
        if (it == ctx.classes->end()) throw DwgBitsError("object type " + std::to_string(o.type) + " has no class");
        o.dxfName = it->second.dxfName;
        o.entity = it->second.entity;
    } else {
        throw DwgBitsError("object type " + std::to_string(o.type) + " is unknown");
    }
    // From here on the object's kind is known: a failure leaves it out by that name.
    try {
        readParts(r, o, ctx.version, size, endBit, handleBits, data);
        if (o.entity) {
            EntityCommon c;
            readEntityCommon(r, o, c);
            OdDbEntityPtr e = readEntity(r, o);
            if (e) applyCommon(e.get(), c);
            o.object = e;
        } else {
            readObjectCommon(r, o);
            o.object = readObject(r, o);
        }
        o.decoded = true;
    } catch (const DwgBitsError &e) {
        o.object = OdDbObjectPtr();
        error = e.what();
    }
    return o;
}
