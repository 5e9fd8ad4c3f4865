// The start-up's decisions that need no window: the launch parameter, the operating
// system check, the transport choice with its one fallback, and what the launcher copies
// into the install folder.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace brenk {

inline constexpr char kProductName[] = "Brenk";

// ---- Roles and the launch parameter ----------------------------------------------------

enum class LaunchRole { kLauncher, kWizard };

// No command line: the launcher; anything else: the wizard (which then checks it).
LaunchRole RoleForCommandLine(std::string_view command_line);

struct LaunchParameter {
    bool first_drive = false;  // "/D" alone: the first drive of the table that has a handle
    std::string drive;         // "E:" (empty with first_drive)
};

// Exactly "/D", or '/', 'D', ':' or a blank, a letter from 'D' to 'Z', ':' and nothing
// more. Nothing for any other text (lower case, drives A to C, a missing colon, a path).
std::optional<LaunchParameter> ParseLaunchParameter(std::string_view command_line);

// The parameter the launcher gives the installed copy: "/D:E:".
std::string LaunchArgument(std::string_view drive);

// The drive the launcher was started from: the first two characters of its own path,
// upper-cased, when the second is ':'; nothing otherwise (a network path, say).
std::optional<std::string> LauncherDrive(std::string_view module_path);

// ---- Operating system --------------------------------------------------------------------

// Codes RvGetOsVersion reports.
enum OsCode : int {
    kOsWindows95 = 1095,
    kOsWindows98 = 1098,
    kOsWindows98Se = 1099,
    kOsWindowsMe = 1100,
    kOsWindowsNt4 = 1500,
    kOsWindows2000 = 2000,
    kOsWindowsXp = 2100,
};

// Windows 98 SE, ME, 2000 and later run the program; older ones and NT 4.0 do not.
bool OsSupported(int os_code);
// The NT family (codes above ME).
bool OsIsNtFamily(int os_code);

// ---- Transport ---------------------------------------------------------------------------

enum TransportType : int {
    kTransportNtDriver = 11,
    kTransportPassThrough = 12,
    kTransport9xDriver = 13,
    kTransportAspi = 14,
    kTransportHelper = 69,
};

struct TransportPlan {
    int first = 0;
    int fallback = 0;  // tried once when the first does not start; 0: none
};

// The family's own driver, or its alternative (SPTI / ASPI) when the transport setting is
// on; the other type of the family as the fallback. With virtual recorders (the
// RVKIT_VDRIVES setting) the in-process helper driver alone.
TransportPlan ChooseTransports(int os_code, bool alternative, bool virtual_recorders);

// "RvWDM.sys", "SPTI", "RvVXD.vxd", "WinASPI32" or "Device Driver".
std::string_view TransportDisplayName(int type);

// Whether the about lines follow the transport with the driver file's version (the two
// own drivers).
bool TransportHasDriverFile(int type);

// The driver file whose version the about lines show: the system folder (no trailing
// backslash) + "\Iosubsys\RvVXD.vxd" for the 9x driver, + "\Drivers\RvWDM.sys" otherwise.
std::string DriverFilePath(std::string_view system_folder, int type);

// ---- Versions and the install folder -----------------------------------------------------

struct FileVersion {
    int major = 0;
    int minor = 0;
    int build = 0;
};

// From a version resource's fixed part: major and minor from the file version's most
// significant half, the build from the low word of its least significant half.
FileVersion VersionFromFixedInfo(std::uint32_t file_version_ms, std::uint32_t file_version_ls);

// The installed program is replaced when there is none (no version) or its build is lower
// than the running one's; an equal or higher build is left alone.
bool ProgramNeedsCopy(std::optional<FileVersion> installed, const FileVersion& own);

// A language library is copied when the installed one is missing, or when the one beside
// the program was written later (FILETIME values, as CompareFileTime orders them).
bool LanguageNeedsCopy(bool target_exists, std::uint64_t source_write_time,
                       std::uint64_t target_write_time);

// The Windows folder + "\Brenk".
std::string InstallFolder(std::string_view windows_folder);
// The install folder + "\" + the file name of `module_path` (the name it has on the disc).
std::string InstallPath(std::string_view windows_folder, std::string_view module_path);
// The last component of a path.
std::string_view FileNameOf(std::string_view path);
// The path up to and including its last backslash.
std::string_view FolderOf(std::string_view path);

}  // namespace brenk
