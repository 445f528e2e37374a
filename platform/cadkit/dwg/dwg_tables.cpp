// Table records, control objects, dictionaries and extended records of DWG objects (see
// dwg_objects.h).
#include <cstdio>

#include "platform/cadkit/dwg/dwg_objects.h"

namespace {

using namespace cadkit_dwg;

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

}  // namespace

namespace cadkit_dwg {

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

}  // namespace cadkit_dwg
