#include <mutex>
#include <thread>

#include "sync.h"

namespace vdrive {

struct Mutex::Impl {
    std::mutex m;
};

Mutex::Mutex() : impl_(std::make_unique<Impl>()) {}
Mutex::~Mutex() = default;
void Mutex::lock() {
    impl_->m.lock();
}
void Mutex::unlock() {
    impl_->m.unlock();
}

void sleep_microseconds(uint64_t us) {
    std::this_thread::sleep_for(std::chrono::microseconds(us));
}

}  // namespace vdrive
