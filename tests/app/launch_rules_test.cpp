/*
 * Checks the decisions made around starting the program: which role a command line selects, which
 * drive it names, which systems and transports are usable, and when files are copied to the
 * install folder. The functions are called with plain values such as paths, codes and version
 * numbers, so no case needs a real drive or installation. LaunchArgument and ParseLaunchParameter
 * must agree, because the text built by the one is read back by the other.
 */
#include "launch_rules.h"

#include <gtest/gtest.h>

namespace brenk {
namespace {

// The whole text must match: a capital /D, alone or followed by one colon or space, a capital
// drive letter and a colon. A and C are refused while D, E and Z pass, and '[' is the character
// right after Z, so it probes the upper bound. Extra blanks or a trailing backslash also refuse
// the text.
TEST(LaunchRules, ParameterGrammar) {
    struct Case {
        const char* text;
        bool accepted;
        // Set for a bare /D, which names no drive and so leaves the drive text empty.
        bool first_drive;
        const char* drive;
    } cases[] = {
        {"/D:E:", true, false, "E:"}, {"/D E:", true, false, "E:"}, {"/D:D:", true, false, "D:"},
        {"/D:Z:", true, false, "Z:"}, {"/D", true, true, ""},       {"/D:C:", false, false, ""},
        {"/D:A:", false, false, ""},  {"/D:E", false, false, ""},   {"/D:E:\\", false, false, ""},
        {"/d:E:", false, false, ""},  {"/D:e:", false, false, ""},  {"/D-E:", false, false, ""},
        {"/D:E;", false, false, ""},  {"/D ", false, false, ""},    {"/D:", false, false, ""},
        {" /D:E:", false, false, ""}, {"/D:E: ", false, false, ""}, {"/DE:", false, false, ""},
        {"-D:E:", false, false, ""},  {"/D:[:", false, false, ""},
    };
    for (const auto& c : cases) {
        const auto p = ParseLaunchParameter(c.text);
        ASSERT_EQ(p.has_value(), c.accepted) << '"' << c.text << '"';
        // A refused text has no value to look into, so its other two columns are not compared.
        if (!p) continue;
        EXPECT_EQ(p->first_drive, c.first_drive) << c.text;
        EXPECT_EQ(p->drive, c.drive) << c.text;
    }
    // What the launcher hands the installed copy is what the wizard accepts.
    const auto round = ParseLaunchParameter(LaunchArgument("F:"));
    // Must stop the test on failure, as the next line dereferences the result.
    ASSERT_TRUE(round);
    EXPECT_EQ(round->drive, "F:");
}

TEST(LaunchRules, RoleFollowsTheCommandLine) {
    EXPECT_EQ(RoleForCommandLine(""), LaunchRole::kLauncher);
    EXPECT_EQ(RoleForCommandLine("/D:E:"), LaunchRole::kWizard);
    // Anything at all is the wizard role, which then refuses what is malformed.
    EXPECT_EQ(RoleForCommandLine("x"), LaunchRole::kWizard);
}

// The letter comes back in upper case, the only case ParseLaunchParameter takes. A network path or
// a text without a colon has no drive to give.
TEST(LaunchRules, LauncherDriveFromItsOwnPath) {
    EXPECT_EQ(LauncherDrive("E:\\BRENK.EXE"), "E:");
    EXPECT_EQ(LauncherDrive("e:\\Brenk.exe"), "E:");
    EXPECT_EQ(LauncherDrive("\\\\server\\share\\Brenk.exe"), std::nullopt);
    EXPECT_EQ(LauncherDrive("E"), std::nullopt);
}

// Support and family are separate answers: Windows 98 SE and Me are supported without being NT,
// and NT 4 is of the NT family but not supported.
TEST(LaunchRules, OperatingSystemsThatRunTheProgram) {
    struct Case {
        int code;
        bool supported;
        bool nt;
    } cases[] = {
        {kOsWindows95, false, false}, {kOsWindows98, false, false}, {kOsWindows98Se, true, false},
        {kOsWindowsMe, true, false},  {kOsWindowsNt4, false, true}, {kOsWindows2000, true, true},
        {kOsWindowsXp, true, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(OsSupported(c.code), c.supported) << c.code;
        EXPECT_EQ(OsIsNtFamily(c.code), c.nt) << c.code;
    }
}

// The system family picks the pair, 11 and 12 for NT or 13 and 14 otherwise, and the alternative
// flag only swaps the order: Windows 98 SE gives 13 then 14, and with the flag 14 then 13.
TEST(LaunchRules, TransportChoiceAndItsOneFallback) {
    struct Case {
        int os;
        bool alternative;
        int first, fallback;
    } cases[] = {
        {kOsWindowsXp, false, 11, 12},   {kOsWindowsXp, true, 12, 11},
        {kOsWindows2000, false, 11, 12}, {kOsWindows98Se, false, 13, 14},
        {kOsWindows98Se, true, 14, 13},  {kOsWindowsMe, false, 13, 14},
    };
    for (const auto& c : cases) {
        const TransportPlan p = ChooseTransports(c.os, c.alternative, false);
        EXPECT_EQ(p.first, c.first) << c.os << ' ' << c.alternative;
        EXPECT_EQ(p.fallback, c.fallback) << c.os << ' ' << c.alternative;
    }
    // Virtual recorders: the helper driver in any Windows, and nothing else.
    for (int os : {kOsWindows98Se, kOsWindowsXp}) {
        // The alternative flag is set here to show that it has no effect for virtual recorders; a
        // fallback of 0 means there is no second transport to try.
        const TransportPlan p = ChooseTransports(os, true, true);
        EXPECT_EQ(p.first, kTransportHelper);
        EXPECT_EQ(p.fallback, 0);
    }
}

TEST(LaunchRules, TransportNamesAndDriverFiles) {
    EXPECT_EQ(TransportDisplayName(11), "RvWDM.sys");
    EXPECT_EQ(TransportDisplayName(12), "SPTI");
    EXPECT_EQ(TransportDisplayName(13), "RvVXD.vxd");
    EXPECT_EQ(TransportDisplayName(14), "WinASPI32");
    EXPECT_EQ(TransportDisplayName(69), "Device Driver");
    EXPECT_TRUE(TransportHasDriverFile(11));
    EXPECT_TRUE(TransportHasDriverFile(13));
    EXPECT_FALSE(TransportHasDriverFile(12));
    EXPECT_FALSE(TransportHasDriverFile(69));
    EXPECT_EQ(DriverFilePath("C:\\WINDOWS\\SYSTEM", 13),
              "C:\\WINDOWS\\SYSTEM\\Iosubsys\\RvVXD.vxd");
    EXPECT_EQ(DriverFilePath("C:\\WINNT\\system32", 11), "C:\\WINNT\\system32\\Drivers\\RvWDM.sys");
    // Transport 12 has no driver file, yet the path returned is that of 11. A path is therefore no
    // sign that a file exists; TransportHasDriverFile answers that.
    EXPECT_EQ(DriverFilePath("C:\\WINNT\\system32", 12), "C:\\WINNT\\system32\\Drivers\\RvWDM.sys");
}

TEST(LaunchRules, VersionFromTheFixedInfo) {
    // Each argument packs two 16-bit numbers: 0x00020001 splits into major 2 and minor 1, and the
    // high word 7 of the second argument is left out of the result.
    const FileVersion v = VersionFromFixedInfo(0x00020001, 0x00070149);
    EXPECT_EQ(v.major, 2);
    EXPECT_EQ(v.minor, 1);
    EXPECT_EQ(v.build, 329);  // the low word only: 0x0149
}

// No installed version means a copy is needed, and an equal build is left alone, so starting the
// same program again does not rewrite it.
TEST(LaunchRules, ProgramCopiedOnlyOverALowerBuild) {
    const FileVersion own{2, 0, 329};
    EXPECT_TRUE(ProgramNeedsCopy(std::nullopt, own));
    EXPECT_TRUE(ProgramNeedsCopy(FileVersion{2, 0, 328}, own));
    EXPECT_FALSE(ProgramNeedsCopy(FileVersion{2, 0, 329}, own));
    EXPECT_FALSE(ProgramNeedsCopy(FileVersion{2, 0, 330}, own));
    // The build alone decides: a higher major with a lower build is still replaced.
    EXPECT_TRUE(ProgramNeedsCopy(FileVersion{3, 0, 1}, own));
}

// The arguments are whether the installed library exists, then the write times of the offered and
// the installed one. Only a strictly later time causes a copy: 101 against 100 does, 100 against
// 100 does not.
TEST(LaunchRules, LanguageLibraryCopiedWhenMissingOrNewer) {
    EXPECT_TRUE(LanguageNeedsCopy(false, 100, 0));
    EXPECT_TRUE(LanguageNeedsCopy(true, 101, 100));
    EXPECT_FALSE(LanguageNeedsCopy(true, 100, 100));
    EXPECT_FALSE(LanguageNeedsCopy(true, 99, 100));
}

// FolderOf keeps the trailing backslash while InstallFolder returns none, which matters when a
// name is appended. InstallPath keeps the spelling of the source's file name.
TEST(LaunchRules, InstallLocation) {
    EXPECT_EQ(InstallFolder("C:\\WINDOWS"), "C:\\WINDOWS\\Brenk");
    EXPECT_EQ(InstallPath("C:\\WINDOWS", "E:\\BRENK.EXE"), "C:\\WINDOWS\\Brenk\\BRENK.EXE");
    EXPECT_EQ(FileNameOf("E:\\KIT\\Brenk.exe"), "Brenk.exe");
    EXPECT_EQ(FolderOf("E:\\KIT\\Brenk.exe"), "E:\\KIT\\");
    EXPECT_EQ(FileNameOf("Brenk.exe"), "Brenk.exe");
}

}  // namespace
}  // namespace brenk
