// The data page's decisions that need no window: its list columns fitted to the list.
#pragma once

#include <array>

namespace brenk {

// The three column widths (source, destination, counts and size) fitted to a list
// `list_width` pixels wide with a vertical scroll bar `scroll_bar_width` wide, from the
// widths the settings keep.
std::array<int, 3> FitColumns(const std::array<int, 3>& stored, int list_width,
                              int scroll_bar_width);

// The widths when the settings have none that can be used.
inline constexpr std::array<int, 3> kDefaultColumnWidths = {235, 160, 200};

}  // namespace brenk
