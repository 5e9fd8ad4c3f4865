/*
 * Owns the two named mutexes of the handle tables. The getters lend plain pointers, null before
 * opening and after closing, which must not be kept past CloseTableLocks or another
 * OpenTableLocks.
 */
#include "core/table_locks.h"

#include <memory>

namespace rv {

namespace {

struct TableLocks {
    std::unique_ptr<os::NamedMutex> files;   // "Rv hf Mutex"
    std::unique_ptr<os::NamedMutex> events;  // "Rv he Mutex"
};

TableLocks& Locks() {
    static TableLocks locks;
    return locks;
}

}  // namespace

void OpenTableLocks() {
    TableLocks& l = Locks();
    // The new mutex is made before the assignment destroys an old one.
    l.files = std::make_unique<os::NamedMutex>("Rv hf Mutex");
    l.events = std::make_unique<os::NamedMutex>("Rv he Mutex");
}

void CloseTableLocks() {
    TableLocks& l = Locks();
    l.files.reset();
    l.events.reset();
}

os::NamedMutex* FileTableLock() {
    return Locks().files.get();
}

os::NamedMutex* EventTableLock() {
    return Locks().events.get();
}

}  // namespace rv
