// The recorders a Windows stand-in serves: one vdrive recorder per disc file named in an
// environment variable ("a.vd;b.vd"), in that order. Read once, when the stand-in first
// needs its drives, as a driver finds its devices when it starts.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "vdrive/drive.h"

namespace vdrive::win {

// The drives on the files named in `variable`, at most `most` of them. A file that cannot be
// opened gives an empty drive (no medium); "dvd-rom=PATH" is a DVD-ROM reader (see
// parse_disc_entry); empty names are passed over. An unset variable, or one longer than the
// list can be, gives no drives.
std::vector<std::unique_ptr<Drive>> open_disc_list(const char* variable, std::size_t most);

}  // namespace vdrive::win
