// The settings block as stored in the registry (any size, any bytes): read as the program
// reads it at start, every text field taken out, the language chosen from it, and the
// block stored again, which must read back the same.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "languages.h"
#include "settings.h"

namespace {

void Examine(const uint8_t* data, size_t size) {
    using brenk::Settings;
    bool used = false;
    Settings s = Settings::FromStored(data, size, "C:\\TEMP", &used);
    // Only a block of the exact size can be taken; other sizes give the defaults.
    if (used && size != Settings::kSize) std::abort();
    const std::string texts[] = {
        s.LanguageName(),
        s.TempFolder(),
        s.Text(Settings::kDataAddFolder, Settings::kFolderSize),
        s.Text(Settings::kAudioAddFolder, Settings::kFolderSize),
        s.Text(Settings::kPhotoAddFolder, Settings::kFolderSize),
        s.Text(Settings::kAlbumHistory, Settings::kHistorySize),
        s.Text(Settings::kPhotoHistory, Settings::kHistorySize),
    };
    // A text never runs past its field (a stored one may fill it without a terminator).
    if (texts[0].size() > Settings::kLanguageNameSize) std::abort();
    for (int column = 0; column < 3; ++column) (void)s.ColumnWidth(column);
    (void)s.LastTask();
    (void)s.TransportAlternative();

    brenk::LanguageTable table;
    table.Offer("Deutsch", "Brenk_G.dll", 1);
    table.Offer(
        "Fran\xE7"
        "ais",
        "Brenk_F.dll", 2);
    std::string setting = texts[0];
    const size_t chosen = brenk::ChooseLanguage(table, &setting, 0x0409);
    if (chosen >= table.size()) std::abort();
    s.SetLanguageName(setting);

    // Stored and read again: the same block.
    bool again = false;
    Settings back = Settings::FromStored(s.data(), s.size(), "C:\\TEMP", &again);
    if (!again || std::memcmp(back.data(), s.data(), s.size()) != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The stored bytes as they are, and made into a block the program takes: the input
    // fills the fields (cut or padded to the block's size) and the magic is put in place.
    Examine(data, size);
    std::vector<uint8_t> block(brenk::Settings::kSize, 0);
    std::memcpy(block.data(), data, std::min(size, block.size()));
    const int32_t magic = brenk::Settings::kMagic;
    for (int i = 0; i < 4; ++i)
        block[brenk::Settings::kMagicOffset + size_t(i)] = uint8_t(uint32_t(magic) >> (8 * i));
    Examine(block.data(), block.size());
    return 0;
}
