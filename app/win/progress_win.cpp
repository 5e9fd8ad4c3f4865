/*
 * Runs a modeless busy dialog beside a long operation that stays in the caller's own thread.
 * ProgressCreate sets up the controls, and from then on the caller moves the bar, changes the text
 * and polls. Clicks reach the dialog procedure only while messages are dispatched, as in the
 * pauses of these functions; it stores them as bits in the window's user data, where
 * ProgressRequests reads them. ProgressClose ends the sequence and gives the owner back its input.
 */
#include "progress_win.h"

#include <commctrl.h>

#include <string>

#include "message_box_win.h"
#include "resource.h"
#include "rvkit.h"
#include "texts_win.h"
#include "window_rules.h"
#include "window_util_win.h"

namespace brenk::win {
namespace {

// The dialog procedure keeps the requests in the window's user data, where callers poll
// them, and swallows keystrokes so a typed Enter or Esc does not end the operation.
INT_PTR CALLBACK ProgressProc(HWND dialog, UINT msg, WPARAM wp, LPARAM) {
    switch (msg) {
        case WM_INITDIALOG:
            return TRUE;
        case WM_CHAR:
            return TRUE;
        case WM_COMMAND: {
            const int id = LOWORD(wp);
            unsigned bit = 0;
            // IDCANCEL also arrives from Esc, so the button's own style bit decides: while Cancel
            // is hidden, bit stays 0 and nothing is recorded.
            if (id == IDCANCEL &&
                (GetWindowLongA(GetDlgItem(dialog, IDCANCEL), GWL_STYLE) & WS_VISIBLE))
                bit = kProgressCancelPressed;
            if (id == IDC_PROGRESS_CONTINUE) bit = kProgressContinuePressed;
            if (!bit) return TRUE;  // Esc without a visible Cancel is not a request
            // OR keeps earlier requests: Cancel followed by Continue leaves both bits set.
            SetWindowLongA(dialog, GWL_USERDATA,
                           static_cast<LONG>(GetWindowLongA(dialog, GWL_USERDATA) | bit));
            // Greying the button shows that the press was taken while the operation has yet to
            // poll for it.
            EnableWindow(GetDlgItem(dialog, id), FALSE);
            return TRUE;
        }
        default:
            return FALSE;
    }
}

void Show(HWND dialog, int id, bool show) {
    ShowWindow(GetDlgItem(dialog, id), show ? SW_SHOW : SW_HIDE);
}

}  // namespace

HWND ProgressCreate(HWND owner, bool disable_owner, int range, UINT animation, unsigned buttons,
                    const char* text, unsigned pause_ms) {
    HWND dialog = CreateDialogParamA(DialogModule(IDD_PROGRESS), MAKEINTRESOURCEA(IDD_PROGRESS),
                                     owner, ProgressProc, 0);
    if (!dialog) return nullptr;
    // Must come before the first message dispatch, or a recorded press would be wiped.
    SetWindowLongA(dialog, GWL_USERDATA, 0);
    SetWindowTextA(dialog, (std::string(" ") + kProductName).c_str());
    if (range) {
        SendDlgItemMessageA(dialog, IDC_PROGRESS_BAR, PBM_SETRANGE32, 0, range);
        Show(dialog, IDC_PROGRESS_BAR, true);
        Show(dialog, IDC_PERCENT, true);
    }
    if (animation) {
        HWND anim = GetDlgItem(dialog, IDC_ANIMATION);
        // The clip is opened from the program module, even when the dialog template came from the
        // language module.
        SendMessageA(anim, ACM_OPENA, reinterpret_cast<WPARAM>(ProgramModule()),
                     reinterpret_cast<LPARAM>(MAKEINTRESOURCEA(animation)));
        // -1 repeats without end; the range runs from frame 0 to 0xFFFF, which stands for the last
        // frame.
        SendMessageA(anim, ACM_PLAY, static_cast<WPARAM>(-1), MAKELPARAM(0, 0xFFFF));
        Show(dialog, IDC_ANIMATION, true);
        Show(dialog, IDC_ANIMATION_TEXT, true);
        // Hiding the plain text is also the mark by which ProgressSetText later picks the
        // animation's text control.
        Show(dialog, IDC_PROGRESS_TEXT, false);
    }
    if (buttons & kProgressCancel) {
        SetDlgItemTextA(dialog, IDCANCEL, RawText(IDS_CANCEL).c_str());
        Show(dialog, IDCANCEL, true);
    }
    if (buttons & kProgressContinue) {
        SetDlgItemTextA(dialog, IDC_PROGRESS_CONTINUE, RawText(IDS_CONTINUE).c_str());
        Show(dialog, IDC_PROGRESS_CONTINUE, true);
    }
    if (text) SetDlgItemTextA(dialog, animation ? IDC_ANIMATION_TEXT : IDC_PROGRESS_TEXT, text);
    CentreWindow(dialog, owner);
    ShowWindow(dialog, SW_SHOW);
    // Paints at once, since the caller may start working without returning to a message loop.
    UpdateWindow(dialog);
    if (disable_owner && owner) EnableWindow(owner, FALSE);
    RvPumpWait(pause_ms);
    return dialog;
}

void ProgressSetPos(HWND dialog, int position) {
    SendDlgItemMessageA(dialog, IDC_PROGRESS_BAR, PBM_SETPOS, position, 0);
}

void ProgressSetText(HWND dialog, const char* text, unsigned pause_ms) {
    // The plain text unless the animation took its place (the dialog itself may not be
    // visible yet, so the control's own style decides).
    const bool plain =
        GetWindowLongA(GetDlgItem(dialog, IDC_PROGRESS_TEXT), GWL_STYLE) & WS_VISIBLE;
    const int id = plain ? IDC_PROGRESS_TEXT : IDC_ANIMATION_TEXT;
    HWND control = GetDlgItem(dialog, id);
    SetWindowTextA(control, text ? text : "");
    UpdateWindow(control);
    RvPumpWait(pause_ms);
}

// Reading does not clear the bits, so a request stays visible to each later poll.
unsigned ProgressRequests(HWND dialog) {
    return static_cast<unsigned>(GetWindowLongA(dialog, GWL_USERDATA));
}

void ProgressClose(HWND dialog, unsigned pause_ms) {
    if (!dialog) return;
    RvPumpWait(pause_ms);
    // The owner has to be read while the dialog exists, and enabled before the dialog goes:
    // Windows cannot activate a disabled owner and would bring another window forward.
    HWND owner = GetWindow(dialog, GW_OWNER);
    if (owner) EnableWindow(owner, TRUE);
    DestroyWindow(dialog);
    Sleep(0);
}

}  // namespace brenk::win
