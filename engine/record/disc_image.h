// Deletion of a disc image stored as numbered part files beside its base file.
#pragma once

#include "core/status.h"

namespace rv {

// Deletes the base file and its part files ("01a" to "99z" after the base's name; the
// parts of a track end at the first one that cannot be deleted). Files that are not
// there are no failure.
Status DeleteDiscImage(const char* base);

}  // namespace rv
