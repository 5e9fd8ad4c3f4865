/*
 * Shows a modal message dialog whose buttons, icon and size follow from the style and the text.
 * AppMessageBox builds a MessageDialog on the stack and runs it; OnInit then fits the text, labels
 * the buttons and centres the window. The button set worked out in the constructor is shared
 * state: SetButtons shows it, and OnCommand turns a click into the result stored in its slot.
 */
#include "message_box_win.h"

#include <string>

#include "dialog.h"
#include "message_rules.h"
#include "resource.h"
#include "texts.h"
#include "texts_win.h"
#include "window_util_win.h"

namespace brenk::win {
namespace {

class MessageDialog : public Dialog {
  public:
    // A null text or caption becomes an empty string here, as std::string cannot be built from a
    // null pointer.
    MessageDialog(HWND owner, const char* text, const char* caption, UINT style)
        : owner_(owner),
          text_(text ? text : ""),
          caption_(caption ? caption : ""),
          style_(style),
          buttons_(ButtonsForStyle(style)) {}

  protected:
    BOOL OnInit() override {
        SetWindowTextA(hwnd(), (" " + caption_).c_str());
        SetIcon();
        LayoutText();
        SetButtons();
        // Centring comes after LayoutText because that step may change the height of the window.
        CentreWindow(hwnd(), owner_);
        return FALSE;  // the focus is set by SetButtons
    }

    BOOL OnCommand(int id, int code, HWND) override {
        if (code != BN_CLICKED) return FALSE;
        // Esc and the window's close command arrive as IDCANCEL as well, with a code of 0, which
        // equals BN_CLICKED. They end the dialog with the escape result chosen for the style.
        if (id == IDCANCEL) {
            EndDialog(hwnd(), buttons_.escape_result);
            return TRUE;
        }
        for (int i = 0; i < 3; ++i) {
            if (id == kMessageButtonControls[i] && buttons_.slots[i].visible) {
                EndDialog(hwnd(), buttons_.slots[i].result);
                return TRUE;
            }
        }
        return FALSE;
    }

  private:
    void SetIcon() {
        LPCSTR icon = IDI_INFORMATION;
        switch (IconForStyle(style_)) {
            case MessageIcon::kError:
                icon = IDI_ERROR;
                break;
            case MessageIcon::kQuestion:
                icon = IDI_QUESTION;
                break;
            case MessageIcon::kWarning:
                icon = IDI_WARNING;
                break;
            case MessageIcon::kInformation:
                break;
        }
        SendDlgItemMessageA(hwnd(), IDC_MSG_ICON, STM_SETICON,
                            reinterpret_cast<WPARAM>(LoadIconA(nullptr, icon)), 0);
    }

    void LayoutText() {
        HWND text = Item(IDC_MSG_TEXT);
        HWND edit = Item(IDC_MSG_EDIT);
        auto font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
        SendMessageA(text, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        SendMessageA(edit, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);

        RECT area;
        GetClientRect(text, &area);
        // The width is fixed to that of the text control, and DT_CALCRECT draws nothing but
        // extends the bottom to the height that the wrapped text needs. The font must be selected
        // first, or the measurement would be for another one.
        RECT measured = {0, 0, area.right, 0};
        {
            WindowDc dc(text);
            Selected selected(dc.get(), font);
            DrawTextA(dc.get(), text_.c_str(), -1, &measured,
                      DT_EDITCONTROL | DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
        }
        const MessageTextLayout layout =
            LayoutMessageText(measured.bottom, area.bottom, area.bottom);
        // Text for the scrolling edit control leaves the dialog at its template size, so neither
        // the buttons nor the window are moved.
        if (layout.use_edit) {
            ShowWindow(text, SW_HIDE);
            SetWindowTextA(edit, ToEditLineBreaks(text_).c_str());
            ShowWindow(edit, SW_SHOW);
            return;
        }
        ShowWindow(edit, SW_HIDE);
        SetWindowTextA(text, text_.c_str());
        SetWindowPos(text, nullptr, 0, 0, area.right, layout.text_height,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        // The buttons and the window's height change by the same delta, which keeps the margin
        // below the buttons: with a delta of 20, the buttons move down 20 pixels and the window
        // grows by 20.
        for (int id : kMessageButtonControls) Move(Item(id), layout.delta);
        RECT box;
        GetWindowRect(hwnd(), &box);
        SetWindowPos(hwnd(), nullptr, 0, 0, box.right - box.left,
                     box.bottom - box.top + layout.delta,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }

    void Move(HWND control, int dy) {
        RECT r;
        GetWindowRect(control, &r);
        // GetWindowRect gives screen coordinates, while SetWindowPos expects a child's position in
        // its parent's client area. The 2 converts both corners of the rectangle.
        MapWindowPoints(nullptr, hwnd(), reinterpret_cast<POINT*>(&r), 2);
        SetWindowPos(control, nullptr, r.left, r.top + dy, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }

    void SetButtons() {
        for (int i = 0; i < 3; ++i) {
            const MessageButton& b = buttons_.slots[i];
            HWND control = Item(kMessageButtonControls[i]);
            if (!b.visible) {
                ShowWindow(control, SW_HIDE);
                // Disabling the hidden button as well keeps it from taking the focus or a click.
                EnableWindow(control, FALSE);
                continue;
            }
            std::string label = RawText(b.text_id);
            // The prefix makes the first letter the access key, so "Yes" becomes "&Yes".
            if (b.accelerator) label = "&" + label;
            SetWindowTextA(control, label.c_str());
        }
        const int focus_id = kMessageButtonControls[buttons_.focus_slot];
        HWND focus = Item(focus_id);
        // Directly behind the icon in the tab order, so it is the first to get the focus.
        SetWindowPos(focus, Item(IDC_MSG_ICON), 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        // DM_SETDEFID decides which button Enter presses, and BM_SETSTYLE gives that button the
        // default look. The focus is set by hand, which is why OnInit returns FALSE.
        SendMessageA(hwnd(), DM_SETDEFID, focus_id, 0);
        SendMessageA(focus, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
        SetFocus(focus);
    }

    HWND owner_;
    std::string text_;
    std::string caption_;
    UINT style_;
    MessageButtons buttons_;
};

}  // namespace

int AppMessageBox(HWND owner, const char* text, const char* caption, UINT style) {
    MessageDialog dialog(owner, text, caption, style);
    // A dialog that cannot be created yields -1, which is passed on to the caller like a button
    // result.
    INT_PTR result = dialog.RunModal(DialogModule(IDD_MESSAGE), IDD_MESSAGE, owner);
    Sleep(0);
    return static_cast<int>(result);
}

}  // namespace brenk::win
