// Verify only: the disc is read back and compared with the stream instead of written.
#pragma once

#include <cstdint>

#include "record/record_thread.h"

namespace rv {

// Opens the disc sector reader in the track's data mode: kOk or its status.
Status OpenVerify(Recording& r);
// Compares `count` sectors of the converted batch (`r.send`) with the disc from stream
// sector `position`: kOk, kVerifyMismatch (the sectors before the differing one are
// counted as done) or the reader's status.
Status VerifyBatch(Recording& r, int32_t position, int32_t count);
void CloseVerify(Recording& r);

}  // namespace rv
