// The X-ref table editors: the table dialog "XREF_TABLE", the rule dialog
// "XREF_RECORD" / "XREF_RECORD_3" and the split-record dialogs "XREF_SPLITRECORDS" and
// "XREF_SPLITFIELD". Every edit acts on the table in memory; only "Save and exit" (or
// Yes to the save question) writes the file.
#pragma once

#include "include/hv2cnv_xref.h"
#include "platform/win/win32.h"

struct ConverterContext;
struct ExpressionEngine;
struct XrefTable;
struct XrefRule;
struct HlvLv;
struct HlvLvItem;

// Table modes: read-only (system), editable with the super-user switch (common),
// editable (personal). Any other mode is read-only.
inline constexpr int kXrefModeSystem = 1;
inline constexpr int kXrefModeCommon = 2;
inline constexpr int kXrefModePersonal = 3;

struct XrefTableEditorParams {
    ConverterContext *ctx;     // help, the super-user switch, the settings file
    const char *path;          // the file read and written
    const char *shownName;     // shown in the caption
    const char *fileToScan;    // handed on to the rule editor
    int changed;               // 1 after any change
    int extendedTemplate;      // 1: XREF_RECORD_3, export rules
    int pointClouds;           // offer the point-cloud object type
    int userFields;            // offer "User defined fields..."
    int mode;                  // kXrefMode*
    const XrefAttributeCatalogEntry *sourceCatalogue;  // or null
    const XrefAttributeCatalogEntry *targetCatalogue;  // or null
    ExpressionEngine *engine;  // or null
};

struct XrefRuleEditorState {
    int add;  // 1: the rule was just made by "Add..."
    int extendedTemplate;
    int pointClouds;
    XrefTable *table;
    XrefRule *rule;
    ExpressionEngine *engine;
    const char *fileToScan;
    ConverterContext *ctx;
    const XrefAttributeCatalogEntry *sourceCatalogue;
    const XrefAttributeCatalogEntry *targetCatalogue;
    // Object types remembered for new rules, in the order lines, polygons, points,
    // texts, triangle nets, point clouds.
    int kinds[6];
};

struct SplitEditorParams {
    ConverterContext *ctx;
    XrefTable *table;
    const XrefAttributeCatalogEntry *sourceCatalogue;
    int pointClouds;
};

// ---- Table editor -----------------------------------------------------------------------

// lParam of WM_INITDIALOG: the XrefTableEditorParams. Ends with 1 after the table was
// written, else 0.
INT_PTR CALLBACK DlgProcXrefTable(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam);
// The instance holding every editor template, registered on first use.
HINSTANCE pXrefEditorInstance();
// Empties the list and adds a row per rule ("(auto)" or the description, then the
// summary), each row keeping its rule in its caller data; selects select's row.
void vXrefTableFillList(HWND dlg, XrefTable *table, HlvLv *lv, const XrefRule *select);
// The From, To, Objs and Imp/Exp columns of one row.
void vXrefRuleSummary(HlvLvItem *row, HlvLv *lv, const XrefRule *rule);
void vXrefTableSelectRule(HlvLv *lv, const XrefRule *rule);
// "XREF_RECORD_3" with the extended-template flag, else "XREF_RECORD".
const char *sXrefRecordTemplateName(const XrefTableEditorParams *params);

// ---- Rule editor ----------------------------------------------------------------------

// lParam of WM_INITDIALOG: the XrefRuleEditorState. Ends with 1 on OK, 0 on Cancel.
INT_PTR CALLBACK DlgProcXrefRecord(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam);
// The operator list "=;<;>;!=;%": the index of a text equal to one symbol, else -1.
int iXrefOperatorIndex(const char *text);
// The symbol of index and 1, or "?" and 0 for an index out of range.
int boXrefOperatorText(int index, char *buffer, int size);

// ---- Split-record editors -------------------------------------------------------------

// Edits the table's current split list (the table's split-edit copy); 1 on OK.
int boXrefEditSplitRecords(HWND parent, SplitEditorParams *params);

// ---- Opener ---------------------------------------------------------------------------

// 1 with the path of a new, empty temporary file in buffer (at least 260 bytes).
int boXrefMakeTempFile(char *buffer);
// Opens the table editor on fileName (see boCnvXrefOpenTableEditorExt); 1 when the table
// was written to fileName.
int boXrefOpenTableEditor(const char *fileName, HWND parentWindow, int templateFlag,
                          const XrefAttributeCatalogEntry *sourceCatalogue,
                          const XrefAttributeCatalogEntry *targetCatalogue, int flags);

// The templates, for registration in the module's instance.
extern const WINDLGTEMPLATE kXrefTableTemplate;
extern const WINDLGTEMPLATE kXrefRecordTemplate;
extern const WINDLGTEMPLATE kXrefRecord3Template;
extern const WINDLGTEMPLATE kXrefSplitRecordsTemplate;
extern const WINDLGTEMPLATE kXrefSplitFieldTemplate;
