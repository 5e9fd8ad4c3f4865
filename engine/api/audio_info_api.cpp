// RvAudioInfo: the facts of a RIFF WAVE file's headers behind the engine interface.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "api/engine_tables.h"
#include "api/export.h"
#include "record/audio_info.h"
#include "rvkit.h"

using namespace rv;

namespace {

// Cuts the text to RV_AUDIO_TEXT_BYTES - 1 bytes, so that the terminator always fits; out must
// therefore have room for RV_AUDIO_TEXT_BYTES. A shorter text leaves the bytes after its
// terminator as they were.
void CopyText(char* out, const std::string& text) {
    const size_t n = std::min<size_t>(text.size(), RV_AUDIO_TEXT_BYTES - 1);
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

}  // namespace

extern "C" int RvAudioInfo(const char* path, int* kind, int* format_index, int* bits, int* rate,
                           int* channels, int* bit_rate, int* cd_sectors, int* duration_ms,
                           char* title, char* artist, uint32_t* data_offset) {
    // Declared outside both lambdas, because the first one fills it and the second one prints from
    // it, even when the caller passed no pointer for a fact.
    AudioFacts r;
    return api::Traced(
        [&] {
            if (!EngineStarted()) return Status::kSequenceError;
            if (path == nullptr) return Status::kParameterError;
            // The title and the artist are asked for only when the caller gave a buffer for them.
            const Status status = ExamineAudio(path, title != nullptr, artist != nullptr, &r);
            if (Failed(status)) return status;
            // The kind is handed out after every successful examination. The other outputs need
            // r.complete and otherwise keep what the caller had in them, so a caller should set
            // them beforehand.
            if (kind) *kind = r.kind;
            if (r.complete) {
                if (format_index) *format_index = r.format_index;
                if (bits) *bits = r.bits;
                if (rate) *rate = r.rate;
                if (channels) *channels = r.channels;
                if (bit_rate) *bit_rate = r.bit_rate;
                if (cd_sectors) *cd_sectors = r.cd_sectors;
                if (duration_ms) *duration_ms = r.duration;
                if (title) CopyText(title, r.title);
                if (artist) CopyText(artist, r.artist);
                if (data_offset) *data_offset = static_cast<uint32_t>(r.data_offset);
            }
            return Status::kOk;
        },
        [&](TraceCall& t, int status) {
            const bool ok = Ok(StatusOf(status));
            // Follows the same rule as the outputs: the kind needs only success, the rest also a
            // complete result.
            const bool shown = ok && r.complete;
            // The arguments do not follow the parameter order: the data offset's value comes
            // before the title and artist, and the closing %X shows the low 32 bits of the
            // data_offset pointer itself.
            return t.exit(
                status,
                "RvAudioInfo ( %s, *%d, *%d, *%d, *%d, *%d, *%d, *%d, *%d, *%d, %s, %s, %X ) \r\n",
                path ? path : "(NULL)", kind && ok ? r.kind : 0,
                format_index && shown ? r.format_index : 0, bits && shown ? r.bits : 0,
                rate && shown ? r.rate : 0, channels && shown ? r.channels : 0,
                bit_rate && shown ? r.bit_rate : 0, cd_sectors && shown ? r.cd_sectors : 0,
                duration_ms && shown ? r.duration : 0,
                data_offset && shown ? static_cast<int>(r.data_offset) : 0,
                !title  ? "(NULL)"
                : shown ? r.title.c_str()
                        : "",
                !artist ? "(NULL)"
                : shown ? r.artist.c_str()
                        : "",
                static_cast<unsigned>(reinterpret_cast<uintptr_t>(data_offset)));
        });
}
