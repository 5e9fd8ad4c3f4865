// Engine events: manual-reset events in a 32-slot table (handles 201 to 232).
#include "core/engine_state.h"
#include "device/transport.h"
#include "rvkit.h"

using namespace rv;

namespace {

// Handle 201 is slot 0 and 232 is slot 31. Null means a handle out of range or an empty slot.
os::Event* EventOf(int handle) {
    if (handle < kEventHandleBase || handle >= kEventHandleBase + kEventSlots) return nullptr;
    return Engine().events[static_cast<size_t>(handle - kEventHandleBase)].load();
}

}  // namespace

extern "C" int RvEventCreate(int* handle) {
    if (!handle) return 22;
    if (!EngineStarted()) return 23;
    // Created before the lock is taken, so every later path that does not store it has to delete
    // it.
    auto* event = new os::Event(true, false);
    os::NamedMutex* lock = EventTableLock();
    if (!lock || !lock->wait(kTableLockWaitMs)) {
        delete event;
        return 21;
    }
    auto& slots = Engine().events;
    // The search and the store happen under one hold of the lock, so two creators cannot take the
    // same slot.
    for (size_t i = 0; i < slots.size(); ++i) {
        if (!slots[i].load()) {
            slots[i].store(event);
            lock->release();
            *handle = kEventHandleBase + static_cast<int>(i);
            return 0;
        }
    }
    lock->release();
    delete event;
    return 27;
}

extern "C" int RvEventSet(int handle, int on) {
    os::Event* event = EventOf(handle);
    if (!event) return 22;
    if (on)
        event->set();
    else
        event->reset();
    return 0;
}

extern "C" int RvEventWait(int handle, unsigned milliseconds) {
    os::Event* event = EventOf(handle);
    if (!event) return 22;
    // Returns 0 when the event was signalled and 1 when the time ran out.
    return event->wait(milliseconds) ? 0 : 1;
}

extern "C" int RvEventClose(int handle) {
    os::Event* event = EventOf(handle);
    if (!event) return 22;
    os::NamedMutex* lock = EventTableLock();
    // If the lock is not obtained in time the event stays in its slot, and the close can be tried
    // again.
    if (!lock || !lock->wait(kTableLockWaitMs)) return 21;
    // The slot is emptied before the event is deleted, so later lookups do not find a dead
    // pointer.
    Engine().events[static_cast<size_t>(handle - kEventHandleBase)].store(nullptr);
    lock->release();
    delete event;
    return 0;
}
