// The data page alone in a modeless wizard sheet, on a stand-in drive "E:" that holds a
// blank disc (no drive is used), and the helpers that drive such a page from outside: the
// shell's drops, a control's text, first-start settings and the toolbars' images. Shared
// by the data page test and the wizard benchmark.
#pragma once

#include <windows.h>
// After windows.h, which they need.
#include <prsht.h>
#include <shellapi.h>

#include <string>
#include <vector>

#include "data_page_win.h"
#include "settings.h"
#include "startup.h"
#include "wizard_context.h"

namespace brenk::test {

// The settings a first start has, their temporary folder the system's.
Settings FirstSettings();

// The pages' 24-pixel toolbar strip from the program's resources (an HIMAGELIST).
void* LoadToolbarImages();

// A drop of `paths` as the shell hands it over; the page that receives it frees it.
HDROP MakeDrop(const std::vector<std::string>& paths);

// The text of control `id` of `dialog` (up to 511 characters).
std::string ItemText(HWND dialog, int id);

// The page with the data task chosen, first-start settings and a blank, writable disc of
// `media_kind` with `free_blocks` free in drive "E:". The engine must be started first.
// Nothing is closed on destruction: the caller destroys sheet() before the engine ends.
class DataPageSheet {
  public:
    DataPageSheet(int media_kind, int free_blocks);
    DataPageSheet(const DataPageSheet&) = delete;
    DataPageSheet& operator=(const DataPageSheet&) = delete;

    // Creates the sheet and lets it settle; the page's window, null when it was not made.
    HWND Open();

    HWND sheet() const { return sheet_; }
    HWND page() const { return data_.hwnd(); }
    WizardContext& context() { return context_; }

  private:
    Settings settings_;
    StartupState startup_;
    WizardContext context_;
    win::DataPage data_;
    PROPSHEETPAGEA described_ = {};
    HWND sheet_ = nullptr;
};

}  // namespace brenk::test
