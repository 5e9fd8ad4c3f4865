/*
 * Shows the program's facts in a dialog that serves both as the modal about box and, through
 * Splash, as the start-up window. AboutDialog fills its controls in OnInit and owns the palette
 * picture until WM_DESTROY. Splash notes when it appeared, so that Close can keep it up for a
 * minimum time.
 */
#include "about_win.h"

#include "resource.h"
#include "rvkit.h"
#include "texts_win.h"
#include "window_util_win.h"

namespace brenk::win {

BOOL AboutDialog::OnInit() {
    SetDlgItemTextA(hwnd(), IDC_VERSION_LINE, VersionLine(facts_).c_str());
    SetDlgItemTextA(hwnd(), IDC_ENGINE_LINES, EngineLines(facts_).c_str());
    SetDlgItemTextA(hwnd(), IDC_DESCRIPTION, facts_.description.c_str());
    if (colours_ != -1) {
        // A palette display: the picture drawn for 256 colours replaces the icon.
        picture_ = static_cast<HBITMAP>(LoadImageA(
            GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDB_ABOUT_PALETTE), IMAGE_BITMAP, 0, 0, 0));
        HWND control = Item(IDC_PICTURE);
        if (picture_ && control) {
            LONG style = GetWindowLongA(control, GWL_STYLE);
            // The type bits hold one number, not flags, so they are cleared first: SS_ICON (3)
            // combined with SS_BITMAP (14) would give 15, another type.
            SetWindowLongA(control, GWL_STYLE, (style & ~SS_TYPEMASK) | SS_BITMAP);
            SendMessageA(control, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(picture_));
        }
    }
    CentreWindow(hwnd(), GetParent(hwnd()));
    return TRUE;
}

BOOL AboutDialog::OnCommand(int id, int, HWND) {
    if (id != IDOK && id != IDCANCEL) return FALSE;
    EndDialog(hwnd(), id);
    return TRUE;
}

BOOL AboutDialog::OnMessage(UINT msg, WPARAM, LPARAM, INT_PTR*) {
    if (msg == WM_DESTROY && picture_) {
        // The static control does not free a bitmap given to it, so the dialog does.
        DeleteObject(picture_);
        picture_ = nullptr;
    }
    return FALSE;
}

void AboutDialog::SetDescription(const std::string& text) {
    if (hwnd()) SetDlgItemTextA(hwnd(), IDC_DESCRIPTION, text.c_str());
}

void Splash::Show() {
    // A second call keeps the existing window and its start time.
    if (Shown()) return;
    HWND w = dialog_.Create(DialogModule(IDD_SPLASH), IDD_SPLASH, nullptr);
    if (!w) return;
    ShowWindow(w, SW_SHOW);
    // Painted now, children included: the checks that follow dispatch no messages.
    RedrawWindow(w, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    shown_at_ = GetTickCount();
}

void Splash::SetDescription(const std::string& text) {
    dialog_.SetDescription(text);
    if (Shown()) RedrawWindow(dialog_.hwnd(), nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
}

void Splash::Close(DWORD minimum_ms) {
    if (!Shown()) return;
    // The remainder is waited out dispatching messages, so the splash keeps painting.
    const DWORD elapsed = GetTickCount() - shown_at_;
    // With a minimum of 2000 and 500 elapsed, 1500 ms are waited; the test keeps the unsigned
    // difference from wrapping.
    if (elapsed < minimum_ms) RvPumpWait(minimum_ms - elapsed);
    DestroyWindow(dialog_.hwnd());
}

}  // namespace brenk::win
