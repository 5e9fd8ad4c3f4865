// The thread on which a Windows stand-in completes its requests, one at a time in the order
// they came, as a driver's queue does: the caller is answered "pending" at once and sees the
// completion in its own request (status, event, callback), which the posted job writes. The
// thread starts with the first request and lives as long as the process; the library that
// holds it is kept loaded under it.
#pragma once

#include <windows.h>

#include <deque>
#include <functional>

namespace vdrive::win {

class RequestWorker {
  public:
    RequestWorker();
    ~RequestWorker();
    RequestWorker(const RequestWorker&) = delete;
    RequestWorker& operator=(const RequestWorker&) = delete;

    // Queues `job`, which runs the request `key` names and completes it; it must not throw.
    void post(const void* key, std::function<void()> job);

    // Takes the request `key` names out of the queue if it is still waiting there, and then
    // its job never runs. False once it has started or finished, or if it was never posted.
    bool withdraw(const void* key);

  private:
    struct Job {
        const void* key;
        std::function<void()> run;
    };

    static DWORD WINAPI thread_main(void* self);

    CRITICAL_SECTION lock_;
    HANDLE wake_ = nullptr;
    std::deque<Job> queue_;  // under lock_
    bool started_ = false;   // under lock_
};

}  // namespace vdrive::win
