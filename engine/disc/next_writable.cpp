#include "disc/next_writable.h"

#include <cstddef>

#include "device/mmc_commands.h"
#include "disc/disc_cache.h"
#include "disc/write_parameters.h"
#include "platform/bytes.h"

namespace rv {

namespace {

constexpr size_t kNextWritableOffset = 12;
constexpr size_t kTrackSizeOffset = 24;

Status TrackField(const Device& device, uint32_t track, uint32_t timeout_s, size_t offset,
                  int32_t* value) {
    uint8_t r[kTrackInformationAllocation] = {};
    const Status s =
        mmc::ReadTrackInformation(device, 1, track, kTrackInformationAllocation, timeout_s, r);
    if (Ok(s)) *value = static_cast<int32_t>(Be32(r + offset));
    return s;
}

// CD: the drive reports the next writable address of a track-at-once write, so the
// write parameters are set to a TAO test write for the question and put back after.
Status CdNextWritable(const Device& device, uint32_t track, int32_t* address) {
    WriteParameters saved;
    const bool changed = Ok(ReadWriteParameters(device, &saved));
    if (changed) {
        WriteParameters tao = saved;
        tao.Set(2, 0x11);
        tao.Set(3, 4);
        tao.Set(4, 8);
        SelectWriteParameters(device, tao);
    }
    const Status s = TrackField(device, track, 60, kNextWritableOffset, address);
    // Put the page back even when the question failed: a test-write bit left set would
    // turn the next recording into a simulation.
    if (changed) SelectWriteParameters(device, saved);
    return s;
}

}  // namespace

Status GetNextWritableAddress(DiscDrive& drive, uint32_t track, int32_t* address, bool test_write) {
    struct Cached {
        std::optional<int32_t> media_kind;
        std::optional<int32_t> blank;
    };
    const Cached c = drive.disc_cache.Peek([](const DiscInfo& info) {
        return Cached{info.media_kind, info.blank};
    });
    const Device& dev = drive.device;
    switch (OrUnknown(c.media_kind)) {
        case kMediaCdRom:
        case kMediaCdR:
        case kMediaCdRw:
            return CdNextWritable(dev, track, address);
        case kMediaDvdR:
        case kMediaDvdRw:
        case kMediaDvdRDl: {
            const Status s = TrackField(dev, track, 30, kNextWritableOffset, address);
            if (Failed(s) && test_write)
                return TrackField(dev, 1, 30, kNextWritableOffset, address);
            return s;
        }
        case kMediaDvdPlusR:
        case kMediaDvdPlusRDl:
            return TrackField(dev, track, 30, kNextWritableOffset, address);
        case kMediaDvdPlusRw:
            if (c.blank == 1) return Status::kOk;
            return TrackField(dev, track, 30, kTrackSizeOffset, address);
        case kMediaDvdRam:
            *address = 0;
            return Status::kOk;
        default:
            return Status::kOk;
    }
}

}  // namespace rv
