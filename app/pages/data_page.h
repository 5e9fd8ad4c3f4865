// The data page's decisions that need no window: its header title from the task's radio
// button caption, its list columns fitted to the list, and its toolbar's buttons.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace brenk {

// A radio button caption made a header title: a single "&" dropped ("&&" becomes "&"),
// every "..." and every "(&" + letter + ")" removed, a ":" at the very end dropped, and the
// text ended at a tab.
std::string CleanHeaderTitle(std::string_view caption);

// The three column widths (source, destination, counts and size) fitted to a list
// `list_width` pixels wide with a vertical scroll bar `scroll_bar_width` wide, from the
// widths the settings keep.
std::array<int, 3> FitColumns(const std::array<int, 3>& stored, int list_width,
                              int scroll_bar_width);

// The widths when the settings have none that can be used.
inline constexpr std::array<int, 3> kDefaultColumnWidths = {235, 160, 200};

// One button of a page toolbar: a command and its image, or a separator (command 0).
struct ToolbarButton {
    int command;
    int image;
};
// The data page's toolbar, in order.
inline constexpr std::array<ToolbarButton, 6> kDataPageToolbar = {{
    {317, 2},  // Add Files/Folders
    {320, 3},  // Remove
    {0, -1},
    {308, 4},  // Refresh
    {0, -1},
    {321, 1},  // Explore Disc
}};

}  // namespace brenk
