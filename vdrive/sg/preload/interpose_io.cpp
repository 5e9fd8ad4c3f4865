// ioctl, read, write and seeks on descriptors of virtual devices; descriptor bookkeeping
// (close, dup2, dup3) so the library's own socket is never taken from under it.
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>

#include "blockio.h"
#include "client.h"
#include "devices.h"
#include "fd_state.h"
#include "ioctls.h"
#include "real.h"
#include "trace.h"

using namespace vdrive_sg;

extern "C" {

// The third argument is fetched as a pointer for every request, and the handler that takes the
// request decides how to read it. Handlers run in a fixed order, and each clears `handled` to pass
// the request on. The first to leave it true settles the result, even when that result is an
// error.
int ioctl(int fd, unsigned long request, ...) {
    va_list ap;
    va_start(ap, request);
    void* arg = va_arg(ap, void*);
    va_end(ap);
    const Device* d = device_by_fd(fd);
    if (!d) return VSG_REAL(ioctl)(fd, request, arg);
    bool handled = false;
    int ret = sg_ioctl(*d, fd, request, arg, handled);
    if (!handled) ret = cdrom_ioctl(*d, fd, request, arg, handled);
    if (!handled) ret = toc_ioctl(*d, request, arg, handled);
    if (!handled) ret = cdread_ioctl(*d, request, arg, handled);
    if (!handled) ret = dvd_ioctl(*d, request, arg, handled);
    if (!handled) {
        trace("ioctl %s 0x%lx: not served", d->path.c_str(), request);
        // Set after the trace call so that tracing can't overwrite the value the caller is about
        // to read.
        errno = d->block ? ENOTTY : EINVAL;
        return -1;
    }
    if (request != 0x2285) {  // SG_IO traces itself
        // Tracing may change errno, so the value a failing handler left is kept across the call.
        int saved = errno;
        trace("ioctl %s 0x%lx -> %d", d->path.c_str(), request, ret);
        errno = saved;
    }
    return ret;
}

ssize_t read(int fd, void* buf, size_t n) {
    if (const Device* d = device_by_fd(fd)) return device_read(*d, fd, buf, n);
    return VSG_REAL(read)(fd, buf, n);
}

// Programs built with glibc's fortify option call this name in place of read. Forwarding to the
// wrapper above gives them the same device dispatch.
ssize_t __read_chk(int fd, void* buf, size_t n, size_t) {
    return read(fd, buf, n);
}

ssize_t write(int fd, const void* buf, size_t n) {
    if (const Device* d = device_by_fd(fd)) return device_write(*d, fd, buf, n);
    return VSG_REAL(write)(fd, buf, n);
}

ssize_t pread(int fd, void* buf, size_t n, off_t off) {
    if (const Device* d = device_by_fd(fd)) return device_pread(*d, fd, buf, n, off);
    return VSG_REAL(pread)(fd, buf, n, off);
}

// Programs built for 64-bit file offsets bind to this name rather than pread, so both need the
// device test.
ssize_t pread64(int fd, void* buf, size_t n, off64_t off) {
    if (const Device* d = device_by_fd(fd)) return device_pread(*d, fd, buf, n, off);
    return VSG_REAL(pread64)(fd, buf, n, off);
}

ssize_t __pread_chk(int fd, void* buf, size_t n, off_t off, size_t) {
    return pread(fd, buf, n, off);
}

ssize_t __pread64_chk(int fd, void* buf, size_t n, off64_t off, size_t) {
    return pread64(fd, buf, n, off);
}

ssize_t pwrite(int fd, const void* buf, size_t n, off_t off) {
    if (const Device* d = device_by_fd(fd)) return device_pwrite(*d, fd, buf, n, off);
    return VSG_REAL(pwrite)(fd, buf, n, off);
}

ssize_t pwrite64(int fd, const void* buf, size_t n, off64_t off) {
    if (const Device* d = device_by_fd(fd)) return device_pwrite(*d, fd, buf, n, off);
    return VSG_REAL(pwrite64)(fd, buf, n, off);
}

off_t lseek(int fd, off_t off, int whence) {
    if (const Device* d = device_by_fd(fd)) return device_lseek(*d, fd, off, whence);
    return VSG_REAL(lseek)(fd, off, whence);
}

off64_t lseek64(int fd, off64_t off, int whence) {
    if (const Device* d = device_by_fd(fd)) return device_lseek(*d, fd, off, whence);
    return VSG_REAL(lseek64)(fd, off, whence);
}

int close(int fd) {
    // Both steps come before the real close. Once the kernel frees the number, another thread's
    // open may receive it, and late cleanup would erase the new descriptor's state.
    connection_fd_reused(fd);
    forget_fd_state(fd);
    return VSG_REAL(close)(fd);
}

int dup2(int oldfd, int newfd) {
    // With equal numbers dup2 leaves the descriptor open, so its state must survive. Otherwise the
    // kernel closes newfd implicitly, without passing through close above, and the bookkeeping has
    // to happen here.
    if (oldfd != newfd) {
        connection_fd_reused(newfd);
        forget_fd_state(newfd);
    }
    return VSG_REAL(dup2)(oldfd, newfd);
}

int dup3(int oldfd, int newfd, int flags) {
    connection_fd_reused(newfd);
    forget_fd_state(newfd);
    return VSG_REAL(dup3)(oldfd, newfd, flags);
}

}  // extern "C"
