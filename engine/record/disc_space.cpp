#include "record/disc_space.h"

#include "disc/disc_cache.h"
#include "fs/fs_types.h"
#include "record/record_thread.h"

namespace rv {

namespace {

constexpr uint32_t kTaoRunOut = 2;

}  // namespace

uint32_t CdSectorsNeeded(const InputStream& s) {
    const StreamTrack& t = s.track;
    const uint32_t size = t.size > 0 ? static_cast<uint32_t>(t.size) : 0;
    const uint32_t flags = s.session.flags;
    if (!(flags & kOpenTao) || (flags & kOpenRaw)) return size;
    // Sectors of an image that hold data: what the image's layout used, or all of it.
    uint32_t used = size;
    if (s.tree) {
        const FsLayout& L = s.tree->layout;
        used = L.structureSectors + L.dataSectors;
    }
    const int32_t taken = TrackReadSize(t, flags, false, used);
    return static_cast<uint32_t>(taken > 0 ? taken : 0) + kTaoRunOut;
}

Status CheckDiscSpace(const DiscDrive& d, const InputStream& s, uint32_t options) {
    if (options & kRecordVerifyOnly) return Status::kOk;
    const auto disc = KnownDisc(d);
    if (!disc || !IsCdKind(disc->media_kind) || disc->free_blocks < 0) return Status::kOk;
    return CdSectorsNeeded(s) > static_cast<uint32_t>(*disc->free_blocks) ? Status::kDiscFull
                                                                          : Status::kOk;
}

}  // namespace rv
