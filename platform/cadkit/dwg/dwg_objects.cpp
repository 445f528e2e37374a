// One object of a DWG file, from its place in the objects section to a DwgObject (see
// dwg_loader.h): the common part every object has, then the data of its kind through the
// reader of its family (dwg_objects.h).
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

#include "platform/cadkit/dwg/dwg_objects.h"

namespace cadkit_dwg {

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

}  // namespace cadkit_dwg

namespace {

using namespace cadkit_dwg;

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

// The entity's common part: its values, then its common handles.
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

