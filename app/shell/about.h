// The lines the splash and the about box show: the program's version and language, the
// engine with its transport and the operating system, and the progress line of the copy.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "launch_rules.h"

namespace brenk {

// What the lines are made of, gathered once at start.
struct AboutFacts {
    FileVersion own;
    std::string description;     // the FileDescription string
    std::string language;        // string 2 of the active language
    std::string engine_version;  // the text RvInit returned
    int transport = 0;
    std::optional<FileVersion> driver;         // the driver file of the transport, if any
    std::string os_description;                // from RvGetOsVersion
    std::optional<FileVersion> windows_media;  // the Windows Media runtime, if installed
};

// "Version 2.0.329 - English".
std::string VersionLine(const AboutFacts& facts);

// "- RvKit <engine> for Windows via <transport>[ 1.2.003]\n- <os>" and, with the Windows
// Media runtime, "\n- Windows Media version 9.0.001". The driver's version follows the two
// own drivers only, and only when its file has one.
std::string EngineLines(const AboutFacts& facts);

// The splash's line while a file is copied: "<Initializing...> (<file>)".
std::string CopyingLine(std::string_view initializing_dots, std::string_view file_name);

// The invalid parameter message: "<Invalid launch parameter>: <command line>".
std::string InvalidParameterText(std::string_view invalid_text, std::string_view command_line);

}  // namespace brenk
