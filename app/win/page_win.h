// The base of every wizard page: the page procedure finds the object, forwards the
// property-sheet notifications to virtual handlers and offers what pages do to the sheet.
#pragma once

// clang-format off
#include <windows.h>
#include <commctrl.h>
#include <prsht.h>
// clang-format on

#include <string>

#include "wizard_context.h"

namespace brenk::win {

// The sheet's own buttons, by control number.
inline constexpr int kSheetBackButton = 0x3023;
inline constexpr int kSheetNextButton = 0x3024;
inline constexpr int kSheetFinishButton = 0x3025;
inline constexpr int kSheetCancelButton = IDCANCEL;

class WizardPage {
  public:
    // `dialog_id` is the page's template; the page is addressed by it.
    WizardPage(WizardContext* context, UINT dialog_id) : context_(context), dialog_id_(dialog_id) {}
    WizardPage(const WizardPage&) = delete;
    WizardPage& operator=(const WizardPage&) = delete;
    virtual ~WizardPage() = default;

    // The page's description for the sheet, its template taken from `module`: header
    // pages ask for a header title and subtitle, the welcome and finish pages hide it.
    PROPSHEETPAGEA Describe(HMODULE module);

    UINT dialog_id() const { return dialog_id_; }
    HWND hwnd() const { return hwnd_; }
    HWND Item(int id) const { return GetDlgItem(hwnd_, id); }
    HWND Sheet() const { return GetParent(hwnd_); }
    WizardContext* context() const { return context_; }
    // The header texts the page set last (what the sheet draws above it).
    const std::string& header_title() const { return header_title_; }
    const std::string& header_subtitle() const { return header_subtitle_; }

    // The page procedure: WM_INITDIALOG carries the PROPSHEETPAGE, whose lParam is the page.
    static INT_PTR CALLBACK Procedure(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);

  protected:
    // WM_INITDIALOG; return TRUE to let the system set the focus.
    virtual BOOL OnInit() { return TRUE; }
    // PSN_SETACTIVE: 0 to accept, -1 to refuse. The base has already noted the page as the
    // current one in the context.
    virtual LRESULT OnSetActive() { return 0; }
    // PSN_WIZNEXT / PSN_WIZBACK: 0 for the sheet's default, -1 to stay, or the dialog
    // number of the page to go to.
    virtual LRESULT OnWizNext() { return 0; }
    virtual LRESULT OnWizBack() { return 0; }
    // PSN_WIZFINISH: TRUE keeps the sheet open.
    virtual BOOL OnWizFinish() { return FALSE; }
    // PSN_QUERYCANCEL: TRUE refuses the Cancel.
    virtual BOOL OnQueryCancel() { return FALSE; }
    // WM_COMMAND; TRUE when handled.
    virtual BOOL OnCommand(int /*id*/, int /*code*/) { return FALSE; }
    // Any other WM_NOTIFY; return true when handled, with *result the message's result.
    virtual bool OnNotify(NMHDR* /*header*/, LRESULT* /*result*/) { return false; }
    virtual void OnTimer(UINT_PTR /*id*/) {}
    // WM_DESTROY: the page's controls still exist.
    virtual void OnDestroy() {}
    // Any other message; set *result (what the dialog procedure returns) and return TRUE
    // when handled.
    virtual BOOL OnMessage(UINT /*msg*/, WPARAM /*wp*/, LPARAM /*lp*/, INT_PTR* /*result*/) {
        return FALSE;
    }

    // The header subtitle the page starts with, from its template in `module`; the page
    // sets its texts again when it becomes active. Some sheets (Wine's, up to 8.x) can only
    // show a subtitle given here.
    virtual std::string InitialSubtitle(HMODULE /*module*/) const { return {}; }

    // What pages do to the sheet.
    void SetWizardButtons(DWORD flags) const;  // PSWIZB_BACK | PSWIZB_NEXT | ...
    void SetHeader(const std::string& title, const std::string& subtitle) const;
    void PressButton(int which) const;  // PSBTN_CANCEL, PSBTN_NEXT, ...
    std::string SheetButtonText(int button) const;
    void SetSheetButtonText(int button, const std::string& text) const;
    void EnableSheetButton(int button, bool enable) const;
    // Moves `control` so that it ends `right` pixels from the page's right and `bottom`
    // pixels from its bottom.
    void MoveToBottomRight(int control, int right, int bottom) const;

  private:
    INT_PTR Dispatch(UINT msg, WPARAM wp, LPARAM lp);
    WizardContext* context_;
    UINT dialog_id_;
    HWND hwnd_ = nullptr;
    mutable std::string header_title_, header_subtitle_;
    std::string initial_subtitle_;
};

// The text of control `control` in dialog template `dialog_id` of `module`, read from a
// hidden copy of the dialog; empty when there is none.
std::string TemplateItemText(HMODULE module, UINT dialog_id, int control);

// One button of a page toolbar: its command (also the string number of its text), its
// image in the strip, TBSTATE_* and BTNS_* (BTNS_SHOWTEXT shows the text beside it).
struct ToolbarButton {
    int command;
    int image;
    BYTE state;
    BYTE style;
};

// Creates the page's toolbar (control 9006) at the top-left of `placeholder`, sized to its
// buttons, with the shared 24-pixel images; right after the placeholder in the z-order.
HWND CreatePageToolbar(HWND page, int placeholder, const ToolbarButton* buttons, int count,
                       const WizardContext& context);

}  // namespace brenk::win
