// The program's message box (dialog 171): the language's button texts, the product name
// as caption, a text measured to fit or shown scrolling.
#pragma once

#include <windows.h>

namespace brenk::win {

inline constexpr char kProductName[] = "Brenk";

// Same styles and results as the system message box for the styles the program uses.
int AppMessageBox(HWND owner, const char* text, const char* caption = kProductName,
                  UINT style = MB_OK);

}  // namespace brenk::win
