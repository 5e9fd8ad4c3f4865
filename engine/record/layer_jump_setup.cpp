#include "record/layer_jump_setup.h"

#include <cstdio>
#include <cstring>

#include "core/status.h"
#include "device/mmc_commands.h"
#include "disc/disc_cache.h"
#include "disc/next_writable.h"
#include "platform/bytes.h"
#include "platform/platform.h"

namespace rv {

namespace {

constexpr uint16_t kModeAllocation = 254;
constexpr uint8_t kWriteParametersPage = 0x05;
constexpr uint16_t kJumpTrackInformation = 48;

void SetBits(uint8_t& byte, uint8_t keep, uint8_t set) {
    byte = static_cast<uint8_t>((byte & keep) | set);
}

// MMC-5 7.5: write type 4 (layer jump), Test Write off, multi-session 11b, track mode 4,
// data block type 8 (mode 1). MODE SELECT(10) with PF, 40 s.
Status SelectLayerJumpWriting(const Device& dev) {
    uint8_t data[kModeAllocation] = {};
    mmc::ModeSense10(dev, kWriteParametersPage, kModeAllocation, data);
    const uint32_t descriptors = Be16(data + 6);
    const uint32_t at = 8 + descriptors;
    if (at + 5 > sizeof data) return Status::kInvalidDiscFormat;
    uint8_t* page = data + at;
    SetBits(page[2], 0xE4, 0x04);
    SetBits(page[3], 0xF4, 0xC4);
    SetBits(page[4], 0xF8, 0x08);
    data[0] = data[1] = 0;
    page[0] = static_cast<uint8_t>(page[0] & 0x3F);  // PS is reserved in MODE SELECT
    uint32_t length = 10 + descriptors + page[1];
    if (length > sizeof data) length = sizeof data;
    return mmc::ModeSelect10(dev, data, static_cast<uint16_t>(length), 40);
}

// MMC-5 6.33.2.5 (format 0Fh): the recording's time stamp, UTC as YYYYMMDDhhmmss.
Status SendUtcTimeStamp(const Device& dev) {
    const os::CalendarTime t = os::UtcNow();
    char digits[32];
    std::snprintf(digits, sizeof digits, "%04d%02d%02d%02d%02d%02d", t.year % 10000, t.month, t.day,
                  t.hour, t.minute, t.second);
    uint8_t p[22] = {};
    PutBe16(p, 20);
    std::memcpy(p + 8, digits, 14);
    return mmc::SendDiscStructure(dev, 0x0F, p, sizeof p, 5);
}

}  // namespace

void LayerJumpValues(uint32_t jump, uint32_t layer0, uint32_t* start, uint32_t* gap) {
    if (jump == 0) {
        *start = *gap = 0;
        return;
    }
    *start = jump + 1;
    *gap = layer0 > jump + 1 ? 2 * (layer0 - (jump + 1)) : 0;
}

std::optional<LayerJumpReservation> DriveLayerJumpSetup::Prepare(uint32_t total) {
    const Device& dev = d_.device;
    const auto disc = KnownDisc(d_);
    if (!disc) return std::nullopt;
    const uint32_t layer0 = disc->layer0_size > 0 ? static_cast<uint32_t>(*disc->layer0_size) : 0;
    const uint32_t track = disc->track_count > 0 ? static_cast<uint32_t>(*disc->track_count) : 1;
    if (Failed(SelectLayerJumpWriting(dev))) return std::nullopt;
    if (Failed(SendUtcTimeStamp(dev))) return std::nullopt;
    int32_t reservation_start = OrUnknown(disc->next_writable);
    if (Failed(GetNextWritableAddress(d_, track, &reservation_start))) return std::nullopt;
    if (Failed(mmc::ReserveTrack(dev, total))) return std::nullopt;
    uint8_t info[kJumpTrackInformation] = {};
    if (Failed(mmc::ReadTrackInformation(dev, 1, track, kJumpTrackInformation, 60, info)))
        return std::nullopt;
    // MMC-5 6.27.3: Next Layer Jump Address, the last layer 0 sector before the jump.
    uint32_t start = 0, gap = 0;
    LayerJumpValues(Be32(info + 40), layer0, &start, &gap);
    LayerJumpReservation r;
    r.start = static_cast<int32_t>(start);
    r.gap = static_cast<int32_t>(gap);
    r.reservation_start = reservation_start;
    r.reservation_end =
        static_cast<int32_t>(gap + static_cast<uint32_t>(reservation_start) + total);
    return r;
}

Status ComputeLayoutForDrive(FsTree& tree, const ComputeRequest& req, DiscDrive& drive,
                             std::optional<LayerJumpReservation>* reservation) {
    LayerJumpPlan plan;
    if (const Status s = ComputeLayout(tree, req, &plan); Failed(s)) return s;
    if (!plan.wanted) return Status::kOk;
    LayerJumpPlacement placement;
    if (const auto set_up = DriveLayerJumpSetup(drive).Prepare(plan.reserveSectors)) {
        placement.prepared = true;
        placement.start = static_cast<uint32_t>(set_up->start);
        placement.gap = static_cast<uint32_t>(set_up->gap);
        *reservation = set_up;
    }
    return FinishLayerJumpLayout(tree, req, placement);
}

}  // namespace rv
