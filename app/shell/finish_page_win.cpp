/*
 * Shows how the recording ended. Each activation turns the status values and texts held in the
 * wizard context into a title and a detail line, then offers Finish and disables Cancel. The title
 * font is made when the dialog is set up and released when it is destroyed.
 */
#include "finish_page_win.h"

#include "resource.h"
#include "rvkit.h"
#include "texts_win.h"
#include "window_util_win.h"
#include "wizard_rules.h"

namespace brenk::win {

FinishPage::FinishPage(WizardContext* context) : WizardPage(context, IDD_FINISH) {}

BOOL FinishPage::OnInit() {
    title_font_ = CreateBoldTitleFont();
    SendDlgItemMessageA(hwnd(), IDC_FINISH_TITLE, WM_SETFONT,
                        reinterpret_cast<WPARAM>(title_font_.get()), TRUE);
    return TRUE;
}

LRESULT FinishPage::OnSetActive() {
    MoveToBottomRight(IDC_BOTTOM_HINT, 10, 12);
    const WizardContext& c = *context();
    const FinishInput input{c.result_status, c.drive_status, c.phase_text, c.detail_text,
                            c.drive().device};
    const FinishStrings strings{RawText(IDS_COMPLETED), RawText(IDS_FAILED_WHILE),
                                RawText(IDS_NO_SPACE)};
    const int handle = c.drive().handle;
    // Runs only if the composing code asks for an error text. The buffer starts zeroed and is
    // copied into a string before the lambda returns, because it lives on the lambda's stack.
    const FinishText text = ComposeFinishText(input, strings, [handle](int status) {
        char description[128] = {};
        RvDescribeError(handle, status, 1, description);
        return std::string(description);
    });
    SetDlgItemTextA(hwnd(), IDC_FINISH_TITLE, text.title.c_str());
    SetDlgItemTextA(hwnd(), IDC_FINISH_DETAIL, text.detail.c_str());
    SetWizardButtons(PSWIZB_FINISH);
    EnableSheetButton(kSheetCancelButton, false);
    return 0;
}

BOOL FinishPage::OnQueryCancel() {
    // TRUE refuses the cancel, hence the negation.
    return !CancelAllowedOn(dialog_id());
}

void FinishPage::OnDestroy() {
    title_font_.reset();
}

}  // namespace brenk::win
