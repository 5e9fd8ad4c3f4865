/*
 * Puts the program's data page alone in a modeless wizard sheet and supplies by hand what the page
 * reads from the program. The constructor fills the settings and start-up state and hangs both on
 * the context; Open then has the page describe itself and creates the sheet from that description.
 * The free helpers need no sheet object, so tests can use them on other dialogs too.
 */
#include "data_page_sheet.h"

// clang-format off
#include <commctrl.h>
#include <shlobj.h>
// clang-format on

#include <cstring>

#include "resource.h"
#include "rvkit.h"

namespace brenk::test {

Settings FirstSettings() {
    char temp[MAX_PATH] = {};
    GetTempPathA(sizeof temp, temp);
    return Settings::Defaults(temp);
}

void* LoadToolbarImages() {
    return ImageList_LoadImageA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDB_TOOLBAR), 24, 0,
                                RGB(255, 0, 255), IMAGE_BITMAP, LR_CREATEDIBSECTION);
}

HDROP MakeDrop(const std::vector<std::string>& paths) {
    // The names one after another, each ended by a NUL, and one more NUL after the last.
    std::size_t n = sizeof(DROPFILES) + 1;
    // For C:\a and C:\bc this gives 20 bytes of header, 1 for the closing NUL, then 5 and 6: 32 in
    // all.
    for (const auto& p : paths) n += p.size() + 1;
    // GHND zeroes the block. That supplies the NULs the copy loop steps over, and leaves fWide at
    // 0, so the names are read as ANSI.
    HGLOBAL memory = GlobalAlloc(GHND, n);
    auto* d = static_cast<DROPFILES*>(GlobalLock(memory));
    d->pFiles = sizeof(DROPFILES);
    char* c = reinterpret_cast<char*>(d) + sizeof(DROPFILES);
    for (const auto& p : paths) {
        std::memcpy(c, p.c_str(), p.size());
        c += p.size() + 1;
    }
    GlobalUnlock(memory);
    return static_cast<HDROP>(memory);
}

std::string ItemText(HWND dialog, int id) {
    char text[512] = {};
    GetDlgItemTextA(dialog, id, text, sizeof text);
    return text;
}

DataPageSheet::DataPageSheet(int media_kind, int free_blocks)
    : settings_(FirstSettings()), data_(&context_) {
    startup_.colours = -1;
    startup_.drives[0].device = "E:";
    DiscFields& disc = startup_.drives[0].disc;
    disc.state = disc.blank = disc.writable = disc.track_count = 1;
    disc.media_kind = media_kind;
    disc.free_blocks = free_blocks;
    disc.capacity = -1;
    context_.chosen_task = IDC_TASK_DATA;
    context_.startup = &startup_;
    context_.settings = &settings_;
    context_.toolbar_images = LoadToolbarImages();
}

HWND DataPageSheet::Open() {
    HMODULE self = GetModuleHandleA(nullptr);
    described_ = data_.Describe(self);
    PROPSHEETHEADERA header = {};
    header.dwSize = sizeof header;
    header.dwFlags = PSH_PROPSHEETPAGE | PSH_WIZARD97 | PSH_NOCONTEXTHELP | PSH_MODELESS;
    header.hInstance = self;
    header.pszCaption = "Brenk";
    header.nPages = 1;
    header.ppsp = &described_;
    // PSH_MODELESS makes the call return the sheet's window at once instead of running a message
    // loop, hence the cast.
    sheet_ = reinterpret_cast<HWND>(PropertySheetA(&header));
    RvPumpWait(300);
    return data_.hwnd();
}

}  // namespace brenk::test
