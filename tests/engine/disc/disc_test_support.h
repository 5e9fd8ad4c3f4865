// The disc tests' fixtures: the engine started on the helper route over units that are
// vdrive recorders (with their disc files made on the fly) or scripted discs, and small
// builders of the data those units hold.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "../device/device_test_support.h"
#include "disc/disc_cache.h"
#include "rvkit.h"
#include "vdrive/drive.h"
#include "vdrive/media.h"

namespace rv::test {

// Big-endian writers for replies built by hand.
inline void PutBe(std::vector<uint8_t>& r, size_t at, uint32_t v, int bytes) {
    if (r.size() < at + static_cast<size_t>(bytes)) r.resize(at + static_cast<size_t>(bytes), 0);
    for (int i = 0; i < bytes; ++i) {
        r[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * (bytes - 1 - i)));
    }
}

// Opcodes of a command log.
inline std::vector<uint8_t> OpcodesOf(const std::vector<Seen>& log) {
    std::vector<uint8_t> ops;
    for (const Seen& s : log) ops.push_back(s.cdb.empty() ? 0 : s.cdb[0]);
    return ops;
}

// A drive whose disc is described by a handler per command (the identity and anything
// without a handler come from ScriptedUnit); every command is logged.
class ScriptedDisc : public ScriptedUnit {
  public:
    // The reply of a command, or nullopt to answer as ScriptedUnit does. For a command
    // that sends data, `reply` holds that data on entry.
    using Handler =
        std::function<std::optional<Answer>(const uint8_t* cdb, std::vector<uint8_t>& reply)>;
    std::map<uint8_t, Handler> handlers;

    Answer Run(const uint8_t* cdb, size_t cdb_length, Dir dir, uint8_t* buf, uint32_t length,
               uint32_t timeout_s) override;
};

// A folder for the test's disc files, removed afterwards.
class TempFolder {
  public:
    TempFolder();
    ~TempFolder();
    std::string File(const std::string& name) const { return (path_ / name).string(); }

  private:
    std::filesystem::path path_;
};

// An image of `sectors` 2048-byte sectors, sector 16 holding an ISO 9660 primary volume
// descriptor with volume space size `volume` when it is non-zero; other sectors carry a
// non-zero pattern.
std::vector<uint8_t> MakeImage(uint32_t sectors, uint32_t volume);
void WriteFile(const std::string& path, const std::vector<uint8_t>& data);

// A vdrive recorder as a unit; its own power-on and load attentions are consumed.
class VdriveUnit : public Unit {
  public:
    explicit VdriveUnit(const std::string& disc, vdrive::DriveSettings settings = Settings());
    static vdrive::DriveSettings Settings();
    Answer Run(const uint8_t* cdb, size_t cdb_length, Dir dir, uint8_t* buf, uint32_t length,
               uint32_t timeout_s) override;
    // Commands since the last clear, as opcodes.
    std::vector<uint8_t> Opcodes() const;
    // Runs a command on the recorder directly (test set-up, not through the engine).
    vdrive::CommandResult Direct(std::vector<uint8_t> cdb, vdrive::Direction dir,
                                 std::vector<uint8_t>* data = nullptr);
    // WRITE(10) of `data` (2048-byte sectors) at `lba`.
    void WriteSectors(uint32_t lba, const std::vector<uint8_t>& data);

    vdrive::Drive drive;
};

// The engine on the helper route over `units` (drive letters E:, F:, ...).
class DiscTest : public DeviceTest {
  protected:
    // Starts the engine over the units and opens a handle on the first.
    int Open(std::vector<Unit*> units);
    static int Kind(int handle, bool refresh = false, int* free_blocks = nullptr,
                    int* blank = nullptr, int* writable = nullptr);
    DiscDrive& Record(int handle) { return *LookupDrive(handle); }
    // A copy of the drive's disc information cache as it stands.
    DiscInfo CacheOf(int handle) { return *Record(handle).disc_cache.Copy(); }

    TempFolder folder_;
};

}  // namespace rv::test
