// Analysis of a CD's full table of contents (MMC-5 6.26 format 2, asked in the older form
// of format 0 with Control byte 0x80): counts, session formats, track starts, sizes and
// pre-gaps, and whether the disc announces a further program area.
#pragma once

#include <cstdint>

#include "core/status.h"
#include "disc/disc_cache.h"

namespace rv {

// The full table of contents is read into this many bytes; a longer one is cut there and
// only its whole descriptors are analysed.
inline constexpr uint32_t kFullTocBytes = 4096;

// Analyses `toc` (the reply: a 4-byte header, then 11-byte descriptors), of `length`
// bytes as the drive reported them (data length + 2, made even), against the lead-out
// LBA of the format 0 table of contents. Fills the TOC fields of the cache `c` and of its
// session and track tables; sets the session table's first tracks and track counts.
void AnalyseTocData(const uint8_t* toc, uint32_t length, int32_t lead_out, DiscInfo& c);

// Reads the two tables of contents of the disc in `d` and analyses them when the disc has
// a lead-out. kOk, or the status of a failed read (which ends the recognition pass).
Status AnalyseFullToc(DiscDrive& d);

}  // namespace rv
