// What the readers of one DWG object's data share (see dwg_loader.h for the DwgObject
// they fill). dwg_objects.cpp reads the common part every object has and hands its own
// data to the reader of its family: dwg_entities.cpp (the classic entities),
// dwg_annotations.cpp (dimensions, leaders, tolerances, multileaders, tables, multilines,
// images, shapes and infinite lines), dwg_tables.cpp (table records, control objects,
// dictionaries, extended records) and dwg_acis.cpp (regions and solids).
#pragma once

#include <cmath>
#include <cstdint>
#include <string>

#include "platform/cadkit/dwg/dwg_loader.h"

namespace cadkit_dwg {

inline OdGeMatrix3d ocsOf(const OdGeVector3d &n) { return OdGeMatrix3d::planeToWorld(n); }

inline OdGeVector3d unitNormal(double x, double y, double z) {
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

// The entity's common part and its common handles.
struct EntityCommon {
    DwgColor color;
    bool invisible = false;
    int numReactors = 0;
    bool xdicMissing = false, byLayerLt = false, noLinks = false;
    unsigned plotFlags = 0, materialFlags = 0;
    bool vs[3] = {false, false, false};
};

// The common values of an entity (from the entity mode on), without its handles.
void readEntityValues(Reader &r, DwgObject &o, EntityCommon &c);

// ---- The families' readers ----------------------------------------------------------

// An entity's own data (dwg_entities.cpp); null for the kinds the database does not keep
// as entities (block and sequence ends, vertices, whose data goes into o).
OdDbEntityPtr readEntity(Reader &r, DwgObject &o);
// The scale of a reference: three doubles before R2000, a short form after.
void readScale(Reader &r, OdGeVector3d &scale);

// dwg_annotations.cpp
OdDbEntityPtr readDimension(Reader &r, DwgObject &o);
OdDbEntityPtr readLeader(Reader &r, DwgObject &o);
OdDbEntityPtr readTolerance(Reader &r, DwgObject &o);
OdDbEntityPtr readMLeader(Reader &r, DwgObject &o);
OdDbEntityPtr readTable(Reader &r, DwgObject &o);
OdDbEntityPtr readMline(Reader &r);
OdDbEntityPtr readRasterImage(Reader &r, bool wipeout);
OdDbEntityPtr readShape(Reader &r);
OdDbEntityPtr readInfiniteLine(Reader &r, DwgObject &o);

// An object's own data (dwg_tables.cpp); null for those the database does not keep.
OdDbObjectPtr readObject(Reader &r, DwgObject &o);

// REGION, 3DSOLID and BODY (dwg_acis.cpp).
OdDbEntityPtr readModelerGeometry(Reader &r, int type);

}  // namespace cadkit_dwg
