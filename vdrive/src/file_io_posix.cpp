#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "file_io.h"
#include "vdrive/media.h"

namespace vdrive {

struct File::Impl {
    int fd = -1;
};

File::File(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

File::~File() {
    if (impl_->fd >= 0) ::close(impl_->fd);
}

std::unique_ptr<File> File::open(const std::string& path, Mode mode) {
    int flags = O_RDWR;
    if (mode == Mode::CreateTruncate) flags |= O_CREAT | O_TRUNC;
    int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0644);
    if (fd < 0) throw Error("cannot open " + path + ": " + std::strerror(errno));
    auto impl = std::make_unique<Impl>();
    impl->fd = fd;
    return std::unique_ptr<File>(new File(std::move(impl)));
}

bool File::read_at(uint64_t offset, void* buf, std::size_t n) {
    auto* p = static_cast<uint8_t*>(buf);
    while (n > 0) {
        ssize_t got = ::pread(impl_->fd, p, n, off_t(offset));
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (got == 0) {  // end of file: the rest was never written
            std::memset(p, 0, n);
            return true;
        }
        p += got;
        n -= std::size_t(got);
        offset += uint64_t(got);
    }
    return true;
}

bool File::write_at(uint64_t offset, const void* buf, std::size_t n) {
    auto* p = static_cast<const uint8_t*>(buf);
    while (n > 0) {
        ssize_t put = ::pwrite(impl_->fd, p, n, off_t(offset));
        if (put < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += put;
        n -= std::size_t(put);
        offset += uint64_t(put);
    }
    return true;
}

bool File::sync() {
    return ::fsync(impl_->fd) == 0;
}

uint64_t File::size() {
    struct stat st {};
    return ::fstat(impl_->fd, &st) == 0 ? uint64_t(st.st_size) : 0;
}

bool File::reserve(uint64_t end) {
#ifdef __linux__
    const uint64_t now = size();
    if (end <= now) return true;
    // Not posix_fallocate: where the file system cannot allocate, it writes zeros instead.
    while (::fallocate(impl_->fd, 0, off_t(now), off_t(end - now)) != 0) {
        if (errno != EINTR) return false;
    }
    return true;
#else
    (void)end;
    return false;
#endif
}

bool File::truncate(uint64_t end) {
    while (::ftruncate(impl_->fd, off_t(end)) != 0) {
        if (errno != EINTR) return false;
    }
    return true;
}

}  // namespace vdrive
