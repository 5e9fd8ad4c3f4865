// POSIX implementation of the engine's operating-system services.
#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <locale.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/utsname.h>
#include <time.h>
#include <unistd.h>
#include <wctype.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "platform/platform.h"

namespace rv::os {

namespace {

// Deadline helper for timed waits on condition variables.
std::chrono::steady_clock::time_point DeadlineAfter(uint32_t ms) {
    // The deadline is one absolute point, so a wait that wakes early and sleeps again does not
    // start its time over. The steady clock keeps changes to the system date from stretching or
    // cutting a wait.
    return std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
}

}  // namespace

// ---- Named mutexes -----------------------------------------------------------------
// Recursive, timed, and shared by name within the process: two NamedMutex objects made
// with the same name guard the same lock, as they would on Windows.

struct SharedMutex {
    // Guards the fields below and is held just for the moments in which they are read or changed.
    // Owning the named mutex means owned is true, not that m is locked.
    std::mutex m;
    std::condition_variable cv;
    // Has a meaning only while owned is true; wait and release test owned first for that reason.
    pthread_t owner{};
    bool owned = false;
    // Number of waits the owner still has to match with release: after three successful waits the
    // third release frees the mutex.
    unsigned depth = 0;
};

struct NamedMutex::Impl {
    std::shared_ptr<SharedMutex> shared;
};

namespace {
// The registry outlives every mutex: engine tables holding named mutexes may be destroyed
// at process exit after function-local statics, so it is never destroyed itself.
std::mutex& RegistryLock() {
    static auto* lock = new std::mutex;
    return *lock;
}
// Holds weak references, so the table by itself keeps no mutex alive; the NamedMutex objects with
// that name share the ownership.
std::map<std::string, std::weak_ptr<SharedMutex>>& Registry() {
    static auto* registry = new std::map<std::string, std::weak_ptr<SharedMutex>>;
    return *registry;
}
}  // namespace

NamedMutex::NamedMutex(const char* name) : impl_(new Impl) {
    // Without a name the mutex is private, as an unnamed Windows mutex is.
    if (!name || !*name) {
        impl_->shared = std::make_shared<SharedMutex>();
        return;
    }
    std::lock_guard<std::mutex> guard(RegistryLock());
    auto& slot = Registry()[name];
    // lock() gives null both for a name just added to the table and for one whose last holder is
    // gone. Either way a fresh mutex is made and the slot pointed at it. The registry lock spans
    // lookup and store, so two threads using the same new name cannot end up with two different
    // mutexes.
    impl_->shared = slot.lock();
    if (!impl_->shared) {
        impl_->shared = std::make_shared<SharedMutex>();
        slot = impl_->shared;
    }
}

NamedMutex::~NamedMutex() {
    if (!impl_) return;
    {
        std::lock_guard<std::mutex> guard(RegistryLock());
        // This object's share is dropped before the sweep, so that its own entry counts as expired
        // when it was the last holder. With two objects of one name, destroying the first leaves
        // the entry in place and destroying the second erases it.
        impl_->shared.reset();
        for (auto it = Registry().begin(); it != Registry().end();) {
            it = it->second.expired() ? Registry().erase(it) : std::next(it);
        }
    }
    delete impl_;
}

bool NamedMutex::wait(uint32_t ms) {
    SharedMutex& s = *impl_->shared;
    std::unique_lock<std::mutex> lock(s.m);
    pthread_t self = pthread_self();
    // The owner gets in again without waiting; without this branch it would block on a mutex that
    // it alone can release.
    if (s.owned && pthread_equal(s.owner, self)) {
        ++s.depth;
        return true;
    }
    auto free = [&] { return !s.owned; };
    // kInfinite needs its own branch: taken as a number, 0xFFFFFFFF milliseconds would give up
    // after about 49.7 days. With ms at 0 the condition is still tested once, so the call works as
    // a try.
    if (ms == kInfinite) {
        s.cv.wait(lock, free);
    } else if (!s.cv.wait_until(lock, DeadlineAfter(ms), free)) {
        return false;
    }
    s.owned = true;
    s.owner = self;
    s.depth = 1;
    return true;
}

void NamedMutex::release() {
    SharedMutex& s = *impl_->shared;
    std::lock_guard<std::mutex> lock(s.m);
    // A release from a thread that does not own the mutex changes nothing, so it cannot free a
    // lock that another thread is relying on.
    if (!s.owned || !pthread_equal(s.owner, pthread_self())) return;
    if (--s.depth == 0) {
        s.owned = false;
        // Waking one waiter is enough, as just one can take the mutex. If a newcomer takes it
        // first, the woken thread finds owned true again and goes back to waiting.
        s.cv.notify_one();
    }
}

// ---- In-process lock ----------------------------------------------------------------

struct Lock::Impl {
    std::recursive_mutex m;  // recursive, as a critical section is
};

Lock::Lock() : impl_(new Impl) {}
Lock::~Lock() {
    delete impl_;
}
void Lock::lock() {
    impl_->m.lock();
}
void Lock::unlock() {
    impl_->m.unlock();
}

// ---- Events ------------------------------------------------------------------------

struct Event::Impl {
    std::mutex m;
    std::condition_variable cv;
    bool manual = true;
    bool signalled = false;
};

Event::Event(bool manual_reset, bool initially_set) : impl_(new Impl) {
    impl_->manual = manual_reset;
    impl_->signalled = initially_set;
}

Event::~Event() {
    delete impl_;
}

void Event::set() {
    std::lock_guard<std::mutex> lock(impl_->m);
    impl_->signalled = true;
    // Wakes every waiter for both kinds of event. With an auto-reset event the first one to get
    // the lock clears the signal in wait, and the others find it gone and keep waiting, so one set
    // lets one thread through.
    impl_->cv.notify_all();
}

void Event::reset() {
    std::lock_guard<std::mutex> lock(impl_->m);
    impl_->signalled = false;
}

bool Event::wait(uint32_t ms) {
    std::unique_lock<std::mutex> lock(impl_->m);
    auto ready = [&] { return impl_->signalled; };
    if (ms == kInfinite) {
        impl_->cv.wait(lock, ready);
    } else if (!impl_->cv.wait_until(lock, DeadlineAfter(ms), ready)) {
        return false;
    }
    // Still under the lock, so no second waiter can see the signal between the test and the
    // clearing. A manual event stays set until reset.
    if (!impl_->manual) impl_->signalled = false;
    return true;
}

void* Event::native() const {
    // The pointer is good for as long as the Event lives; events cannot be copied, so the address
    // does not change in that time.
    return const_cast<Event*>(this);
}

// ---- Threads -----------------------------------------------------------------------

struct Thread::Impl {
    pthread_t thread{};
    Entry entry = nullptr;
    void* arg = nullptr;
    // Set when the entry function returns. It gives join its time limit, which pthread_join lacks,
    // and being a manual-reset event it stays set, so a join that comes long after the end returns
    // at once.
    Event done;
};

namespace {
void* ThreadTrampoline(void* p) {
    // start hands over the Impl before storing it in the Thread, so the new thread works from this
    // pointer alone and does not touch the Thread object.
    auto* impl = static_cast<Thread::Impl*>(p);
    impl->entry(impl->arg);
    impl->done.set();
    return nullptr;
}
}  // namespace

Thread::~Thread() {
    if (!impl_) return;
    // The thread reads its entry and argument from impl_: it must end first.
    pthread_join(impl_->thread, nullptr);
    delete impl_;
}

bool Thread::start(Entry entry, void* arg, size_t stack_bytes, ThreadPriority priority) {
    // One Thread object runs one thread at a time. After a successful join impl_ is null again and
    // the object can be started anew.
    if (impl_ || !entry) return false;
    auto* impl = new Impl;
    impl->entry = entry;
    impl->arg = arg;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    // Sanitizer builds need more stack than the production size.
    size_t stack =
        stack_bytes < (size_t)PTHREAD_STACK_MIN ? (size_t)PTHREAD_STACK_MIN : stack_bytes;
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // Raises smaller requests to 4 MiB (4 << 20 = 4194304 bytes) and leaves larger ones alone.
    stack = stack < (4u << 20) ? (4u << 20) : stack;
#endif
    // Some systems take only whole pages.
    size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    // Rounds up to a page multiple: with 4096-byte pages a request of 20000 becomes (20000 + 4095)
    // / 4096 = 5 pages, 20480 bytes.
    if (page > 0) stack = (stack + page - 1) / page * page;
    pthread_attr_setstacksize(&attr, stack);
    // Priorities above normal need privileges on POSIX; the request is accepted and the
    // thread runs at the default priority.
    (void)priority;
    int rc = pthread_create(&impl->thread, &attr, ThreadTrampoline, impl);
    pthread_attr_destroy(&attr);
    // impl_ has not been set yet, so after a failure the object is as it was before the call and
    // start may be tried again.
    if (rc != 0) {
        delete impl;
        return false;
    }
    impl_ = impl;
    return true;
}

bool Thread::join(uint32_t ms) {
    if (!impl_) return true;
    // A timeout leaves impl_ in place: the thread goes on, running() stays true and join can be
    // called again.
    if (!impl_->done.wait(ms)) return false;
    // The event is set shortly before the thread really ends, while it may still be inside
    // done.set(). Joining first makes sure that it no longer uses the Impl about to be deleted.
    pthread_join(impl_->thread, nullptr);
    delete impl_;
    impl_ = nullptr;
    return true;
}

uint32_t CurrentThreadId() {
    static std::atomic<uint32_t> next{1};
    // Each thread takes the next number, beginning with 1, on its first call and keeps it. These
    // are not the system's thread ids and follow the order of first calls, not of thread creation.
    thread_local uint32_t id = next.fetch_add(1);
    return id;
}

// ---- Time --------------------------------------------------------------------------

void Sleep(uint32_t ms) {
    // Nobody else can reach this event, so the wait ends by its deadline; the signalled test
    // inside wait keeps a spurious wake-up from cutting the sleep short. With kInfinite the call
    // does not return.
    Event never;
    never.wait(ms);
}

void PumpWait(uint32_t ms) {
    Sleep(ms);
}

uint32_t TickCount() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // The sum is built in 64 bits and cut to 32 at the end, which gives the clean wrap at 2^32: at
    // 4294968 seconds the count is 4294968000 - 4294967296 = 704. Unsigned subtraction of two
    // readings stays right across one wrap.
    return static_cast<uint32_t>(static_cast<uint64_t>(ts.tv_sec) * 1000u + ts.tv_nsec / 1000000);
}

uint64_t CounterValue() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000000ull + static_cast<uint64_t>(ts.tv_nsec);
}

uint64_t CounterFrequency() {
    // Must match the unit of CounterValue, which counts nanoseconds: a difference of 500000000
    // divided by this frequency is half a second.
    return 1000000000ull;
}

namespace {
CalendarTime FromTm(const tm& t, long nsec) {
    CalendarTime c{};
    // tm counts years from 1900 and months from 0, so March 2006 arrives as 106 and 2 and leaves
    // as 2006 and 3.
    c.year = t.tm_year + 1900;
    c.month = t.tm_mon + 1;
    c.day = t.tm_mday;
    c.hour = t.tm_hour;
    c.minute = t.tm_min;
    c.second = t.tm_sec;
    c.millisecond = static_cast<int>(nsec / 1000000);
    c.weekday = t.tm_wday;
    return c;
}
}  // namespace

CalendarTime UtcNow() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    tm t{};
    gmtime_r(&ts.tv_sec, &t);
    return FromTm(t, ts.tv_nsec);
}

CalendarTime LocalNow() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    tm t{};
    localtime_r(&ts.tv_sec, &t);
    return FromTm(t, ts.tv_nsec);
}

std::string LocalTimeText() {
    // The Windows C runtime's calendar text (day with a leading zero), formatted here so
    // that no locale changes the names.
    static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    time_t now = time(nullptr);
    tm t{};
    localtime_r(&now, &t);
    char buf[48];
    std::snprintf(buf, sizeof buf, "%s %s %02d %02d:%02d:%02d %d", kDays[t.tm_wday % 7],
                  kMonths[t.tm_mon % 12], t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec,
                  t.tm_year + 1900);
    return buf;
}

long LocalOffsetSeconds() {
    time_t now = time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    // Includes daylight saving time when it is in force now, so the value can change during the
    // year; two hours ahead of UTC gives 7200.
    return local.tm_gmtoff;
}

// ---- System facts ------------------------------------------------------------------

VersionInfo QueryVersion() {
    VersionInfo v;
    utsname u{};
    // On failure the caller gets the default record, with platform Unknown and zero version
    // numbers.
    if (uname(&u) != 0) return v;
    v.platform = Platform::Posix;
    unsigned major = 0, minor = 0, build = 0;
    // Reading stops at the first character that does not fit, and the numbers not reached stay 0:
    // "6.8.0-45-generic" gives 6, 8 and 0. The full text is kept in service.
    std::sscanf(u.release, "%u.%u.%u", &major, &minor, &build);
    v.major = major;
    v.minor = minor;
    v.build = build;
    v.service = u.release;
    return v;
}

std::string ProgramPath() {
    char buf[4096];
    // readlink writes no terminating zero; the size passed leaves one byte free for the one added
    // below.
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return {};
    buf[n] = 0;
    return buf;
}

std::string GetEnv(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

void DebugOutput(const char* text) {
    std::fputs(text, stderr);
}

void InfoMessageBox(const char* text, const char* caption) {
    std::fprintf(stderr, "[%s] %s\n", caption, text);
}

// ---- Files -------------------------------------------------------------------------

FileError MapSystemError(uint32_t code) {
    // Groups the errno values by what a caller can do about them, so different causes may share
    // one answer. Whoever needs the exact cause reads the raw code, as File::system_error()
    // offers.
    switch (static_cast<int>(code)) {
        case 0:
            return FileError::None;
        case EMFILE:
        case ENFILE:
            return FileError::TooManyOpen;
        case ENOENT:
        case ENOTDIR:
        case ENAMETOOLONG:
        case ELOOP:
        case ENXIO:
        case ENODEV:
            return FileError::NotFound;
        case EACCES:
        case EPERM:
        case EROFS:
        case ETXTBSY:
        case EBUSY:
            return FileError::AccessDenied;
        case EEXIST:
        case ENOTEMPTY:
            return FileError::Exists;
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
            return FileError::DiskFull;
        case EIO:
        case ENOMEDIUM:
            return FileError::Physical;
        case EISDIR:
            return FileError::IsDirectory;
        default:
            return FileError::Other;
    }
}

// The Windows codes named here, for the errno values that mean the same.
namespace win {
constexpr uint32_t kFileNotFound = 2, kPathNotFound = 3, kTooManyOpenFiles = 4, kAccessDenied = 5,
                   kInvalidHandle = 6, kNotEnoughMemory = 8, kInvalidDrive = 15,
                   kNotSameDevice = 17, kWriteProtect = 19, kNotReady = 21, kGenFailure = 31,
                   kSharingViolation = 32, kLockViolation = 33, kDevNotExist = 55, kFileExists = 80,
                   kInvalidParameter = 87, kDiskFull = 112, kInvalidName = 123, kNegativeSeek = 131,
                   kDirNotEmpty = 145, kBadPathname = 161, kFilenameExcedRange = 206,
                   kUnrecognizedVolume = 1005;
}  // namespace win

uint32_t WindowsErrorCode(uint32_t system_error) {
    // Several errno values share one Windows code, so the result cannot be turned back into an
    // errno. The grouping also differs from MapSystemError: a folder is IsDirectory there but
    // "access denied" here, and ENXIO is NotFound there but a general failure here.
    switch (static_cast<int>(system_error)) {
        case 0:
            return 0;
        case ENOENT:
            return win::kFileNotFound;
        case ENOTDIR:
            return win::kPathNotFound;
        case ENODEV:  // the device of a device file is not there
            return win::kDevNotExist;
        case ENOMEDIUM:  // a drive without its medium
            return win::kNotReady;
        case EACCES:
        case EPERM:
        // Windows refuses to open or delete a folder as a file with "access denied".
        case EISDIR:
            return win::kAccessDenied;
        case EROFS:
            return win::kWriteProtect;
        case EBUSY:
        case ETXTBSY:
            return win::kSharingViolation;
        case EAGAIN:  // a lock held elsewhere (EWOULDBLOCK is the same value here)
            return win::kLockViolation;
        case EEXIST:
            return win::kFileExists;
        case ENOSPC:
        case EDQUOT:
        // FAT file systems report a file beyond their largest size as a full disk.
        case EFBIG:
            return win::kDiskFull;
        case EIO:
        case ENXIO:
            return win::kGenFailure;
        case EMEDIUMTYPE:  // a medium the system cannot read
            return win::kUnrecognizedVolume;
        case ENAMETOOLONG:
            return win::kFilenameExcedRange;
        case EINVAL:  // a name the file system does not allow
            return win::kInvalidName;
        case ELOOP:  // a path whose links never end
            return win::kBadPathname;
        case EMFILE:
        case ENFILE:
            return win::kTooManyOpenFiles;
        case EBADF:
            return win::kInvalidHandle;
        case ENOMEM:
            return win::kNotEnoughMemory;
        case EXDEV:
            return win::kNotSameDevice;
        case ENOTEMPTY:
            return win::kDirNotEmpty;
        case ESPIPE:
            return win::kNegativeSeek;
        default:
            return win::kInvalidParameter;  // no Windows code of the same meaning
    }
}

namespace {
FileError MapErrno(int e) {
    return MapSystemError(static_cast<uint32_t>(e));
}
}  // namespace

FileError File::open(const char* path, OpenMode mode) {
    // Reopening an object lets go of its earlier file first, even when the new open then fails.
    close();
    // Keeps the descriptor from being inherited by programs that this process starts.
    int flags = O_CLOEXEC;
    switch (mode) {
        case OpenMode::Read:
            flags |= O_RDONLY;
            break;
        case OpenMode::ReadWrite:
            flags |= O_RDWR;
            break;
        case OpenMode::Create:
            flags |= O_RDWR | O_CREAT | O_TRUNC;
            break;
        case OpenMode::CreateNew:
            flags |= O_RDWR | O_CREAT | O_EXCL;
            break;
        case OpenMode::Append:
            flags |= O_WRONLY | O_CREAT | O_APPEND;
            break;
    }
    int fd = ::open(path, flags, 0666);
    if (fd < 0) {
        // A folder is reported as such whatever the mode, as on Windows.
        FileError e = done(static_cast<uint32_t>(errno));
        // The code was recorded first because the stat in IsDirectory may overwrite errno.
        // system_error() therefore keeps the reason open gave: CreateNew on an existing folder
        // returns IsDirectory while the code stays EEXIST.
        return IsDirectory(path) ? FileError::IsDirectory : e;
    }
    struct stat st {};
    if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        // POSIX opens a folder for reading; the engine never reads one as a file.
        ::close(fd);
        error_ = EISDIR;
        return FileError::IsDirectory;
    }
    handle_ = fd;
    append_ = mode == OpenMode::Append;  // O_APPEND does the work here
    return done(0);
}

void File::close() {
    if (handle_ != kNone) {
        ::close(static_cast<int>(handle_));
        // Makes a second close harmless, which matters because open, move assignment and the
        // destructor all call it. error_ is left alone, so the last operation's code can still be
        // read after closing.
        handle_ = kNone;
    }
    append_ = false;
}

FileError File::read(void* buf, size_t len, size_t* got) {
    size_t total = 0;
    // One system read may deliver less than was asked, so the loop goes on until the buffer is
    // full or the file ends. Success with *got below len therefore means the end was reached.
    while (total < len) {
        ssize_t n = ::read(static_cast<int>(handle_), static_cast<char*>(buf) + total, len - total);
        if (n < 0) {
            if (errno == EINTR) continue;
            // Bytes read before the error are already in buf and are counted here, so the caller
            // can still use them.
            if (got) *got = total;
            return done(static_cast<uint32_t>(errno));
        }
        if (n == 0) break;
        total += static_cast<size_t>(n);
    }
    if (got) *got = total;
    return done(0);
}

FileError File::write(const void* buf, size_t len) {
    size_t total = 0;
    // A system write may take just a part, so the rest is offered again. When an error follows a
    // partial write, the earlier bytes are already in the file and the caller is not told how
    // many.
    while (total < len) {
        ssize_t n =
            ::write(static_cast<int>(handle_), static_cast<const char*>(buf) + total, len - total);
        if (n < 0) {
            if (errno == EINTR) continue;
            // An open descriptor refusing writes was opened for reading: Windows says
            // "access denied" for that.
            return done(errno == EBADF && is_open() ? EACCES : static_cast<uint32_t>(errno));
        }
        total += static_cast<size_t>(n);
    }
    return done(0);
}

FileError File::seek(uint64_t offset) {
    // A position past the end is accepted and the file grows when something is written there. For
    // a file opened with Append the position has no effect on writes, which go to the end.
    if (lseek(static_cast<int>(handle_), static_cast<off_t>(offset), SEEK_SET) < 0)
        return done(static_cast<uint32_t>(errno));
    return done(0);
}

FileError File::size(uint64_t* out) const {
    struct stat st {};
    // Asks the descriptor, so the read and write position does not move. On failure *out keeps its
    // old value.
    if (fstat(static_cast<int>(handle_), &st) != 0) return done(static_cast<uint32_t>(errno));
    *out = static_cast<uint64_t>(st.st_size);
    return done(0);
}

FileError File::flush() {
    return done(fsync(static_cast<int>(handle_)) == 0 ? 0 : static_cast<uint32_t>(errno));
}

FileError DeleteFile(const char* path, uint32_t* system_error) {
    // errno is saved at once, since the stat in IsDirectory below may replace it. Systems differ
    // in the code they give for unlinking a folder, so the folder test decides the returned value,
    // while *system_error receives the code as it came.
    const int code = ::unlink(path) == 0 ? 0 : errno;
    if (system_error) *system_error = static_cast<uint32_t>(code);
    if (code == 0) return FileError::None;
    FileError e = MapErrno(code);
    return IsDirectory(path) ? FileError::IsDirectory : e;
}

FileError RenameFile(const char* from, const char* to) {
    // Works within one file system; a move to another one fails with EXDEV, which MapSystemError
    // turns into Other.
    return ::rename(from, to) == 0 ? FileError::None : MapErrno(errno);
}

bool FileExists(const char* path) {
    struct stat st {};
    // Folders count as existing too. stat follows links, so a link whose target is gone does not.
    return ::stat(path, &st) == 0;
}

bool IsDirectory(const char* path) {
    struct stat st {};
    return ::stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

FileError CreateDirectory(const char* path) {
    // Makes the last component only: a missing parent gives NotFound and an existing path gives
    // Exists. The process's umask reduces the mode.
    return ::mkdir(path, 0777) == 0 ? FileError::None : MapErrno(errno);
}

namespace {
char FoldAscii(char c) {
    // Folds ASCII letters only ('a' 97 becomes 'A' 65). Bytes of other characters must match
    // exactly, so an accented capital and its small letter differ in a pattern.
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
}

// Matches a name against a pattern as FindFirstFile does: only '*' and '?' are special,
// letters match regardless of case, '?' takes one whole character and a final ".*" may
// match nothing, so "*.*" finds names without a dot too.
bool WildcardMatch(const char* p, const char* n) {
    const char* star = nullptr;
    const char* resume = nullptr;
    while (*n) {
        if (*p == '*') {
            // Remembers the pattern after the star and the place in the name where the star began;
            // at first it matches nothing. A later star replaces this pair, as what came before it
            // has already been matched.
            star = ++p;
            resume = n;
        } else if (*p == '?') {
            ++p;
            // Steps over the first byte and then the UTF-8 continuation bytes, so '?' takes a
            // two-byte character such as C3 A9 whole.
            ++n;
            while ((static_cast<unsigned char>(*n) & 0xC0) == 0x80) ++n;
        } else if (*p && FoldAscii(*p) == FoldAscii(*n)) {
            ++p;
            ++n;
        } else if (star) {
            // On a mismatch the last star takes one more byte and the pattern after it is tried
            // again. For "a*c" and "abac" the star grows over "b" and then "ba", after which "c"
            // matches and the name is used up.
            p = star;
            n = ++resume;
        } else {
            return false;
        }
    }
    // The name is used up, so what is left of the pattern must be able to match nothing. For "*.*"
    // and "readme" the rest is ".*", which is skipped, and the name matches; for "a?" and "a" the
    // '?' is left over and it fails.
    for (;;) {
        if (*p == '*') {
            ++p;
        } else if (p[0] == '.' && p[1] == '*') {
            p += 2;
        } else {
            return *p == 0;
        }
    }
}
}  // namespace

struct DirSearch::Impl {
    DIR* dir = nullptr;
    std::string folder;
    std::string pattern;
};

DirSearch::~DirSearch() {
    close();
}

void DirSearch::close() {
    if (impl_) {
        if (impl_->dir) closedir(impl_->dir);
        delete impl_;
        impl_ = nullptr;
    }
}

bool DirSearch::first(const char* pattern, DirEntry* out) {
    close();
    error_ = 0;
    std::string p = pattern;
    size_t slash = p.find_last_of('/');
    impl_ = new Impl;
    impl_->folder = slash == std::string::npos ? "." : p.substr(0, slash == 0 ? 1 : slash);
    impl_->pattern = slash == std::string::npos ? p : p.substr(slash + 1);
    impl_->dir = opendir(impl_->folder.c_str());
    if (!impl_->dir) {
        // Taken before close(), whose calls might change errno. close() does not reset error_, so
        // the caller can still read the reason.
        error_ = static_cast<uint32_t>(errno);
        close();
        return false;
    }
    // If nothing matches, this returns false with error_ at 0, which tells an empty result from an
    // unreadable folder. The search stays open until close, the next first or the destructor.
    return next(out);
}

bool DirSearch::next(DirEntry* out) {
    if (!impl_ || !impl_->dir) return false;
    while (dirent* d = readdir(impl_->dir)) {
        if (!std::strcmp(d->d_name, ".") || !std::strcmp(d->d_name, "..")) continue;
        if (!WildcardMatch(impl_->pattern.c_str(), d->d_name)) continue;
        std::string full = impl_->folder + "/" + d->d_name;
        struct stat st {};
        out->name = d->d_name;
        // Listed but not to be looked at: the entry comes with the reason.
        out->error = ::stat(full.c_str(), &st) == 0 ? 0 : static_cast<uint32_t>(errno);
        if (out->error != 0) st = {};
        // stat followed any link, so a link to a folder is listed as a folder, with the target's
        // size and times.
        out->is_directory = S_ISDIR(st.st_mode);
        out->size = out->is_directory ? 0 : static_cast<uint64_t>(st.st_size);
        out->modified = static_cast<int64_t>(st.st_mtime);
        out->created = out->modified;
        // The read-only bit reflects the owner's write permission, not whether this process may
        // write: a folder its owner may write gives 0x10 and a write-protected file 0x1.
        out->attributes = (out->is_directory ? 0x10u : 0u) | ((st.st_mode & S_IWUSR) ? 0u : 0x1u);
        return true;
    }
    return false;
}

bool FileIdentityOf(const char* path, FileIdentity* out) {
    struct stat st {};
    if (::stat(path, &st) != 0) return false;
    // Device and inode number together identify the file; an inode number alone may occur again on
    // another volume. Two hard links to one file give equal pairs.
    out->volume = static_cast<uint64_t>(st.st_dev);
    out->index = static_cast<uint64_t>(st.st_ino);
    return true;
}

char PathSeparator() {
    return '/';
}

// ---- Driver devices and run-time libraries ------------------------------------------

intptr_t OpenDriverDevice(const char* path) {
    // O_NONBLOCK keeps open from waiting for a device that is not ready. It stays in force on the
    // descriptor, so later reads and writes may report EAGAIN instead of waiting.
    int fd = ::open(path, O_RDWR | O_CLOEXEC | O_NONBLOCK);
    return fd < 0 ? -1 : fd;
}

void CloseDriverDevice(intptr_t device) {
    if (device >= 0) ::close(static_cast<int>(device));
}

void* LoadLibrary(const char* name) {
    // RTLD_NOW resolves all symbols during loading, so a library lacking something it needs fails
    // here with null and not at a later call. RTLD_LOCAL keeps its symbols from being used to
    // resolve those of other libraries.
    return dlopen(name, RTLD_NOW | RTLD_LOCAL);
}

void* LibrarySymbol(void* library, const char* name) {
    return dlsym(library, name);
}

void FreeLibrary(void* library) {
    // The system counts loads of the same library, so it can be unloaded once each load has been
    // matched by a free. Addresses from LibrarySymbol must not be used after that.
    if (library) dlclose(library);
}

// ---- Text encodings ----------------------------------------------------------------
// Narrow strings are UTF-8 here.

namespace {
// Decodes one UTF-8 character at `pos`; malformed bytes decode as themselves.
uint32_t DecodeUtf8(const std::string& s, size_t pos, size_t* len) {
    auto b = static_cast<unsigned char>(s[pos]);
    auto cont = [&](size_t i) {
        // The bounds test comes first, so a character cut off at the end of the text is not read
        // past; it falls through to the malformed case. at() has no test of its own and is used
        // once cont() has approved the byte.
        return pos + i < s.size() && (static_cast<unsigned char>(s[pos + i]) & 0xC0) == 0x80;
    };
    auto at = [&](size_t i) {
        return static_cast<uint32_t>(static_cast<unsigned char>(s[pos + i]) & 0x3F);
    };
    if (b < 0x80) {
        *len = 1;
        return b;
    }
    if ((b & 0xE0) == 0xC0 && cont(1)) {
        *len = 2;
        // The lead byte gives the high bits and each following byte six more: C3 A9 becomes (3 <<
        // 6) | 0x29 = 0xE9.
        return ((b & 0x1Fu) << 6) | at(1);
    }
    if ((b & 0xF0) == 0xE0 && cont(1) && cont(2)) {
        *len = 3;
        return ((b & 0x0Fu) << 12) | (at(1) << 6) | at(2);
    }
    if ((b & 0xF8) == 0xF0 && cont(1) && cont(2) && cont(3)) {
        *len = 4;
        return ((b & 0x07u) << 18) | (at(1) << 12) | (at(2) << 6) | at(3);
    }
    *len = 1;
    // Length 1 with a value of 0x80 or more can come from here alone, and ToUpper recognises
    // malformed bytes by that pair.
    return b;
}

void AppendUtf8(std::string& out, uint32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        // The reverse of the two-byte case in DecodeUtf8: 0x178 gives 0xC0 | 5 = C5 and 0x80 |
        // 0x38 = B8.
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}
}  // namespace

std::string AnsiToUcs2BE(const std::string& ansi) {
    std::string out;
    // Enough for any input, since each character takes at least one byte and yields one two-byte
    // unit.
    out.reserve(ansi.size() * 2);
    for (size_t pos = 0; pos < ansi.size();) {
        size_t len = 1;
        uint32_t c = DecodeUtf8(ansi, pos, &len);
        // One such character becomes a single '_', not a surrogate pair: U+1F600 is written as 00
        // 5F. A malformed byte passes as its own value, so a lone E9 gives 00 E9.
        if (c > 0xFFFF || (c >= 0xD800 && c <= 0xDFFF)) c = '_';  // outside UCS-2
        out += static_cast<char>(c >> 8);
        out += static_cast<char>(c & 0xFF);
        pos += len;
    }
    return out;
}

std::string Ucs2BEToAnsi(const std::string& ucs2be) {
    std::string out;
    // Writing the test as i + 1 < size handles empty input without underflow and drops an odd last
    // byte.
    for (size_t i = 0; i + 1 < ucs2be.size(); i += 2) {
        uint32_t c = (static_cast<uint32_t>(static_cast<unsigned char>(ucs2be[i])) << 8) |
                     static_cast<unsigned char>(ucs2be[i + 1]);
        // Each surrogate unit is replaced by itself, so a pair comes out as two underscores.
        if (c >= 0xD800 && c <= 0xDFFF) c = '_';
        AppendUtf8(out, c);
    }
    return out;
}

std::string AnsiToOem(const std::string& ansi) {
    return ansi;
}

namespace {
// Upper case of one character by the system's Unicode tables (the built-in C.UTF-8
// locale); ASCII and Latin-1 when that locale is missing.
uint32_t UpperChar(uint32_t c) {
    // Opened once and kept for the life of the process. As a separate locale object it makes the
    // result independent of the locale the program has set.
    static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    if (utf8) {
        auto u = static_cast<uint32_t>(towupper_l(static_cast<wint_t>(c), utf8));
        return u;
    }
    // In Latin-1 the small letters E0 to FE lie 32 above their capitals, except F7, the division
    // sign. FF has its capital outside Latin-1, at U+0178.
    if ((c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7)) return c - 32;
    return c == 0xFF ? 0x178 : c;
}
}  // namespace

std::string ToUpper(const std::string& ansi) {
    std::string out;
    out.reserve(ansi.size());
    for (size_t pos = 0; pos < ansi.size();) {
        size_t len = 1;
        uint32_t c = DecodeUtf8(ansi, pos, &len);
        if (len == 1 && c >= 0x80) {
            // Copied as a raw byte because AppendUtf8 would write E9 as the two bytes C3 A9 and so
            // change the text.
            out += ansi[pos];  // a malformed byte stays as it was
        } else {
            AppendUtf8(out, UpperChar(c));
        }
        pos += len;
    }
    return out;
}

int CompareNoCase(const std::string& a, const std::string& b) {
    std::string ua = ToUpper(a), ub = ToUpper(b);
    // Compares the upper-cased bytes as unsigned values, so the order follows the capitals: '_'
    // (5F) sorts after "B" (42), and "a_" comes after "ab".
    int r = ua.compare(ub);
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

size_t NextChar(const std::string& text, size_t pos) {
    // At or past the end the result is the text's size, so a loop running while pos is below the
    // size stops. Before the end the step is at least one byte, even on malformed text.
    if (pos >= text.size()) return text.size();
    size_t len = 1;
    DecodeUtf8(text, pos, &len);
    return pos + len;
}

}  // namespace rv::os
