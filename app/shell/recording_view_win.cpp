/*
 * Carries out the model's view calls on the page's dialog controls and throttles the costly ones.
 * Single steps are counted in pending_steps_ and reach the bar in batches through ShowSteps, while
 * waits of 0 are dropped if the queue was served a moment ago. Each of the two has its own time
 * stamp. Calls that change the range, ask the question or really wait flush the pending steps
 * first.
 */
#include "recording_view_win.h"

#include <commctrl.h>

#include "message_box_win.h"
#include "resource.h"
#include "rvkit.h"
#include "texts_win.h"

namespace brenk::win {

std::string RecordingWinView::Text(unsigned id) {
    return RawText(id);
}

void RecordingWinView::SetItemText(int id, const std::string& text) {
    SetDlgItemTextA(page_, id, text.c_str());
}

void RecordingWinView::SetStatusLine(const std::string& text) {
    SetItemText(IDC_STATUS_LINE, text);
}

void RecordingWinView::SetActivity(const std::string& text) {
    SetItemText(IDC_ACTIVITY, text);
}

void RecordingWinView::SetPercent(const std::string& text) {
    SetItemText(IDC_PERCENT, text);
}

void RecordingWinView::SetProgressRange(int range) {
    // Steps still pending belong to the old range, so they go to the bar before it changes.
    ShowSteps();
    const HWND bar = GetDlgItem(page_, IDC_PROGRESS_BAR);
    SendMessageA(bar, PBM_SETRANGE32, 0, range);
    SendMessageA(bar, PBM_SETSTEP, 1, 0);
}

void RecordingWinView::SetProgressPosition(int position) {
    // An absolute position replaces the pending steps; kept, they would be added on top of it
    // later.
    pending_steps_ = 0;
    SendDlgItemMessageA(page_, IDC_PROGRESS_BAR, PBM_SETPOS, static_cast<WPARAM>(position), 0);
}

void RecordingWinView::StepProgress() {
    ++pending_steps_;
    // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x60 is
    // 112 ms, so the steps are shown.
    if (GetTickCount() - last_step_shown_ >= kItemIntervalMs) ShowSteps();
}

void RecordingWinView::ShowSteps() {
    last_step_shown_ = GetTickCount();
    if (pending_steps_ == 0) return;
    // The bar's step is 1 (SetProgressRange).
    SendDlgItemMessageA(page_, IDC_PROGRESS_BAR, PBM_DELTAPOS, static_cast<WPARAM>(pending_steps_),
                        0);
    pending_steps_ = 0;
}

bool RecordingWinView::AskRecordWithoutSkipped(size_t count, const std::string& list) {
    ShowSteps();
    // The count is formatted alone: the list may be longer than a formatted text may be.
    const std::string text = win::Text(IDS_MSG_SKIPPED_FILES, static_cast<int>(count)) + list;
    // The second button, Cancel, is the default, so pressing Enter at once declines.
    return AppMessageBox(owner_, text.c_str(), kProductName,
                         MB_OKCANCEL | MB_ICONINFORMATION | MB_DEFBUTTON2) == IDOK;
}

void RecordingWinView::PumpWait(unsigned ms) {
    // pumped_ lets the first wait of 0 through, since last_pump_ holds no real time yet.
    if (ms == 0 && pumped_ && GetTickCount() - last_pump_ < kItemIntervalMs) return;
    if (ms > 0) ShowSteps();
    RvPumpWait(ms);
    pumped_ = true;
    // Taken after the wait, so the interval counts from the end of the last dispatch.
    last_pump_ = GetTickCount();
}

bool RecordingWinView::TestWriteKeyHeld() {
    return KeyHeld(GetKeyState(VK_CAPITAL));
}

void RecordingWinView::Beep() {
    ::Beep(80, 80);
}

}  // namespace brenk::win
