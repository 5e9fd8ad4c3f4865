// The wizard's side of bench/wizard/wizard-bench.sh, and its peer, under Wine:
//   wizard_bench walk FOLDER      a bare FindFirstFile/FindNextFile walk of the tree
//   wizard_bench add FOLDER       the folder dropped on the real data page in a sheet
//   wizard_bench record DEVICE FOLDER
//                                 the whole wizard from the welcome page: the data task,
//                                 the folder dropped on the data page, Record, the
//                                 recording page to the finish page, on the drive DEVICE
// walk and add print "<mode> <milliseconds> files=F folders=D sectors=S" (the add timed
// from the drop to the end of its counting); record prints "pages <milliseconds>", the
// time from the sheet's creation to the press of Record (what a user spends on the pages),
// the finish page's title, and "closing <milliseconds>", the time from the finish page to
// the engine's end (the sheet closed: the user's choice of when), and exits non-zero unless
// the recording succeeded (the script times the whole process, as it times rvkit.exe, and
// takes the pages' and the closing's time off).
#include <windows.h>
// clang-format off
#include <commctrl.h>
#include <prsht.h>
#include <shellapi.h>
#include <shlobj.h>
// clang-format on

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "data_page_sheet.h"
#include "data_page_win.h"
#include "resource.h"
#include "rvkit.h"
#include "settings.h"
#include "startup.h"
#include "texts_win.h"
#include "wizard_rules.h"
#include "wizard_win.h"

using namespace brenk;
using namespace brenk::test;
using namespace brenk::win;

namespace {

double Seconds() {
    LARGE_INTEGER v, f;
    QueryPerformanceCounter(&v);
    QueryPerformanceFrequency(&f);
    return static_cast<double>(v.QuadPart) / static_cast<double>(f.QuadPart);
}

struct Counts {
    std::int64_t files = 0, folders = 0, sectors = 0;
};

// Every file and folder under `folder`, sub-folders before their contents.
void Walk(const std::string& folder, Counts* c) {
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return;
    do {
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            if (std::strcmp(found.cFileName, ".") == 0 || std::strcmp(found.cFileName, "..") == 0)
                continue;
            ++c->folders;
            Walk(folder + "\\" + found.cFileName, c);
        } else {
            ++c->files;
            const std::uint64_t size =
                (std::uint64_t{found.nFileSizeHigh} << 32) | found.nFileSizeLow;
            c->sectors += static_cast<std::int64_t>((size + 2047) / 2048);
        }
    } while (FindNextFileA(find, &found));
    FindClose(find);
}

void Print(const char* mode, double seconds, const Counts& c) {
    std::printf("%s %.1f files=%lld folders=%lld sectors=%lld\n", mode, seconds * 1000.0,
                static_cast<long long>(c.files), static_cast<long long>(c.folders),
                static_cast<long long>(c.sectors));
}

int RunWalk(const std::string& folder) {
    Counts c;
    const double start = Seconds();
    Walk(folder, &c);
    Print("walk", Seconds() - start, c);
    return c.files + c.folders > 0 ? 0 : 1;
}

// Starts the engine on `transport`; false (said why) when it does not start.
bool StartEngine(int transport) {
    const int status = RvInit(transport, nullptr);
    if (status != 0) std::printf("the engine does not start: %d\n", status);
    return status == 0;
}

// The data page alone in a sheet, as its Windows test shows it, on a blank DVD+R.
int RunAdd(const std::string& folder) {
    // The file search needs the engine; no drive is used.
    if (!StartEngine(RV_TRANSPORT_PASS_THROUGH)) return 1;
    DataPageSheet data(RV_MEDIA_DVD_PLUS_R, 2295104);
    HWND page = data.Open();
    WizardContext& context = data.context();
    if (!page) {
        std::printf("the data page is not created\n");
        return 1;
    }
    const double start = Seconds();
    SendMessageA(page, WM_DROPFILES, reinterpret_cast<WPARAM>(MakeDrop({folder})), 0);
    const double took = Seconds() - start;
    Counts c;
    c.files = context.compile.total_files;
    c.folders = context.compile.total_folders;
    c.sectors = context.compile.total_sectors;
    Print("add", took, c);
    std::printf("status line: %s\n", ItemText(page, IDC_SUMMARY).c_str());
    DestroyWindow(data.sheet());
    RvTerminate();
    return c.files + c.folders > 0 ? 0 : 1;
}

HWND CurrentPage(HWND sheet) {
    return reinterpret_cast<HWND>(SendMessageA(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
}

// Pumps messages until the sheet shows the page of dialog `id` (false after `limit_s`).
// A page's window exists only once it has been shown.
bool WaitForPage(HWND sheet, unsigned id, double limit_s) {
    const LRESULT index = SendMessageA(sheet, PSM_IDTOINDEX, 0, id);
    const double end = Seconds() + limit_s;
    while (Seconds() < end) {
        const HWND current = CurrentPage(sheet);
        if (current &&
            SendMessageA(sheet, PSM_HWNDTOINDEX, reinterpret_cast<WPARAM>(current), 0) == index)
            return true;
        RvPumpWait(10);
    }
    return false;
}

// The wizard as its wizard role runs it once the drive is checked.
int RunRecord(const std::string& device, const std::string& folder) {
    const int transport = GetEnvironmentVariableA("RVKIT_VDRIVES", nullptr, 0) > 0
                              ? RV_TRANSPORT_HELPER
                          : (GetVersion() & 0x80000000u) != 0 ? RV_TRANSPORT_9X_DRIVER
                                                              : RV_TRANSPORT_PASS_THROUGH;
    if (!StartEngine(transport)) return 1;
    Settings settings = FirstSettings();
    StartupState startup;
    startup.colours = -1;
    startup.engine_started = true;
    startup.drives.Scan();
    const DriveCheckResult check = CheckWizardDrive(&startup.drives, device);
    if (check.check != DriveCheck::kUsable || !check.index) {
        std::printf("the drive %s is not usable: check %d\n", device.c_str(),
                    static_cast<int>(check.check));
        RvTerminate();
        return 1;
    }
    startup.current_drive = check.index;
    WizardContext context;
    context.startup = &startup;
    context.settings = &settings;
    context.drive_index = *check.index;
    context.title = kProductName;
    context.toolbar_images = LoadToolbarImages();

    int result = 1;
    double finished = 0;
    {
        const double shown = Seconds();
        WizardSheet wizard(&context);
        HWND sheet = wizard.CreateModeless();
        WaitForPage(sheet, kWelcomePage, 30);
        HWND welcome = CurrentPage(sheet);
        CheckRadioButton(welcome, IDC_TASK_PHOTOS, IDC_TASK_DATA, IDC_TASK_DATA);
        for (int id : {IDC_TASK_PHOTOS, IDC_TASK_MUSIC, IDC_TASK_MY_DOCUMENTS})
            CheckDlgButton(welcome, id, BST_UNCHECKED);
        CheckDlgButton(welcome, IDC_TASK_DATA, BST_CHECKED);
        SendMessageA(sheet, PSM_PRESSBUTTON, PSBTN_NEXT, 0);
        if (!WaitForPage(sheet, kDataPage, 30)) {
            std::printf("the data page does not come\n");
        } else {
            SendMessageA(CurrentPage(sheet), WM_DROPFILES,
                         reinterpret_cast<WPARAM>(MakeDrop({folder})), 0);
            const double record = Seconds();
            std::printf("pages %.1f\n", (record - shown) * 1000.0);
            SendMessageA(sheet, PSM_PRESSBUTTON, PSBTN_NEXT, 0);
            if (!WaitForPage(sheet, kFinishPage, 3600)) {
                std::printf("the finish page does not come\n");
            } else {
                finished = Seconds();
                const std::string title = ItemText(CurrentPage(sheet), IDC_FINISH_TITLE);
                std::printf("finish page: %s (%.1f ms from Record)\n", title.c_str(),
                            (Seconds() - record) * 1000.0);
                result = context.result_status == 0 && context.drive_status == 0 ? 0 : 1;
                if (result != 0)
                    std::printf("statuses %d, %d\n", context.result_status, context.drive_status);
            }
        }
        DestroyWindow(sheet);
    }
    RvTerminate();
    if (finished > 0) std::printf("closing %.1f\n", (Seconds() - finished) * 1000.0);
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_WIN95_CLASSES};
    InitCommonControlsEx(&controls);
    HMODULE self = GetModuleHandleA(nullptr);
    SetTextModules(self, self);
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "walk" && argc == 3) return RunWalk(argv[2]);
    if (mode == "add" && argc == 3) return RunAdd(argv[2]);
    if (mode == "record" && argc == 4) return RunRecord(argv[2], argv[3]);
    std::fprintf(stderr, "usage: wizard_bench walk FOLDER | add FOLDER | record DEVICE FOLDER\n");
    return 2;
}
