// CD-R recordings in session at once (cue sheet) and raw (P-Q and P-W sub-channel) onto
// vdrive: the drive checks every raw block it is sent, and the sessions are read back
// by readers we did not write.
#include "pipeline_support.h"

namespace rv::test {
namespace {

struct CdMode {
    const char* name;
    uint32_t flags;  // the recording mode's open flags
};

const CdMode kSao{"SessionAtOnce", RV_OPEN_SAO};
const CdMode kRawPq{"RawPq", RV_OPEN_RAW | RV_OPEN_RAW_PQ};
const CdMode kRawPw{"RawPw", RV_OPEN_RAW};

constexpr uint8_t kWrite10 = 0x2A;
constexpr uint8_t kModeSelect10 = 0x55;
constexpr uint8_t kSendCueSheet = 0x5D;
constexpr uint8_t kCloseSession = 0x5B;
constexpr uint8_t kSendOpc = 0x54;

int32_t Lba(const vdrive::LogEntry& e) {
    return static_cast<int32_t>(static_cast<uint32_t>(e.cdb[2]) << 24 | e.cdb[3] << 16 |
                                e.cdb[4] << 8 | e.cdb[5]);
}

uint32_t Blocks(const vdrive::LogEntry& e) {
    return static_cast<uint32_t>(e.cdb[7] << 8 | e.cdb[8]);
}

class PipelineCdModes : public PipelineTest {
  protected:
    void SetUp() override {
        PipelineTest::SetUp();
        if (!Have("isoinfo") || !Have("xorriso")) GTEST_SKIP() << "isoinfo and xorriso needed";
    }
    std::map<std::string, std::string> Files(uint32_t seed) {
        const std::string d = "m" + std::to_string(seed) + "/";
        return {
            {"\\readme.txt", MakeFile(d + "readme.txt", 1234, seed)},
            {"\\Photos\\Summer.jpg", MakeFile(d + "a.jpg", 300000, seed + 1)},
            {"\\Photos\\Deep\\empty.dat", MakeFile(d + "e.dat", 0, 0)},
            {"\\big.bin", MakeFile(d + "big.bin", 2 << 20, seed + 2)},
        };
    }
};

class PipelineCdMode : public PipelineCdModes, public ::testing::WithParamInterface<CdMode> {};

// Two sessions in the same mode: the first left open, the second closing the disc; both
// read back, and the drive flagged no block.
TEST_P(PipelineCdMode, TwoSessionsReadBackWithEveryBlockAccepted) {
    const CdMode& m = GetParam();
    const std::string disc = NewDisc("cdr.vd", vdrive::MediaKind::CdR);
    const int drive = StartOn({disc});
    RecordPlan first;
    first.open_flags = m.flags | RV_OPEN_MULTISESSION | RV_OPEN_MODE2;
    first.files = Files(30);
    const RecordResult r1 = Record(drive, first);
    ASSERT_EQ(r1.record, 0);
    EXPECT_EQ(r1.status, 0);
    EXPECT_EQ(r1.input, 0);
    EXPECT_EQ(r1.done, r1.total);

    RecordPlan second;
    second.import = true;
    second.open_flags = m.flags | RV_OPEN_CLOSE_DISC | RV_OPEN_MODE2;
    second.modified = 1800000000;
    second.files = {{"\\second.txt", MakeFile("second.txt", 5000, 77)}};
    const RecordResult r2 = Record(drive, second);
    ASSERT_EQ(r2.record, 0);
    EXPECT_EQ(r2.status, 0);
    StopEngine();

    const vdrive::DiscSummary sum = vdrive::describe_disc(disc);
    EXPECT_TRUE(sum.damaged.empty())
        << sum.damaged.size() << " flagged, first " << (sum.damaged.empty() ? 0 : sum.damaged[0]);
    ASSERT_EQ(sum.sessions.size(), 2u);
    EXPECT_EQ(sum.status, vdrive::DiscStatus::Complete);
    ASSERT_EQ(sum.sessions[0].tracks.size(), 1u);
    EXPECT_EQ(sum.sessions[0].tracks[0].start, 0u);
    EXPECT_EQ(sum.sessions[0].tracks[0].cd_mode, 2);
    ExpectFilesReadBack(Export(disc, 1), 0, first.files);
    std::map<std::string, std::string> all = first.files;
    all["\\second.txt"] = second.files["\\second.txt"];
    ExpectFilesReadBack(Export(disc), sum.sessions[1].start, all);
}

// A test write leaves the disc blank, in every mode.
TEST_P(PipelineCdMode, TestWriteLeavesTheDiscBlank) {
    const CdMode& m = GetParam();
    const std::string disc = NewDisc("cdr.vd", vdrive::MediaKind::CdR);
    const int drive = StartOn({disc});
    RecordPlan plan;
    plan.open_flags = m.flags | RV_OPEN_MULTISESSION | RV_OPEN_MODE2;
    plan.options = 0x01;
    plan.files = Files(40);
    const RecordResult r = Record(drive, plan);
    ASSERT_EQ(r.record, 0);
    EXPECT_EQ(r.status, 0);
    StopEngine();
    EXPECT_EQ(vdrive::describe_disc(disc).status, vdrive::DiscStatus::Blank);
}

INSTANTIATE_TEST_SUITE_P(Pipeline, PipelineCdMode, ::testing::Values(kSao, kRawPq, kRawPw),
                         [](const auto& i) { return std::string(i.param.name); });

// What the drive is sent: a session at once sends its cue sheet and writes from the
// first pre-gap in order; raw writing calibrates and writes in units of 16 blocks from
// the lead-in's start, P-Q blocks of 2368 bytes; neither closes the session.
TEST_F(PipelineCdModes, CommandsOfEachMode) {
    struct Case {
        CdMode mode;
        int32_t first_write;
        uint32_t block_bytes;
    };
    for (const Case& c :
         {Case{kSao, -150, 2336}, Case{kRawPq, -11634, 2368}, Case{kRawPw, -11634, 2448}}) {
        SCOPED_TRACE(c.mode.name);
        const std::string disc = NewDisc(std::string(c.mode.name) + ".vd", vdrive::MediaKind::CdR);
        const int drive = StartOnModel(disc);
        RecordPlan plan;
        plan.open_flags = c.mode.flags | RV_OPEN_CLOSE_DISC | RV_OPEN_MODE2;
        plan.files = Files(50);
        const RecordResult r = Record(drive, plan);
        ASSERT_EQ(r.record, 0);
        EXPECT_EQ(r.status, 0);
        const std::vector<uint8_t> ops = Opcodes();
        const auto has = [&](uint8_t op) { return std::count(ops.begin(), ops.end(), op) > 0; };
        const bool raw = (c.mode.flags & RV_OPEN_RAW) != 0;
        EXPECT_EQ(has(kSendCueSheet), !raw);
        EXPECT_EQ(has(kSendOpc), raw);
        EXPECT_FALSE(has(kCloseSession));
        std::vector<vdrive::LogEntry> writes;
        for (const vdrive::LogEntry& e : model_->log())
            if (!e.cdb.empty() && e.cdb[0] == kWrite10) writes.push_back(e);
        ASSERT_FALSE(writes.empty());
        EXPECT_EQ(Lba(writes.front()), c.first_write);
        int32_t next = c.first_write;
        for (size_t i = 0; i < writes.size(); ++i) {
            const vdrive::LogEntry& w = writes[i];
            ASSERT_EQ(w.status, vdrive::kStatusGood) << "write " << i;
            ASSERT_EQ(Lba(w), next) << "write " << i;
            EXPECT_EQ(w.length, Blocks(w) * c.block_bytes) << "write " << i;
            if (raw && i + 1 < writes.size()) {
                EXPECT_EQ(Blocks(w), 16u) << "write " << i;
            }
            if (!raw && Lba(w) < 0) {
                EXPECT_EQ(Blocks(w), 15u) << "pre-gap write " << i;
            }
            next += static_cast<int32_t>(Blocks(w));
        }
        StopEngine();
        const vdrive::DiscSummary sum = vdrive::describe_disc(disc);
        EXPECT_TRUE(sum.damaged.empty());
        EXPECT_EQ(sum.status, vdrive::DiscStatus::Complete);
        ASSERT_EQ(sum.sessions.size(), 1u);
        // The lead-out follows the track: 6750 blocks of the first session's.
        if (raw) {
            EXPECT_EQ(next, static_cast<int32_t>(sum.sessions[0].end) + 6750);
        }
        model_.reset();
        unit_.reset();
    }
}

// A drive that refuses write type 2 gets the session track at once: the track is closed
// by the drive's run-out as a track-at-once recording's, and reads back the same.
TEST_F(PipelineCdModes, SessionAtOnceRefusedFallsBackToTrackAtOnce) {
    const std::string disc = NewDisc("cdr.vd", vdrive::MediaKind::CdR);
    const int drive = StartOnModel(disc);
    RecordPlan plan;
    plan.open_flags = RV_OPEN_SAO | RV_OPEN_MULTISESSION | RV_OPEN_MODE2;
    plan.files = Files(60);
    plan.before_start = [this] {
        model_->add_fault(vdrive::Fault::sense_at(kModeSelect10, 1, {0x05, 0x26, 0x00}));
    };
    const RecordResult r = Record(drive, plan);
    ASSERT_EQ(r.record, 0);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.done, r.total);
    const std::vector<uint8_t> ops = Opcodes();
    EXPECT_EQ(std::count(ops.begin(), ops.end(), kSendCueSheet), 0);
    EXPECT_GE(std::count(ops.begin(), ops.end(), kCloseSession), 1);
    // The last two image sectors, padding, are left to the drive's run-out.
    int32_t end = 0;
    for (const vdrive::LogEntry& e : model_->log())
        if (!e.cdb.empty() && e.cdb[0] == kWrite10) end = Lba(e) + static_cast<int32_t>(Blocks(e));
    EXPECT_EQ(end, r.count - 2);
    StopEngine();
    const vdrive::DiscSummary sum = vdrive::describe_disc(disc);
    ASSERT_EQ(sum.sessions.size(), 2u);  // the recorded one and the open one
    EXPECT_EQ(sum.status, vdrive::DiscStatus::Appendable);
    ASSERT_EQ(sum.sessions[0].tracks.size(), 1u);
    EXPECT_EQ(sum.sessions[0].tracks[0].size, static_cast<uint32_t>(r.count));
    ExpectFilesReadBack(Export(disc), 0, plan.files);
}

// A refused cue sheet is sent again with the pre-gap and lead-out generated by the drive
// (the sheet without further index points would be the same one): the host then writes
// from the track's start. A drive that refuses every form fails the recording.
TEST_F(PipelineCdModes, RefusedCueSheetFallsBackToDriveGeneratedPregap) {
    for (const bool always : {false, true}) {
        SCOPED_TRACE(always ? "refused always" : "refused once");
        const std::string disc = NewDisc(always ? "a.vd" : "o.vd", vdrive::MediaKind::CdR);
        const int drive = StartOnModel(disc);
        RecordPlan plan;
        plan.open_flags = RV_OPEN_SAO | RV_OPEN_CLOSE_DISC | RV_OPEN_MODE2;
        plan.files = Files(70);
        plan.before_start = [this, always] {
            vdrive::Fault f = vdrive::Fault::sense_at(kSendCueSheet, 1, {0x05, 0x26, 0x00});
            f.repeat = always;
            model_->add_fault(f);
        };
        const RecordResult r = Record(drive, plan);
        ASSERT_EQ(r.record, 0);
        const std::vector<uint8_t> ops = Opcodes();
        EXPECT_EQ(std::count(ops.begin(), ops.end(), kSendCueSheet), 2);
        int32_t first_write = -1;
        for (const vdrive::LogEntry& e : model_->log()) {
            if (!e.cdb.empty() && e.cdb[0] == kWrite10) {
                first_write = Lba(e);
                break;
            }
        }
        StopEngine();
        const vdrive::DiscSummary sum = vdrive::describe_disc(disc);
        if (always) {
            EXPECT_NE(r.status, 0);
            EXPECT_EQ(first_write, -1);
            EXPECT_EQ(sum.status, vdrive::DiscStatus::Blank);
        } else {
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(first_write, 0);
            EXPECT_EQ(sum.status, vdrive::DiscStatus::Complete);
            ExpectFilesReadBack(Export(disc), 0, plan.files);
        }
        model_.reset();
        unit_.reset();
    }
}

// A test write of a later session whose cue sheet is refused in every form starts again
// as if from address 0 (both forms once more); a real recording does not, and the disc
// keeps its first session either way.
TEST_F(PipelineCdModes, RefusedCueSheetOfALaterSessionRestartsAtZeroOnlyInTestWrite) {
    for (const unsigned options : {0x01u, 0x00u}) {
        SCOPED_TRACE(options ? "test write" : "recording");
        const std::string disc = NewDisc(options ? "t.vd" : "r.vd", vdrive::MediaKind::CdR);
        const int drive = StartOnModel(disc);
        RecordPlan first;
        first.files = Files(80);
        ASSERT_EQ(Record(drive, first).status, 0);
        RecordPlan later;
        later.import = true;
        later.open_flags = RV_OPEN_SAO | RV_OPEN_MULTISESSION | RV_OPEN_MODE2;
        later.options = options;
        later.files = {{"\\later.txt", MakeFile("later.txt", 3000, 81)}};
        later.before_start = [this] {
            vdrive::Fault f = vdrive::Fault::sense_at(kSendCueSheet, 1, {0x05, 0x26, 0x00});
            f.repeat = true;
            model_->clear_log();
            model_->add_fault(f);
        };
        const RecordResult r = Record(drive, later);
        EXPECT_NE(r.status, 0);
        const std::vector<uint8_t> ops = Opcodes();
        EXPECT_EQ(std::count(ops.begin(), ops.end(), kSendCueSheet), options ? 4 : 2);
        EXPECT_EQ(std::count(ops.begin(), ops.end(), kWrite10), 0);
        StopEngine();
        EXPECT_EQ(vdrive::describe_disc(disc).status, vdrive::DiscStatus::Appendable);
        model_.reset();
        unit_.reset();
    }
}

}  // namespace
}  // namespace rv::test
