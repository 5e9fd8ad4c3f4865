// Recognition of discs the pipeline recorded onto vdrive media: what a recording mode
// leaves behind decides whether the disc takes more.
#include "device/scsi_status.h"
#include "pipeline_support.h"

namespace rv::test {
namespace {

class PipelineRecognition : public PipelineTest {
  protected:
    std::map<std::string, std::string> Files() {
        return {{"\\a.txt", MakeFile("a.txt", 5000, 1)}, {"\\b.bin", MakeFile("b.bin", 70000, 2)}};
    }
    // A fresh reading of the disc: kind, blank and writable.
    static void Read(int drive, int* kind, int* blank, int* writable) {
        *kind = -2;
        EXPECT_EQ(RvGetDiscBasicInfo(drive, kind, blank, writable, nullptr, nullptr), 0);
    }
};

// A DVD-RW recorded disc at once has a track without the Packet/Inc bit: the disc takes
// no more sessions. One with an incrementally recorded session stays writable.
TEST_F(PipelineRecognition, DvdRwIsWritableOnlyWithIncrementalTracks) {
    for (bool dao : {true, false}) {
        SCOPED_TRACE(dao ? "disc at once" : "incremental session");
        const std::string disc = NewDisc(dao ? "rw_dao.vd" : "rw_inc.vd", vdrive::MediaKind::DvdRw);
        const int drive = StartOn({disc});
        if (dao) {
            RecordPlan plan;
            plan.compute_flags = RV_FSC_DVD;
            plan.open_flags = RV_OPEN_DVD_APPEND;
            plan.files = Files();
            const RecordResult r = Record(drive, plan);
            ASSERT_EQ(r.record, 0);
            ASSERT_EQ(r.status, 0);
        } else {
            // vdrive records an imported session incrementally (write type 0).
            StopEngine();
            const std::string image = (dir_ / "session.iso").string();
            std::ofstream(image, std::ios::binary) << std::string(400 * 2048, 'i');
            vdrive::ImportOptions io;
            io.mode = vdrive::ImportMode::Session;
            vdrive::import_image(disc, image, vdrive::MediaKind::DvdRw, io);
        }
        const int reading = dao ? drive : StartOn({disc});
        int kind = 0, blank = 9, writable = 9;
        Read(reading, &kind, &blank, &writable);
        EXPECT_EQ(kind, RV_MEDIA_DVD_RW);
        EXPECT_EQ(blank, 0);
        EXPECT_EQ(writable, dao ? 0 : 1);
        StopEngine();
    }
}

// A first recording of a blank DVD-R that fails leaves the track reserved for it open.
// Closed, it is padded with zeros to its reserved size, which the volume inside it fits, so
// only what the failed recording could not write tells it: nothing at sector 16 (the first
// write failed), or a UDF volume without its last sectors (a middle write failed). The
// track is damaged, and the next recording goes after it.
class PipelineFailedFirstDvdR : public PipelineTest,
                                public ::testing::WithParamInterface<uint32_t> {};

TEST_P(PipelineFailedFirstDvdR, PaddedTrackIsDamagedAndTheNextRecordingFollowsIt) {
    if (!Have("isoinfo")) GTEST_SKIP() << "isoinfo needed";
    const std::string disc = NewDisc("r.vd", vdrive::MediaKind::DvdR);
    const int drive = StartOnModel(disc);
    RecordPlan plan;
    plan.compute_flags = RV_FSC_DVD;
    plan.open_flags = RV_OPEN_DVD_APPEND | RV_OPEN_INCREMENTAL;  // a session the disc can follow
    plan.files = {{"\\A.BIN", MakeFile("a.bin", 3000000, 5)}};
    model_->add_fault(vdrive::Fault::sense_at(0x2A, GetParam(), {0x03, 0x0C, 0x00}));
    EXPECT_EQ(Record(drive, plan).status, Code(SenseStatus(3, 0x0C, 0x00, 0x2A)));
    model_->clear_faults();
    // What the failed recording left open is closed, as the next recording does first.
    int closed = -1;
    ASSERT_EQ(RvCloseIncomplete(drive, &closed), 0);
    ASSERT_EQ(RvCloseIncomplete(drive, &closed), 0);
    EXPECT_EQ(closed, 0) << "nothing left open";
    int kind = -2, blank = -1, writable = -1, start = -1, size = -1, flags = -1;
    ASSERT_EQ(RvGetDiscBasicInfo(drive, &kind, &blank, &writable, nullptr, nullptr), 0);
    EXPECT_EQ(blank, 0);
    EXPECT_EQ(writable, 1);
    ASSERT_EQ(RvGetDiscTrackInfo(drive, 0, &start, &size, nullptr, nullptr, nullptr, &flags), 0);
    EXPECT_EQ(start, 0);
    EXPECT_GT(size, 0);
    EXPECT_TRUE(flags & RV_TRACK_DAMAGED) << "flags " << std::hex << flags;

    plan.files = {{"\\B.TXT", MakeFile("b.txt", 5000, 6)}};
    ASSERT_EQ(Record(drive, plan).status, 0);
    model_->flush();
    kind = -2;
    ASSERT_EQ(RvGetDiscBasicInfo(drive, &kind, &blank, &writable, nullptr, nullptr), 0);
    int next = -1;
    ASSERT_EQ(RvGetDiscTrackInfo(drive, 1, &next, nullptr, nullptr, nullptr, nullptr, &flags), 0);
    EXPECT_GT(next, size) << "recorded after the damaged track";
    EXPECT_FALSE(flags & RV_TRACK_DAMAGED) << "flags " << std::hex << flags;
    const std::string image = Trimmed(Export(disc));
    EXPECT_TRUE(SameBytes(IsoinfoRead(image, static_cast<uint32_t>(next), "/B.TXT", false),
                          ReadLocal(plan.files.at("\\B.TXT"))));
}

// The first write, then the eighth (past the volume's descriptors).
INSTANTIATE_TEST_SUITE_P(Pipeline, PipelineFailedFirstDvdR, ::testing::Values(1u, 8u),
                         [](const auto& i) { return "Write" + std::to_string(i.param); });

}  // namespace
}  // namespace rv::test
