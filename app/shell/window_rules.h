// Small window decisions of the Win32 layer kept portable: centring, the browser command
// and the progress dialog's request bits.
#pragma once

#include <string>
#include <string_view>

namespace brenk {

struct Rect {
    int left = 0, top = 0, right = 0, bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
};

struct Point {
    int x = 0, y = 0;
};

// Top-left corner of `window` centred on `reference`; the window is kept inside
// [0, max_right] x [0, max_bottom] where it fits, and its top-left corner (the caption) is
// never pushed off the screen when it is larger.
Point CentredPosition(const Rect& window, const Rect& reference, int max_right, int max_bottom);

// The command that opens `address`: the first "%1" of the browser's open command replaced
// by it, or it appended after a blank when there is no "%1".
std::string BrowserCommand(std::string_view open_command, std::string_view address);

// The progress dialog's user data: what the user asked for.
enum ProgressRequest : unsigned {
    kProgressCancelPressed = 0x1,
    kProgressContinuePressed = 0x2,
};

}  // namespace brenk
