// What the start-up gathers for the rest of the program: the facts the about lines show,
// the drive table, the current drive, and the small decisions of its steps that need no
// window.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "about.h"
#include "drive_table.h"

namespace brenk {

struct StartupState {
    int os_code = 0;
    AboutFacts facts;
    bool another_instance = false;  // "MXBRENK" existed: the launcher copies nothing
    int colours = 0;                // NUMCOLORS of the display; -1 without a palette
    bool engine_started = false;
    DriveTable drives;
    std::optional<std::size_t> current_drive;
};

// The stale scratch files deleted at start, in each folder (not in subfolders).
inline constexpr char kScratchFilePattern[] = "~Rv*.tmp";

// The folders cleaned at start: the root of every fixed drive, then the remembered
// temporary folder (which ends with a backslash) unless it is one of them or empty.
std::vector<std::string> ScratchFolders(const std::vector<std::string>& fixed_roots,
                                        std::string_view temp_folder);

// The string number of the message a refused drive check ends with (0 for a usable drive).
unsigned DriveMessageId(DriveCheck check);

}  // namespace brenk
