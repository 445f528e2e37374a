/*
 * Reads dialog text under a length limit and splits one looked-up title string, shortened first,
 * into list-view columns.
 */
#include "ui/xref/xref_dlg_util.h"

#include <cstring>

#include "platform/hlvlib/hlvlib.h"
#include "platform/hlvlib/lv.h"

namespace xrefui {

std::string readText(HWND dlg, int id, int max) {
    std::string buf(static_cast<size_t>(max) + 1, '\0');
    GetDlgItemTextA(dlg, id, buf.data(), max + 1);
    // Drops the unused zero bytes so that size() matches the text.
    buf.resize(strlen(buf.c_str()));
    return buf;
}

std::string cut(std::string text, size_t n) {
    if (text.size() > n) text.resize(n);
    return text;
}

void addColumns(HlvLv *lv, const char *titles, int maxTitles, const int *widths, int columns) {
    const std::string text = cut(sHlvPoGetText(titles), static_cast<size_t>(maxTitles));
    size_t at = 0;
    for (int col = 0; col < columns; ++col) {
        const size_t end = text.find(';', at);
        vHlvLvColumnAdd(lv, text.substr(at, end == std::string::npos ? std::string::npos : end - at).c_str(),
                        widths[col], 0, 0);
        // Once the titles run out, at stays at the end and later headings are empty: "A;B" over
        // three columns gives "A", "B" and "".
        at = end == std::string::npos ? text.size() : end + 1;
    }
}

}  // namespace xrefui
