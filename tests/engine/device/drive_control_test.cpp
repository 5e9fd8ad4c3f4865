// Drive control: readiness, tray, exclusive use, and the waits after long operations.
#include "device/drive_control.h"

#include <string>

#include "device/scsi_status.h"
#include "device_test_support.h"

namespace rv::test {
namespace {

// A clock that moves only when the wait pauses, and notes the pauses among the
// commands the unit saw.
class FakeClock : public WaitClock {
  public:
    explicit FakeClock(const ScriptedUnit& unit) : unit_(unit) {}
    uint32_t Seconds() override { return static_cast<uint32_t>(ms_ / 1000); }
    void Pause(uint32_t ms) override {
        Sync();
        ms_ += ms;
        events_.push_back("pause " + std::to_string(ms));
    }
    // Commands ("op XX") and pauses in the order they happened.
    std::vector<std::string> Merged() {
        Sync();
        return events_;
    }
    uint64_t ms() const { return ms_; }

  private:
    void Sync() {
        for (; seen_ < unit_.log.size(); ++seen_) {
            char op[8];
            std::snprintf(op, sizeof op, "op %02X", unit_.log[seen_].cdb[0]);
            events_.push_back(op);
        }
    }
    const ScriptedUnit& unit_;
    std::vector<std::string> events_;
    size_t seen_ = 0;
    uint64_t ms_ = 0;
};

class DriveControl : public DeviceTest {
  protected:
    void SetUp() override {
        DeviceTest::SetUp();
        device_ = StartHelper({{'E', &unit_}});
        ASSERT_EQ(RvGetDriveHandle("E:", &handle_), 0);
        unit_.log.clear();
        device_->calls.clear();
    }
    DiscDrive& Record() { return *LookupDrive(handle_); }

    ScriptedUnit unit_;
    FakeDriverDevice* device_ = nullptr;
    int handle_ = 0;
};

TEST_F(DriveControl, ReadyStatusRetriesOnceAfterAMediumChange) {
    struct Case {
        std::vector<Answer> answers;
        unsigned status;
        size_t tests;
        bool cache_kept;
    } cases[] = {
        {{}, 0, 1, true},
        {{Answer::Check(6, 0x28, 0x00)}, 0, 2, true},
        {{Answer::Check(6, 0x28, 0x00), Answer::Check(2, 0x3A, 0x00)}, 0x823A0000u, 2, false},
        {{Answer::Check(2, 0x3A, 0x00)}, 0x823A0000u, 1, false},
        {{Answer::Check(6, 0x29, 0x00)}, 0x86290000u, 1, false},
        {{Answer::Check(2, 0x04, 0x01)}, 0x82040100u, 1, false},
    };
    for (const Case& c : cases) {
        unit_.log.clear();
        unit_.queued.clear();
        for (const Answer& a : c.answers) unit_.Queue(0x00, a);
        MarkCacheFilled(Record());
        EXPECT_EQ(static_cast<unsigned>(RvGetReadyStatus(handle_)), c.status);
        EXPECT_EQ(unit_.log.size(), c.tests);
        for (const Seen& s : unit_.log) {
            EXPECT_EQ(s.cdb, (std::vector<uint8_t>{0, 0, 0, 0, 0, 0}));
            EXPECT_EQ(s.timeout_s, 15u);
        }
        EXPECT_EQ(CacheFilled(Record()), c.cache_kept) << std::hex << c.status;
    }
}

TEST_F(DriveControl, BusyDrivesAreLeftAlone) {
    for (int state : {0, 1}) {
        Record().record_state = state;
        EXPECT_EQ(RvGetReadyStatus(handle_), 29);
        EXPECT_EQ(RvEject(handle_, 2), 29);
        EXPECT_EQ(RvReserve(handle_, 2), 0) << "reserve has no busy check";
    }
    Record().record_state = 2;
    EXPECT_EQ(RvEject(handle_, 2), 0);
    EXPECT_EQ(unit_.Opcodes(), (std::vector<uint8_t>{0x1E, 0x1E, 0x1B}));
}

TEST_F(DriveControl, EjectModes) {
    struct Case {
        int mode;
        uint8_t byte1, byte4;
    } cases[] = {{0, 0, 3}, {1, 1, 3}, {2, 0, 2}, {3, 1, 2}};
    for (const Case& c : cases) {
        unit_.log.clear();
        ASSERT_EQ(RvEject(handle_, c.mode), 0);
        ASSERT_EQ(unit_.log.size(), 1u);
        const Seen& s = unit_.log[0];
        EXPECT_EQ(s.cdb, (std::vector<uint8_t>{0x1B, c.byte1, 0, 0, c.byte4, 0})) << c.mode;
        EXPECT_EQ(s.timeout_s, 25u);
    }
    unit_.Queue(0x1B, Answer::Check(5, 0x53, 0x02));
    EXPECT_EQ(static_cast<unsigned>(RvEject(handle_, 2)), 0x8553021Bu);
}

TEST_F(DriveControl, ReserveFlagsGiveTheirCommandSequences) {
    const uint32_t on = CodesOf(DriverKind::Helper).exclusive_on;
    const uint32_t off = CodesOf(DriverKind::Helper).exclusive_off;
    struct Case {
        int flags;
        std::vector<std::vector<uint8_t>> commands;
        std::vector<uint32_t> exclusive;
    } cases[] = {
        {5, {{0x1E, 0, 0, 0, 1, 0}}, {on}},   {8, {}, {off}}, {2, {{0x1E, 0, 0, 0, 0, 0}}, {}},
        {1, {{0x1E, 0, 0, 0, 1, 0}}, {}},     {4, {}, {on}},  {12, {}, {on}},
        {10, {{0x1E, 0, 0, 0, 0, 0}}, {off}}, {0, {}, {}},
    };
    for (const Case& c : cases) {
        unit_.log.clear();
        device_->calls.clear();
        EXPECT_EQ(RvReserve(handle_, c.flags), 0) << c.flags;
        std::vector<std::vector<uint8_t>> commands;
        for (const Seen& s : unit_.log) commands.push_back(s.cdb);
        EXPECT_EQ(commands, c.commands) << c.flags;
        std::vector<uint32_t> exclusive;
        for (const ControlCall& call : device_->calls) {
            if (call.code == on || call.code == off) exclusive.push_back(call.code);
        }
        EXPECT_EQ(exclusive, c.exclusive) << c.flags;
    }
}

TEST_F(DriveControl, ReserveStopsAtTheFirstFailure) {
    unit_.Queue(0x1E, Answer::Check(5, 0x20, 0x00));
    EXPECT_EQ(static_cast<unsigned>(RvReserve(handle_, 5)), 0x8520001Eu);
    EXPECT_EQ(device_->calls.size(), 1u) << "only the failed PREVENT ALLOW MEDIUM REMOVAL";
    device_->other_result = os::ControlResult::TimedOut;
    EXPECT_EQ(RvReserve(handle_, 4), 21);
}

TEST_F(DriveControl, WaitLetsFourSecondsPassThenTestsAndSettles) {
    FakeClock clock(unit_);
    EXPECT_EQ(Code(WaitUntilReady(Record(), 180, 0, clock)), 0);
    const std::vector<std::string> expected = {"pause 500", "pause 500", "pause 500", "pause 500",
                                               "pause 500", "pause 500", "pause 500", "pause 500",
                                               "op 00",     "op 51",     "pause 5000"};
    EXPECT_EQ(clock.Merged(), expected);
    EXPECT_EQ(unit_.log[1].cdb, (std::vector<uint8_t>{0x51, 0, 0, 0, 0, 0, 0, 0, 34, 0}));
    EXPECT_EQ(unit_.log[1].timeout_s, 35u);
}

TEST_F(DriveControl, WaitGoesOnOnlyWhileTheDriveIsBusy) {
    struct Case {
        Answer answer;
        uint8_t opcode;
        bool waits;
    } cases[] = {
        {Answer::Check(2, 0x04, 0x07), 0x00, true},  {Answer::Check(2, 0x04, 0x08), 0x51, true},
        {Answer::Check(3, 0x04, 0x01), 0x00, false}, {Answer::Check(6, 0x64, 0x00), 0x00, true},
        {Answer::Check(1, 0x64, 0x01), 0x00, false}, {Answer::Check(6, 0x06, 0x28), 0x00, true},
        {Answer::Check(3, 0x09, 0x03), 0x00, true},  {Answer::Check(2, 0x3A, 0x00), 0x00, false},
        {Answer::Check(6, 0x28, 0x00), 0x00, false}, {Answer::TimedOut(), 0x00, false},
    };
    for (const Case& c : cases) {
        unit_.log.clear();
        unit_.queued.clear();
        unit_.Queue(c.opcode, c.answer);
        FakeClock clock(unit_);
        const int s = Code(WaitUntilReady(Record(), 180, 0, clock));
        if (c.waits) {
            EXPECT_EQ(s, 0) << int(c.answer.key) << "/" << int(c.answer.asc);
            EXPECT_EQ(clock.ms(), 4000u + 500u + 5000u);
        } else {
            EXPECT_NE(s, 0);
            EXPECT_EQ(RV_OPCODE(s), c.opcode);
            EXPECT_EQ(clock.ms(), 4000u) << "returned at once";
        }
    }
}

TEST_F(DriveControl, ADriveThatStaysBusyEndsTheWaitAtItsLimit) {
    for (int i = 0; i < 1000; ++i) unit_.Queue(0x00, Answer::Check(2, 0x04, 0x07));
    FakeClock clock(unit_);
    EXPECT_EQ(Code(WaitUntilReady(Record(), 180, 0, clock)), 29);
    EXPECT_GT(clock.ms(), 180000u);
    EXPECT_LE(clock.ms(), 182000u);
    // 4 s lead-in, then one test every 500 ms until more than 180 s have passed.
    EXPECT_EQ(unit_.log.size(), 355u);
}

TEST_F(DriveControl, WaitKeepsTheBufferFillUpToDateWhenAsked) {
    unit_.buffer_length = 2000;
    unit_.buffer_blank = 500;
    FakeClock clock(unit_);
    Record().buffer_fill = -1;
    EXPECT_EQ(Code(WaitUntilReady(Record(), 180, kWaitUpdateBufferFill, clock)), 0);
    EXPECT_EQ(Record().buffer_fill, 75);
    const std::vector<uint8_t> expected = {0x5C, 0x5C, 0x5C, 0x5C, 0x5C,
                                           0x5C, 0x5C, 0x5C, 0x00, 0x51};
    EXPECT_EQ(unit_.Opcodes(), expected);

    struct Case {
        uint32_t length, blank;
        bool fails;
        int fill;
    } cases[] = {{1000, 0, false, 100}, {1000, 1000, false, 0}, {1000, 1500, false, 0},
                 {3, 1, false, 67},     {1000, 10, true, 0},    {0, 0, false, 0}};
    for (const Case& c : cases) {
        unit_.buffer_length = c.length;
        unit_.buffer_blank = c.blank;
        if (c.fails) unit_.Queue(0x5C, Answer::Check(5, 0x20, 0));
        Record().buffer_fill = -1;
        UpdateBufferFill(Record());
        EXPECT_EQ(Record().buffer_fill, c.fill) << c.length << "/" << c.blank;
    }
}

TEST_F(DriveControl, FlushWaitsUnlessImmedIsRefused) {
    struct Case {
        std::vector<Answer> sync;
        unsigned status;
        std::vector<uint8_t> opcodes;
    } cases[] = {
        {{}, 0, {0x35, 0x00, 0x51}},
        {{Answer::Check(5, 0x2C, 0x00)}, 0, {0x35, 0x00, 0x51}},
        {{Answer::Check(3, 0x0C, 0x09)}, 0, {0x35, 0x00, 0x51}},
        {{Answer::Check(2, 0x04, 0x07)}, 0, {0x35, 0x00, 0x51}},
        {{Answer::Check(5, 0x24, 0x00)}, 0, {0x35, 0x35}},
        {{Answer::Check(5, 0x24, 0x00), Answer::Check(3, 0x0C, 0x09)}, 0, {0x35, 0x35}},
        {{Answer::Check(5, 0x24, 0x00), Answer::Check(3, 0x0C, 0x00)}, 0x830C0035u, {0x35, 0x35}},
        {{Answer::Check(3, 0x0C, 0x00)}, 0x830C0035u, {0x35}},
    };
    for (const Case& c : cases) {
        unit_.log.clear();
        unit_.queued.clear();
        for (const Answer& a : c.sync) unit_.Queue(0x35, a);
        FakeClock clock(unit_);
        EXPECT_EQ(static_cast<unsigned>(Code(FlushAndWait(Record(), kMediaCdR, 0, clock))),
                  c.status);
        EXPECT_EQ(unit_.Opcodes(), c.opcodes);
        EXPECT_EQ(unit_.log[0].cdb[1], 2) << "Immed first";
        EXPECT_EQ(unit_.log[0].timeout_s, 150u);
        if (unit_.log.size() > 1 && unit_.log[1].cdb[0] == 0x35) {
            EXPECT_EQ(unit_.log[1].cdb[1], 0);
            EXPECT_EQ(unit_.log[1].timeout_s, 180u);
        }
    }
}

// The same drive, once through a kernel driver's route and once as the engine's own
// in-process recorder: only the latter is tested at once and not left to settle, and it
// is still polled while it reports busy.
TEST_F(DriveControl, OnlyAnInProcessRecorderSkipsTheSettlingPauses) {
    device_->serves_in_process = true;
    int count = 0;
    ASSERT_EQ(RvScanDrives(&count, nullptr), 0) << "the same drives as before";
    int own_handle = 0;
    ASSERT_EQ(RvGetDriveHandle("E:", &own_handle), 0);
    DriveRecord& own = *LookupDrive(own_handle);
    EXPECT_EQ(own.in_process, 1);
    EXPECT_EQ(Record().in_process, 0) << "opened through a kernel driver";

    const std::vector<std::string> lead_in(8, "pause 500");
    struct Case {
        std::vector<std::pair<uint8_t, Answer>> answers;
        uint32_t options;
        bool ready;
        std::vector<std::string> own_events;  // without lead-in and settling
    } cases[] = {
        {{}, 0, true, {"op 00", "op 51"}},
        {{{0x00, Answer::Check(2, 0x04, 0x07)}}, 0, true, {"op 00", "pause 500", "op 00", "op 51"}},
        {{{0x51, Answer::Check(2, 0x04, 0x08)}},
         0,
         true,
         {"op 00", "op 51", "pause 500", "op 00", "op 51"}},
        {{{0x00, Answer::Check(2, 0x3A, 0x00)}}, 0, false, {"op 00"}},
        {{}, kWaitUpdateBufferFill, true, {"op 5C", "op 00", "op 51"}},
    };
    for (const Case& c : cases) {
        for (bool in_process : {false, true}) {
            unit_.log.clear();
            unit_.queued.clear();
            for (const auto& [op, a] : c.answers) unit_.Queue(op, a);
            FakeClock clock(unit_);
            const int s = Code(WaitUntilReady(in_process ? own : Record(), 180, c.options, clock));
            EXPECT_EQ(s == 0, c.ready);
            std::vector<std::string> expected;
            if (!in_process) {
                for (const std::string& p : lead_in) {
                    if (c.options & kWaitUpdateBufferFill) expected.push_back("op 5C");
                    expected.push_back(p);
                }
            }
            for (const std::string& e : c.own_events) {
                // The one fill update of the in-process wait stands for the lead-in's.
                if (!in_process && e == "op 5C") continue;
                expected.push_back(e);
            }
            if (!in_process && c.ready) expected.push_back("pause 5000");
            EXPECT_EQ(clock.Merged(), expected) << (in_process ? "in-process" : "kernel driver");
        }
    }

    // A flush onto the in-process recorder takes no time of its own.
    unit_.log.clear();
    FakeClock flush_clock(unit_);
    EXPECT_EQ(Code(FlushAndWait(own, kMediaDvdPlusR, 0, flush_clock)), 0);
    EXPECT_EQ(flush_clock.Merged(), (std::vector<std::string>{"op 35", "op 00", "op 51"}));

    // One that stays busy still ends the wait at the limit.
    unit_.log.clear();
    for (int i = 0; i < 1000; ++i) unit_.Queue(0x00, Answer::Check(2, 0x04, 0x07));
    FakeClock busy_clock(unit_);
    EXPECT_EQ(Code(WaitUntilReady(own, 180, 0, busy_clock)), 29);
    EXPECT_GT(busy_clock.ms(), 180000u);
    EXPECT_LE(busy_clock.ms(), 182000u);
    EXPECT_GT(unit_.log.size(), 355u) << "tested from the start, every 500 ms";
}

TEST_F(DriveControl, FlushOfAnUnknownDriveReturnsTheEngineStatus) {
    DriveRecord other;
    other = Record();
    std::snprintf(other.device_name, sizeof other.device_name, "Q:");
    std::snprintf(other.device.name, sizeof other.device.name, "Q:");
    FakeClock clock(unit_);
    EXPECT_EQ(Code(FlushAndWait(other, kMediaCdR, 0, clock)), 24);
    EXPECT_EQ(clock.ms(), 0u);
}

TEST(DriveWaitLimit, ByMediaKind) {
    struct Case {
        int32_t kind;
        uint32_t limit;
    } cases[] = {{kMediaCdR, 180},        {kMediaCdRw, 180},    {kMediaCdRom, 180},
                 {kMediaDvdR, 4200},      {kMediaDvdRw, 4200},  {kMediaDvdPlusR, 4200},
                 {kMediaDvdPlusRw, 4200}, {kMediaDvdRam, 4200}, {kMediaDvdPlusRDl, 10800},
                 {kMediaDvdRDl, 10800},   {kMediaDvdRom, 180}};
    for (const Case& c : cases) EXPECT_EQ(WaitLimitFor(c.kind), c.limit) << std::hex << c.kind;
}

}  // namespace
}  // namespace rv::test
