// The finish page (dialog 163): the recording's result, success or the failure with the
// engine's description.
#pragma once

#include "page_win.h"
#include "win_handles.h"

namespace brenk::win {

class FinishPage : public WizardPage {
  public:
    explicit FinishPage(WizardContext* context);

  protected:
    BOOL OnInit() override;
    LRESULT OnSetActive() override;
    BOOL OnQueryCancel() override;
    void OnDestroy() override;

  private:
    UniqueFont title_font_;
};

}  // namespace brenk::win
