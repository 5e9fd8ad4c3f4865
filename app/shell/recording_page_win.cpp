/*
 * Runs a recording from inside a wizard page and passes its outcome on through the shared context.
 * Activation starts a short timer, and the timer's handler calls Record, which gathers the inputs,
 * runs the model to completion and then moves to the finish page or presses Cancel. Messages are
 * still dispatched during that call, so other handlers of this page can run before Record returns.
 * They reach the running model through model_, which is null at all other times.
 */
#include "recording_page_win.h"

#include <utility>

#include "drive_table.h"
#include "recording_view_win.h"
#include "resource.h"
#include "settings.h"
#include "wizard_rules.h"

namespace brenk::win {

namespace {

constexpr UINT_PTR kStartTimer = 100;
constexpr UINT kStartDelayMs = 250;

}  // namespace

RecordingPage::RecordingPage(WizardContext* context, EntrySource entries)
    : WizardPage(context, IDD_RECORDING), entries_(std::move(entries)) {}

BOOL RecordingPage::OnInit() {
    // LR_SHARED leaves the icon's lifetime to the system, so the page must not destroy it.
    const HANDLE icon = LoadImageA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDI_BRENK),
                                   IMAGE_ICON, 32, 32, LR_SHARED);
    SendDlgItemMessageA(hwnd(), IDC_RECORD_ICON, STM_SETICON, reinterpret_cast<WPARAM>(icon), 0);
    return TRUE;
}

LRESULT RecordingPage::OnSetActive() {
    char title[256] = {};
    GetDlgItemTextA(hwnd(), IDC_OPERATION_TITLE, title, sizeof title);
    const DriveEntry& drive = context()->drive();
    SetWizardButtons(0);
    SetHeader(std::string(title) + "...", DriveLine(drive));
    // Starting from a timer lets this notification return first, instead of holding up the page
    // change for the whole recording.
    SetTimer(hwnd(), kStartTimer, kStartDelayMs, nullptr);
    return 0;
}

std::string RecordingPage::InitialSubtitle(HMODULE) const {
    return DriveLine(context()->drive());
}

BOOL RecordingPage::OnQueryCancel() {
    // While the operation runs, Cancel asks it to stop and the sheet stays.
    return model_ != nullptr && model_->QueryCancel();
}

void RecordingPage::OnTimer(UINT_PTR id) {
    if (id != kStartTimer) return;
    // Killed before recording: the timer repeats, and with messages dispatched during Record a
    // second tick would start another recording inside the first.
    KillTimer(hwnd(), kStartTimer);
    Record();
}

bool RecordingPage::OnNotify(NMHDR* header, LRESULT* result) {
    // Left before the start timer fired (the sheet moved on by itself): nothing starts.
    if (header->code != PSN_KILLACTIVE) return false;
    KillTimer(hwnd(), kStartTimer);
    *result = FALSE;
    // The FALSE result allows the page to lose activation; returning true marks the notification
    // as handled.
    return true;
}

void RecordingPage::Record() {
    SetWizardButtons(0);
    SetFocus(Item(IDC_RECORD_ICON));
    WizardContext& c = *context();
    c.result_status = 0;
    c.drive_status = 0;
    c.detail_text.clear();
    c.phase_text.clear();

    RecordingInputs in;
    const DriveEntry& drive = c.drive();
    in.drive = drive.handle;
    in.disc = DiscFactsFrom(drive.disc);
    // The entry source takes precedence over the compile list; with neither, the request carries
    // no entries.
    if (entries_) {
        in.entries = entries_();
    } else if (c.compile_list) {
        in.entries = EntriesFrom(c.compile_list->AllEntries());
    }
    in.close_disc = c.close_disc;
    if (c.settings) in.settings = RecordSettingsFrom(*c.settings);

    RecordingWinView view(hwnd(), Sheet());
    RecordingPageModel model(view);
    // Points to a local object, so it must be cleared before this function ends. Until then
    // OnQueryCancel uses it to pass a Cancel on to the run.
    model_ = &model;
    const RecordingOutcome out = model.Run(in);
    model_ = nullptr;

    c.result_status = out.result_status;
    c.drive_status = out.drive_status;
    c.phase_text = out.phase_text;
    c.detail_text = out.detail_text;
    if (out.close_wizard) {
        // With model_ already null, OnQueryCancel no longer refuses, so this press can close the
        // sheet.
        PressButton(PSBTN_CANCEL);
    } else {
        PropSheet_SetCurSelByID(Sheet(), kFinishPage);
    }
}

BOOL RecordingPage::OnMessage(UINT msg, WPARAM wp, LPARAM lp, INT_PTR* result) {
    if (msg == WM_CTLCOLORSTATIC && reinterpret_cast<HWND>(lp) == Item(IDC_STATUS_LINE)) {
        const HDC dc = reinterpret_cast<HDC>(wp);
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHT));
        *result = reinterpret_cast<INT_PTR>(GetSysColorBrush(COLOR_BTNFACE));
        return TRUE;
    }
    return FALSE;
}

}  // namespace brenk::win
