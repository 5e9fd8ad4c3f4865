/*
 * Splits a list's inner width among its three columns in proportion to the stored widths.
 */
#include "data_page.h"

namespace brenk {

std::array<int, 3> FitColumns(const std::array<int, 3>& stored, int list_width,
                              int scroll_bar_width) {
    std::array<int, 3> w = stored;
    if (w[0] <= 0 || w[1] <= 0 || w[2] <= 0) w = kDefaultColumnWidths;
    const int available = list_width - scroll_bar_width - 2;
    if (available <= 0) return w;
    const int sum = w[0] + w[1] + w[2];
    std::array<int, 3> out{};
    // Defaults 235, 160, 200 with 481 pixels available: 200 * 100 / 595 gives 33 percent, so 158,
    // then 190 and 129.
    out[2] = available > 600 ? 200 : (w[2] * 100 / sum) * available / 100;
    const int rest = available - out[2];
    out[0] = (w[0] * 100 / (w[0] + w[1])) * rest / 100;
    out[1] = (w[1] * 100 / (w[0] + w[1])) * rest / 100;
    return out;
}

}  // namespace brenk
