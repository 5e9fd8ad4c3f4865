// The engine against vdrive recorders: drive models (vdrive settings) behind the fake
// drivers.
#include "device/drive_control.h"
#include "device/scsi_status.h"
#include "vdrive_unit.h"

namespace rv::test {
namespace {

TEST_F(DeviceOnVdrive, DescriptionsOfDriveModels) {
    struct Case {
        const char* vendor;
        bool get_configuration;
        const char* display;
        int min_mask;
    } cases[] = {
        {"PIONEER", true, "Pioneer VDRIVE RW", 0x07C7},
        {"BRENK", false, "Brenk VDRIVE RW", 0x0001},
    };
    for (const Case& c : cases) {
        Stop();
        vdrive::DriveSettings s;
        s.vendor = c.vendor;
        s.get_configuration = c.get_configuration;
        const int handle = OpenModel(s);
        int mask = 0, flags = 0, buffer = 0;
        char display[64] = {}, kind[64] = {};
        ASSERT_EQ(RvDriveDescr(handle, nullptr, nullptr, nullptr, nullptr, &mask, &flags, &buffer,
                               nullptr, nullptr, nullptr, nullptr, display, kind),
                  0);
        EXPECT_STREQ(display, c.display);
        EXPECT_EQ(mask & c.min_mask, c.min_mask) << std::hex << mask << " " << kind;
        if (!c.get_configuration) {
            EXPECT_EQ(flags & 0x6, 0x6);
        }
        EXPECT_GT(buffer, 0);
    }
}

TEST_F(DeviceOnVdrive, EjectAndReserveCommandBytes) {
    const int handle = OpenModel({});
    ASSERT_EQ(RvReserve(handle, 5), 0);
    ASSERT_EQ(RvReserve(handle, 2), 0);
    ASSERT_EQ(RvEject(handle, 2), 0);
    EXPECT_TRUE(drive_->tray_open());
    ASSERT_EQ(RvReserve(handle, 8), 0);
    ASSERT_EQ(RvEject(handle, 1), 0);
    const std::vector<std::vector<uint8_t>> expected = {
        {0x1E, 0, 0, 0, 1, 0}, {0x1E, 0, 0, 0, 0, 0}, {0x1B, 0, 0, 0, 2, 0}, {0x1B, 1, 0, 0, 3, 0}};
    EXPECT_EQ(Commands(), expected);
}

TEST_F(DeviceOnVdrive, ALockedTrayStaysShut) {
    const int handle = OpenModel({});
    ASSERT_EQ(RvReserve(handle, 1), 0);
    const int s = RvEject(handle, 2);
    EXPECT_LT(s, 0) << "PREVENT ALLOW MEDIUM REMOVAL holds the tray";
    EXPECT_EQ(RV_OPCODE(s), 0x1Bu);
    EXPECT_FALSE(drive_->tray_open());
}

TEST_F(DeviceOnVdrive, ReadyStatusAfterAMediumChange) {
    const int handle = OpenModel({});
    drive_->load(Disc("other.disc", vdrive::MediaKind::CdRw));
    drive_->clear_log();
    MarkCacheFilled(*LookupDrive(handle));
    EXPECT_EQ(RvGetReadyStatus(handle), 0);
    const std::vector<vdrive::LogEntry> log = drive_->log();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].sense, (vdrive::Sense{6, 0x28, 0}));
    EXPECT_TRUE(log[1].status == vdrive::kStatusGood);
    EXPECT_TRUE(CacheFilled(*LookupDrive(handle)));
}

TEST_F(DeviceOnVdrive, FlushFallsBackWithoutImmed) {
    vdrive::DriveSettings s;
    s.sync_cache_immed = false;
    const int handle = OpenModel(s);
    DriveRecord& record = *LookupDrive(handle);
    EXPECT_EQ(Code(FlushAndWait(record, kMediaCdR, 0)), 0) << "returns without waiting";
    const std::vector<std::vector<uint8_t>> commands = Commands();
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[0][1], 2);
    EXPECT_EQ(commands[1][1], 0);
}

class CountingClock : public WaitClock {
  public:
    uint32_t Seconds() override { return static_cast<uint32_t>(ms / 1000); }
    void Pause(uint32_t pause) override { ms += pause; }
    uint64_t ms = 0;
};

TEST_F(DeviceOnVdrive, AFormattingDriveEndsTheCdWaitAtItsLimit) {
    const int handle = OpenModel({});
    drive_->add_fault(vdrive::Fault::not_ready(0x00, 1, 100000, {0x02, 0x04, 0x07}));
    CountingClock clock;
    EXPECT_EQ(Code(WaitUntilReady(*LookupDrive(handle), WaitLimitFor(kMediaCdR), 0, clock)), 29);
    EXPECT_GT(clock.ms, 180000u);
    EXPECT_LT(clock.ms, 182000u);
}

TEST_F(DeviceOnVdrive, NineXDriverProtocolOverARecorder) {
    vdrive::Drive drive(Disc("x.disc", vdrive::MediaKind::CdR), {});
    RecorderUnit unit(drive);
    StartDriver(DriverKind::Win9x, {{&unit, 1, 0, 0, 'R'}});
    ASSERT_EQ(RvScanDrives(nullptr, nullptr), 1);
    int handle = 0;
    ASSERT_EQ(RvGetDriveHandle("R:", &handle), 0);
    drive.add_fault(vdrive::Fault::timeout_at(0x00, 1));
    EXPECT_EQ(static_cast<unsigned>(RvGetReadyStatus(handle)), 0x8D000000u);
}

}  // namespace
}  // namespace rv::test
