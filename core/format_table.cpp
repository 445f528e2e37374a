// The built-in format table. Row order matters: every lookup takes the first match, so
// "dxf" and "dgn" files go to the ODA rows unless the host chooses by id.
//
// Each format's entries are filled in as its module is built; a null entry is one the
// module does not offer (yet): choosing the format works, and the roads refuse what it
// cannot do with their own messages.
#include "core/formats.h"
#include "formats/cadgis/dgn7/dgn7.h"
#include "formats/cadgis/dxf/dxf.h"
#include "formats/cadgis/mapinfo/mapinfo.h"
#include "formats/cadgis/sdo/sdo.h"
#include "formats/cadgis/shape/shape.h"
#include "formats/family/hlv_entries.h"
#include "formats/family/kfi_entries.h"
#include "formats/family/sdv_export.h"
#include "formats/survey/cloudcsv/cloudcsv.h"
#include "formats/survey/dsfl/dsfl.h"
#include "formats/survey/geo/geo.h"
#include "formats/survey/geocad/geocad.h"
#include "formats/survey/kf85/kf85.h"
#include "formats/survey/kof/kof.h"
#include "formats/survey/mapdat/mapdat.h"
#include "formats/survey/pxy/pxy.h"
#include "formats/survey/quadri/quadri.h"
#include "formats/survey/sosi/sosi.h"
#include "formats/survey/threetab/threetab.h"
#include "formats/survey/tmod/tmod.h"
#include "oda/oda.h"
#include "oda/oda_dialogs.h"

namespace {

// Holds the built-in formats as constant rows of id, flags, display name, extension list and entry
// functions, and hands them out through one file-wide pointer. pCnvFormatTable returns that
// pointer, so lookups that ask for the table work on whichever rows are installed at that moment.
// vCnvTestSetFormatTable moves the pointer to the caller's rows or back to the built-in ones. No
// rows are copied and the pointer has no lock, so a swap must not run alongside a lookup.
#define HV_ROW(id, flags, name, ext, multi) \
    FormatRow { id, flags, name, ext, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, multi }

// Values are positional: after the extensions come open, close, read, write, export options,
// import options, attribute scan, extent and the multi-layer switch. Export options precede import
// options although read precedes write, and the compiler does not catch a swap of the two dialogs.
// Extensions must be in lower case, because the wanted extension is lower-cased and then compared
// exactly. The array bound is fixed: too many rows fail to compile, while too few leave zeroed
// rows whose null name would reach strcmp in iCnvFindFormatByName.
const FormatRow kFormatTable[kCnvTableRows] = {
    FormatRow{8, 0, "Halvok (kfi/cfi)", "kfi", boKfiOpen, boKfiClose, boKfiRead, boKfiWrite, nullptr, nullptr, boKfiScanAttributes, nullptr, 0},
    FormatRow{23, 0, "DWG/DXF (ODA)", "dwg;dxf;dgn", boOdaDwgOpen, boOdaDwgClose, boOdaDwgRead, nullptr, nullptr, iOdaDwgImportOptionsDialog, boOdaDwgScanAttributes, boOdaDwgGetExtent, 0},
    FormatRow{2, 0, "DXF (Autocad)", "dxf", boDxfOpen, boDxfClose, boDxfRead, boDxfWrite, iDxfExportOptionsDialog, iDxfImportOptionsDialog, boDxfScanAttributes, nullptr, 0},
    FormatRow{3, 0, "Shape (ESRI)", "shp", boShapeOpen, boShapeClose, boShapeRead, boShapeWrite, iShapeExportOptionsDialog, iShapeImportOptionsDialog, boShapeScanAttributes, boShapeGetExtent, 0},
    FormatRow{4, 0, "3-tab", "03", boTab3Open, boTab3Close, boTab3Read, boTab3Write, nullptr, nullptr, boTab3ScanAttributes, nullptr, 0},
    FormatRow{1, 0, "Sosi", "sos", boSosiOpen, boSosiClose, boSosiRead, boSosiWrite, iSosiExportOptionsDialog, iSosiImportOptionsDialog, boSosiScanAttributes, boSosiGetExtent, 1},
    FormatRow{13, 0, "MapDat", "kor", boMapDatOpen, boMapDatClose, boMapDatRead, boMapDatWrite, nullptr, nullptr, boMapDatScanAttributes, nullptr, 0},
    FormatRow{7, kFormatFlagOpenAfterWrite, "KSC (Old - Ver. 7)", "ksc", boMapDatOpen, boMapDatClose, boMapDatRead, boMapDatWrite, nullptr, nullptr, boMapDatScanAttributes, nullptr, 0},
    FormatRow{6, 0, "Tmod", "tmo", boTmodOpen, boTmodClose, boTmodRead, boTmodWrite, nullptr, nullptr, nullptr, nullptr, 0},
    FormatRow{9, 0, "KF85 (Swedish)", "k85;kf", boKf85Open, boKf85Close, boKf85Read, nullptr, nullptr, nullptr, boKf85ScanAttributes, nullptr, 0},
    FormatRow{10, 0, "Quadri", "gdd", boQuadriOpen, boQuadriClose, boQuadriRead, nullptr, nullptr, iQuadriImportOptionsDialog, boQuadriScanAttributes, boQuadriGetExtent, 0},
    FormatRow{11, 0, "SDO (bulk-loader file)", "ctl", boSdoOpen, boSdoClose, nullptr, boSdoWrite, iSdoExportOptionsDialog, nullptr, nullptr, nullptr, 0},
    FormatRow{14, 0, "MIF (Mapinfo)", "mif", boMifOpen, boMifClose, boMifRead, nullptr, nullptr, iMifTabImportOptionsDialog, boMifScanAttributes, boMifGetExtent, 0},
    FormatRow{15, 0, "TAB (Mapinfo)", "tab", boMapInfoTabOpen, boMapInfoTabClose, boMapInfoTabRead, nullptr, nullptr, iMifTabImportOptionsDialog, boMapInfoTabScanAttributes, boMapInfoTabGetExtent, 0},
    FormatRow{12, 0, "DGN (Old - Ver. 7)", "dgn", boDgn7Open, boDgn7Close, boDgn7Read, nullptr, nullptr, nullptr, boDgn7ScanAttributes, nullptr, 0},
    FormatRow{18, 0, "HLV (Halvok)", "hlv", boHlvAsciiOpen, boHlvAsciiClose, boHlvAsciiRead, boHlvAsciiWrite, iHlvAsciiExportOptionsDialog, nullptr, boHlvAsciiScanAttributes, nullptr, 0},
    FormatRow{19, 0, "KOF", "kof", boKofOpen, boKofClose, boKofRead, boKofWrite, nullptr, nullptr, boKofScanAttributes, nullptr, 0},
    FormatRow{20, 0, "DSFL (Danish)", "dsf;dsfl", boDsflOpen, boDsflClose, boDsflRead, nullptr, nullptr, nullptr, boDsflScanAttributes, boDsflGetExtent, 0},
    FormatRow{21, 0, "Halvok DB(sdv)", "txt", boSdvOpen, boSdvClose, nullptr, boSdvWrite, nullptr, nullptr, nullptr, nullptr, 0},
    FormatRow{22, 0, "GeoCad (binary)", "bnr", boGeoCadOpen, boGeoCadClose, boGeoCadRead, nullptr, nullptr, nullptr, boGeoCadScanAttributes, nullptr, 0},
    FormatRow{24, 0, "DGN (ODA)", "dgn", boOdaDgnOpen, boOdaDgnClose, boOdaDgnRead, nullptr, nullptr, iOdaDgnImportOptionsDialog, boOdaDgnScanAttributes, boOdaDgnGetExtent, 0},
    FormatRow{25, 0, "GEO (SBG)", "geo", boSbgGeoOpen, boSbgGeoClose, boSbgGeoRead, boSbgGeoWrite, nullptr, nullptr, nullptr, nullptr, 0},
    FormatRow{27, 0, "PXY", "pxy", boPxyOpen, boPxyClose, boPxyRead, boPxyWrite, boPxyExportSetup, boPxyImportSetup, boPxyScanAttributes, boPxyGetExtent, 0},
    FormatRow{28, 0, "CSV UnicontrolCloud", "csv", boCsvCloudOpen, boCsvCloudClose, boCsvCloudRead, nullptr, nullptr, nullptr, nullptr, nullptr, 0},
};

#undef HV_ROW

// Starts at the built-in rows and is never null, because the setter replaces null by the built-in
// table; lookups therefore index it without a check.
const FormatRow *g_table = kFormatTable;

}  // namespace

// The order has visible effects: a "dxf" path finds id 23 first, whose write entry is null, so a
// host that wants DXF output has to select id 2 explicitly.
const FormatRow *pCnvFormatTable() {
    return g_table;
}

// Lookups loop up to kCnvTableRows whatever is installed, so a shorter array would be read past
// its end. A context that took its rows in use from the earlier table keeps pointing there after a
// swap; calling pCnvSetValidFormats with "0" makes it take the new one. Caller rows must therefore
// outlive such contexts too.
void vCnvTestSetFormatTable(const FormatRow *rows) {
    g_table = rows ? rows : kFormatTable;
}
