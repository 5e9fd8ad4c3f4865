// One small base class for the program's dialogs and pages: the dialog procedure finds the
// object in the window's user data and forwards messages to virtual handlers.
#pragma once

#include <windows.h>

namespace brenk::win {

class Dialog {
  public:
    virtual ~Dialog() = default;

    // Runs the dialog modally from `module`'s template; returns EndDialog's result or -1.
    INT_PTR RunModal(HMODULE module, UINT template_id, HWND owner);
    // Creates the dialog modelessly; null when the template is missing.
    HWND Create(HMODULE module, UINT template_id, HWND owner);

    HWND hwnd() const { return hwnd_; }
    HWND Item(int id) const { return GetDlgItem(hwnd_, id); }

    // The procedure for templates used by other dialog hosts (property-sheet pages): the
    // object comes in the creation parameter of WM_INITDIALOG.
    static INT_PTR CALLBACK Procedure(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);

  protected:
    // WM_INITDIALOG; return TRUE to let the system set the focus.
    virtual BOOL OnInit() { return TRUE; }
    // WM_COMMAND; return TRUE when handled.
    virtual BOOL OnCommand(int /*id*/, int /*code*/, HWND /*control*/) { return FALSE; }
    // Any other message; set *result (the value the dialog procedure returns) and return
    // TRUE when handled.
    virtual BOOL OnMessage(UINT /*msg*/, WPARAM /*wp*/, LPARAM /*lp*/, INT_PTR* /*result*/) {
        return FALSE;
    }
    // WM_NCDESTROY: the window is gone.
    virtual void OnDestroyed() {}

  private:
    INT_PTR Dispatch(UINT msg, WPARAM wp, LPARAM lp);
    HWND hwnd_ = nullptr;
};

}  // namespace brenk::win
