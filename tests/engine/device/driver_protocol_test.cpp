// The drivers' protocol: the request block, completion codes, sense, retries and waits
// of the NT driver, the 9x driver and the helper driver.
#include <cstring>

#include "device/scsi_status.h"
#include "device_test_support.h"

namespace rv::test {
namespace {

// TEST UNIT READY, a command without data, so a test can look at statuses and sends alone.
constexpr uint8_t kTur[6] = {0x00, 0, 0, 0, 0, 0};
// READ(10) of one block at address 16: bytes 2 to 5 hold the address and bytes 7 and 8 the count,
// both high byte first.
constexpr uint8_t kRead10[10] = {0x28, 0, 0, 0, 0, 16, 0, 0, 1, 0};

// Runs each test against the three drivers with one unit at host 2, target 3, known as "E:". The
// host and target differ from each other and from 0, so that swapped or missing address bytes show
// up.
class DriverProtocol : public DeviceTest, public ::testing::WithParamInterface<DriverKind> {
  protected:
    void SetUp() override {
        DeviceTest::SetUp();
        FakeDevice d;
        d.unit = &unit_;
        d.host = 2, d.target = 3, d.lun = 0;
        d.letter = 'E';
        d.bus = "IDE";
        d.driver_key = "{4D36E965-E325-11CE-BFC1-08002BE10318}\\0001";
        auto names = std::make_unique<FakeNames>();
        // The NT driver's list has no drive letters, so "E:" has to come from this entry, which
        // matches the device by bus and driver key.
        names->letters.push_back({2, 3, "IDE", d.driver_key, "E:"});
        device_ = StartDriver(GetParam(), {d}, std::move(names));
        // ExecuteCommand finds "E:" in the table that this scan fills. The status is 1 and not 0
        // because the first scan after a start reports a changed layout.
        ASSERT_EQ(RvScanDrives(nullptr, nullptr), 1);
        codes_ = CodesOf(GetParam());
        // Drops the traffic of the scan, so that the tests can count from zero.
        device_->calls.clear();
        unit_.log.clear();
    }

    int Send(const uint8_t* cdb, int length, int dir, void* buf, uint32_t len, uint32_t t) {
        return Code(ExecuteCommand("E:", cdb, length, dir, buf, len, t));
    }
    bool Nt() const { return GetParam() == DriverKind::Nt; }
    bool OwnDriver() const { return GetParam() != DriverKind::Helper; }

    ScriptedUnit unit_;
    FakeDriverDevice* device_ = nullptr;
    DriverCodes codes_{};
};

TEST_P(DriverProtocol, RequestBlockCarriesAddressTimeOutBlockAndData) {
    uint8_t inquiry[40] = {};
    const uint8_t cdb[6] = {0x12, 0, 0, 0, 0x24, 0};
    ASSERT_EQ(Send(cdb, 6, kDataIn, inquiry, sizeof inquiry, 3), 0);
    ASSERT_EQ(device_->calls.size(), 1u);
    const ControlCall& c = device_->calls[0];
    EXPECT_EQ(c.code, codes_.execute);
    // The block is 3 address bytes, the time-out at 3, the CDB length at 7, the CDB at 8, the
    // direction at 24, the data length at 25, the buffer address at 29, the completion at 33 and
    // 32 sense bytes from 37, which ends at 69.
    ASSERT_EQ(c.input.size(), 69u);
    EXPECT_EQ(c.input[0], 2);
    EXPECT_EQ(c.input[1], 3);
    EXPECT_EQ(c.input[2], 0);
    EXPECT_EQ(c.input[3] | c.input[4] << 8 | c.input[5] << 16, 3000) << "milliseconds";
    EXPECT_EQ(c.input[7], 6);
    EXPECT_EQ(0, std::memcmp(&c.input[8], cdb, 6));
    EXPECT_EQ(c.input[24], 1) << "data in";
    EXPECT_EQ(c.input[25], 40);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(inquiry + 8), 5), "BRENK") << "data arrived";
}

// A length of 0 forces direction 0 even for kDataIn. With a length, in is 1, out is 0 and kNoData
// is 2, so a 0 alone does not tell "out" from "nothing to move".
TEST_P(DriverProtocol, DirectionIsZeroWheneverThereIsNoData) {
    struct Case {
        int dir;
        uint32_t length;
        uint8_t block_dir;
    } cases[] = {
        {kDataIn, 8, 1}, {kDataOut, 8, 0}, {kNoData, 0, 0}, {kDataIn, 0, 0}, {kNoData, 8, 2}};
    for (const Case& c : cases) {
        uint8_t buf[8] = {};
        device_->calls.clear();
        Send(kTur, 6, c.dir, buf, c.length, 15);
        ASSERT_EQ(device_->calls.size(), 1u);
        EXPECT_EQ(device_->calls[0].input[24], c.block_dir) << c.dir << "/" << c.length;
    }
}

// Sense is packed as 0x80 | key, ASC, ASCQ and opcode: key 3, 11/05 on READ(10) gives 0x83110528.
// A time-out has no sense and gives 0x8D with the opcode in the low byte.
TEST_P(DriverProtocol, CompletionsBecomeStatuses) {
    struct Case {
        Answer answer;
        const uint8_t* cdb;
        unsigned expected;
    } cases[] = {
        {Answer::Check(2, 0x3A, 0x00), kTur, 0x823A0000u},
        {Answer::Check(6, 0x28, 0x00), kTur, 0x86280000u},
        {Answer::TimedOut(), kRead10, 0x8D000028u},
        {Answer::Check(3, 0x11, 0x05), kRead10, 0x83110528u},
    };
    for (const Case& c : cases) {
        unit_.Queue(c.cdb[0], c.answer);
        uint8_t buf[2048];
        const bool read = c.cdb[0] == 0x28;
        const int s = Send(c.cdb, read ? 10 : 6, read ? kDataIn : kNoData, read ? buf : nullptr,
                           read ? 2048 : 0, 15);
        EXPECT_EQ(static_cast<unsigned>(s), c.expected);
    }
}

// With one queued failure the second send succeeds, so the own drivers return 0 after 2 sends;
// with two, the retry fails too and 0x8C000000 remains. The helper driver sends once in both
// cases.
TEST_P(DriverProtocol, OwnDriversRetryAFailureWithoutSenseOnce) {
    struct Case {
        int failures;
        unsigned expected_own, expected_helper;
        size_t sends_own, sends_helper;
    } cases[] = {
        {1, 0, 0x8C000000u, 2, 1},
        {2, 0x8C000000u, 0x8C000000u, 2, 1},
    };
    for (const Case& c : cases) {
        // The helper driver uses up just one of two queued failures, so a leftover could otherwise
        // reach a later row.
        unit_.queued.clear();
        for (int i = 0; i < c.failures; ++i) unit_.Queue(0x00, Answer::NoSense());
        device_->calls.clear();
        const int s = Send(kTur, 6, kNoData, nullptr, 0, 15);
        EXPECT_EQ(static_cast<unsigned>(s), OwnDriver() ? c.expected_own : c.expected_helper)
            << c.failures;
        EXPECT_EQ(device_->CallsOf(codes_.execute), OwnDriver() ? c.sends_own : c.sends_helper);
    }
}

TEST_P(DriverProtocol, RequestsThatAreNotSentOrNeverComplete) {
    // Here the control call itself fails and no completion comes back, unlike a command that the
    // unit answers with an error. That is why the own drivers do not retry it.
    device_->execute_result = os::ControlResult::Failed;
    EXPECT_EQ(static_cast<unsigned>(Send(kRead10, 10, kNoData, nullptr, 0, 20)),
              Nt() ? 0x8C000028u : 21u);
    EXPECT_EQ(device_->calls.size(), 1u) << "a request not sent is not retried";

    device_->execute_result = os::ControlResult::TimedOut;
    device_->calls.clear();
    EXPECT_EQ(static_cast<unsigned>(Send(kRead10, 10, kNoData, nullptr, 0, 20)), 0x8D000028u);
    ASSERT_EQ(device_->calls.size(), 1u);
    // The NT driver waits the command's own time-out and 5 s; the others wait for ever.
    EXPECT_EQ(device_->calls[0].wait_ms, Nt() ? 25000u : os::kInfinite);
}

TEST_P(DriverProtocol, ExclusiveAccessSendsTheDriversCodesAndAddress) {
    ASSERT_EQ(Code(ExclusiveAccess("E:", 1)), 0);
    ASSERT_EQ(Code(ExclusiveAccess("E:", 2)), 0);
    ASSERT_EQ(device_->calls.size(), 2u);
    EXPECT_EQ(device_->calls[0].code, codes_.exclusive_on);
    EXPECT_EQ(device_->calls[1].code, codes_.exclusive_off);
    // The sizes and the address offset equal those of an entry in the driver's own device list: 3
    // bytes, 5 bytes, or 40 bytes with the host at offset 3.
    const size_t size = GetParam() == DriverKind::Nt ? 3 : GetParam() == DriverKind::Win9x ? 5 : 40;
    const size_t at = GetParam() == DriverKind::Helper ? 3 : 0;
    for (const ControlCall& c : device_->calls) {
        ASSERT_EQ(c.input.size(), size);
        EXPECT_EQ(c.input[at], 2);
        EXPECT_EQ(c.input[at + 1], 3);
        EXPECT_EQ(c.wait_ms, 2000u);
    }
    device_->other_result = os::ControlResult::TimedOut;
    EXPECT_EQ(Code(ExclusiveAccess("E:", 1)), 21) << "pending beyond 2 s";
    device_->other_result = os::ControlResult::Failed;
    EXPECT_EQ(Code(ExclusiveAccess("E:", 2)), 21);
}

TEST_P(DriverProtocol, AListThatCannotBeReadFailsTheScanAndClearsTheTable) {
    device_->other_result = os::ControlResult::TimedOut;
    int count = -7;
    EXPECT_EQ(RvScanDrives(&count, nullptr), 21);
    EXPECT_EQ(count, -7) << "outputs untouched";
    // 24 means that the name is not in the table: the "E:" found by the scan in SetUp is gone
    // after the failed one.
    EXPECT_EQ(Send(kTur, 6, kNoData, nullptr, 0, 15), 24);
}

INSTANTIATE_TEST_SUITE_P(Drivers, DriverProtocol,
                         ::testing::Values(DriverKind::Nt, DriverKind::Win9x, DriverKind::Helper),
                         [](const auto& p) { return std::string(NameOf(p.param)); });

}  // namespace
}  // namespace rv::test
