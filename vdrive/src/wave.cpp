#include "wave.h"

#include "vdrive/media.h"

namespace vdrive {
namespace {

uint32_t le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t le16(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}

}  // namespace

WaveData read_wave_header(std::ifstream& in, const std::string& name) {
    in.seekg(0, std::ios::end);
    const uint64_t size = uint64_t(in.tellg());
    in.seekg(0);
    uint8_t riff[12];
    if (size < 12 || !in.read(reinterpret_cast<char*>(riff), 12) ||
        std::string(riff, riff + 4) != "RIFF" || std::string(riff + 8, riff + 12) != "WAVE")
        throw Error(name + ": not a RIFF WAVE file");
    bool have_format = false;
    uint64_t at = 12;
    while (at + 8 <= size) {
        uint8_t h[8];
        in.seekg(std::streamoff(at));
        if (!in.read(reinterpret_cast<char*>(h), 8)) break;
        const std::string id(h, h + 4);
        const uint64_t len = le32(h + 4);
        const uint64_t body = at + 8;
        if (id == "data") {
            if (!have_format) throw Error(name + ": data before the format chunk");
            // A writer that did not know the final length leaves it too large: cut at the end.
            return {body, std::min(len, size - body)};
        }
        if (len > size - body) throw Error(name + ": chunk beyond the end of the file");
        if (id == "fmt ") {
            uint8_t f[16];
            if (len < 16 || !in.read(reinterpret_cast<char*>(f), 16))
                throw Error(name + ": short format chunk");
            uint16_t tag = le16(f);
            if (tag == 0xFFFE && len >= 40) {  // WAVE_FORMAT_EXTENSIBLE: its sub-format tag
                uint8_t ext[24];
                if (!in.read(reinterpret_cast<char*>(ext), 24)) throw Error(name + ": short chunk");
                tag = le16(ext + 8);
            }
            if (tag != 1 || le16(f + 2) != 2 || le32(f + 4) != 44100 || le16(f + 14) != 16)
                throw Error(name + ": audio tracks need PCM, 44.1 kHz, 16-bit stereo");
            have_format = true;
        }
        at = body + len + (len & 1);  // chunks are padded to an even length
    }
    throw Error(name + ": no data chunk");
}

}  // namespace vdrive
