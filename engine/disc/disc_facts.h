// Facts of the recognised disc read on request: capacity of a rewritable medium, CSS,
// whether the drive can test-write it, the media catalogue number and track ISRCs.
#pragma once

#include <cstdint>

#include "disc/disc_drive.h"

namespace rv {

// Sectors a rewritable medium offers (read anew each time); -1 when not known.
int32_t RewritableCapacity(DiscDrive& d);
// Reads the CSS flag once (DVD media other than DVD-RAM); 0 for media without CSS.
void ReadCss(DiscDrive& d);
// Decides the test-write flag once.
void ReadTestWrite(DiscDrive& d);
// Reads the media catalogue number once (empty when there is none).
void ReadCatalogue(DiscDrive& d);
// Reads the ISRC of track `index` once (empty for a track that is not audio).
void ReadIsrc(DiscDrive& d, int index);

}  // namespace rv
