// How a recording ends when its closing goes wrong: a disc closed instead of left open is
// told from a plain success, and a check that fails after the session was closed does not
// make the recording a failure.
#include <algorithm>

#include "pipeline_support.h"

namespace rv::test {
namespace {

constexpr uint8_t kCloseTrackSession = 0x5B;
constexpr uint8_t kReadDiscInformation = 0x51;

class PipelineClosing : public PipelineTest {
  protected:
    RecordPlan Plan(bool dvd) {
        RecordPlan p;
        p.files = {{"\\data.bin", MakeFile("data.bin", 1 << 20, 5)}};
        if (dvd) {
            p.compute_flags = RV_FSC_DVD;
            p.open_flags = RV_OPEN_DVD_APPEND | RV_OPEN_INCREMENTAL;
        }
        return p;
    }
    size_t Count(uint8_t op) const {
        const auto ops = Opcodes();
        return static_cast<size_t>(std::count(ops.begin(), ops.end(), op));
    }
};

TEST_F(PipelineClosing, CdSessionThatCouldNotStayOpenSaysTheDiscWasClosed) {
    const std::string disc = NewDisc("cdr.vd", vdrive::MediaKind::CdR);
    const int drive = StartOnModel(disc);
    // The close keeping the disc open fails; closing it for good is what the drive takes.
    model_->add_fault(vdrive::Fault::sense_at(kCloseTrackSession, 1, {0x03, 0x0C, 0x00}));
    const RecordResult r = Record(drive, Plan(false));
    ASSERT_EQ(r.record, 0);
    EXPECT_EQ(r.status, RV_DISC_CLOSED) << "not a plain success";
    EXPECT_EQ(vdrive::describe_disc(disc).status, vdrive::DiscStatus::Complete);
}

TEST_F(PipelineClosing, DiscInformationTimingOutAfterTheClosedSessionIsNoFailure) {
    struct Case {
        const char* name;
        vdrive::MediaKind kind;
        bool dvd;
    } cases[] = {{"cd-r", vdrive::MediaKind::CdR, false},
                 {"dvd+r", vdrive::MediaKind::DvdPlusR, true},
                 {"dvd-r", vdrive::MediaKind::DvdR, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A clean recording first: how many READ DISC INFORMATION it sends in all; the
        // last one checks the closed session.
        int drive = StartOnModel(NewDisc(std::string(c.name) + "-a.vd", c.kind));
        const size_t before = Count(kReadDiscInformation);
        RecordResult clean = Record(drive, Plan(c.dvd));
        ASSERT_EQ(clean.status, 0);
        const auto ops = Opcodes();
        const size_t reads = Count(kReadDiscInformation) - before;
        const auto last_close = std::find(ops.rbegin(), ops.rend(), kCloseTrackSession);
        const auto last_read = std::find(ops.rbegin(), ops.rend(), kReadDiscInformation);
        ASSERT_TRUE(last_close != ops.rend() && last_read < last_close)
            << "the session's close is checked by READ DISC INFORMATION";
        StopEngine();

        const std::string disc = NewDisc(std::string(c.name) + "-b.vd", c.kind);
        drive = StartOnModel(disc);
        model_->add_fault(
            vdrive::Fault::timeout_at(kReadDiscInformation, static_cast<uint32_t>(reads)));
        const RecordResult r = Record(drive, Plan(c.dvd));
        EXPECT_EQ(r.status, 0) << "the session is closed; only a check of it timed out";
        EXPECT_EQ(vdrive::describe_disc(disc).status, vdrive::DiscStatus::Appendable);
        StopEngine();
    }
}

}  // namespace
}  // namespace rv::test
