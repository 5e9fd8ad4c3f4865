// Shared fixtures for the recording pipeline tests: a started engine, a scratch folder
// and small file helpers built on the platform layer only.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>

#include "../core/engine_test_support.h"
#include "platform/platform.h"
#include "rvkit.h"

namespace rv::test {

inline std::string TempRoot() {
    for (const char* name : {"TMPDIR", "TEMP", "TMP"}) {
        std::string t = os::GetEnv(name);
        while (!t.empty() && (t.back() == '\\' || t.back() == '/')) t.pop_back();
        if (!t.empty()) return t;
    }
    return os::PathSeparator() == '/' ? "/tmp" : ".";
}

// A fresh folder for one test, removed with what the test left in it.
class ScratchFolder {
  public:
    ScratchFolder() {
        // Tests run side by side in several processes: take the first name nobody holds.
        static std::atomic<int> counter{0};
        for (int attempt = 0; attempt < 1000 && !ok_; ++attempt) {
            path_ = TempRoot() + os::PathSeparator() + "rvrec_" + std::to_string(os::TickCount()) +
                    "_" + std::to_string(counter++);
            ok_ = os::CreateDirectory(path_.c_str()) == os::FileError::None;
        }
    }
    ~ScratchFolder() {
        if (ok_) Remove(path_);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    bool ok() const { return ok_; }
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const {
        return path_ + os::PathSeparator() + name;
    }

    static void Remove(const std::string& folder);

  private:
    std::string path_;
    bool ok_ = false;
};

bool RemoveEmptyFolder(const std::string& path);

inline void ScratchFolder::Remove(const std::string& folder) {
    os::DirSearch search;
    os::DirEntry e;
    for (bool more = search.first((folder + os::PathSeparator() + "*").c_str(), &e); more;
         more = search.next(&e)) {
        std::string child = folder + os::PathSeparator() + e.name;
        if (e.is_directory) {
            Remove(child);
        } else {
            os::DeleteFile(child.c_str());
        }
    }
    search.close();
    RemoveEmptyFolder(folder);
}

inline bool WriteBytes(const std::string& path, const std::string& bytes) {
    os::File f;
    return f.open(path.c_str(), os::OpenMode::Create) == os::FileError::None &&
           f.write(bytes.data(), bytes.size()) == os::FileError::None;
}

inline std::string ReadBytes(const std::string& path) {
    os::File f;
    if (f.open(path.c_str(), os::OpenMode::Read) != os::FileError::None) return "<unopenable>";
    std::string out;
    char buf[4096];
    size_t got = 0;
    while (f.read(buf, sizeof buf, &got) == os::FileError::None && got > 0) out.append(buf, got);
    return out;
}

// Runs a function on a platform thread (the Windows build has no std::thread).
class WorkerThread {
  public:
    bool start(std::function<void()> fn) {
        fn_ = std::move(fn);
        return thread_.start([](void* p) { static_cast<WorkerThread*>(p)->fn_(); }, this,
                             256 * 1024, os::ThreadPriority::Normal);
    }
    bool join(uint32_t ms = 20000) { return thread_.join(ms); }

  private:
    std::function<void()> fn_;
    os::Thread thread_;
};

// The engine started on the transport every platform can open, and a scratch folder.
class StartedEngineTest : public EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        ASSERT_EQ(RvInit(Transport(), nullptr), 0);
        ASSERT_TRUE(folder_.ok());
    }
    std::string Path(const std::string& name) const { return folder_ / name; }
    const ScratchFolder& folder() const { return folder_; }

  private:
    ScratchFolder folder_;
};

}  // namespace rv::test
