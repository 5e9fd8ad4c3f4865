// Operator actions on a running vdrive-sgd (what a person does at the drive's front panel):
//   vdrive-sgd --dir DIR --control eject|close|flush DRIVE
//   vdrive-sgd --dir DIR --control load DRIVE DISC
#pragma once

namespace vdrive_sg {

// argv[0..argc) are the words after --control. Returns the process exit status.
int run_control(const char* dir, int argc, char** argv);

}  // namespace vdrive_sg
