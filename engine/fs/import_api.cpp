// RvFSLoadExisting: the previous session's directory tree, read through the disc sector
// reader of the drive.
#include <new>

#include "core/engine_state.h"
#include "core/trace.h"
#include "device/api_guard.h"
#include "disc/disc_cache.h"
#include "disc/disc_reader.h"
#include "disc/drive_speeds.h"
#include "fs/import_session.h"
#include "fs/tree_table.h"
#include "record/record_fields.h"
#include "rvkit.h"

namespace rv {

namespace {

class ReaderSource : public SectorSource {
  public:
    explicit ReaderSource(int reader) : reader_(reader) {}
    int Read(uint32_t lba, uint32_t count, uint8_t* out) override {
        return DiscReaderRead(reader_, out, lba, count);
    }

  private:
    int reader_;
};

// A recorded DVD+RW, or a DVD-RW in restricted overwrite, takes the new tree in place of
// the old. A DVD-RW recorded sequentially has an empty next track and takes a new session.
bool OverwritesInPlace(const DiscInfo& disc) {
    if (disc.blank == 1) return false;
    if (disc.media_kind == kMediaDvdPlusRw) return true;
    if (disc.media_kind != kMediaDvdRw) return false;
    const int last = disc.track_count - 1;
    return last < 0 || last >= kTrackSlots || !(disc.tracks[last].flags & kTrackEmpty);
}

int LoadExisting(int tree_handle, int drive, int index) {
    FsTree* tree = nullptr;
    if (int s = CheckTree(tree_handle, &tree)) return s;
    if (!tree->root) return 22;
    DriveRecord* d = LookupDrive(drive);
    if (!d) return 22;
    const int32_t state = LoadField(d->record_state);
    if (state == kRecordStarting || state == kRecordRunning) return 29;
    const DiscInfo* disc = KnownDisc(*d);
    if (!disc) return 23;
    if (index < 0 || index >= disc->track_count || index >= kTrackSlots) return 22;
    const int32_t start = disc->tracks[index].start;
    if (start < 0) return 26;
    int reader = 0;
    if (int s = DiscReaderOpen(&reader, drive, kReadMode1, kSpeedMaximum, 0)) return s;
    ReaderSource source(reader);
    int status = ImportSession(*tree, tree_handle, source, static_cast<uint32_t>(start),
                               disc->layer_jump == 1);
    DiscReaderClose(reader);
    if (status == 0 && OverwritesInPlace(*disc)) tree->kind = 2;
    return status;
}

}  // namespace

}  // namespace rv

using namespace rv;

extern "C" int RvFSLoadExisting(int tree, int drive, int track_index, unsigned traced) {
    TraceCall trace;
    const int status = Guarded([&] { return LoadExisting(tree, drive, track_index); });
    return trace.exit(status, "RvFSLoadExisting ( %04d, x%X, %d, x%X ) \r\n", tree,
                      static_cast<unsigned>(drive), track_index, traced);
}
