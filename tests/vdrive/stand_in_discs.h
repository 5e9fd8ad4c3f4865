// The discs the suites of vdrive's Windows stand-ins (WNASPI32.DLL, rvvxd.vxd) give them. A
// stand-in reads its disc list once and keeps its discs open for the process, so a suite
// makes one disc for all its tests, named after the process (ctest runs suites side by side
// in processes of their own), and deletes it when it ends: the file then goes when the
// stand-in closes it, at the end of the process.
#pragma once

#include <windows.h>

#include <filesystem>
#include <string>

#include "vdrive/media.h"

namespace vdrive::test {

// Built on Linux and run under Wine: Unix paths are reached through drive Z:.
inline std::string windows_path(std::string p) {
    if (!p.empty() && p[0] == '/') p = "Z:" + p;
    for (char& c : p)
        if (c == '/') c = '\\';
    return p;
}

class StandInDiscs {
  public:
    // Makes <temp>/`name`_<process id>.vd, a blank CD-R, and sets `variable` to list it
    // (target 0) and a file that does not exist (target 1, an empty drive).
    StandInDiscs(const char* name, const char* variable)
        : disc_(std::filesystem::temp_directory_path() /
                (std::string(name) + "_" + std::to_string(GetCurrentProcessId()) + ".vd")) {
        create_disc(disc_.string(), MediaKind::CdR);
        const std::string discs = disc_.string() + ";" + disc_.string() + ".missing";
        SetEnvironmentVariableA(variable, discs.c_str());
    }
    StandInDiscs(const StandInDiscs&) = delete;
    StandInDiscs& operator=(const StandInDiscs&) = delete;

    // Deletes the disc; empty, or what failed and why.
    std::string remove() const {
        if (DeleteFileA(disc_.string().c_str())) return {};
        return "cannot delete " + disc_.string() + " (error " + std::to_string(GetLastError()) +
               ")";
    }

  private:
    std::filesystem::path disc_;
};

}  // namespace vdrive::test
