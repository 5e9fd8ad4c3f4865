// Win32 implementation of the engine's operating-system services: 32-bit ANSI calls that
// Windows 98 SE and Windows 2000 both offer.
#include <process.h>
#include <windows.h>

// windows.h maps these names to their ANSI functions; the engine's own names win here.
#undef AnsiToOem
#undef CreateDirectory
#undef DeleteFile
#undef LoadLibrary

#include <cstdio>
#include <vector>

#include "platform/find_data_win.h"
#include "platform/platform.h"

namespace rv::os {

// ---- Named mutexes -----------------------------------------------------------------

struct NamedMutex::Impl {
    HANDLE handle;
};

// Passing FALSE means the creator does not own the mutex yet; ownership comes only from wait(). If
// the name is already in use, even in another process, CreateMutexA opens that mutex, so objects
// with equal names exclude one another. A failed creation leaves impl_ null, and the other methods
// test for that.
NamedMutex::NamedMutex(const char* name) : impl_(nullptr) {
    HANDLE h = CreateMutexA(nullptr, FALSE, name);
    if (h) impl_ = new Impl{h};
}

NamedMutex::~NamedMutex() {
    if (!impl_) return;
    CloseHandle(impl_->handle);
    delete impl_;
}

bool NamedMutex::wait(uint32_t ms) {
    if (!impl_) return false;
    // An abandoned mutex is owned by the caller all the same.
    DWORD r = WaitForSingleObject(impl_->handle, ms);
    return r == WAIT_OBJECT_0 || r == WAIT_ABANDONED;
}

// Ownership belongs to a thread, so release() must run on the thread whose wait() returned true,
// once for each such wait.
void NamedMutex::release() {
    if (impl_) ReleaseMutex(impl_->handle);
}

// ---- In-process lock ----------------------------------------------------------------

struct Lock::Impl {
    CRITICAL_SECTION section;
};

// A critical section works only within one process but is cheaper than a mutex. The thread that
// holds it may enter again without blocking, and must then call unlock() once per lock().
Lock::Lock() : impl_(new Impl) {
    InitializeCriticalSection(&impl_->section);
}

Lock::~Lock() {
    DeleteCriticalSection(&impl_->section);
    delete impl_;
}

void Lock::lock() {
    EnterCriticalSection(&impl_->section);
}
void Lock::unlock() {
    LeaveCriticalSection(&impl_->section);
}

// ---- Events ------------------------------------------------------------------------

struct Event::Impl {
    HANDLE handle;
};

// With manual_reset the event stays set, releasing every waiter, until reset(). Without it, one
// successful wait() clears the event again, so one set() lets one waiter through.
Event::Event(bool manual_reset, bool initially_set) : impl_(nullptr) {
    HANDLE h = CreateEventA(nullptr, manual_reset, initially_set, nullptr);
    if (h) impl_ = new Impl{h};
}

Event::~Event() {
    if (!impl_) return;
    CloseHandle(impl_->handle);
    delete impl_;
}

void Event::set() {
    if (impl_) SetEvent(impl_->handle);
}

void Event::reset() {
    if (impl_) ResetEvent(impl_->handle);
}

// A timeout, a failed wait and an event that could not be created all give false, so false alone
// does not prove that the time has passed.
bool Event::wait(uint32_t ms) {
    return impl_ && WaitForSingleObject(impl_->handle, ms) == WAIT_OBJECT_0;
}

// The handle stays owned by this object and is closed in the destructor, so code that is given it
// must be finished with it before the Event goes away.
void* Event::native() const {
    return impl_ ? impl_->handle : nullptr;
}

// ---- Threads -----------------------------------------------------------------------

struct Thread::Impl {
    // The thread reads entry and arg through a pointer to this block, which is why the block lives
    // on the heap and is freed only after the thread has ended or failed to start.
    HANDLE handle = nullptr;
    Entry entry = nullptr;
    void* arg = nullptr;
};

namespace {
// _beginthreadex rather than CreateThread so that the C runtime's per-thread data is
// set up for the new thread.
unsigned __stdcall ThreadTrampoline(void* p) {
    auto* impl = static_cast<Thread::Impl*>(p);
    impl->entry(impl->arg);
    return 0;
}
}  // namespace

Thread::~Thread() {
    if (!impl_) return;
    // The thread reads its entry and argument from impl_: it must end first.
    WaitForSingleObject(impl_->handle, INFINITE);
    CloseHandle(impl_->handle);
    delete impl_;
}

// Returns false when a thread is already held, when entry is null or when creation fails. After a
// successful join() impl_ is null again, so the same object can start another thread.
bool Thread::start(Entry entry, void* arg, size_t stack_bytes, ThreadPriority priority) {
    if (impl_ || !entry) return false;
    auto* impl = new Impl;
    impl->entry = entry;
    impl->arg = arg;
    unsigned id = 0;
    // Started suspended so that the priority holds from the thread's first instruction.
    uintptr_t h = _beginthreadex(nullptr, static_cast<unsigned>(stack_bytes), ThreadTrampoline,
                                 impl, CREATE_SUSPENDED, &id);
    if (h == 0) {
        delete impl;
        return false;
    }
    impl->handle = reinterpret_cast<HANDLE>(h);
    // Other priority values need no call, because a new thread begins at normal priority.
    if (priority == ThreadPriority::Highest)
        SetThreadPriority(impl->handle, THREAD_PRIORITY_HIGHEST);
    // impl_ is stored before the thread is resumed, so the object is complete by the time entry
    // runs.
    impl_ = impl;
    ResumeThread(impl->handle);
    return true;
}

// A timeout returns false and keeps the handle, so join() can be called again later. With no
// thread held there is nothing to wait for, and the answer is true.
bool Thread::join(uint32_t ms) {
    if (!impl_) return true;
    if (WaitForSingleObject(impl_->handle, ms) != WAIT_OBJECT_0) return false;
    CloseHandle(impl_->handle);
    delete impl_;
    impl_ = nullptr;
    return true;
}

uint32_t CurrentThreadId() {
    return GetCurrentThreadId();
}

// ---- Time --------------------------------------------------------------------------

void Sleep(uint32_t ms) {
    // A zero wait gives up the rest of the time slice, as callers expect of a zero sleep.
    if (ms == 0) {
        ::Sleep(0);
        return;
    }
    // Nothing else can reach this local event, so nobody sets it and the wait ends by timeout. If
    // no event could be created, the system's own Sleep does the job; the leading :: keeps that
    // call from recursing into this function.
    Event never;
    if (never.valid()) {
        never.wait(ms);
    } else {
        ::Sleep(ms);
    }
}

// Waits about ms milliseconds while still dispatching the calling thread's window messages. Window
// procedures run inside this call, so the caller must be ready for its own code to be entered
// again from here.
void PumpWait(uint32_t ms) {
    DWORD start = GetTickCount();
    for (;;) {
        // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to
        // 0x00000010 gives 32. The remaining time is worked out anew on each pass, so a stream of
        // messages does not restart the full wait.
        DWORD elapsed = GetTickCount() - start;
        DWORD timeout = elapsed >= ms ? 0 : ms - elapsed;
        // Messages already in the queue but seen before do not wake the wait; they are
        // dispatched all the same.
        bool queued = HIWORD(GetQueueStatus(QS_ALLINPUT)) != 0;
        // With no handles given, WAIT_OBJECT_0 means that input has arrived. A timeout or a failed
        // wait ends the function here.
        if (!queued &&
            MsgWaitForMultipleObjects(0, nullptr, FALSE, timeout, QS_ALLINPUT) != WAIT_OBJECT_0)
            return;
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            // PM_REMOVE has already taken the message off the queue, so it must be posted again
            // with its exit code. Returning at once matters too: another PeekMessageA would fetch
            // the reposted message and the loop would never end.
            if (msg.message == WM_QUIT) {
                // Leave the quit request to the program's own message loop.
                PostQuitMessage(static_cast<int>(msg.wParam));
                return;
            }
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        // The test comes after the dispatch loop, so PumpWait(0) still handles messages that are
        // waiting, then returns without blocking.
        if (timeout == 0) return;
    }
}

uint32_t TickCount() {
    return GetTickCount();
}

// The unit depends on the machine, so differences mean something only when divided by
// CounterFrequency(). For example, 5000 counts at a frequency of 1000 are 5 seconds.
uint64_t CounterValue() {
    LARGE_INTEGER v;
    if (!QueryPerformanceCounter(&v)) return GetTickCount();
    return static_cast<uint64_t>(v.QuadPart);
}

uint64_t CounterFrequency() {
    LARGE_INTEGER f;
    // Without a high-resolution counter, CounterValue counts milliseconds.
    if (!QueryPerformanceFrequency(&f) || f.QuadPart <= 0) return 1000;
    return static_cast<uint64_t>(f.QuadPart);
}

namespace {
// The fields keep the SYSTEMTIME ranges: month runs from 1 to 12 and weekday from 0 for Sunday to
// 6.
CalendarTime FromSystemTime(const SYSTEMTIME& t) {
    CalendarTime c{};
    c.year = t.wYear;
    c.month = t.wMonth;
    c.day = t.wDay;
    c.hour = t.wHour;
    c.minute = t.wMinute;
    c.second = t.wSecond;
    c.millisecond = t.wMilliseconds;
    c.weekday = t.wDayOfWeek;
    return c;
}
}  // namespace

CalendarTime UtcNow() {
    SYSTEMTIME t;
    GetSystemTime(&t);
    return FromSystemTime(t);
}

CalendarTime LocalNow() {
    SYSTEMTIME t;
    GetLocalTime(&t);
    return FromSystemTime(t);
}

std::string LocalTimeText() {
    // The C runtime's calendar text, formatted here so that no locale changes it.
    static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    SYSTEMTIME t;
    GetLocalTime(&t);
    // The text takes 24 characters with a four-digit year, plus the terminator.
    char buf[40];
    // SYSTEMTIME months start at 1 and the table at 0: January gives (1 + 11) % 12 = 0 and
    // December 23 % 12 = 11. The remainders also keep both table indexes in range for an odd
    // value.
    std::snprintf(buf, sizeof buf, "%s %s %02u %02u:%02u:%02u %u", kDays[t.wDayOfWeek % 7],
                  kMonths[(t.wMonth + 11) % 12], t.wDay, t.wHour, t.wMinute, t.wSecond, t.wYear);
    return buf;
}

long LocalOffsetSeconds() {
    TIME_ZONE_INFORMATION tz;
    DWORD id = GetTimeZoneInformation(&tz);
    // Bias is minutes west of Greenwich: UTC = local + bias.
    long bias = tz.Bias;
    // The extra bias is added to the base one. With a Bias of -60 and a DaylightBias of -60 the
    // sum is -120 minutes, and the result is 7200 seconds east of Greenwich. A zone without
    // daylight saving reports neither state and uses Bias alone.
    if (id == TIME_ZONE_ID_DAYLIGHT) {
        bias += tz.DaylightBias;
    } else if (id == TIME_ZONE_ID_STANDARD) {
        bias += tz.StandardBias;
    } else if (id == TIME_ZONE_ID_INVALID) {
        return 0;
    }
    return -bias * 60;
}

// ---- System facts ------------------------------------------------------------------

VersionInfo QueryVersion() {
    VersionInfo v;
    OSVERSIONINFOA info{};
    info.dwOSVersionInfoSize = sizeof info;
    if (!GetVersionExA(&info)) return v;
    switch (info.dwPlatformId) {
        case VER_PLATFORM_WIN32_WINDOWS:
            v.platform = Platform::Win9x;
            break;
        case VER_PLATFORM_WIN32_NT:
            v.platform = Platform::WinNT;
            break;
        default:
            v.platform = Platform::Unknown;
            break;
    }
    v.major = info.dwMajorVersion;
    v.minor = info.dwMinorVersion;
    v.build = info.dwBuildNumber;
    v.service = info.szCSDVersion;
    return v;
}

std::string ProgramPath() {
    char buf[MAX_PATH + 1];
    DWORD n = GetModuleFileNameA(nullptr, buf, sizeof buf);
    // A result that fills the buffer means the path was cut off, so an empty string is returned in
    // place of a wrong path.
    if (n == 0 || n >= sizeof buf) return {};
    return std::string(buf, n);
}

std::string GetEnv(const char* name) {
    std::vector<char> buf(256);
    for (;;) {
        DWORD n = GetEnvironmentVariableA(name, buf.data(), static_cast<DWORD>(buf.size()));
        // An unset variable and one with an empty value both come back as an empty string.
        if (n == 0) return {};
        // On success n leaves out the terminator. A value of 300 characters first returns 301, the
        // buffer grows to 301, and the second call returns 300. The loop, rather than a single
        // retry, covers a value that grows between the calls.
        if (n < buf.size()) return std::string(buf.data(), n);
        buf.resize(n);  // n counts the terminator when the buffer was too small
    }
}

void DebugOutput(const char* text) {
    OutputDebugStringA(text);
}

void InfoMessageBox(const char* text, const char* caption) {
    // The call blocks until the user closes the box.
    MessageBoxA(GetDesktopWindow(), text, caption, MB_OK | MB_ICONINFORMATION);
}

// ---- Files -------------------------------------------------------------------------

FileError MapSystemError(uint32_t code) {
    // Many Windows codes fold into one FileError, so the exact cause is lost here. Callers that
    // need it must keep the original code, as DeleteFile does through system_error.
    switch (code) {
        case ERROR_SUCCESS:
            return FileError::None;
        case ERROR_TOO_MANY_OPEN_FILES:
            return FileError::TooManyOpen;
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE:
        case ERROR_BAD_UNIT:
        case ERROR_BAD_NETPATH:
        case ERROR_DEV_NOT_EXIST:
        case ERROR_OPEN_FAILED:
        case ERROR_INVALID_NAME:
        case ERROR_BAD_PATHNAME:
            return FileError::NotFound;
        case ERROR_ACCESS_DENIED:
        case ERROR_CURRENT_DIRECTORY:
        case ERROR_WRITE_PROTECT:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case ERROR_DRIVE_LOCKED:
            return FileError::AccessDenied;
        case ERROR_HANDLE_EOF:
            return FileError::EndOfFile;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return FileError::Exists;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return FileError::DiskFull;
        case ERROR_CANNOT_MAKE:
            return FileError::CreateFailed;
        case ERROR_CRC:
        case ERROR_SEEK:
        case ERROR_NOT_DOS_DISK:
        case ERROR_SECTOR_NOT_FOUND:
        case ERROR_WRITE_FAULT:
        case ERROR_READ_FAULT:
        case ERROR_GEN_FAILURE:
        case ERROR_NOT_READY:
        case ERROR_IO_DEVICE:
            return FileError::Physical;
        default:
            return FileError::Other;
    }
}

// The system codes here are Windows codes already, so no translation is needed.
uint32_t WindowsErrorCode(uint32_t system_error) {
    return system_error;
}

namespace {
FileError LastError() {
    return MapSystemError(GetLastError());
}

HANDLE H(intptr_t handle) {
    return reinterpret_cast<HANDLE>(handle);
}
}  // namespace

FileError File::open(const char* path, OpenMode mode) {
    close();
    // These starting values are those of ReadWrite; the switch changes only what differs. Sharing
    // reads alone means that a second writer is refused while this handle is open.
    DWORD access = GENERIC_READ | GENERIC_WRITE;
    DWORD share = FILE_SHARE_READ;
    DWORD disposition = OPEN_EXISTING;
    switch (mode) {
        case OpenMode::Read:
            access = GENERIC_READ;
            // A reader also tolerates writers; without FILE_SHARE_WRITE, opening a file that is
            // currently being written would fail with a sharing violation.
            share = FILE_SHARE_READ | FILE_SHARE_WRITE;
            break;
        case OpenMode::ReadWrite:
            break;
        case OpenMode::Create:
            // CREATE_ALWAYS empties an existing file, whereas CREATE_NEW below fails on one, which
            // MapSystemError reports as Exists.
            disposition = CREATE_ALWAYS;
            break;
        case OpenMode::CreateNew:
            disposition = CREATE_NEW;
            break;
        case OpenMode::Append:
            // An append handle has no read access, so read() on it fails. OPEN_ALWAYS keeps
            // existing content and creates the file if it is missing.
            access = GENERIC_WRITE;
            disposition = OPEN_ALWAYS;
            break;
    }
    HANDLE h =
        CreateFileA(path, access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        // The error is taken before IsDirectory runs, because its own system call can overwrite
        // the thread's last error.
        FileError e = done(GetLastError());
        // Windows refuses a folder with "access denied"; say what it really is (the
        // system's code stays what Windows said).
        return IsDirectory(path) ? FileError::IsDirectory : e;
    }
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileInformationByHandle(h, &info) &&
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        CloseHandle(h);
        error_ = ERROR_ACCESS_DENIED;
        return FileError::IsDirectory;
    }
    handle_ = reinterpret_cast<intptr_t>(h);
    append_ = mode == OpenMode::Append;
    // GetLastError() would be wrong here: CREATE_ALWAYS and OPEN_ALWAYS succeed on an existing
    // file yet set ERROR_ALREADY_EXISTS.
    return done(ERROR_SUCCESS);
}

// Calling this on a closed file does no harm, and open() relies on that. Resetting append_ keeps
// the mode of one file from leaking into the next.
void File::close() {
    if (handle_ != kNone) {
        CloseHandle(H(handle_));
        handle_ = kNone;
    }
    append_ = false;
}

FileError File::read(void* buf, size_t len, size_t* got) {
    if (got) *got = 0;
    if (!is_open()) return done(ERROR_INVALID_HANDLE);
    DWORD n = 0;
    BOOL ok = ReadFile(H(handle_), buf, static_cast<DWORD>(len), &n, nullptr);
    if (got) *got = n;
    // A read at the end succeeds with nothing read; an explicit end report means the same.
    if (!ok && GetLastError() != ERROR_HANDLE_EOF) return done(GetLastError());
    return done(ERROR_SUCCESS);
}

FileError File::write(const void* buf, size_t len) {
    if (!is_open()) return done(ERROR_INVALID_HANDLE);
    // Moving to the end before every write means that an earlier seek() cannot change where
    // appended data lands.
    if (append_) {
        LONG high = 0;
        // 0xFFFFFFFF is both the failure value and a valid low half of a position, as at the end
        // of a file one byte short of 4 GiB. Only the last error tells the two apart; seek() and
        // size() make the same check.
        if (SetFilePointer(H(handle_), 0, &high, FILE_END) == INVALID_SET_FILE_POINTER &&
            GetLastError() != NO_ERROR)
            return done(GetLastError());
    }
    DWORD n = 0;
    if (!WriteFile(H(handle_), buf, static_cast<DWORD>(len), &n, nullptr)) {
        return done(GetLastError());
    }
    // A short write without an error is a full disk.
    return done(n == len ? ERROR_SUCCESS : ERROR_DISK_FULL);
}

FileError File::seek(uint64_t offset) {
    if (!is_open()) return done(ERROR_INVALID_HANDLE);
    // The offset travels in two 32-bit halves: 0x180000000 becomes high 1 and low 0x80000000. The
    // low half looks negative as a LONG, but it is taken as plain bits because a high half is
    // supplied.
    LONG high = static_cast<LONG>(offset >> 32);
    DWORD low =
        SetFilePointer(H(handle_), static_cast<LONG>(offset & 0xFFFFFFFFu), &high, FILE_BEGIN);
    if (low == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR) {
        return done(GetLastError());
    }
    return done(ERROR_SUCCESS);
}

// The caller must pass a valid pointer; on failure *out is left unchanged.
FileError File::size(uint64_t* out) const {
    if (!is_open()) return done(ERROR_INVALID_HANDLE);
    DWORD high = 0;
    DWORD low = GetFileSize(H(handle_), &high);
    if (low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) return done(GetLastError());
    *out = (static_cast<uint64_t>(high) << 32) | low;
    return done(ERROR_SUCCESS);
}

FileError File::flush() {
    if (!is_open()) return done(ERROR_INVALID_HANDLE);
    return done(FlushFileBuffers(H(handle_)) ? ERROR_SUCCESS : GetLastError());
}

FileError DeleteFile(const char* path, uint32_t* system_error) {
    // The code is saved at once, since the later IsDirectory call can replace the last error.
    // system_error receives the Windows code even when the result is IsDirectory.
    const DWORD code = DeleteFileA(path) ? ERROR_SUCCESS : GetLastError();
    if (system_error) *system_error = code;
    if (code == ERROR_SUCCESS) return FileError::None;
    FileError e = MapSystemError(code);
    return IsDirectory(path) ? FileError::IsDirectory : e;
}

FileError RenameFile(const char* from, const char* to) {
    // MoveFileEx replaces in one step, but the 9x family lacks it: looked up at run time.
    using MoveFileExFn = BOOL(WINAPI*)(LPCSTR, LPCSTR, DWORD);
    // The lookup runs once, at the first call, and its result is kept for later ones.
    static const auto move_ex = reinterpret_cast<MoveFileExFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "MoveFileExA")));
    if (move_ex) {
        if (move_ex(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED))
            return FileError::None;
        // The function may exist as a mere stub that reports "not implemented"; only that answer
        // leads on to the two-step way. Other failures are final.
        if (GetLastError() != ERROR_CALL_NOT_IMPLEMENTED) return LastError();
    }
    // Without it: remove the target, then move.
    if (GetFileAttributesA(from) == INVALID_FILE_ATTRIBUTES) return LastError();
    // The source was checked first so that a missing source does not cost the target. A target
    // that does not exist is fine, as there is nothing to remove.
    if (!DeleteFileA(to) && GetLastError() != ERROR_FILE_NOT_FOUND) return LastError();
    return MoveFileA(from, to) ? FileError::None : LastError();
}

// True for folders as well as files; use IsDirectory to tell them apart.
bool FileExists(const char* path) {
    return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
}

bool IsDirectory(const char* path) {
    DWORD a = GetFileAttributesA(path);
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

FileError CreateDirectory(const char* path) {
    return CreateDirectoryA(path, nullptr) ? FileError::None : LastError();
}

struct DirSearch::Impl {
    HANDLE find = INVALID_HANDLE_VALUE;
};

namespace {

bool IsDotEntry(const char* name) {
    return name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0));
}

// A FILETIME (100 ns steps since 1601-01-01) in seconds since 1970-01-01.
int64_t UnixSeconds(const FILETIME& t) {
    // The distance between the two epochs in 100 ns steps, which is 11644473600 seconds. Both
    // values are made signed before subtracting, so times before 1970 come out negative instead of
    // huge.
    constexpr uint64_t kUnixEpoch = 116444736000000000ull;
    const uint64_t ft = (static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
    return (static_cast<int64_t>(ft) - static_cast<int64_t>(kUnixEpoch)) / 10000000;
}

}  // namespace

void FillEntry(const WIN32_FIND_DATAA& d, DirEntry* out) {
    out->name = d.cFileName;
    out->is_directory = (d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    out->size = (static_cast<uint64_t>(d.nFileSizeHigh) << 32) | d.nFileSizeLow;
    out->modified = UnixSeconds(d.ftLastWriteTime);
    out->created = UnixSeconds(d.ftCreationTime);
    out->attributes = d.dwFileAttributes;
    out->error = 0;
}

DirSearch::~DirSearch() {
    close();
}

void DirSearch::close() {
    if (!impl_) return;
    if (impl_->find != INVALID_HANDLE_VALUE) FindClose(impl_->find);
    delete impl_;
    impl_ = nullptr;
}

// Any search in progress is dropped first. False with error_ at 0 means that nothing matched;
// another value is the Windows code for why the folder could not be read.
bool DirSearch::first(const char* pattern, DirEntry* out) {
    close();
    error_ = 0;
    WIN32_FIND_DATAA d;
    HANDLE find = FindFirstFileA(pattern, &d);
    if (find == INVALID_HANDLE_VALUE) {
        // "Not found" is a folder read without a match; anything else says why not.
        const DWORD code = GetLastError();
        error_ = code == ERROR_FILE_NOT_FOUND || code == ERROR_NO_MORE_FILES ? 0 : code;
        return false;
    }
    impl_ = new Impl{find};
    // The first hit is often the "." entry, which callers should not see, so next() goes on to the
    // first real one.
    if (!IsDotEntry(d.cFileName)) {
        FillEntry(d, out);
        return true;
    }
    return next(out);
}

// *out is written only when true is returned. The search handle stays open after the last entry,
// until close(), another first() or the destructor.
bool DirSearch::next(DirEntry* out) {
    if (!impl_) return false;
    WIN32_FIND_DATAA d;
    while (FindNextFileA(impl_->find, &d)) {
        if (IsDotEntry(d.cFileName)) continue;
        FillEntry(d, out);
        return true;
    }
    return false;
}

bool FileIdentityOf(const char* path, FileIdentity* out) {
    // A folder opens only with backup semantics; links and junctions lead to their
    // target. The 9x family opens no folder (and has no links to loop through).
    std::string p = path;
    while (p.size() > 3 && (p.back() == '\\' || p.back() == '/')) p.pop_back();
    // Asking for no access rights is enough to read the identity and avoids clashes with programs
    // that have the file open. The trimming above stops at three characters so that a root such as
    // "C:\" keeps its backslash.
    HANDLE h = CreateFileA(p.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION info;
    const bool ok = GetFileInformationByHandle(h, &info) != 0;
    CloseHandle(h);
    if (!ok) return false;
    // The index is unique only within its volume, so two identities match only if both fields do.
    out->volume = info.dwVolumeSerialNumber;
    out->index = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    return true;
}

char PathSeparator() {
    return '\\';
}

// ---- Driver devices and run-time libraries ------------------------------------------

intptr_t OpenDriverDevice(const char* path) {
    // A handle opened with FILE_FLAG_OVERLAPPED needs an OVERLAPPED structure for its requests.
    // Failure is -1, not 0, and CloseDriverDevice skips that value.
    HANDLE h = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                           OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    return h == INVALID_HANDLE_VALUE ? -1 : reinterpret_cast<intptr_t>(h);
}

void CloseDriverDevice(intptr_t device) {
    if (device != -1) CloseHandle(H(device));
}

void* LoadLibrary(const char* name) {
    return LoadLibraryA(name);
}

void* LibrarySymbol(void* library, const char* name) {
    if (!library) return nullptr;
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void FreeLibrary(void* library) {
    // The leading :: is essential: an HMODULE also converts to void*, so the plain name would call
    // this function again without end.
    if (library) ::FreeLibrary(static_cast<HMODULE>(library));
}

// ---- Text encodings ----------------------------------------------------------------

std::string AnsiToUcs2BE(const std::string& ansi) {
    if (ansi.empty()) return {};
    int len = static_cast<int>(ansi.size());
    int n = MultiByteToWideChar(CP_ACP, 0, ansi.data(), len, nullptr, 0);
    if (n <= 0) return {};
    std::vector<WCHAR> wide(static_cast<size_t>(n));
    MultiByteToWideChar(CP_ACP, 0, ansi.data(), len, wide.data(), n);
    std::string out;
    out.reserve(wide.size() * 2);
    // The high byte goes first whatever the machine's own order: "A" becomes 00 41. The length was
    // passed explicitly, so no terminator is converted or added.
    for (WCHAR c : wide) {
        out += static_cast<char>(c >> 8);
        out += static_cast<char>(c & 0xFF);
    }
    return out;
}

std::string Ucs2BEToAnsi(const std::string& ucs2be) {
    std::vector<WCHAR> wide;
    wide.reserve(ucs2be.size() / 2);
    // An odd last byte is ignored: five bytes give two characters. The casts to unsigned char stop
    // bytes from 0x80 upwards from being sign-extended into the other half.
    for (size_t i = 0; i + 1 < ucs2be.size(); i += 2) {
        wide.push_back(static_cast<WCHAR>((static_cast<unsigned char>(ucs2be[i]) << 8) |
                                          static_cast<unsigned char>(ucs2be[i + 1])));
    }
    if (wide.empty()) return {};
    int len = static_cast<int>(wide.size());
    // The first call only measures. Characters that the ANSI code page lacks become "_", and both
    // calls must pass the same substitute for the sizes to agree.
    int n = WideCharToMultiByte(CP_ACP, 0, wide.data(), len, nullptr, 0, "_", nullptr);
    if (n <= 0) return {};
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_ACP, 0, wide.data(), len, out.data(), n, "_", nullptr);
    return out;
}

std::string AnsiToOem(const std::string& ansi) {
    std::string out(ansi.size(), '\0');
    if (!ansi.empty()) CharToOemBuffA(ansi.data(), out.data(), static_cast<DWORD>(ansi.size()));
    return out;
}

std::string ToUpper(const std::string& ansi) {
    std::string out = ansi;
    if (!out.empty()) CharUpperBuffA(out.data(), static_cast<DWORD>(out.size()));
    return out;
}

int CompareNoCase(const std::string& a, const std::string& b) {
    int r = CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE, a.data(),
                           static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()));
    if (r == 0) return lstrcmpiA(a.c_str(), b.c_str());  // the comparison itself failed
    // CompareStringA returns 1, 2 or 3, and CSTR_EQUAL is 2, so the result is -1, 0 or 1 as with
    // strcmp.
    return r - CSTR_EQUAL;
}

// Steps over one character of the ANSI code page, which may take two bytes: from the lead byte at
// position 1 it goes to 3. pos must be the start of a character. The result is never past the
// size, and it moves forward until the end, so loops over the text finish.
size_t NextChar(const std::string& text, size_t pos) {
    if (pos >= text.size()) return text.size();
    const char* p = text.c_str() + pos;
    size_t next = pos + static_cast<size_t>(CharNextA(p) - p);
    // CharNextA stays put on a NUL; a lead byte before the end still ends there.
    if (next <= pos) next = pos + 1;
    return next > text.size() ? text.size() : next;
}

}  // namespace rv::os
