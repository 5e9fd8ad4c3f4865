/*
 * Appends one line per trace call to the file named by an environment variable. trace_fd opens it
 * once, on first use, and a descriptor of -1 means tracing is off.
 */
#include "trace.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "real.h"

namespace vdrive_sg {
namespace {

int trace_fd() {
    static int fd = -1;
    static std::once_flag once;
    std::call_once(once, [] {
        const char* path = std::getenv("VDRIVE_SG_TRACE");
        if (!path || !*path) return;
        int f = VSG_REAL(open)(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (f < 0) return;
        // Moves the descriptor to 710 or above, leaving the low numbers to the program.
        fd = VSG_REAL(fcntl)(f, F_DUPFD_CLOEXEC, 710);
        VSG_REAL(close)(f);
    });
    return fd;
}

}  // namespace

bool tracing() {
    return trace_fd() >= 0;
}

void trace(const char* fmt, ...) {
    int fd = trace_fd();
    if (fd < 0) return;
    int saved = errno;
    char line[512];
    int n = std::snprintf(line, sizeof line, "[%d] ", int(::getpid()));
    va_list ap;
    va_start(ap, fmt);
    n += std::vsnprintf(line + n, sizeof line - size_t(n) - 1, fmt, ap);
    va_end(ap);
    // vsnprintf returns the untruncated length, which may pass the buffer's end. Capping n at 510
    // puts the newline at index 510, for 511 bytes written.
    if (n > int(sizeof line) - 2) n = int(sizeof line) - 2;
    line[n++] = '\n';
    [[maybe_unused]] ssize_t w = VSG_REAL(write)(fd, line, size_t(n));
    errno = saved;
}

}  // namespace vdrive_sg
