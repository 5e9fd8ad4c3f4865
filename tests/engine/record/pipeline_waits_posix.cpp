// The waits after the flush and the closing commands of a whole recording: a recorder
// behind a kernel driver's route is given its settling pauses, the engine's own
// in-process recorder none.
#include "pipeline_support.h"

namespace rv::test {
namespace {

class PipelineWaits : public PipelineTest {};

TEST_F(PipelineWaits, OnlyTheInProcessRecorderIsNotLeftToSettle) {
    struct Case {
        const char* name;
        vdrive::MediaKind kind;
        uint32_t compute_flags;
        uint32_t open_flags;
        int waits;  // flush, then the closing commands that are waited for
    } cases[] = {
        {"cdr", vdrive::MediaKind::CdR, RV_FSC_CD, RV_OPEN_CD_APPEND, 2},
        {"dvdpr", vdrive::MediaKind::DvdPlusR, RV_FSC_DVD, RV_OPEN_DVD_APPEND, 3},
    };
    for (const Case& c : cases) {
        for (bool in_process : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (in_process ? " in-process" : " kernel driver"));
            const std::string disc =
                NewDisc(std::string(c.name) + (in_process ? "_own.vd" : "_driver.vd"), c.kind);
            // The same vdrive model either way: served by the engine itself (the setting
            // of virtual discs), or behind a stand-in for a kernel driver.
            const int drive = in_process ? StartOn({disc}) : StartOnModel(disc);
            EXPECT_EQ(LookupDrive(drive)->in_process, in_process ? 1 : 0);
            RecordPlan plan;
            plan.compute_flags = c.compute_flags;
            plan.open_flags = c.open_flags;
            plan.files = {{"\\data.bin", MakeFile(std::string(c.name) + ".bin", 200000, 7)}};
            clock_.TakePauses();
            const RecordResult r = Record(drive, plan);
            ASSERT_EQ(r.record, 0);
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(r.input, 0);
            const auto [paused_ms, pauses] = clock_.TakePauses();
            if (in_process) {
                EXPECT_EQ(paused_ms, 0u);
                EXPECT_EQ(pauses, 0);
            } else {
                // Each wait: 4 s before its first test, 5 s after success.
                EXPECT_EQ(paused_ms, uint64_t(c.waits) * 9000u);
                EXPECT_EQ(pauses, c.waits * 9);
            }
            StopEngine();
            Stop();
            ForgetHelperSetting();
            const vdrive::DiscSummary sum = vdrive::describe_disc(disc);
            EXPECT_EQ(sum.status, vdrive::DiscStatus::Appendable);
            EXPECT_EQ(sum.sessions.size(), 2u) << "the recorded one and the open one";
        }
    }
}

}  // namespace
}  // namespace rv::test
