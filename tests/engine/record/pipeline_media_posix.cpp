// Whole recordings onto fresh vdrive media with the application's flags, read back by
// readers we did not write, contents checked byte for byte.
#include "pipeline_support.h"

namespace rv::test {
namespace {

class PipelineMedia : public PipelineTest {
  protected:
    void SetUp() override {
        PipelineTest::SetUp();
        if (!Have("isoinfo") || !Have("xorriso")) GTEST_SKIP() << "isoinfo and xorriso needed";
    }
    // A small tree: a file that ends in a partial sector, a nested one, an empty one,
    // and one large enough to pass through the ring many times.
    std::map<std::string, std::string> Files(uint32_t seed) {
        return {
            {"\\readme.txt", MakeFile("s" + std::to_string(seed) + "/readme.txt", 1234, seed)},
            {"\\Photos\\Summer Holiday.jpg",
             MakeFile("s" + std::to_string(seed) + "/a.jpg", 300000, seed + 1)},
            {"\\Photos\\Deep\\empty.dat", MakeFile("s" + std::to_string(seed) + "/e.dat", 0, 0)},
            {"\\big.bin", MakeFile("s" + std::to_string(seed) + "/big.bin", 3 << 20, seed + 2)},
        };
    }
};

TEST_F(PipelineMedia, CdRTwoSessionsTrackAtOnceThenClosed) {
    const std::string disc = NewDisc("cdr.vd", vdrive::MediaKind::CdR);
    const int drive = StartOn({disc});
    RecordPlan first;
    first.files = Files(10);
    const RecordResult r1 = Record(drive, first);
    ASSERT_EQ(r1.record, 0);
    EXPECT_EQ(r1.status, 0);
    EXPECT_EQ(r1.input, 0);
    EXPECT_EQ(r1.phases.back(), RV_PHASE_ENDING);

    RecordPlan second;
    second.import = true;
    second.open_flags = RV_OPEN_CD_CLOSE;
    second.modified = 1800000000;
    second.replaces = {"\\readme.txt"};
    second.files = {{"\\second.txt", MakeFile("second.txt", 5000, 99)},
                    {"\\readme.txt", MakeFile("readme2.txt", 777, 98)}};
    const RecordResult r2 = Record(drive, second);
    ASSERT_EQ(r2.record, 0);
    EXPECT_EQ(r2.status, 0);
    StopEngine();

    const vdrive::DiscSummary sum = vdrive::describe_disc(disc);
    ASSERT_EQ(sum.sessions.size(), 2u);
    EXPECT_EQ(sum.status, vdrive::DiscStatus::Complete);
    // Session 1 as it was recorded.
    ExpectFilesReadBack(Export(disc, 1), 0, first.files);
    // Session 2 keeps the first session's files, with the replaced one new.
    const uint32_t start2 = sum.sessions[1].start;
    std::map<std::string, std::string> all = first.files;
    all["\\readme.txt"] = second.files["\\readme.txt"];
    all["\\second.txt"] = second.files["\\second.txt"];
    ExpectFilesReadBack(Export(disc), start2, all);
}

struct DvdCase {
    const char* name;
    vdrive::MediaKind kind;
    uint32_t open_flags;
    vdrive::DiscStatus after;
};

class PipelineDvd : public PipelineMedia, public ::testing::WithParamInterface<DvdCase> {};

TEST_P(PipelineDvd, RecordsTheTreeWithUdfAndIso) {
    const DvdCase& c = GetParam();
    const std::string disc = NewDisc("dvd.vd", c.kind);
    const int drive = StartOn({disc});
    RecordPlan plan;
    plan.compute_flags = RV_FSC_DVD;
    plan.open_flags = c.open_flags;
    plan.files = Files(20);
    const RecordResult r = Record(drive, plan);
    ASSERT_EQ(r.record, 0);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.input, 0);
    EXPECT_EQ(r.done, r.total);
    StopEngine();
    EXPECT_EQ(vdrive::describe_disc(disc).status, c.after);
    const std::string image = Export(disc);
    for (const auto& [image_path, local] : plan.files) {
        std::string p = image_path;
        for (char& ch : p) ch = ch == '\\' ? '/' : ch;
        const std::string want = ReadLocal(local);
        EXPECT_TRUE(SameBytes(PycdlibRead(image, p, true), want)) << "pycdlib UDF " << p;
        EXPECT_TRUE(SameBytes(SevenZipRead(image, p), want)) << "7z UDF " << p;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Pipeline, PipelineDvd,
    ::testing::Values(DvdCase{"DvdPlusRAppendable", vdrive::MediaKind::DvdPlusR, RV_OPEN_DVD_APPEND,
                              vdrive::DiscStatus::Appendable},
                      DvdCase{"DvdPlusRClosed", vdrive::MediaKind::DvdPlusR, RV_OPEN_DVD_CLOSE,
                              vdrive::DiscStatus::Complete},
                      DvdCase{"DvdMinusRDiscAtOnce", vdrive::MediaKind::DvdR, RV_OPEN_DVD_APPEND,
                              vdrive::DiscStatus::Complete},
                      DvdCase{"DvdPlusRw", vdrive::MediaKind::DvdPlusRw, RV_OPEN_DVD_APPEND,
                              vdrive::DiscStatus::Complete}),
    [](const auto& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace rv::test
