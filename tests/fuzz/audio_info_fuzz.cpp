// RvAudioInfo over any file: the WAVE headers read as the audio pages read them, with
// and without the text outputs.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    rv::fuzz::StartEngineOnce();
    const std::string path = rv::fuzz::WriteScratchFile("input.wav", data, size);
    int kind = -9, format = 0, bits = 0, rate = 0, channels = 0, bit_rate = 0, sectors = 0,
        duration = 0;
    uint32_t offset = 0;
    char title[RV_AUDIO_TEXT_BYTES + 1], artist[RV_AUDIO_TEXT_BYTES + 1];
    std::memset(title, '\x55', sizeof title);
    std::memset(artist, '\x55', sizeof artist);
    const int status = RvAudioInfo(path.c_str(), &kind, &format, &bits, &rate, &channels, &bit_rate,
                                   &sectors, &duration, title, artist, &offset);
    if (status == 0) {
        if (kind != 2 && kind != -1) std::abort();
        // The texts stay inside their RV_AUDIO_TEXT_BYTES and are terminated.
        if (title[RV_AUDIO_TEXT_BYTES] != '\x55' || artist[RV_AUDIO_TEXT_BYTES] != '\x55')
            std::abort();
        // Written texts are terminated inside their bytes.
        if (title[0] != '\x55' && std::memchr(title, 0, RV_AUDIO_TEXT_BYTES) == nullptr)
            std::abort();
        if (artist[0] != '\x55' && std::memchr(artist, 0, RV_AUDIO_TEXT_BYTES) == nullptr)
            std::abort();
        if (kind == 2 && offset > size) std::abort();
    }
    RvAudioInfo(path.c_str(), &kind, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                nullptr, nullptr, nullptr);
    return 0;
}
