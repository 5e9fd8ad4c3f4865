/*
 * Connects Win32 dialog windows to Dialog objects. RunModal and Create pass the object as the
 * creation parameter, Procedure stores it as a window property at WM_INITDIALOG, and later
 * messages find it there and go through Dispatch to the virtual handlers. The object must outlive
 * its window.
 */
#include "dialog.h"

namespace brenk::win {

INT_PTR Dialog::RunModal(HMODULE module, UINT template_id, HWND owner) {
    return DialogBoxParamA(module, MAKEINTRESOURCEA(template_id), owner, &Dialog::Procedure,
                           reinterpret_cast<LPARAM>(this));
}

HWND Dialog::Create(HMODULE module, UINT template_id, HWND owner) {
    return CreateDialogParamA(module, MAKEINTRESOURCEA(template_id), owner, &Dialog::Procedure,
                              reinterpret_cast<LPARAM>(this));
}

INT_PTR CALLBACK Dialog::Procedure(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    Dialog* self;
    if (msg == WM_INITDIALOG) {
        self = reinterpret_cast<Dialog*>(lp);
        self->hwnd_ = hwnd;
        SetPropA(hwnd, "BrenkDialog", self);
    } else {
        self = static_cast<Dialog*>(GetPropA(hwnd, "BrenkDialog"));
    }
    // Some messages, such as WM_SETFONT, arrive before WM_INITDIALOG, when no object is attached
    // yet.
    if (!self) return FALSE;
    // Exceptions never leave a Win32 callback.
    try {
        INT_PTR r = self->Dispatch(msg, wp, lp);
        if (msg == WM_NCDESTROY) {
            RemovePropA(hwnd, "BrenkDialog");
            self->hwnd_ = nullptr;
            // Called last, when hwnd_ is already null, so an override cannot reach the window
            // through it.
            self->OnDestroyed();
        }
        return r;
    } catch (...) {
        return FALSE;
    }
}

INT_PTR Dialog::Dispatch(UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_INITDIALOG:
            return OnInit();
        case WM_COMMAND:
            return OnCommand(LOWORD(wp), HIWORD(wp), reinterpret_cast<HWND>(lp));
        default: {
            INT_PTR result = 0;
            if (OnMessage(msg, wp, lp, &result)) return result;
            return FALSE;
        }
    }
}

}  // namespace brenk::win
