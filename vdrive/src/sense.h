// Sense codes the drive answers with (SPC-3 4.5.6, MMC-5 annex F).
#pragma once

#include "vdrive/drive.h"

namespace vdrive::sense {

inline constexpr Sense kNone{0x00, 0x00, 0x00};
inline constexpr Sense kNoMediumTrayClosed{0x02, 0x3A, 0x01};
inline constexpr Sense kNoMediumTrayOpen{0x02, 0x3A, 0x02};
inline constexpr Sense kLongWriteInProgress{0x02, 0x04, 0x08};
inline constexpr Sense kFormatInProgress{0x02, 0x04, 0x04};
inline constexpr Sense kNotFormatted{0x02, 0x30, 0x10};
inline constexpr Sense kUnrecoveredRead{0x03, 0x11, 0x00};
inline constexpr Sense kWriteError{0x03, 0x0C, 0x00};
inline constexpr Sense kInvalidOpcode{0x05, 0x20, 0x00};
inline constexpr Sense kLbaOutOfRange{0x05, 0x21, 0x00};
inline constexpr Sense kInvalidAddressForWrite{0x05, 0x21, 0x02};
inline constexpr Sense kInvalidField{0x05, 0x24, 0x00};
inline constexpr Sense kParameterLengthError{0x05, 0x1A, 0x00};
inline constexpr Sense kInvalidFieldInParameters{0x05, 0x26, 0x00};
inline constexpr Sense kCommandSequenceError{0x05, 0x2C, 0x00};
inline constexpr Sense kIncompatibleFormat{0x05, 0x30, 0x05};
inline constexpr Sense kCannotReadIncompatible{0x05, 0x30, 0x02};
inline constexpr Sense kSavingNotSupported{0x05, 0x39, 0x00};
inline constexpr Sense kRemovalPrevented{0x05, 0x53, 0x02};
inline constexpr Sense kIllegalModeForTrack{0x05, 0x64, 0x00};
inline constexpr Sense kMediumChanged{0x06, 0x28, 0x00};
inline constexpr Sense kPowerOnReset{0x06, 0x29, 0x00};
inline constexpr Sense kInternalFailure{0x04, 0x44, 0x00};

}  // namespace vdrive::sense
