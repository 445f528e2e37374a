// What the formats' option dialogs share: each keeps one section of the personal
// hlv2cnv.ini, shows it when it opens and writes it back on OK.
//
// Two levels. The low one serves any options dialog: numbers shown so that they read
// back unchanged, edits read with a decimal comma, bounded texts and edit limits,
// reading a section with defaults, and writing a section so that a file that cannot be
// written is said (an error box naming it) instead of ending as if saved. The high one
// runs a whole dialog from a table of its keys (OptField) in write order: opening shows
// every key (default when absent), OK writes every key from the controls, Cancel writes
// nothing.
#pragma once

#include "platform/win/win32.h"

#include <functional>
#include <string>

struct ConverterContext;
typedef struct Inif Inif;

// ---- Numbers and texts of the controls --------------------------------------------------

// value as "%.*f" without trailing zeros and a trailing point when that text reads back
// as value; otherwise the shortest text that reads back exactly (so 1e-7 with 6
// decimals is not shown as 0).
std::string strOptFormatDouble(double value, int decimals);
// A typed number: blanks around it allowed, the first ',' read as '.'; 0 when the text
// is not a number (or not finite).
double dOptParseDouble(const char *text);
// A typed integer: a signed decimal integer, 0 when invalid or beyond 32 bits.
int iOptParseInt(const char *text);

void vOptSetDouble(HWND dlg, int id, double value, int decimals);
double dOptGetDouble(HWND dlg, int id);
void vOptSetInt(HWND dlg, int id, int value);
int iOptGetInt(HWND dlg, int id);
// The control's whole text cut to size - 1 characters.
std::string strOptGetText(HWND dlg, int id, int size);

// ---- The section in the settings file -------------------------------------------------

// A reading handle with the section selected, closed by the destructor. A file that
// cannot be opened, or that has no such section, reads as all defaults.
class OptSectionReader {
public:
    OptSectionReader(const char *iniPath, const char *section);
    ~OptSectionReader();
    OptSectionReader(const OptSectionReader &) = delete;
    OptSectionReader &operator=(const OptSectionReader &) = delete;

    int getInt(const char *key, int def) const;
    double getDouble(const char *key, double def) const;
    // At most size - 1 characters.
    std::string getText(const char *key, const char *def, int size) const;
    bool has(const char *key) const;
    Inif *handle() const { return section_ ? ini_ : nullptr; }

private:
    Inif *ini_ = nullptr;
    bool section_ = false;
};

// Opens the file for writing, selects the section, clears it when asked, lets write put
// the keys and saves. 1 when saved; otherwise an error box owned by owner names the file
// and the result is 0 (the caller keeps its dialog open).
int boOptWriteSection(HWND owner, const char *iniPath, const char *section, bool clear,
                      const std::function<void(Inif *)> &write);

// ---- Styles of the dialogs' templates --------------------------------------------------

inline constexpr DWORD kOptDlgStyle = DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU;
inline constexpr DWORD kOptLabel = WS_CHILD | WS_VISIBLE | SS_LEFT;
inline constexpr DWORD kOptGroupBox = WS_CHILD | WS_VISIBLE | BS_GROUPBOX;
inline constexpr DWORD kOptCheck = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX;
// The first radio of a group starts it (and the first control after the group too).
inline constexpr DWORD kOptRadioFirst = WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_AUTORADIOBUTTON;
inline constexpr DWORD kOptRadio = WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON;
inline constexpr DWORD kOptEdit = WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL;
inline constexpr DWORD kOptEditFirst = kOptEdit | WS_GROUP;
inline constexpr DWORD kOptOk = WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_DEFPUSHBUTTON;
inline constexpr DWORD kOptCancel = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;

// ---- Dialogs run from a table of keys ---------------------------------------------------

enum class OptKind {
    Check,   // check box id: shown ticked for a nonzero integer; written 0/1
    Radios,  // radios: the one whose value is stored, else radios[other]; written its value
    Text,    // edit id: at most size - 1 characters, read, limited and written so
    Double,  // edit id: shown with decimals (strOptFormatDouble), written as a double
    Int,     // edit id: written as an integer
    Fixed,   // no control: value written as an integer
};

struct OptRadio {
    int id;
    int value;
};

struct OptField {
    const char *key;
    OptKind kind;
    int id = 0;
    double value = 0;           // default (Check, Radios, Double, Int); Fixed: written value
    const char *text = "";      // Text: default
    int size = 400;             // Text: characters kept + 1
    int decimals = 0;           // Double
    const OptRadio *radios = nullptr;
    int radioCount = 0;
    int other = 0;              // Radios: index shown for a value not among them
};

// Which texts pass through the text lookup when the dialog opens.
enum class OptTexts {
    All,         // the caption and every control text of the template
    TitleAndOk,  // the caption and the OK button
    OkOnly,      // the OK button
};

struct OptDialog {
    const WINDLGTEMPLATE *tmpl;
    const char *section;
    const OptField *fields;
    int fieldCount;
    OptTexts texts = OptTexts::All;
    bool clearSection = true;
    // Enabling rules: after opening and after every click on a button of the dialog.
    void (*update)(HWND dlg) = nullptr;
    // Before OK writes: false keeps the dialog open (the check showed why).
    bool (*accept)(HWND dlg) = nullptr;
};

// Shows every field from the section (defaults where absent) and limits the text edits.
void vOptLoadFields(HWND dlg, const char *iniPath, const char *section, const OptField *fields, int count);
// Puts every field from the controls, in table order.
void vOptPutFields(HWND dlg, Inif *ini, const OptField *fields, int count);

// The dialog procedure of a table-run dialog: the context arrives as WM_INITDIALOG's
// parameter; OK writes (result 1), Cancel ends with 0.
INT_PTR iOptDialogProc(const OptDialog &def, HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam);
// The modal dialog of def's template, owned by the active window, parameter ctx.
int iOptRunDialog(const OptDialog &def, ConverterContext *ctx, DLGPROC proc);

// The context a dialog keeps in its user data.
ConverterContext *pOptContext(HWND dlg);
