/*
 * Reads and writes typed fields at fixed byte offsets of one settings record. Defaults fills a
 * zeroed block and stamps the magic number, and FromStored accepts stored bytes only if their size
 * and that number match. All field access goes through the four accessors, which check offsets
 * against the block's size. A changed offset or size would make existing stored blocks read
 * wrongly or be rejected.
 */
#include "settings.h"

#include <algorithm>
#include <cstring>

namespace brenk {

std::string WithTrailingBackslash(std::string_view folder) {
    std::string text(folder);
    if (text.empty() || text.back() != '\\') text += '\\';
    return text;
}

Settings Settings::Defaults(std::string_view temp_folder) {
    Settings s;
    s.SetColumnWidth(0, 235);
    s.SetColumnWidth(1, 160);
    s.SetColumnWidth(2, 200);
    s.SetInt(kFullRowSelect, 1);
    s.SetInt(kInputStartLow, 64);
    s.SetInt(kInputBufferKb, 64);
    s.SetInt(kUnderrunProtection, 1);
    s.SetInt(kDvdPlusRClosing, 1);
    s.SetInt(kShowSectorCount, 1);
    s.SetInt(kDeleteTempFiles, 1);
    s.SetText(kTempFolder, kFolderSize, WithTrailingBackslash(temp_folder));
    // Each history list starts as the single folder "\" followed by the empty end text.
    s.SetText(kAlbumHistory, kHistorySize, "\\");
    s.SetText(kPhotoHistory, kHistorySize, "\\");
    s.SetInt(kMagicOffset, kMagic);
    return s;
}

Settings Settings::FromStored(const void* data, std::size_t size, std::string_view temp_folder,
                              bool* used_stored) {
    Settings s;
    bool ok = data != nullptr && size == kSize;
    if (ok) {
        // The size has been checked, so the copy fits exactly. If the magic then differs, this
        // copy is dropped as a whole and no field of it is kept.
        std::memcpy(s.bytes_.data(), data, kSize);
        ok = s.Int(kMagicOffset) == kMagic;
    }
    if (used_stored) *used_stored = ok;
    return ok ? s : Defaults(temp_folder);
}

std::int32_t Settings::Int(std::size_t offset) const {
    // The last valid int starts at 9300, where the magic is; beyond that, reads give 0 and SetInt
    // does nothing.
    if (offset + 4 > kSize) return 0;
    std::uint32_t v = 0;
    // Bytes are stored lowest first, whatever the processor's order or the offset's alignment:
    // 6969 is kept as 39 1B 00 00 in hexadecimal.
    for (int i = 3; i >= 0; --i) v = (v << 8) | bytes_[offset + i];
    return static_cast<std::int32_t>(v);
}

void Settings::SetInt(std::size_t offset, std::int32_t value) {
    if (offset + 4 > kSize) return;
    auto v = static_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i) bytes_[offset + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::string Settings::Text(std::size_t offset, std::size_t field_size) const {
    if (offset >= kSize) return {};
    field_size = std::min(field_size, kSize - offset);
    const auto* begin = reinterpret_cast<const char*>(bytes_.data() + offset);
    const auto* end = static_cast<const char*>(std::memchr(begin, 0, field_size));
    return std::string(begin, end ? end : begin + field_size);
}

void Settings::SetText(std::size_t offset, std::size_t field_size, std::string_view text) {
    if (offset >= kSize || field_size == 0) return;
    field_size = std::min(field_size, kSize - offset);
    std::size_t n = std::min(text.size(), field_size - 1);
    // Clearing the whole field ends the text and removes the tail of a longer old one. The text
    // must not be a view into this same field, as it would be erased before the copy.
    std::memset(bytes_.data() + offset, 0, field_size);
    std::memcpy(bytes_.data() + offset, text.data(), n);
}

}  // namespace brenk
