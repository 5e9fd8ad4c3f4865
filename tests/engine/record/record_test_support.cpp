/*
 * Removes one folder through the platform's own call, which fails unless it is already empty.
 */
#include "record_test_support.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace rv::test {

bool RemoveEmptyFolder(const std::string& path) {
#ifdef _WIN32
    return RemoveDirectoryA(path.c_str()) != 0;
#else
    return rmdir(path.c_str()) == 0;
#endif
}

}  // namespace rv::test
