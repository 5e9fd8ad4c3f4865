// Media kinds vdrive can hold and the disc-file operations that need no drive:
// create, describe, import and export.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vdrive {

// Thrown by the disc-file operations (never by Drive::execute, which answers with sense).
class Error : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

enum class MediaKind : uint8_t {
    CdRom,
    CdR,
    CdRw,
    DvdRom,
    DvdR,
    DvdRw,
    DvdPlusR,
    DvdPlusRw,
    DvdRam,
    // Double-layer write-once media (opposite track path, one LBA space over both layers).
    // Appended so that the kind numbers stored in existing disc files keep their meaning.
    DvdPlusRDl,
    DvdRDl,
};

// "cd-r", "dvd+rw", ... as the command-line tool spells them.
std::string_view media_name(MediaKind kind);
std::optional<MediaKind> parse_media_name(std::string_view name);
std::vector<MediaKind> all_media_kinds();

// Disc status as READ DISC INFORMATION reports it (MMC-5 6.22).
enum class DiscStatus : uint8_t { Blank = 0, Appendable = 1, Complete = 2, Other = 3 };

enum class TrackState : uint8_t {
    Blank,       // invisible track: nothing recorded, open for writing
    Reserved,    // RESERVE TRACK gave it a size, nothing recorded yet
    Incomplete,  // partly recorded, still open
    Complete,    // closed
};

struct TrackSummary {
    uint32_t number = 0;
    uint32_t session = 0;
    uint32_t start = 0;     // LBA of the first user-data block
    uint32_t size = 0;      // blocks, including CD run-out blocks of a closed TAO track
    uint32_t recorded = 0;  // blocks recorded from `start`
    // One past the highest LBA the track's blocks occupy (its size once closed).
    uint32_t extent_end = 0;
    // DVD-R DL layer jump: the last layer 0 block (jump address) and where layer 1 goes on;
    // 0 for a contiguous track.
    uint32_t jump = 0;
    uint32_t layer1_start = 0;
    TrackState state = TrackState::Blank;
    bool data = true;
    uint8_t cd_mode = 0;  // 1 or 2 for CD data tracks, 0 on DVD
};

struct SessionSummary {
    uint32_t number = 0;
    bool closed = false;
    uint32_t start = 0;  // first track's start
    uint32_t end = 0;    // one past the last recorded block (the lead-out start once closed)
    std::vector<TrackSummary> tracks;
};

// Double-layer media: where layer 0 ends and how the disc is being recorded.
struct LayerSummary {
    uint32_t layer0 = 0;        // L0 data area capacity (blocks); layer 1 begins at this LBA
    bool layer0_fixed = false;  // can no longer be changed (set, or recording began)
    bool layer_jump = false;    // DVD-R DL recorded (or set up) in layer jump mode
};

struct DiscSummary {
    MediaKind kind = MediaKind::CdR;
    DiscStatus status = DiscStatus::Blank;
    bool formatted = false;  // overwritable media: a usable format exists
    uint32_t capacity = 0;   // user-data blocks the blank medium offers
    uint32_t next_writable = 0;
    uint32_t free_blocks = 0;
    std::vector<SessionSummary> sessions;  // includes the open (last) session
    // Raw-written sectors that failed the drive's checks (stored, flagged), ascending.
    std::vector<uint32_t> damaged;
    std::optional<LayerSummary> layers;  // double-layer media only
};

struct CreateOptions {
    // 0: the medium's standard capacity (CD-R 80 min, DVD single layer, ...). On double-layer
    // media layer 0 takes half of it, rounded down to a 16-block ECC block, and the capacity
    // becomes twice that.
    uint32_t capacity = 0;
    // DVD+RW and DVD-RW: start formatted (DVD+RW fully, DVD-RW restricted overwrite).
    // DVD-RAM always starts formatted.
    bool formatted = false;
};

// Creates a blank disc file (replacing any file at `path`).
void create_disc(const std::string& path, MediaKind kind, const CreateOptions& options = {});

// Reads a disc file's sessions and tracks.
DiscSummary describe_disc(const std::string& path);

enum class ImportMode {
    Pressed,  // a pressed (read-only) disc holding the image as its one closed session
    Session,  // append the image as a new recorded session of a writable disc
};

struct ImportOptions {
    ImportMode mode = ImportMode::Pressed;
    // Session mode: leave the disc appendable (true) or close it (false).
    bool multisession = true;
};

// Imports an image of 2048-byte sectors. Pressed mode creates the disc file; session mode
// needs an existing writable disc whose next session starts where the image expects it.
void import_image(const std::string& path, const std::string& image, MediaKind kind,
                  const ImportOptions& options = {});

struct ExportRange {
    enum class Scope { Disc, Session, Track };
    Scope scope = Scope::Disc;
    uint32_t number = 0;  // session or track number (1-based)
};

// Writes user data as 2048-byte sectors addressed by LBA (byte offset = LBA * 2048), so an
// ISO 9660 / UDF reader finds every session's descriptors where they were recorded. Blocks
// never recorded (gaps, lead-in/out areas) are zeros, written as holes (a sparse file where
// the file system has them). Disc: everything up to the last recorded block. Session N: the
// disc as it stood after session N (earlier sessions included, since a later session's
// directories point into them). Track N: only that track's blocks.
void export_image(const std::string& path, const std::string& out, const ExportRange& range = {});

}  // namespace vdrive
