// The engine's in-process helper driver over the vdrive recorders that the RVKIT_VDRIVES
// setting names (':' separated; ';' on Windows).
#include <cstdlib>

#ifdef _WIN32
#include <windows.h>
#endif

#include "vdrive_unit.h"

namespace rv::test {
namespace {

#ifdef _WIN32
constexpr const char* kSeparator = ";";
void SetSetting(const char* value) {
    SetEnvironmentVariableA("RVKIT_VDRIVES", value);
}
#else
constexpr const char* kSeparator = ":";
void SetSetting(const char* value) {
    if (value) {
        ::setenv("RVKIT_VDRIVES", value, 1);
    } else {
        ::unsetenv("RVKIT_VDRIVES");
    }
}
#endif

class HelperSetting : public DeviceOnVdrive {
  protected:
    void TearDown() override {
        DeviceOnVdrive::TearDown();
        SetSetting(nullptr);
    }
};

TEST_F(HelperSetting, HelperDriverServesTheDiscsOfTheSetting) {
    const std::string list = Disc("a.disc", vdrive::MediaKind::CdR) + kSeparator +
                             (dir_ / "missing.disc").string() + kSeparator +
                             "dvd-rom=" + Disc("b.disc", vdrive::MediaKind::DvdPlusRw);
    SetSetting(list.c_str());
    ASSERT_EQ(RvInit(RV_TRANSPORT_HELPER, nullptr), 0);
    int count = 0;
    char names[23 * 8 + 1] = {};
    EXPECT_EQ(RvScanDrives(&count, names), 1);
    EXPECT_EQ(Names(names), (std::vector<std::string>{"D:", "E:", "F:"}));
    int d = 0, e = 0;
    ASSERT_EQ(RvGetDriveHandle("D:", &d), 0);
    ASSERT_EQ(RvGetDriveHandle("E:", &e), 0);
    int mask = 0;
    char display[64] = {};
    ASSERT_EQ(RvDriveDescr(d, nullptr, nullptr, nullptr, nullptr, &mask, nullptr, nullptr, nullptr,
                           nullptr, nullptr, nullptr, display, nullptr),
              0);
    EXPECT_EQ(mask & 0x7, 0x7) << std::hex << mask;
    EXPECT_STREQ(display, "Brenk VDRIVE RW");
    // "dvd-rom=" makes that drive a reader: it reads CDs and DVDs and records nothing.
    int f = 0;
    ASSERT_EQ(RvGetDriveHandle("F:", &f), 0);
    ASSERT_EQ(RvDriveDescr(f, nullptr, nullptr, nullptr, nullptr, &mask, nullptr, nullptr, nullptr,
                           nullptr, nullptr, nullptr, display, nullptr),
              0);
    EXPECT_EQ(mask, RV_MEDIA_CD_ROM | RV_MEDIA_DVD_ROM) << std::hex << mask;
    EXPECT_STREQ(display, "Brenk VDRIVE DVD-ROM");
    // The recorder whose disc file is missing has an empty tray.
    const int empty = RvGetReadyStatus(e);
    EXPECT_EQ(RV_SENSE_KEY(empty), 2u);
    EXPECT_EQ(RV_ASC(empty), 0x3Au);
    EXPECT_EQ(RV_OPCODE(empty), 0x00u);
    EXPECT_EQ(RvGetReadyStatus(d), 0);
    // The engine serves these recorders itself: the waits need not let them settle.
    EXPECT_EQ(LookupDrive(d)->in_process, 1);
    EXPECT_EQ(LookupDrive(e)->in_process, 1);
}

TEST_F(HelperSetting, HelperDriverWithoutDiscsDoesNotOpen) {
    SetSetting(nullptr);
    EXPECT_EQ(RvInit(RV_TRANSPORT_HELPER, nullptr), 21);
    SetSetting((std::string(kSeparator) + kSeparator).c_str());
    EXPECT_EQ(RvInit(RV_TRANSPORT_HELPER, nullptr), 21);
}

}  // namespace
}  // namespace rv::test
