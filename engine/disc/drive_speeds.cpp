/*
 * Turns speeds given in tenths of 1x into kilobytes per second and sends them to the drive,
 * choosing the command and the 1x rate by the cached media kind.
 */
#include "disc/drive_speeds.h"

#include <algorithm>

#include "device/mmc_commands.h"
#include "disc/disc_cache.h"
#include "platform/bytes.h"

namespace rv {

namespace {

// The last LBA a SET STREAMING descriptor covers: the end of a single-layer DVD.
constexpr uint32_t kStreamingEndLba = 2295103;
constexpr uint32_t kStreamingTimeMs = 1000;

uint64_t Scaled(int32_t speed, uint32_t per_x) {
    return static_cast<uint64_t>(speed) * per_x / 10;
}

}  // namespace

uint32_t CdSpeedKbs(int32_t speed) {
    // The maximum is itself a negative number, so it must be tested before the branch that turns
    // negative speeds into 1x.
    if (speed == kSpeedMaximum) return 0xFFFF;
    if (speed == kSpeedOneX || speed < 0) return 179;
    return static_cast<uint32_t>(std::min<uint64_t>(Scaled(speed, 179), 0xFFFF));
}

uint32_t DvdSpeedKbs(int32_t speed) {
    if (speed == kSpeedMaximum) return 0xFFFFFFFFu;
    if (speed == kSpeedOneX || speed < 0) return 1385;
    return static_cast<uint32_t>(std::min<uint64_t>(Scaled(speed, 1385), 0xFFFFFFFFu));
}

Status SetDriveSpeeds(DiscDrive& drive, int32_t read_speed, int32_t write_speed) {
    const int32_t kind =
        drive.disc_cache.Peek([](const DiscInfo& c) { return OrUnknown(c.media_kind); });
    if (IsCdKind(kind)) {
        mmc::SetCdSpeed(drive.device, static_cast<uint16_t>(CdSpeedKbs(read_speed)),
                        static_cast<uint16_t>(CdSpeedKbs(write_speed)));
        return Status::kOk;
    }
    // Each size is kilobytes per time span, so a span of 1000 ms lets the kB/s figures go in
    // unchanged: speed 80 (8x) gives 80 x 1385 / 10 = 11080.
    uint8_t d[28] = {};
    PutBe32(d + 4, 0);
    PutBe32(d + 8, kStreamingEndLba);
    PutBe32(d + 12, DvdSpeedKbs(read_speed));
    PutBe32(d + 16, kStreamingTimeMs);
    PutBe32(d + 20, DvdSpeedKbs(write_speed));
    PutBe32(d + 24, kStreamingTimeMs);
    mmc::SetStreaming(drive.device, d);
    return Status::kOk;
}

}  // namespace rv
