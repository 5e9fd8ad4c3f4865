// The named locks of the engine's handle tables: "Rv hf Mutex" serialises the changes of
// the file table, "Rv he Mutex" those of the event table. They exist while the transport
// is open (it opens and closes them), so a table used without a transport finds none.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace rv {

inline constexpr uint32_t kTableLockWaitMs = 1000;

// Creates both locks (in place of any held); the transport does at its start.
void OpenTableLocks();
// Closes both; the transport does when it stops, or when its start fails.
void CloseTableLocks();

// The lock of each table; null while no transport is open.
os::NamedMutex* FileTableLock();
os::NamedMutex* EventTableLock();

}  // namespace rv
