// The engine's access to local files: a fixed table of 32 engine file handles
// (1001 + slot) whose changes are serialised by the table lock "Rv hf Mutex"
// (core/table_locks.h), and the mapping of operating-system file errors to engine
// statuses.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "core/status.h"
#include "platform/platform.h"

namespace rv {

inline constexpr int kFileHandleBase = 1001;
inline constexpr int kFileSlots = 32;

// Mode bits of SourceFileOpen.
inline constexpr int kFileModeRead = 0x1;    // must exist, shared for reading and writing
inline constexpr int kFileModeWrite = 0x2;   // must exist unless kFileModeCreate
inline constexpr int kFileModeCreate = 0x4;  // with write: created when missing, never truncated

// Seek methods.
inline constexpr int kSeekCurrent = 1;
inline constexpr int kSeekStart = 2;
inline constexpr int kSeekEnd = 3;

// One open engine file and its position (kept here: seeks from the current position and
// from the end are computed by the engine).
struct EngineFile {
    os::File file;
    uint64_t position = 0;
};

// The engine file table: slot i holds handle 1001 + i; null = free.
struct FileTable {
    std::array<std::unique_ptr<EngineFile>, kFileSlots> files;
};

// The process's file table.
FileTable& EngineFiles();

// Frees every entry (the transport does at its start).
void ClearFileTable();

// Engine status of an operating-system file error: kOk, 201 to 210, or 21 (any other).
Status FileStatus(os::FileError error);

// Engine status of a Windows error code (os::WindowsErrorCode gives one for any system
// code): kOk, 202 to 206, 209, 22 (a bad name), or 21 (any other). The engine file
// functions below report these.
Status SystemErrorStatus(uint32_t windows_code);

// Opens `path` and gives its handle with the position at 0. 22 for a null path or out
// pointer and for modes without read or write access, with unknown bits, or 5 (read and
// create); 23 without an open transport; 21 when the table lock is not obtained within
// 1000 ms; 201 when all 32 entries are used; else the mapped system error (a
// folder: access denied, 203).
Status SourceFileOpen(const char* path, int mode, int* handle);

// Moves the position by the signed 64-bit offset (*high, *low) from the origin that
// `method` names and returns the new position in the same halves. 22 for a bad handle,
// method, null halves or a position before the start of the file.
Status SourceFileSeek(int handle, int method, uint32_t* high, uint32_t* low);

// Reads up to `count` bytes; at the end of the file 0 bytes and kOk. `*got` (may be
// null) receives the count read even when an error ends the read.
Status SourceFileRead(int handle, void* buffer, uint32_t count, uint32_t* got);

// Writes `count` bytes at the position (handles opened with write access).
Status SourceFileWrite(int handle, const void* buffer, uint32_t count);

// Closes the file and frees its entry: kOk, 22 (bad handle), 21 (lock not obtained).
Status SourceFileClose(int handle);

// Deletes a file: kOk or the mapped system error; 22 for a null path.
Status SourceFileDelete(const char* path);

// Closes an engine file handle when the scope ends.
class ScopedSourceFile {
  public:
    ScopedSourceFile() = default;
    ~ScopedSourceFile() { reset(); }
    ScopedSourceFile(const ScopedSourceFile&) = delete;
    ScopedSourceFile& operator=(const ScopedSourceFile&) = delete;

    Status open(const char* path, int mode) {
        reset();
        return SourceFileOpen(path, mode, &handle_);
    }
    int handle() const { return handle_; }
    void reset() {
        if (handle_ != 0) SourceFileClose(handle_);
        handle_ = 0;
    }

  private:
    int handle_ = 0;
};

}  // namespace rv
