// A CD-R filled to its last block: a track written track at once ends with the drive's
// two run-out blocks, which must lie before the lead-out that the ATIP announces. The
// largest recording that fits ends on the block before the lead-out; a recording one
// block larger is refused with "Disc full" before anything is written.
#include "api/tree_table.h"
#include "pipeline_support.h"

namespace rv::test {
namespace {

struct SpaceCase {
    const char* name;
    bool second_session;  // onto a disc that holds a session already
    int beyond;           // sectors of data past the largest recording that fits
};

class PipelineCdSpace : public PipelineTest, public ::testing::WithParamInterface<SpaceCase> {
  protected:
    // MMC-5 6.26 READ TOC/PMA/ATIP format 4: the start of the lead-out as an LBA.
    int32_t AtipLeadOut() {
        uint8_t atip[28] = {};
        const uint8_t cdb[10] = {0x43, 0x02, 0x04, 0, 0, 0, 0, 0, sizeof atip, 0};
        EXPECT_EQ(model_->execute(cdb, 10, vdrive::Direction::In, atip, sizeof atip).status, 0);
        return (atip[12] * 60 + atip[13]) * 75 + atip[14] - 150;
    }

    // Sectors of the image outside the file data, for a recording of `plan` (the same
    // tree Record builds; one file, whose size does not change them).
    uint32_t StructureSectors(int drive, const RecordPlan& plan) {
        int kind = -2;
        EXPECT_EQ(RvGetDiscBasicInfo(drive, &kind, nullptr, nullptr, nullptr, nullptr), 0);
        int tree = 0;
        EXPECT_EQ(RvFSInit(&tree), 0);
        EXPECT_EQ(RvFSSetStrings(tree, plan.label.c_str(), "", "", "", nullptr, nullptr, nullptr,
                                 nullptr, nullptr, nullptr, nullptr),
                  0);
        if (plan.import) {
            int sessions = 0, tracks = 0;
            RvGetDiscAdvancedInfo(drive, &sessions, &tracks, nullptr, nullptr, nullptr, nullptr,
                                  nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
            EXPECT_EQ(RvFSLoadExisting(tree, drive, tracks - 2, 0), 0);
        }
        for (const auto& [image, local] : plan.files)
            EXPECT_EQ(RvFSNewFileEx(tree, image.c_str(), local.c_str(), plan.modified - 60,
                                    plan.modified, 0, 2048, 0, 0, nullptr, 0),
                      0);
        EXPECT_EQ(RvFSCompute(tree, drive, plan.compute_flags), 0);
        const uint32_t structure = LookupTree(tree)->layout.structureSectors;
        EXPECT_EQ(RvFSEnd(tree), 0);
        return structure;
    }

    int NextWritable(int drive) {
        int kind = -2, next = -1;
        EXPECT_EQ(RvGetDiscBasicInfo(drive, &kind, nullptr, nullptr, nullptr, nullptr), 0);
        RvGetDiscAdvancedInfo(drive, nullptr, nullptr, &next, nullptr, nullptr, nullptr, nullptr,
                              nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        return next;
    }

    // The first session onto `disc`; the next writable address after it.
    int FirstSession(const std::string& disc) {
        const int drive = StartOnModel(disc);
        RecordPlan plan;
        plan.files = {{"\\FIRST.BIN", MakeFile("first.bin", 3000000, 7)}};
        const RecordResult r = Record(drive, plan);
        EXPECT_EQ(r.record, 0);
        EXPECT_EQ(r.status, 0);
        const int next = NextWritable(drive);
        StopEngine();
        return next;
    }
};

TEST_P(PipelineCdSpace, TheRunOutEndsBeforeTheLeadOut) {
    const SpaceCase& c = GetParam();
    // A capacity that leaves the recording a whole number of 16-sector steps, so that the
    // largest image that fits reaches the lead-out exactly; a lead-out of 21 minutes or
    // more, as on every CD-R but the smallest.
    constexpr uint32_t kRoom = 16 * 5900;
    uint32_t capacity = kRoom;
    if (c.second_session) {
        const int next = FirstSession(NewDisc("probe.vd", vdrive::MediaKind::CdR));
        ASSERT_GT(next, 0);
        capacity = static_cast<uint32_t>(next) + kRoom;
    }
    const std::string disc = (dir_ / "cd.vd").string();
    vdrive::CreateOptions o;
    o.capacity = capacity;
    vdrive::create_disc(disc, vdrive::MediaKind::CdR, o);
    if (c.second_session) {
        ASSERT_EQ(FirstSession(disc), static_cast<int>(capacity - kRoom));
    }

    const int drive = StartOnModel(disc);
    const int32_t lead_out = AtipLeadOut();
    const int next = NextWritable(drive);
    ASSERT_GE(next, 0);
    ASSERT_EQ(lead_out - next, static_cast<int32_t>(kRoom)) << "lead-out " << lead_out;
    int kind = -2, free_blocks = -1;
    ASSERT_EQ(RvGetDiscBasicInfo(drive, &kind, nullptr, nullptr, &free_blocks, nullptr), 0);

    RecordPlan plan;
    plan.import = c.second_session;
    plan.files["\\FILL.BIN"] = MakeFile("probe.bin", 2048, 1);
    const uint32_t structure = StructureSectors(drive, plan);
    // Data, structures and the two run-out blocks up to the lead-out.
    const int64_t data = int64_t(kRoom) - 2 - structure + c.beyond;
    ASSERT_GT(data, 0);
    const std::string fill = MakeFile("fill.bin", size_t(data) * 2048, 9);
    plan.files["\\FILL.BIN"] = fill;
    model_->clear_log();
    const RecordResult r = Record(drive, plan);
    if (c.beyond > 0) {
        EXPECT_EQ(r.record, RV_DISC_FULL);
        // The image carries room for its run-out: its size alone tells a client too.
        EXPECT_GT(r.count, free_blocks);
        for (uint8_t op : Opcodes()) EXPECT_NE(op, 0x2A) << "nothing is written";
        StopEngine();
        const vdrive::DiscSummary sum = vdrive::describe_disc(disc);
        EXPECT_EQ(sum.sessions.size(), c.second_session ? 2u : 1u);
        return;
    }
    ASSERT_EQ(r.record, 0);
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.input, 0) << r.error_path;
    EXPECT_LE(r.count, free_blocks) << "the size a client compares with the free blocks";
    StopEngine();
    // The track, its run-out included, ends on the block before the lead-out.
    const vdrive::DiscSummary sum = vdrive::describe_disc(disc);
    uint32_t end = 0;
    for (const vdrive::SessionSummary& session : sum.sessions)
        for (const vdrive::TrackSummary& t : session.tracks)
            if (t.recorded > 0) end = std::max(end, t.extent_end);
    EXPECT_EQ(static_cast<int64_t>(end), lead_out);
    // The file's last sector is the image's last data, not under the run-out.
    if (Have("isoinfo")) {
        const std::string image = Export(disc);
        EXPECT_TRUE(SameBytes(IsoinfoRead(image, static_cast<uint32_t>(next), "/FILL.BIN", false),
                              ReadLocal(fill)));
    }
}

INSTANTIATE_TEST_SUITE_P(Pipeline, PipelineCdSpace,
                         ::testing::Values(SpaceCase{"BlankFits", false, 0},
                                           SpaceCase{"BlankOneSectorMore", false, 1},
                                           SpaceCase{"SecondSessionFits", true, 0},
                                           SpaceCase{"SecondSessionOneSectorMore", true, 1}),
                         [](const auto& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace rv::test
