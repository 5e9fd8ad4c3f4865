// Two and three sessions onto rewritable DVDs: DVD-RW recorded incrementally after the
// quick format, DVD-RW in restricted overwrite and DVD+RW, where every append rewrites the
// tree in place (its first 272 sectors at 0, the rest after the previous file system).
// After every append the disc is read back whole by readers we did not write.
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

class PipelineRewritable : public PipelineTest,
                           public ::testing::WithParamInterface<RewritableCase> {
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
};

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
        EXPECT_EQ(writes.front(), 0u) << "session " << n << " starts at sector 0";
        if (n > 1) {
            // In place: sectors 0 to 271, then on after the previous file system.
            const auto past =
                std::find_if(writes.begin(), writes.end(), [](uint32_t a) { return a >= 272; });
            ASSERT_NE(past, writes.end()) << "session " << n;
            EXPECT_GT(*past, 272u) << "session " << n << " continues past the old tree";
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
