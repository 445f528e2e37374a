// The kit's DXF loader: its state and what its parts share. dxf_loader.cpp follows the
// file's sections and reads the header, the blocks and the entities; the entities are
// built by dxf_entities.cpp (the classic kinds and hatch boundaries) and
// dxf_annotations.cpp (the kinds the kit keeps beside them, dimension sizes), the tables
// and objects by dxf_tables.cpp, ACIS data by dxf_acis.cpp.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/cpnamed.h"
#include "platform/cadkit/dxf/dxf_groups.h"
#include "platform/cadkit/oddb.h"

namespace cadkit_dxf {

// One entity or object: its groups.
struct Record {
    std::string type;
    int at = 0;
    std::vector<Group> groups;
};

inline std::wstring fold(const OdString &s) {
    std::wstring k = s.wide();
    for (wchar_t &c : k)
        if ((c >= L'a' && c <= L'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7)) c = static_cast<wchar_t>(c - 32);
    return k;
}


// Kinds that follow an entity as its parts up to a SEQEND.
inline bool isChildKind(std::string_view t) { return t == "VERTEX" || t == "ATTRIB" || t == "SEQEND"; }

inline OdGeMatrix3d ocsOf(const OdGeVector3d &n) { return OdGeMatrix3d::planeToWorld(n); }

// The ACIS text of a DXF file: every printable character c is stored as 159 - c.
std::string decodeSat(std::string_view stored);
// Bytes from hexadecimal text, up to the first character that is no hexadecimal digit.
std::string unhex(std::string_view hex);

class Loader {
public:
    Loader(std::string_view data, OdDbDatabase *db) : in_(data), db_(db), report_(db->loadReport()) {}
    void run();

private:
    // ---- values and texts ----
    double num(const Group &g) const { return toDouble(in_, g); }
    long long integer(const Group &g) const { return toInt(in_, g); }
    OdUInt64 handle(const Group &g) const { return toHandle(in_, g); }
    [[noreturn]] void bad(int at, const std::string &what) const { throw Bad{at, what}; }
    // A stored value with the ASCII form's "^" escapes undone (decoded holds it when needed).
    std::string_view uncaret(std::string_view stored, std::string &decoded) const;
    OdString text(std::string_view stored) const;

    Record readRecord(const Group &start);
    void header();
    void tables();
    void blocks();
    void entitiesSection();
    void objects();
    void acdsData();
    void skipSection();
    // The next group of a section, which must be group 0: other groups are passed over.
    // False at ENDSEC.
    bool nextInSection(Group &g);
    // Where the data ended, in words.
    std::string cutText(const Cut &c) const;

    // Reads one entity (with its children) and builds it; null, with the record counted
    // in the report, when it cannot be built.
    OdDbEntityPtr readEntity(const Group &start, bool &paper);
    // Builds an entity and takes it into the database; a child (handleOut given) is not
    // taken in, its handle is stored there.
    OdDbEntityPtr build(const Record &r, bool &paper, const std::vector<Record> &children,
                        OdUInt64 *handleOut = nullptr);
    void common(OdDbObject *obj, const Record &r, size_t &i, bool &handled);
    void addToDb(const OdDbObjectPtr &obj, OdUInt64 handle, int at);
    OdDbBlockTableRecord *blockNamed(const OdString &name);
    void buildHatchBoundary(OdDbHatch *hatch, const Record &r, size_t k);
    // Entities of the kinds the kit keeps beside the classic ones; false when the type
    // is none of them.
    bool buildAnnotation(const Record &r, OdDbEntityPtr &ent);
    // The ACIS data of a REGION, 3DSOLID or BODY in its own groups (before group end):
    // SAT text, or nothing when it stands in the ACDSDATA section.
    std::string satText(const std::vector<Group> &gs, size_t end) const;
    // The sizes of a dimension style, with the overrides of the entity's extended data.
    void dimensionSizes(const OdDbEntity *e, const std::string &styleName, double &height, double &gap,
                        int &decimals) const;

    GroupReader in_;
    std::vector<Group> scratch_;  // the groups of the record being read
    OdDbDatabase *db_;
    OdDbLoadReport &report_;
    bool utf8_ = false;
    std::unique_ptr<CpNamedDecoder> codePage_;  // a page other than 1252, before R2007
    struct PendingRef {
        OdDbObjectPtr object;
        std::wstring name;
    };
    std::vector<PendingRef> pendingBlocks_;
    struct PendingHandle {
        OdDbObjectPtr object;
        OdUInt64 handle;
    };
    std::vector<PendingHandle> pendingBlockHandles_;  // multileader block content
    struct PendingEntry {
        OdSmartPtr<OdDbDictionary> dict;
        std::wstring key;
        OdUInt64 handle;
    };
    std::vector<PendingEntry> pendingEntries_;
    std::vector<std::pair<OdDbObjectPtr, OdUInt64>> pendingXdicts_;
    std::map<std::wstring, OdDbBlockTableRecord *> blocksByName_;
    std::map<OdUInt64, std::string> acds_;  // ACIS data of an entity, by its handle
    int fitSplines_ = 0;                    // hatch spline edges drawn through their fit points
    int sectionAt_ = 0;
    std::string section_;
    int sectionEntities_ = 0;
};

}  // namespace cadkit_dxf
