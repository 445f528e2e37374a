// Small helpers the X-ref editor dialogs share.
#pragma once

#include <string>

#include "platform/win/win32.h"

struct HlvLv;

namespace xrefui {

// The control's text, at most max characters.
std::string readText(HWND dlg, int id, int max);
// text cut to n characters.
std::string cut(std::string text, size_t n);
// Adds the columns named by the looked-up ';'-separated titles (at most maxTitles
// characters), left-aligned, with their widths.
void addColumns(HlvLv *lv, const char *titles, int maxTitles, const int *widths, int columns);

// The object-type boxes of the rule and split-record dialogs with their object kinds, in
// the order lines, polygons, points, texts, triangle nets, point clouds.
struct KindBox {
    int id;
    int kind;
};
inline constexpr KindBox kKindBoxes[6] = {{1023, 0}, {1028, 3}, {1029, 1}, {1030, 2}, {1031, 4}, {1032, 5}};

}  // namespace xrefui
