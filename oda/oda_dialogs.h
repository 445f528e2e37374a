// The import option dialogs of the CAD-kit rows: "IMPOPT_DWGDIRECT" of "DWG/DXF (ODA)"
// (section "Cnv_DWGDIRECT_Import") and "IMPOPT_TEIGHADGN" of "DGN (ODA)" (section
// "Cnv_TEIGHADGN_Import"), both in the context's hlv2cnv.ini: 1 on OK, 0 on Cancel.
#pragma once

#include "core/context.h"
#include "platform/win/win32.h"

int iOdaDwgImportOptionsDialog(ConverterContext *ctx, int formatId, const FormatRow *rows, int rowCount);
int iOdaDgnImportOptionsDialog(ConverterContext *ctx, int formatId, const FormatRow *rows, int rowCount);
INT_PTR CALLBACK DlgProcImpoptDwgdirect(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK DlgProcImpoptTeighadgn(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam);
