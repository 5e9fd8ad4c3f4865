// The recording page's rules for what goes onto a disc: the name check of every found
// item, the display form of a long path, the skipped-entry text and the volume label
// taken from the date. Pure functions over texts, the same for every front end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace rvclient {

// The file-system kinds the client builds (compute flags, without the CD's XA bit).
inline constexpr uint32_t kKindCd = 0x0090;
inline constexpr uint32_t kKindDvd = 0x1010;

// Longest long name (characters) a file or folder may have on each kind.
inline constexpr size_t kCdNameLimit = 108;
inline constexpr size_t kDvdNameLimit = 254;

// The length of a name in UTF-16 units, without the terminator. Names are UTF-8 on
// POSIX; on Windows they are in the ANSI code page and each byte counts as one unit.
size_t Utf16Length(const std::string& name);

// The destination as the kind records it: on CDs every ';' becomes '_'.
std::string DiscDestination(uint32_t kind, std::string destination);

// True when a long name of this length fits the kind.
bool NameFits(uint32_t kind, const std::string& long_name);

// A path shortened for display to at most 64 characters: the folders after the first
// separator are replaced by "..." one stretch at a time, as long as a separator at
// least 5 characters further exists.
std::string ShortenForDisplay(std::string path, char separator);

// The volume label of a recording made at this local time: "Dec 21 06 10:36", cut from
// the standard ctime text ("Thu Dec 21 10:36:02 2006\n").
std::string LabelFromCtimeText(const char* ctime_text);
std::string VolumeLabelAt(std::time_t when);

// The reasons a walk leaves an item out that are no engine status (engine statuses stay
// below 1000 and are never 0 here).
inline constexpr int kLeftOutNameTooLong = 0;     // its long name exceeds the disc's limit
inline constexpr int kLeftOutPathTooLong = 1001;  // its path exceeds the engine's 511 bytes
inline constexpr int kLeftOutLoop = 1002;  // a folder holding itself: a link back up the tree

// What was left out of a recording, for the question before it and for the report
// after it: each item with the status that left it out, and the page's display text
// of at most 4096 characters ("..." once it is full).
class SkippedList {
  public:
    struct Item {
        std::string path;  // the local path, whole
        int status;        // the engine status, or one of the kLeftOut reasons above
    };

    // Counts one more item; its path goes into the text as given (already shortened
    // where the rules shorten it).
    void Add(const std::string& path, int status, const std::string& display_line);
    size_t count() const { return items_.size(); }
    const std::vector<Item>& items() const { return items_; }
    const std::string& text() const { return text_; }

    // The text's own rule, on its own: nothing once it ends in "\r\n...\r\n"; the line
    // while the text stays below 4091 characters with it and its line end; else "...".
    static void AppendLine(std::string* text, const std::string& line);

  private:
    std::vector<Item> items_;
    std::string text_;
};

}  // namespace rvclient
