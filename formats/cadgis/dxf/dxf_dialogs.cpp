// The option dialogs of "DXF (Autocad)": section "Cnv_DXF_Export" that the writer reads
// and section "Cnv_DXF_Import" that the reader reads, both in the context's hlv2cnv.ini.
#include "base/ui/dlg.h"
#include "formats/cadgis/dxf/dxf.h"
#include "ui/options/optiondlg.h"

namespace {

// ---- Export -------------------------------------------------------------------------------

enum ExportId {
    // The ids tie the three tables together: an item in kExportItems, its row in kExportFields or
    // a radio table, and the greying in updateExport. The group box keeps a bare 1133 because no
    // field or handler refers to it.
    kFlip = 1020, kAnnot = 1021, kLayerInfo = 1022, kTo2D = 1023,
    kAnnot1 = 1060, kAnnot2 = 1061, kAnnot3 = 1062, kLayerAttr = 1063,
    kAttrLayer = 1120, kTypeLayer = 1121, kSameHeights = 1122, kAll3D = 1123,
};

// Row order matters: Windows takes the tab order from it, and a radio group runs from one WS_GROUP
// control to the next. A row put between two radios of a pair can therefore split the pair.
const WINDLGITEM kExportItems[] = {
    {kFlip, "BUTTON", "Flip X/Y plane", kOptCheck, 0, 7, 7, 200, 10},
    {1133, "BUTTON", "Layer info", kOptGroupBox, 0, 7, 20, 226, 44},
    {kAttrLayer, "BUTTON", "Use attribute\nas layername:", kOptRadioFirst, 0, 14, 31, 90, 16},
    {kTypeLayer, "BUTTON", "Use objecttype as layername", kOptRadio, 0, 14, 50, 200, 10},
    {kLayerAttr, "EDIT", "", kOptEditFirst, 0, 108, 32, 118, 12},
    {kLayerInfo, "BUTTON", "Write layer info in header", kOptCheck | WS_GROUP, 0, 7, 68, 200, 10},
    {kAnnot, "BUTTON", "Write point attributes as text:", kOptCheck, 0, 7, 82, 200, 10},
    {kAnnot1, "EDIT", "", kOptEdit, 0, 14, 95, 68, 12},
    {kAnnot2, "EDIT", "", kOptEdit, 0, 86, 95, 68, 12},
    {kAnnot3, "EDIT", "", kOptEdit, 0, 158, 95, 68, 12},
    {kTo2D, "BUTTON", "Convert 3D lines to 2D lines", kOptCheck, 0, 7, 113, 200, 10},
    {kSameHeights, "BUTTON", "Only lines with same vertex heights", kOptRadioFirst, 0, 14, 126, 200, 10},
    {kAll3D, "BUTTON", "Convert all 3D lines", kOptRadio, 0, 14, 138, 200, 10},
    {IDOK, "BUTTON", "OK", kOptOk, 0, 127, 156, 50, 14},
    {IDCANCEL, "BUTTON", "Cancel", kOptCancel, 0, 183, 156, 50, 14},
};

// The size leaves 7 units beside and below the buttons: 183 + 50 = 233 of 240 across, 156 + 14 =
// 170 of 177 down. Rows added lower down need a larger height here.
const WINDLGTEMPLATE kExportTemplate = {"EXPOPT_DXF", "Options for writing DXF", kOptDlgStyle, 0, 0, 0, 240, 177,
                                        "MS Sans Serif", 8, kExportItems,
                                        static_cast<int>(sizeof kExportItems / sizeof kExportItems[0])};

// Each row pairs a button with the value stored for it. The field's .other is a row index, not a
// value: attraslayername=5 matches no row, so index 0 selects kAttrLayer, which stores 1.
const OptRadio kLayerRadios[] = {{kAttrLayer, 1}, {kTypeLayer, 0}};
// Here the nonzero choice is the second row, so the field needs .other = 1: convallto2D=5 then
// shows kAll3D. Swapping the rows means changing .other too.
const OptRadio kTo2DRadios[] = {{kSameHeights, 0}, {kAll3D, 1}};

// The writer takes any nonzero value of both radio keys as on.
const OptField kExportFields[] = {
    {.key = "flipxy", .kind = OptKind::Check, .id = kFlip},
    {.key = "attraslayername", .kind = OptKind::Radios, .radios = kLayerRadios, .radioCount = 2, .other = 0},
    {.key = "layer_attr", .kind = OptKind::Text, .id = kLayerAttr, .text = "S_FCODE", .size = 60},
    {.key = "write_layerinfo", .kind = OptKind::Check, .id = kLayerInfo},
    {.key = "useattr_annot", .kind = OptKind::Check, .id = kAnnot},
    {.key = "attr_annot1", .kind = OptKind::Text, .id = kAnnot1, .size = 30},
    {.key = "attr_annot2", .kind = OptKind::Text, .id = kAnnot2, .size = 30},
    {.key = "attr_annot3", .kind = OptKind::Text, .id = kAnnot3, .size = 30},
    {.key = "convto2D", .kind = OptKind::Check, .id = kTo2D},
    {.key = "convallto2D", .kind = OptKind::Radios, .radios = kTo2DRadios, .radioCount = 2, .other = 1},
};

// Works from the check boxes as they stand now, not from the stored options, so repeated calls do
// no harm. It only enables or disables controls; their texts and choices are left as they are.
void updateExport(HWND dlg) {
    const int annot = boDlgIsChecked(dlg, kAnnot);
    for (int id : {kAnnot1, kAnnot2, kAnnot3}) vDlgEnable(dlg, id, annot);
    const int to2D = boDlgIsChecked(dlg, kTo2D);
    for (int id : {kSameHeights, kAll3D}) vDlgEnable(dlg, id, to2D);
}

// updateExport is handed over as a callback because two check boxes here govern other controls.
// The import dialog has no such dependence and leaves the last three members at their defaults.
const OptDialog kExportDialog = {&kExportTemplate, "Cnv_DXF_Export", kExportFields,
                                 static_cast<int>(sizeof kExportFields / sizeof kExportFields[0]), OptTexts::All,
                                 true, updateExport};

// ---- Import -------------------------------------------------------------------------------

enum ImportId {
    // These numbers overlap the export ids (1020 is kFlip there, kPoly here), which works because
    // each dialog looks up only its own controls. The names must differ, since both unscoped enums
    // share one namespace.
    kPoly = 1020, kFcode = 1021, kFlipIn = 1022,
    kMeter = 1120, kMillimeter = 1121, kAsText = 1122, kAsPoint = 1123,
};

// The two radio pairs must be separate groups, or choosing how TEXT is read would clear the unit.
// WS_GROUP on kPoly ends the second one.
const WINDLGITEM kImportItems[] = {
    {1132, "BUTTON", "Coordinate units:", kOptGroupBox, 0, 7, 7, 110, 42},
    {kMeter, "BUTTON", "Meter", kOptRadioFirst, 0, 14, 19, 90, 10},
    {kMillimeter, "BUTTON", "Millimeter", kOptRadio, 0, 14, 32, 90, 10},
    {1133, "BUTTON", "Read TEXT objects as:", kOptGroupBox, 0, 123, 7, 110, 42},
    {kAsText, "BUTTON", "DXF Text", kOptRadioFirst, 0, 130, 19, 90, 10},
    {kAsPoint, "BUTTON", "DXF Point", kOptRadio, 0, 130, 32, 90, 10},
    {kPoly, "BUTTON", "Read closed polylines as polygons", kOptCheck | WS_GROUP, 0, 7, 56, 220, 10},
    {kFcode, "BUTTON", "Use S_FCODE instead of Layer", kOptCheck, 0, 7, 69, 220, 10},
    {kFlipIn, "BUTTON", "Flip X/Y plane", kOptCheck, 0, 7, 82, 220, 10},
    {IDOK, "BUTTON", "OK", kOptOk, 0, 127, 100, 50, 14},
    {IDCANCEL, "BUTTON", "Cancel", kOptCancel, 0, 183, 100, 50, 14},
};

const WINDLGTEMPLATE kImportTemplate = {"IMPOPT_DXF", "Options for reading DXF", kOptDlgStyle, 0, 0, 0, 240, 121,
                                        "MS Sans Serif", 8, kImportItems,
                                        static_cast<int>(sizeof kImportItems / sizeof kImportItems[0])};

// The reader takes only 1 as millimetres: every other unit shows (and is stored as) metres.
const OptRadio kUnitRadios[] = {{kMeter, 2}, {kMillimeter, 1}};
const OptRadio kTextRadios[] = {{kAsText, 0}, {kAsPoint, 1}};

// unit and usepoly carry .value because their defaults, 2 and 1, are not 0; keep them equal to
// what the reader assumes for a missing key.
const OptField kImportFields[] = {
    {.key = "unit", .kind = OptKind::Radios, .value = 2, .radios = kUnitRadios, .radioCount = 2, .other = 0},
    {.key = "textaspoint", .kind = OptKind::Radios, .radios = kTextRadios, .radioCount = 2, .other = 1},
    {.key = "usepoly", .kind = OptKind::Check, .id = kPoly, .value = 1},
    {.key = "usefcode", .kind = OptKind::Check, .id = kFcode},
    {.key = "flipxy", .kind = OptKind::Check, .id = kFlipIn},
};

const OptDialog kImportDialog = {&kImportTemplate, "Cnv_DXF_Import", kImportFields,
                                 static_cast<int>(sizeof kImportFields / sizeof kImportFields[0])};

}  // namespace

// A Windows dialog procedure has no parameter for the description, so each dialog needs its own
// function to bind one to the shared handler.
INT_PTR CALLBACK DlgProcExpoptDxf(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
    return iOptDialogProc(kExportDialog, dlg, msg, wParam, lParam);
}

INT_PTR CALLBACK DlgProcImpoptDxf(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
    return iOptDialogProc(kImportDialog, dlg, msg, wParam, lParam);
}

int iDxfExportOptionsDialog(ConverterContext *ctx, int, const FormatRow *, int) {
    return iOptRunDialog(kExportDialog, ctx, DlgProcExpoptDxf);
}

// The description passed here must be the one DlgProcImpoptDxf uses, as the two are not linked
// otherwise. The format arguments are ignored: the section is fixed in kImportDialog.
int iDxfImportOptionsDialog(ConverterContext *ctx, int, const FormatRow *, int) {
    return iOptRunDialog(kImportDialog, ctx, DlgProcImpoptDxf);
}
