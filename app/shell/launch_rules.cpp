/*
 * Answers the start-up's questions from plain values: which role to take, which drive to use,
 * whether the system qualifies, which transports to try and what to copy. The functions keep no
 * state and open no files, so the caller gathers the versions, times and paths and acts on the
 * answers. LaunchArgument and ParseLaunchParameter belong together: the text one builds must stay
 * in the form the other accepts.
 */
#include "launch_rules.h"

namespace brenk {

LaunchRole RoleForCommandLine(std::string_view command_line) {
    return command_line.empty() ? LaunchRole::kLauncher : LaunchRole::kWizard;
}

std::optional<LaunchParameter> ParseLaunchParameter(std::string_view c) {
    if (c == "/D") return LaunchParameter{true, {}};
    // Five characters and the terminator: the sixth character must end the text.
    if (c.size() != 5 || c[0] != '/' || c[1] != 'D' || (c[2] != ':' && c[2] != ' ') || c[3] < 'D' ||
        c[3] > 'Z' || c[4] != ':')
        return std::nullopt;
    // For "/D:E:" the two characters from index 3 are "E:". The size test comes first in the
    // condition above, which keeps the indexes in range.
    return LaunchParameter{false, std::string(c.substr(3, 2))};
}

std::string LaunchArgument(std::string_view drive) {
    return "/D:" + std::string(drive);
}

// There is no range check on the letter here: "c:\x.exe" gives "C:", yet ParseLaunchParameter
// turns down the argument "/D:C:".
std::optional<std::string> LauncherDrive(std::string_view module_path) {
    if (module_path.size() < 2 || module_path[1] != ':') return std::nullopt;
    char letter = module_path[0];
    if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
    return std::string{letter, ':'};
}

bool OsSupported(int os_code) {
    // NT 4.0 is excluded by its own test because its code, 1500, lies above the lower bound of
    // 1099.
    return os_code >= kOsWindows98Se && os_code != kOsWindowsNt4;
}

bool OsIsNtFamily(int os_code) {
    return os_code > kOsWindowsMe;
}

TransportPlan ChooseTransports(int os_code, bool alternative, bool virtual_recorders) {
    if (virtual_recorders) return {kTransportHelper, 0};
    // Both types of the family are in the plan and the setting only swaps their order: code 2100
    // gives 11 then 12, or 12 then 11 with `alternative`.
    if (OsIsNtFamily(os_code)) {
        return alternative ? TransportPlan{kTransportPassThrough, kTransportNtDriver}
                           : TransportPlan{kTransportNtDriver, kTransportPassThrough};
    }
    return alternative ? TransportPlan{kTransportAspi, kTransport9xDriver}
                       : TransportPlan{kTransport9xDriver, kTransportAspi};
}

std::string_view TransportDisplayName(int type) {
    switch (type) {
        case kTransportNtDriver:
            return "RvWDM.sys";
        case kTransportPassThrough:
            return "SPTI";
        case kTransport9xDriver:
            return "RvVXD.vxd";
        case kTransportAspi:
            return "WinASPI32";
        default:
            return "Device Driver";
    }
}

bool TransportHasDriverFile(int type) {
    return type == kTransportNtDriver || type == kTransport9xDriver;
}

std::string DriverFilePath(std::string_view system_folder, int type) {
    std::string path(system_folder);
    // Any type but the 9x driver gets the NT path, so TransportHasDriverFile should be asked
    // first.
    path += type == kTransport9xDriver ? "\\Iosubsys\\RvVXD.vxd" : "\\Drivers\\RvWDM.sys";
    return path;
}

FileVersion VersionFromFixedInfo(std::uint32_t file_version_ms, std::uint32_t file_version_ls) {
    // Halves of 0x00020005 and 0x0001000C give 2, 5 and build 12; the high word of the second half
    // is dropped.
    return FileVersion{static_cast<int>(file_version_ms >> 16),
                       static_cast<int>(file_version_ms & 0xFFFF),
                       static_cast<int>(file_version_ls & 0xFFFF)};
}

bool ProgramNeedsCopy(std::optional<FileVersion> installed, const FileVersion& own) {
    // Major and minor take no part, so build numbers must keep rising across versions for an
    // update to be copied.
    return !installed || installed->build < own.build;
}

bool LanguageNeedsCopy(bool target_exists, std::uint64_t source_write_time,
                       std::uint64_t target_write_time) {
    return !target_exists || source_write_time > target_write_time;
}

std::string InstallFolder(std::string_view windows_folder) {
    std::string folder(windows_folder);
    folder += '\\';
    folder += kProductName;
    return folder;
}

std::string_view FileNameOf(std::string_view path) {
    // The result is a view into `path` and is valid only while the caller's text lives. A path
    // ending in a slash gives an empty name.
    const auto slash = path.find_last_of("\\/");
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string_view FolderOf(std::string_view path) {
    const auto slash = path.find_last_of("\\/");
    // The separator is kept so that a file name can be appended directly; a bare file name gives
    // an empty folder.
    return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash + 1);
}

std::string InstallPath(std::string_view windows_folder, std::string_view module_path) {
    return InstallFolder(windows_folder) + "\\" + std::string(FileNameOf(module_path));
}

}  // namespace brenk
