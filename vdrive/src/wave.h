// RIFF WAVE input for audio tracks: PCM, 44.1 kHz, 16-bit, stereo (the CD-DA sample
// format, so the samples are copied as they are).
#pragma once

#include <cstdint>
#include <fstream>
#include <string>

namespace vdrive {

struct WaveData {
    uint64_t offset = 0;  // of the first sample in the file
    uint64_t bytes = 0;   // of sample data
};

// Finds the sample data of a WAVE file; every chunk size is checked against the file. Throws
// Error for anything but CD-DA PCM.
WaveData read_wave_header(std::ifstream& in, const std::string& name);

}  // namespace vdrive
