// The audio formats the engine's conversion to CD audio knows: the format index of a
// sample rate, width and channel layout, and how much the data grows when converted to
// 44.1 kHz 16-bit stereo.
#pragma once

#include <cstdint>

namespace rv {

// Index for a rate, bits per sample and channel count; -1 for a rate not in the table.
// 8 bits per sample is "8-bit", any other width "16-bit"; 2 channels is stereo, any
// other count mono.
int AudioFormatIndex(uint32_t rate, uint32_t bits, uint32_t channels);

// Growth q / r of the data converted to CD audio, by format index (1 / 1 for indexes
// without a conversion of their own and for -1).
struct AudioRatio {
    uint32_t q;
    uint32_t r;
};
AudioRatio AudioConversionRatio(int format_index);

// Sectors of 2352 bytes that `data_bytes` fill after conversion: (bytes * q / r) / 2352,
// in 64 bits.
uint32_t CdAudioSectors(uint32_t data_bytes, AudioRatio ratio);

}  // namespace rv
