// The drive table and the wizard's drive check against the engine on in-process vdrive
// recorders (the RVKIT_VDRIVES setting: ':' separated, ';' on Windows).
#include <gtest/gtest.h>

#ifdef _WIN32
#include <process.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "drive_table.h"
#include "rvkit.h"
#include "vdrive/media.h"

namespace brenk {
namespace {

namespace fs = std::filesystem;

#ifdef _WIN32
constexpr const char* kSeparator = ";";
long ProcessId() {
    return _getpid();
}
// On Windows a null value deletes the variable, so both versions of this function treat null as
// unset.
void SetSetting(const char* value) {
    SetEnvironmentVariableA("RVKIT_VDRIVES", value);
}
#else
constexpr const char* kSeparator = ":";
long ProcessId() {
    return static_cast<long>(::getpid());
}
void SetSetting(const char* value) {
    // setenv must not be given a null value, so null takes the other branch.
    if (value) {
        ::setenv("RVKIT_VDRIVES", value, 1);
    } else {
        ::unsetenv("RVKIT_VDRIVES");
    }
}
#endif

// Discs are files in a directory named after the process and the test, so parallel runs do not
// meet. A test first creates its discs, then calls Start, which names them in the setting and
// starts the engine; TearDown undoes this in reverse.
class DriveTableOnVdrive : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("brenk-drive-table-" + std::to_string(ProcessId()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        // The engine ends before the disc files under it are deleted, and just when Start got it
        // running.
        if (started_) RvTerminate();
        // The environment belongs to the whole process, so the setting would otherwise reach the
        // next test.
        SetSetting(nullptr);
        fs::remove_all(dir_);
    }

    std::string Blank(const std::string& name, vdrive::MediaKind kind) {
        const std::string path = (dir_ / name).string();
        vdrive::create_disc(path, kind);
        return path;
    }
    // A CD-R holding one session of a small image, closed.
    std::string Closed(const std::string& name) {
        const std::string path = Blank(name, vdrive::MediaKind::CdR);
        const std::string image = (dir_ / (name + ".iso")).string();
        // The image is 300 sectors of 2048 bytes; the temporary stream is closed here, before
        // import_image reads the file.
        std::ofstream(image, std::ios::binary) << std::string(2048 * 300, '\0');
        vdrive::ImportOptions options;
        options.mode = vdrive::ImportMode::Session;
        // Without multisession the disc is closed after the import, which is why the check later
        // finds it not writable.
        options.multisession = false;
        vdrive::import_image(path, image, vdrive::MediaKind::CdR, options);
        return path;
    }
    // The order of the list decides the drive names: the first disc is in D:, the second in E:.
    void Start(const std::vector<std::string>& discs) {
        std::string list;
        for (const auto& d : discs) list += (list.empty() ? "" : kSeparator) + d;
        SetSetting(list.c_str());
        // The setting must be in place before this call. A failed assertion leaves just this
        // helper, not the test, and started_ stays false so that TearDown does not end an engine
        // that did not start.
        ASSERT_EQ(RvInit(RV_TRANSPORT_HELPER, nullptr), 0);
        started_ = true;
    }

    fs::path dir_;
    bool started_ = false;
};

TEST_F(DriveTableOnVdrive, ScanFillsEntriesInScanOrderWithDescriptions) {
    // The path in the middle names no file; that recorder still gets its entry and a handle, as a
    // drive without a disc.
    Start({Blank("a.vd", vdrive::MediaKind::CdR), (dir_ / "missing.vd").string(),
           Blank("c.vd", vdrive::MediaKind::DvdPlusR)});
    DriveTable table;
    const int status = table.Scan();
    // A changed layout is accepted as well as plain success, since the entries are filled in both
    // cases.
    EXPECT_TRUE(status == RV_OK || status == RV_LAYOUT_CHANGED) << status;
    const char* names[] = {"D:", "E:", "F:"};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(table[i].device, names[i]);
        EXPECT_NE(table[i].handle, 0) << i;
        EXPECT_TRUE(table[i].IsRecorder()) << i;
        EXPECT_EQ(table[i].display_name, "Brenk VDRIVE RW");
        EXPECT_EQ(table[i].disc.state, 0) << "disc fields are read only by the check";
    }
    // The entry after the last drive has an empty name and the handle 0, which marks it as unused.
    EXPECT_TRUE(table[3].device.empty());
    EXPECT_EQ(table[3].handle, 0);
    EXPECT_EQ(table.Find("E:"), 1u);
    EXPECT_EQ(table.Find("G:"), std::nullopt);
    EXPECT_EQ(table.FirstWithHandle(), 0u);
    EXPECT_EQ(DriveLine(table[0]), "(D:) Brenk VDRIVE RW");
}

TEST_F(DriveTableOnVdrive, BlankCdRIsUsable) {
    Start({Blank("blank.vd", vdrive::MediaKind::CdR)});
    DriveTable table;
    table.Scan();
    // The check looks the drive up by name and reads the disc into the table's own entry, so the
    // fields are examined there afterwards.
    const DriveCheckResult r = CheckWizardDrive(&table, "D:");
    EXPECT_EQ(r.check, DriveCheck::kUsable);
    ASSERT_EQ(r.index, 0u);
    const DiscFields& d = table[0].disc;
    EXPECT_EQ(d.state, 1);
    EXPECT_EQ(d.media_kind, RV_MEDIA_CD_R);
    EXPECT_EQ(d.blank, 1);
    EXPECT_EQ(d.writable, 1);
    EXPECT_GT(d.free_blocks, 300000);
    EXPECT_EQ(d.track_count, 1);
    EXPECT_EQ(d.next_writable, 0);
    // The CD-R reports no capacity of its own; the size has to come from free_blocks +
    // next_writable.
    EXPECT_EQ(d.capacity, -1);
}

TEST_F(DriveTableOnVdrive, RewritableDiscReportsItsCapacity) {
    Start({Blank("rw.vd", vdrive::MediaKind::CdRw)});
    DriveTable table;
    table.Scan();
    EXPECT_EQ(CheckWizardDrive(&table, "D:").check, DriveCheck::kUsable);
    EXPECT_GT(table[0].disc.capacity, 300000);
}

TEST_F(DriveTableOnVdrive, EmptyDriveIsNotReadyAndKeepsTheOtherFields) {
    Start({(dir_ / "none.vd").string()});
    DriveTable table;
    table.Scan();
    const int status = table.ReadDiscInfo(0);
    EXPECT_NE(status, 0);
    // Sense key 2 is NOT READY in SCSI, here because the drive holds no disc.
    EXPECT_EQ(RV_SENSE_KEY(status), 2u);
    const DiscFields& d = table[0].disc;
    // After a failed read state holds the status itself in place of the 1 of a successful one, and
    // the remaining fields keep the zeroes of a fresh table, capacity included.
    EXPECT_EQ(d.state, status);
    EXPECT_EQ(d.media_kind, 0);
    EXPECT_EQ(d.writable, 0);
    EXPECT_EQ(d.free_blocks, 0);
    EXPECT_EQ(d.track_count, 0);
    EXPECT_EQ(d.capacity, 0);
    EXPECT_EQ(CheckWizardDrive(&table, "D:").check, DriveCheck::kNotReady);
}

TEST_F(DriveTableOnVdrive, ClosedDiscIsRefusedAsNotValid) {
    Start({Closed("closed.vd"), Blank("open.vd", vdrive::MediaKind::DvdR)});
    DriveTable table;
    table.Scan();
    EXPECT_EQ(CheckWizardDrive(&table, "D:").check, DriveCheck::kInvalidDisc);
    // State 1 shows that the disc was read; it is refused because it is not writable, unlike an
    // empty drive, whose read fails.
    EXPECT_EQ(table[0].disc.state, 1);
    EXPECT_EQ(table[0].disc.writable, 0);
    EXPECT_EQ(table[0].disc.blank, 0);
    EXPECT_EQ(CheckWizardDrive(&table, "E:").check, DriveCheck::kUsable);
    EXPECT_EQ(table[1].disc.media_kind, RV_MEDIA_DVD_R);
}

TEST_F(DriveTableOnVdrive, UnknownDriveAndNonRecorderAreRefusedBeforeTheDiscIsRead) {
    // A DVD-ROM reader holding a CD-R.
    Start({"dvd-rom=" + Blank("a.vd", vdrive::MediaKind::CdR)});
    DriveTable table;
    table.Scan();
    EXPECT_EQ(CheckWizardDrive(&table, "E:").check, DriveCheck::kNotFound);
    // The empty name must not match one of the unused entries, whose device is empty too.
    EXPECT_EQ(CheckWizardDrive(&table, "").check, DriveCheck::kNotFound);
    EXPECT_EQ(table[0].display_name, "Brenk VDRIVE DVD-ROM");
    EXPECT_FALSE(table[0].IsRecorder());
    const DriveCheckResult r = CheckWizardDrive(&table, "D:");
    EXPECT_EQ(r.check, DriveCheck::kNotRecorder);
    // The index is filled in although the drive is refused, so the caller can tell which drive was
    // meant.
    EXPECT_EQ(r.index, 0u);
    // State is still 0: the kind of drive is judged before its disc is read.
    EXPECT_EQ(table[0].disc.state, 0);
}

// Runs without the fixture and without an engine, on a table that was not scanned.
TEST(DriveTable, NoDrivesMeansNoFirstDrive) {
    DriveTable table;
    EXPECT_EQ(table.FirstWithHandle(), std::nullopt);
    // "/D" alone with no drives looks for the empty name and does not find it.
    EXPECT_EQ(CheckWizardDrive(&table, "").check, DriveCheck::kNotFound);
}

}  // namespace
}  // namespace brenk
