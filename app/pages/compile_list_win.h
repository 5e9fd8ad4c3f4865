// The compile list's Win32 side, shared by the content pages: the list control as the
// list's row store, the page's hooks (message pumping, system icons), the language's texts,
// the list styles, and the status line, free-space line, fill bar and command states shown
// on the page.
#pragma once

#include <windows.h>
// After windows.h, which it needs.
#include <commctrl.h>

#include <functional>

#include "compile_list.h"

namespace brenk::win {

// The rows of a report-style list view.
class ListViewRows : public RowStore {
  public:
    explicit ListViewRows(HWND list) : list_(list) {}
    void Attach(HWND list) { list_ = list; }
    HWND list() const { return list_; }

    int Count() const override;
    void Insert(int index, const std::string& label, int image, std::int32_t data) override;
    void Delete(int index) override;
    void Clear() override;
    std::string Text(int index, int column) const override;
    void SetText(int index, int column, const std::string& text) override;
    int Image(int index) const override;
    void SetImage(int index, int image) override;
    std::int32_t Data(int index) const override;
    void SetData(int index, std::int32_t data) override;
    bool Selected(int index) const override;
    void SelectOnly(int index) override;
    int SelectedCount() const override;
    int FirstSelected() const override;

  private:
    HWND list_;
};

// Texts of the active language.
class LanguageTexts : public TextTable {
  public:
    std::string Raw(unsigned id) const override;
};

// Pumps messages through the engine and takes icons from the system's small image list;
// while a busy dialog is set, its Cancel press is the stop request. The status line is
// shown again through `on_status`.
// A pump is asked for after every file a folder's counting finds; one costs far more than
// finding the file (under Wine, several times a directory walk's step), so messages are
// processed when kPumpIntervalMs have passed since the last time: the window still answers
// at once to the eye, and a stop request lands within that time.
class PageHooks : public CompileHooks {
  public:
    PageHooks(CompileState& state, std::function<void()> on_status)
        : state_(state), on_status_(std::move(on_status)) {}
    static constexpr DWORD kPumpIntervalMs = 20;

    void SetBusyDialog(HWND dialog) { busy_ = dialog; }
    void Pump() override;
    int IconOf(const std::string& source) override;
    void StatusChanged() override { on_status_(); }

  private:
    CompileState& state_;
    std::function<void()> on_status_;
    HWND busy_ = nullptr;
    bool pumped_ = false;
    DWORD last_pump_ = 0;
};

// The list styles of every content page: label tips and header drag-and-drop always, grid
// lines and full-row selection as the settings say, small icons from the system image list.
void SetListStyles(HWND list, bool grid_lines, bool full_row_select);

// Column `index` with its header text, width and alignment.
void InsertColumn(HWND list, int index, const std::string& header, int width, int format);

// Puts the texts on the page (status line 1156, free-space line 1187) and sizes the fill
// bar 1292 inside its frame 1291.
void ShowStatus(HWND page, const StatusTexts& texts);
// The inner width of the fill bar's frame on `page`.
int FillInnerWidth(HWND page);

// Enables the page toolbar's commands and the wizard's Back and Next buttons.
void ShowCommandStates(HWND page, HWND toolbar, const CommandStates& states);

// Pending window messages processed through the engine.
void PumpMessages(unsigned milliseconds = 0);

}  // namespace brenk::win
