// Message boxes, cursors, the message queue, resource strings, text measuring, code-page
// conversions, file-name patterns and extended dialog templates of the headless layer.
#include "platform/win/internal.h"

#include "base/codepage.h"

#include <cstdio>
#include <cstring>
#include <memory>

using namespace winimpl;

namespace winimpl {

// Gives exactly one wide character per byte. The loop variable is unsigned so that bytes from 0x80
// up are looked up as 128 to 255 and not as negative values.
std::wstring toWide(const std::string& ansi)
{
    std::wstring out;
    for (unsigned char c : ansi)
        out += static_cast<wchar_t>(uCpToUnicode(CodePage::Ansi, c));
    return out;
}

// "#<id>": how a resource named by an ordinal is keyed. Built with snprintf: g++ 12 warns
// (-Wrestrict, a false positive) on "#" + std::to_string in optimised builds.
std::string ordinalName(unsigned id)
{
    // Large enough for any 32-bit id: the sign, at most ten digits and the terminator take 12
    // bytes.
    char buf[16];
    std::snprintf(buf, sizeof buf, "#%u", id);
    return buf;
}

// Gives exactly one byte per wide character, so the length is unchanged.
std::string toAnsi(const std::wstring& wide)
{
    std::string out;
    for (wchar_t c : wide)
        out += static_cast<char>(cCpFromUnicode(CodePage::Ansi, static_cast<uint32_t>(c)));
    return out;
}

// ---- extended dialog templates (DLGTEMPLATEEX), little-endian, 16-bit strings ----

namespace {

// A cursor over the template bytes. pos is an offset from the start of the template, which is also
// what align4 aligns against, and each read moves it past what was consumed.
struct Reader {
    const BYTE* base;
    size_t pos;
    WORD u16()
    {
        // Low byte first: 0x34 0x12 gives 0x1234. Assembling bytes also avoids an unaligned 16-bit
        // load.
        WORD v = static_cast<WORD>(base[pos] | (base[pos + 1] << 8));
        pos += 2;
        return v;
    }
    DWORD u32()
    {
        // Two statements, because the operands of a single | expression could be evaluated in
        // either order and swap the halves.
        DWORD lo = u16();
        DWORD hi = u16();
        return lo | (hi << 16);
    }
    std::string str()
    {
        std::string s;
        // The terminating zero is consumed too, leaving pos on the next field. Units above 0xFF
        // become a question mark; the others are kept as single bytes.
        for (WORD c = u16(); c != 0; c = u16())
            s += c <= 0xFF ? static_cast<char>(c) : '?';
        return s;
    }
    // A name or an ordinal: 0 none, 0xFFFF followed by the ordinal, else a string.
    std::string nameOrOrdinal(WORD* ordinal)
    {
        // Only peeks, because in the string case this unit is the first character and str must
        // read it again. The ordinal is written only in the 0xFFFF case, so callers set it to 0
        // beforehand to tell the cases apart.
        WORD first = static_cast<WORD>(base[pos] | (base[pos + 1] << 8));
        if (first == 0) {
            pos += 2;
            return "";
        }
        if (first == 0xFFFF) {
            pos += 2;
            *ordinal = u16();
            return "";
        }
        return str();
    }
    // Rounds up to a multiple of four: 18 becomes 20, and 20 stays.
    void align4() { pos = (pos + 3) & ~static_cast<size_t>(3); }
};

// Predefined control classes are stored in templates as ordinals; an unlisted one gives an empty
// class name.
const char* atomClass(WORD atom)
{
    switch (atom) {
    case 0x80:
        return "BUTTON";
    case 0x81:
        return "EDIT";
    case 0x82:
        return "STATIC";
    case 0x83:
        return "LISTBOX";
    case 0x84:
        return "SCROLLBAR";
    case 0x85:
        return "COMBOBOX";
    default:
        return "";
    }
}

}  // namespace

// Reads the fields strictly in stored order, since the position of each depends on the lengths
// before it; even unused fields must be read to move past them. Items are appended, so the caller
// passes a fresh out. A null pointer or wrong signature returns false with out unchanged.
bool parseTemplateEx(const void* bytes, WinDlgTemplateData& out)
{
    if (!bytes)
        return false;
    Reader r{static_cast<const BYTE*>(bytes), 0};
    if (r.u16() != 1 || r.u16() != 0xFFFF)
        return false;
    r.u32();  // help id
    out.exStyle = r.u32();
    out.style = r.u32();
    int items = r.u16();
    // The cast through short restores the sign: 0xFFF6 becomes -10 instead of 65526.
    out.x = static_cast<short>(r.u16());
    out.y = static_cast<short>(r.u16());
    out.cx = static_cast<short>(r.u16());
    out.cy = static_cast<short>(r.u16());
    WORD ordinal = 0;
    // Menu and window class are dropped, but both have variable length and must be stepped over to
    // reach the caption.
    r.nameOrOrdinal(&ordinal);  // menu
    r.nameOrOrdinal(&ordinal);  // window class
    out.caption = r.str();
    // The font fields exist only with this style bit; reading them without it would take item data
    // for a font.
    if (out.style & DS_SETFONT) {
        out.pointSize = r.u16();
        r.u16();  // weight
        r.pos += 2;  // italic, character set
        out.fontName = r.str();
    }
    for (int i = 0; i < items; ++i) {
        // Each item starts on a four-byte boundary, while the strings and creation data before it
        // may end anywhere.
        r.align4();
        WinDlgItemData it;
        r.u32();  // help id
        it.exStyle = r.u32();
        it.style = r.u32();
        it.x = static_cast<short>(r.u16());
        it.y = static_cast<short>(r.u16());
        it.cx = static_cast<short>(r.u16());
        it.cy = static_cast<short>(r.u16());
        it.id = static_cast<int>(r.u32());
        WORD atom = 0;
        it.className = r.nameOrOrdinal(&atom);
        // A class given by ordinal left className empty, so the name is filled in from the table.
        if (atom)
            it.className = atomClass(atom);
        // A text given as an ordinal, such as an icon resource, is skipped and leaves the text
        // empty.
        WORD textOrdinal = 0;
        it.text = r.nameOrOrdinal(&textOrdinal);
        // The count does not include its own two bytes. The right side is evaluated first, so u16
        // steps over the count and the data length is added after that: a count of 4 moves pos by
        // 6.
        r.pos += r.u16();  // creation data
        out.items.push_back(std::move(it));
    }
    return true;
}

}  // namespace winimpl

// ---- message boxes ----

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type)
{
    State& s = state();
    // A null caption shows as "Error", as in Windows. The answer is 0 until one of the three
    // sources below supplies it.
    win::MessageBoxRecord rec{owner, text ? text : "", caption ? caption : "Error", type, 0};
    if (!s.queuedAnswers.empty()) {
        // Each box uses up one queued answer, and the handler is not called for it.
        rec.answer = s.queuedAnswers.front();
        s.queuedAnswers.pop_front();
    } else if (s.messageBoxHandler) {
        rec.answer = s.messageBoxHandler(rec);
    } else {
        rec.answer = win::defaultMessageBoxAnswer(type);
    }
    // Recorded after the answer is known. A handler therefore does not find its own box in the
    // list yet, and boxes it opens itself are listed first.
    s.messageBoxes.push_back(rec);
    return rec.answer;
}

// ---- cursors ----

namespace {

// Cursors are created on first use and kept, so loading one id twice gives the same handle.
// Holding them by unique_ptr keeps the handles valid when the vector grows.
HCURSOR systemCursor(WORD id)
{
    static std::vector<std::unique_ptr<HICON__>> cursors;
    std::string name = ordinalName(id);
    for (auto& c : cursors)
        if (c->name == name)
            return c.get();
    cursors.push_back(std::make_unique<HICON__>());
    cursors.back()->name = name;
    return cursors.back().get();
}

// A loaded module cursor together with its module, because two modules may use the same cursor
// name.
struct ModuleCursor {
    HINSTANCE module;
    std::unique_ptr<HICON__> cursor;
};

std::vector<ModuleCursor>& moduleCursors()
{
    static std::vector<ModuleCursor> cursors;
    return cursors;
}

// Module cursors are recognised by identity, system cursors by their "#" name with at least one
// character after it.
bool knownCursor(HCURSOR c)
{
    if (!c)
        return false;
    for (auto& m : moduleCursors())
        if (m.cursor.get() == c)
            return true;
    return c->name.size() > 1 && c->name[0] == '#';
}

}  // namespace

BOOL boWinModuleAddCursor(HINSTANCE module, const char* name)
{
    if (!module || !name || !*name)
        return FALSE;
    // Names are compared without case, and adding one that is already there succeeds without a
    // second entry.
    for (const auto& n : module->cursors)
        if (cmpNoCase(n, name) == 0)
            return TRUE;
    module->cursors.push_back(name);
    return TRUE;
}

const char* sWinCursorName(HCURSOR cursor)
{
    return knownCursor(cursor) ? cursor->name.c_str() : "";
}

HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name)
{
    if (!name)
        return nullptr;
    // Without a module only ordinals can be loaded; a string name gives null.
    if (!instance)
        return IS_INTRESOURCE(name) ? systemCursor(LOWORD(name)) : nullptr;
    // Ordinals and names share one list: ordinal 5 is looked up as "#5", the form in which such a
    // resource is registered.
    std::string key = IS_INTRESOURCE(name) ? ordinalName(LOWORD(name)) : std::string(name);
    for (const auto& n : instance->cursors) {
        if (cmpNoCase(n, key) != 0)
            continue;
        // A resource cursor is shared: every load gives the same handle.
        for (auto& m : moduleCursors())
            if (m.module == instance && cmpNoCase(m.cursor->name, n) == 0)
                return m.cursor.get();
        moduleCursors().push_back({instance, std::make_unique<HICON__>()});
        // Takes the registered spelling, not the caller's, so sWinCursorName does not depend on
        // how the cursor was first requested.
        moduleCursors().back().cursor->name = n;
        return moduleCursors().back().cursor.get();
    }
    return nullptr;
}

HCURSOR SetCursor(HCURSOR cursor)
{
    State& s = state();
    // Read before the change, so the first SetCursor returns the default cursor instead of null.
    HCURSOR old = GetCursor();
    s.cursor = cursor;
    s.cursorSet = true;
    return old;
}

HCURSOR GetCursor(void)
{
    State& s = state();
    // The flag separates a cursor deliberately set to null, which is returned as null, from one
    // that was never set.
    return s.cursorSet ? s.cursor : systemCursor(32512);
}

BOOL DestroyCursor(HCURSOR cursor)
{
    // Nothing is freed: the handles are shared, and a later load returns the same one.
    return knownCursor(cursor) ? TRUE : FALSE;
}

// ---- message queue ----

BOOL PeekMessageA(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags)
{
    State& s = state();
    for (auto it = s.queue.begin(); it != s.queue.end(); ++it) {
        // With a window given, only its messages and those of its direct children match. The alive
        // test must come before the parent is read, since a message can outlast its window in the
        // queue.
        if (hwnd && it->hwnd != hwnd && !(alive(it->hwnd) && it->hwnd->parent == hwnd))
            continue;
        // Two zeros mean no filter; otherwise both ends of the range are included.
        if ((filterMin || filterMax) && (it->message < filterMin || it->message > filterMax))
            continue;
        if (msg)
            *msg = *it;
        // Erasing invalidates the iterator, which is harmless here because the message is already
        // copied and the function returns at once.
        if (removeFlags & PM_REMOVE)
            s.queue.erase(it);
        return TRUE;
    }
    return FALSE;
}

BOOL TranslateMessage(const MSG* msg)
{
    if (!msg || msg->message != WM_KEYDOWN)
        return FALSE;
    WPARAM vk = msg->wParam;
    bool producesChar = vk == VK_ESCAPE || vk == VK_RETURN || vk == VK_BACK || vk == VK_TAB || vk == VK_SPACE ||
                        (vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z');
    if (!producesChar)
        return FALSE;
    // The character message is retrieved before later input, as a posted message is.
    MSG ch = *msg;
    ch.message = WM_CHAR;
    // Shift state is not consulted, so letters come out in lower case: 'A' (65) becomes 'a' (97).
    // The other accepted keys have a virtual-key code equal to their character.
    ch.wParam = (vk >= 'A' && vk <= 'Z') ? vk + ('a' - 'A') : vk;
    state().queue.push_front(ch);
    return TRUE;
}

LRESULT DispatchMessageA(const MSG* msg)
{
    // Messages without a window, such as those from postKey, and those whose window was destroyed
    // meanwhile are dropped here.
    if (!msg || !alive(msg->hwnd))
        return 0;
    return SendMessageA(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

int LoadStringA(HINSTANCE, UINT, LPSTR buffer, int size)
{
    // Every module's string table is empty.
    if (buffer && size > 0)
        buffer[0] = '\0';
    return 0;
}

// ---- drawing context ----

HDC GetDC(HWND)
{
    // All callers share this one context, so ReleaseDC has nothing to free.
    static HDC__ dc;
    return &dc;
}

int ReleaseDC(HWND, HDC dc)
{
    return dc ? 1 : 0;
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object)
{
    // The selection is likewise shared by all contexts. Before the first selection the system font
    // counts as selected, so callers get a handle they can restore later.
    static HGDIOBJ selected = nullptr;
    if (!dc)
        return nullptr;
    HGDIOBJ old = selected;
    selected = object;
    return old ? old : GetStockObject(SYSTEM_FONT);
}

HGDIOBJ GetStockObject(int which)
{
    // Static, so each stock font keeps one handle for the life of the process; the order must
    // match the indexes in the switch.
    static HFONT__ fonts[4] = {{"Courier", 10}, {"MS Sans Serif", 8}, {"System", 10}, {"MS Shell Dlg", 8}};
    switch (which) {
    case ANSI_FIXED_FONT:
        return &fonts[0];
    case ANSI_VAR_FONT:
        return &fonts[1];
    case SYSTEM_FONT:
        return &fonts[2];
    case DEFAULT_GUI_FONT:
        return &fonts[3];
    default:
        return nullptr;
    }
}

BOOL DeleteObject(HGDIOBJ object)
{
    // Only reports whether a handle was given; stock fonts passed here therefore stay usable.
    return object ? TRUE : FALSE;
}

BOOL GetTextExtentPoint32A(HDC dc, LPCSTR text, int length, LPSIZE size)
{
    if (!dc || !size || length < 0 || (length > 0 && !text))
        return FALSE;
    // Every character has the same width whatever font is selected: five characters measure 30 by
    // 13. An empty text has width 0 but keeps the full height.
    size->cx = length * kCharWidth;
    size->cy = kCharHeight;
    return TRUE;
}

// ---- code pages ----

static BOOL convertInPlace(LPCSTR src, LPSTR dst, size_t length, bool toOem)
{
    if (!src || !dst)
        return FALSE;
    if (toOem)
        vCpAnsiToOem(src, dst, length);
    else
        vCpOemToAnsi(src, dst, length);
    return TRUE;
}

BOOL OemToCharA(LPCSTR src, LPSTR dst)
{
    // The added one converts the terminator as well. strlen is skipped for a null source, which
    // convertInPlace then rejects.
    return convertInPlace(src, dst, src ? std::strlen(src) + 1 : 0, false);
}

BOOL CharToOemA(LPCSTR src, LPSTR dst)
{
    return convertInPlace(src, dst, src ? std::strlen(src) + 1 : 0, true);
}

BOOL OemToCharBuffA(LPCSTR src, LPSTR dst, DWORD length)
{
    // Converts exactly length bytes and adds no terminator.
    return convertInPlace(src, dst, length, false);
}

BOOL CharToOemBuffA(LPCSTR src, LPSTR dst, DWORD length)
{
    return convertInPlace(src, dst, length, true);
}

int MultiByteToWideChar(UINT codePage, DWORD, LPCSTR src, int srcLength, LPWSTR dst, int dstSize)
{
    if (!src || dstSize < 0 || (dstSize > 0 && !dst))
        return 0;
    // A negative length means zero-terminated text, and the terminator is then converted and
    // counted: "ab" with -1 gives 3, with 2 gives 2.
    std::string_view in(src, srcLength < 0 ? std::strlen(src) + 1 : static_cast<size_t>(srcLength));
    std::wstring out;
    if (codePage == CP_UTF8) {
        // The loop has no step of its own; the decoder advances pos past each sequence.
        for (size_t pos = 0; pos < in.size();)
            out += static_cast<wchar_t>(uCpUtf8Decode(in, pos));
    } else {
        CodePage page = codePage == CP_OEMCP ? CodePage::Oem : CodePage::Ansi;
        for (unsigned char c : in)
            out += static_cast<wchar_t>(uCpToUnicode(page, c));
    }
    // A zero size asks for the needed length, so callers can call once to size the buffer and
    // again to fill it.
    if (dstSize == 0)
        return static_cast<int>(out.size());
    // A result that does not fit gives 0 and leaves the buffer untouched; nothing is cut short.
    if (out.size() > static_cast<size_t>(dstSize))
        return 0;
    std::memcpy(dst, out.data(), out.size() * sizeof(wchar_t));
    return static_cast<int>(out.size());
}

int WideCharToMultiByte(UINT codePage, DWORD, LPCWSTR src, int srcLength, LPSTR dst, int dstSize, LPCSTR defaultChar,
                        BOOL* usedDefault)
{
    // Cleared before the argument checks, so the caller's flag is defined even when the call
    // fails.
    if (usedDefault)
        *usedDefault = FALSE;
    if (!src || dstSize < 0 || (dstSize > 0 && !dst))
        return 0;
    size_t n = srcLength < 0 ? std::wcslen(src) + 1 : static_cast<size_t>(srcLength);
    std::string out;
    for (size_t i = 0; i < n; ++i) {
        uint32_t cp = static_cast<uint32_t>(src[i]);
        if (codePage == CP_UTF8) {
            // Four bytes is the longest UTF-8 sequence. This branch uses neither the default
            // character nor its flag.
            char buf[4];
            out.append(buf, static_cast<size_t>(iCpUtf8Encode(cp, buf)));
            continue;
        }
        CodePage page = codePage == CP_OEMCP ? CodePage::Oem : CodePage::Ansi;
        unsigned char b = cCpFromUnicode(page, cp);
        // A question mark that was not one in the source marks a character the code page lacks. A
        // genuine question mark passes through without setting the flag.
        if (b == '?' && cp != '?') {
            b = defaultChar ? static_cast<unsigned char>(*defaultChar) : '?';
            if (usedDefault)
                *usedDefault = TRUE;
        }
        out += static_cast<char>(b);
    }
    if (dstSize == 0)
        return static_cast<int>(out.size());
    if (out.size() > static_cast<size_t>(dstSize))
        return 0;
    std::memcpy(dst, out.data(), out.size());
    return static_cast<int>(out.size());
}

// ---- file-name patterns ----

static bool matchOne(const char* name, const char* pat, size_t patLen)
{
    // The length is passed along because a pattern inside a list ends at a semicolon, not at a
    // zero. A used-up pattern matches only a used-up name.
    if (patLen == 0)
        return *name == '\0';
    if (*pat == '*') {
        // The star tries every remaining tail of the name, the empty one included. For "*.txt" and
        // "a.txt" the first try fails at 'a' and the second matches from ".txt".
        for (const char* n = name;; ++n) {
            if (matchOne(n, pat + 1, patLen - 1))
                return true;
            if (*n == '\0')
                return false;
        }
    }
    // Checked before the question mark, which therefore stands for exactly one character and never
    // for none.
    if (*name == '\0')
        return false;
    if (*pat != '?' && cCpAnsiToLower(static_cast<unsigned char>(*pat)) != cCpAnsiToLower(static_cast<unsigned char>(*name)))
        return false;
    return matchOne(name + 1, pat + 1, patLen - 1);
}

BOOL PathMatchSpecA(LPCSTR file, LPCSTR spec)
{
    if (!file || !spec)
        return FALSE;
    // Patterns are separated by ';' (leading blanks ignored); "*.*" matches every name.
    const char* p = spec;
    while (*p) {
        while (*p == ' ')
            ++p;
        const char* end = std::strchr(p, ';');
        size_t len = end ? static_cast<size_t>(end - p) : std::strlen(p);
        // "*.*" needs its own case, because matchOne would demand a dot and reject "README". The
        // length test skips empty patterns, as between two semicolons. With "*.c; *.h", the name
        // "x.h" fails the first pattern and matches the second once its blank is skipped.
        if ((len == 3 && std::strncmp(p, "*.*", 3) == 0) || (len > 0 && matchOne(file, p, len)))
            return TRUE;
        if (!end)
            break;
        p = end + 1;
    }
    return FALSE;
}
