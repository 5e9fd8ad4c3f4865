// Text tables for engine status codes and drive sense data, with their lookups.
#pragma once

namespace rv {

// Ordered rows "21 Internal error", ... ending with an empty row "".
extern const char* const kStatusRows[];

// Ordered rows "KK-AA-QQ Description", ... 364 rows then "".
// KK "DC" matches any sense key; QQ "NN" matches any ASCQ.
extern const char* const kSenseRows[];

// Description of an engine status (0 or positive), or nullptr when the table has no row.
const char* StatusDescription(int status);

// Description of a sense triple, or nullptr when no row matches.
const char* SenseDescription(unsigned key, unsigned asc, unsigned ascq);

}  // namespace rv
