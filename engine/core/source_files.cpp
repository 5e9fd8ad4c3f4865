/*
 * Gives the engine numbered handles to local files and turns system errors into engine statuses. A
 * handle is an index into a fixed table of entries, each holding an open file and the engine's own
 * position in it. Opening and closing change the table under the file table lock, which has to
 * exist first; reads, writes and seeks look their entry up without it. Seeks compute an absolute
 * target from the kept position, and reads and writes move that position on, so it has to stay in
 * step with the system's. Failures of the handle functions and of deletion pass through one table
 * of Windows error codes.
 */
#include "core/source_files.h"

#include <limits>
#include <memory>
#include <new>

#include "core/status.h"
#include "core/table_locks.h"

namespace rv {

FileTable& EngineFiles() {
    // Built on the first call, so the table exists whenever it is first asked for, even during
    // static initialisation.
    static FileTable table;
    return table;
}

// Destroys each open entry, after which the old handles find a free slot and are refused. It takes
// no table lock itself, so no other thread may be using the table meanwhile.
void ClearFileTable() {
    for (auto& f : EngineFiles().files) f.reset();
}

namespace {

// The open entry of a handle, or null for a handle out of range or a free entry. Reads
// and seeks use an entry without the table lock: one handle belongs to one thread.
EngineFile* LookupFile(int handle) {
    // Valid handles run from 1001 to 1032; 1032 gives index 31, the last slot. The check has to
    // come before the subtraction is used as an index.
    if (handle < kFileHandleBase || handle >= kFileHandleBase + kFileSlots) return nullptr;
    return EngineFiles().files[static_cast<size_t>(handle - kFileHandleBase)].get();
}

// Accepts 1, 2, 3, 6 and 7. Creating needs write access, so 4 fails the second test and 5 the last
// one.
bool ValidMode(int mode) {
    if ((mode & ~(kFileModeRead | kFileModeWrite | kFileModeCreate)) != 0) return false;
    if ((mode & (kFileModeRead | kFileModeWrite)) == 0) return false;
    return mode != (kFileModeRead | kFileModeCreate);
}

// Opens with the access the mode bits give; "create when missing" never truncates an
// existing file.
os::FileError OpenWithMode(os::File& file, const char* path, int mode) {
    if ((mode & kFileModeWrite) == 0) return file.open(path, os::OpenMode::Read);
    os::FileError e = file.open(path, os::OpenMode::ReadWrite);
    // Creation is tried only after the file proved missing and the mode allows it; success and the
    // other errors go back as they are.
    if (e != os::FileError::NotFound || (mode & kFileModeCreate) == 0) return e;
    e = file.open(path, os::OpenMode::CreateNew);
    // Created by someone else in between: open what is there now.
    if (e == os::FileError::Exists) e = file.open(path, os::OpenMode::ReadWrite);
    return e;
}

}  // namespace

Status FileStatus(os::FileError error) {
    switch (error) {
        case os::FileError::None:
            return Status::kOk;
        case os::FileError::TooManyOpen:
            return Status::kTooManyOpenFiles;
        case os::FileError::NotFound:
            return Status::kFileNotFound;
        case os::FileError::AccessDenied:
            return Status::kAccessDenied;
        case os::FileError::EndOfFile:
            return Status::kEndOfFile;
        case os::FileError::Exists:
            return Status::kFileExists;
        case os::FileError::DiskFull:
            return Status::kDiskFull;
        case os::FileError::CreateFailed:
            return Status::kFileCreationError;
        case os::FileError::Empty:
            return Status::kFileEmpty;
        case os::FileError::Physical:
            return Status::kDiskPhysicalError;
        case os::FileError::IsDirectory:
            return Status::kFileIsDirectory;
        case os::FileError::Other:
            break;
    }
    // Reached by Other and by a value outside the listed ones.
    return Status::kInternalError;
}

namespace {

// Windows error codes and the statuses they give.
struct CodeStatus {
    uint32_t code;
    Status status;
};
// Each code appears once, so the order of the rows does not affect the result.
constexpr CodeStatus kSystemErrorStatus[] = {
    {2, Status::kFileNotFound},         {3, Status::kFileNotFound},
    {15, Status::kFileNotFound},        {20, Status::kFileNotFound},
    {21, Status::kFileNotFound},        {53, Status::kFileNotFound},
    {55, Status::kFileNotFound},        {110, Status::kFileNotFound},
    {5, Status::kAccessDenied},         {16, Status::kAccessDenied},
    {19, Status::kAccessDenied},        {32, Status::kAccessDenied},
    {33, Status::kAccessDenied},        {108, Status::kAccessDenied},
    {38, Status::kEndOfFile},           {39, Status::kDiskFull},
    {112, Status::kDiskFull},           {80, Status::kFileExists},
    {183, Status::kFileExists},         {23, Status::kDiskPhysicalError},
    {25, Status::kDiskPhysicalError},   {26, Status::kDiskPhysicalError},
    {27, Status::kDiskPhysicalError},   {29, Status::kDiskPhysicalError},
    {30, Status::kDiskPhysicalError},   {31, Status::kDiskPhysicalError},
    {82, Status::kDiskPhysicalError},   {1005, Status::kDiskPhysicalError},
    {1006, Status::kDiskPhysicalError}, {1126, Status::kDiskPhysicalError},
    {1127, Status::kDiskPhysicalError}, {1128, Status::kDiskPhysicalError},
    {1166, Status::kDiskPhysicalError}, {111, Status::kParameterError},
    {123, Status::kParameterError},     {161, Status::kParameterError},
    {206, Status::kParameterError},     {267, Status::kParameterError},
};

// Status of an operation that failed with the system's code `system_error`.
Status FailureStatus(uint32_t system_error) {
    const Status status = SystemErrorStatus(os::WindowsErrorCode(system_error));
    // The operation is known to have failed, so a system code of 0, which maps to kOk, must not be
    // passed on as success; it becomes kInternalError.
    return Failed(status) ? status : Status::kInternalError;
}

// The error code is kept in the file object, so this has to run before that object is destroyed or
// used for another operation.
Status StatusOfFile(const os::File& file) {
    return FailureStatus(file.system_error());
}

}  // namespace

Status SystemErrorStatus(uint32_t windows_code) {
    if (windows_code == 0) return Status::kOk;
    for (const CodeStatus& c : kSystemErrorStatus) {
        if (c.code == windows_code) return c.status;
    }
    // A code without a row, such as 1, ends here.
    return Status::kInternalError;
}

Status SourceFileOpen(const char* path, int mode, int* handle) {
    // Checked before the lock is looked up, so bad arguments give kParameterError even when no
    // transport is open.
    if (path == nullptr || handle == nullptr || !ValidMode(mode)) return Status::kParameterError;
    os::NamedMutex* lock = FileTableLock();
    if (lock == nullptr) return Status::kSequenceError;
    // Held until the function returns: the search for a free slot and the filling of it must be
    // one step, or two threads could choose the same slot.
    os::MutexLock held(*lock, kTableLockWaitMs);
    if (!held.held()) return Status::kInternalError;

    auto& files = EngineFiles().files;
    size_t slot = 0;
    while (slot < files.size() && files[slot]) ++slot;
    // Tested before the path is touched, so a full table never leaves a newly created file behind.
    if (slot == files.size()) return Status::kTooManyOpenFiles;

    std::unique_ptr<EngineFile> entry(new (std::nothrow) EngineFile);
    if (!entry) return Status::kNoMemory;
    // The entry is still outside the table here. On failure the status is read first, then the
    // entry is destroyed, and both the slot and `*handle` stay unchanged.
    if (OpenWithMode(entry->file, path, mode) != os::FileError::None)
        return StatusOfFile(entry->file);
    files[slot] = std::move(entry);
    *handle = kFileHandleBase + static_cast<int>(slot);
    return Status::kOk;
}

Status SourceFileSeek(int handle, int method, uint32_t* high, uint32_t* low) {
    EngineFile* f = LookupFile(handle);
    if (f == nullptr || high == nullptr || low == nullptr) return Status::kParameterError;
    uint64_t origin = 0;
    switch (method) {
        case kSeekCurrent:
            origin = f->position;
            break;
        case kSeekStart:
            origin = 0;
            break;
        case kSeekEnd:
            // The size goes straight into `origin`, so an offset of -10 from the end of a 100-byte
            // file leads to 90.
            if (f->file.size(&origin) != os::FileError::None) return StatusOfFile(f->file);
            break;
        default:
            return Status::kParameterError;
    }
    // The halves form one two's complement number: high 0xFFFFFFFF with low 0xFFFFFFF6 is -10.
    const auto offset =
        static_cast<int64_t>((static_cast<uint64_t>(*high) << 32) | static_cast<uint64_t>(*low));
    constexpr auto kMax = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
    // A larger origin would turn negative in the signed arithmetic below.
    if (origin > kMax) return Status::kParameterError;
    // From a start of 100, an offset of -100 is accepted and gives 0, while -101 is refused. The
    // upper test subtracts from the maximum rather than adding, so the test itself cannot
    // overflow.
    const auto start = static_cast<int64_t>(origin);
    // A position before the start, or beyond what a signed 64-bit offset holds.
    if (offset < 0 ? start < -offset : start > static_cast<int64_t>(kMax) - offset) {
        return Status::kParameterError;
    }
    const auto target = static_cast<uint64_t>(start + offset);
    // The system's position moves first. If that fails, the engine's position and the caller's
    // halves keep their old values.
    if (f->file.seek(target) != os::FileError::None) return StatusOfFile(f->file);
    f->position = target;
    *high = static_cast<uint32_t>(target >> 32);
    *low = static_cast<uint32_t>(target);
    return Status::kOk;
}

Status SourceFileRead(int handle, void* buffer, uint32_t count, uint32_t* got) {
    EngineFile* f = LookupFile(handle);
    if (f == nullptr || (buffer == nullptr && count != 0)) return Status::kParameterError;
    size_t n = 0;
    // A count of 0 succeeds without calling the system, which is why a null buffer is allowed with
    // it.
    const Status status = count == 0 || f->file.read(buffer, count, &n) == os::FileError::None
                              ? Status::kOk
                              : StatusOfFile(f->file);
    // Also done after an error, so that bytes delivered before it are counted; `n` is still 0 when
    // no read took place.
    f->position += n;
    if (got) *got = static_cast<uint32_t>(n);
    return status;
}

Status SourceFileWrite(int handle, const void* buffer, uint32_t count) {
    EngineFile* f = LookupFile(handle);
    if (f == nullptr || (buffer == nullptr && count != 0)) return Status::kParameterError;
    if (count == 0) return Status::kOk;
    // The status is taken at once, before the seek in the failure branch can replace the error
    // kept in the file object.
    const Status status =
        f->file.write(buffer, count) == os::FileError::None ? Status::kOk : StatusOfFile(f->file);
    if (Ok(status)) {
        f->position += count;
    } else {
        // A failed write may have moved the system's position: put it back where the
        // engine's position says it is.
        f->file.seek(f->position);
    }
    return status;
}

Status SourceFileClose(int handle) {
    // Only the range is checked here, not through LookupFile, because whether the slot is in use
    // must be decided under the lock.
    if (handle < kFileHandleBase || handle >= kFileHandleBase + kFileSlots) {
        return Status::kParameterError;
    }
    os::NamedMutex* lock = FileTableLock();
    if (lock == nullptr) return Status::kParameterError;  // no transport: no entry can be open
    os::MutexLock held(*lock, kTableLockWaitMs);
    if (!held.held()) return Status::kInternalError;
    // A reference to the slot itself, so the reset below both destroys the entry and marks the
    // slot free. The next open takes the lowest free slot and may therefore return the same handle
    // number again.
    auto& entry = EngineFiles().files[static_cast<size_t>(handle - kFileHandleBase)];
    if (!entry) return Status::kParameterError;
    entry.reset();
    return Status::kOk;
}

// Works on the path alone and needs neither the table nor its lock.
Status SourceFileDelete(const char* path) {
    if (path == nullptr) return Status::kParameterError;
    uint32_t code = 0;
    return os::DeleteFile(path, &code) == os::FileError::None ? Status::kOk : FailureStatus(code);
}

}  // namespace rv
