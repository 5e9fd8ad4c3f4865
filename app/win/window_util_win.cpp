/*
 * Places windows, builds a font and starts the program registered for web pages, leaving the
 * position arithmetic and the command line to CentredPosition and BrowserCommand. The three public
 * functions share no state. Opening a page needs two registry reads in order, because the class
 * name from the first forms the key of the second.
 */
#include "window_util_win.h"

#include <string>

#include "window_rules.h"

namespace brenk::win {

void CentreWindow(HWND window, HWND reference) {
    if (IsZoomed(window) || IsIconic(window)) return;
    RECT w, r;
    GetWindowRect(window, &w);
    if (reference && IsWindowVisible(reference) && !IsIconic(reference))
        GetWindowRect(reference, &r);
    else
        SystemParametersInfoA(SPI_GETWORKAREA, 0, &r, 0);
    const Point p =
        CentredPosition({w.left, w.top, w.right, w.bottom}, {r.left, r.top, r.right, r.bottom},
                        GetSystemMetrics(SM_CXFULLSCREEN),
                        GetSystemMetrics(SM_CYFULLSCREEN) + GetSystemMetrics(SM_CYCAPTION));
    // The flags keep size, stacking order and activation, so the zero width and height are
    // ignored.
    SetWindowPos(window, nullptr, p.x, p.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

UniqueFont CreateBoldTitleFont() {
    // Built for Windows 98 and 2000, the structure has no padded border width, whose size
    // those systems would refuse.
    NONCLIENTMETRICSA metrics = {};
    metrics.cbSize = sizeof metrics;
    SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, metrics.cbSize, &metrics, 0);
    LOGFONTA font = metrics.lfMessageFont;
    lstrcpynA(font.lfFaceName, "Verdana Bold", LF_FACESIZE);
    font.lfWeight = FW_BOLD;
    HDC dc = GetDC(nullptr);
    // A negative height means character height without internal leading: at 96 dpi, 12 points give
    // -16.
    font.lfHeight = -MulDiv(GetDeviceCaps(dc, LOGPIXELSY), 12, 72);
    ReleaseDC(nullptr, dc);
    return UniqueFont(CreateFontIndirectA(&font));
}

namespace {

bool ReadDefaultValue(const char* subkey, std::string* value) {
    char buffer[1024] = {};
    LONG size = sizeof buffer;
    // An empty default value counts as missing, as does one too long for the buffer.
    if (RegQueryValueA(HKEY_CLASSES_ROOT, subkey, buffer, &size) != ERROR_SUCCESS || !buffer[0])
        return false;
    *value = buffer;
    return true;
}

}  // namespace

bool OpenWebPage(const char* address) {
    std::string cls, command;
    if (!ReadDefaultValue(".htm", &cls)) return false;
    if (!ReadDefaultValue((cls + "\\shell\\open\\command").c_str(), &command)) return false;
    const std::string line = BrowserCommand(command, address);
    return WinExec(line.c_str(), SW_SHOWMAXIMIZED) >= 32;
}

}  // namespace brenk::win
