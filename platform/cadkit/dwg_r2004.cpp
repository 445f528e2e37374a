// The R2004 and R2007 containers of DWG files (see dwg_sections.h).
#include "platform/cadkit/dwg_sections.h"

#include "platform/cadkit/odrx.h"

// Releases from 2004 on are refused until their page coding is read.
DwgSections dwgReadSectionsR2004(std::string_view file) {
    throw OdError(eDwgNotSupported,
                  OdString::fromAnsi("DWG file (" + std::string(file.substr(0, 6)) + ") is not supported yet"));
}

DwgSections dwgReadSectionsR2007(std::string_view file) {
    throw OdError(eDwgNotSupported,
                  OdString::fromAnsi("DWG file (" + std::string(file.substr(0, 6)) + ") is not supported yet"));
}
