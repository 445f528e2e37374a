// The sections of a DWG file once its container is taken apart.
//
// A DWG file is a container of named sections; how they are found differs by release:
// R13-R15 (AC1012-AC1015) list them in section-locator records of the file header,
// R2004 and later (AC1018, AC1024, AC1027, AC1032) keep them in compressed pages behind
// an encrypted header, a page map and a section map, and R2007 (AC1021) adds its own
// page coding (Reed-Solomon interleaving) and compression. Everything above this layer
// (header variables, classes, the object map, the objects) is read from plain byte
// buffers and does not know which container they came from.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cadkit/odrx.h"

struct DwgSections {
    std::string version;          // the file's six-byte version id, "AC1015"
    uint8_t maintenance = 0;      // maintenance release version from the file header
    uint16_t codePage = 0;        // the file header's code page number (DWGCODEPAGE)
    // The bytes of each section as the format lays them out (sentinels, sizes and
    // CRCs included where the section has them), decompressed and decoded, by their
    // R2004 names: "AcDb:Header", "AcDb:Classes", "AcDb:Handles", "AcDb:AcDbObjects",
    // "AcDb:ObjFreeSpace", "AcDb:Template", "AcDb:AuxHeader", ... R13-R15 files give their
    // locator records these names (0 header, 1 classes, 2 object map, 3 free space, 4
    // template) and "AcDb:AcDbObjects" is the whole file there, because their object map
    // holds file offsets; from R2004 on the map's offsets are into the objects section.
    std::map<std::string, std::vector<uint8_t>> sections;
    // Bytes that the error-correcting code of R2007 pages restored.
    uint64_t corrected = 0;
    // Side sections that could not be read and are left out, each with why ("section
    // AcDb:Preview, page 3: data checksum does not match").
    struct LeftOut {
        std::string name, reason;
    };
    std::vector<LeftOut> leftOut;

    const std::vector<uint8_t> *section(const std::string &name) const {
        auto it = sections.find(name);
        return it == sections.end() ? nullptr : &it->second;
    }
};

// Whether the drawing is read from the section: the header variables, the classes, the
// object map and the objects. The others are side sections (the thumbnail, application
// and summary records, the revision history, the data storage, ...): the drawing is
// read without one that cannot be read.
CADKIT_API bool dwgIsDrawingSection(std::string_view name);

// The container readers. Each takes the whole file and throws OdError(eMalformedDwg)
// with a text naming the section or page that is broken (a checksum or sentinel that
// does not match, a page or size beyond the file); none reads outside its input. From
// R2004 on, a side section that cannot be read is left out and listed in leftOut.
CADKIT_API DwgSections dwgReadSectionsR13(std::string_view file);    // AC1012, AC1014, AC1015
CADKIT_API DwgSections dwgReadSectionsR2004(std::string_view file);  // AC1018, AC1024, AC1027, AC1032
CADKIT_API DwgSections dwgReadSectionsR2007(std::string_view file);  // AC1021
