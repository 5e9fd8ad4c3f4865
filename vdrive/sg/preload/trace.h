// Optional trace of what the program asked of the virtual devices (VDRIVE_SG_TRACE=FILE):
// the way to find out which calls a tool relies on.
#pragma once

namespace vdrive_sg {

bool tracing();
void trace(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

}  // namespace vdrive_sg
