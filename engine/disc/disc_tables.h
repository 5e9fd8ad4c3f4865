// The session and track tables of the disc in a drive: filled from READ TRACK
// INFORMATION, completed for CDs by the full table of contents (full_toc.h, toc_merge.h).
#pragma once

#include "core/status.h"
#include "disc/disc_drive.h"

namespace rv {

// Fills the tables once the counts are known; kOk or the status that ends the pass.
Status FillDiscTables(DiscDrive& d);

// ((100 - M) x 60 - S) x 75 - F: the lead-in length of a blank CD from the M:S:F of its
// last session lead-in start.
int32_t LeadInLength(int m, int s, int f);

}  // namespace rv
