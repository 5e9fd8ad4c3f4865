// Small window functions shared by the pages: centring, the bold title font and opening a
// web page with the user's browser.
#pragma once

#include <windows.h>

#include "win_handles.h"

namespace brenk::win {

// Centres `window` on `reference` (or the work area when it is null, hidden or minimised);
// nothing for a maximised or minimised window.
void CentreWindow(HWND window, HWND reference);

// The 12-point "Verdana Bold" title font from the system's message font.
UniqueFont CreateBoldTitleFont();

// Opens `address` with the program registered for ".htm"; false when none is registered
// or it does not start.
bool OpenWebPage(const char* address);

}  // namespace brenk::win
