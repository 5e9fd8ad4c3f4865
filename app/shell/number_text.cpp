/*
 * Turns counts and sizes into display text with integer arithmetic alone, so decimals are cut off,
 * not rounded. FormatSectorSize doubles the sector count to get kilobytes, lets FormatSize choose
 * the unit, and can append the count itself through FormatNumber. The separator comes in as an
 * argument; no state is kept between calls.
 */
#include "number_text.h"

#include <cstdio>
#include <cstring>

namespace brenk {

std::string ChooseThousandsSeparator(std::string_view registry_value) {
    if (!registry_value.empty() && registry_value.size() < 6) return std::string(registry_value);
    return ",";
}

// The recursion writes the higher groups first: 1234567 calls itself with 1234, which calls itself
// with 1, and ",234" and ",567" are appended on the way back. Just the leading group goes without
// zero padding.
std::string FormatNumber(std::uint32_t value, std::string_view separator) {
    char group[8];
    std::snprintf(group, sizeof group, "%u", static_cast<unsigned>(value % 1000));
    if (value < 1000) return group;
    std::string text = FormatNumber(value / 1000, separator);
    std::snprintf(group, sizeof group, "%03u", static_cast<unsigned>(value % 1000));
    text.append(separator.data(), separator.size());
    text.append(group);
    return text;
}

namespace {

// Hundredths of a unit printed with a point before the last two digits.
std::string Hundredths(std::uint64_t hundredths, const char* unit) {
    char digits[32];
    // Three digits at least keep one before the point: 5 becomes "005" and then "0.05".
    std::snprintf(digits, sizeof digits, "%03llu", static_cast<unsigned long long>(hundredths));
    const std::size_t n = std::strlen(digits);
    std::string text(digits, n - 2);
    text += '.';
    text.append(digits + n - 2, 2);
    text += unit;
    return text;
}

}  // namespace

std::string FormatSize(std::uint32_t kilobytes) {
    if (kilobytes < 1024) {
        char text[16];
        std::snprintf(text, sizeof text, "%uKB", static_cast<unsigned>(kilobytes));
        return text;
    }
    // Widened first, because the product passes 32 bits from about 41 GB on. 1536 KB gives 153600
    // >> 10 = 150, shown as "1.50MB".
    const std::uint64_t scaled = static_cast<std::uint64_t>(kilobytes) * 100;
    if (kilobytes < 1024u * 1024u) return Hundredths(scaled >> 10, "MB");
    return Hundredths(scaled >> 20, "GB");
}

std::string FormatSectorSize(std::uint32_t sectors, bool show_count, std::string_view separator) {
    // Two kilobytes per sector; a count past 2^31 sectors (4 TB) saturates instead of wrapping.
    const std::uint64_t kb = static_cast<std::uint64_t>(sectors) * 2;
    std::string text = FormatSize(kb > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(kb));
    if (show_count) {
        text += " [";
        text += FormatNumber(sectors, separator);
        text += ']';
    }
    return text;
}

}  // namespace brenk
