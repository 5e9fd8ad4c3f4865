// The record every wizard page shares: owned by the frame, it outlives restarts of the
// sheet (a language switch), and each page keeps its address.
#pragma once

#include <cstddef>
#include <string>

#include "compile_list.h"
#include "startup.h"

namespace brenk {
class Settings;
namespace win {
class Languages;
}

struct WizardContext {
    // The welcome page's task radio button (its control number) that was chosen.
    int chosen_task = 0;
    // The property sheet (HWND) and the page that became active last (HWND).
    void* sheet = nullptr;
    void* current_page = nullptr;
    std::string title;  // the product name, the sheet's title

    // The drives recorded on: always one, the current drive.
    int drive_count = 1;
    std::size_t drive_index = 0;

    // The recording's outcome for the finish page: the engine status of a failed
    // preparation step and of a failure the drive reported while recording (0 = none),
    // the phase that was running and an optional extra text.
    int result_status = 0;
    int drive_status = 0;
    std::string phase_text;
    std::string detail_text;

    // Shared page state: the content page's close-disc-permanently choice, read by the
    // recording page; and a language switch asked for on the welcome page.
    bool close_disc = false;
    bool language_switch_requested = false;
    std::size_t requested_language = 0;

    // What the start-up gathered (drive table, about facts, colour count), the settings
    // and the language libraries; none of them owned here.
    StartupState* startup = nullptr;
    Settings* settings = nullptr;
    win::Languages* languages = nullptr;
    // The image lists the pages' toolbars and lists share (HIMAGELIST): the 24-pixel strip,
    // its disabled look, and the system's small icons.
    void* toolbar_images = nullptr;
    void* toolbar_disabled_images = nullptr;
    void* system_small_images = nullptr;

    // The compile list of the content page that became active last (the recording page
    // walks it), and the counts and flags the content pages share.
    CompileList* compile_list = nullptr;
    CompileState compile;

    // The drive entry the wizard records on.
    DriveEntry& drive() { return startup->drives[drive_index]; }
    const DriveEntry& drive() const { return startup->drives[drive_index]; }
};

}  // namespace brenk
