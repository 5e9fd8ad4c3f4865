/*
 * Checks the AES-128 routines against the FIPS-197 examples, then the compressing stream that is
 * built on callbacks. CompStreamWrite pulls the given number of bytes through the read callback,
 * compresses or decompresses them with an optional cipher, and hands the result to the write
 * callback. Output is complete only after CompStreamClose, which also reports compressed data that
 * ended too early. Refused arguments give -1, bad compressed data gives -3, and a callback's own
 * nonzero result comes back unchanged; Pipe plays the caller, and RunStream drives a whole input
 * through one stream.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "record/aes128.h"
#include "rvkit.h"

namespace rv::test {
namespace {

std::vector<uint8_t> Hex(const char* text) {
    std::vector<uint8_t> out;
    // The loop stops at the terminator, and an odd digit left at the end is dropped.
    for (size_t i = 0; text[i] && text[i + 1]; i += 2) {
        out.push_back(static_cast<uint8_t>(std::stoi(std::string(text + i, 2), nullptr, 16)));
    }
    return out;
}

TEST(Aes128, MatchesTheFips197Examples) {
    // FIPS-197 Appendix B and Appendix C.1.
    const struct {
        const char *key, *plain, *cipher;
    } vectors[] = {
        {"2b7e151628aed2a6abf7158809cf4f3c", "3243f6a8885a308d313198a2e0370734",
         "3925841d02dc09fbdc118597196a0b32"},
        {"000102030405060708090a0b0c0d0e0f", "00112233445566778899aabbccddeeff",
         "69c4e0d86a7b0430d8cdb78070b4c55a"},
    };
    for (const auto& v : vectors) {
        const auto key = Hex(v.key);
        const Aes128Schedule schedule = Aes128ExpandKey(key.data());
        auto block = Hex(v.plain);
        Aes128Encrypt(schedule, block.data());
        EXPECT_EQ(block, Hex(v.cipher)) << v.key;
        Aes128Decrypt(schedule, block.data());
        EXPECT_EQ(block, Hex(v.plain)) << v.key;
    }
}

TEST(Aes128, ExpandsTheKeyAsFips197AppendixA) {
    const auto key = Hex("2b7e151628aed2a6abf7158809cf4f3c");
    const Aes128Schedule s = Aes128ExpandKey(key.data());
    // The schedule is eleven round keys of 16 bytes. Bytes 16 to 19 are the first word derived
    // from the key, and bytes 160 to 175 are the last round key.
    const std::vector<uint8_t> w4(s.round_keys.begin() + 16, s.round_keys.begin() + 20);
    const std::vector<uint8_t> last(s.round_keys.begin() + 160, s.round_keys.end());
    EXPECT_EQ(w4, Hex("a0fafe17"));
    EXPECT_EQ(last, Hex("d014f9a8c9ee2589e13f0cc8b6630ca6"));
}

// A caller of the stream: a source it reads from and a sink of what was written.
struct Pipe {
    std::string source;
    size_t pos = 0;
    std::string sink;
    std::vector<uint32_t> write_sizes;
    // A nonzero value makes Read or Write return it at once, before pos moves or the sink grows.
    int read_result = 0;
    int write_result = 0;

    static int Read(void* ctx, void* buffer, uint32_t count) {
        auto* p = static_cast<Pipe*>(ctx);
        if (p->read_result != 0) return p->read_result;
        // Reading past the source is an error with its own number, 99, and not a short read, so a
        // stream that asks for more than it was told to take shows up in the status.
        if (p->pos + count > p->source.size()) return 99;
        std::memcpy(buffer, p->source.data() + p->pos, count);
        p->pos += count;
        return 0;
    }
    static int Write(void* ctx, const void* data, uint32_t count) {
        auto* p = static_cast<Pipe*>(ctx);
        if (p->write_result != 0) return p->write_result;
        p->sink.append(static_cast<const char*>(data), count);
        p->write_sizes.push_back(count);
        return 0;
    }
};

// Runs `input` through a stream in writes of at most `chunk` bytes; the stream's results
// of every write and of the close are collected.
struct RunResult {
    std::string output;
    int write_status = 0;
    int close_status = 0;
    std::vector<uint32_t> write_sizes;
};

RunResult RunStream(int flags, const std::string& input, uint32_t chunk,
                    const char* key = nullptr) {
    Pipe pipe;
    pipe.source = input;
    CompStream* s = nullptr;
    RunResult r;
    const int key_len = key ? static_cast<int>(std::strlen(key)) : 0;
    EXPECT_EQ(CompStreamOpen(&s, flags, key, key_len, Pipe::Read, Pipe::Write, &pipe), 0);
    // EXPECT does not leave the function, so a failed open has to be caught here.
    if (!s) return r;
    // Stops at the first failing write but still closes the stream, so both results are known.
    // 100000 bytes in chunks of 48000 give writes of 48000, 48000 and 4000. chunk must not be 0,
    // or the loop would not advance.
    for (size_t at = 0; at < input.size() && r.write_status == 0; at += chunk) {
        const auto n = static_cast<uint32_t>(std::min<size_t>(chunk, input.size() - at));
        r.write_status = CompStreamWrite(s, n);
    }
    r.close_status = CompStreamClose(s);
    r.output = pipe.sink;
    r.write_sizes = pipe.write_sizes;
    return r;
}

std::string Sample(size_t n) {
    std::string s;
    uint32_t x = 12345;
    while (s.size() < n) {
        // The repeated words compress well, and the raw byte in each round keeps the result from
        // shrinking to almost nothing. A shorter sample is a prefix of a longer one.
        x = x * 1103515245u + 12345u;
        s += "sector " + std::to_string(x % 1000) + (x & 0x100 ? " data\n" : " audio ");
        s.push_back(static_cast<char>(x >> 24));
    }
    s.resize(n);
    return s;
}

std::string Inflated(const std::string& z, size_t expected) {
    std::string out(expected, '\0');
    // uncompress needs the room up front, so expected must not be below the true size. On failure
    // a marker text is returned, which then fails the caller's comparison.
    uLongf len = static_cast<uLongf>(out.size());
    if (uncompress(reinterpret_cast<Bytef*>(out.data()), &len,
                   reinterpret_cast<const Bytef*>(z.data()), static_cast<uLong>(z.size())) != Z_OK)
        return "<not zlib data>";
    out.resize(len);
    return out;
}

TEST(CompressedStream, RoundTripsATextInOneWrite) {
    const std::string text = "The quick brown fox jumps over the lazy dog. " + Sample(3000);
    RunResult c = RunStream(RV_COMP_COMPRESS, text, RV_COMP_MAX_WRITE);
    ASSERT_EQ(c.write_status, 0);
    ASSERT_EQ(c.close_status, 0);
    EXPECT_LT(c.output.size(), text.size());
    EXPECT_EQ(Inflated(c.output, text.size()), text) << "plain zlib data, readable by zlib itself";
    RunResult d = RunStream(RV_COMP_DECOMPRESS, c.output, RV_COMP_MAX_WRITE);
    EXPECT_EQ(d.write_status, 0);
    EXPECT_EQ(d.close_status, 0);
    EXPECT_EQ(d.output, text);
    for (uint32_t size : d.write_sizes) EXPECT_LE(size, 0x8000u);
}

TEST(CompressedStream, RoundTripsLargeDataInManyWritesWithAndWithoutTheCipher) {
    const std::string data = Sample(400000);
    const struct {
        int compress, decompress;
        const char* key;
        uint32_t chunk;
    } cases[] = {
        {RV_COMP_COMPRESS, RV_COMP_DECOMPRESS, nullptr, 48000},
        {RV_COMP_COMPRESS, RV_COMP_DECOMPRESS, nullptr, 1},
        {RV_COMP_COMPRESS | RV_COMP_ENCRYPT, RV_COMP_DECOMPRESS | RV_COMP_DECRYPT, "secret", 48000},
        {RV_COMP_COMPRESS | RV_COMP_ENCRYPT, RV_COMP_DECOMPRESS | RV_COMP_DECRYPT,
         "sixteen byte key", 16},
    };
    for (const auto& c : cases) {
        // Single-byte writes use only 5000 bytes to limit the number of calls. Chunk 16 applies to
        // decryption alone, one cipher block per write, and its data is made in 48000-byte writes.
        const std::string input = c.chunk == 1 ? data.substr(0, 5000) : data;
        RunResult z = RunStream(c.compress, input, c.chunk == 16 ? 48000 : c.chunk, c.key);
        ASSERT_EQ(z.write_status, 0);
        ASSERT_EQ(z.close_status, 0);
        RunResult back = RunStream(c.decompress, z.output, c.chunk == 1 ? 48000 : c.chunk, c.key);
        EXPECT_EQ(back.write_status, 0) << c.compress << " " << c.chunk;
        EXPECT_EQ(back.close_status, 0) << c.compress << " " << c.chunk;
        EXPECT_TRUE(back.output == input) << c.compress << " " << c.chunk;
    }
}

TEST(CompressedStream, EncryptsEachBlockOfTheZlibDataWithAes128) {
    const std::string data = Sample(150000);
    const char key[] = "key";
    RunResult z = RunStream(RV_COMP_COMPRESS | RV_COMP_ENCRYPT, data, 48000, key);
    ASSERT_EQ(z.close_status, 0);
    // The cipher works on 16-byte blocks, so the end of the zlib data is padded to a full one.
    ASSERT_EQ(z.output.size() % 16, 0u);
    // Every write but the last carries a full 0x8000-byte staging block.
    ASSERT_FALSE(z.write_sizes.empty());
    for (size_t i = 0; i + 1 < z.write_sizes.size(); ++i) EXPECT_EQ(z.write_sizes[i], 0x8000u);
    // Decrypt independently (the zero-padded key, each block on its own) and inflate.
    uint8_t padded[16] = {'k', 'e', 'y'};
    const Aes128Schedule schedule = Aes128ExpandKey(padded);
    std::string plain = z.output;
    for (size_t i = 0; i < plain.size(); i += 16)
        Aes128Decrypt(schedule, reinterpret_cast<uint8_t*>(plain.data() + i));
    z_stream s{};
    ASSERT_EQ(inflateInit(&s), Z_OK);
    // The spare byte would reveal a stream that inflates to more than data. inflate stops at the
    // end of the zlib data with Z_STREAM_END and leaves padding unread.
    std::string out(data.size() + 1, '\0');
    s.next_in = reinterpret_cast<Bytef*>(plain.data());
    s.avail_in = static_cast<uInt>(plain.size());
    s.next_out = reinterpret_cast<Bytef*>(out.data());
    s.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(inflate(&s, Z_FINISH), Z_STREAM_END);
    out.resize(s.total_out);
    inflateEnd(&s);
    EXPECT_TRUE(out == data);
}

TEST(CompressedStream, RefusesContradictoryOrIncompleteArguments) {
    Pipe pipe;
    const char key[] = "k";
    // Exactly one direction is required, the cipher has to match it, and a cipher key of 0 or 17
    // bytes is refused, while 16 still works in the round trip above. The last three cases each
    // leave out one pointer.
    const struct {
        int flags;
        const char* key;
        int key_length;
        bool read, write, out;
    } cases[] = {
        {RV_COMP_COMPRESS | RV_COMP_DECOMPRESS, nullptr, 0, true, true, true},
        {0, nullptr, 0, true, true, true},
        {RV_COMP_ENCRYPT, key, 1, true, true, true},
        {RV_COMP_COMPRESS | RV_COMP_ENCRYPT | RV_COMP_DECRYPT, key, 1, true, true, true},
        {RV_COMP_DECOMPRESS | RV_COMP_ENCRYPT, key, 1, true, true, true},
        {RV_COMP_COMPRESS | RV_COMP_DECRYPT, key, 1, true, true, true},
        {RV_COMP_COMPRESS | RV_COMP_ENCRYPT, key, 0, true, true, true},
        {RV_COMP_COMPRESS | RV_COMP_ENCRYPT, nullptr, 1, true, true, true},
        {RV_COMP_DECOMPRESS | RV_COMP_DECRYPT, key, 17, true, true, true},
        {RV_COMP_COMPRESS | 0x10, nullptr, 0, true, true, true},
        {RV_COMP_COMPRESS, nullptr, 0, false, true, true},
        {RV_COMP_COMPRESS, nullptr, 0, true, false, true},
        {RV_COMP_COMPRESS, nullptr, 0, true, true, false},
    };
    for (const auto& c : cases) {
        CompStream* s = nullptr;
        EXPECT_EQ(
            CompStreamOpen(c.out ? &s : nullptr, c.flags, c.key, c.key_length,
                           c.read ? Pipe::Read : nullptr, c.write ? Pipe::Write : nullptr, &pipe),
            -1)
            << c.flags << " " << c.key_length;
        EXPECT_EQ(s, nullptr);
    }
    EXPECT_EQ(CompStreamWrite(nullptr, 1), -1);
    EXPECT_EQ(CompStreamClose(nullptr), -1);
}

TEST(CompressedStream, RefusesOversizedAndUnalignedWrites) {
    Pipe pipe;
    pipe.source.assign(100000, 'x');
    CompStream* s = nullptr;
    ASSERT_EQ(CompStreamOpen(&s, RV_COMP_COMPRESS, nullptr, 0, Pipe::Read, Pipe::Write, &pipe), 0);
    // 48000 bytes are accepted elsewhere, so this is one too many. The size is checked before the
    // read callback runs, and the stream can still be closed normally.
    EXPECT_EQ(CompStreamWrite(s, 48001), -1);
    EXPECT_EQ(pipe.pos, 0u) << "nothing read for a refused write";
    EXPECT_EQ(CompStreamClose(s), 0);

    ASSERT_EQ(CompStreamOpen(&s, RV_COMP_DECOMPRESS | RV_COMP_DECRYPT, "k", 1, Pipe::Read,
                             Pipe::Write, &pipe),
              0);
    // Encrypted input must come in whole 16-byte blocks, and 17 is not a multiple.
    EXPECT_EQ(CompStreamWrite(s, 17), -1);
    EXPECT_EQ(CompStreamClose(s), -3) << "no compressed data ever arrived";
}

TEST(CompressedStream, BadOrTruncatedDataFailsAsInflateErrors) {
    const std::string text = Sample(20000);
    const std::string z = RunStream(RV_COMP_COMPRESS, text, 48000).output;
    std::string corrupt = z;
    corrupt[0] = 0x00;  // not a zlib header
    RunResult bad = RunStream(RV_COMP_DECOMPRESS, corrupt, 48000);
    EXPECT_EQ(bad.write_status, -3);
    // Half of valid data is a valid beginning, so the write has nothing to object to; only the
    // close can tell that the end never came.
    RunResult cut = RunStream(RV_COMP_DECOMPRESS, z.substr(0, z.size() / 2), 48000);
    EXPECT_EQ(cut.write_status, 0);
    EXPECT_EQ(cut.close_status, -3) << "early end of the compressed data";
    // The wrong key gives garbage, which inflate refuses.
    const std::string ez =
        RunStream(RV_COMP_COMPRESS | RV_COMP_ENCRYPT, text, 48000, "right").output;
    RunResult wrong = RunStream(RV_COMP_DECOMPRESS | RV_COMP_DECRYPT, ez, 48000, "wrong");
    // Where the garbage is noticed depends on its bytes, so either result may carry the -3.
    EXPECT_TRUE(wrong.write_status == -3 || wrong.close_status == -3);
    EXPECT_NE(wrong.output, text);
}

TEST(CompressedStream, GarbageInputEndsInAnInflateErrorNotAFault) {
    const std::string z = RunStream(RV_COMP_COMPRESS, Sample(60000), 48000).output;
    uint32_t seed = 7;
    for (int round = 0; round < 200; ++round) {
        std::string bytes = z;
        seed = seed * 1664525u + 1013904223u;
        // The XOR value lies in 1 to 255, never 0, so each round really changes a byte. In the
        // first round seed >> 24 is 61 and the value is 62. The fixed seed repeats the same 200
        // changes on every run.
        bytes[seed % bytes.size()] ^= static_cast<char>(1 + (seed >> 24) % 255);
        RunResult r = RunStream(RV_COMP_DECOMPRESS, bytes, 4096);
        EXPECT_TRUE(r.write_status == 0 || r.write_status == -3) << round;
        if (r.write_status == 0 && r.close_status == 0) {
            // Only a change that inflate cannot see (none with the Adler-32 check) passes.
            EXPECT_EQ(r.output.size(), 60000u) << round;
        }
    }
}

TEST(CompressedStream, PassesTheCallerFunctionsResultsBack) {
    for (int flags : {RV_COMP_COMPRESS, RV_COMP_COMPRESS | RV_COMP_ENCRYPT}) {
        Pipe pipe;
        pipe.source = Sample(48000);
        CompStream* s = nullptr;
        ASSERT_EQ(CompStreamOpen(&s, flags, "k", 1, Pipe::Read, Pipe::Write, &pipe), 0);
        pipe.read_result = 5;
        EXPECT_EQ(CompStreamWrite(s, 100), 5);
        // A failed read does not spoil the stream: the next write succeeds once the callback works
        // again.
        pipe.read_result = 0;
        EXPECT_EQ(CompStreamWrite(s, 1000), 0);
        // The 1000 bytes taken so far are less than one 0x8000-byte staging block, so output is
        // still waiting when the close runs and meets the 7.
        pipe.write_result = 7;
        EXPECT_EQ(CompStreamClose(s), 7) << flags;
    }
    const std::string z = RunStream(RV_COMP_COMPRESS, Sample(1000), 48000).output;
    Pipe pipe;
    pipe.source = z;
    pipe.write_result = 9;
    CompStream* s = nullptr;
    ASSERT_EQ(CompStreamOpen(&s, RV_COMP_DECOMPRESS, nullptr, 0, Pipe::Read, Pipe::Write, &pipe),
              0);
    // Decompressed output goes out during the write itself, even for 1000 bytes, so the 9 shows
    // here and not first at the close.
    EXPECT_EQ(CompStreamWrite(s, static_cast<uint32_t>(z.size())), 9);
    CompStreamClose(s);
}

}  // namespace
}  // namespace rv::test
