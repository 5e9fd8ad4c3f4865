// The command library over a resolved device: a refusal's result carries the drive's
// sense bytes, a sense condition matches only such a refusal, and a device resolved once
// keeps reaching its own drive when a later scan moves the table's entries.
#include <cstring>

#include "device/execute.h"
#include "device/mmc_commands.h"
#include "device/scsi_status.h"
#include "device_test_support.h"

namespace rv::test {
namespace {

using CommandLibrary = DeviceTest;

Device Resolved(const char* name) {
    Device device{};
    EXPECT_EQ(ResolveDevice(name, &device), Status::kOk) << name;
    return device;
}

TEST_F(CommandLibrary, ARefusalCarriesTheSenseBytesItsStatusIsPackedFrom) {
    ScriptedUnit unit;
    StartHelper({{'E', &unit}});
    const Device e = Resolved("E:");

    unit.Queue(0x00, Answer::Check(2, 0x3A, 0x01));
    const CommandResult refused = mmc::TestUnitReady(e);
    EXPECT_EQ(refused.status, SenseStatus(2, 0x3A, 0x01, 0x00));
    EXPECT_EQ(Code(refused), static_cast<int>(0x823A0100u)) << "the short form";
    ASSERT_GE(refused.sense_length, 14);
    EXPECT_EQ(refused.sense[0], 0x70);
    EXPECT_EQ(refused.sense[2], 2);
    EXPECT_EQ(refused.sense[12], 0x3A);
    EXPECT_EQ(refused.sense[13], 0x01);

    unit.Queue(0x00, Answer::TimedOut());
    const CommandResult late = mmc::TestUnitReady(e);
    EXPECT_EQ(late.status, TimeoutStatus(0x00));
    EXPECT_EQ(late.sense_length, 0) << "a time-out brings no sense";

    const CommandResult good = mmc::TestUnitReady(e);
    EXPECT_TRUE(good.ok());
    EXPECT_EQ(good.sense_length, 0);
}

TEST(SenseCondition, MatchesOnlyARefusalWithItsKeyAscAndAscq) {
    const Status no_medium = SenseStatus(kSenseNotReady, 0x3A, 0x01, 0x00);
    EXPECT_TRUE(IsSense(no_medium, kSenseNotReady, 0x3A));
    EXPECT_TRUE(IsSense(no_medium, kSenseNotReady, 0x3A, 0x01));
    EXPECT_FALSE(IsSense(no_medium, kSenseNotReady, 0x3A, 0x02));
    EXPECT_FALSE(IsSense(no_medium, kSenseIllegalRequest, 0x3A));
    EXPECT_FALSE(IsSense(no_medium, kSenseNotReady, 0x04));
    // A named status packs no sense fields (they all read 0): it matches no condition.
    for (const Status s : {Status::kOk, Status::kParameterError, Status::kDriveBusy}) {
        EXPECT_FALSE(IsSense(s, 0, 0)) << Code(s);
        EXPECT_FALSE(IsSense(s, 0, 0, 0)) << Code(s);
    }
}

TEST_F(CommandLibrary, AResolvedDeviceFollowsItsDriveAcrossAScan) {
    ScriptedUnit e_unit, d_unit;
    FakeDriverDevice* driver = StartHelper({{'E', &e_unit}});
    const Device e = Resolved("E:");
    ASSERT_EQ(e.slot, 0);

    // A drive D: appears: sorted by name it takes entry 0 and E: moves to entry 1.
    FakeDevice d;
    d.unit = &d_unit;
    d.letter = 'D';
    d.target = 5;
    driver->devices.push_back(d);
    ASSERT_EQ(RvScanDrives(nullptr, nullptr), 1) << "layout changed";
    ASSERT_EQ(Resolved("D:").slot, 0);
    e_unit.log.clear();
    d_unit.log.clear();

    EXPECT_EQ(mmc::TestUnitReady(e).status, Status::kOk);
    EXPECT_EQ(e_unit.log.size(), 1u) << "the command went to E:";
    EXPECT_TRUE(d_unit.log.empty());

    // The drive is gone after the next scan: its device is not found.
    driver->devices.erase(driver->devices.begin());
    ASSERT_EQ(RvScanDrives(nullptr, nullptr), 1);
    e_unit.log.clear();
    EXPECT_EQ(mmc::TestUnitReady(e).status, Status::kDriveNotFound);
    EXPECT_TRUE(e_unit.log.empty());
}

TEST_F(CommandLibrary, NoTransportIsASequenceError) {
    Device e{};
    std::memcpy(e.name, "E:", 3);
    e.slot = 0;
    EXPECT_EQ(mmc::TestUnitReady(e).status, Status::kSequenceError);
}

}  // namespace
}  // namespace rv::test
