/*
 * Walks the chunks of a RIFF WAVE file and turns its format and data headers into the facts a
 * caller sees. ExamineAudio opens the file, ReadWave collects the raw fields, and ReadInfoList
 * adds title and artist when either is wanted. The helpers share one file position through
 * WaveReader, so each relies on where the one before it stopped. File errors travel as a failed
 * status, while a file that is too short or of another format gives kOk with the wave flag unset.
 */
#include "record/audio_info.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

#include "core/source_files.h"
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

    // A short read is not an error here: the status stays Ok and only `complete` turns false, so
    // callers must test both.
    Status Read(void* buffer, uint32_t count, bool* complete, uint32_t* got_out = nullptr) {
        uint32_t got = 0;
        const Status status = SourceFileRead(handle_, buffer, count, &got);
        *complete = Ok(status) && got == count;
        if (got_out) *got_out = got;
        return status;
    }
    // The 64-bit offset goes to the file layer as two 32-bit halves, and the resulting position is
    // put together from the same two variables after the call.
    Status Seek(int method, int64_t offset, uint64_t* position = nullptr) {
        const auto v = static_cast<uint64_t>(offset);
        uint32_t high = static_cast<uint32_t>(v >> 32), low = static_cast<uint32_t>(v);
        const Status status = SourceFileSeek(handle_, method, &high, &low);
        if (Ok(status) && position) *position = uint64_t{high} << 32 | low;
        return status;
    }
    Status Tell(uint64_t* position) { return Seek(kSeekCurrent, 0, position); }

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
    Status status = Status::kOk;
    bool wave = false;
};

// Reads chunk headers, skipping each chunk by its size, until `id`; its size in *size.
Walk FindChunk(WaveReader& in, const char* id, uint32_t* size) {
    for (;;) {
        uint8_t header[8];
        bool complete = false;
        // Running out of file ends the search with an Ok status and wave false, meaning the chunk
        // is absent. Each pass consumes at least the 8 header bytes, so even chunks of size zero
        // cannot hold the loop in place.
        if (Status st = in.Read(header, sizeof header, &complete); Failed(st) || !complete)
            return {st};
        *size = Le32(header + 4);
        // On a match the position is at the first byte of the chunk's body; ReadWave depends on
        // this when it reads or notes the offset.
        if (std::memcmp(header, id, 4) == 0) return {Status::kOk, true};
        if (Status st = in.Seek(kSeekCurrent, *size); Failed(st)) return {st};
    }
}

Walk ReadWave(WaveReader& in, WaveFacts* f) {
    uint64_t end = 0;
    if (Status st = in.Seek(kSeekEnd, 0, &end); Failed(st)) return {st};
    if (Status st = in.Seek(kSeekStart, 0); Failed(st)) return {st};

    uint8_t riff[12];
    bool complete = false;
    if (Status st = in.Read(riff, sizeof riff, &complete); Failed(st) || !complete) return {st};
    if (std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0) return {};
    f->riff_size = Le32(riff + 4);

    uint32_t fmt_size = 0;
    if (Walk w = FindChunk(in, "fmt ", &fmt_size); !w.wave) return w;
    // A format chunk shorter than the PCM fields would be read into the next chunk.
    if (fmt_size < 16) return {};
    // The start is kept so that the walk can go on from the chunk's declared end. With a size of
    // 18, the 16 bytes read below leave 2 more to pass over.
    uint64_t fmt_start = 0;
    if (Status st = in.Tell(&fmt_start); Failed(st)) return {st};
    uint8_t fmt[16];
    if (Status st = in.Read(fmt, sizeof fmt, &complete); Failed(st) || !complete) return {st};
    if (Le16(fmt) != 1) return {};  // PCM only
    f->channels = Le16(fmt + 2);
    f->rate = Le32(fmt + 4);
    f->average_bytes = Le32(fmt + 8);
    f->bits = Le16(fmt + 14);
    if (Status st = in.Seek(kSeekStart, static_cast<int64_t>(fmt_start + fmt_size)); Failed(st))
        return {st};

    if (Walk w = FindChunk(in, "data", &f->data_size); !w.wave) return w;
    if (Status st = in.Tell(&f->data_offset); Failed(st)) return {st};
    // Offsets are reported in 32 bits.
    if (f->data_offset > std::numeric_limits<uint32_t>::max()) return {};
    return {Status::kOk, true};
}

// The INFO list right after the RIFF chunk: INAM and IART sub-chunks, read whole into
// texts cut to the caller's buffers; a short read or any other identifier ends it.
Status ReadInfoList(WaveReader& in, WaveFacts* f, bool want_title, bool want_artist) {
    // The RIFF size leaves out its own 8-byte header, so a size of 1036 puts the list at 1044. The
    // sum is made in 64 bits and cannot wrap.
    if (Status st = in.Seek(kSeekStart, int64_t{f->riff_size} + 8); Failed(st)) return st;
    uint8_t list[12];
    bool complete = false;
    if (Status st = in.Read(list, sizeof list, &complete); Failed(st) || !complete) return st;
    if (std::memcmp(list, "LIST", 4) != 0 || std::memcmp(list + 8, "INFO", 4) != 0)
        return Status::kOk;
    for (;;) {
        uint8_t header[8];
        if (Status st = in.Read(header, sizeof header, &complete); Failed(st) || !complete)
            return st;
        const uint32_t size = Le32(header + 4);
        std::string* text = nullptr;
        if (std::memcmp(header, "INAM", 4) == 0) {
            // An unwanted text leaves the pointer null, and the whole sub-chunk is then skipped by
            // the seek at the end of the loop.
            text = want_title ? &f->title : nullptr;
        } else if (std::memcmp(header, "IART", 4) == 0) {
            text = want_artist ? &f->artist : nullptr;
        } else {
            return Status::kOk;
        }
        uint32_t kept = 0;
        if (text) {
            char buf[RV_AUDIO_TEXT_BYTES];
            // The declared size is capped by the local buffer, so a huge one cannot overrun it;
            // one byte less is taken to leave the caller room for a terminator.
            const uint32_t want = std::min<uint32_t>(size, RV_AUDIO_TEXT_BYTES - 1);
            if (Status st = in.Read(buf, want, &complete, &kept); Failed(st)) return st;
            text->assign(buf, kept);
            // Cuts the text at its first zero byte, dropping the stored terminator and whatever
            // follows it. A repeated sub-chunk replaces the earlier text.
            text->resize(std::strlen(text->c_str()));
            // The file ended inside the text: keep what arrived, and the list ends.
            if (!complete) return Status::kOk;
        }
        // Passes over what was not read: with 100 of 300 bytes kept, it moves 200 further.
        if (Status st = in.Seek(kSeekCurrent, int64_t{size} - kept); Failed(st)) return st;
    }
}

uint32_t DurationMs(const WaveFacts& f) {
    // Sample widths are rounded up to whole bytes. At 44100 Hz, 2 channels and 16 bits this is
    // 176400 bytes a second, so 352800 bytes last 2000 ms. A zero in any field gives a duration of
    // 0 instead of a division by zero.
    const uint64_t per_second = uint64_t{f.rate} * f.channels * ((f.bits + 7) / 8);
    return per_second == 0 ? 0u : static_cast<uint32_t>(uint64_t{f.data_size} * 1000 / per_second);
}

}  // namespace

// `out` is written only once all reading has succeeded, so a file error leaves it as it was. For a
// file that is not PCM WAVE only the kind is set.
Status ExamineAudio(const char* path, bool want_title, bool want_artist, AudioFacts* out) {
    ScopedSourceFile file;
    if (Status st = file.open(path, kFileModeRead); Failed(st)) return st;
    WaveReader in(file.handle());
    WaveFacts f;
    const Walk w = ReadWave(in, &f);
    if (Failed(w.status)) return w.status;
    if (!w.wave) {
        out->kind = -1;
        return Status::kOk;
    }
    if (want_title || want_artist) {
        if (Status st = ReadInfoList(in, &f, want_title, want_artist); Failed(st)) return st;
    }
    out->kind = 2;
    // A rate outside the table gives -1, which the ratio lookup turns into 1 / 1; the sector count
    // then reflects the unconverted size.
    out->format_index = AudioFormatIndex(f.rate, f.bits, f.channels);
    const AudioRatio ratio = AudioConversionRatio(out->format_index);
    out->bits = static_cast<int>(f.bits);
    out->rate = ClampToInt(f.rate);
    out->channels = static_cast<int>(f.channels);
    out->bit_rate = ClampToInt(uint64_t{f.average_bytes} * 8);
    out->cd_sectors = ClampToInt(CdAudioSectors(f.data_size, ratio));
    out->duration = ClampToInt(DurationMs(f));
    out->data_offset = f.data_offset;
    out->title = std::move(f.title);
    out->artist = std::move(f.artist);
    out->complete = true;
    return Status::kOk;
}

}  // namespace rv
