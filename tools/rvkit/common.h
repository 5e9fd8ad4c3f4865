// What the rvkit commands share: how the engine reaches the drives and how a status reads.
#pragma once

#include <string>

// The commands, one per file.
int ImageCommand(int argc, char** argv);   // image.cpp
int RecordCommand(int argc, char** argv);  // record.cpp
int InfoCommand(int argc, char** argv);    // info.cpp

// The transport of the drive commands: RVKIT_TRANSPORT, else the helper driver when
// RVKIT_VDRIVES names virtual discs, else what the system offers.
int DriveTransport();

// The text of a status; a failed drive command without a valid drive handle still reads
// as its sense triple.
std::string StatusText(int drive, int status);
