// Shared code of the formats' option dialogs.
#include "ui/options/optiondlg.h"

#include "base/num.h"
#include "base/str.h"
#include "base/ui/dlg.h"
#include "base/ui/msgbox.h"
#include "core/context.h"
#include "core/roads.h"
#include "core/setupseam.h"
#include "platform/hlvlib/hlvlib.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <strings.h>
#include <vector>

namespace {

// Moves settings between one section of an ini file and the controls of a dialog. iOptDialogProc
// drives it: opening reads the section and fills the controls, OK asks accept and then has
// boOptWriteSection call back into vOptPutFields. Loading and storing walk the same OptField table
// and share the number helpers, so a finite double that is shown parses back to itself. The
// context pointer is kept in the dialog's user data at opening because OK needs its path again.
std::string_view trimmed(const char *text) {
    std::string_view s = text ? text : "";
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    // from_chars refuses a leading plus, so "+5" is passed on as "5". "+-5" keeps its plus and
    // fails to parse instead of reading as -5.
    if (s.size() > 1 && s.front() == '+' && s[1] != '-') s.remove_prefix(1);
    return s;
}

bool parseWhole(std::string_view s, double &out) {
    double v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
    // Parsing must reach the end, so "12abc" is refused rather than read as 12. from_chars also
    // accepts "inf" and "nan", which isfinite turns away. On failure out keeps its old value.
    if (ec != std::errc() || p != s.data() + s.size() || !std::isfinite(v)) return false;
    out = v;
    return true;
}

std::string shortest(double value) {
    // The shortest form of a double takes at most 24 characters, so 64 is enough without testing
    // the error code.
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, r.ptr);
}

std::string controlText(HWND dlg, int id) {
    HWND item = GetDlgItem(dlg, id);
    if (!item) return {};
    // The reported length leaves out the terminator, hence the extra byte.
    std::vector<char> buf(static_cast<size_t>(GetWindowTextLengthA(item)) + 1, '\0');
    GetWindowTextA(item, buf.data(), static_cast<int>(buf.size()));
    return buf.data();
}

void lookUp(HWND dlg, int id, const char *english) { SetDlgItemTextA(dlg, id, sHlvPoGetText(english)); }

}  // namespace

std::string strOptFormatDouble(double value, int decimals) {
    if (!std::isfinite(value)) return shortest(value);
    if (decimals < 0) decimals = 0;
    char buf[512];
    // One byte is held back for the terminator, which to_chars does not write. 1e300 with 6
    // decimals takes 308 characters and fits; with 300 decimals it does not, and the shortest form
    // is used.
    auto r = std::to_chars(buf, buf + sizeof buf - 1, value, std::chars_format::fixed, decimals);
    if (r.ec != std::errc()) return shortest(value);
    *r.ptr = '\0';
    sNumStripZeros(buf);
    double back = 0;
    // With 6 decimals 2.5 becomes "2.500000", then "2.5", and is kept. 0.1234567 becomes
    // "0.123457", which is another number, so the shortest form is shown instead.
    if (parseWhole(buf, back) && back == value) return buf;
    return shortest(value);
}

double dOptParseDouble(const char *text) {
    std::string s(trimmed(text));
    // "1,5" reads as 1.5, but "1,234,5" becomes "1.234,5", fails the whole-text test and gives 0.
    if (size_t comma = s.find(','); comma != std::string::npos) s[comma] = '.';
    double v = 0;
    return parseWhole(s, v) ? v : 0.0;
}

int iOptParseInt(const char *text) {
    std::string_view s = trimmed(text);
    int32_t v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // "12.5" stops at the point and "3000000000" is out of range; both give 0, without rounding or
    // wrapping.
    return ec == std::errc() && p == s.data() + s.size() ? v : 0;
}

void vOptSetDouble(HWND dlg, int id, double value, int decimals) {
    SetDlgItemTextA(dlg, id, strOptFormatDouble(value, decimals).c_str());
}

double dOptGetDouble(HWND dlg, int id) { return dOptParseDouble(controlText(dlg, id).c_str()); }

void vOptSetInt(HWND dlg, int id, int value) { SetDlgItemTextA(dlg, id, std::to_string(value).c_str()); }

int iOptGetInt(HWND dlg, int id) { return iOptParseInt(controlText(dlg, id).c_str()); }

std::string strOptGetText(HWND dlg, int id, int size) {
    std::string text = controlText(dlg, id);
    // Keeps size - 1 from going negative, which the cast to size_t would turn into a huge limit.
    if (size < 1) size = 1;
    if (text.size() > static_cast<size_t>(size - 1)) text.resize(static_cast<size_t>(size - 1));
    return text;
}

// ---- The section ----------------------------------------------------------------------

OptSectionReader::OptSectionReader(const char *iniPath, const char *section) {
    ini_ = iniPath && *iniPath ? pHlvInifOpen(iniPath, 0) : nullptr;
    // section_ can be true only with an open handle, so the getters test it alone before using
    // ini_.
    section_ = ini_ && boHlvInifSetSection(ini_, section);
}

OptSectionReader::~OptSectionReader() {
    // The handle is closed even if the section was not found.
    if (ini_) vHlvInifClose(ini_);
}

int OptSectionReader::getInt(const char *key, int def) const {
    return section_ ? iHlvInifGetInt(ini_, key, def) : def;
}

double OptSectionReader::getDouble(const char *key, double def) const {
    return section_ ? dHlvInifGetDouble(ini_, key, def) : def;
}

std::string OptSectionReader::getText(const char *key, const char *def, int size) const {
    std::vector<char> buf(static_cast<size_t>(size < 1 ? 1 : size), '\0');
    // Both branches are bounded by the same buffer, so a default is cut to size like a stored
    // text.
    if (section_) boHlvInifGetEntry(ini_, key, def, buf.data(), static_cast<int>(buf.size()));
    else sStrCopyN(buf.data(), def ? def : "", static_cast<int>(buf.size()));
    return buf.data();
}

bool OptSectionReader::has(const char *key) const {
    char probe[2];
    // Only the return value matters here; the probe's text is thrown away.
    return section_ && boHlvInifGetEntry(ini_, key, nullptr, probe, sizeof probe);
}

int boOptWriteSection(HWND owner, const char *iniPath, const char *section, bool clear,
                      const std::function<void(Inif *)> &write) {
    // Turns true only when opening, selecting the section and saving have all succeeded, so a
    // failure at any of them ends in the same error box.
    bool saved = false;
    if (Inif *ini = iniPath && *iniPath ? pHlvInifOpen(iniPath, 1) : nullptr) {
        if (boHlvInifSetSection(ini, section)) {
            // Clearing has to come before write, or it would remove the keys just put.
            if (clear) vHlvInifClearSection(ini);
            write(ini);
            saved = boHlvInifSave(ini) != 0;
        }
        vHlvInifClose(ini);
    }
    if (!saved)
        iMsgErrorOwner(strCnvMessage("The settings could not be saved in %s", iniPath ? iniPath : "").c_str(), owner);
    return saved ? 1 : 0;
}

// ---- Table-run dialogs ------------------------------------------------------------------

void vOptLoadFields(HWND dlg, const char *iniPath, const char *section, const OptField *fields, int count) {
    OptSectionReader in(iniPath, section);
    for (int i = 0; i < count; ++i) {
        const OptField &f = fields[i];
        switch (f.kind) {
        case OptKind::Check:
            // Unticked by default: the switch as the format readers read it.
            vDlgCheck(dlg, f.id,
                      f.value == 0 ? boCnvIniReadFlag(in.handle(), f.key) : in.getInt(f.key, static_cast<int>(f.value)) != 0);
            break;
        case OptKind::Radios: {
            const int stored = in.getInt(f.key, static_cast<int>(f.value));
            // Starts from the fallback index: with values 0, 1, 2 and other = 0, a stored 7 shows
            // the first radio. The second loop then sets every radio, so earlier ticks do not
            // remain.
            int shown = f.other;
            for (int r = 0; r < f.radioCount; ++r)
                if (f.radios[r].value == stored) shown = r;
            for (int r = 0; r < f.radioCount; ++r) vDlgCheck(dlg, f.radios[r].id, r == shown);
            break;
        }
        case OptKind::Text:
            vDlgLimitText(dlg, f.id, f.size);
            SetDlgItemTextA(dlg, f.id, in.getText(f.key, f.text, f.size).c_str());
            break;
        case OptKind::Double:
            vOptSetDouble(dlg, f.id, in.getDouble(f.key, f.value), f.decimals);
            break;
        case OptKind::Int:
            vOptSetInt(dlg, f.id, in.getInt(f.key, static_cast<int>(f.value)));
            break;
        case OptKind::Fixed:
            break;
        }
    }
}

void vOptPutFields(HWND dlg, Inif *ini, const OptField *fields, int count) {
    for (int i = 0; i < count; ++i) {
        const OptField &f = fields[i];
        switch (f.kind) {
        case OptKind::Check:
            vHlvInifPutInt(ini, f.key, boDlgIsChecked(dlg, f.id) ? 1 : 0);
            break;
        case OptKind::Radios: {
            // Used when no radio is ticked. The count test avoids indexing an empty table;
            // otherwise other must be a valid index.
            int value = f.radioCount > 0 ? f.radios[f.other].value : 0;
            for (int r = 0; r < f.radioCount; ++r)
                if (boDlgIsChecked(dlg, f.radios[r].id)) value = f.radios[r].value;
            vHlvInifPutInt(ini, f.key, value);
            break;
        }
        case OptKind::Text:
            vHlvInifPutEntry(ini, f.key, strOptGetText(dlg, f.id, f.size).c_str());
            break;
        case OptKind::Double:
            // As shown: the text reads back as the same double.
            vHlvInifPutEntry(ini, f.key, strOptFormatDouble(dOptGetDouble(dlg, f.id), f.decimals).c_str());
            break;
        case OptKind::Int:
            // Text that is not an integer is stored as 0 without a message; accept is where a
            // dialog can refuse it first.
            vHlvInifPutInt(ini, f.key, iOptGetInt(dlg, f.id));
            break;
        case OptKind::Fixed:
            // Written on every OK, so the key is present again after the section has been cleared.
            vHlvInifPutInt(ini, f.key, static_cast<int>(f.value));
            break;
        }
    }
}

ConverterContext *pOptContext(HWND dlg) { return static_cast<ConverterContext *>(pDlgGetUserData(dlg)); }

INT_PTR iOptDialogProc(const OptDialog &def, HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_INITDIALOG: {
        auto *ctx = reinterpret_cast<ConverterContext *>(lParam);
        // Stored before the fields are loaded, so that pOptContext already works when update is
        // called below.
        vDlgSetUserData(dlg, ctx);
        const WINDLGTEMPLATE &t = *def.tmpl;
        if (def.texts != OptTexts::OkOnly) SetWindowTextA(dlg, sHlvPoGetText(t.caption));
        if (def.texts == OptTexts::All) {
            for (int i = 0; i < t.itemCount; ++i)
                if (t.items[i].id != -1 && t.items[i].text && t.items[i].text[0])
                    lookUp(dlg, t.items[i].id, t.items[i].text);
        } else {
            lookUp(dlg, IDOK, "OK");
        }
        vOptLoadFields(dlg, ctx ? ctx->settingsIniPath : nullptr, def.section, def.fields, def.fieldCount);
        // Runs after loading, since enabling rules depend on the values the controls now show.
        if (def.update) def.update(dlg);
        return TRUE;
    }
    case WM_COMMAND: {
        const int id = LOWORD(wParam);
        if (id == IDOK) {
            // Asked before the file is opened, so a refusal writes nothing.
            if (def.accept && !def.accept(dlg)) return TRUE;
            ConverterContext *ctx = pOptContext(dlg);
            const int saved = boOptWriteSection(dlg, ctx ? ctx->settingsIniPath : nullptr, def.section,
                                                def.clearSection,
                                                [&](Inif *ini) { vOptPutFields(dlg, ini, def.fields, def.fieldCount); });
            // After a failed save the dialog stays open with its entries, and the user can try
            // again or cancel.
            if (saved) EndDialog(dlg, 1);
            return TRUE;
        }
        if (id == IDCANCEL) {
            EndDialog(dlg, 0);
            return TRUE;
        }
        // Edit notifications such as EN_CHANGE carry other codes, so typing does not run update.
        if (def.update && HIWORD(wParam) == BN_CLICKED) def.update(dlg);
        return FALSE;
    }
    default:
        return FALSE;
    }
}

int iOptRunDialog(const OptDialog &def, ConverterContext *ctx, DLGPROC proc) {
    // No context gives 0, the same result as Cancel. DialogBoxParamA's -1 for a dialog that could
    // not be created is passed on, so only 1 means saved.
    if (!ctx) return 0;
    return static_cast<int>(DialogBoxParamA(pDlgModuleWithTemplate(def.tmpl), def.tmpl->name, GetActiveWindow(), proc,
                                            reinterpret_cast<LPARAM>(ctx)));
}
