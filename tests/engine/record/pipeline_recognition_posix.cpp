// Recognition of discs the pipeline recorded onto vdrive media: what a recording mode
// leaves behind decides whether the disc takes more.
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

}  // namespace
}  // namespace rv::test
