// Recordings onto vdrive recorders served in the test's own process (RVKIT_VDRIVES): the
// engine started and stopped around one disc, source files with known contents, and a
// session read back by an independent reader (xorriso). For the suites that record through
// the recording client.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "api/engine_tables.h"
#include "device/drive_record.h"
#include "record/record_thread.h"
#include "rvkit.h"
#include "vdrive/media.h"

namespace rvtest {

namespace fs = std::filesystem;

// The drive's waits until ready run at once: the clock jumps ahead with every pause.
class InstantClock : public rv::WaitClock {
  public:
    uint32_t Seconds() override { return now_ms_ / 1000; }
    void Pause(uint32_t ms) override { now_ms_ += ms; }

  private:
    uint32_t now_ms_ = 0;
};

inline std::string Quote(const std::string& s) {
    return "'" + s + "'";
}

inline std::string Shell(const std::string& command) {
    std::string out;
    FILE* p = ::popen(command.c_str(), "r");
    if (!p) return out;
    std::array<char, 4096> buf;
    size_t got;
    while ((got = std::fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), got);
    ::pclose(p);
    return out;
}

inline std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// One test's folder, its discs and its sources, and the engine over one disc at a time.
class InProcessRecorder {
  public:
    // `name` makes the folder the test's own.
    explicit InProcessRecorder(const std::string& name)
        : dir_(fs::temp_directory_path() / (name + "-" + std::to_string(::getpid()))) {
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        rv::SetRecordWaitClockForTest(&clock_);
    }
    ~InProcessRecorder() {
        Stop();
        rv::SetRecordWaitClockForTest(nullptr);
        ::unsetenv("RVKIT_VDRIVES");
        fs::remove_all(dir_);
    }
    InProcessRecorder(const InProcessRecorder&) = delete;
    InProcessRecorder& operator=(const InProcessRecorder&) = delete;

    const fs::path& dir() const { return dir_; }

    std::string NewDisc(vdrive::MediaKind kind, const std::string& name = "disc.vd") {
        const std::string path = (dir_ / name).string();
        vdrive::create_disc(path, kind);
        return path;
    }
    // Starts the engine over `disc` and opens D: (0 when it did not start).
    int Start(const std::string& disc) {
        ::setenv("RVKIT_VDRIVES", disc.c_str(), 1);
        if (RvInit(RV_TRANSPORT_HELPER, nullptr) != 0) return 0;
        started_ = true;
        int count = 0;
        RvScanDrives(&count, nullptr);
        int drive = 0;
        return RvGetDriveHandle("D:", &drive) == 0 ? drive : 0;
    }
    // Starts the engine without discs (the file search works without drives).
    bool StartWithoutDrives() {
        started_ = RvInit(RV_TRANSPORT_PASS_THROUGH, nullptr) == 0;
        return started_;
    }
    // Stops the engine; its status (0 when it was not running). A drive that has
    // recorded keeps it up (its record state stays above 0, as a program that records and
    // exits never notices): the recordings have ended, so they are forgotten first.
    int Stop() {
        if (!started_) return 0;
        for (auto& d : rv::Engine().drives) {
            if (d && d->record_state > 1) d->record_state = -1;
        }
        started_ = false;
        return RvTerminate();
    }

    // A source file of `bytes` pseudo-random bytes below the sources' folder.
    std::string MakeFile(const std::string& rel, size_t bytes, uint32_t seed) {
        const fs::path p = dir_ / "src" / rel;
        fs::create_directories(p.parent_path());
        std::string data(bytes, '\0');
        for (size_t i = 0; i < bytes; ++i) {
            seed = seed * 1103515245u + 12345u;
            data[i] = static_cast<char>(seed >> 16);
        }
        std::ofstream(p, std::ios::binary) << data;
        return p.string();
    }
    std::string Src(const std::string& rel) const { return (dir_ / "src" / rel).string(); }

    // An export writes the disc up to its last recorded block, zeros included: a whole
    // overwritable or double-layer disc is gigabytes, more than a crowded machine may have.
    bool RoomToExport(const std::string& disc) const {
        const uint64_t bytes = uint64_t{vdrive::describe_disc(disc).capacity} * 2048;
        return fs::space(dir_).available > bytes + (uint64_t{1} << 30);
    }
    // Every file of the session at `start` of the disc, by lower-case path.
    std::map<std::string, std::string> ReadBack(const std::string& disc, uint32_t start) {
        const fs::path image = dir_ / "export.iso", out = dir_ / "extracted";
        fs::remove(image);
        fs::remove_all(out);
        vdrive::export_image(disc, image.string());
        Shell("xorriso -abort_on NEVER -osirrox on -indev " + Quote(image.string()) +
              " -load sbsector " + std::to_string(start) + " -extract / " + Quote(out.string()) +
              " >/dev/null 2>&1");
        std::map<std::string, std::string> files;
        if (!fs::exists(out)) return files;
        for (const auto& e : fs::recursive_directory_iterator(out)) {
            if (!e.is_regular_file()) continue;
            files[Lower(fs::relative(e.path(), out).string())] = ReadFile(e.path());
        }
        return files;
    }
    // Where the last recorded session's file system begins.
    static uint32_t LastSessionStart(const vdrive::DiscSummary& d) {
        uint32_t start = 0;
        for (const auto& s : d.sessions) {
            if (!s.tracks.empty() && s.tracks.front().recorded > 0) start = s.start;
        }
        return start;
    }

  private:
    fs::path dir_;
    InstantClock clock_;
    bool started_ = false;
};

}  // namespace rvtest
