// Number and size texts as the pages show them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace brenk {

// The thousands separator from the user's "sThousand" value: that value when it is
// non-empty and shorter than 6 characters, otherwise ",".
std::string ChooseThousandsSeparator(std::string_view registry_value);

// An unsigned number in groups of three digits: 1234567 -> "1,234,567".
std::string FormatNumber(std::uint32_t value, std::string_view separator);

// A size in kilobytes: "688KB", "1.50MB", "1.00GB"; two decimals, truncated, no blank.
std::string FormatSize(std::uint32_t kilobytes);

// A size in 2048-byte sectors; with `show_count` followed by " [count]" grouped by the
// separator: 1000 sectors -> "1.95MB [1,000]".
std::string FormatSectorSize(std::uint32_t sectors, bool show_count, std::string_view separator);

}  // namespace brenk
