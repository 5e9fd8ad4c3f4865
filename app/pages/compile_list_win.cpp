/*
 * Connects the compile list to the Windows controls of its page. ListViewRows keeps no copy of the
 * rows: each call becomes a message to the list view, which holds the texts, icons and size data.
 * PageHooks lets window messages through during long operations and turns a pressed cancel button
 * into the shared stop request. The remaining functions set up the list and show the computed
 * status and command states; FillInnerWidth supplies the bar width that the status calculation
 * needs before ShowStatus can draw its result.
 */
#include "compile_list_win.h"

#include <prsht.h>
#include <shellapi.h>

#include "progress_win.h"
#include "resource.h"
#include "rvkit.h"
#include "texts_win.h"
#include "window_rules.h"

namespace brenk::win {

// ---- The list view's rows ---------------------------------------------------------------

int ListViewRows::Count() const {
    return static_cast<int>(SendMessageA(list_, LVM_GETITEMCOUNT, 0, 0));
}

void ListViewRows::Insert(int index, const std::string& label, int image, std::int32_t data) {
    LVITEMA item = {};
    item.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM;
    item.iItem = index;
    // The structure serves for reading as well and so wants a non-const pointer; an insertion only
    // reads from it.
    item.pszText = const_cast<char*>(label.c_str());
    item.iImage = image;
    // The sign is extended to the width of LPARAM and cut off again in Data, so the -1 of a source
    // not found survives on 64-bit Windows too.
    item.lParam = static_cast<LPARAM>(data);
    SendMessageA(list_, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item));
}

void ListViewRows::Delete(int index) {
    SendMessageA(list_, LVM_DELETEITEM, index, 0);
}

void ListViewRows::Clear() {
    SendMessageA(list_, LVM_DELETEALLITEMS, 0, 0);
}

std::string ListViewRows::Text(int index, int column) const {
    // One byte more than the limit, for the terminator. Zero-filled, so a row or column that gives
    // no text reads as an empty string.
    char buffer[kRowTextLimit + 1] = {};
    LVITEMA item = {};
    item.iSubItem = column;
    item.pszText = buffer;
    item.cchTextMax = sizeof buffer;
    SendMessageA(list_, LVM_GETITEMTEXTA, index, reinterpret_cast<LPARAM>(&item));
    return buffer;
}

void ListViewRows::SetText(int index, int column, const std::string& text) {
    LVITEMA item = {};
    item.iSubItem = column;
    item.pszText = const_cast<char*>(text.c_str());
    SendMessageA(list_, LVM_SETITEMTEXTA, index, reinterpret_cast<LPARAM>(&item));
}

int ListViewRows::Image(int index) const {
    LVITEMA item = {};
    item.mask = LVIF_IMAGE;
    item.iItem = index;
    SendMessageA(list_, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item));
    return item.iImage;
}

void ListViewRows::SetImage(int index, int image) {
    LVITEMA item = {};
    item.mask = LVIF_IMAGE;
    item.iItem = index;
    item.iImage = image;
    SendMessageA(list_, LVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&item));
}

std::int32_t ListViewRows::Data(int index) const {
    LVITEMA item = {};
    item.mask = LVIF_PARAM;
    item.iItem = index;
    SendMessageA(list_, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item));
    return static_cast<std::int32_t>(item.lParam);
}

void ListViewRows::SetData(int index, std::int32_t data) {
    LVITEMA item = {};
    item.mask = LVIF_PARAM;
    item.iItem = index;
    item.lParam = static_cast<LPARAM>(data);
    SendMessageA(list_, LVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&item));
}

bool ListViewRows::Selected(int index) const {
    return (SendMessageA(list_, LVM_GETITEMSTATE, index, LVIS_SELECTED) & LVIS_SELECTED) != 0;
}

// Clears first and then selects, as setting one row's state would leave other rows selected.
void ListViewRows::SelectOnly(int index) {
    LVITEMA item = {};
    item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    item.state = 0;
    // An index of -1 applies the change to all items; the mask limits it to selection and focus.
    SendMessageA(list_, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&item));
    // A negative index therefore just clears the selection.
    if (index < 0) return;
    item.state = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageA(list_, LVM_SETITEMSTATE, index, reinterpret_cast<LPARAM>(&item));
    SendMessageA(list_, LVM_ENSUREVISIBLE, index, FALSE);
}

// The marker row is included when it is selected; CompileList::SelectedEntries takes it off.
int ListViewRows::SelectedCount() const {
    return static_cast<int>(SendMessageA(list_, LVM_GETSELECTEDCOUNT, 0, 0));
}

// Starting from -1 makes the search include row 0. The message itself returns -1 when nothing is
// selected, which is what RowStore promises.
int ListViewRows::FirstSelected() const {
    return static_cast<int>(
        SendMessageA(list_, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
}

// ---- Texts, hooks and styles ------------------------------------------------------------

std::string LanguageTexts::Raw(unsigned id) const {
    return RawText(id);
}

void PumpMessages(unsigned milliseconds) {
    RvPumpWait(milliseconds);
}

// Called for each item a search reports, so calls that follow too soon return at once, without
// looking at the cancel button either.
void PageHooks::Pump() {
    const DWORD now = GetTickCount();
    // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 is 32
    // ms. pumped_ lets the first call through whatever last_pump_ holds.
    if (pumped_ && now - last_pump_ < kPumpIntervalMs) return;
    PumpMessages(0);
    pumped_ = true;
    // Read again after pumping, so that time spent handling messages does not count towards the
    // interval.
    last_pump_ = GetTickCount();
    // Only ever sets the flag; clearing it is left to whoever starts an operation.
    if (busy_ && (ProgressRequests(busy_) & kProgressCancelPressed)) state_.stop_requested = true;
}

// The index refers to the system's small image list, which SetListStyles attaches to the control.
// On failure -1 is returned, the same value the list uses for a missing source.
int PageHooks::IconOf(const std::string& source) {
    SHFILEINFOA info = {};
    if (!SHGetFileInfoA(source.c_str(), 0, &info, sizeof info,
                        SHGFI_SYSICONINDEX | SHGFI_SMALLICON))
        return -1;
    return info.iIcon;
}

void SetListStyles(HWND list, bool grid_lines, bool full_row_select) {
    DWORD ex = LVS_EX_LABELTIP | LVS_EX_HEADERDRAGDROP;
    if (grid_lines) ex |= LVS_EX_GRIDLINES;
    if (full_row_select) ex |= LVS_EX_FULLROWSELECT;
    // The first argument names the bits to change and the second their values. Both optional
    // styles are always named, so passing false switches off one that was set before.
    SendMessageA(list, LVM_SETEXTENDEDLISTVIEWSTYLE, ex | LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT,
                 ex);
    // The system's small icons, shared (the list has LVS_SHAREIMAGELISTS and never frees
    // them).
    SHFILEINFOA info = {};
    // The path matters little here: with SHGFI_SYSICONINDEX the return value is the handle of the
    // system image list itself.
    const auto images = reinterpret_cast<HIMAGELIST>(
        SHGetFileInfoA("C:\\", 0, &info, sizeof info, SHGFI_SYSICONINDEX | SHGFI_SMALLICON));
    if (images) SendMessageA(list, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(images));
}

void InsertColumn(HWND list, int index, const std::string& header, int width, int format) {
    LVCOLUMNA column = {};
    column.mask = LVCF_FMT | LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
    column.fmt = format;
    column.cx = width;
    column.pszText = const_cast<char*>(header.c_str());
    // Ties the column to the sub-item of the same number, which is the column that Text and
    // SetText address.
    column.iSubItem = index;
    SendMessageA(list, LVM_INSERTCOLUMNA, index, reinterpret_cast<LPARAM>(&column));
}

// ---- What the page shows ----------------------------------------------------------------

namespace {

// The fill bar's frame in the page's client coordinates, shrunk by one pixel each side.
RECT FillInner(HWND page) {
    RECT r = {};
    HWND frame = GetDlgItem(page, IDC_FILL_FRAME);
    if (!frame) return r;
    GetWindowRect(frame, &r);
    // Converts two points, the rectangle's corners, from screen coordinates (the null window) to
    // the page's.
    MapWindowPoints(nullptr, page, reinterpret_cast<POINT*>(&r), 2);
    r.left += 1;
    r.top += 1;
    r.right -= 1;
    r.bottom -= 1;
    return r;
}

}  // namespace

// A missing frame or one too narrow gives 0, for which UpdateStatusLine leaves the fill width at
// 0.
int FillInnerWidth(HWND page) {
    const RECT r = FillInner(page);
    return r.right > r.left ? r.right - r.left : 0;
}

void ShowStatus(HWND page, const StatusTexts& texts) {
    SetDlgItemTextA(page, IDC_SUMMARY, texts.summary.c_str());
    SetDlgItemTextA(page, IDC_FREE_SPACE, texts.free_space.c_str());
    const RECT r = FillInner(page);
    HWND bar = GetDlgItem(page, IDC_FILL_BAR);
    if (!bar) return;
    // The bar takes its place from the frame at each call, so it follows the frame if that has
    // moved. The fill width should come from FillInnerWidth of the same page, or the bar may not
    // fit.
    SetWindowPos(bar, nullptr, r.left, r.top, texts.fill_width, r.bottom - r.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    // A bar of no width is hidden; SW_SHOWNA shows it without activating it.
    ShowWindow(bar, texts.fill_width > 0 ? SW_SHOWNA : SW_HIDE);
}

void ShowCommandStates(HWND page, HWND toolbar, const CommandStates& states) {
    if (toolbar) {
        // Flags that do not apply to the page's kind stay false in CommandStates, so their buttons
        // are disabled here.
        const struct {
            int command;
            bool on;
        } commands[] = {{IDS_CMD_REMOVE, states.remove},
                        {IDS_CMD_PLAY, states.play},
                        {IDS_CMD_ALBUM_FOLDER, states.album_folder},
                        {IDS_CMD_PHOTO_FOLDER, states.photo_folder},
                        {IDS_CMD_ROTATE_CW, states.rotate},
                        {IDS_CMD_ROTATE_CCW, states.rotate}};
        for (const auto& c : commands)
            SendMessageA(toolbar, TB_ENABLEBUTTON, c.command, MAKELONG(c.on ? TRUE : FALSE, 0));
    }
    // The message replaces the whole set of wizard buttons, so both are gathered first. It goes to
    // the page's parent, the property sheet.
    DWORD buttons = 0;
    if (states.back) buttons |= PSWIZB_BACK;
    if (states.next) buttons |= PSWIZB_NEXT;
    SendMessageA(GetParent(page), PSM_SETWIZBUTTONS, 0, buttons);
}

}  // namespace brenk::win
