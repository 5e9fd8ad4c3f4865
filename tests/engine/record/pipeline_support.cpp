/*
 * Runs a whole recording through the engine's calls and turns the resulting disc into local files
 * that tests can compare. A test makes a disc and source files in the scratch directory, starts
 * the engine on a drive and passes a plan to Record, which builds a tree, a layout and an input
 * stream from it and polls them. Record hands back the final statuses for the test to judge.
 * Export, SessionView, Trimmed and ReadStart then produce images for the readers. The model drive,
 * its unit and the clock belong to the fixture, so the engine has to stop before they go away.
 */
#include "pipeline_support.h"

#include <cstdlib>
#include <cstring>
#include <random>

#include "../device/scratch_name.h"

namespace rv::test {

void PipelineTest::SetUp() {
    DeviceTest::SetUp();
    SetTrace(0, "");
    dir_ = fs::temp_directory_path() / ScratchName("rv_pipe_");
    // A directory of the same name left from another run would mix its files with this test's.
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "src");
    SetRecordWaitClockForTest(&clock_);
}

void PipelineTest::TearDown() {
    StopEngine();
    if (std::getenv("RV_KEEP_PIPELINE")) return;
    SetRecordWaitClockForTest(nullptr);
    SetNotReadyLimitForTest(0);
    ForgetHelperSetting();
    DeviceTest::TearDown();
    // The unit was built on a reference to the model, so it goes first, and both go after the
    // engine and the helper that reach them.
    unit_.reset();
    model_.reset();
    fs::remove_all(dir_);
}

std::string PipelineTest::NewDisc(const std::string& name, vdrive::MediaKind kind, bool formatted) {
    const std::string path = (dir_ / name).string();
    vdrive::CreateOptions o;
    o.formatted = formatted;
    vdrive::create_disc(path, kind, o);
    return path;
}

void PipelineTest::ForgetHelperSetting() {
#ifndef _WIN32
    ::unsetenv("RVKIT_VDRIVES");  // the setting StartOn makes
#endif
}

int PipelineTest::StartOnModel(const std::string& disc, vdrive::DriveSettings settings) {
    // Overrides whatever the caller passed, so this attention is off for every test that starts
    // here.
    settings.power_on_attention = false;
    model_ = std::make_unique<vdrive::Drive>(disc, settings);
    unit_ = std::make_unique<RecorderUnit>(*model_);
    StartHelper({{'D', unit_.get()}});
    int handle = 0;
    EXPECT_EQ(RvGetDriveHandle("D:", &handle), 0);
    // The medium change of the load is answered once.
    RvGetReadyStatus(handle);
    // Opcodes() thus begins with the first command after the drive was opened.
    model_->clear_log();
    return handle;
}

std::vector<uint8_t> PipelineTest::Opcodes() const {
    std::vector<uint8_t> ops;
    // An entry without a CDB counts as 0, which is also the opcode of TEST UNIT READY.
    for (const vdrive::LogEntry& e : model_->log()) ops.push_back(e.cdb.empty() ? 0 : e.cdb[0]);
    return ops;
}

void PipelineTest::StopEngine() {
    // Tests may stop the engine themselves before reading the disc; the call from TearDown then
    // does nothing.
    if (!EngineStarted()) return;
    // A drive that has recorded keeps the engine up (record state above 0): the
    // recordings have ended, so they are forgotten before the stop.
    for (auto& d : Engine().drives) {
        if (d && d->record_state > 1) d->record_state = -1;
    }
    EXPECT_EQ(RvTerminate(), 0);
}

std::string PipelineTest::MakeFile(const std::string& rel, size_t bytes, uint32_t seed) {
    const fs::path p = dir_ / "src" / rel;
    fs::create_directories(p.parent_path());
    // The standard fixes this generator's sequence, so the same seed and size give the same bytes
    // on each run.
    std::mt19937 gen(seed);
    std::string data(bytes, '\0');
    for (char& c : data) c = static_cast<char>(gen());
    // The temporary stream closes at the end of the statement, so the bytes are written out before
    // the path is returned.
    std::ofstream(p, std::ios::binary).write(data.data(), static_cast<std::streamsize>(bytes));
    return p.string();
}

std::string PipelineTest::ReadLocal(const std::string& path) const {
    // A file that cannot be opened reads as an empty string, without a failure of its own.
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

RecordResult PipelineTest::Record(int drive, const RecordPlan& plan) {
    RecordResult out;
    int kind = -2, blank = 0, writable = 0, free_blocks = 0;
    EXPECT_EQ(RvGetDiscBasicInfo(drive, &kind, &blank, &writable, &free_blocks, nullptr), 0);
    int tree = 0;
    EXPECT_EQ(RvFSInit(&tree), 0);
    EXPECT_EQ(RvFSSetStrings(tree, plan.label.c_str(), "", "", "", nullptr, nullptr, nullptr,
                             nullptr, nullptr, nullptr, nullptr),
              0);
    if (plan.import && blank != 1) {
        int sessions = 0, tracks = 0;
        RvGetDiscAdvancedInfo(drive, &sessions, &tracks, nullptr, nullptr, nullptr, nullptr,
                              nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        // The last recorded track: an overwritable DVD has no empty next track after it
        // (a DVD-RW recorded sequentially has, as a DVD-R has).
        int last_flags = 0;
        RvGetDiscTrackInfo(drive, tracks - 1, nullptr, nullptr, nullptr, nullptr, nullptr,
                           &last_flags);
        const bool rw = (kind & (RV_MEDIA_DVD_RW | RV_MEDIA_DVD_PLUS_RW)) != 0 &&
                        !(last_flags & RV_TRACK_EMPTY);
        // Track numbers count from 0 here. With 3 tracks of which the last is empty, track 1 is
        // loaded; on a rewritable DVD whose last track is not empty, track 2 is.
        EXPECT_EQ(RvFSLoadExisting(tree, drive, tracks - (rw ? 1 : 2), 0), 0);
    }
    for (const auto& [image, local] : plan.files) {
        // Directories on the way are created by the path walk.
        const auto size = fs::file_size(local);
        // The size is entered now, so a file that before_start or while_running changes keeps this
        // length in the tree.
        const int added =
            RvFSNewFileEx(tree, image.c_str(), local.c_str(), plan.modified - 60, plan.modified, 0,
                          static_cast<uint32_t>(size), 0, 0, nullptr, 0);
        // An imported file of the same path is replaced (and reported as existing).
        EXPECT_EQ(added, plan.replaces.count(image) ? RV_FILE_EXISTS : 0) << image;
    }
    // With the drive, the layout takes its start address from the disc information.
    const int computed = plan.start_sector >= 0
                             ? RvFSCompute(tree, -plan.start_sector, plan.compute_flags)
                             : RvFSCompute(tree, drive, plan.compute_flags);
    // A start sector went in negated where the drive handle otherwise goes: 12000 was passed as
    // -12000. The default of -1 selects the drive.
    EXPECT_EQ(computed, 0);
    if (plan.after_compute) plan.after_compute(tree);
    RvStream stream = 0;
    EXPECT_EQ(RvInputFSOpen(&stream, &out.end_address, &out.count, tree, plan.open_flags), 0);
    out.record = RvRecord(drive, stream, RV_SPEED_MAXIMUM, plan.options);
    // If the recording is refused, the input is never started and the hooks do not run, but the
    // stream and the tree are still released below.
    if (out.record == 0) {
        if (plan.before_start) plan.before_start();
        EXPECT_EQ(RvInputStart(stream, plan.buffer), 0);
        // Runs on this thread, so polling waits until the hook returns and phases that pass
        // meanwhile are not noted.
        if (plan.while_running) plan.while_running(drive, stream);
        for (;;) {
            out.status = RvComoVa(drive, &out.phase, &out.done, &out.total, nullptr, nullptr);
            // Drops repeats in a row only: 1, 1, 2, 1 is kept as 1, 2, 1.
            if (out.phases.empty() || out.phases.back() != out.phase)
                out.phases.push_back(out.phase);
            if (out.status != 2) break;
            RvSleep(2);
        }
    }
    char path[512] = {};
    for (int i = 0; i < 5000; ++i) {
        out.input = RvInputComoVa(stream, nullptr, nullptr, path);
        // After an accepted recording one pass is enough here; after a refused one this waits
        // while the input reports 2, for at most 5000 passes.
        if (out.input != 2 || out.record != 0) break;
        RvSleep(2);
    }
    // Production may still be ending after a stop.
    for (int i = 0; i < 5000 && RvInputComoVa(stream, nullptr, nullptr, path) == 2; ++i) RvSleep(2);
    // Asked once more after the waits, so that the status and the path describe the same final
    // state.
    out.input = RvInputComoVa(stream, nullptr, nullptr, path);
    out.error_path = path;
    // The stream was opened on the tree, so it is ended and closed before the tree is.
    EXPECT_EQ(RvInputEnd(stream), 0);
    EXPECT_EQ(RvInputClose(stream), 0);
    EXPECT_EQ(RvFSEnd(tree), 0);
    return out;
}

std::string PipelineTest::Export(const std::string& disc, uint32_t session) {
    // Counts across the whole process, so a second export in one test does not overwrite the
    // first.
    static int n = 0;
    const std::string out = (dir_ / ("export" + std::to_string(n++) + ".iso")).string();
    vdrive::ExportRange r;
    if (session != 0) {
        r.scope = vdrive::ExportRange::Scope::Session;
        r.number = session;
    }
    vdrive::export_image(disc, out, r);
    return out;
}

std::string PipelineTest::SessionView(const std::string& image, uint32_t start) {
    std::string bytes = ReadLocal(image);
    // Only the descriptors: the first session's files may follow its own closely.
    uint32_t s = 16;
    // For a start of 12000, sector 12016 lands on 16, 12017 on 17, up to and including the
    // terminator (type 255). With a start of 0 nothing is copied and the loop just finds the
    // terminator.
    for (; s < 32 && (start + s + 1) * 2048 <= bytes.size(); ++s) {
        if (start != 0) std::memcpy(&bytes[s * 2048], &bytes[(start + s) * 2048], 2048);
        if (static_cast<uint8_t>(bytes[s * 2048]) == 255) break;
    }
    // Steps past the terminator first: if that was sector 18, the search begins at 19. The
    // identifier sits in bytes 1 to 5 of a sector.
    for (++s; s < 32 && (s + 1) * 2048 <= bytes.size(); ++s) {
        const std::string id = bytes.substr(s * 2048 + 1, 5);
        if (id == "BEA01" || id == "NSR02" || id == "NSR03" || id == "TEA01")
            std::memset(&bytes[s * 2048], 0, 2048);
    }
    // An anchor is tag 2 recording its own location, 256.
    if (bytes.size() >= 257 * 2048) {
        // Both fields are little-endian: bytes 0 and 1 hold the tag, bytes 12 to 15 the location,
        // where 0, 1, 0, 0 gives 256.
        const auto* a = reinterpret_cast<const uint8_t*>(&bytes[256 * 2048]);
        if (a[0] == 2 && a[1] == 0 && a[12] == 0 && a[13] == 1 && a[14] == 0 && a[15] == 0)
            std::memset(&bytes[256 * 2048], 0, 2048);
    }
    const std::string out = image + ".view";
    std::ofstream(out, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return out;
}

std::string PipelineTest::Trimmed(const std::string& image) {
    // Cuts the file itself, not a copy. An image of 1 GiB or less stays as it is.
    if (fs::file_size(image) > (1u << 30)) fs::resize_file(image, 32u << 20);
    return image;
}

std::string PipelineTest::ReadStart(const std::string& disc) {
    vdrive::DriveSettings settings;
    settings.power_on_attention = false;
    vdrive::Drive drive(disc, settings);
    const uint8_t tur[6] = {};
    // Its status is not checked, as it is there to take the attention that the first READ(10)
    // would otherwise get.
    drive.execute(tur, 6, vdrive::Direction::None, nullptr, 0);  // the load's attention
    return ReadStart(drive);
}

// Sends no command ahead of the reads, so a drive passed in must have no attention pending.
std::string PipelineTest::ReadStart(vdrive::Drive& drive) {
    // 16384 sectors of 2048 bytes are 32 MiB, read in 512 commands of 64 KiB. The chunk divides
    // the total evenly, so the last read ends exactly at the buffer's end, and it fits the low
    // byte of the transfer length.
    constexpr uint32_t kSectors = 16384, kChunk = 32;
    std::string bytes(size_t(kSectors) * 2048, '\0');
    // The address goes into the CDB high byte first: the last one, 16352, becomes 0x00, 0x00,
    // 0x3F, 0xE0.
    for (uint32_t lba = 0; lba < kSectors; lba += kChunk) {
        // MMC-5 6.16 READ(10)
        const uint8_t cdb[10] = {0x28,
                                 0,
                                 uint8_t(lba >> 24),
                                 uint8_t(lba >> 16),
                                 uint8_t(lba >> 8),
                                 uint8_t(lba),
                                 0,
                                 0,
                                 kChunk,
                                 0};
        auto* out = reinterpret_cast<uint8_t*>(&bytes[size_t(lba) * 2048]);
        EXPECT_EQ(drive.execute(cdb, 10, vdrive::Direction::In, out, kChunk * 2048).status, 0)
            << "READ(10) at " << lba;
    }
    static int n = 0;
    const std::string out = (dir_ / ("start" + std::to_string(n++) + ".iso")).string();
    std::ofstream(out, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return out;
}

::testing::AssertionResult PipelineTest::SameBytes(const std::string& got,
                                                   const std::string& want) {
    if (got == want) return ::testing::AssertionSuccess();
    // Stops at the end of the shorter string, so "abc" against "abcd" reports a difference at 3.
    size_t at = 0;
    while (at < got.size() && at < want.size() && got[at] == want[at]) ++at;
    return ::testing::AssertionFailure() << got.size() << " bytes read, " << want.size()
                                         << " expected, first difference at " << at;
}

}  // namespace rv::test
