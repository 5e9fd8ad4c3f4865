/*
 * Runs the wizard's pages inside a property sheet and offers them helpers for the sheet's header,
 * buttons and toolbars. Describe puts the object's address into the page description, Procedure
 * recovers it at WM_INITDIALOG, and Dispatch turns messages and sheet notifications into virtual
 * calls. The helpers talk to the sheet through window messages, some sent and some posted so that
 * they act after the current handler. TemplateItemText and CreatePageToolbar stand apart from the
 * class and work from a template or a page window.
 */
#include "page_win.h"

#include "resource.h"
#include "texts_win.h"
#include "wizard_rules.h"

namespace brenk::win {

// The description points at this object and at initial_subtitle_, so the page must stay alive and
// that string unchanged for as long as the sheet may use them. The title starts empty and is
// filled by SetHeader.
PROPSHEETPAGEA WizardPage::Describe(HMODULE module) {
    PROPSHEETPAGEA page = {};
    page.dwSize = sizeof page;
    page.hInstance = module;
    page.pszTemplate = MAKEINTRESOURCEA(dialog_id_);
    page.pfnDlgProc = &WizardPage::Procedure;
    page.lParam = reinterpret_cast<LPARAM>(this);
    if (PageHasHeader(dialog_id_)) {
        page.dwFlags = PSP_USEHEADERTITLE | PSP_USEHEADERSUBTITLE;
        page.pszHeaderTitle = "";
        initial_subtitle_ = InitialSubtitle(module);
        page.pszHeaderSubTitle = initial_subtitle_.c_str();
    } else {
        page.dwFlags = PSP_HIDEHEADER;
    }
    return page;
}

INT_PTR CALLBACK WizardPage::Procedure(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    WizardPage* self;
    if (msg == WM_INITDIALOG) {
        // For a property-sheet page, lp is the PROPSHEETPAGE and not the object itself, so one
        // more step through its lParam is needed, unlike in a plain dialog.
        const auto* sheet_page = reinterpret_cast<const PROPSHEETPAGEA*>(lp);
        self = reinterpret_cast<WizardPage*>(sheet_page->lParam);
        self->hwnd_ = hwnd;
        SetWindowLongPtrA(hwnd, DWLP_USER, reinterpret_cast<LONG_PTR>(self));
    } else {
        self = reinterpret_cast<WizardPage*>(GetWindowLongPtrA(hwnd, DWLP_USER));
    }
    if (!self) return FALSE;
    // Exceptions never leave a Win32 callback.
    try {
        const INT_PTR r = self->Dispatch(msg, wp, lp);
        if (msg == WM_NCDESTROY) {
            // Detached only after Dispatch, so that the object still sees WM_NCDESTROY with its
            // window handle in place.
            SetWindowLongPtrA(hwnd, DWLP_USER, 0);
            self->hwnd_ = nullptr;
        }
        return r;
    } catch (...) {
        return FALSE;
    }
}

INT_PTR WizardPage::Dispatch(UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_INITDIALOG:
            return OnInit();
        case WM_COMMAND:
            return OnCommand(LOWORD(wp), HIWORD(wp));
        case WM_TIMER:
            OnTimer(wp);
            return TRUE;
        case WM_DESTROY:
            OnDestroy();
            // FALSE leaves the message to the default dialog handling even though OnDestroy has
            // run.
            return FALSE;
        case WM_NOTIFY: {
            auto* header = reinterpret_cast<NMHDR*>(lp);
            LRESULT result = 0;
            switch (header->code) {
                case PSN_SETACTIVE:
                    // Recorded before OnSetActive, so the handler and whatever it calls already
                    // see this page as the current one.
                    context_->current_page = hwnd_;
                    result = OnSetActive();
                    break;
                case PSN_WIZNEXT:
                    result = OnWizNext();
                    break;
                case PSN_WIZBACK:
                    result = OnWizBack();
                    break;
                case PSN_WIZFINISH:
                    result = OnWizFinish();
                    break;
                case PSN_QUERYCANCEL:
                    result = OnQueryCancel();
                    break;
                default:
                    // A notification that nobody handles returns at once and leaves DWLP_MSGRESULT
                    // untouched.
                    if (!OnNotify(header, &result)) return FALSE;
                    break;
            }
            // A dialog procedure's return value only says whether the message was handled; the
            // sheet reads the actual answer from DWLP_MSGRESULT. After PSN_WIZNEXT, 163 opens
            // dialog 163, 0 goes to the next page in order, and -1 stays.
            SetWindowLongPtrA(hwnd_, DWLP_MSGRESULT, result);
            return TRUE;
        }
        default: {
            INT_PTR result = 0;
            if (OnMessage(msg, wp, lp, &result)) return result;
            return FALSE;
        }
    }
}

void WizardPage::SetWizardButtons(DWORD flags) const {
    // Posted rather than sent, because OnSetActive calls this while the sheet is still changing
    // pages; the sheet then applies the flags once that change is done.
    PostMessageA(Sheet(), PSM_SETWIZBUTTONS, 0, flags);
}

void WizardPage::SetHeader(const std::string& title, const std::string& subtitle) const {
    header_title_ = title;
    header_subtitle_ = subtitle;
    const HWND sheet = Sheet();
    // The header messages address a page by its index in the sheet, so the index is looked up from
    // the window.
    const WPARAM index = static_cast<WPARAM>(
        SendMessageA(sheet, PSM_HWNDTOINDEX, reinterpret_cast<WPARAM>(hwnd_), 0));
    // The subtitle goes first: one sheet implementation (Wine's, up to 8.x) stores a new
    // subtitle in the title's place, and the title sent after it puts the title back.
    SendMessageA(sheet, PSM_SETHEADERSUBTITLEA, index, reinterpret_cast<LPARAM>(subtitle.c_str()));
    SendMessageA(sheet, PSM_SETHEADERTITLEA, index, reinterpret_cast<LPARAM>(title.c_str()));
    InvalidateRect(sheet, nullptr, TRUE);
}

void WizardPage::PressButton(int which) const {
    // Posting lets the current handler return before the sheet acts on the button, which may
    // switch pages or close the sheet.
    PostMessageA(Sheet(), PSM_PRESSBUTTON, which, 0);
}

std::string WizardPage::SheetButtonText(int button) const {
    // Holds 32 characters and the terminator; a longer label is cut off.
    char text[33] = {};
    GetDlgItemTextA(Sheet(), button, text, sizeof text);
    return text;
}

void WizardPage::SetSheetButtonText(int button, const std::string& text) const {
    SetDlgItemTextA(Sheet(), button, text.c_str());
}

void WizardPage::EnableSheetButton(int button, bool enable) const {
    EnableWindow(GetDlgItem(Sheet(), button), enable);
}

void WizardPage::MoveToBottomRight(int control, int right, int bottom) const {
    const HWND item = Item(control);
    if (!item) return;
    RECT page, box;
    GetClientRect(hwnd_, &page);
    GetWindowRect(item, &box);
    const int width = box.right - box.left;
    const int height = box.bottom - box.top;
    // right and bottom are the gaps left to the page's edges. On a page 400 wide, a control 80
    // wide with right = 10 gets its left edge at 310.
    SetWindowPos(item, nullptr, page.right - right - width, page.bottom - bottom - height, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

namespace {
// Accepts WM_INITDIALOG and handles nothing else, so a template can be opened just for its texts
// without running any page code.
INT_PTR CALLBACK SilentProcedure(HWND, UINT msg, WPARAM, LPARAM) {
    return msg == WM_INITDIALOG;
}
}  // namespace

// Creates the dialog unseen, copies one control's text and destroys it again. The result is empty
// when a window cannot be created or the control is missing, and text beyond 511 characters is cut
// off.
std::string TemplateItemText(HMODULE module, UINT dialog_id, int control) {
    // Page templates are child dialogs: they need a parent, a hidden one here.
    const HWND parent = CreateWindowExA(0, "Static", "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                        GetModuleHandleA(nullptr), nullptr);
    if (!parent) return {};
    std::string text;
    if (const HWND dialog =
            CreateDialogParamA(module, MAKEINTRESOURCEA(dialog_id), parent, &SilentProcedure, 0)) {
        char buffer[512] = {};
        GetDlgItemTextA(dialog, control, buffer, sizeof buffer);
        text = buffer;
        DestroyWindow(dialog);
    }
    DestroyWindow(parent);
    return text;
}

HWND CreatePageToolbar(HWND page, int placeholder, const ToolbarButton* buttons, int count,
                       const WizardContext& context) {
    const HWND place = GetDlgItem(page, placeholder);
    // Without a placeholder the rectangle stays zero, and the toolbar starts at the page's top
    // left corner.
    RECT box = {};
    if (place) {
        GetWindowRect(place, &box);
        MapWindowPoints(nullptr, page, reinterpret_cast<POINT*>(&box), 2);
    }
    // Created as wide as the page so that the buttons are laid out in one row before the
    // toolbar is sized to them.
    RECT page_box;
    GetClientRect(page, &page_box);
    const HWND toolbar =
        CreateWindowExA(0, TOOLBARCLASSNAMEA, "",
                        WS_CHILD | WS_VISIBLE | TBSTYLE_FLAT | TBSTYLE_TRANSPARENT | TBSTYLE_LIST |
                            TBSTYLE_TOOLTIPS | CCS_NODIVIDER | CCS_NORESIZE | CCS_NOPARENTALIGN,
                        box.left, box.top, page_box.right - box.left, 40, page,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_PAGE_TOOLBAR)),
                        GetModuleHandleA(nullptr), nullptr);
    if (!toolbar) return nullptr;
    // The control needs the structure size before any button is added, as it tells the TBBUTTON
    // version by it.
    SendMessageA(toolbar, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
    SendMessageA(toolbar, TB_SETEXTENDEDSTYLE, 0,
                 TBSTYLE_EX_DRAWDDARROWS | TBSTYLE_EX_MIXEDBUTTONS);
    SendMessageA(toolbar, TB_SETBITMAPSIZE, 0, MAKELPARAM(24, 24));
    SendMessageA(toolbar, TB_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(context.toolbar_images));
    SendMessageA(toolbar, TB_SETDISABLEDIMAGELIST, 0,
                 reinterpret_cast<LPARAM>(context.toolbar_disabled_images));
    for (int i = 0; i < count; ++i) {
        const ToolbarButton& b = buttons[i];
        TBBUTTON button = {};
        button.iBitmap = b.image;
        button.idCommand = b.command;
        button.fsState = b.state;
        button.fsStyle = b.style;
        std::string text;
        if (!(b.style & BTNS_SEP)) text = RawText(b.command);
        if (!ToolbarTextUsable(text)) text.clear();
        // The text stays alive until TB_ADDSTRING has copied it.
        text.push_back('\0');
        button.iString = text.size() > 1 ? SendMessageA(toolbar, TB_ADDSTRINGA, 0,
                                                        reinterpret_cast<LPARAM>(text.c_str()))
                                         : -1;
        SendMessageA(toolbar, TB_ADDBUTTONSA, 1, reinterpret_cast<LPARAM>(&button));
    }
    SendMessageA(toolbar, TB_SETBUTTONSIZE, 0, MAKELPARAM(24, 24));
    SendMessageA(toolbar, TB_AUTOSIZE, 0, 0);
    SIZE size = {};
    SendMessageA(toolbar, TB_GETMAXSIZE, 0, reinterpret_cast<LPARAM>(&size));
    // The window shrinks from the page's width to the space its buttons need, plus 8 pixels of
    // height. Placing it directly behind the placeholder gives it that control's position in the
    // tab order.
    SetWindowPos(toolbar, place ? place : HWND_TOP, box.left, box.top, size.cx, size.cy + 8,
                 SWP_NOACTIVATE);
    return toolbar;
}

}  // namespace brenk::win
