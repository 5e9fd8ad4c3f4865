#include "core/source_files.h"

#include <limits>
#include <memory>
#include <new>

#include "core/status.h"
#include "core/table_locks.h"

namespace rv {

FileTable& EngineFiles() {
    static FileTable table;
    return table;
}

void ClearFileTable() {
    for (auto& f : EngineFiles().files) f.reset();
}

namespace {

// The open entry of a handle, or null for a handle out of range or a free entry. Reads
// and seeks use an entry without the table lock: one handle belongs to one thread.
EngineFile* LookupFile(int handle) {
    if (handle < kFileHandleBase || handle >= kFileHandleBase + kFileSlots) return nullptr;
    return EngineFiles().files[static_cast<size_t>(handle - kFileHandleBase)].get();
}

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
    if (e != os::FileError::NotFound || (mode & kFileModeCreate) == 0) return e;
    e = file.open(path, os::OpenMode::CreateNew);
    // Created by someone else in between: open what is there now.
    if (e == os::FileError::Exists) e = file.open(path, os::OpenMode::ReadWrite);
    return e;
}

}  // namespace

int FileStatus(os::FileError error) {
    switch (error) {
        case os::FileError::None:
            return 0;
        case os::FileError::TooManyOpen:
            return Code(Status::kTooManyOpenFiles);
        case os::FileError::NotFound:
            return Code(Status::kFileNotFound);
        case os::FileError::AccessDenied:
            return Code(Status::kAccessDenied);
        case os::FileError::EndOfFile:
            return Code(Status::kEndOfFile);
        case os::FileError::Exists:
            return Code(Status::kFileExists);
        case os::FileError::DiskFull:
            return Code(Status::kDiskFull);
        case os::FileError::CreateFailed:
            return Code(Status::kFileCreationError);
        case os::FileError::Empty:
            return Code(Status::kFileEmpty);
        case os::FileError::Physical:
            return Code(Status::kDiskPhysicalError);
        case os::FileError::IsDirectory:
            return Code(Status::kFileIsDirectory);
        case os::FileError::Other:
            break;
    }
    return Code(Status::kInternalError);
}

namespace {

// Windows error codes and the statuses they give.
struct CodeStatus {
    uint32_t code;
    int status;
};
constexpr CodeStatus kSystemErrorStatus[] = {
    {2, 202},    {3, 202},    {15, 202},   {20, 202},   {21, 202},   {53, 202}, {55, 202},
    {110, 202},  {5, 203},    {16, 203},   {19, 203},   {32, 203},   {33, 203}, {108, 203},
    {38, 204},   {39, 206},   {112, 206},  {80, 205},   {183, 205},  {23, 209}, {25, 209},
    {26, 209},   {27, 209},   {29, 209},   {30, 209},   {31, 209},   {82, 209}, {1005, 209},
    {1006, 209}, {1126, 209}, {1127, 209}, {1128, 209}, {1166, 209}, {111, 22}, {123, 22},
    {161, 22},   {206, 22},   {267, 22},
};

// Status of an operation that failed with the system's code `system_error`.
int FailureStatus(uint32_t system_error) {
    const int status = SystemErrorStatus(os::WindowsErrorCode(system_error));
    return status != 0 ? status : Code(Status::kInternalError);
}

int StatusOfFile(const os::File& file) {
    return FailureStatus(file.system_error());
}

}  // namespace

int SystemErrorStatus(uint32_t windows_code) {
    if (windows_code == 0) return 0;
    for (const CodeStatus& c : kSystemErrorStatus) {
        if (c.code == windows_code) return c.status;
    }
    return Code(Status::kInternalError);
}

int SourceFileOpen(const char* path, int mode, int* handle) {
    if (path == nullptr || handle == nullptr || !ValidMode(mode))
        return Code(Status::kParameterError);
    os::NamedMutex* lock = FileTableLock();
    if (lock == nullptr) return Code(Status::kSequenceError);
    os::MutexLock held(*lock, kTableLockWaitMs);
    if (!held.held()) return Code(Status::kInternalError);

    auto& files = EngineFiles().files;
    size_t slot = 0;
    while (slot < files.size() && files[slot]) ++slot;
    if (slot == files.size()) return Code(Status::kTooManyOpenFiles);

    std::unique_ptr<EngineFile> entry(new (std::nothrow) EngineFile);
    if (!entry) return Code(Status::kNoMemory);
    if (OpenWithMode(entry->file, path, mode) != os::FileError::None)
        return StatusOfFile(entry->file);
    files[slot] = std::move(entry);
    *handle = kFileHandleBase + static_cast<int>(slot);
    return 0;
}

int SourceFileSeek(int handle, int method, uint32_t* high, uint32_t* low) {
    EngineFile* f = LookupFile(handle);
    if (f == nullptr || high == nullptr || low == nullptr) return Code(Status::kParameterError);
    uint64_t origin = 0;
    switch (method) {
        case kSeekCurrent:
            origin = f->position;
            break;
        case kSeekStart:
            origin = 0;
            break;
        case kSeekEnd:
            if (f->file.size(&origin) != os::FileError::None) return StatusOfFile(f->file);
            break;
        default:
            return Code(Status::kParameterError);
    }
    const auto offset =
        static_cast<int64_t>((static_cast<uint64_t>(*high) << 32) | static_cast<uint64_t>(*low));
    constexpr auto kMax = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
    if (origin > kMax) return Code(Status::kParameterError);
    const auto start = static_cast<int64_t>(origin);
    // A position before the start, or beyond what a signed 64-bit offset holds.
    if (offset < 0 ? start < -offset : start > static_cast<int64_t>(kMax) - offset) {
        return Code(Status::kParameterError);
    }
    const auto target = static_cast<uint64_t>(start + offset);
    if (f->file.seek(target) != os::FileError::None) return StatusOfFile(f->file);
    f->position = target;
    *high = static_cast<uint32_t>(target >> 32);
    *low = static_cast<uint32_t>(target);
    return 0;
}

int SourceFileRead(int handle, void* buffer, uint32_t count, uint32_t* got) {
    EngineFile* f = LookupFile(handle);
    if (f == nullptr || (buffer == nullptr && count != 0)) return Code(Status::kParameterError);
    size_t n = 0;
    const int status = count == 0 || f->file.read(buffer, count, &n) == os::FileError::None
                           ? 0
                           : StatusOfFile(f->file);
    f->position += n;
    if (got) *got = static_cast<uint32_t>(n);
    return status;
}

int SourceFileWrite(int handle, const void* buffer, uint32_t count) {
    EngineFile* f = LookupFile(handle);
    if (f == nullptr || (buffer == nullptr && count != 0)) return Code(Status::kParameterError);
    if (count == 0) return 0;
    const int status =
        f->file.write(buffer, count) == os::FileError::None ? 0 : StatusOfFile(f->file);
    if (status == 0) {
        f->position += count;
    } else {
        // A failed write may have moved the system's position: put it back where the
        // engine's position says it is.
        f->file.seek(f->position);
    }
    return status;
}

int SourceFileClose(int handle) {
    if (handle < kFileHandleBase || handle >= kFileHandleBase + kFileSlots) {
        return Code(Status::kParameterError);
    }
    os::NamedMutex* lock = FileTableLock();
    if (lock == nullptr)
        return Code(Status::kParameterError);  // no transport: no entry can be open
    os::MutexLock held(*lock, kTableLockWaitMs);
    if (!held.held()) return Code(Status::kInternalError);
    auto& entry = EngineFiles().files[static_cast<size_t>(handle - kFileHandleBase)];
    if (!entry) return Code(Status::kParameterError);
    entry.reset();
    return 0;
}

int SourceFileDelete(const char* path) {
    if (path == nullptr) return Code(Status::kParameterError);
    uint32_t code = 0;
    return os::DeleteFile(path, &code) == os::FileError::None ? 0 : FailureStatus(code);
}

}  // namespace rv
