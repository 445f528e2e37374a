// The DWG loader's own records: what the sections above the container hold (header
// variables, classes, the object map) and each object as decoded before the database
// links them. dwg_loader.cpp reads the sections and builds the database;
// dwg_objects.cpp decodes one object through the readers of its family
// (dwg_objects.h).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/cpnamed.h"
#include "platform/cadkit/dwg/dwg_bits.h"
#include "platform/cadkit/dwg/dwg_sections.h"
#include "platform/cadkit/oddb.h"

// The header variables the import uses, and the handles the objects hang from.
struct DwgHeader {
    uint64_t handseed = 0;
    int insunits = 0;
    OdGePoint3d extmin{1e20, 1e20, 1e20}, extmax{-1e20, -1e20, -1e20};
    uint64_t blockControl = 0, layerControl = 0, styleControl = 0, linetypeControl = 0, appidControl = 0;
    uint64_t namedObjects = 0;
    uint64_t paperSpace = 0, modelSpace = 0;
    uint64_t ltByLayer = 0, ltByBlock = 0, ltContinuous = 0;
};

struct DwgClass {
    std::string dxfName;   // as ANSI
    bool entity = false;   // instances are entities (item class 0x1F2)
};

// One item of extended data as stored; strings already in the kit's text.
struct DwgXDataItem {
    int code = 0;           // DXF group code, 1000 to 1071
    OdString text;          // 1000, 1004 (hex), 1005 (hex)
    uint64_t handle = 0;    // 1003: the layer's handle
    double values[3] = {0, 0, 0};
    int64_t integer = 0;    // 1070, 1071
};
struct DwgXData {
    uint64_t app = 0;       // the APPID record's handle
    std::vector<DwgXDataItem> items;
};

// The sizes of a dimension style that leaders and tolerances use (DIMSCALE, DIMASZ,
// DIMTXT, DIMGAP), with the kit's defaults.
struct DwgDimSizes {
    double scale = 1, arrow = 0.18, text = 0.18, gap = 0.09;
};

// An object as decoded: its kit object (null for those the database does not keep)
// and the handles it refers to, resolved once every object is read.
struct DwgObject {
    uint64_t handle = 0;
    int type = 0;
    std::string dxfName;
    OdDbObjectPtr object;
    bool entity = false;
    bool decoded = false;   // its own data was read (else only its common part)
    bool intact = true;     // its checksum matched (else only its kind was read)

    // Common links.
    uint64_t owner = 0, xdic = 0;
    std::vector<DwgXData> xdata;
    // Entities: where they belong before R2004 (entity mode 1 paper space, 2 model
    // space, 0 the owner) and their neighbours in that list.
    int entmode = 0;
    uint64_t prev = 0, next = 0;
    uint64_t layer = 0, linetype = 0;
    uint64_t colorBook = 0;  // the book colour that gives the entity its RGB
    bool hasRgb = false;     // a book colour's own RGB
    uint32_t rgb = 0;
    int linetypeFlags = 0;  // 0 by layer, 1 by block, 2 continuous, 3 by handle

    // What an object of its kind refers to: a control object's records, a block's
    // entities, a dictionary's items, a polyline's vertices, a reference's attributes
    // (R2004 on a list; before, the first and last of a chain).
    std::vector<uint64_t> list;
    uint64_t first = 0, last = 0;
    bool chained = false;   // first/last give the list
    std::vector<OdString> keys;  // dictionary keys, beside list
    uint64_t style = 0;     // a text's style
    uint64_t block = 0;     // a reference's or dimension's block
    OdString name;          // a symbol table record's name
    // A leader's hook line: from its last vertex to where it starts (along the x
    // direction, to the side the file says); R13-R14 keep its length in dim.arrow.
    bool hook = false;
    OdGeVector3d hookDirection;
    // A dimension style's sizes (dimStyle set).
    bool dimStyle = false;
    DwgDimSizes dim;
    double elevation = 0;   // a 2D polyline's, for its vertices
    struct Vertex {
        OdGePoint3d point;
        double startWidth = 0, endWidth = 0, bulge = 0;
        int flags = 0;
        bool isFace = false;  // a polyface mesh's face: vertex numbers from 1
        int face[4] = {0, 0, 0, 0};
    } vertex;
};

// Text of the drawing: the code page's bytes (before R2007) or UTF-16 (after) into the
// kit's text, with \U+XXXX escapes of letters outside the code page.
class CADKIT_API DwgTextDecoder {
public:
    // The drawing's code page number (30 is the ANSI page; unknown ones read as it).
    void open(int codePage);
    OdString decode(const std::string &raw, DwgVersion version);
    // Invalid sequences of the page, replaced by '?'.
    size_t lost() const { return decoder_.lost(); }

private:
    CpNamedDecoder decoder_;
};

// One text of a drawing of that code page and release, as the loader decodes it; lost
// (when given) gets the number of invalid sequences.
CADKIT_API OdString dwgDecodeText(int codePage, const std::string &raw, DwgVersion version, size_t *lost = nullptr);


// Decodes the object at byte offset of the objects section; throws DwgBitsError (or
// OdError) when its data cannot be read. A DwgObject with decoded false comes back
// when its common part was read but not its own data (why in error).
struct DwgObjectContext {
    DwgVersion version;
    const std::vector<uint8_t> *objects;
    const std::map<int, DwgClass> *classes;
    DwgTextDecoder *text;
};
CADKIT_API DwgObject dwgDecodeObject(const DwgObjectContext &ctx, uint64_t offset, std::string &error);

// The data storage section of 2013 and later files: it holds the ACIS data (SAB) of
// regions and solids as records by entity handle. geometryOf gives the entity of a
// handle (null when there is none); a record that cannot be read goes to skip with its
// handle (0 when the section's own structure is broken) and why.
void dwgReadDataStore(const std::vector<uint8_t> &section,
                      const std::function<OdDbModelerGeometry *(uint64_t)> &geometryOf,
                      const std::function<void(uint64_t, const std::string &)> &skip);
