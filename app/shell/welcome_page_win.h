// The welcome page (dialog 158): the task choice, the language choice, Explore Disc and
// About, and the drive line on the sheet; its timer ends the wizard when the disc goes.
#pragma once

#include <string>

#include "page_win.h"
#include "win_handles.h"

namespace brenk::win {

class WelcomePage : public WizardPage {
  public:
    explicit WelcomePage(WizardContext* context);

    // The ready-status timer's identifier and period.
    static constexpr UINT_PTR kReadyTimer = 100;
    static constexpr UINT kReadyPeriodMs = 1000;

  protected:
    BOOL OnInit() override;
    LRESULT OnSetActive() override;
    LRESULT OnWizNext() override;
    BOOL OnCommand(int id, int code) override;
    void OnTimer(UINT_PTR id) override;
    void OnDestroy() override;

  private:
    int CheckedRadio() const;
    void ExploreDisc() const;
    void ShowAbout() const;
    UniqueFont title_font_;
    std::string next_text_;
    int language_selection_ = 0;
};

}  // namespace brenk::win
