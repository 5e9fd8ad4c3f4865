// The recording page's controls as the page's model sees them: texts of the current
// language, the status line, the activity and percentage texts, the progress bar, the
// skipped-list question, message-pumping waits and the test-write key.
#pragma once

#include <windows.h>

#include "recording_page.h"

namespace brenk::win {

class RecordingWinView : public RecordingView {
  public:
    // `page` holds the controls; `owner` owns the question (the sheet).
    RecordingWinView(HWND page, HWND owner) : page_(page), owner_(owner) {}

    // The walk steps the progress bar and asks for a wait of 0 after every item it adds.
    // A bar that moves repaints at once, which costs many times the item itself (under
    // Wine some 15 ms, against well under one), and so does a pass over the queue; so the
    // steps reach the bar, and such waits dispatch the queue, when this long has passed
    // since they last did. Longer waits and every other change of the bar bring it up to
    // date first.
    static constexpr DWORD kItemIntervalMs = 100;

    std::string Text(unsigned id) override;
    void SetStatusLine(const std::string& text) override;
    void SetActivity(const std::string& text) override;
    void SetPercent(const std::string& text) override;
    void SetProgressRange(int range) override;
    void SetProgressPosition(int position) override;
    void StepProgress() override;
    bool AskRecordWithoutSkipped(size_t count, const std::string& list) override;
    void PumpWait(unsigned ms) override;
    bool TestWriteKeyHeld() override;
    void Beep() override;

  private:
    void SetItemText(int id, const std::string& text);
    HWND page_;
    HWND owner_;
    // Puts the steps not shown yet on the bar.
    void ShowSteps();
    bool pumped_ = false;
    DWORD last_pump_ = 0;
    int pending_steps_ = 0;
    DWORD last_step_shown_ = 0;
};

}  // namespace brenk::win
