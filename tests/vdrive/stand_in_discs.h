// The discs the suites of vdrive's Windows stand-ins (WNASPI32.DLL, rvvxd.vxd) give them. A
// stand-in reads its disc list once and keeps its discs for the process, so a suite makes
// one folder for all its tests, left in the temporary folder (the next run replaces it).
#pragma once

#include <windows.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "vdrive/media.h"

namespace vdrive::test {

// Built on Linux and run under Wine: Unix paths are reached through drive Z:.
inline std::string windows_path(std::string p) {
    if (!p.empty() && p[0] == '/') p = "Z:" + p;
    for (char& c : p)
        if (c == '/') c = '\\';
    return p;
}

// Makes <temp>/`folder` afresh with a blank CD-R, and sets `variable` to list it (target 0)
// and a file that does not exist (target 1, an empty drive).
inline void offer_stand_in_discs(const char* folder, const char* variable) {
    const auto dir = std::filesystem::temp_directory_path() / folder;
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    std::filesystem::create_directories(dir, ec);
    const std::string disc = (dir / "a.vd").string();
    create_disc(disc, MediaKind::CdR);
    const std::string discs = disc + ";" + (dir / "missing.vd").string();
    SetEnvironmentVariableA(variable, discs.c_str());
}

}  // namespace vdrive::test
