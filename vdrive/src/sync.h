// A mutex and a sleep that also exist on MinGW's win32 thread model, which has no std::mutex
// (sync_posix.cpp, sync_win.cpp).
#pragma once

#include <cstdint>
#include <memory>

namespace vdrive {

class Mutex {
  public:
    Mutex();
    ~Mutex();
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;
    void lock();
    void unlock();

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

class MutexLock {
  public:
    explicit MutexLock(Mutex& m) : m_(m) { m_.lock(); }
    ~MutexLock() { m_.unlock(); }
    MutexLock(const MutexLock&) = delete;
    MutexLock& operator=(const MutexLock&) = delete;

  private:
    Mutex& m_;
};

void sleep_microseconds(uint64_t us);

}  // namespace vdrive
