// The compressed data stream: zlib between a caller's read and write functions, with
// AES-128 on the compressed bytes when asked. Fixed buffers keep the memory use
// independent of the data size.
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>
#include <vector>

#include "record/aes128.h"
#include "rvkit.h"

namespace {

constexpr uint32_t kInputBytes = RV_COMP_MAX_WRITE;
constexpr uint32_t kDeflateOutputBytes = 48000;
constexpr uint32_t kInflateOutputBytes = 0x8000;
constexpr uint32_t kStagingBytes = 0x8000;
constexpr uint32_t kBlock = 16;

constexpr int kBadArguments = -1;
constexpr int kDeflateFailed = -2;
constexpr int kInflateFailed = -3;

}  // namespace

struct CompStream {
    int flags = 0;
    uint8_t key[RV_COMP_KEY_BYTES] = {};
    CompReadFunction read = nullptr;
    CompWriteFunction write = nullptr;
    void* context = nullptr;
    z_stream z{};
    bool compressing = false;
    bool z_ready = false;
    bool inflate_ended = false;  // the end of the compressed data was reached
    rv::Aes128Schedule schedule;
    std::vector<uint8_t> input;
    std::vector<uint8_t> output;
    std::vector<uint8_t> staging;
    uint32_t staged = 0;

    ~CompStream() {
        if (z_ready) compressing ? deflateEnd(&z) : inflateEnd(&z);
    }

    bool encrypting() const { return (flags & RV_COMP_ENCRYPT) != 0; }
    bool decrypting() const { return (flags & RV_COMP_DECRYPT) != 0; }

    int EncryptAndWrite(uint8_t* data, uint32_t count) {
        for (uint32_t i = 0; i < count; i += kBlock) rv::Aes128Encrypt(schedule, data + i);
        return write(context, data, count);
    }

    // Hands produced compressed bytes on: straight to the write function, or through the
    // staging buffer, whose every full 0x8000 bytes go out encrypted.
    int Emit(const uint8_t* data, uint32_t count) {
        if (count == 0) return 0;
        if (!encrypting()) return write(context, data, count);
        while (count > 0) {
            const uint32_t take = std::min(count, kStagingBytes - staged);
            std::memcpy(staging.data() + staged, data, take);
            staged += take;
            data += take;
            count -= take;
            if (staged == kStagingBytes) {
                staged = 0;
                if (int r = EncryptAndWrite(staging.data(), kStagingBytes); r != 0) return r;
            }
        }
        return 0;
    }

    int Compress(uint32_t count) {
        z.next_in = input.data();
        z.avail_in = count;
        do {
            z.next_out = output.data();
            z.avail_out = kDeflateOutputBytes;
            if (deflate(&z, Z_NO_FLUSH) == Z_STREAM_ERROR) return kDeflateFailed;
            if (int r = Emit(output.data(), kDeflateOutputBytes - z.avail_out); r != 0) return r;
        } while (z.avail_in > 0 || z.avail_out == 0);
        return 0;
    }

    int Decompress(uint32_t count) {
        if (decrypting()) {
            for (uint32_t i = 0; i < count; i += kBlock) rv::Aes128Decrypt(schedule, &input[i]);
        }
        // What follows the end of the compressed data (padding of the last cipher block)
        // is not compressed data.
        if (inflate_ended) return 0;
        z.next_in = input.data();
        z.avail_in = count;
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
                return kInflateFailed;
            }
            if (produced > 0) {
                if (int r = write(context, output.data(), produced); r != 0) return r;
            }
        } while (!inflate_ended && (z.avail_in > 0 || z.avail_out == 0));
        return 0;
    }

    int FinishCompressing() {
        int ret = Z_OK;
        do {
            z.next_out = output.data();
            z.avail_out = kDeflateOutputBytes;
            ret = deflate(&z, Z_FINISH);
            if (ret != Z_OK && ret != Z_STREAM_END) return kDeflateFailed;
            if (int r = Emit(output.data(), kDeflateOutputBytes - z.avail_out); r != 0) return r;
        } while (ret != Z_STREAM_END);
        if (encrypting() && staged > 0) {
            // The last block is padded with zeros; inflate stops at the end of the
            // compressed data and never reads the padding.
            const uint32_t padded = (staged + kBlock - 1) / kBlock * kBlock;
            std::memset(staging.data() + staged, 0, padded - staged);
            staged = 0;
            return EncryptAndWrite(staging.data(), padded);
        }
        return 0;
    }
};

namespace {

bool ValidFlags(int flags) {
    constexpr int kAll = RV_COMP_COMPRESS | RV_COMP_DECOMPRESS | RV_COMP_ENCRYPT | RV_COMP_DECRYPT;
    if ((flags & ~kAll) != 0) return false;
    const bool compress = (flags & RV_COMP_COMPRESS) != 0;
    const bool decompress = (flags & RV_COMP_DECOMPRESS) != 0;
    if (compress == decompress) return false;
    if ((flags & RV_COMP_ENCRYPT) && !compress) return false;
    if ((flags & RV_COMP_DECRYPT) && !decompress) return false;
    return true;
}

}  // namespace

extern "C" int CompStreamOpen(CompStream** stream, int flags, const void* key, int key_length,
                              CompReadFunction read, CompWriteFunction write, void* context) {
    if (stream == nullptr || read == nullptr || write == nullptr || !ValidFlags(flags)) {
        return kBadArguments;
    }
    const bool cipher = (flags & (RV_COMP_ENCRYPT | RV_COMP_DECRYPT)) != 0;
    if (key_length < 0 || key_length > RV_COMP_KEY_BYTES || (key_length > 0 && key == nullptr)) {
        return kBadArguments;
    }
    if (cipher && key_length == 0) return kBadArguments;
    try {
        auto s = std::make_unique<CompStream>();
        s->flags = flags;
        if (key_length > 0) std::memcpy(s->key, key, static_cast<size_t>(key_length));
        s->read = read;
        s->write = write;
        s->context = context;
        s->compressing = (flags & RV_COMP_COMPRESS) != 0;
        s->input.resize(kInputBytes);
        s->output.resize(s->compressing ? kDeflateOutputBytes : kInflateOutputBytes);
        if (s->encrypting()) s->staging.resize(kStagingBytes);
        const int ret = s->compressing ? deflateInit(&s->z, 9) : inflateInit(&s->z);
        if (ret != Z_OK) return kDeflateFailed;
        s->z_ready = true;
        if (cipher) s->schedule = rv::Aes128ExpandKey(s->key);
        *stream = s.release();
        return 0;
    } catch (const std::exception&) {
        return kDeflateFailed;
    }
}

extern "C" int CompStreamWrite(CompStream* stream, uint32_t count) {
    if (stream == nullptr || count > kInputBytes) return kBadArguments;
    if (stream->decrypting() && count % kBlock != 0) return kBadArguments;
    if (count == 0) return 0;
    if (int r = stream->read(stream->context, stream->input.data(), count); r != 0) return r;
    return stream->compressing ? stream->Compress(count) : stream->Decompress(count);
}

extern "C" int CompStreamClose(CompStream* stream) {
    if (stream == nullptr) return kBadArguments;
    std::unique_ptr<CompStream> owned(stream);
    int result = 0;
    if (owned->compressing) {
        result = owned->FinishCompressing();
        if (deflateEnd(&owned->z) != Z_OK && result == 0) result = kDeflateFailed;
    } else {
        // Data that stopped before the end of the compressed stream is an error, not a
        // shorter success.
        if ((inflateEnd(&owned->z) != Z_OK || !owned->inflate_ended) && result == 0) {
            result = kInflateFailed;
        }
    }
    owned->z_ready = false;
    return result;
}
