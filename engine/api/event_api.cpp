// Engine events: manual-reset events in a 32-slot table (handles 201 to 232).
#include <memory>
#include <mutex>
#include <new>

#include "api/engine_tables.h"
#include "api/export.h"
#include "core/status.h"
#include "core/table_locks.h"
#include "rvkit.h"

using namespace rv;

namespace {

bool InRange(int handle) {
    return handle >= kEventHandleBase && handle < kEventHandleBase + kEventSlots;
}

// Needs a handle that passed InRange: one below 201 would wrap to a huge index.
size_t SlotOf(int handle) {
    return static_cast<size_t>(handle - kEventHandleBase);
}

// The event of a handle, shared with the table: it stays whole while the caller uses it,
// even when another thread closes the handle meanwhile. Empty when the handle is bad.
std::shared_ptr<os::Event> EventOf(int handle) {
    if (!InRange(handle)) return nullptr;
    EngineState& e = Engine();
    std::lock_guard<os::Lock> g(e.events_lock);
    return e.events[SlotOf(handle)];
}

// The event is made before the locks are taken, so a failed creation leaves the table alone and
// the locks cover little more than the search for a slot.
Status Create(int* handle) {
    if (!EngineStarted()) return Status::kSequenceError;
    if (!handle) return Status::kParameterError;
    std::shared_ptr<os::Event> event;
    try {
        // Manual reset and not set at first: waits block until RvEventSet turns it on, and then
        // pass until it is turned off.
        event = std::make_shared<os::Event>(true, false);
    } catch (const std::bad_alloc&) {
        return Status::kNoMemory;
    }
    if (!event->valid()) return Status::kNoMemory;
    // The table lock is taken before events_lock, here and in Close. Reversing the order in one of
    // them could deadlock the two.
    os::NamedMutex* table = EventTableLock();
    if (!table) return Status::kInternalError;
    os::MutexLock held(*table, kTableLockWaitMs);
    if (!held.held()) return Status::kInternalError;
    EngineState& e = Engine();
    std::lock_guard<os::Lock> g(e.events_lock);
    for (size_t i = 0; i < e.events.size(); ++i) {
        if (!e.events[i]) {
            // The first free slot is used, so the handle of a closed event can soon be given out
            // again. Slot 3 gives 204.
            e.events[i] = std::move(event);
            *handle = kEventHandleBase + static_cast<int>(i);
            return Status::kOk;
        }
    }
    return Status::kNoMoreHandles;
}

Status Set(int handle, int on) {
    if (!EngineStarted()) return Status::kSequenceError;
    const std::shared_ptr<os::Event> event = EventOf(handle);
    if (!event) return Status::kParameterError;
    if (on)
        event->set();
    else
        event->reset();
    return Status::kOk;
}

// The interface's answer of a wait that timed out.
constexpr Status kTimedOut = StatusOf(1);

Status Wait(int handle, unsigned milliseconds) {
    if (!EngineStarted()) return Status::kSequenceError;
    const std::shared_ptr<os::Event> event = EventOf(handle);
    if (!event) return Status::kParameterError;
    // events_lock is not held during the wait, so other threads can still set or close this event.
    return event->wait(milliseconds) ? Status::kOk : kTimedOut;
}

Status Close(int handle) {
    if (!EngineStarted()) return Status::kSequenceError;
    // Turns down a bad handle without waiting for the table lock. It settles nothing more, since
    // another thread can close the handle before the locks are held.
    if (!EventOf(handle)) return Status::kParameterError;
    os::NamedMutex* table = EventTableLock();
    if (!table) return Status::kInternalError;
    os::MutexLock held(*table, kTableLockWaitMs);
    if (!held.held()) return Status::kInternalError;
    std::shared_ptr<os::Event> gone;  // freed after the lock, once no wait holds it
    EngineState& e = Engine();
    std::lock_guard<os::Lock> g(e.events_lock);
    gone = std::move(e.events[SlotOf(handle)]);
    // Empty when another thread closed the same handle after the first check; then only one of the
    // two calls succeeds.
    return gone ? Status::kOk : Status::kParameterError;
}

}  // namespace

extern "C" int RvEventCreate(int* handle) {
    return api::Untraced([&] { return Create(handle); });
}

extern "C" int RvEventSet(int handle, int on) {
    return api::Untraced([&] { return Set(handle, on); });
}

extern "C" int RvEventWait(int handle, unsigned milliseconds) {
    return api::Untraced([&] { return Wait(handle, milliseconds); });
}

extern "C" int RvEventClose(int handle) {
    return api::Untraced([&] { return Close(handle); });
}
