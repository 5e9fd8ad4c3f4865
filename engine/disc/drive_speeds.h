// The drive's read and write speeds for the medium in it.
#pragma once

#include <cstdint>

#include "core/status.h"
#include "disc/disc_drive.h"

namespace rv {

// Speeds in tenths of the nominal 1x speed of the medium.
inline constexpr int32_t kSpeedMaximum = static_cast<int32_t>(0x80000000u);
inline constexpr int32_t kSpeedOneX = -1;

// Kilobytes per second of a speed on a CD (179 kB/s per 1x, 0xFFFF for maximum) or a DVD
// (1385 kB/s per 1x, 0xFFFFFFFF for maximum).
uint32_t CdSpeedKbs(int32_t speed);
uint32_t DvdSpeedKbs(int32_t speed);

// Asks the drive for the two speeds (SET CD SPEED on CD media, SET STREAMING otherwise).
// The drive's reply is ignored: always kOk.
Status SetDriveSpeeds(DiscDrive& drive, int32_t read_speed, int32_t write_speed);

}  // namespace rv
