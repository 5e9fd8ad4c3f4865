// The data page (dialog 161): "My Documents" or any files and folders compiled in the
// page's list, with its toolbar, the status line and fill bar under the list, drops from
// the shell, and the confirmations before the list is abandoned.
#pragma once

#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <functional>
#include <memory>
#include <string>

#include "compile_list.h"
#include "compile_list_win.h"
#include "data_page.h"
#include "page_win.h"
#include "settings.h"

namespace brenk::win {

// What the page takes from the wizard.
struct DataPageEnv {
    Settings* settings = nullptr;
    const DriveEntry* drive = nullptr;  // the current drive with its disc fields
    CompileState* compile = nullptr;
    bool* close_disc = nullptr;  // the close-disc choice, set when the page is left with Next
    std::function<int()> task;   // the task chosen on the welcome page (a Task number)
    // Creates the page's toolbar from its button table.
    std::function<HWND(HWND page, const ToolbarButton* buttons, int count)> create_toolbar;
    std::function<void(HWND page)> show_about;
    // Sets the page's header title and subtitle in the sheet.
    std::function<void(const std::string& title, const std::string& subtitle)> set_header;
};

// The page's behaviour over its window; the page class forwards its events here.
class DataPageView {
  public:
    explicit DataPageView(DataPageEnv env);
    DataPageView(const DataPageView&) = delete;
    DataPageView& operator=(const DataPageView&) = delete;

    // The wizard's answers: kStay keeps the page, anything else is the dialog to go to.
    static constexpr int kStay = -1;

    void OnCreate(HWND page);
    void OnSetActive();
    int OnWizNext();
    int OnWizBack();
    // True to let the wizard close.
    bool OnQueryCancel();
    // True when handled.
    bool OnCommand(int id);
    void OnNotify(const NMHDR* header);
    void OnTimer(UINT_PTR id);
    void OnDropFiles(HDROP drop);
    void OnDestroy();

    HWND toolbar() const { return toolbar_; }
    CompileList& list() { return *list_; }

  private:
    void ShowStatusLine();
    void ShowCommands();
    // Runs a long operation: Back and Next disabled, busy meanwhile, then the status and
    // the commands shown again.
    void LongOperation(const std::function<void()>& work);
    void AddMyDocuments();
    void AddFromChooser();
    void ExploreDisc();
    // True when the list is empty or the user agrees to abandon it.
    bool MayAbandon();
    HWND Sheet() const { return GetParent(page_); }
    Task CurrentTask() const;

    DataPageEnv env_;
    HWND page_ = nullptr;
    HWND toolbar_ = nullptr;
    ListViewRows rows_{nullptr};
    LanguageTexts texts_;
    PageHooks hooks_;
    std::unique_ptr<FileSearch> search_;
    std::unique_ptr<CompileList> list_;
    bool busy_ = false;
};

// The page in the wizard: the frame's page class over the behaviour above, with the
// wizard context as its environment.
class DataPage : public WizardPage {
  public:
    explicit DataPage(WizardContext* context);

  protected:
    BOOL OnInit() override;
    LRESULT OnSetActive() override;
    LRESULT OnWizNext() override;
    LRESULT OnWizBack() override;
    BOOL OnQueryCancel() override;
    BOOL OnCommand(int id, int code) override;
    bool OnNotify(NMHDR* header, LRESULT* result) override;
    void OnTimer(UINT_PTR id) override;
    void OnDestroy() override;
    BOOL OnMessage(UINT msg, WPARAM wp, LPARAM lp, INT_PTR* result) override;
    std::string InitialSubtitle(HMODULE module) const override;

  private:
    std::unique_ptr<DataPageView> view_;
};

// The about box with the caption the content pages give it: "About Brenk".
void ShowAboutBox(HWND owner, const WizardContext& context);

}  // namespace brenk::win
