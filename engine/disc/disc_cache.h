// The disc information cache of a drive record (disc_info.h): its table sizes, the media
// kinds and their names, the track and session flags, and the reads other layers make.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "disc/disc_drive.h"
#include "disc/disc_info.h"

namespace rv {

inline constexpr int kSessionSlots = 150;
inline constexpr int kTrackSlots = 99;
inline constexpr int kSpeedRows = 14;
inline constexpr int kSpeedEntries = 17;
inline constexpr uint32_t kCdTextBytes = sizeof(DiscInfo::cd_text);

// Media group masks.
inline constexpr int32_t kCdKinds = kMediaCdRom | kMediaCdR | kMediaCdRw;
inline constexpr int32_t kDvdKinds = kMediaDvdRom | kMediaDvdR | kMediaDvdRw | kMediaDvdPlusR |
                                     kMediaDvdPlusRw | kMediaDvdRam | kMediaDvdPlusRDl |
                                     kMediaDvdRDl;

// Track flags (also the data modes of the disc sector reader).
inline constexpr int32_t kTrackEmpty = 0x1000;
inline constexpr int32_t kTrackAudio = 0x2000;
inline constexpr int32_t kTrackMode1 = 0x4000;
inline constexpr int32_t kTrackMode2 = 0x8000;
inline constexpr int32_t kTrackDamaged = 0x10000;
inline constexpr int32_t kTrackPreEmphasis = 0x20000;
inline constexpr int32_t kTrackReserved = 0x80000;

// Session flags.
inline constexpr int32_t kSessionUnchecked = 0x0001;
inline constexpr int32_t kSessionChecked = 0x0002;
inline constexpr int32_t kSessionDvdOpen = 0x0010;
inline constexpr int32_t kSessionDvdClosed = 0x0020;
inline constexpr int32_t kSessionOpen = 0x0100;
inline constexpr int32_t kSessionLast = 0x0200;
inline constexpr int32_t kSessionCdDa = 0x1000;
inline constexpr int32_t kSessionXa = 0x2000;
inline constexpr int32_t kSessionCdI = 0x4000;
inline constexpr int32_t kSessionIncomplete = 0x8000;

inline bool IsCdKind(int32_t kind) {
    return kind != -1 && (kind & kCdKinds) != 0;
}
inline bool IsDvdKind(int32_t kind) {
    return kind != -1 && (kind & kDvdKinds) != 0;
}
inline bool IsCdKind(const std::optional<int32_t>& kind) {
    return kind && IsCdKind(*kind);
}
inline bool IsDvdKind(const std::optional<int32_t>& kind) {
    return kind && IsDvdKind(*kind);
}
// A drive that cannot record: capability mask exactly CD-ROM, or CD-ROM and DVD-ROM.
inline bool IsReaderDrive(const DiscDrive& d) {
    return d.capability_mask == kMediaCdRom || d.capability_mask == (kMediaCdRom | kMediaDvdRom);
}
// The row of a media kind in the speed tables (its bit number), -1 for none.
int SpeedRowOf(int32_t kind);

// "CD-R", "DVD+RW", ...; null for a kind without a name.
const char* MediaName(int32_t kind);
inline const char* MediaName(const std::optional<int32_t>& kind) {
    return kind ? MediaName(*kind) : nullptr;
}
inline int SpeedRowOf(const std::optional<int32_t>& kind) {
    return kind ? SpeedRowOf(*kind) : -1;
}

// The contents of `d`'s cache, for the recognition steps, which run under the cache's lock.
inline DiscInfo& Disc(DiscDrive& d) {
    return d.disc_cache.Held();
}
inline const DiscInfo& Disc(const DiscDrive& d) {
    return d.disc_cache.Held();
}
// A copy of the cache of a recognised disc, or null: what other parts of the engine read.
std::unique_ptr<const DiscInfo> KnownDisc(const DiscDrive& d);

}  // namespace rv
