// The CAD-kit rows' import option dialogs. Both show how 3D objects are drawn, how block
// references (DGN: cells) are taken apart, the drawing units and the tolerances of the
// vectorizer; they differ in the block choices and the keys they write.
#include "oda/oda_dialogs.h"

#include "base/ui/dlg.h"
#include "base/ui/msgbox.h"
#include "ui/options/optiondlg.h"

namespace {

// These ids tie the file together: the templates create the controls, the radio tables and field
// tables name them by id, and update and accept address them in the running dialog. An id changed
// or dropped here therefore affects all of those at once. Frames and captions that the code
// doesn't touch keep plain numbers in the templates; kUnitFactorLabel has a name because update
// enables and disables it.
enum Id {
    kUnitFactor = 1060, kCircleSeg = 1061, kCircleDev = 1062, kKnots = 1063, kSurfaceTol = 1064,
    kUnitAuto = 1120, kUnitOverride = 1121,
    kBlockPoints = 1122, kBlockConnect = 1123, kBlockSplit = 1124,
    kTriangles = 1125, kWireframe = 1126, kBoth = 1127,
    kUnitFactorLabel = 1133,
};

// The items both templates share; the block group is each template's own.
#define ODA_COMMON_ITEMS                                                                                      \
    {1136, "BUTTON", "Import 3d objects as:", kOptGroupBox, 0, 7, 7, 120, 52},                                \
    {kTriangles, "BUTTON", "Trianglenet", kOptRadioFirst, 0, 14, 19, 110, 10},                                \
    {kWireframe, "BUTTON", "Wireframe", kOptRadio, 0, 14, 32, 110, 10},                                       \
    {kBoth, "BUTTON", "Wireframe + Trianglenet", kOptRadio, 0, 14, 45, 110, 10},                              \
    {1132, "BUTTON", "Coordinate units in file", kOptGroupBox, 0, 7, 64, 246, 56},                           \
    {kUnitAuto, "BUTTON", "Automatic (use the units in file)", kOptRadioFirst, 0, 14, 76, 200, 10},          \
    {kUnitOverride, "BUTTON", "Override units", kOptRadio, 0, 14, 89, 200, 10},                              \
    {kUnitFactorLabel, "STATIC", "1 Drawing unit in mm:", kOptLabel | WS_GROUP, 0, 24, 104, 110, 8},         \
    {kUnitFactor, "EDIT", "", kOptEditFirst, 0, 140, 102, 100, 12},                                          \
    {1134, "STATIC", "Circle Segmentation (Trianglenet):", kOptLabel, 0, 7, 128, 130, 8},                    \
    {kCircleSeg, "EDIT", "", kOptEdit, 0, 140, 126, 100, 12},                                                \
    {1137, "STATIC", "Max Circle Deviation (Wireframe):", kOptLabel, 0, 7, 143, 130, 8},                     \
    {kCircleDev, "EDIT", "", kOptEdit, 0, 140, 141, 100, 12},                                                \
    {1138, "STATIC", "Spline Segmentation (Trianglenet):", kOptLabel, 0, 7, 158, 130, 8},                    \
    {kKnots, "EDIT", "", kOptEdit, 0, 140, 156, 100, 12},                                                    \
    {1139, "STATIC", "Surface Tolerance (Trianglenet):", kOptLabel, 0, 7, 173, 130, 8},                      \
    {kSurfaceTol, "EDIT", "", kOptEdit, 0, 140, 171, 100, 12},                                               \
    {IDOK, "BUTTON", "OK", kOptOk, 0, 147, 192, 50, 14},                                                     \
    {IDCANCEL, "BUTTON", "Cancel", kOptCancel, 0, 203, 192, 50, 14}

// The blocks group comes first with three choices, followed by the shared items. Its first radio
// carries kOptRadioFirst and the others kOptRadio, so a choice put in front has to take that role
// over.
const WINDLGITEM kDwgItems[] = {
    {1135, "BUTTON", "Block References", kOptGroupBox, 0, 133, 7, 120, 52},
    {kBlockPoints, "BUTTON", "Convert block references to points", kOptRadioFirst, 0, 140, 19, 110, 10},
    {kBlockConnect, "BUTTON", "Connecting all sub objects", kOptRadio, 0, 140, 32, 110, 10},
    {kBlockSplit, "BUTTON", "Split into sub objects", kOptRadio, 0, 140, 45, 110, 10},
    ODA_COMMON_ITEMS,
};

// There is no points choice for cells, so kBlockConnect opens the radio group here and carries
// kOptRadioFirst, unlike in kDwgItems. kBlockPoints doesn't exist in this dialog, which is why
// kDgnCells must not name it.
const WINDLGITEM kDgnItems[] = {
    {1135, "BUTTON", "Cells", kOptGroupBox, 0, 133, 7, 120, 52},
    {kBlockConnect, "BUTTON", "Connecting all sub objects", kOptRadioFirst, 0, 140, 19, 110, 10},
    {kBlockSplit, "BUTTON", "Split into sub objects", kOptRadio, 0, 140, 32, 110, 10},
    ODA_COMMON_ITEMS,
};

#undef ODA_COMMON_ITEMS

// The size leaves 7 units around the buttons: Cancel ends at 203 + 50 = 253 of 260 across and at
// 192 + 14 = 206 of 213 down. Items added below need a larger height. The item count comes from
// the array, so it follows any change there.
const WINDLGTEMPLATE kDwgTemplate = {"IMPOPT_DWGDIRECT", "Options for reading DWG/DXF", kOptDlgStyle, 0, 0, 0,
                                     260, 213, "MS Sans Serif", 8, kDwgItems,
                                     static_cast<int>(sizeof kDwgItems / sizeof kDwgItems[0])};
// Same size as the DWG template, as the shared items lie at the same positions in both.
const WINDLGTEMPLATE kDgnTemplate = {"IMPOPT_TEIGHADGN", "Options for reading DGN", kOptDlgStyle, 0, 0, 0, 260, 213,
                                     "MS Sans Serif", 8, kDgnItems,
                                     static_cast<int>(sizeof kDgnItems / sizeof kDgnItems[0])};

// The reader draws any render method but 1 and 3 as wireframe, splits any block method
// but 1 and 2, and overrides the units for any nonzero switch: the radios show that.
const OptRadio kRender[] = {{kTriangles, 1}, {kWireframe, 2}, {kBoth, 3}};
// The numbers are the stored blockref_method, not positions: 1 makes points, 2 connects, 3 splits.
const OptRadio kDwgBlocks[] = {{kBlockPoints, 1}, {kBlockConnect, 2}, {kBlockSplit, 3}};
// Connect and split keep the numbers 2 and 3 they have for DWG, although they are the first and
// second radio here.
const OptRadio kDgnCells[] = {{kBlockConnect, 2}, {kBlockSplit, 3}};
// The reader turns any nonzero switch into 1, so two values are enough.
const OptRadio kUnits[] = {{kUnitAuto, 0}, {kUnitOverride, 1}};

// The field's .other is a position in the radio table, counted from 0, for a stored number the
// table lacks. Here 1 is kUnitOverride, so a stored 5 shows as an override, which is how the
// reader takes it.
constexpr OptField kUnitOverrideField = {.key = "unitoverride", .kind = OptKind::Radios, .radios = kUnits,
                                         .radioCount = 2, .other = 1};
// Position 1 is kWireframe, so a stored 7 shows as wireframe. The radioCount is written by hand
// and has to follow the table when a choice is added.
constexpr OptField kRenderField = {.key = "render_method", .kind = OptKind::Radios, .value = 1, .radios = kRender,
                                   .radioCount = 3, .other = 1};
// The keys must be spelled as vOdaReadImportSettings reads them, and the kinds match its calls:
// distanceBetweenKnots is read as an integer, the others as doubles. The circle segmentation is a
// number of segments per full circle; the read step turns it into an angle, so 16 gives 360 / 16 =
// 22.5 degrees.
#define ODA_TOLERANCE_FIELDS                                                                                   \
    {.key = "unitfactor", .kind = OptKind::Double, .id = kUnitFactor, .value = 1, .decimals = 6},              \
    {.key = "circlesegmentation", .kind = OptKind::Double, .id = kCircleSeg, .value = 16, .decimals = 3},      \
    {.key = "maxcircledeviation", .kind = OptKind::Double, .id = kCircleDev, .value = 0.001, .decimals = 6},   \
    {.key = "distanceBetweenKnots", .kind = OptKind::Int, .id = kKnots, .value = 4},                            \
    {.key = "surfacetolerance", .kind = OptKind::Double, .id = kSurfaceTol, .value = 0.05, .decimals = 6}

const OptField kDwgFields[] = {
    {.key = "vectorize", .kind = OptKind::Fixed, .value = 1},
    kUnitOverrideField,
    {.key = "blockref_method", .kind = OptKind::Radios, .value = 2, .radios = kDwgBlocks, .radioCount = 3, .other = 2},
    kRenderField,
    ODA_TOLERANCE_FIELDS,
};

// The cell table has two rows, so split is at position 1 here and not at 2. A stored 1, which
// means points for DWG, isn't in the table and shows as split.
const OptField kDgnFields[] = {
    kUnitOverrideField,
    kRenderField,
    {.key = "blockref_method", .kind = OptKind::Radios, .value = 2, .radios = kDgnCells, .radioCount = 2, .other = 1},
    ODA_TOLERANCE_FIELDS,
};

#undef ODA_TOLERANCE_FIELDS

// The factor and its caption follow the override radio, since the factor has no effect while the
// file's own units are used.
void update(HWND dlg) {
    const int on = boDlgIsChecked(dlg, kUnitOverride);
    vDlgEnable(dlg, kUnitFactor, on);
    vDlgEnable(dlg, kUnitFactorLabel, on);
}

// An overriding unit factor that is not a number above 0 would put every coordinate at 0.
bool accept(HWND dlg) {
    // With automatic units the factor isn't looked at, so a bad value left in the disabled field
    // doesn't hold up the dialog.
    if (!boDlgIsChecked(dlg, kUnitOverride) || dOptGetDouble(dlg, kUnitFactor) > 0) return true;
    iMsgErrorOwner(sHlvPoGetText("The drawing unit must be a number above 0 when the units are overridden."), dlg);
    return false;
}

// The section name must be the one boOdaDwgOpen passes on, or the choices made here would not
// reach the import.
const OptDialog kDwgDialog = {&kDwgTemplate, "Cnv_DWGDIRECT_Import", kDwgFields,
                              static_cast<int>(sizeof kDwgFields / sizeof kDwgFields[0]), OptTexts::All, true,
                              update, accept};
// The update and accept functions serve both dialogs because the unit controls come from the
// shared items and have the same ids.
const OptDialog kDgnDialog = {&kDgnTemplate, "Cnv_TEIGHADGN_Import", kDgnFields,
                              static_cast<int>(sizeof kDgnFields / sizeof kDgnFields[0]), OptTexts::All, true,
                              update, accept};

}  // namespace

// A Windows dialog procedure has a fixed signature with no room for the OptDialog, so each dialog
// has its own procedure that supplies its table.
INT_PTR CALLBACK DlgProcImpoptDwgdirect(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
    return iOptDialogProc(kDwgDialog, dlg, msg, wParam, lParam);
}

INT_PTR CALLBACK DlgProcImpoptTeighadgn(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
    return iOptDialogProc(kDgnDialog, dlg, msg, wParam, lParam);
}

// The OptDialog passed here and the one inside the procedure must be the same, since the run and
// the messages both work from it. The format id and the rows aren't used.
int iOdaDwgImportOptionsDialog(ConverterContext *ctx, int, const FormatRow *, int) {
    return iOptRunDialog(kDwgDialog, ctx, DlgProcImpoptDwgdirect);
}

int iOdaDgnImportOptionsDialog(ConverterContext *ctx, int, const FormatRow *, int) {
    return iOptRunDialog(kDgnDialog, ctx, DlgProcImpoptTeighadgn);
}
