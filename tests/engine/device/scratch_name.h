// Names of scratch folders that stay apart when the test binary runs in several
// processes side by side (ctest runs each test as its own process).
#pragma once

#include <string>

namespace rv::test {

// `prefix`, the process number and the running test's name: "rv_pipe_4711_Writes".
std::string ScratchName(const std::string& prefix);

}  // namespace rv::test
