// The next definition (libc's) of each call the library interposes, looked up on first use
// with dlsym(RTLD_NEXT): no static constructors, so calls made before our own initialisers
// run (by other libraries' constructors) are safe.
#pragma once

#include <dirent.h>
#include <glob.h>
#include <sys/stat.h>

namespace vdrive_sg::real {

void* lookup(const char* name);

}  // namespace vdrive_sg::real

// Legacy stat entry points glibc 2.36 still exports for binaries built before 2.33; its
// headers no longer declare them.
extern "C" {
int __xstat(int ver, const char* path, struct stat* st);
int __xstat64(int ver, const char* path, struct stat64* st);
int __lxstat(int ver, const char* path, struct stat* st);
int __lxstat64(int ver, const char* path, struct stat64* st);
int __fxstat(int ver, int fd, struct stat* st);
int __fxstat64(int ver, int fd, struct stat64* st);
int __fxstatat(int ver, int dirfd, const char* path, struct stat* st, int flags);
int __fxstatat64(int ver, int dirfd, const char* path, struct stat64* st, int flags);
}

// VSG_REAL(open)(path, flags) calls libc's open.
#define VSG_REAL(fn)                                                                           \
    ([]() {                                                                                    \
        static auto const p = reinterpret_cast<decltype(&::fn)>(vdrive_sg::real::lookup(#fn)); \
        return p;                                                                              \
    }())
