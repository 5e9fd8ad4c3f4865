// The application's drive table: the drives the engine found, in scan order, with their
// handles and descriptions, and the disc fields read once for the drive the wizard uses.
// Everything here goes through the engine's public interface.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace brenk {

struct DiscFields {
    int state = 0;  // 1 read; 2 a disc query failed; other non-zero: the ready status
    int media_kind = 0;
    int blank = 0;
    int writable = 0;
    int free_blocks = 0;
    int track_count = 0;
    int next_writable = 0;
    int capacity = 0;  // total sectors of a rewritable medium, -1 for other media
    // 1: the last track is the empty next track (an overwritable DVD has none; a DVD-RW
    // another writer recorded in sequence does), so the import takes the one before it.
    int next_track_empty = 0;
};

struct DriveEntry {
    std::string device;  // "E:", as the engine names it
    int handle = 0;      // 0: unused
    // The seven numbers of the drive's description.
    int host = 0, target = 0, lun = 0, bus_kind = 0;
    int capability_mask = 0;
    int feature_flags = 0;
    int buffer_kb = 0;
    std::string revision, display_name, kind_text;
    DiscFields disc;

    bool IsRecorder() const;  // the capability mask holds CD-R
};

class DriveTable {
  public:
    static constexpr std::size_t kEntries = 26;

    // Copies the device names of a scan (NUL-separated, ended by an empty name) into
    // consecutive entries; then opens a handle on each and reads its description. Returns
    // the scan's status (0, or 1 when the drive layout changed; anything else: no entry).
    int Scan();

    // The entry with a handle whose device name is `device`; nothing when none has it.
    std::optional<std::size_t> Find(std::string_view device) const;
    // The first entry that has a handle.
    std::optional<std::size_t> FirstWithHandle() const;

    // Fills the entry's disc fields: the ready status, then the basic and the advanced
    // disc facts (`refresh`: read from the disc again rather than from the engine's cache).
    // Returns 0 or the status of the first call that failed; never shows anything.
    int ReadDiscInfo(std::size_t index, bool refresh = false);

    DriveEntry& operator[](std::size_t i) { return entries_[i]; }
    const DriveEntry& operator[](std::size_t i) const { return entries_[i]; }

  private:
    std::array<DriveEntry, kEntries> entries_;
};

// The wizard's checks of the drive named on its command line, in their order.
enum class DriveCheck {
    kUsable,       // a recorder holding a writable disc
    kNotFound,     // no entry with a handle has that name
    kNotRecorder,  // the drive cannot record CD-R
    kNotReady,     // no disc, or its information could not be read
    kInvalidDisc,  // the disc takes no more data
};

struct DriveCheckResult {
    DriveCheck check = DriveCheck::kNotFound;
    std::optional<std::size_t> index;  // the drive's entry when it was found
};

// Finds the drive, checks that it records, reads its disc once and judges it. What a
// failed or killed recording left open on the disc is closed first and the disc judged as
// that left it: a closed disc is refused here, not by the recording.
DriveCheckResult CheckWizardDrive(DriveTable* table, std::string_view device);

// The line that names the drive in the wizard: "(E:) <display name>".
std::string DriveLine(const DriveEntry& entry);

}  // namespace brenk
