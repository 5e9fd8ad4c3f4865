#include "fs/drive_facts.h"

#include "disc/disc_cache.h"

namespace rv {

// The facts come from the drive's disc information cache; a disc not recognised yet
// leaves the media kind at -1, which the computation answers with kSequenceError.
void ReadDriveFacts(const DiscDrive& drive, DriveFacts* facts) {
    *facts = DriveFacts{};
    const auto disc = KnownDisc(drive);
    if (!disc) return;
    facts->mediaKind = OrUnknown(disc->media_kind);
    facts->blank = disc->blank == 1;
    facts->freeBlocks = disc->free_blocks > 0 ? static_cast<uint32_t>(*disc->free_blocks) : 0;
    facts->nextWritableAddress = OrUnknown(disc->next_writable);
    facts->layer0Size = disc->layer0_size > 0 ? static_cast<uint32_t>(*disc->layer0_size) : 0;
    if (disc->track_count > 0 && disc->tracks[0].size > 0)
        facts->firstTrackSize = static_cast<uint32_t>(disc->tracks[0].size);
    if (disc->session_count > 0 && disc->sessions[0].flags != -1)
        facts->firstSessionFlags = static_cast<uint32_t>(disc->sessions[0].flags);
}

}  // namespace rv
