// What the fuzz targets share: the engine started once per process, a scratch folder of
// the process, and files written into it.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "core/trace.h"
#include "rvkit.h"

namespace rv::fuzz {

// A folder of this process under the system's temporary folder, removed at exit.
inline const std::filesystem::path& ScratchFolder() {
    struct Folder {
        std::filesystem::path path;
        Folder() {
            path =
                std::filesystem::temp_directory_path() / ("rv_fuzz_" + std::to_string(::getpid()));
            std::filesystem::create_directories(path);
        }
        ~Folder() {
            std::error_code ec;
            std::filesystem::remove_all(path, ec);
        }
    };
    static Folder folder;
    return folder.path;
}

// Replaces the file `name` of the scratch folder with `size` bytes; its path.
inline std::string WriteScratchFile(const std::string& name, const uint8_t* data, size_t size) {
    const std::string path = (ScratchFolder() / name).string();
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    if (size && std::fwrite(data, 1, size, f) != size) std::abort();
    std::fclose(f);
    return path;
}

// The engine started with tracing off, on the pass-through transport (no drive needed).
inline void StartEngineOnce() {
    static const bool started = [] {
        SetTrace(0, "");
        SetTraceCallback(nullptr, nullptr);
        return RvInit(RV_TRANSPORT_PASS_THROUGH, nullptr) == 0;
    }();
    if (!started) std::abort();
}

}  // namespace rv::fuzz
