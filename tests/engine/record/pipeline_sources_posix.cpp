// Sources that change while they are recorded: a file cut short fails the recording with
// its path, a file that grows is recorded as long as it was when it was listed. The
// drive is held at one of its writes meanwhile, so the test knows how far the input has
// read.
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "pipeline_support.h"

namespace rv::test {
namespace {

constexpr uint8_t kWrite10 = 0x2A;

// A recorder that stops at its `nth` WRITE(10) until the test lets it go on.
class HeldAtWrite : public Unit {
  public:
    HeldAtWrite(vdrive::Drive& drive, uint32_t nth) : inner_(drive), nth_(nth) {}

    Answer Run(const uint8_t* cdb, size_t cdb_length, Dir dir, uint8_t* buf, uint32_t length,
               uint32_t timeout_s) override {
        if (cdb_length > 0 && cdb[0] == kWrite10) {
            std::unique_lock<std::mutex> lock(m_);
            if (++writes_ == nth_) {
                held_ = true;
                cv_.notify_all();
                cv_.wait(lock, [&] { return released_; });
            }
        }
        return inner_.Run(cdb, cdb_length, dir, buf, length, timeout_s);
    }
    // True once the drive is held (within a generous time).
    bool WaitHeld() {
        std::unique_lock<std::mutex> lock(m_);
        return cv_.wait_for(lock, std::chrono::seconds(60), [&] { return held_; });
    }
    void Release() {
        std::lock_guard<std::mutex> lock(m_);
        released_ = true;
        cv_.notify_all();
    }

  private:
    RecorderUnit inner_;
    const uint32_t nth_;
    std::mutex m_;
    std::condition_variable cv_;
    uint32_t writes_ = 0;
    bool held_ = false, released_ = false;
};

struct Medium {
    const char* name;
    vdrive::MediaKind kind;
    uint32_t compute_flags;
    uint32_t open_flags;
};

class ChangingSource : public PipelineTest, public ::testing::WithParamInterface<Medium> {
  protected:
    void TearDown() override {
        if (held_) held_->Release();
        PipelineTest::TearDown();
        held_.reset();
    }
    // The engine on a recorder held at its second write.
    int StartHeld(const std::string& disc) {
        vdrive::DriveSettings settings;
        settings.power_on_attention = false;
        model_ = std::make_unique<vdrive::Drive>(disc, settings);
        held_ = std::make_unique<HeldAtWrite>(*model_, 2);
        StartHelper({{'D', held_.get()}});
        int handle = 0;
        EXPECT_EQ(RvGetDriveHandle("D:", &handle), 0);
        RvGetReadyStatus(handle);
        return handle;
    }
    RecordPlan Plan() const {
        RecordPlan p;
        p.compute_flags = GetParam().compute_flags;
        p.open_flags = GetParam().open_flags;
        // A ring of 4 MB: the input cannot read far ahead of a drive that is held.
        p.buffer = (32u << 16) | 4u;
        return p;
    }

    std::unique_ptr<HeldAtWrite> held_;
};

TEST_P(ChangingSource, FileCutShortWhileRecordedFailsWithItsPath) {
    const int drive = StartHeld(NewDisc("disc.vd", GetParam().kind));
    RecordPlan p = Plan();
    constexpr size_t kListed = 12u << 20, kCut = 6u << 20;
    const std::string big = MakeFile("big.bin", kListed, 3);
    p.files = {{"\\big.bin", big}, {"\\small.txt", MakeFile("small.txt", 100, 4)}};
    int32_t produced_when_cut = -1;
    p.while_running = [&](int, RvStream stream) {
        if (!held_->WaitHeld()) {
            ADD_FAILURE() << "the drive never reached its second write";
            held_->Release();
            return;
        }
        // The input has filled the ring and waits: it has read the file's first
        // megabytes only, then the file is cut behind them.
        RvInputComoVa(stream, nullptr, &produced_when_cut, nullptr);
        fs::resize_file(big, kCut);
        held_->Release();
    };
    const RecordResult r = Record(drive, p);
    ASSERT_EQ(r.record, 0);
    ASSERT_GT(produced_when_cut, 0);
    EXPECT_LT(static_cast<size_t>(produced_when_cut) * 2048, kCut)
        << "the input had read past the cut before it was made";
    EXPECT_EQ(r.input, RV_END_OF_FILE);
    EXPECT_EQ(r.error_path, big);
    // The recording fails with the source's status instead of ending as recorded.
    EXPECT_EQ(r.status, RV_END_OF_FILE);
    EXPECT_LT(r.done, r.total);
}

TEST_P(ChangingSource, FileThatGrowsIsRecordedAsListed) {
    const std::string disc = NewDisc("disc.vd", GetParam().kind);
    const int drive = StartHeld(disc);
    held_->Release();  // nothing to hold here
    RecordPlan p = Plan();
    const std::string log = MakeFile("log.txt", 300000, 5);
    const std::string listed = ReadLocal(log);
    p.files = {{"\\log.txt", log}};
    p.before_start = [&] {
        std::ofstream(log, std::ios::binary | std::ios::app) << std::string(70000, 'x');
    };
    const RecordResult r = Record(drive, p);
    ASSERT_EQ(r.record, 0);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.input, 0);
    StopEngine();
    const std::string image = Export(disc);
    if (GetParam().compute_flags == RV_FSC_DVD) {
        EXPECT_TRUE(SameBytes(PycdlibRead(image, "/log.txt", true), listed));
    } else {
        EXPECT_TRUE(SameBytes(IsoinfoRead(image, 0, "/log.txt"), listed));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Media, ChangingSource,
    ::testing::Values(Medium{"CdR", vdrive::MediaKind::CdR, RV_FSC_CD, RV_OPEN_CD_APPEND},
                      Medium{"DvdPlusR", vdrive::MediaKind::DvdPlusR, RV_FSC_DVD,
                             RV_OPEN_DVD_CLOSE},
                      Medium{"DvdR", vdrive::MediaKind::DvdR, RV_FSC_DVD, RV_OPEN_DVD_APPEND}),
    [](const ::testing::TestParamInfo<Medium>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace rv::test
