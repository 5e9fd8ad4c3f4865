// The data page in a wizard sheet under Wine: files dropped on it, removed and looked at
// again, the status line, the toolbar's Remove, and the question before entries are
// abandoned. Prints one line per failed check and "PASS" or "FAIL" last; exits non-zero
// on a failure. Run by scripts/run-data-page-test.sh on a headless display.
#include <windows.h>
// clang-format off
#include <commctrl.h>
#include <prsht.h>
#include <shellapi.h>
#include <shlobj.h>
// clang-format on

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "data_page_sheet.h"
#include "data_page_win.h"
#include "resource.h"
#include "rvkit.h"
#include "texts_win.h"

using namespace brenk;
using namespace brenk::test;
using namespace brenk::win;

namespace {

// Raised by Check and read once at the end, where it decides both the last line printed and the
// exit code.
int failures = 0;

// Counts a failure and carries on, so one run reports every check that fails, not just the first.
// `seen` is the value found and is left out of the line when empty.
void Check(bool ok, const char* what, const std::string& seen = {}) {
    if (ok) return;
    ++failures;
    std::printf("failed: %s%s%s\n", what, seen.empty() ? "" : ": ", seen.c_str());
}

void MakeFile(const std::string& path, std::size_t size) {
    HANDLE f = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    const std::string bytes(size, 'x');
    DWORD written = 0;
    if (size > 0) WriteFile(f, bytes.data(), static_cast<DWORD>(size), &written, nullptr);
    CloseHandle(f);
}

// The message box that is showing, answered with its right-hand button ("No").
std::string answered_text;
// Stops the enumeration at the first match. The box's caption starts with a blank and the sheet's,
// "Brenk", does not, so the sheet is not mistaken for the box.
BOOL CALLBACK FindBox(HWND w, LPARAM out) {
    char t[64] = {};
    GetWindowTextA(w, t, sizeof t);
    if (std::strcmp(t, " Brenk") == 0 && IsWindowVisible(w)) {
        *reinterpret_cast<HWND*>(out) = w;
        return FALSE;
    }
    return TRUE;
}
// Runs on a thread of its own, because the main thread sits inside SendMessage while the question
// is open. It looks every 100 ms, up to 100 times (about ten seconds), then gives up and leaves
// answered_text empty. The text is read before the answer is posted, since the box goes away with
// it.
DWORD WINAPI AnswerNo(LPVOID) {
    for (int i = 0; i < 100; ++i) {
        Sleep(100);
        HWND box = nullptr;
        EnumWindows(&FindBox, reinterpret_cast<LPARAM>(&box));
        if (!box) continue;
        answered_text = ItemText(box, IDC_MSG_TEXT);
        PostMessageA(box, WM_COMMAND, IDC_MSG_BUTTON_RIGHT, 0);
        return 0;
    }
    return 0;
}

// Hands the page a sheet notification directly, so the sheet itself turns no page. A dialog
// procedure leaves its answer in DWLP_MSGRESULT: -1 means stay, a dialog id means go to that page.
LRESULT Notify(HWND sheet, HWND page, UINT code) {
    NMHDR n = {sheet, 0, code};
    SendMessageA(page, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&n));
    return GetWindowLongPtrA(page, DWLP_MSGRESULT);
}

}  // namespace

// The checks form one sequence on one page: the drops, the removal and the refresh build on the
// list the step before left. Moving or adding a step changes the counts and row numbers expected
// further down.
int main() {
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_WIN95_CLASSES};
    InitCommonControlsEx(&controls);
    HMODULE self = GetModuleHandleA(nullptr);
    SetTextModules(self, self);
    // The file search needs the engine; no drive is used.
    int status = RvInit(RV_TRANSPORT_PASS_THROUGH, nullptr);
    if (status != 0) status = RvInit(RV_TRANSPORT_ASPI, nullptr);
    Check(status == 0, "the engine starts", std::to_string(status));

    char temp[MAX_PATH] = {};
    GetTempPathA(sizeof temp, temp);
    const std::string dir = std::string(temp) + "brenk_data_page_test";
    CreateDirectoryA(dir.c_str(), nullptr);
    CreateDirectoryA((dir + "\\many").c_str(), nullptr);
    CreateDirectoryA((dir + "\\many\\sub").c_str(), nullptr);
    // Sizes on both sides of a 2048-byte sector: 2048 bytes take 1 sector, 2049 take 2. The sector
    // check after the first drop relies on it.
    MakeFile(dir + "\\a2048", 2048);
    MakeFile(dir + "\\b2049", 2049);
    MakeFile(dir + "\\zero", 0);
    for (int i = 0; i < 1000; ++i) MakeFile(dir + "\\many\\sub\\" + std::to_string(i), 1);

    // A blank CD-R.
    DataPageSheet data(RV_MEDIA_CD_R, 359847);
    HWND p = data.Open();
    HWND sheet = data.sheet();
    Check(p != nullptr, "the page is created");
    if (!p) {
        std::printf("FAIL\n");
        return 1;
    }
    ListViewRows rows(GetDlgItem(p, IDC_COMPILE_LIST));
    HWND toolbar = GetDlgItem(p, IDC_PAGE_TOOLBAR);

    Check(rows.Count() == 1 && rows.Text(0, 0) == "   -------", "an empty list: the marker row");
    Check(ItemText(p, IDC_SUMMARY) == "   0 Entries   0 Files, 0 Folders   0KB",
          "the empty status line", ItemText(p, IDC_SUMMARY));
    // 359847 sectors of 2048 bytes are 359847 / 512 = 702.826 MB; the text expected is cut to two
    // decimals, not rounded.
    Check(ItemText(p, IDC_FREE_SPACE) == "702.82MB free on CD", "the free space",
          ItemText(p, IDC_FREE_SPACE));
    Check(toolbar && !SendMessageA(toolbar, TB_ISBUTTONENABLED, IDS_CMD_REMOVE, 0),
          "Remove is off without a selection");
    Check(Notify(sheet, p, PSN_WIZNEXT) == -1, "Next stays on an empty list");
    Check(Notify(sheet, p, PSN_WIZBACK) == IDD_WELCOME, "Back leaves an empty list at once");
    RECT r = {};
    GetWindowRect(rows.list(), &r);
    MapWindowPoints(nullptr, p, reinterpret_cast<POINT*>(&r), 2);
    Check(r.left == 0 && r.top == 0, "the list stands at the page's top-left corner");

    SendMessageA(
        p, WM_DROPFILES,
        reinterpret_cast<WPARAM>(MakeDrop({dir + "\\a2048", dir + "\\b2049", dir + "\\many"})), 0);
    RvPumpWait(100);
    // The marker row still counts as a row, so three entries give four rows.
    Check(rows.Count() == 4, "three dropped entries", std::to_string(rows.Count()));
    Check(rows.Text(2, 0) == dir + "\\many\\" && rows.Text(2, 1) == "\\many\\",
          "a dropped folder ends with a backslash", rows.Text(2, 0));
    // A thousand one-byte files take one sector each: 1000 / 512 = 1.953, shown as 1.95MB.
    Check(rows.Text(2, 2) == "1000 Files, 1 Folders   1.95MB", "the folder's summary",
          rows.Text(2, 2));
    Check(rows.Data(0) == 1 && rows.Data(1) == 2 && rows.Data(2) == 1000, "sectors per entry");

    // Three more before the selected second entry; one of them is there already.
    rows.SelectOnly(1);
    RvPumpWait(50);
    SendMessageA(
        p, WM_DROPFILES,
        reinterpret_cast<WPARAM>(MakeDrop({dir + "\\zero", dir + "\\missing", dir + "\\b2049x"})),
        0);
    RvPumpWait(100);
    // The new names go in before the selected b2049, in the order they were dropped, which moves
    // it from row 1 to row 4 and the folder to row 5.
    const char* order[] = {"a2048", "zero", "missing", "b2049x", "b2049", "many\\"};
    for (int i = 0; i < 6; ++i)
        Check(rows.Text(i, 0) == dir + "\\" + order[i], "the order after the second drop",
              rows.Text(i, 0));
    Check(rows.Text(2, 2) == " > Not found < " && rows.Data(2) == -1 && rows.Image(2) == -1,
          "a missing source is marked");
    // The entries whose source is missing count as entries but not as files: a2048, zero and b2049
    // with the 1000 in the folder make 1003. The size expected is more than the files' sectors
    // alone, which would be 1.95MB.
    Check(ItemText(p, IDC_SUMMARY) == "   6 Entries (1 selected)   1003 Files, 1 Folders   2.56MB",
          "the status line with entries", ItemText(p, IDC_SUMMARY));
    Check(SendMessageA(toolbar, TB_ISBUTTONENABLED, IDS_CMD_REMOVE, 0) != 0,
          "Remove is on with a selection");

    // The selection is still b2049, now row 4. Taking it out leaves five entries and the marker
    // row, and the folder moves up into row 4.
    SendMessageA(p, WM_COMMAND, IDS_CMD_REMOVE, 0);
    RvPumpWait(50);
    Check(rows.Count() == 6 && rows.Selected(4) && rows.Text(4, 0) == dir + "\\many\\",
          "Remove selects what stands in the removed entry's place", rows.Text(4, 0));

    DeleteFileA((dir + "\\zero").c_str());
    SendMessageA(p, WM_COMMAND, IDS_CMD_REFRESH, 0);
    RvPumpWait(50);
    Check(rows.Text(1, 2) == " > Not found < ", "Refresh marks a vanished file", rows.Text(1, 2));
    // With zero gone from the disk and b2049 from the list, a2048 and the 1000 files in the folder
    // remain: 1001.
    Check(ItemText(p, IDC_SUMMARY) == "   5 Entries (1 selected)   1001 Files, 1 Folders   2.55MB",
          "the status line after Refresh", ItemText(p, IDC_SUMMARY));

    // Must be running before the notification is sent, because that call does not return until the
    // question has been answered.
    HANDLE answerer = CreateThread(nullptr, 0, &AnswerNo, nullptr, 0, nullptr);
    Check(Notify(sheet, p, PSN_WIZBACK) == -1, "Back with entries stays when the answer is No");
    // Longer than the thread's ten seconds of looking, and once it has ended answered_text can be
    // read without a lock.
    WaitForSingleObject(answerer, 15000);
    CloseHandle(answerer);
    Check(
        answered_text ==
            "You have already inserted entries in the list. Are you sure you want to abandon now?",
        "the question before entries are abandoned", answered_text);
    Check(Notify(sheet, p, PSN_WIZNEXT) == IDD_RECORDING, "Next goes to the recording page");

    DestroyWindow(sheet);
    RvTerminate();
    // RemoveDirectory takes only empty folders, so the files go first and the folders from the
    // innermost outwards.
    for (int i = 0; i < 1000; ++i) DeleteFileA((dir + "\\many\\sub\\" + std::to_string(i)).c_str());
    RemoveDirectoryA((dir + "\\many\\sub").c_str());
    RemoveDirectoryA((dir + "\\many").c_str());
    for (const char* f : {"a2048", "b2049"}) DeleteFileA((dir + "\\" + f).c_str());
    RemoveDirectoryA(dir.c_str());
    std::printf("%s\n", failures == 0 ? "PASS" : "FAIL");
    return failures == 0 ? 0 : 1;
}
