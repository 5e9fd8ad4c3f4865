// The recording page (dialog 164): its timer runs the whole recording through
// the page's model, keeping the sheet alive with message-pumping waits; it ends
// on the finish page, or closes the wizard when the user stopped the recording.
#pragma once

#include <functional>
#include <vector>

#include "page_win.h"
#include "recording_page.h"

namespace brenk::win {

class RecordingPage : public WizardPage {
  public:
    // `entries` gives the entries when the recording starts; without it they are the
    // context's compile list.
    using EntrySource = std::function<std::vector<rvclient::Entry>()>;
    explicit RecordingPage(WizardContext* context, EntrySource entries = {});

  protected:
    BOOL OnInit() override;
    LRESULT OnSetActive() override;
    BOOL OnQueryCancel() override;
    void OnTimer(UINT_PTR id) override;
    bool OnNotify(NMHDR* header, LRESULT* result) override;
    BOOL OnMessage(UINT msg, WPARAM wp, LPARAM lp, INT_PTR* result) override;
    std::string InitialSubtitle(HMODULE module) const override;

  private:
    void Record();
    EntrySource entries_;
    RecordingPageModel* model_ = nullptr;  // while the operation runs
};

}  // namespace brenk::win
