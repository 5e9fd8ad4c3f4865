// Positioned file access for disc files. The only place vdrive touches the operating
// system's file calls (file_io_posix.cpp, file_io_win.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace vdrive {

class File {
  public:
    enum class Mode { OpenExisting, CreateTruncate };
    // Throws vdrive::Error when the file cannot be opened or created.
    static std::unique_ptr<File> open(const std::string& path, Mode mode);
    ~File();
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // Reads exactly n bytes; bytes past the end of the file read as zeros.
    bool read_at(uint64_t offset, void* buf, std::size_t n);
    bool write_at(uint64_t offset, const void* buf, std::size_t n);
    // Makes everything written so far durable.
    bool sync();
    uint64_t size();
    // Allocates the file's space up to `end` bytes in one step, where the system can, so
    // that the writes filling it need not extend the file one at a time; the file is then
    // at least `end` bytes long and reads zeros where nothing was written. False when the
    // system has no such call or refuses: nothing changed, the writes still work.
    bool reserve(uint64_t end);
    // Sets the file's length to `end` bytes (cuts it, or extends it with zeros).
    bool truncate(uint64_t end);

  private:
    struct Impl;
    explicit File(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace vdrive
