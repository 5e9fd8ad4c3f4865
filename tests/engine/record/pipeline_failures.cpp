// Recordings that fail, are stopped, simulate or verify, on a vdrive recorder whose
// faults and command log the test controls.
#include <algorithm>

#include "device/execute.h"
#include "device/scsi_status.h"
#include "pipeline_support.h"
#include "record/write_params.h"

namespace rv::test {
namespace {

constexpr uint8_t kWrite10 = 0x2A;
constexpr uint8_t kSynchronizeCache = 0x35;
constexpr uint8_t kCloseTrackSession = 0x5B;

class PipelineFailures : public PipelineTest {
  protected:
    RecordPlan Plan(size_t bytes = 2 << 20) {
        RecordPlan p;
        p.files = {{"\\data.bin", MakeFile("data.bin", bytes, 7)},
                   {"\\small.txt", MakeFile("small.txt", 100, 8)}};
        return p;
    }
    size_t Count(uint8_t op) const {
        const auto ops = Opcodes();
        return static_cast<size_t>(std::count(ops.begin(), ops.end(), op));
    }
    // Index of the last command `op` in the log (or npos).
    size_t Last(uint8_t op) const {
        const auto ops = Opcodes();
        for (size_t i = ops.size(); i-- > 0;)
            if (ops[i] == op) return i;
        return std::string::npos;
    }
};

TEST_F(PipelineFailures, WriteErrorEndsWithItsStatusAfterFlushing) {
    const int drive = StartOnModel(NewDisc("cdr.vd", vdrive::MediaKind::CdR));
    model_->add_fault(vdrive::Fault::sense_at(kWrite10, 3, {0x03, 0x0C, 0x00}));
    const RecordResult r = Record(drive, Plan());
    ASSERT_EQ(r.record, 0);
    EXPECT_EQ(r.status, Code(SenseStatus(3, 0x0C, 0x00, kWrite10)));
    EXPECT_EQ(Count(kWrite10), 3u) << "no write after the failed one";
    EXPECT_NE(Last(kSynchronizeCache), std::string::npos);
    EXPECT_GT(Last(kSynchronizeCache), Last(kWrite10)) << "the cache is flushed after it";
    EXPECT_EQ(Count(kCloseTrackSession), 0u) << "no session closed without option 0x08";
    EXPECT_NE(std::find(r.phases.begin(), r.phases.end(), RV_PHASE_ENDING), r.phases.end());
}

TEST_F(PipelineFailures, WriteErrorWithCloseOptionStillClosesTheSession) {
    const int drive = StartOnModel(NewDisc("cdr.vd", vdrive::MediaKind::CdR));
    model_->add_fault(vdrive::Fault::sense_at(kWrite10, 3, {0x03, 0x0C, 0x00}));
    RecordPlan p = Plan();
    p.options = RV_RECORD_CLOSE_AFTER_FAILURE;
    const RecordResult r = Record(drive, p);
    EXPECT_EQ(r.status, Code(SenseStatus(3, 0x0C, 0x00, kWrite10)));
    EXPECT_EQ(Count(kCloseTrackSession), 1u);
}

TEST_F(PipelineFailures, LongWriteInProgressIsRetriedUntilTheWriteSucceeds) {
    const std::string disc = NewDisc("dvd.vd", vdrive::MediaKind::DvdPlusR);
    const int drive = StartOnModel(disc);
    // Five WRITE(10)s in a row answered 2/04/08 from the fourth write on.
    model_->add_fault(vdrive::Fault::not_ready(kWrite10, 4, 5));
    RecordPlan p = Plan();
    p.compute_flags = RV_FSC_DVD;
    p.open_flags = RV_OPEN_DVD_CLOSE;
    const RecordResult r = Record(drive, p);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.done, r.total);
    StopEngine();
    EXPECT_EQ(vdrive::describe_disc(disc).status, vdrive::DiscStatus::Complete);
#ifndef _WIN32
    // Read back by pycdlib, a Linux tool.
    EXPECT_TRUE(
        SameBytes(PycdlibRead(Export(disc), "/data.bin", true), ReadLocal(p.files["\\data.bin"])));
#endif
}

TEST_F(PipelineFailures, NotReadyRetryIsBounded) {
    const int drive = StartOnModel(NewDisc("dvd.vd", vdrive::MediaKind::DvdPlusR));
    SetNotReadyLimitForTest(200);
    vdrive::Fault f = vdrive::Fault::not_ready(kWrite10, 2, 1000000);
    model_->add_fault(f);
    RecordPlan p = Plan();
    p.compute_flags = RV_FSC_DVD;
    p.open_flags = RV_OPEN_DVD_APPEND;
    const RecordResult r = Record(drive, p);
    EXPECT_EQ(r.status, Code(SenseStatus(2, 0x04, 0x08, kWrite10)));
}

TEST_F(PipelineFailures, StopDuringWritingEndsStoppedAfterFlushing) {
    const int drive = StartOnModel(NewDisc("cdr.vd", vdrive::MediaKind::CdR));
    // The drive is busy with the second write for a while (about a second of retries):
    // the stop arrives meanwhile.
    model_->add_fault(vdrive::Fault::not_ready(kWrite10, 2, 60));
    RecordPlan p = Plan();
    // The phase the stop arrived in: the result's own polling starts only after it.
    int stopped_in = 0;
    p.while_running = [&stopped_in](int d, RvStream) {
        int phase = 0;
        for (int i = 0; i < 5000 && RvComoVa(d, &phase, nullptr, nullptr, nullptr, nullptr) == 2 &&
                        (phase < 1 || phase > 99);
             ++i)
            RvSleep(1);
        stopped_in = phase;
        EXPECT_EQ(RvStop(d), 0);
    };
    const RecordResult r = Record(drive, p);
    model_->clear_faults();
    EXPECT_EQ(r.status, RV_ABORTED);
    EXPECT_EQ(stopped_in, 1) << "the stop arrived while track 1 was written";
    EXPECT_LT(r.done, r.total);
    EXPECT_GT(Last(kSynchronizeCache), Last(kWrite10)) << "flushed after the last write";
    EXPECT_EQ(RvStop(drive), RV_SEQUENCE_ERROR) << "nothing left to stop";
}

TEST_F(PipelineFailures, SourceDeletedAfterTheLayoutFailsWith202AndItsPath) {
    const int drive = StartOnModel(NewDisc("cdr.vd", vdrive::MediaKind::CdR));
    RecordPlan p = Plan();
    const std::string victim = p.files["\\small.txt"];
    p.before_start = [&] { fs::remove(victim); };
    const RecordResult r = Record(drive, p);
    EXPECT_EQ(r.input, RV_FILE_NOT_FOUND);
    EXPECT_EQ(r.error_path, victim);
    // The recording reports the stream's failure instead of a success.
    EXPECT_EQ(r.status, RV_FILE_NOT_FOUND);
}

TEST_F(PipelineFailures, TestWriteLeavesTheDiscBlankAndTheTestWriteBitCleared) {
    const std::string disc = NewDisc("cdr.vd", vdrive::MediaKind::CdR);
    const int drive = StartOnModel(disc);
    RecordPlan p = Plan();
    p.options = RV_RECORD_TEST_WRITE;
    const RecordResult r = Record(drive, p);
    EXPECT_EQ(r.status, 0);
    EXPECT_GT(Count(kWrite10), 0u);
    uint8_t page[254] = {};
    const uint8_t sense[10] = {0x5A, 0, 0x05, 0, 0, 0, 0, 0, 254, 0};
    ASSERT_TRUE(model_->execute(sense, 10, vdrive::Direction::In, page, 254).good());
    const uint32_t at = 8u + (page[6] << 8 | page[7]);
    EXPECT_EQ(page[at + 2] & 0x10, 0) << "Test Write cleared";
    int kind = 0, blank = 0;
    EXPECT_EQ(RvGetDiscBasicInfo(drive, &kind, &blank, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(blank, 1);
    StopEngine();
    EXPECT_EQ(vdrive::describe_disc(disc).status, vdrive::DiscStatus::Blank);
}

TEST_F(PipelineFailures, VerifyOnlyPassesAnUnchangedTreeAndFindsAChangedSector) {
    const std::string disc = NewDisc("dvd.vd", vdrive::MediaKind::DvdPlusR);
    const int drive = StartOnModel(disc);
    RecordPlan p = Plan();
    p.compute_flags = RV_FSC_DVD;
    p.open_flags = RV_OPEN_DVD_CLOSE;
    p.start_sector = 0;
    ASSERT_EQ(Record(drive, p).status, 0);

    RecordPlan v = p;
    v.options = RV_RECORD_VERIFY_ONLY;
    const size_t writes = Count(kWrite10);
    EXPECT_EQ(Record(drive, v).status, 0);
    EXPECT_EQ(Count(kWrite10), writes) << "verify writes nothing";

    // One byte of the source changes: the disc no longer matches the stream.
    {
        std::fstream f(p.files["\\data.bin"], std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(100000);
        f.put('\x5A' ^ ReadLocal(p.files["\\data.bin"])[100000]);
    }
    const RecordResult bad = Record(drive, v);
    EXPECT_EQ(bad.status, RV_VERIFY_MISMATCH);
}

TEST_F(PipelineFailures, ProgressCallsOnADriveThatNeverRecorded) {
    const int drive = StartOnModel(NewDisc("cdr.vd", vdrive::MediaKind::CdR));
    int phase = 77;
    EXPECT_EQ(RvComoVa(drive, &phase, nullptr, nullptr, nullptr, nullptr), RV_SEQUENCE_ERROR);
    EXPECT_EQ(phase, 77) << "outputs untouched";
    EXPECT_EQ(RvStop(drive), RV_SEQUENCE_ERROR);
    EXPECT_EQ(RvComoVa(drive + 1, nullptr, nullptr, nullptr, nullptr, nullptr), RV_PARAMETER_ERROR);
}

}  // namespace
}  // namespace rv::test

namespace rv::test {
namespace {

// The buffer underrun setting on recorders with and without BUFE in page 5.
class WriteParamsOnDrive : public PipelineTest {
  protected:
    // The device of `name`, resolved as a drive handle's opening does.
    static Device Drive(const char* name) {
        Device device{};
        EXPECT_EQ(ResolveDevice(name, &device), Status::kOk);
        return device;
    }

  protected:
    // Byte `n` of page `code` as the model drive holds it.
    int PageByte(uint8_t code, uint32_t n) {
        uint8_t page[254] = {};
        const uint8_t cdb[10] = {0x5A, 0, code, 0, 0, 0, 0, 0, 254, 0};
        if (!model_->execute(cdb, 10, vdrive::Direction::In, page, 254).good()) return -1;
        return page[8u + (page[6] << 8 | page[7]) + n];
    }
};

TEST_F(WriteParamsOnDrive, BufferUnderrunProtectionGoesToPageFive) {
    StartOnModel(NewDisc("cdr.vd", vdrive::MediaKind::CdR));
    SetBufferUnderrunProtection(Drive("D:"), true);
    EXPECT_EQ(PageByte(0x05, 2) & 0x40, 0x40);
    SetBufferUnderrunProtection(Drive("D:"), false);
    EXPECT_EQ(PageByte(0x05, 2) & 0x40, 0);
}

TEST_F(WriteParamsOnDrive, DriveRefusingBufeInPageFiveGetsTheVendorPage) {
    StartOnModel(NewDisc("cdr.vd", vdrive::MediaKind::CdR));
    // The MODE SELECT of page 5 is refused as an invalid field in the parameter list.
    model_->add_fault(vdrive::Fault::sense_at(0x55, 1, {0x05, 0x26, 0x00}));
    SetBufferUnderrunProtection(Drive("D:"), true);
    EXPECT_EQ(PageByte(0x05, 2) & 0x40, 0);
    // Then the vendor page is read and selected back with its enable bit (byte 3 bit 0,
    // the layout of the drives that have the page; the select's answer is ignored).
    std::vector<std::vector<uint8_t>> cdbs;
    for (const vdrive::LogEntry& e : model_->log()) cdbs.push_back(e.cdb);
    ASSERT_GE(cdbs.size(), 4u);
    EXPECT_EQ(cdbs[2][0], 0x5A);
    EXPECT_EQ(cdbs[2][2] & 0x3F, 0x30);
    EXPECT_EQ(cdbs[3][0], 0x55);
}

}  // namespace
}  // namespace rv::test
