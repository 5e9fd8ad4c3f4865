// Two and three sessions onto rewritable DVDs: DVD-RW recorded incrementally after the
// quick format, DVD-RW in restricted overwrite and DVD+RW, where every append rewrites the
// tree in place (its first 272 sectors at 0, the rest after the previous file system).
// After every append the disc is read back whole by readers we did not write.
#include "device/scsi_status.h"
#include "pipeline_support.h"

namespace rv::test {
namespace {

struct RewritableCase {
    const char* name;
    vdrive::MediaKind kind;
    bool formatted;       // DVD-RW restricted overwrite, DVD+RW fully formatted
    uint32_t open_flags;  // of every recording
    int sessions;
};

class PipelineInPlace : public PipelineTest {
  protected:
    void SetUp() override {
        PipelineTest::SetUp();
        for (const char* t : {"xorriso", "isoinfo", "7z"})
            if (!Have(t)) GTEST_SKIP() << t << " needed";
    }

    // Every file reads back equal from the tree at sector 0: isoinfo and xorriso from
    // its ISO 9660 tree, pycdlib from that tree without the UDF in front of it, 7z from
    // its UDF tree. Names are 8.3 capitals, the same in both trees.
    void ExpectDisc(const std::string& disc, const std::map<std::string, std::string>& files,
                    int session) {
        const std::string image = Trimmed(Export(disc));
        const std::string view = SessionView(image, 0);
        for (const auto& [path, local] : files) {
            const std::string want = ReadLocal(local);
            const std::string p = "/" + path;
            const std::string at = "after session " + std::to_string(session) + ": ";
            EXPECT_TRUE(SameBytes(IsoinfoRead(image, 0, p, false), want)) << at << "isoinfo " << p;
            EXPECT_TRUE(SameBytes(XorrisoRead(image, 0, p), want)) << at << "xorriso " << p;
            EXPECT_TRUE(SameBytes(PycdlibRead(view, p + ";1", false, false), want))
                << at << "pycdlib " << p;
            EXPECT_TRUE(
                SameBytes(Run("7z e -tudf -so '" + image + "' '" + path + "' 2>/dev/null"), want))
                << at << "7z UDF " << p;
        }
    }

    // Sector addresses of the WRITE(10) commands the drive saw, in order.
    std::vector<uint32_t> WriteAddresses() const {
        std::vector<uint32_t> out;
        for (const vdrive::LogEntry& e : model_->log())
            if (!e.cdb.empty() && e.cdb[0] == 0x2A && e.status == 0)
                out.push_back(uint32_t(e.cdb[2]) << 24 | uint32_t(e.cdb[3]) << 16 |
                              uint32_t(e.cdb[4]) << 8 | e.cdb[5]);
        return out;
    }

    // A DVD recording of one file at the root.
    static RecordPlan OneFile(uint32_t open_flags, const std::string& name,
                              const std::string& local) {
        RecordPlan plan;
        plan.compute_flags = RV_FSC_DVD;
        plan.open_flags = open_flags;
        plan.files["\\" + name] = local;
        return plan;
    }

    // A SYNCHRONIZE CACHE lies between the last write past the front and the first write
    // into it.
    bool FlushedBeforeTheFront() const {
        bool flushed = false;
        for (const vdrive::LogEntry& e : model_->log()) {
            if (e.cdb.empty() || e.status != 0) continue;
            if (e.cdb[0] == 0x35) flushed = true;
            if (e.cdb[0] != 0x2A) continue;
            const uint32_t lba = uint32_t(e.cdb[2]) << 24 | uint32_t(e.cdb[3]) << 16 |
                                 uint32_t(e.cdb[4]) << 8 | e.cdb[5];
            if (lba >= 272) flushed = false;
            if (lba < 272) return flushed;
        }
        return false;
    }
};

class PipelineRewritable : public PipelineInPlace,
                           public ::testing::WithParamInterface<RewritableCase> {};

TEST_P(PipelineRewritable, EveryAppendKeepsTheEarlierFiles) {
    const RewritableCase& c = GetParam();
    const std::string disc = NewDisc("rw.vd", c.kind, c.formatted);
    const int drive = StartOnModel(disc);
    std::map<std::string, std::string> all;  // image path (with '/') -> local file
    for (int n = 1; n <= c.sessions; ++n) {
        const std::string s = std::to_string(n);
        RecordPlan plan;
        plan.compute_flags = RV_FSC_DVD;
        plan.open_flags = c.open_flags;
        plan.import = n > 1;
        plan.label = "SESSION" + s;
        // Each session newer than the last: its README replaces the imported one.
        plan.modified = 1700000000 + n * 86400;
        std::map<std::string, std::string> added = {
            {"README.TXT", MakeFile("s" + s + "/readme.txt", 900 + n * 111, 10 * n)},
            {"S" + s + "/FILE" + s + ".BIN", MakeFile("s" + s + "/file.bin", 200000, 10 * n + 1)},
        };
        // A new folder inside the folder of the first session.
        if (n > 1)
            added["S1/SUB" + s + "/NEW" + s + ".TXT"] =
                MakeFile("s" + s + "/new.txt", 3000 + n, 10 * n + 2);
        for (const auto& [path, local] : added) {
            std::string image_path = "\\" + path;
            for (char& ch : image_path) ch = ch == '/' ? '\\' : ch;
            plan.files[image_path] = local;
            all[path] = local;
        }
        if (n > 1) plan.replaces = {"\\README.TXT"};
        model_->clear_log();
        const RecordResult r = Record(drive, plan);
        ASSERT_EQ(r.record, 0) << "session " << n;
        ASSERT_EQ(r.status, 0) << "session " << n;
        EXPECT_EQ(r.input, 0) << "session " << n << ": " << r.error_path;
        EXPECT_EQ(r.done, r.total) << "session " << n;
        const std::vector<uint32_t> writes = WriteAddresses();
        ASSERT_FALSE(writes.empty()) << "session " << n;
        if (n == 1) {
            EXPECT_EQ(writes.front(), 0u) << "session 1 starts at sector 0";
        } else {
            // In place: first on after the previous file system, then, once that is
            // flushed, sectors 0 to 271, which make the new tree the current one.
            EXPECT_GT(writes.front(), 272u) << "session " << n << " starts past the old tree";
            const auto front =
                std::find_if(writes.begin(), writes.end(), [](uint32_t a) { return a < 272; });
            ASSERT_NE(front, writes.end()) << "session " << n;
            EXPECT_EQ(*front, 0u) << "session " << n;
            EXPECT_TRUE(std::all_of(front, writes.end(), [](uint32_t a) { return a < 272; }))
                << "session " << n << ": the front is written last";
            EXPECT_TRUE(FlushedBeforeTheFront()) << "session " << n;
        }
        model_->flush();
        ExpectDisc(disc, all, n);
    }
}

constexpr uint32_t kIncremental = RV_OPEN_INCREMENTAL;

INSTANTIATE_TEST_SUITE_P(
    Pipeline, PipelineRewritable,
    ::testing::Values(RewritableCase{"DvdRwIncrementalKeptOpen", vdrive::MediaKind::DvdRw, false,
                                     RV_OPEN_DVD_APPEND | kIncremental, 3},
                      RewritableCase{"DvdRwIncrementalClosed", vdrive::MediaKind::DvdRw, false,
                                     RV_OPEN_DVD_CLOSE | kIncremental, 3},
                      RewritableCase{"DvdRwRestrictedOverwrite", vdrive::MediaKind::DvdRw, true,
                                     RV_OPEN_DVD_APPEND, 3},
                      RewritableCase{"DvdRwRestrictedOverwriteIncremental",
                                     vdrive::MediaKind::DvdRw, true,
                                     RV_OPEN_DVD_APPEND | kIncremental, 2},
                      RewritableCase{"DvdPlusRwFormattedFirst", vdrive::MediaKind::DvdPlusRw, false,
                                     RV_OPEN_DVD_APPEND, 3},
                      RewritableCase{"DvdPlusRwFormatted", vdrive::MediaKind::DvdPlusRw, true,
                                     RV_OPEN_DVD_CLOSE, 2}),
    [](const auto& i) { return std::string(i.param.name); });

// A recording rewriting the tree in place that fails leaves the previous tree current and
// whole, and the disc takes the next recording: the write fails past the old tree, or the
// mode page after a DVD-RW's quick grow (which leaves the disc growing, its intermediate
// state).
struct FailedAppendCase {
    const char* name;
    vdrive::MediaKind kind;
    uint8_t opcode;  // the command that fails, at its `nth` use in the second recording
    uint32_t nth;
};

class PipelineFailedAppend : public PipelineInPlace,
                             public ::testing::WithParamInterface<FailedAppendCase> {
  protected:
    // READ FORMAT CAPACITIES offers a quick grow (format type 13h): the disc is formatted
    // up to what it holds, not left growing.
    bool OffersQuickGrow() {
        uint8_t caps[252] = {};
        const uint8_t cdb[10] = {0x23, 0, 0, 0, 0, 0, 0, 0, sizeof caps, 0};
        if (!model_->execute(cdb, 10, vdrive::Direction::In, caps, sizeof caps).good())
            return false;
        for (uint32_t at = 12; at + 8 <= 4u + caps[3]; at += 8)
            if ((caps[at + 4] >> 2) == 0x13) return true;
        return false;
    }
};

TEST_P(PipelineFailedAppend, LeavesThePreviousTreeAndTakesTheNextRecording) {
    const FailedAppendCase& c = GetParam();
    const std::string disc = NewDisc("rw.vd", c.kind);
    const int drive = StartOnModel(disc);
    auto plan_for = [&](int n, std::map<std::string, std::string>* kept) {
        RecordPlan plan;
        plan.compute_flags = RV_FSC_DVD;
        plan.open_flags = RV_OPEN_DVD_APPEND | kIncremental;
        plan.import = n > 1;
        plan.modified = 1700000000 + n * 86400;
        const std::string s = std::to_string(n);
        const std::string path = "F" + s + ".BIN";
        plan.files["\\" + path] = MakeFile("s" + s + "/f.bin", 400000 * n, 20 + n);
        if (kept) (*kept)[path] = plan.files["\\" + path];
        return plan;
    };
    std::map<std::string, std::string> kept;
    ASSERT_EQ(Record(drive, plan_for(1, &kept)).status, 0);
    model_->flush();
    model_->add_fault(vdrive::Fault::sense_at(c.opcode, c.nth, {0x03, 0x0C, 0x00}));
    const RecordResult failed = Record(drive, plan_for(2, nullptr));
    model_->clear_faults();
    EXPECT_EQ(failed.status, Code(SenseStatus(3, 0x0C, 0x00, c.opcode)));
    model_->flush();
    ExpectDisc(disc, kept, 2);
    // The disc still has room for the next recording, and takes it as it is.
    int kind = -2, blank = -1, writable = -1, free_blocks = -1;
    ASSERT_EQ(RvGetDiscBasicInfo(drive, &kind, &blank, &writable, &free_blocks, nullptr), 0);
    EXPECT_EQ(writable, 1);
    EXPECT_GT(free_blocks, 1000000);
    const RecordResult next = Record(drive, plan_for(3, &kept));
    EXPECT_EQ(next.status, 0);
    model_->flush();
    ExpectDisc(disc, kept, 3);
    if (c.kind == vdrive::MediaKind::DvdRw) {
        EXPECT_TRUE(OffersQuickGrow()) << "growing ended";
    }
}

TEST_F(PipelineInPlace, DvdRwLeftGrowingIsEndedByCloseIncomplete) {
    const std::string disc = NewDisc("rw.vd", vdrive::MediaKind::DvdRw);
    const int drive = StartOnModel(disc);
    RecordPlan plan =
        OneFile(RV_OPEN_DVD_APPEND | kIncremental, "A.TXT", MakeFile("a.txt", 5000, 1));
    ASSERT_EQ(Record(drive, plan).status, 0);
    // The quick grow of the next recording ran, its mode page failed.
    model_->add_fault(vdrive::Fault::sense_at(0x55, 1, {0x03, 0x0C, 0x00}));
    plan.import = true;
    plan.files = {{"\\B.TXT", MakeFile("b.txt", 5000, 2)}};
    EXPECT_NE(Record(drive, plan).status, 0);
    model_->clear_faults();
    int closed = -1;
    ASSERT_EQ(RvCloseIncomplete(drive, &closed), 0);
    EXPECT_EQ(closed, 1);
    ASSERT_EQ(RvCloseIncomplete(drive, &closed), 0);
    EXPECT_EQ(closed, 0) << "nothing left growing";
    model_->clear_log();
    EXPECT_EQ(Record(drive, plan).status, 0);
    const auto ops = Opcodes();
    EXPECT_NE(std::find(ops.begin(), ops.end(), 0x04), ops.end()) << "grown again";
}

INSTANTIATE_TEST_SUITE_P(
    Pipeline, PipelineFailedAppend,
    ::testing::Values(FailedAppendCase{"DvdRwMiddleWrite", vdrive::MediaKind::DvdRw, 0x2A, 8},
                      FailedAppendCase{"DvdRwModePage", vdrive::MediaKind::DvdRw, 0x55, 1},
                      FailedAppendCase{"DvdRwCloseSession", vdrive::MediaKind::DvdRw, 0x5B, 2},
                      FailedAppendCase{"DvdPlusRwMiddleWrite", vdrive::MediaKind::DvdPlusRw, 0x2A,
                                       8}),
    [](const auto& i) { return std::string(i.param.name); });

// A first recording on a DVD-RAM that fails leaves the disc blank: a DVD-RAM holding data
// takes no further recording.
TEST_F(PipelineInPlace, FailedFirstRecordingLeavesADvdRamBlank) {
    const std::string disc = NewDisc("ram.vd", vdrive::MediaKind::DvdRam);
    const int drive = StartOnModel(disc);
    const RecordPlan plan = OneFile(RV_OPEN_DVD_APPEND, "A.BIN", MakeFile("a.bin", 1500000, 3));
    model_->add_fault(vdrive::Fault::sense_at(0x2A, 12, {0x03, 0x0C, 0x00}));
    EXPECT_EQ(Record(drive, plan).status, Code(SenseStatus(3, 0x0C, 0x00, 0x2A)));
    model_->clear_faults();
    int kind = -2, blank = -1, writable = -1;
    ASSERT_EQ(RvGetDiscBasicInfo(drive, &kind, &blank, &writable, nullptr, nullptr), 0);
    EXPECT_EQ(kind, RV_MEDIA_DVD_RAM);
    EXPECT_EQ(blank, 1);
    EXPECT_EQ(writable, 1);
    EXPECT_EQ(Record(drive, plan).status, 0);
    model_->flush();
    ExpectDisc(disc, {{"A.BIN", plan.files.at("\\A.BIN")}}, 1);
}

// A first recording on a blank DVD-RW that fails after its quick format, before any write,
// leaves a disc formatted for nothing: it is blank again, and takes the next recording.
TEST_F(PipelineInPlace, DvdRwFormattedForNothingIsBlank) {
    const std::string disc = NewDisc("rw.vd", vdrive::MediaKind::DvdRw);
    const int drive = StartOnModel(disc);
    const RecordPlan plan =
        OneFile(RV_OPEN_DVD_APPEND | kIncremental, "A.BIN", MakeFile("a.bin", 300000, 4));
    model_->add_fault(vdrive::Fault::sense_at(0x55, 1, {0x03, 0x0C, 0x00}));
    EXPECT_EQ(Record(drive, plan).status, Code(SenseStatus(3, 0x0C, 0x00, 0x55)));
    model_->clear_faults();
    for (bool closed : {false, true}) {
        SCOPED_TRACE(closed ? "growing ended" : "left growing");
        if (closed) {
            int done = -1;
            ASSERT_EQ(RvCloseIncomplete(drive, &done), 0);
        }
        int kind = -2, blank = -1, writable = -1, free_blocks = -1;
        ASSERT_EQ(RvGetDiscBasicInfo(drive, &kind, &blank, &writable, &free_blocks, nullptr), 0);
        EXPECT_EQ(blank, 1);
        EXPECT_EQ(writable, 1);
        EXPECT_GT(free_blocks, 2000000);
    }
    EXPECT_EQ(Record(drive, plan).status, 0);
    model_->flush();
    ExpectDisc(disc, {{"A.BIN", plan.files.at("\\A.BIN")}}, 1);
}

// A DVD-RW recorded disc at once (the application's flags without 0x0010) holds a track
// whose Packet/Inc bit the drive leaves clear: the disc takes no further session.
class PipelineDvdRwDiscAtOnce : public PipelineTest,
                                public ::testing::WithParamInterface<uint32_t> {};

TEST_P(PipelineDvdRwDiscAtOnce, IsNotWritableAfterwards) {
    const std::string disc = NewDisc("rw.vd", vdrive::MediaKind::DvdRw);
    const int drive = StartOnModel(disc);
    RecordPlan plan;
    plan.compute_flags = RV_FSC_DVD;
    plan.open_flags = GetParam();
    plan.files = {{"\\README.TXT", MakeFile("readme.txt", 5000, 1)}};
    const RecordResult r = Record(drive, plan);
    ASSERT_EQ(r.record, 0);
    ASSERT_EQ(r.status, 0);
    // What the drive says (MMC-5 6.22, 6.27): a complete disc, track 1 without Packet/Inc.
    uint8_t info[36] = {};
    const uint8_t track_info[10] = {0x52, 0x01, 0, 0, 0, 1, 0, 0, sizeof info, 0};
    ASSERT_EQ(model_->execute(track_info, 10, vdrive::Direction::In, info, sizeof info).status, 0);
    EXPECT_EQ(info[6] & 0x20, 0) << "Packet/Inc";
    uint8_t disc_info[34] = {};
    const uint8_t read_disc[10] = {0x51, 0, 0, 0, 0, 0, 0, 0, sizeof disc_info, 0};
    ASSERT_EQ(
        model_->execute(read_disc, 10, vdrive::Direction::In, disc_info, sizeof disc_info).status,
        0);
    EXPECT_EQ(disc_info[2] & 0x03, 2) << "disc status";
    int kind = -2, blank = -1, writable = -1;
    ASSERT_EQ(RvGetDiscBasicInfo(drive, &kind, &blank, &writable, nullptr, nullptr), 0);
    EXPECT_EQ(kind, RV_MEDIA_DVD_RW);
    EXPECT_EQ(blank, 0);
    EXPECT_EQ(writable, 0);
}

INSTANTIATE_TEST_SUITE_P(Pipeline, PipelineDvdRwDiscAtOnce,
                         ::testing::Values(RV_OPEN_DVD_APPEND, RV_OPEN_DVD_CLOSE),
                         [](const auto& i) {
                             return i.param == RV_OPEN_DVD_APPEND ? "Open" : "Closed";
                         });

}  // namespace
}  // namespace rv::test
