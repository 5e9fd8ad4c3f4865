// Screenshots of windows as PNG files (zlib-compressed RGB).
#pragma once

#include <windows.h>

#include <string>

namespace brenk::test {

// Captures the window as it is on the screen (frame included) and writes it as a PNG file.
bool SaveWindowPng(HWND window, const std::string& path);

}  // namespace brenk::test
