// The compressed data stream. Fixed buffers keep the memory use independent of the data
// size.
#include "record/comp_stream.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>
#include <vector>

#include "record/aes128.h"

namespace {

constexpr uint32_t kInputBytes = RV_COMP_MAX_WRITE;
constexpr uint32_t kDeflateOutputBytes = 48000;
constexpr uint32_t kInflateOutputBytes = 0x8000;
// A multiple of kBlock, so a full staging buffer encrypts without padding; only the final piece
// can need any.
constexpr uint32_t kStagingBytes = 0x8000;
constexpr uint32_t kBlock = 16;

}  // namespace

// The state of one stream, which runs in a single direction for its whole life. Compressing goes
// from input through deflate to output and, when encrypting, through staging; decompressing
// decrypts inside input and inflates into output.
struct CompStream {
    int flags = 0;
    uint8_t key[RV_COMP_KEY_BYTES] = {};
    CompReadFunction read = nullptr;
    CompWriteFunction write = nullptr;
    void* context = nullptr;
    z_stream z{};
    bool compressing = false;
    // True only while zlib holds state that must be ended, so that the destructor neither ends a
    // failed set-up nor repeats what CloseCompStream has done.
    bool z_ready = false;
    bool inflate_ended = false;  // the end of the compressed data was reached
    rv::Aes128Schedule schedule;
    std::vector<uint8_t> input;
    std::vector<uint8_t> output;
    std::vector<uint8_t> staging;
    // Bytes waiting in staging; below kStagingBytes whenever Emit returns, so there is always room
    // for more.
    uint32_t staged = 0;

    ~CompStream() {
        if (z_ready) compressing ? deflateEnd(&z) : inflateEnd(&z);
    }

    bool encrypting() const { return (flags & RV_COMP_ENCRYPT) != 0; }
    bool decrypting() const { return (flags & RV_COMP_DECRYPT) != 0; }

    // Encrypts in place, so the caller's buffer no longer holds the compressed bytes afterwards.
    // `count` must be a multiple of 16. Each block is encrypted independently of its neighbours,
    // which lets the reading side cut the data at any block boundary.
    rv::Status EncryptAndWrite(uint8_t* data, uint32_t count) {
        for (uint32_t i = 0; i < count; i += kBlock) rv::Aes128Encrypt(schedule, data + i);
        return rv::StatusOf(write(context, data, count));
    }

    // Hands produced compressed bytes on: straight to the write function, or through the
    // staging buffer, whose every full 0x8000 bytes go out encrypted.
    rv::Status Emit(const uint8_t* data, uint32_t count) {
        if (count == 0) return rv::Status::kOk;
        if (!encrypting()) return rv::StatusOf(write(context, data, count));
        while (count > 0) {
            // With 30000 bytes staged and 5000 arriving, the first round takes 2768 and sends the
            // full buffer; the second leaves 2232 staged.
            const uint32_t take = std::min(count, kStagingBytes - staged);
            std::memcpy(staging.data() + staged, data, take);
            staged += take;
            data += take;
            count -= take;
            if (staged == kStagingBytes) {
                staged = 0;
                if (const rv::Status r = EncryptAndWrite(staging.data(), kStagingBytes);
                    rv::Failed(r))
                    return r;
            }
        }
        return rv::Status::kOk;
    }

    rv::Status Compress(uint32_t count) {
        z.next_in = input.data();
        z.avail_in = count;
        // Output space left over after the input is used up shows that deflate has nothing more to
        // hand out for now. It may still hold data internally, which comes out in later calls or
        // in FinishCompressing.
        do {
            z.next_out = output.data();
            z.avail_out = kDeflateOutputBytes;
            // Z_BUF_ERROR is not a failure here: it occurs when the previous round used all input
            // and exactly filled the output, and then Emit receives zero bytes.
            if (deflate(&z, Z_NO_FLUSH) == Z_STREAM_ERROR) return rv::kCompDeflateFailed;
            if (const rv::Status r = Emit(output.data(), kDeflateOutputBytes - z.avail_out);
                rv::Failed(r))
                return r;
        } while (z.avail_in > 0 || z.avail_out == 0);
        return rv::Status::kOk;
    }

    rv::Status Decompress(uint32_t count) {
        if (decrypting()) {
            // Decrypts whole blocks in place; WriteCompStream has already refused a count that is
            // not a multiple of 16.
            for (uint32_t i = 0; i < count; i += kBlock) rv::Aes128Decrypt(schedule, &input[i]);
        }
        // What follows the end of the compressed data (padding of the last cipher block)
        // is not compressed data.
        if (inflate_ended) return rv::Status::kOk;
        z.next_in = input.data();
        z.avail_in = count;
        // A full output buffer calls for another round even without input left, because inflate
        // may still hold decoded bytes.
        do {
            z.next_out = output.data();
            z.avail_out = kInflateOutputBytes;
            const int ret = inflate(&z, Z_NO_FLUSH);
            const uint32_t produced = kInflateOutputBytes - z.avail_out;
            if (ret == Z_STREAM_END) {
                inflate_ended = true;
            } else if (ret == Z_BUF_ERROR && produced == 0) {
                break;  // no progress possible: input used up
            } else if (ret != Z_OK && ret != Z_BUF_ERROR) {
                return rv::kCompInflateFailed;
            }
            // Runs after Z_STREAM_END as well, since the call that finds the end can also deliver
            // the last bytes.
            if (produced > 0) {
                const rv::Status r = rv::StatusOf(write(context, output.data(), produced));
                if (rv::Failed(r)) return r;
            }
        } while (!inflate_ended && (z.avail_in > 0 || z.avail_out == 0));
        return rv::Status::kOk;
    }

    // Drains what deflate still holds, then the staging buffer. Z_OK means the output filled up
    // before the end, so the loop supplies an empty buffer until Z_STREAM_END.
    rv::Status FinishCompressing() {
        int ret = Z_OK;
        do {
            z.next_out = output.data();
            z.avail_out = kDeflateOutputBytes;
            ret = deflate(&z, Z_FINISH);
            if (ret != Z_OK && ret != Z_STREAM_END) return rv::kCompDeflateFailed;
            if (const rv::Status r = Emit(output.data(), kDeflateOutputBytes - z.avail_out);
                rv::Failed(r))
                return r;
        } while (ret != Z_STREAM_END);
        if (encrypting() && staged > 0) {
            // The last block is padded with zeros; inflate stops at the end of the
            // compressed data and never reads the padding.
            const uint32_t padded = (staged + kBlock - 1) / kBlock * kBlock;
            // Rounds up to whole blocks: 100 staged bytes become 112, with 12 zeros added.
            std::memset(staging.data() + staged, 0, padded - staged);
            staged = 0;
            return EncryptAndWrite(staging.data(), padded);
        }
        return rv::Status::kOk;
    }
};

namespace rv {

namespace {

bool ValidFlags(int flags) {
    constexpr int kAll = RV_COMP_COMPRESS | RV_COMP_DECOMPRESS | RV_COMP_ENCRYPT | RV_COMP_DECRYPT;
    if ((flags & ~kAll) != 0) return false;
    const bool compress = (flags & RV_COMP_COMPRESS) != 0;
    const bool decompress = (flags & RV_COMP_DECOMPRESS) != 0;
    // Equal values mean both directions or neither; exactly one is required. The cipher flags
    // below must then match it, encrypting with compression and decrypting with decompression.
    if (compress == decompress) return false;
    if ((flags & RV_COMP_ENCRYPT) && !compress) return false;
    if ((flags & RV_COMP_DECRYPT) && !decompress) return false;
    return true;
}

}  // namespace

// Checks the arguments, allocates the buffers for the chosen direction and sets up zlib. `*stream`
// is written only on success; until then the unique_ptr frees everything on each failing return.
Status OpenCompStream(CompStream** stream, int flags, const void* key, int key_length,
                      CompReadFunction read, CompWriteFunction write, void* context) {
    if (stream == nullptr || read == nullptr || write == nullptr || !ValidFlags(flags))
        return kCompBadArguments;
    const bool cipher = (flags & (RV_COMP_ENCRYPT | RV_COMP_DECRYPT)) != 0;
    if (key_length < 0 || key_length > RV_COMP_KEY_BYTES || (key_length > 0 && key == nullptr))
        return kCompBadArguments;
    if (cipher && key_length == 0) return kCompBadArguments;
    try {
        auto s = std::make_unique<CompStream>();
        s->flags = flags;
        // A key shorter than RV_COMP_KEY_BYTES leaves the remaining bytes at zero. A key given
        // without a cipher flag is accepted but not used.
        if (key_length > 0) std::memcpy(s->key, key, static_cast<size_t>(key_length));
        s->read = read;
        s->write = write;
        s->context = context;
        s->compressing = (flags & RV_COMP_COMPRESS) != 0;
        s->input.resize(kInputBytes);
        s->output.resize(s->compressing ? kDeflateOutputBytes : kInflateOutputBytes);
        if (s->encrypting()) s->staging.resize(kStagingBytes);
        const int ret = s->compressing ? deflateInit(&s->z, 9) : inflateInit(&s->z);
        // A failed inflate set-up returns this code too; kCompInflateFailed is kept for bad or
        // truncated data.
        if (ret != Z_OK) return kCompDeflateFailed;
        s->z_ready = true;
        if (cipher) s->schedule = Aes128ExpandKey(s->key);
        *stream = s.release();
        return Status::kOk;
    } catch (const std::exception&) {
        // No memory for the buffers fails as zlib's set-up does.
        return kCompDeflateFailed;
    }
}

// Pulls exactly `count` bytes through the read function, which reports only a status and no
// length, so on success it must have filled the whole request. A count of zero returns without
// calling it.
Status WriteCompStream(CompStream* stream, uint32_t count) {
    if (stream == nullptr || count > kInputBytes) return kCompBadArguments;
    if (stream->decrypting() && count % kBlock != 0) return kCompBadArguments;
    if (count == 0) return Status::kOk;
    if (const Status r = StatusOf(stream->read(stream->context, stream->input.data(), count));
        Failed(r))
        return r;
    return stream->compressing ? stream->Compress(count) : stream->Decompress(count);
}

Status CloseCompStream(CompStream* stream) {
    if (stream == nullptr) return kCompBadArguments;
    // Ownership is taken here, so the stream is freed whatever the result, and the caller must not
    // use the pointer again even after an error.
    std::unique_ptr<CompStream> owned(stream);
    Status result = Status::kOk;
    if (owned->compressing) {
        result = owned->FinishCompressing();
        // After a failed write deflateEnd can report an error as well, because the stream was cut
        // short; the Ok test keeps the first failure as the result.
        if (deflateEnd(&owned->z) != Z_OK && Ok(result)) result = kCompDeflateFailed;
    } else {
        // Data that stopped before the end of the compressed stream is an error, not a
        // shorter success.
        if ((inflateEnd(&owned->z) != Z_OK || !owned->inflate_ended) && Ok(result))
            result = kCompInflateFailed;
    }
    // zlib's state has just been ended, so the destructor, which runs on return, must not end it
    // again.
    owned->z_ready = false;
    return result;
}

}  // namespace rv
