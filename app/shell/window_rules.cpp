/*
 * Places windows and builds browser commands by plain calculation, without calling Windows.
 */
#include "window_rules.h"

#include <algorithm>

namespace brenk {

Point CentredPosition(const Rect& window, const Rect& reference, int max_right, int max_bottom) {
    Point p;
    // A window 200 wide on a reference from 100 to 500 gets 100 + (400 - 200) / 2 = 200. With
    // max_right 350 it would end at 400, so it moves back to 150.
    p.x = reference.left + (reference.Width() - window.Width()) / 2;
    p.y = reference.top + (reference.Height() - window.Height()) / 2;
    p.x = std::max(p.x, 0);
    p.y = std::max(p.y, 0);
    if (p.x + window.Width() > max_right) p.x = max_right - window.Width();
    if (p.y + window.Height() > max_bottom) p.y = max_bottom - window.Height();
    // A window larger than the screen keeps its caption reachable.
    p.x = std::max(p.x, 0);
    p.y = std::max(p.y, 0);
    return p;
}

std::string BrowserCommand(std::string_view open_command, std::string_view address) {
    std::string command(open_command);
    const auto at = command.find("%1");
    if (at == std::string::npos) return command + " " + std::string(address);
    command.replace(at, 2, address);
    return command;
}

}  // namespace brenk
