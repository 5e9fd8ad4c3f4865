// The recording pipeline against vdrive recorders served in-process by the helper
// driver: discs, source trees, a recording made in the order the recording page makes
// it, and read-back of exported sessions by independent readers.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "../device/device_test_support.h"
#include "../device/vdrive_unit.h"
#include "api/engine_tables.h"
#include "core/trace.h"
#include "device/drive_control.h"
#include "record/record_thread.h"
#include "rvkit.h"
#include "vdrive/drive.h"
#include "vdrive/media.h"

namespace rv::test {

namespace fs = std::filesystem;

// The waits until ready run at once: the clock jumps ahead with every pause, and the
// pauses are noted (the record thread pauses, the test reads them).
class InstantClock : public WaitClock {
  public:
    uint32_t Seconds() override { return static_cast<uint32_t>(now_ms_.load() / 1000); }
    void Pause(uint32_t ms) override {
        now_ms_ += ms;
        paused_ms_ += ms;
        ++pauses_;
    }
    // Milliseconds and number of pauses since the last call, which forgets them.
    std::pair<uint64_t, int> TakePauses() { return {paused_ms_.exchange(0), pauses_.exchange(0)}; }

  private:
    std::atomic<uint64_t> now_ms_{0};
    std::atomic<uint64_t> paused_ms_{0};
    std::atomic<int> pauses_{0};
};

struct RecordResult {
    int record = -1;      // RvRecord
    int status = -1;      // RvComoVa's last status
    int input = -1;       // RvInputComoVa's last status
    int phase = 0;        // last phase seen
    int done = 0;         // sectors done
    int total = 0;        // total sectors
    int end_address = 0;  // from RvInputFSOpen
    int count = 0;
    std::vector<int> phases;  // every distinct phase seen, in order
    std::string error_path;
};

// A recording as the recording page makes it.
struct RecordPlan {
    uint32_t compute_flags = RV_FSC_CD;
    uint32_t open_flags = RV_OPEN_CD_APPEND;
    unsigned options = 0;
    bool import = false;  // the previous session first
    std::string label = "PIPELINE";
    int32_t modified = 1700000060;  // of the added files
    // Image path -> local source path.
    std::map<std::string, std::string> files;
    std::set<std::string> replaces;  // image paths that replace imported files
    uint32_t buffer = (32u << 16) | 4u;
    // Called once the recording runs (with the stream): to stop it, delete a source...
    std::function<void(int drive, RvStream stream)> while_running;
    // Called once the layout is computed (with the tree), before the stream opens.
    std::function<void(int tree)> after_compute;
    // Called after the stream was opened, before it starts.
    std::function<void()> before_start;
    // >= 0: the image is computed for this start sector without the drive.
    int start_sector = -1;
};

class PipelineTest : public DeviceTest {
  protected:
    void SetUp() override;
    void TearDown() override;

    // A disc file of `kind`; its path.
    std::string NewDisc(const std::string& name, vdrive::MediaKind kind, bool formatted = false);
    // Starts the engine on the helper driver over `discs` and opens the first drive
    // (POSIX: the RVKIT_VDRIVES setting).
    int StartOn(const std::vector<std::string>& discs);
    // Clears what StartOn set (nothing where StartOn is not built).
    static void ForgetHelperSetting();
    // Starts the engine on a fake helper driver over one vdrive recorder of our own
    // (model_), whose faults and command log the test controls; opens "D:".
    int StartOnModel(const std::string& disc, vdrive::DriveSettings settings = {});
    // The opcodes the model drive saw.
    std::vector<uint8_t> Opcodes() const;
    void StopEngine();
    // Writes a local file of `bytes` pseudo-random bytes (seeded) and returns its path.
    std::string MakeFile(const std::string& rel, size_t bytes, uint32_t seed);
    std::string ReadLocal(const std::string& path) const;

    RecordResult Record(int drive, const RecordPlan& plan);

    // The disc exported as it stood after session `n` (0: the whole disc).
    std::string Export(const std::string& disc, uint32_t session = 0);
    // The readers below are Linux tools, run through the shell (POSIX builds).
    // Runs a shell command; its standard output.
    static std::string Run(const std::string& command, int* exit_code = nullptr);
    static bool Have(const char* tool);
    // File contents through isoinfo (Joliet names; `start` = the session's first sector).
    std::string IsoinfoRead(const std::string& image, uint32_t start, const std::string& path,
                            bool joliet = true);
    // The file listing of xorriso for the session at `start`.
    std::string XorrisoList(const std::string& image, uint32_t start);
    // A file's contents through xorriso from the session at `start`.
    std::string XorrisoRead(const std::string& image, uint32_t start, const std::string& path);
    // A file's contents through pycdlib (Joliet, or UDF when `udf`).
    std::string PycdlibRead(const std::string& image, const std::string& path, bool udf = false,
                            bool joliet = true);

    // Every file of `files` (image path -> local path) reads back equal through isoinfo
    // and xorriso from the session at `start` of `image`, and through pycdlib (Joliet)
    // when that session is the image's first.
    void ExpectFilesReadBack(const std::string& image, uint32_t start,
                             const std::map<std::string, std::string>& files);

    // A file's contents through 7z (which reads the UDF tree of a DVD image).
    std::string SevenZipRead(const std::string& image, const std::string& path);

    // A copy of `image` whose volume descriptors at 16 are those of the session at `start`
    // (up to their terminator), without UDF recognition sequence or anchor at 256: readers
    // that take the first session only and prefer UDF (pycdlib, 7z) then see that
    // session's ISO 9660 and Joliet trees, whose records address the whole disc.
    std::string SessionView(const std::string& image, uint32_t start);
    // An overwritable disc exports its whole capacity (gigabytes of zeros): cut to the
    // first 32 MiB, which hold what the tests record.
    static std::string Trimmed(const std::string& image);
    // The first 32 MiB of an overwritable disc as a drive reads them, without exporting its
    // whole capacity first; no other drive may hold the disc meanwhile.
    std::string ReadStart(const std::string& disc);
    // The same through a drive that holds the disc.
    std::string ReadStart(vdrive::Drive& drive);

    // Equal contents, described briefly when they differ.
    static ::testing::AssertionResult SameBytes(const std::string& got, const std::string& want);

    fs::path dir_;
    InstantClock clock_;
    std::unique_ptr<vdrive::Drive> model_;
    std::unique_ptr<RecorderUnit> unit_;
};

}  // namespace rv::test
