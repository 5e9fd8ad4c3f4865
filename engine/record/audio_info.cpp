// RvAudioInfo: the facts of a RIFF WAVE file's headers. Everything read is hostile
// input: sizes only move the file position, and every read is checked for length.
#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <string>

#include "core/engine_state.h"
#include "core/source_files.h"
#include "core/trace.h"
#include "platform/bytes.h"
#include "record/audio_format.h"
#include "rvkit.h"

namespace rv {

namespace {

int ClampToInt(uint64_t v) {
    constexpr auto kMax = static_cast<uint64_t>(std::numeric_limits<int>::max());
    return static_cast<int>(v > kMax ? kMax : v);
}

// Reads and positions an engine file; `complete` tells a full read from a short one.
class WaveReader {
  public:
    explicit WaveReader(int handle) : handle_(handle) {}

    int Read(void* buffer, uint32_t count, bool* complete, uint32_t* got_out = nullptr) {
        uint32_t got = 0;
        const int status = Code(SourceFileRead(handle_, buffer, count, &got));
        *complete = status == 0 && got == count;
        if (got_out) *got_out = got;
        return status;
    }
    int Seek(int method, int64_t offset, uint64_t* position = nullptr) {
        const auto v = static_cast<uint64_t>(offset);
        uint32_t high = static_cast<uint32_t>(v >> 32), low = static_cast<uint32_t>(v);
        const int status = Code(SourceFileSeek(handle_, method, &high, &low));
        if (status == 0 && position) *position = uint64_t{high} << 32 | low;
        return status;
    }
    int Tell(uint64_t* position) { return Seek(kSeekCurrent, 0, position); }

  private:
    int handle_;
};

struct WaveFacts {
    uint32_t riff_size = 0;
    uint32_t channels = 0, rate = 0, average_bytes = 0, bits = 0;
    uint32_t data_size = 0;
    uint64_t data_offset = 0;
    std::string title, artist;
};

// Outcome of a walk: a file status, and whether the file is PCM WAVE.
struct Walk {
    int status = 0;
    bool wave = false;
};

// Reads chunk headers, skipping each chunk by its size, until `id`; its size in *size.
Walk FindChunk(WaveReader& in, const char* id, uint32_t* size) {
    for (;;) {
        uint8_t header[8];
        bool complete = false;
        if (int st = in.Read(header, sizeof header, &complete); st != 0 || !complete) return {st};
        *size = Le32(header + 4);
        if (std::memcmp(header, id, 4) == 0) return {0, true};
        if (int st = in.Seek(kSeekCurrent, *size); st != 0) return {st};
    }
}

Walk ReadWave(WaveReader& in, WaveFacts* f) {
    uint64_t end = 0;
    if (int st = in.Seek(kSeekEnd, 0, &end); st != 0) return {st};
    if (int st = in.Seek(kSeekStart, 0); st != 0) return {st};

    uint8_t riff[12];
    bool complete = false;
    if (int st = in.Read(riff, sizeof riff, &complete); st != 0 || !complete) return {st};
    if (std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0) return {};
    f->riff_size = Le32(riff + 4);

    uint32_t fmt_size = 0;
    if (Walk w = FindChunk(in, "fmt ", &fmt_size); !w.wave) return w;
    // A format chunk shorter than the PCM fields would be read into the next chunk.
    if (fmt_size < 16) return {};
    uint64_t fmt_start = 0;
    if (int st = in.Tell(&fmt_start); st != 0) return {st};
    uint8_t fmt[16];
    if (int st = in.Read(fmt, sizeof fmt, &complete); st != 0 || !complete) return {st};
    if (Le16(fmt) != 1) return {};  // PCM only
    f->channels = Le16(fmt + 2);
    f->rate = Le32(fmt + 4);
    f->average_bytes = Le32(fmt + 8);
    f->bits = Le16(fmt + 14);
    if (int st = in.Seek(kSeekStart, static_cast<int64_t>(fmt_start + fmt_size)); st != 0) {
        return {st};
    }

    if (Walk w = FindChunk(in, "data", &f->data_size); !w.wave) return w;
    if (int st = in.Tell(&f->data_offset); st != 0) return {st};
    // Offsets are reported in 32 bits.
    if (f->data_offset > std::numeric_limits<uint32_t>::max()) return {};
    return {0, true};
}

// The INFO list right after the RIFF chunk: INAM and IART sub-chunks, read whole into
// texts cut to the caller's buffers; a short read or any other identifier ends it.
int ReadInfoList(WaveReader& in, WaveFacts* f, bool want_title, bool want_artist) {
    if (int st = in.Seek(kSeekStart, int64_t{f->riff_size} + 8); st != 0) return st;
    uint8_t list[12];
    bool complete = false;
    if (int st = in.Read(list, sizeof list, &complete); st != 0 || !complete) return st;
    if (std::memcmp(list, "LIST", 4) != 0 || std::memcmp(list + 8, "INFO", 4) != 0) return 0;
    for (;;) {
        uint8_t header[8];
        if (int st = in.Read(header, sizeof header, &complete); st != 0 || !complete) return st;
        const uint32_t size = Le32(header + 4);
        std::string* text = nullptr;
        if (std::memcmp(header, "INAM", 4) == 0) {
            text = want_title ? &f->title : nullptr;
        } else if (std::memcmp(header, "IART", 4) == 0) {
            text = want_artist ? &f->artist : nullptr;
        } else {
            return 0;
        }
        uint32_t kept = 0;
        if (text) {
            char buf[RV_AUDIO_TEXT_BYTES];
            const uint32_t want = std::min<uint32_t>(size, RV_AUDIO_TEXT_BYTES - 1);
            if (int st = in.Read(buf, want, &complete, &kept); st != 0) return st;
            text->assign(buf, kept);
            text->resize(std::strlen(text->c_str()));
            // The file ended inside the text: keep what arrived, and the list ends.
            if (!complete) return 0;
        }
        if (int st = in.Seek(kSeekCurrent, int64_t{size} - kept); st != 0) return st;
    }
}

uint32_t DurationMs(const WaveFacts& f) {
    const uint64_t per_second = uint64_t{f.rate} * f.channels * ((f.bits + 7) / 8);
    return per_second == 0 ? 0u : static_cast<uint32_t>(uint64_t{f.data_size} * 1000 / per_second);
}

void CopyText(char* out, const std::string& text) {
    const size_t n = std::min<size_t>(text.size(), RV_AUDIO_TEXT_BYTES - 1);
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

// The results as the trace shows them and the caller receives them.
struct AudioResult {
    int kind = 0, format_index = 0, bits = 0, rate = 0, channels = 0, bit_rate = 0;
    int cd_sectors = 0, duration = 0;
    bool complete = false;  // every output is written, not only the kind
    WaveFacts facts;
};

int Examine(const char* path, bool want_title, bool want_artist, AudioResult* out) {
    ScopedSourceFile file;
    if (int st = Code(file.open(path, kFileModeRead)); st != 0) return st;
    WaveReader in(file.handle());
    WaveFacts& f = out->facts;
    const Walk w = ReadWave(in, &f);
    if (w.status != 0) return w.status;
    if (!w.wave) {
        out->kind = -1;
        return 0;
    }
    if (want_title || want_artist) {
        if (int st = ReadInfoList(in, &f, want_title, want_artist); st != 0) return st;
    }
    out->kind = 2;
    out->format_index = AudioFormatIndex(f.rate, f.bits, f.channels);
    const AudioRatio ratio = AudioConversionRatio(out->format_index);
    out->bits = static_cast<int>(f.bits);
    out->rate = ClampToInt(f.rate);
    out->channels = static_cast<int>(f.channels);
    out->bit_rate = ClampToInt(uint64_t{f.average_bytes} * 8);
    out->cd_sectors = ClampToInt(CdAudioSectors(f.data_size, ratio));
    out->duration = ClampToInt(DurationMs(f));
    out->complete = true;
    return 0;
}

}  // namespace

}  // namespace rv

extern "C" int RvAudioInfo(const char* path, int* kind, int* format_index, int* bits, int* rate,
                           int* channels, int* bit_rate, int* cd_sectors, int* duration_ms,
                           char* title, char* artist, uint32_t* data_offset) {
    rv::TraceCall trace;
    rv::AudioResult r;
    int status = 0;
    if (!rv::EngineStarted()) {
        status = RV_SEQUENCE_ERROR;
    } else if (path == nullptr) {
        status = RV_PARAMETER_ERROR;
    } else {
        try {
            status = rv::Examine(path, title != nullptr, artist != nullptr, &r);
        } catch (const std::bad_alloc&) {
            status = RV_NO_MEMORY;
        }
    }
    if (status == 0) {
        if (kind) *kind = r.kind;
        if (r.complete) {
            if (format_index) *format_index = r.format_index;
            if (bits) *bits = r.bits;
            if (rate) *rate = r.rate;
            if (channels) *channels = r.channels;
            if (bit_rate) *bit_rate = r.bit_rate;
            if (cd_sectors) *cd_sectors = r.cd_sectors;
            if (duration_ms) *duration_ms = r.duration;
            if (title) rv::CopyText(title, r.facts.title);
            if (artist) rv::CopyText(artist, r.facts.artist);
            if (data_offset) *data_offset = static_cast<uint32_t>(r.facts.data_offset);
        }
    }
    const bool shown = status == 0 && r.complete;
    return trace.exit(status,
                      "RvAudioInfo ( %s, *%d, *%d, *%d, *%d, *%d, *%d, *%d, *%d, *%d, %s, %s, %X "
                      ") \r\n",
                      path ? path : "(NULL)", kind && status == 0 ? r.kind : 0,
                      format_index && shown ? r.format_index : 0, bits && shown ? r.bits : 0,
                      rate && shown ? r.rate : 0, channels && shown ? r.channels : 0,
                      bit_rate && shown ? r.bit_rate : 0, cd_sectors && shown ? r.cd_sectors : 0,
                      duration_ms && shown ? r.duration : 0,
                      data_offset && shown ? static_cast<int>(r.facts.data_offset) : 0,
                      !title  ? "(NULL)"
                      : shown ? r.facts.title.c_str()
                              : "",
                      !artist ? "(NULL)"
                      : shown ? r.facts.artist.c_str()
                              : "",
                      static_cast<unsigned>(reinterpret_cast<uintptr_t>(data_offset)));
}
