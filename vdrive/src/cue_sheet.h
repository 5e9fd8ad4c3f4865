// SEND CUE SHEET (MMC-5 6.35): the session a session-at-once recording will lay down, parsed
// from the host's 8-byte entries and checked before anything is written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "sense.h"

namespace vdrive {

inline constexpr uint32_t kMaxCueSheet = 8 * 1024;  // longest parameter list taken (feature 002Eh)

// One position entry (ADR 1): from `start` on, track `track` index `index` is recorded in
// data form `form` with control nibble `control`. Track 0 is the lead-in, 0xAA the lead-out.
struct CuePoint {
    int32_t start = 0;
    uint8_t track = 0;
    uint8_t index = 0;
    uint8_t form = 0;
    uint8_t control = 0;
};

struct CueSheet {
    std::vector<CuePoint> points;         // lead-in first, lead-out last, addresses ascending
    std::string catalog;                  // 13 digits (ADR 2 entries), or empty
    std::map<uint8_t, std::string> isrc;  // by track number (ADR 3 entries)

    int32_t lead_out() const { return points.back().start; }
    // The entry in force at `lba` (the lead-in's before the first track).
    const CuePoint& at(int32_t lba) const;
    // The first block the host sends (the lead-in when it carries host sub-channel data).
    int32_t first_host_block() const;
};

// What the session must fit: where its lead-in and first pre-gap begin, the first track
// number, and the last lead-out start the medium allows.
struct CueLimits {
    int32_t lead_in = 0;
    int32_t session_start = 0;
    uint8_t first_track = 1;
    int32_t last_lead_out = 0;
};

// Parses and checks the cue sheet: entry order (lead-in, tracks numbered on from
// `first_track` with indices 0/1 then ascending, lead-out), data forms MMC defines (and the
// same kind of data through a track, its control agreeing), ascending times, the Red Book
// minimums (a 2-second first pre-gap, 4-second tracks), catalogue and ISRC pairs.
Sense parse_cue_sheet(const uint8_t* p, std::size_t n, const CueLimits& limits, CueSheet& out);

// Bytes the host sends for one block of data form `form`: 0 when the drive generates it.
uint32_t cue_block_bytes(uint8_t form);

// The main-data kind of a data form: 0 audio, 1 mode 1, 2 XA, 3 mode 2; -1 when undefined.
int cue_form_family(uint8_t form);

}  // namespace vdrive
