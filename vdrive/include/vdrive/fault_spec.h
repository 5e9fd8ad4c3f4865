// Faults armed from outside the process that drives the recorder: the VDRIVE_FAULTS
// environment variable and a side file beside the disc file (DISC.faults), read each time
// a disc is loaded. The grammar is in vdrive/README.md ("Faults from outside").
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "vdrive/drive.h"

namespace vdrive {

// One parsed fault and, when it names one, the disc file it is meant for (its base name).
struct FaultSpec {
    Fault fault;
    std::string disc;  // empty: any disc
};

// Parses a fault list ("op=write10,nth=3,sense=3/0C/00; op=synchronize-cache,timeout").
// Faults are separated by ';' or line ends, '#' starts a comment to the end of the line.
// Throws Error naming `origin`, the fault's number and text and what is wrong with it.
std::vector<FaultSpec> parse_fault_specs(std::string_view text, std::string_view origin);

// The faults to arm when `disc_path` is loaded: those of its side file (disc_path +
// ".faults", when it exists), then those of VDRIVE_FAULTS meant for any disc or for this
// one. Throws Error on a list that does not parse or a side file that cannot be read.
std::vector<Fault> faults_armed_for(const std::string& disc_path);

}  // namespace vdrive
