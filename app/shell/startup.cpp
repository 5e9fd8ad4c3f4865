/*
 * Decides, without any Windows call, which folders are searched for stale scratch files and which
 * message a refused drive check shows.
 */
#include "startup.h"

#include "languages.h"
#include "resource.h"

namespace brenk {

std::vector<std::string> ScratchFolders(const std::vector<std::string>& fixed_roots,
                                        std::string_view temp_folder) {
    std::vector<std::string> folders = fixed_roots;
    if (temp_folder.empty()) return folders;
    // Case does not matter here: with roots "C:\" and "D:\", a temporary folder "c:\" adds
    // nothing, while "C:\Temp\" becomes the third entry.
    for (const auto& root : fixed_roots)
        // The same folder is not searched twice (a temporary folder in a drive's root).
        if (EqualIgnoringCase1252(root, temp_folder)) return folders;
    folders.emplace_back(temp_folder);
    return folders;
}

unsigned DriveMessageId(DriveCheck check) {
    switch (check) {
        case DriveCheck::kNotFound:
            return IDS_MSG_DRIVE_NOT_FOUND;
        case DriveCheck::kNotRecorder:
            return IDS_MSG_NOT_A_RECORDER;
        case DriveCheck::kNotReady:
            return IDS_MSG_DRIVE_NOT_READY;
        case DriveCheck::kInvalidDisc:
            return IDS_MSG_INVALID_DISC;
        case DriveCheck::kUsable:
            break;
    }
    return 0;
}

}  // namespace brenk
