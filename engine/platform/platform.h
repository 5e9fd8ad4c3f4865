// Operating-system services the engine needs. This is the only engine header whose
// implementation includes operating-system headers (platform_win.cpp, platform_posix.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// windows.h defines these names as macros for its ANSI and wide functions; the
// declarations below stay the engine's own even when it was included first.
#pragma push_macro("AnsiToOem")
#pragma push_macro("CreateDirectory")
#pragma push_macro("DeleteFile")
#pragma push_macro("LoadLibrary")
#undef AnsiToOem
#undef CreateDirectory
#undef DeleteFile
#undef LoadLibrary

namespace rv::os {

// ---- Synchronisation -------------------------------------------------------------

// A named mutex, created not owned. Waits are recursive for the owning thread, as
// Windows mutexes are. On POSIX the name is process-wide (one engine per process).
class NamedMutex {
  public:
    explicit NamedMutex(const char* name);
    ~NamedMutex();
    NamedMutex(const NamedMutex&) = delete;
    NamedMutex& operator=(const NamedMutex&) = delete;

    bool valid() const { return impl_ != nullptr; }
    // True when the mutex was obtained within `ms` milliseconds.
    bool wait(uint32_t ms);
    void release();

  private:
    struct Impl;
    Impl* impl_;
};

// Holds a NamedMutex for a scope once `wait` succeeded.
class MutexLock {
  public:
    MutexLock(NamedMutex& m, uint32_t ms) : m_(m), held_(m.wait(ms)) {}
    ~MutexLock() {
        if (held_) m_.release();
    }
    MutexLock(const MutexLock&) = delete;
    MutexLock& operator=(const MutexLock&) = delete;
    bool held() const { return held_; }

  private:
    NamedMutex& m_;
    bool held_;
};

// An in-process lock (a critical section), usable with std::lock_guard. Recursive for
// the owning thread, as critical sections are.
class Lock {
  public:
    Lock();
    ~Lock();
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;
    void lock();
    void unlock();

  private:
    struct Impl;
    Impl* impl_;
};

// A manual-reset event (or auto-reset when asked), initially not signalled.
class Event {
  public:
    explicit Event(bool manual_reset = true, bool initially_set = false);
    ~Event();
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    bool valid() const { return impl_ != nullptr; }
    void set();
    void reset();
    // True when signalled within `ms` milliseconds; kInfinite waits for ever.
    bool wait(uint32_t ms);
    // Native handle for APIs that signal it themselves (overlapped I/O, ASPI post
    // procedures). Windows: a HANDLE; POSIX: the Event itself.
    void* native() const;

  private:
    struct Impl;
    Impl* impl_;
};

inline constexpr uint32_t kInfinite = 0xFFFFFFFFu;

// ---- Threads ---------------------------------------------------------------------

enum class ThreadPriority { Normal, Highest };

class Thread {
  public:
    using Entry = void (*)(void* arg);
    Thread() = default;
    ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // Starts `entry(arg)` on a new thread with the given stack size.
    bool start(Entry entry, void* arg, size_t stack_bytes, ThreadPriority priority);
    // True when the thread has ended within `ms` milliseconds.
    bool join(uint32_t ms);
    bool running() const { return impl_ != nullptr; }

    struct Impl;

  private:
    Impl* impl_ = nullptr;
};

uint32_t CurrentThreadId();

// ---- Time ------------------------------------------------------------------------

void Sleep(uint32_t ms);
// Waits while dispatching window messages (POSIX: a plain wait).
void PumpWait(uint32_t ms);
// Milliseconds since the system started, wrapping at 2^32.
uint32_t TickCount();
uint64_t CounterValue();
uint64_t CounterFrequency();

struct CalendarTime {
    int year, month, day;  // month 1-12
    int hour, minute, second, millisecond;
    int weekday;  // 0 = Sunday
};
CalendarTime UtcNow();
CalendarTime LocalNow();
// Local time as the 24-character calendar text "Wed Mar 29 10:26:13 2006".
std::string LocalTimeText();
// Seconds east of Greenwich for the present moment.
long LocalOffsetSeconds();

// ---- System facts ----------------------------------------------------------------

enum class Platform { Win9x, WinNT, Posix, Unknown };

struct VersionInfo {
    Platform platform = Platform::Unknown;
    uint32_t major = 0, minor = 0, build = 0;
    std::string service;  // service-pack text, or the kernel release on POSIX
};
VersionInfo QueryVersion();

// Full path of the running program file.
std::string ProgramPath();
// Value of an environment variable; empty when not set.
std::string GetEnv(const char* name);

// Text for a debugger (POSIX: standard error).
void DebugOutput(const char* text);
// Information message box owned by the desktop (POSIX: standard error).
void InfoMessageBox(const char* text, const char* caption);

// ---- Files -----------------------------------------------------------------------

// Operating-system file errors, mapped from Windows codes or errno values.
enum class FileError {
    None,
    TooManyOpen,
    NotFound,
    AccessDenied,
    EndOfFile,
    Exists,
    DiskFull,
    CreateFailed,
    Empty,
    Physical,
    IsDirectory,
    Other,
};

// Maps an operating-system error code (a Windows error code, or an errno value on
// POSIX) as the file functions below do.
FileError MapSystemError(uint32_t code);

// The Windows error code that means what an operating-system error code means: on
// Windows the code itself; on POSIX the Windows code of the same meaning for an errno
// value (0 for 0, ERROR_GEN_FAILURE's 31 for EIO, and so on), so that one table of
// Windows codes decides the engine's statuses on both.
uint32_t WindowsErrorCode(uint32_t system_error);

enum class OpenMode {
    Read,       // existing file, read only, shared for reading and writing
    ReadWrite,  // existing file
    Create,     // create or truncate, read and write
    CreateNew,  // create, fail when it exists
    Append,     // open or create, writes go to the end
};

class File {
  public:
    File() = default;
    ~File();
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;

    FileError open(const char* path, OpenMode mode);
    bool is_open() const { return handle_ != kNone; }
    void close();
    // Reads up to `len` bytes; `*got` receives what was read (0 at the end).
    FileError read(void* buf, size_t len, size_t* got);
    FileError write(const void* buf, size_t len);
    FileError seek(uint64_t offset);
    FileError size(uint64_t* out) const;
    FileError flush();
    // The operating system's code (a Windows error code, or an errno value) of the
    // last operation on this file: 0 when it succeeded.
    uint32_t system_error() const { return error_; }

  private:
    FileError done(uint32_t code) const;  // records `code` and maps it

    static constexpr intptr_t kNone = -1;
    intptr_t handle_ = kNone;
    bool append_ = false;  // every write goes to the end (Windows has no append mode)
    mutable uint32_t error_ = 0;
};

// `system_error` (may be null) receives the operating system's code, 0 on success.
FileError DeleteFile(const char* path, uint32_t* system_error = nullptr);
FileError RenameFile(const char* from, const char* to);  // replaces `to`
bool FileExists(const char* path);
bool IsDirectory(const char* path);
FileError CreateDirectory(const char* path);

struct DirEntry {
    std::string name;
    bool is_directory = false;
    uint64_t size = 0;
    int64_t modified = 0;  // last write, seconds since 1970-01-01 UTC
    // Creation, in the same seconds: the system's own on Windows; POSIX keeps no creation
    // time every file system fills, so the last write stands for it there.
    int64_t created = 0;
    uint32_t attributes = 0;  // Windows attribute bits; POSIX: read-only 0x1, directory 0x10
    // The system's code when the entry is listed but its facts cannot be read (POSIX: a
    // link to nothing, a folder listed without search permission); the facts are then 0.
    uint32_t error = 0;
};

// What tells one file or folder from every other on the machine, however it is reached
// (links followed): its volume and its number there.
struct FileIdentity {
    uint64_t volume = 0;
    uint64_t index = 0;
    bool operator==(const FileIdentity&) const = default;
};
// False when the system gives none (the path cannot be opened, or the system keeps no
// file numbers).
bool FileIdentityOf(const char* path, FileIdentity* out);

// Directory search over a pattern "dir/*" or "dir/name*.ext" ('*' and '?' wildcards
// in the last component). Dot entries "." and ".." are skipped.
class DirSearch {
  public:
    DirSearch() = default;
    ~DirSearch();
    DirSearch(const DirSearch&) = delete;
    DirSearch& operator=(const DirSearch&) = delete;

    // False when nothing matches or the folder cannot be read.
    bool first(const char* pattern, DirEntry* out);
    bool next(DirEntry* out);
    void close();
    // After a first() that found nothing: 0 when the folder was read and nothing in it
    // matched, else the system's code of why it could not be read.
    uint32_t system_error() const { return error_; }

  private:
    struct Impl;
    Impl* impl_ = nullptr;
    uint32_t error_ = 0;
};

char PathSeparator();

// ---- Driver devices and run-time libraries ------------------------------------------

// Opens a driver device for reading and writing, shared for reading, with overlapped
// completion (Windows). Returns -1 when it cannot be opened.
intptr_t OpenDriverDevice(const char* path);
void CloseDriverDevice(intptr_t device);

// Loads a library at run time; null when it does not load.
void* LoadLibrary(const char* name);
void* LibrarySymbol(void* library, const char* name);
void FreeLibrary(void* library);

// ---- Text encodings --------------------------------------------------------------
// "ANSI" and "OEM" are the system code pages on Windows; narrow strings are UTF-8 on
// POSIX.

// Converts narrow text to big-endian UCS-2 (two bytes per unit, no terminator).
std::string AnsiToUcs2BE(const std::string& ansi);
// Converts big-endian UCS-2 back to narrow text; unmappable units become '_'.
std::string Ucs2BEToAnsi(const std::string& ucs2be);
// Narrow text in the OEM code page (POSIX: unchanged).
std::string AnsiToOem(const std::string& ansi);
// Upper-cases one narrow text in the system's rules.
std::string ToUpper(const std::string& ansi);
// Case-insensitive comparison in the system's rules: <0, 0, >0.
int CompareNoCase(const std::string& a, const std::string& b);
// Byte offset of the character after the one starting at `pos` (multi-byte aware).
size_t NextChar(const std::string& text, size_t pos);

}  // namespace rv::os

#pragma pop_macro("AnsiToOem")
#pragma pop_macro("CreateDirectory")
#pragma pop_macro("DeleteFile")
#pragma pop_macro("LoadLibrary")
