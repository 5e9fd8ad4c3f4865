/*
 * Measures, adapts and cuts the texts that go onto a disc or before the user. The functions keep
 * no state between calls; only SkippedList accumulates. Each skipped item is stored with its whole
 * path, then its display line is offered to a text that stops growing once full, so the list can
 * hold more items than the text shows.
 */
#include "rvclient/names.h"

namespace rvclient {

size_t Utf16Length(const std::string& name) {
#ifdef _WIN32
    return name.size();
#else
    size_t units = 0;
    for (size_t i = 0; i < name.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        if ((c & 0xC0) == 0x80) continue;  // a continuation byte
        // A four-byte sequence is a character beyond the basic plane: two units.
        units += c >= 0xF0 ? 2 : 1;
    }
    return units;
#endif
}

std::string DiscDestination(uint32_t kind, std::string destination) {
    // The kind is compared whole: a CD value with the XA bit added would be treated as a DVD.
    if (kind == kKindCd) {
        for (char& c : destination) {
            if (c == ';') c = '_';
        }
    }
    return destination;
}

bool NameFits(uint32_t kind, const std::string& long_name) {
    return Utf16Length(long_name) <= (kind == kKindCd ? kCdNameLimit : kDvdNameLimit);
}

std::string ShortenForDisplay(std::string path, char separator) {
    constexpr size_t kMax = 64;
    const std::string dots = "...";
    while (path.size() > kMax) {
        size_t start = path.find(separator);
        if (start == std::string::npos) break;
        // A path that begins with a separator and "..." was shortened already: the
        // stretch to replace begins after that.
        if (start == 0 && path.compare(1, dots.size(), dots) == 0) {
            start = path.find(separator, 1);
            if (start == std::string::npos) break;
        }
        // Starting 5 further on means at least 4 characters give way to 3 dots, so every pass
        // shortens the path and the loop ends.
        const size_t end = path.find(separator, start + 5);
        if (end == std::string::npos) break;
        path = path.substr(0, start + 1) + dots + path.substr(end);
    }
    return path;
}

std::string LabelFromCtimeText(const char* t) {
    std::string text = t ? t : "";
    if (text.size() < 24) return text;
    // From "Thu Dec 21 10:36:02 2006" these are "Dec 21 ", "06" and " 10:36".
    return text.substr(4, 7) + text.substr(22, 2) + text.substr(10, 6);
}

std::string VolumeLabelAt(std::time_t when) {
    const std::tm* local = std::localtime(&when);
    return local ? LabelFromCtimeText(std::asctime(local)) : std::string();
}

void SkippedList::AppendLine(std::string* text, const std::string& line) {
    const std::string full = "\r\n...\r\n";
    if (text->size() >= full.size() &&
        text->compare(text->size() - full.size(), full.size(), full) == 0)
        return;
    // Text with lines stays within 4090 characters, which leaves room for the closing "..." and
    // its line end.
    if (text->size() + line.size() + 2 < 4091) {
        *text += line;
    } else {
        *text += "...";
    }
    *text += "\r\n";
}

void SkippedList::Add(const std::string& path, int status, const std::string& display_line) {
    items_.push_back(Item{path, status});
    AppendLine(&text_, display_line);
}

}  // namespace rvclient
