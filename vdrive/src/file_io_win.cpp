#include <windows.h>

#include <cstring>

#include "file_io.h"
#include "vdrive/media.h"

namespace vdrive {

struct File::Impl {
    HANDLE h = INVALID_HANDLE_VALUE;
};

File::File(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

File::~File() {
    if (impl_->h != INVALID_HANDLE_VALUE) CloseHandle(impl_->h);
}

// Shared as POSIX files are: a disc file may be described while a drive holds it, and
// deleted (it goes when the drive lets it go). Windows 9x knows no sharing of deletion and
// refuses the flag: there the file stays until the drive closes it.
std::unique_ptr<File> File::open(const std::string& path, Mode mode) {
    const DWORD disposition = mode == Mode::CreateTruncate ? CREATE_ALWAYS : OPEN_EXISTING;
    const auto open_shared = [&](DWORD share) {
        return CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, share, nullptr, disposition,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    };
    HANDLE h = open_shared(FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
    if (h == INVALID_HANDLE_VALUE && GetLastError() == ERROR_INVALID_PARAMETER)
        h = open_shared(FILE_SHARE_READ | FILE_SHARE_WRITE);
    if (h == INVALID_HANDLE_VALUE) throw Error("cannot open " + path);
    auto impl = std::make_unique<Impl>();
    impl->h = h;
    return std::unique_ptr<File>(new File(std::move(impl)));
}

static OVERLAPPED at_offset(uint64_t offset) {
    OVERLAPPED ov;
    std::memset(&ov, 0, sizeof ov);
    ov.Offset = DWORD(offset);
    ov.OffsetHigh = DWORD(offset >> 32);
    return ov;
}

bool File::read_at(uint64_t offset, void* buf, std::size_t n) {
    auto* p = static_cast<uint8_t*>(buf);
    while (n > 0) {
        OVERLAPPED ov = at_offset(offset);
        DWORD want = n > 0x40000000 ? 0x40000000 : DWORD(n);
        DWORD got = 0;
        if (!ReadFile(impl_->h, p, want, &got, &ov)) {
            if (GetLastError() != ERROR_HANDLE_EOF) return false;
            got = 0;
        }
        if (got == 0) {
            std::memset(p, 0, n);
            return true;
        }
        p += got;
        n -= got;
        offset += got;
    }
    return true;
}

bool File::write_at(uint64_t offset, const void* buf, std::size_t n) {
    auto* p = static_cast<const uint8_t*>(buf);
    while (n > 0) {
        OVERLAPPED ov = at_offset(offset);
        DWORD want = n > 0x40000000 ? 0x40000000 : DWORD(n);
        DWORD put = 0;
        if (!WriteFile(impl_->h, p, want, &put, &ov) || put == 0) return false;
        p += put;
        n -= put;
        offset += put;
    }
    return true;
}

bool File::sync() {
    return FlushFileBuffers(impl_->h) != 0;
}

uint64_t File::size() {
    // GetFileSize, not GetFileSizeEx: Windows 98 has only this one.
    DWORD high = 0;
    const DWORD low = GetFileSize(impl_->h, &high);
    if (low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) return 0;
    return uint64_t(high) << 32 | low;
}

// Windows allocates as a write extends the file; nothing is gained by asking earlier.
bool File::reserve(uint64_t) {
    return false;
}

bool File::truncate(uint64_t end) {
    LONG high = LONG(end >> 32);
    if (SetFilePointer(impl_->h, LONG(uint32_t(end)), &high, FILE_BEGIN) ==
            INVALID_SET_FILE_POINTER &&
        GetLastError() != NO_ERROR)
        return false;
    return SetEndOfFile(impl_->h) != 0;
}

}  // namespace vdrive
