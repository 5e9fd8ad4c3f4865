// The wizard: the six-page Wizard 97 sheet over the shared context, run until the user
// finishes or cancels, and rebuilt in a new language when the welcome page asks for one.
#pragma once

#include <windows.h>

#include <memory>
#include <vector>

#include "page_win.h"
#include "wizard_context.h"

namespace brenk::win {

// The six pages in sheet order, and the sheet over them. The pages are made from the
// current language module when built.
class WizardSheet {
  public:
    explicit WizardSheet(WizardContext* context);
    WizardSheet(const WizardSheet&) = delete;
    WizardSheet& operator=(const WizardSheet&) = delete;
    ~WizardSheet();

    // Runs the sheet modally; returns PropertySheet's result.
    INT_PTR RunModal();
    // Creates the sheet modelessly (for the UI test); null on failure.
    HWND CreateModeless();

    const std::vector<std::unique_ptr<WizardPage>>& pages() const { return pages_; }

  private:
    PROPSHEETHEADERA Header(bool modeless);
    WizardContext* context_;
    std::vector<std::unique_ptr<WizardPage>> pages_;
    std::vector<PROPSHEETPAGEA> descriptions_;
    HBITMAP header_bitmap_ = nullptr;
};

// The page object for one dialog of the sheet.
std::unique_ptr<WizardPage> MakeWizardPage(unsigned dialog_id, WizardContext* context);

// Runs the wizard over `context` (its start-up, settings and languages filled in); returns
// when the sheet closes for good.
void RunWizard(WizardContext* context);

}  // namespace brenk::win
