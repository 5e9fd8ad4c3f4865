// The ASPI route: SRBs, completion status, abort on time-out, adapters and targets.
#include <cstring>

#include "device/scsi_status.h"
#include "device_test_support.h"

namespace rv::test {
namespace {

class TransportAspi : public DeviceTest {
  protected:
    void StartAspi(std::vector<FakeAspi::Adapter> adapters, int os_code = 1099,
                   std::vector<FakeNames::Letter> letters = {}) {
        auto aspi = std::make_unique<FakeAspi>();
        aspi->adapters = std::move(adapters);
        aspi_ = aspi.get();
        auto names = std::make_unique<FakeNames>();
        names->letters = std::move(letters);
        ASSERT_EQ(
            Start(RV_TRANSPORT_ASPI,
                  std::make_unique<AspiRoute>(std::move(aspi), std::move(names), os_code), os_code),
            0);
    }
    std::vector<std::string> ScanNames() {
        char names[23 * 8 + 1] = {};
        const int s = RvScanDrives(nullptr, names);
        EXPECT_TRUE(s == 0 || s == 1);
        return Names(names);
    }
    ScriptedUnit unit_;
    FakeAspi* aspi_ = nullptr;
};

TEST_F(TransportAspi, AdaptersAndTargetsAreCandidates) {
    ScriptedUnit disk;
    disk.device_type = 0;
    ScriptedUnit far_target;
    FakeAspi::Adapter a0{true, {{&unit_, 0, 1, 0}, {&disk, 0, 2, 0}}};
    FakeAspi::Adapter a1{false, {{&unit_, 1, 0, 0}}};
    FakeAspi::Adapter a2{true, {{&unit_, 2, 6, 0}, {&far_target, 2, 7, 0}}};
    StartAspi({a0, a1, a2});
    EXPECT_EQ(ScanNames(), (std::vector<std::string>{"h0t1", "h2t6"}));
    EXPECT_TRUE(far_target.log.empty()) << "targets 0 to 6 only";
}

TEST_F(TransportAspi, LettersReplaceAddressesFromWindows2000On) {
    for (int os_code : {1099, 2000}) {
        Stop();
        FakeAspi::Adapter a0{true, {{&unit_, 0, 1, 0}, {&unit_, 0, 3, 0}}};
        StartAspi({a0}, os_code, {{0, 1, "", "", "R:"}});
        EXPECT_EQ(ScanNames(), (os_code >= 2000 ? std::vector<std::string>{"R:", "h0t3"}
                                                : std::vector<std::string>{"h0t1", "h0t3"}))
            << os_code;
    }
}

TEST_F(TransportAspi, SrbCarriesTheCommand) {
    StartAspi({{true, {{&unit_, 0, 1, 0}}}});
    ScanNames();
    struct Case {
        int dir;
        uint8_t flags;
    } cases[] = {{kDataIn, 0x48}, {kDataOut, 0x50}, {kNoData, 0x40}};
    for (const Case& c : cases) {
        aspi_->commands.clear();
        uint8_t buf[12] = {};
        const uint8_t cdb[10] = {0x5C, 0, 0, 0, 0, 0, 0, 0, 12, 0};
        ASSERT_EQ(Code(ExecuteCommand("h0t1", cdb, 10, c.dir, c.dir == kNoData ? nullptr : buf,
                                      c.dir == kNoData ? 0 : 12, 10)),
                  0);
        ASSERT_EQ(aspi_->commands.size(), 1u);
        const os::SrbExecScsiCmd& srb = aspi_->commands[0];
        EXPECT_EQ(srb.header.command, 2);
        EXPECT_EQ(srb.header.flags, c.flags);
        EXPECT_EQ(srb.target, 1);
        EXPECT_EQ(srb.sense_length, 24);
        EXPECT_EQ(srb.cdb_length, 10);
        EXPECT_EQ(std::memcmp(srb.cdb, cdb, 10), 0);
        const void* post_proc = srb.post_proc;  // packed field: copy, do not bind
        EXPECT_NE(post_proc, nullptr) << "event notification";
    }
}

TEST_F(TransportAspi, OnlyStatusOneIsSuccess) {
    StartAspi({{true, {{&unit_, 0, 1, 0}}}});
    ScanNames();
    const uint8_t tur[6] = {};
    unit_.Queue(0x00, Answer::Check(2, 0x3A, 0x00));
    EXPECT_EQ(static_cast<unsigned>(Code(ExecuteCommand("h0t1", tur, 6, kNoData, nullptr, 0, 15))),
              0x823A0000u);
    unit_.Queue(0x00, Answer::NoSense());
    EXPECT_EQ(static_cast<unsigned>(Code(ExecuteCommand("h0t1", tur, 6, kNoData, nullptr, 0, 15))),
              0x80000000u);
    aspi_->error_status = 0x82;  // SS_NO_DEVICE
    unit_.Queue(0x00, Answer::NoSense());
    EXPECT_EQ(static_cast<unsigned>(Code(ExecuteCommand("h0t1", tur, 6, kNoData, nullptr, 0, 15))),
              0x80000000u);
    EXPECT_EQ(Code(ExecuteCommand("h0t1", tur, 6, kNoData, nullptr, 0, 15)), 0);
}

TEST_F(TransportAspi, ATimedOutCommandIsAborted) {
    StartAspi({{true, {{&unit_, 0, 1, 0}}}});
    ScanNames();
    const uint8_t read10[10] = {0x28};
    uint8_t buf[2048];
    unit_.Queue(0x28, Answer::TimedOut());
    // A zero time-out keeps the test quick: the wait ends at once.
    EXPECT_EQ(
        static_cast<unsigned>(Code(ExecuteCommand("h0t1", read10, 10, kDataIn, buf, 2048, 0))),
        0x8D000028u);
    EXPECT_EQ(aspi_->aborted.size(), 1u);
}

TEST_F(TransportAspi, ExclusiveAccessChangesNothing) {
    StartAspi({{true, {{&unit_, 0, 1, 0}}}});
    ScanNames();
    aspi_->commands.clear();
    EXPECT_EQ(Code(ExclusiveAccess("h0t1", 1)), 0);
    EXPECT_EQ(Code(ExclusiveAccess("h0t1", 2)), 0);
    EXPECT_TRUE(aspi_->commands.empty());
}

}  // namespace
}  // namespace rv::test
