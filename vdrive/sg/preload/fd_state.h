// Per-descriptor settings a program makes with ioctls (time-out, reserved size), kept by
// descriptor number and dropped when the number is closed or reused.
#pragma once

namespace vdrive_sg {

void forget_fd_state(int fd);

}  // namespace vdrive_sg
