// Merges what the full table of contents says into the session and track tables, and
// gives every session its medium's flags.
#pragma once

#include "disc/disc_drive.h"

namespace rv {

// Runs once per filling of the cache (merge done = -1); sets merge done = 1.
void MergeTocIntoTables(DiscDrive& d);

}  // namespace rv
