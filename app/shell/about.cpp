/*
 * Builds the text lines for the splash, the about box and launch messages from gathered facts,
 * without touching a window. EngineLines adds its optional versions only when they are present.
 */
#include "about.h"

#include <cstdio>

namespace brenk {
namespace {

// The build number is padded to three digits, so 2, 0 and 7 give "2.0.007"; a longer build number
// is not cut.
std::string VersionNumbers(const FileVersion& v) {
    char text[48];
    std::snprintf(text, sizeof text, "%d.%d.%03d", v.major, v.minor, v.build);
    return text;
}

}  // namespace

std::string VersionLine(const AboutFacts& facts) {
    return "Version " + VersionNumbers(facts.own) + " - " + facts.language;
}

std::string EngineLines(const AboutFacts& facts) {
    std::string lines = "- RvKit " + facts.engine_version + " for Windows via ";
    lines += TransportDisplayName(facts.transport);
    // Both tests are needed: the second also guards the dereference of an empty optional.
    if (TransportHasDriverFile(facts.transport) && facts.driver)
        lines += " " + VersionNumbers(*facts.driver);
    lines += "\n- " + facts.os_description;
    if (facts.windows_media)
        lines += "\n- Windows Media version " + VersionNumbers(*facts.windows_media);
    return lines;
}

std::string CopyingLine(std::string_view initializing_dots, std::string_view file_name) {
    return std::string(initializing_dots) + " (" + std::string(file_name) + ")";
}

std::string InvalidParameterText(std::string_view invalid_text, std::string_view command_line) {
    return std::string(invalid_text) + ": <" + std::string(command_line) + ">";
}

}  // namespace brenk
