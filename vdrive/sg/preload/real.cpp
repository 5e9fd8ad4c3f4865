#include "real.h"

#include <dlfcn.h>

#include <cstdlib>

namespace vdrive_sg::real {

void* lookup(const char* name) {
    void* p = ::dlsym(RTLD_NEXT, name);
    if (!p) std::abort();  // a libc without the call: nothing sensible to fall back on
    return p;
}

}  // namespace vdrive_sg::real
