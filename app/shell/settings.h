// The persistent settings block: one fixed-size binary record kept in the registry.
// Only the layout, the defaults and the validity rule live here; the registry access is
// the Win32 layer's.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace brenk {

class Settings {
  public:
    static constexpr std::size_t kSize = 9304;
    static constexpr std::int32_t kMagic = 6969;

    // Byte offsets of the fields the program interprets; every other byte is reserved.
    enum Offset : std::size_t {
        kTransportAlternative = 0,  // int: start with SPTI / ASPI instead of the own driver
        kLastTask = 152,            // int: welcome-page radio button last chosen, 0 = none
        kLanguageName = 156,        // char[32]: chosen language, empty = from the locale
        kColumnWidths = 272,        // int[3]: data list column widths
        kGridLines = 296,           // int
        kFullRowSelect = 300,       // int
        kInputStartLow = 376,       // int: low half of the input-start parameter
        kInputBufferKb = 380,       // int: input buffer in kilobytes
        kUnderrunProtection = 392,  // int: record flag 0x4
        kDvdPlusRClosing = 400,     // int: record flag 0x8
        kShowSectorCount = 488,     // int: size texts also show the sector count
        kDeleteTempFiles = 572,     // int: delete stale temporary files at start
        kTempFolder = 576,          // char[256]: temporary folder ending with a backslash
        kDataAddFolder = 3408,      // char[256]
        kAudioAddFolder = 3664,     // char[256]
        kPhotoAddFolder = 3920,     // char[256]
        kAlbumHistory = 4176,       // char[512]: folder history, NUL-separated, newest first
        kPhotoHistory = 4688,       // char[512]
        kMagicOffset = 9300,        // int: 6969
    };

    static constexpr std::size_t kLanguageNameSize = 32;
    static constexpr std::size_t kFolderSize = 256;
    static constexpr std::size_t kHistorySize = 512;

    // A fresh block: the defaults, with the given temporary folder (a trailing backslash is
    // added when missing).
    static Settings Defaults(std::string_view temp_folder);

    // The block read from storage when it is exactly kSize bytes and ends with the magic;
    // the defaults otherwise. `used_stored` tells which happened.
    static Settings FromStored(const void* data, std::size_t size, std::string_view temp_folder,
                               bool* used_stored = nullptr);

    const std::uint8_t* data() const { return bytes_.data(); }
    std::size_t size() const { return bytes_.size(); }

    std::int32_t Int(std::size_t offset) const;
    void SetInt(std::size_t offset, std::int32_t value);
    // A NUL-terminated text in a field of `field_size` bytes (the text stops at the field's
    // end even when the stored bytes carry no terminator).
    std::string Text(std::size_t offset, std::size_t field_size) const;
    // Stores a text, cut to field_size - 1 bytes, and zeroes the rest of the field.
    void SetText(std::size_t offset, std::size_t field_size, std::string_view text);

    // Named access for the fields other parts of the program use.
    bool TransportAlternative() const { return Int(kTransportAlternative) != 0; }
    std::int32_t LastTask() const { return Int(kLastTask); }
    void SetLastTask(std::int32_t task) { SetInt(kLastTask, task); }
    std::string LanguageName() const { return Text(kLanguageName, kLanguageNameSize); }
    void SetLanguageName(std::string_view name) { SetText(kLanguageName, kLanguageNameSize, name); }
    std::int32_t ColumnWidth(int column) const { return Int(kColumnWidths + 4 * column); }
    void SetColumnWidth(int column, std::int32_t width) {
        SetInt(kColumnWidths + 4 * column, width);
    }
    std::string TempFolder() const { return Text(kTempFolder, kFolderSize); }

  private:
    Settings() = default;
    std::array<std::uint8_t, kSize> bytes_{};
};

// A folder text with a trailing backslash, as the temporary folder field keeps it.
std::string WithTrailingBackslash(std::string_view folder);

}  // namespace brenk
