/*
 * Takes the process from entry to exit. Run prepares COM, settings, language and engine, then
 * hands over to one of two roles: the launcher, which refreshes the installed copy and starts it,
 * or the wizard, which records on one drive. StartupState collects what is learned on the way, and
 * both roles read it. The order counts: the language is selected before any message is shown, the
 * mutex is tested before the launcher decides on copying, and the engine is started before the
 * drives are scanned. Settings are saved only after the wizard ran.
 */
#include "startup_win.h"

#include <commctrl.h>
#include <objbase.h>
#include <shellapi.h>

#include <memory>
#include <string>
#include <vector>

#include "about_win.h"
#include "languages_win.h"
#include "launch_rules.h"
#include "message_box_win.h"
#include "resource.h"
#include "rvkit.h"
#include "settings_win.h"
#include "startup.h"
#include "texts_win.h"
#include "win_handles.h"
#include "wizard_win.h"

namespace brenk::win {
namespace {

// The splash stays up at least this long, and drive messages come after it closed.
constexpr DWORD kSplashMinimumMs = 1500;
// The pause that lets a copy's line be read before the copy starts.
constexpr unsigned kCopyPauseMs = 500;

// A file's version resource: the fixed part and, when asked, the FileDescription.
std::optional<FileVersion> ReadFileVersion(const std::string& path,
                                           std::string* description = nullptr) {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &ignored);
    if (size == 0) return std::nullopt;
    std::vector<char> block(size);
    if (!GetFileVersionInfoA(path.c_str(), 0, size, block.data())) return std::nullopt;
    // This and the description's pointer below point into the block, so their contents are copied
    // out before the function returns.
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    if (!VerQueryValueA(block.data(), "\\", reinterpret_cast<void**>(&fixed), &length) || !fixed ||
        length < sizeof *fixed)
        return std::nullopt;
    // Only this one language and code-page table is asked for the description. If the file lacks
    // it, the string keeps its former content and the version is still returned.
    if (description) {
        char* text = nullptr;
        UINT text_length = 0;
        if (VerQueryValueA(block.data(), "\\StringFileInfo\\040904b0\\FileDescription",
                           reinterpret_cast<void**>(&text), &text_length) &&
            text)
            description->assign(text, strnlen(text, text_length));
    }
    return VersionFromFixedInfo(fixed->dwFileVersionMS, fixed->dwFileVersionLS);
}

// A cut path makes the call return the full buffer size, so n must be smaller. A failed or cut
// path gives an empty string, not a wrong path.
std::string ModulePath() {
    char path[MAX_PATH] = {};
    const DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
    return std::string(path, n < sizeof path ? n : 0);
}

// When the buffer is too small this call returns the size it needs, which fails the same test and
// gives an empty string.
std::string SystemFolder() {
    char path[MAX_PATH] = {};
    const UINT n = GetSystemDirectoryA(path, sizeof path);
    return std::string(path, n < sizeof path ? n : 0);
}

std::string WindowsFolder() {
    char path[MAX_PATH] = {};
    const UINT n = GetWindowsDirectoryA(path, sizeof path);
    return std::string(path, n < sizeof path ? n : 0);
}

// The variable's content does not matter, only that it is not empty. A value too long for the
// buffer also counts, because the call then returns the size needed, which is above 0.
bool VirtualRecorders() {
    char value[8] = {};
    const DWORD n = GetEnvironmentVariableA("RVKIT_VDRIVES", value, sizeof value);
    return n > 0;
}

// Deletes the stale scratch files; a beep tells that there were some.
void DeleteScratchFiles(const Settings& settings) {
    std::vector<std::string> roots;
    // Each root takes four characters with its null ("C:\"), so 26 letters need 104, and the
    // list's closing null fits as well.
    char drives[26 * 4 + 2] = {};
    const DWORD n = GetLogicalDriveStringsA(sizeof drives, drives);
    // A result beyond the buffer size means the list did not fit. No root is searched then, and
    // only the temporary folder can remain.
    if (n > 0 && n < sizeof drives) {
        // The roots lie one after another, each ended by a null, and an empty string ends the
        // list.
        for (const char* d = drives; *d; d += lstrlenA(d) + 1)
            if (GetDriveTypeA(d) == DRIVE_FIXED) roots.emplace_back(d);
    }
    bool matched = false;
    for (const std::string& folder : ScratchFolders(roots, settings.TempFolder())) {
        WIN32_FIND_DATAA found;
        // The pattern is appended directly, which is why each folder has to end with a backslash.
        UniqueFind find(FindFirstFileA((folder + kScratchFilePattern).c_str(), &found));
        if (!find) continue;
        do {
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
            // Set by the find, not by the deletion: a file that is still in use stays, and the
            // beep sounds all the same.
            matched = true;
            DeleteFileA((folder + found.cFileName).c_str());
        } while (FindNextFileA(find.get(), &found));
    }
    if (matched) Beep(150, 200);
}

// Copies one file over its installed copy while the splash names it.
void CopyShowingSplash(Splash* splash, const std::string& source, const std::string& target,
                       std::string_view name) {
    splash->Show();
    splash->SetDescription(CopyingLine(TextDots(IDS_INITIALIZING), name));
    RvPumpWait(kCopyPauseMs);
    // CopyFileA refuses to overwrite a read-only or hidden file, so the old copy's attributes are
    // cleared first. On a first installation there is no target and this call has no effect.
    SetFileAttributesA(target.c_str(), FILE_ATTRIBUTE_NORMAL);
    CopyFileA(source.c_str(), target.c_str(), FALSE);
    // CopyFileA carries the source's attributes over, so a file from a read-only disc would arrive
    // read-only. This replaces them with a plain archive attribute.
    SetFileAttributesA(target.c_str(), FILE_ATTRIBUTE_ARCHIVE);
}

// Joins the two halves into one number so that a later time is a larger value: high 1 and low 2
// give 0x100000002. A file that cannot be queried gives no value.
std::optional<std::uint64_t> LastWriteTime(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return std::nullopt;
    return (static_cast<std::uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) |
           data.ftLastWriteTime.dwLowDateTime;
}

void Warn(const std::string& text) {
    AppMessageBox(nullptr, text.c_str(), kProductName, MB_OK | MB_ICONWARNING);
}

// The launcher: installs or updates the copy under the Windows folder and starts it with
// the drive it came from. Every way out but the start of the copy is silent.
void RunLauncher(StartupState* state, const Languages& languages) {
    std::string own = ModulePath();
    // Upper-cased in place before anything is derived from it, so the drive, the install path and
    // the file name shown on the splash come from the same form.
    CharUpperA(own.data());
    const auto drive = LauncherDrive(own);
    if (!drive) return;
    const auto entry = state->drives.Find(*drive);
    // A drive that is not in the table or is no recorder ends the launcher here, before anything
    // is copied.
    if (!entry || !state->drives[*entry].IsRecorder()) return;

    const std::string windows = WindowsFolder();
    const std::string folder = InstallFolder(windows);
    const std::string target = InstallPath(windows, own);
    if (!state->another_instance) {
        // The running copy keeps its files open: another instance means no copying at all.
        CreateDirectoryA(folder.c_str(), nullptr);
        Splash splash(state->facts, state->colours);
        auto installed = ReadFileVersion(target);
        // A missing copy, or one without a readable version, arrives here as an empty optional.
        if (ProgramNeedsCopy(installed, state->facts.own)) {
            CopyShowingSplash(&splash, own, target, FileNameOf(own));
            // The copy's result is judged by reading the version again. If the target is still not
            // right, the user decides: only Yes goes on to start the copy as it is.
            installed = ReadFileVersion(target);
            if (ProgramNeedsCopy(installed, state->facts.own)) {
                // Without a readable version the message names the old build as 0.
                const int old = installed ? installed->build : 0;
                const std::string text = Text(IDS_MSG_SWAP_BUILD, old, state->facts.own.build, old);
                if (AppMessageBox(nullptr, text.c_str(), kProductName, MB_YESNO | MB_ICONWARNING) !=
                    IDYES)
                    return;
            }
        }
        // File names are appended to this directly, so it has to keep its trailing separator,
        // while the install folder gets one added below.
        const std::string source_folder(FolderOf(own));
        const LanguageTable& table = languages.table();
        // Starts at 1: entry 0, which the welcome page takes for English, is not copied.
        for (std::size_t i = 1; i < table.size(); ++i) {
            const std::string source = source_folder + table[i].file;
            const std::string copy = folder + "\\" + table[i].file;
            const auto copy_time = LastWriteTime(copy);
            // Whether the copy exists is passed apart from its time, as the 0 standing in for a
            // missing time is not a real one.
            if (LanguageNeedsCopy(copy_time.has_value(), table[i].write_time,
                                  copy_time.value_or(0)))
                CopyShowingSplash(&splash, source, copy, table[i].file);
        }
        splash.Close(0);
    }
    const std::string argument = LaunchArgument(*drive);
    // Reached also when another instance runs and nothing was copied: the copy already installed
    // is started then.
    ShellExecuteA(GetDesktopWindow(), "open", target.c_str(), argument.c_str(), "", SW_SHOW);
}

// The image lists the pages' toolbars and lists share.
struct SharedImages {
    HIMAGELIST system_small = nullptr;  // the system's, never destroyed
    HIMAGELIST toolbar = nullptr;
    HIMAGELIST toolbar_disabled = nullptr;
    ~SharedImages() {
        if (toolbar) ImageList_Destroy(toolbar);
        if (toolbar_disabled) ImageList_Destroy(toolbar_disabled);
    }
};

void LoadSharedImages(HINSTANCE instance, SharedImages* images) {
    SHFILEINFOA info = {};
    // With SHGFI_SYSICONINDEX the return value itself is the system's image list; what lands in
    // info is not used.
    images->system_small = reinterpret_cast<HIMAGELIST>(
        SHGetFileInfoA("", 0, &info, sizeof info, SHGFI_SYSICONINDEX | SHGFI_SMALLICON));
    // The strip is cut into images 24 pixels wide, and CLR_DEFAULT makes the colour of its
    // top-left pixel transparent.
    images->toolbar = ImageList_LoadImageA(instance, MAKEINTRESOURCEA(IDB_TOOLBAR), 24, 0,
                                           CLR_DEFAULT, IMAGE_BITMAP, LR_CREATEDIBSECTION);
    // The disabled strip has no mask. Its grey shades are mapped to the current 3-D colours
    // instead, so it blends with the toolbar.
    images->toolbar_disabled =
        ImageList_LoadImageA(instance, MAKEINTRESOURCEA(IDB_TOOLBAR_DISABLED), 24, 0, CLR_NONE,
                             IMAGE_BITMAP, LR_CREATEDIBSECTION | LR_LOADMAP3DCOLORS);
}

// The wizard: checks the drive named on the command line and runs on it. Returns whether
// the wizard ran (and the settings are to be saved).
bool RunWizardRole(HINSTANCE instance, StartupState* state, Settings* settings,
                   Languages* languages, const std::string& command_line) {
    const auto parameter = ParseLaunchParameter(command_line);
    if (!parameter) {
        Warn(InvalidParameterText(Text(IDS_INVALID_PARAMETER), command_line));
        return false;
    }
    // Read before the facts are handed to the splash. It stays empty when the library is absent.
    state->facts.windows_media = ReadFileVersion(SystemFolder() + "\\wmvcore.dll");

    Splash splash(state->facts, state->colours);
    splash.Show();
    std::string drive = parameter->drive;
    // The command line may ask for the first drive instead of naming one. If no drive has a
    // handle, the name stays empty and the check below decides.
    if (parameter->first_drive) {
        const auto first = state->drives.FirstWithHandle();
        drive = first ? state->drives[*first].device : std::string();
    }
    const DriveCheckResult check = CheckWizardDrive(&state->drives, drive);
    if (check.check != DriveCheck::kUsable) {
        splash.Close(kSplashMinimumMs);
        const unsigned id = DriveMessageId(check.check);
        // Only the invalid-disc text takes the product name as a second insert; the others take
        // just the drive.
        Warn(id == IDS_MSG_INVALID_DISC ? Text(id, drive.c_str(), kProductName)
                                        : Text(id, drive.c_str()));
        return false;
    }
    state->current_drive = check.index;

    // Declared ahead of the context, which holds bare handles to these lists: they have to live
    // until RunWizard has returned.
    SharedImages images;
    LoadSharedImages(instance, &images);
    splash.Close(kSplashMinimumMs);
    WizardContext context;
    context.startup = state;
    context.settings = settings;
    context.languages = languages;
    context.toolbar_images = images.toolbar;
    context.toolbar_disabled_images = images.toolbar_disabled;
    context.system_small_images = images.system_small;
    RunWizard(&context);
    return true;
}

int Run(HINSTANCE instance, const char* command_line) {
    StartupState state;
    // Preparation, in its order.
    CoInitialize(nullptr);
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_COOL_CLASSES | ICC_WIN95_CLASSES};
    InitCommonControlsEx(&controls);
    ReadThousandsSeparator();
    CRITICAL_SECTION lock;
    InitializeCriticalSection(&lock);
    // Without this, touching a drive that has no disc could bring up the system's own error box;
    // the failed call now just returns its error.
    SetErrorMode(SEM_NOOPENFILEERRORBOX | SEM_FAILCRITICALERRORS);

    char os_text[256] = {};
    RvGetOsVersion(&state.os_code, os_text);
    state.facts.os_description = os_text;
    state.facts.own =
        ReadFileVersion(ModulePath(), &state.facts.description).value_or(FileVersion{});

    Settings settings = LoadSettings();
    // Held by pointer so that the exit path can release it at a chosen point, before COM is
    // closed.
    auto languages = std::make_unique<Languages>();
    languages->Discover();
    languages->Select(&settings);
    // Read after Select, so that the name comes from the language just chosen.
    state.facts.language = RawText(IDS_LANGUAGE_NAME);

    // Held until the process ends; it only tells a launcher not to copy.
    CreateMutexA(nullptr, TRUE, "MXBRENK");
    // Has to follow CreateMutexA directly, as another call could overwrite the error. Creating a
    // mutex that exists still succeeds, and only this code tells the difference.
    state.another_instance = GetLastError() == ERROR_ALREADY_EXISTS;

    // Stays false for the launcher and for each refusal, so only a wizard that ran writes the
    // settings.
    bool save_settings = false;
    if (!OsSupported(state.os_code)) {
        AppMessageBox(nullptr, Text(IDS_MSG_WINDOWS_TOO_OLD).c_str(), kProductName,
                      MB_OK | MB_ICONERROR);
    } else {
        {
            // The inner block gives the desktop's device context back as soon as the colour count
            // is read.
            WindowDc desktop(GetDesktopWindow());
            state.colours = GetDeviceCaps(desktop.get(), NUMCOLORS);
        }
        if (settings.Int(Settings::kDeleteTempFiles) != 0) DeleteScratchFiles(settings);

        const TransportPlan plan =
            ChooseTransports(state.os_code, settings.TransportAlternative(), VirtualRecorders());
        char version[64] = {};
        // Set before each attempt, so that after a success it names the transport in use. The
        // driver file's version is looked up by it further down.
        state.facts.transport = plan.first;
        int status = RvInit(plan.first, version);
        // A fallback of 0 means there is no second transport to try.
        if (status != RV_OK && plan.fallback != 0) {
            state.facts.transport = plan.fallback;
            status = RvInit(plan.fallback, version);
        }
        // Judges the last attempt made, so the message shows the fallback's status when there was
        // one.
        if (status != RV_OK) {
            AppMessageBox(nullptr, Text(IDS_MSG_INIT_ERROR, status).c_str(), kProductName,
                          MB_OK | MB_ICONERROR);
        } else {
            state.engine_started = true;
            state.facts.engine_version = version;
            if (TransportHasDriverFile(state.facts.transport))
                state.facts.driver =
                    ReadFileVersion(DriverFilePath(SystemFolder(), state.facts.transport));
            // Both roles look drives up in this table, so it is filled before either starts.
            state.drives.Scan();
            if (RoleForCommandLine(command_line) == LaunchRole::kLauncher)
                RunLauncher(&state, *languages);
            else
                save_settings =
                    RunWizardRole(instance, &state, &settings, languages.get(), command_line);
        }
    }

    // Exit.
    if (save_settings) SaveSettings(settings);
    // Balances a successful RvInit only; after a refused start there is nothing to end.
    if (state.engine_started) RvTerminate();
    languages.reset();  // releases the language library, if one is loaded
    DeleteCriticalSection(&lock);
    CoUninitialize();
    return 0;
}

}  // namespace

int RunProgram(HINSTANCE instance, const char* command_line) {
    // Nothing thrown leaves the entry point.
    try {
        return Run(instance, command_line);
    } catch (...) {
        return 0;
    }
}

}  // namespace brenk::win
