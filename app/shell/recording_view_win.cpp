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
    const HWND bar = GetDlgItem(page_, IDC_PROGRESS_BAR);
    SendMessageA(bar, PBM_SETRANGE32, 0, range);
    SendMessageA(bar, PBM_SETSTEP, 1, 0);
}

void RecordingWinView::SetProgressPosition(int position) {
    SendDlgItemMessageA(page_, IDC_PROGRESS_BAR, PBM_SETPOS, static_cast<WPARAM>(position), 0);
}

void RecordingWinView::StepProgress() {
    SendDlgItemMessageA(page_, IDC_PROGRESS_BAR, PBM_STEPIT, 0, 0);
}

bool RecordingWinView::AskRecordWithoutSkipped(size_t count, const std::string& list) {
    // The count is formatted alone: the list may be longer than a formatted text may be.
    const std::string text = win::Text(IDS_MSG_SKIPPED_FILES, static_cast<int>(count)) + list;
    return AppMessageBox(owner_, text.c_str(), kProductName,
                         MB_OKCANCEL | MB_ICONINFORMATION | MB_DEFBUTTON2) == IDOK;
}

void RecordingWinView::PumpWait(unsigned ms) {
    RvPumpWait(ms);
}

bool RecordingWinView::TestWriteKeyHeld() {
    return KeyHeld(GetKeyState(VK_CAPITAL));
}

void RecordingWinView::Beep() {
    ::Beep(80, 80);
}

}  // namespace brenk::win
