#include <utility>

#include "request_worker.h"

namespace vdrive::win {
namespace {

class Locked {
  public:
    explicit Locked(CRITICAL_SECTION& lock) : lock_(lock) { EnterCriticalSection(&lock_); }
    ~Locked() { LeaveCriticalSection(&lock_); }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;

  private:
    CRITICAL_SECTION& lock_;
};

// One more reference on the library holding this code keeps it mapped while the worker runs
// in it (a pinning GetModuleHandleEx is not on Windows 98 or 2000).
void keep_this_library_loaded() {
    MEMORY_BASIC_INFORMATION info{};
    char self[MAX_PATH];
    if (VirtualQuery(reinterpret_cast<void*>(&keep_this_library_loaded), &info, sizeof info) &&
        GetModuleFileNameA(static_cast<HMODULE>(info.AllocationBase), self, sizeof self))
        LoadLibraryA(self);
}

}  // namespace

RequestWorker::RequestWorker() {
    InitializeCriticalSection(&lock_);
    wake_ = CreateEventA(nullptr, FALSE, FALSE, nullptr);
}

RequestWorker::~RequestWorker() {
    DeleteCriticalSection(&lock_);
    CloseHandle(wake_);
}

void RequestWorker::post(const void* key, std::function<void()> job) {
    bool start = false;
    {
        Locked held(lock_);
        queue_.push_back({key, std::move(job)});
        start = !started_;
        started_ = true;
    }
    if (start) {
        keep_this_library_loaded();
        HANDLE t = CreateThread(nullptr, 0, &RequestWorker::thread_main, this, 0, nullptr);
        if (t) CloseHandle(t);
    }
    SetEvent(wake_);
}

bool RequestWorker::withdraw(const void* key) {
    Locked held(lock_);
    for (auto it = queue_.begin(); it != queue_.end(); ++it) {
        if (it->key == key) {
            queue_.erase(it);
            return true;
        }
    }
    return false;
}

DWORD WINAPI RequestWorker::thread_main(void* self) {
    auto* worker = static_cast<RequestWorker*>(self);
    for (;;) {
        WaitForSingleObject(worker->wake_, INFINITE);
        for (;;) {
            std::function<void()> job;
            {
                Locked held(worker->lock_);
                if (worker->queue_.empty()) break;
                job = std::move(worker->queue_.front().run);
                worker->queue_.pop_front();
            }
            job();
        }
    }
}

}  // namespace vdrive::win
