// Runs a function on several threads at once and waits for all of them. MinGW's win32 thread
// model has no std::thread, so the Windows build uses Win32 threads.
#pragma once

#include <functional>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <thread>
#endif

namespace vdrive::test {

#ifdef _WIN32
struct ThreadJob {
    const std::function<void(int)>* fn;
    int index;
};
inline DWORD WINAPI thread_job_main(LPVOID p) {
    auto* j = static_cast<ThreadJob*>(p);
    (*j->fn)(j->index);
    return 0;
}
#endif

inline void run_concurrently(int n, const std::function<void(int)>& fn) {
#ifdef _WIN32
    std::vector<ThreadJob> jobs(static_cast<std::size_t>(n));
    std::vector<HANDLE> handles;
    for (int i = 0; i < n; ++i) {
        jobs[std::size_t(i)] = {&fn, i};
        handles.push_back(
            CreateThread(nullptr, 0, thread_job_main, &jobs[std::size_t(i)], 0, nullptr));
    }
    WaitForMultipleObjects(DWORD(handles.size()), handles.data(), TRUE, INFINITE);
    for (HANDLE h : handles) CloseHandle(h);
#else
    std::vector<std::thread> threads;
    for (int i = 0; i < n; ++i) threads.emplace_back([&fn, i] { fn(i); });
    for (auto& t : threads) t.join();
#endif
}

}  // namespace vdrive::test
