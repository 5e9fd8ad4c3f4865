// Helpers shared by the platform tests: a scratch folder from the system's temporary
// location, a function run on a platform thread, and small file helpers. The same test
// files build for Windows and POSIX.
#pragma once

#include <atomic>
#include <cstdlib>
#include <functional>
#include <string>

#include "platform/platform.h"

#ifdef _WIN32
#include <windows.h>
#undef AnsiToOem
#undef CreateDirectory
#undef DeleteFile
#undef LoadLibrary
#else
#include <unistd.h>
#endif

namespace rv::os::test {

inline std::string SystemTempFolder() {
#ifdef _WIN32
    char buf[MAX_PATH + 1];
    DWORD n = GetTempPathA(sizeof buf, buf);
    std::string t = n > 0 && n < sizeof buf ? std::string(buf, n) : GetEnv("TEMP");
    while (!t.empty() && (t.back() == '\\' || t.back() == '/')) t.pop_back();
    return t;
#else
    std::string t = GetEnv("TMPDIR");
    return t.empty() ? "/tmp" : t;
#endif
}

inline void RemoveFolder(const std::string& path) {
#ifdef _WIN32
    RemoveDirectoryA(path.c_str());
#else
    rmdir(path.c_str());
#endif
}

inline int ProcessId() {
#ifdef _WIN32
    return static_cast<int>(GetCurrentProcessId());
#else
    return static_cast<int>(getpid());
#endif
}

inline void SetEnv(const char* name, const char* value) {
#ifdef _WIN32
    SetEnvironmentVariableA(name, value);
#else
    setenv(name, value, 1);
#endif
}

// A fresh folder for one test, removed with what the test left in it.
class TempFolder {
  public:
    TempFolder() {
        static std::atomic<int> counter{0};
        path_ = SystemTempFolder() + PathSeparator() + "rvpl_" + std::to_string(ProcessId()) + "_" +
                std::to_string(counter++);
        ok_ = CreateDirectory(path_.c_str()) == FileError::None;
    }
    ~TempFolder() { Remove(path_); }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    bool ok() const { return ok_; }
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + PathSeparator() + name; }

  private:
    static void Remove(const std::string& folder) {
        DirSearch search;
        DirEntry e;
        for (bool more = search.first((folder + PathSeparator() + "*").c_str(), &e); more;
             more = search.next(&e)) {
            std::string child = folder + PathSeparator() + e.name;
            if (e.is_directory) {
                Remove(child);
            } else {
                DeleteFile(child.c_str());
            }
        }
        search.close();
        RemoveFolder(folder);
    }

    std::string path_;
    bool ok_ = false;
};

inline bool WriteText(const std::string& path, const std::string& text) {
    File f;
    return f.open(path.c_str(), OpenMode::Create) == FileError::None &&
           f.write(text.data(), text.size()) == FileError::None;
}

inline std::string ReadText(const std::string& path) {
    File f;
    if (f.open(path.c_str(), OpenMode::Read) != FileError::None) return "<unopenable>";
    std::string out;
    char buf[256];
    size_t got = 0;
    while (f.read(buf, sizeof buf, &got) == FileError::None && got > 0) out.append(buf, got);
    return out;
}

// Runs `fn` on a platform thread (the Windows build has no std::thread).
class TestThread {
  public:
    bool start(std::function<void()> fn, size_t stack = 256 * 1024,
               ThreadPriority priority = ThreadPriority::Normal) {
        fn_ = std::move(fn);
        return thread_.start([](void* p) { static_cast<TestThread*>(p)->fn_(); }, this, stack,
                             priority);
    }
    bool join(uint32_t ms = 10000) { return thread_.join(ms); }
    Thread& thread() { return thread_; }

  private:
    std::function<void()> fn_;
    Thread thread_;
};

// Runs `fn` on another thread and waits for it.
inline bool RunOnThread(std::function<void()> fn) {
    TestThread t;
    return t.start(std::move(fn)) && t.join();
}

}  // namespace rv::os::test
