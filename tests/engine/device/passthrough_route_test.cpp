// The SCSI pass-through route: drives opened twice, the aligned bounce buffer, statuses,
// and exclusive use by reopening.
#include <cstring>

#include "device/scsi_status.h"
#include "device_test_support.h"

namespace rv::test {
namespace {

class TransportPassThrough : public DeviceTest {
  protected:
    void StartPort(std::vector<FakePort::Drive> drives) {
        auto port = std::make_unique<FakePort>();
        port->drives = std::move(drives);
        port_ = port.get();
        ASSERT_EQ(
            Start(RV_TRANSPORT_PASS_THROUGH, std::make_unique<PassThroughRoute>(std::move(port))),
            0);
        ASSERT_EQ(RvScanDrives(nullptr, nullptr), 1);
    }
    ScriptedUnit unit_;
    FakePort* port_ = nullptr;
};

TEST_F(TransportPassThrough, DataTravelsThroughAnAlignedBuffer) {
    for (uint32_t mask : {0u, 1u, 3u, 511u}) {
        Stop();
        StartPort({{"E:", &unit_, mask}});
        port_->data_addresses.clear();
        uint8_t inquiry[41];
        const uint8_t cdb[6] = {0x12, 0, 0, 0, 0x24, 0};
        // An odd caller address: the route copies into its own aligned buffer.
        ASSERT_EQ(Code(ExecuteCommand("E:", cdb, 6, kDataIn, inquiry + 1, 40, 3)), 0);
        EXPECT_EQ(std::memcmp(inquiry + 9, "BRENK", 5), 0) << "copied back";
        ASSERT_EQ(port_->data_addresses.size(), 1u);
        EXPECT_EQ(port_->data_addresses[0] & mask, 0u) << mask;
    }
}

TEST_F(TransportPassThrough, CommandsWithoutDataPassNoBuffer) {
    StartPort({{"E:", &unit_}});
    port_->data_addresses.clear();
    const uint8_t tur[6] = {};
    ASSERT_EQ(Code(ExecuteCommand("E:", tur, 6, kNoData, nullptr, 0, 15)), 0);
    EXPECT_EQ(port_->data_addresses, std::vector<uintptr_t>{0});
}

TEST_F(TransportPassThrough, DataOutIsCopiedIn) {
    uint8_t page[12] = {0, 10, 0, 0, 0, 0, 0, 0, 0x05, 2, 0x41, 0};
    const uint8_t cdb[10] = {0x55, 0x10, 0, 0, 0, 0, 0, 0, 12, 0};
    struct Capture : ScriptedUnit {
        std::vector<uint8_t> got;
        Answer Run(const uint8_t* cdb, size_t n, Dir dir, uint8_t* buf, uint32_t length,
                   uint32_t t) override {
            if (dir == Dir::Out) got.assign(buf, buf + length);
            return ScriptedUnit::Run(cdb, n, dir, buf, length, t);
        }
    } capture;
    StartPort({{"E:", &capture, 3}});
    ASSERT_EQ(Code(ExecuteCommand("E:", cdb, 10, kDataOut, page + 0, 12, 10)), 0);
    EXPECT_EQ(capture.got, std::vector<uint8_t>(page, page + 12));
}

TEST_F(TransportPassThrough, StatusesOfTheRequest) {
    StartPort({{"E:", &unit_}});
    const uint8_t read10[10] = {0x28};
    uint8_t buf[2048];
    unit_.Queue(0x28, Answer::Check(3, 0x11, 0x00));
    EXPECT_EQ(static_cast<unsigned>(Code(ExecuteCommand("E:", read10, 10, kDataIn, buf, 2048, 30))),
              0x83110028u);
    unit_.Queue(0x28, Answer::NoSense());
    EXPECT_EQ(static_cast<unsigned>(Code(ExecuteCommand("E:", read10, 10, kDataIn, buf, 2048, 30))),
              0x80000028u)
        << "non-GOOD without sense";
    unit_.Queue(0x28, Answer::TimedOut());
    EXPECT_EQ(static_cast<unsigned>(Code(ExecuteCommand("E:", read10, 10, kDataIn, buf, 2048, 30))),
              0x8D000028u);
    port_->send_fails = true;
    EXPECT_EQ(static_cast<unsigned>(Code(ExecuteCommand("E:", read10, 10, kDataIn, buf, 2048, 30))),
              0x8D000028u);
    EXPECT_EQ(unit_.log.back().timeout_s, 30u);
}

TEST_F(TransportPassThrough, ExclusiveUseReopensTheDrive) {
    StartPort({{"E:", &unit_}});
    const auto before = port_->open_handles;
    ASSERT_EQ(before.size(), 2u);
    ASSERT_EQ(Code(ExclusiveAccess("E:", 1)), 0);
    ASSERT_EQ(Code(ExclusiveAccess("E:", 2)), 0);
    ASSERT_EQ(port_->mcn_calls.size(), 2u);
    EXPECT_EQ(port_->mcn_calls[0], std::make_pair(before[0], true)) << "attribute handle";
    EXPECT_EQ(port_->mcn_calls[1], std::make_pair(before[0], false));
    EXPECT_EQ(port_->open_handles.size(), 2u) << "the old command handle was closed";
    const uint8_t tur[6] = {};
    EXPECT_EQ(Code(ExecuteCommand("E:", tur, 6, kNoData, nullptr, 0, 15)), 0)
        << "on the new handle";

    port_->mcn_fails = true;
    EXPECT_EQ(Code(ExclusiveAccess("E:", 1)), 21);
    port_->mcn_fails = false;
    port_->reopen_fails = true;
    EXPECT_EQ(Code(ExclusiveAccess("E:", 2)), 21);
    EXPECT_EQ(Code(ExecuteCommand("E:", tur, 6, kNoData, nullptr, 0, 15)), 21)
        << "no command handle";
    EXPECT_EQ(Code(ExclusiveAccess("E:", 1)), 21);
}

TEST_F(TransportPassThrough, EnumerationKeepsOnlyCdDvdDevicesAndClosesTheOthers) {
    ScriptedUnit disk;
    disk.device_type = 0;
    StartPort({{"F:", &unit_}, {"E:", &disk}, {"G:", &unit_, 0, false}});
    EXPECT_EQ(port_->open_handles.size(), 2u) << "the disk's handles are closed";
    char names[23 * 8 + 1] = {};
    int count = 0;
    EXPECT_EQ(RvScanDrives(&count, names), 0);
    EXPECT_EQ(Names(names), std::vector<std::string>{"F:"});
    EXPECT_EQ(port_->open_handles.size(), 2u) << "a new scan closes the old handles first";
}

}  // namespace
}  // namespace rv::test
