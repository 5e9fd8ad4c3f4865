// What the rvkit commands share: how the engine reaches the drives, how a status reads,
// the exit statuses and the options every command takes.
#pragma once

#include <string>

#include "rvclient/names.h"

// Exit statuses.
inline constexpr int kExitDone = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitLeftOut = 3;     // recorded, but some sources were left out
inline constexpr int kExitDiscClosed = 4;  // recorded, but the drive closed the disc

// The commands, one per file.
int ImageCommand(int argc, char** argv);   // image.cpp
int RecordCommand(int argc, char** argv);  // record.cpp
int InfoCommand(int argc, char** argv);    // info.cpp
int KitCommand(int argc, char** argv);     // kit.cpp

// The usage texts, for `rvkit --help` and `rvkit COMMAND --help`.
extern const char kImageUsage[];
extern const char kRecordUsage[];
extern const char kInfoUsage[];
extern const char kKitUsage[];

// Prints a usage text: to standard output and 0 when it was asked for, else to standard
// error (after `problem`, when given) and 2.
int ShowUsage(const char* usage, bool asked, const std::string& problem = {});

// The transport of the drive commands: RVKIT_TRANSPORT, else the helper driver when
// RVKIT_VDRIVES names virtual discs, else what the system offers.
int DriveTransport();

// The text of a status; a failed drive command without a valid drive handle still reads
// as its sense triple.
std::string StatusText(int drive, int status);

// Standard error is a terminal (progress is drawn only there).
bool ErrorIsTerminal();

// How much a command says: --quiet only failures, --verbose what it does as well.
enum class Verbosity { Quiet, Normal, Verbose };

// Lists the sources a walk left out on standard error, each with its reason, then how
// many there were; false when there were none. The list comes at the end of a command,
// after its result, so that a long recording's output does not hide it.
bool ListLeftOut(const rvclient::SkippedList& skipped, bool dvd);
