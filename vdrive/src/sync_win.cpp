#include <windows.h>

#include "sync.h"

namespace vdrive {

struct Mutex::Impl {
    CRITICAL_SECTION cs;
};

Mutex::Mutex() : impl_(std::make_unique<Impl>()) {
    InitializeCriticalSection(&impl_->cs);
}
Mutex::~Mutex() {
    DeleteCriticalSection(&impl_->cs);
}
void Mutex::lock() {
    EnterCriticalSection(&impl_->cs);
}
void Mutex::unlock() {
    LeaveCriticalSection(&impl_->cs);
}

void sleep_microseconds(uint64_t us) {
    Sleep(DWORD((us + 999) / 1000));
}

}  // namespace vdrive
