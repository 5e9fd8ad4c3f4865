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
};

}  // namespace brenk::win
