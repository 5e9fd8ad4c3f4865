// RvFSLoadExisting: the previous session's directory tree, read through the disc sector
// reader of the drive.
#include <algorithm>
#include <cstdint>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "api/engine_tables.h"
#include "api/export.h"
#include "api/tree_table.h"
#include "core/status.h"
#include "core/trace.h"
#include "device/drive_record.h"
#include "disc/disc_cache.h"
#include "disc/disc_reader.h"
#include "disc/drive_speeds.h"
#include "fs/import_session.h"
#include "rvkit.h"

namespace rv {

namespace {

// Reads through the disc sector reader while its drive is still the one of the drive
// handle: a drive freed meanwhile is not touched again (its reads are a bad handle).
class ReaderSource : public SectorSource {
  public:
    ReaderSource(disc::DiscReader& reader, int drive) : reader_(reader), drive_(drive) {}
    Status Read(uint32_t lba, uint32_t count, uint8_t* out) override {
        if (!Live()) return Status::kParameterError;
        return reader_.Read(out, lba, count);
    }
    bool Live() const { return EngineStarted() && LookupDrive(drive_) == &reader_.drive(); }

  private:
    disc::DiscReader& reader_;
    int drive_;
};

// Adds the imported entries through the interface's tree calls, so that the trace shows
// each one as a call of its own.
class TracedAdder : public ImportAdder {
  public:
    Status Directory(FsTree& tree, const std::string& path, int32_t created,
                     unsigned extra) override {
        return StatusOf(RvFSNewDirEx(TreeHandleOf(tree), path.c_str(), created, 0, nullptr, extra));
    }
    Status File(FsTree& tree, const std::string& path, const char* source, int32_t created,
                int32_t modified, uint32_t size_high, uint32_t size_low, uint32_t fixed,
                unsigned extra) override {
        return StatusOf(RvFSNewFileEx(TreeHandleOf(tree), path.c_str(), source, created, modified,
                                      size_high, size_low, fixed, 0, nullptr, extra));
    }
};

// The first sector past what the disc has recorded up to the imported track: every
// session's files lie before it. When a track's size is unknown, the next writable
// address bounds it; when that is unknown too, only the drive's reads bound the import.
uint32_t RecordedEnd(const DiscInfo& disc, int index) {
    int64_t end = 0;
    for (int t = 0; t <= index; ++t) {
        const DiscTrack& track = disc.tracks[t];
        if (track.start < 0) continue;
        if (track.size <= 0) {
            if (disc.next_writable <= track.start) return UINT32_MAX;
            end = std::max<int64_t>(end, OrUnknown(disc.next_writable));
            continue;
        }
        end = std::max<int64_t>(end, int64_t{track.start} + track.size);
    }
    return static_cast<uint32_t>(std::min<int64_t>(end, UINT32_MAX));
}

// Each renamed entry, and what ended a refused import, as a line of the trace.
void TraceNotes(uint32_t seq, Status status, const std::vector<ImportNote>& notes) {
    for (const ImportNote& n : notes)
        TraceLine(seq, Code(status), "RvFSLoadExisting %s: %s \r\n", n.path.c_str(),
                  n.detail.c_str());
}

// A recorded DVD+RW, or a DVD-RW in restricted overwrite, takes the new tree in place of
// the old. A DVD-RW recorded sequentially has an empty next track and takes a new session.
bool OverwritesInPlace(const DiscInfo& disc) {
    if (disc.blank == 1) return false;
    if (disc.media_kind == kMediaDvdPlusRw) return true;
    if (disc.media_kind != kMediaDvdRw) return false;
    const int last = OrUnknown(disc.track_count) - 1;
    return last < 0 || last >= kTrackSlots || !(disc.tracks[last].flags & kTrackEmpty);
}

Status LoadExisting(int tree_handle, int drive, int index, uint32_t seq) {
    // The engine's state comes before every argument.
    if (!EngineStarted()) return Status::kSequenceError;
    FsTree* tree = nullptr;
    if (Status s = CheckTree(tree_handle, &tree); Failed(s)) return s;
    if (!tree->root) return Status::kParameterError;
    DiscDrive* d = LookupDrive(drive);
    if (!d) return Status::kParameterError;
    if (DriveRecording(*d)) return Status::kDriveBusy;
    const auto disc = KnownDisc(*d);
    if (!disc) return Status::kSequenceError;
    if (index < 0 || index >= disc->track_count || index >= kTrackSlots)
        return Status::kParameterError;
    const int32_t start = disc->tracks[index].start;
    if (start < 0) return Status::kInvalidDiscFormat;
    std::optional<disc::DiscReader> reader;
    if (Status s = disc::OpenReader(*d, kReadMode1, kSpeedMaximum, 0, &reader); Failed(s)) return s;
    ReaderSource source(*reader, drive);
    std::vector<ImportNote> notes;
    TracedAdder adder;
    const Status status =
        ImportSession(*tree, source, static_cast<uint32_t>(start), RecordedEnd(*disc, index),
                      disc->layer_jump == 1, &notes, &adder);
    // A reader whose drive is gone is let go without sending it anything.
    if (!source.Live()) reader->Abandon();
    reader.reset();
    TraceNotes(seq, status, notes);
    if (Ok(status) && OverwritesInPlace(*disc)) tree->kind = TreeKind::GrownInPlace;
    return status;
}

}  // namespace

}  // namespace rv

using namespace rv;

extern "C" int RvFSLoadExisting(int tree, int drive, int track_index, unsigned traced) {
    return api::Traced(
        [&](const TraceCall& t) { return LoadExisting(tree, drive, track_index, t.sequence()); },
        [&](TraceCall& t, int status) {
            return t.exit(status, "RvFSLoadExisting ( %04d, x%X, %d, x%X ) \r\n", tree,
                          static_cast<unsigned>(drive), track_index, traced);
        });
}
