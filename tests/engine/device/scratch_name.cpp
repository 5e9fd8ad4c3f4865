#include "scratch_name.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace rv::test {

std::string ScratchName(const std::string& prefix) {
#ifdef _WIN32
    const unsigned long process = GetCurrentProcessId();
#else
    const long process = static_cast<long>(::getpid());
#endif
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // A parameterised test's name holds "/": one folder, not a folder inside another that
    // the test's clean-up would leave behind.
    std::string name = info ? info->name() : "none";
    for (char& c : name)
        if (c == '/' || c == '\\') c = '_';
    return prefix + std::to_string(process) + "_" + name;
}

}  // namespace rv::test
