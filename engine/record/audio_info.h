// The facts of a RIFF WAVE file's headers. Everything read is hostile input: sizes only
// move the file position, and every read is checked for length.
#pragma once

#include <cstdint>
#include <string>

#include "core/status.h"

namespace rv {

// What the headers of a file say, as the caller receives it.
struct AudioFacts {
    int kind = 0;  // 2: PCM WAVE, -1: not
    int format_index = 0, bits = 0, rate = 0, channels = 0, bit_rate = 0;
    int cd_sectors = 0, duration = 0;  // duration in milliseconds
    uint64_t data_offset = 0;
    std::string title, artist;  // from the INFO list, when asked for
    bool complete = false;      // every fact is known, not only the kind
};

// Reads the headers of the file at `path` (and its INFO list's title and artist when
// asked for). kOk with the kind also for a file that is not PCM WAVE; a file error as its
// status.
Status ExamineAudio(const char* path, bool want_title, bool want_artist, AudioFacts* out);

}  // namespace rv
