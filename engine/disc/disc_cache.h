// The disc information cache in the drive record: its states, the media kinds and their
// names, and the clearing that follows the device layer's ResetDiscCache.
#pragma once

#include <cstdint>

#include "device/drive_record.h"

namespace rv {

using DiscInfo = DriveRecord::DiscInfo;
using DiscTrack = DriveRecord::DiscTrack;
using DiscSession = DriveRecord::DiscSession;

inline constexpr int kSessionSlots = 150;
inline constexpr int kTrackSlots = 99;
inline constexpr int kSpeedRows = 14;
inline constexpr int kSpeedEntries = 17;
inline constexpr uint32_t kCdTextBytes = sizeof(DiscInfo::cd_text);

// disc_cache_state values: 1 = filled (the device layer's meaning), 2 = a recognition pass
// is filling it, 3 = cleared and empty. Any other value (0 after ResetDiscCache, -1 on a
// new record) means the fields are stale and are cleared before use.
inline constexpr int32_t kDiscCacheFilled = 1;
inline constexpr int32_t kDiscCacheFilling = 2;
inline constexpr int32_t kDiscCacheEmpty = 3;

// Media group masks.
inline constexpr int32_t kCdKinds = 0x0007;
inline constexpr int32_t kDvdKinds = 0x3FC0;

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
// A drive that cannot record: capability mask exactly CD-ROM, or CD-ROM and DVD-ROM.
inline bool IsReaderDrive(const DriveRecord& d) {
    return d.capability_mask == 0x1 || d.capability_mask == 0x41;
}
// The row of a media kind in the speed tables (its bit number), -1 for none.
int SpeedRowOf(int32_t kind);

// "CD-R", "DVD+RW", ...; null for a kind without a name.
const char* MediaName(int32_t kind);

// The cache of `d`, cleared first when the device layer marked it stale.
DiscInfo& CurrentDisc(DriveRecord& d);
// Clears the cache now: every value to -1 except layer 0 size, layer jump and lead-in
// length, the tables, and the advanced facts; leaves it empty.
void ClearDiscCache(DriveRecord& d);
// True while the cache holds a recognised disc (filled, or being filled with its kind
// already known).
bool DiscKnown(const DriveRecord& d);
// The cache of a recognised disc, or null: what other parts of the engine read.
const DiscInfo* KnownDisc(const DriveRecord& d);

}  // namespace rv
