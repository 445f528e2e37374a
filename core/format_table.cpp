// The built-in format table. Row order matters: every lookup takes the first match, so
// "dxf" and "dgn" files go to the ODA rows unless the host chooses by id.
//
// Each format's entries are filled in as its module is built; a null entry is one the
// module does not offer (yet): choosing the format works, and the roads refuse what it
// cannot do with their own messages.
#include "core/formats.h"

namespace {

#define HV_ROW(id, flags, name, ext, multi) \
    FormatRow { id, flags, name, ext, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, multi }

const FormatRow kFormatTable[kCnvTableRows] = {
    HV_ROW(8, 0, "Halvok (kfi/cfi)", "kfi", 0),
    HV_ROW(23, 0, "DWG/DXF (ODA)", "dwg;dxf;dgn", 0),
    HV_ROW(2, 0, "DXF (Autocad)", "dxf", 0),
    HV_ROW(3, 0, "Shape (ESRI)", "shp", 0),
    HV_ROW(4, 0, "3-tab", "03", 0),
    HV_ROW(1, 0, "Sosi", "sos", 1),
    HV_ROW(13, 0, "MapDat", "kor", 0),
    HV_ROW(7, kFormatFlagOpenAfterWrite, "KSC (Old - Ver. 7)", "ksc", 0),
    HV_ROW(6, 0, "Tmod", "tmo", 0),
    HV_ROW(9, 0, "KF85 (Swedish)", "k85;kf", 0),
    HV_ROW(10, 0, "Quadri", "gdd", 0),
    HV_ROW(11, 0, "SDO (bulk-loader file)", "ctl", 0),
    HV_ROW(14, 0, "MIF (Mapinfo)", "mif", 0),
    HV_ROW(15, 0, "TAB (Mapinfo)", "tab", 0),
    HV_ROW(12, 0, "DGN (Old - Ver. 7)", "dgn", 0),
    HV_ROW(18, 0, "HLV (Halvok)", "hlv", 0),
    HV_ROW(19, 0, "KOF", "kof", 0),
    HV_ROW(20, 0, "DSFL (Danish)", "dsf;dsfl", 0),
    HV_ROW(21, 0, "Halvok DB(sdv)", "txt", 0),
    HV_ROW(22, 0, "GeoCad (binary)", "bnr", 0),
    HV_ROW(24, 0, "DGN (ODA)", "dgn", 0),
    HV_ROW(25, 0, "GEO (SBG)", "geo", 0),
    HV_ROW(27, 0, "PXY", "pxy", 0),
    HV_ROW(28, 0, "CSV UnicontrolCloud", "csv", 0),
};

#undef HV_ROW

const FormatRow *g_table = kFormatTable;

}  // namespace

const FormatRow *pCnvFormatTable() {
    return g_table;
}

void vCnvTestSetFormatTable(const FormatRow *rows) {
    g_table = rows ? rows : kFormatTable;
}
