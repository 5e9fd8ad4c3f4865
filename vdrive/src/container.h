// The disc file: one file per disc holding a fixed header, two metadata slots and sparse
// sector storage.
//
//   0        header (4 KiB): magic, version, geometry of the sector store
//   4096     metadata slot A  } each: magic, generation, length, CRC-32, payload
//   4096+S   metadata slot B  } the valid slot with the higher generation is current
//   4096+2S  chunks: per chunk, one kind byte per sector, then the sectors' bodies
//
// A commit writes the new metadata into the slot not holding the current state and
// syncs, so a crash at any moment leaves either the old or the new state. Sector bodies
// are written in place into chunks; a chunk is only referenced by the chunk map once a
// commit records it, and chunk slots are never reused while the committed map may still
// point at them. Memory use is the chunk map: 4 bytes per 256 sectors of the medium.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "file_io.h"

namespace vdrive {

class Container {
  public:
    static constexpr uint32_t kChunkSectors = 256;
    static constexpr uint32_t kSlotSize = 256 * 1024;

    // Creates (replacing) a disc file able to hold `sectors` sectors of `stride` bytes each,
    // with `metadata` committed as its first state. Throws Error.
    static std::unique_ptr<Container> create(const std::string& path, uint32_t stride,
                                             uint32_t sectors,
                                             const std::vector<uint8_t>& metadata);
    // Opens an existing disc file at its last committed state. Throws Error.
    static std::unique_ptr<Container> open(const std::string& path);

    uint32_t stride() const { return stride_; }
    uint32_t sectors() const { return sectors_; }
    uint64_t generation() const { return generation_; }
    const std::vector<uint8_t>& metadata() const { return metadata_; }

    // Stores `count` sector bodies (count * stride bytes) and their kind bytes (non-zero).
    bool write(uint32_t lba, uint32_t count, const uint8_t* bodies, const uint8_t* kinds);
    // Reads bodies and kinds; sectors never written have kind 0 and zero bodies.
    bool read(uint32_t lba, uint32_t count, uint8_t* bodies, uint8_t* kinds);
    // Reads only the kind bytes (sectors never written: 0).
    bool read_kinds(uint32_t lba, uint32_t count, uint8_t* kinds);
    // Forgets every sector (the next commit makes it durable).
    void erase_all();
    // Makes sector writes and `metadata` durable as the new current state.
    bool commit(const std::vector<uint8_t>& metadata);

  private:
    Container() = default;
    uint64_t chunk_offset(uint32_t slot) const;
    bool load_slot(int index, std::vector<uint8_t>& payload, uint64_t& generation);
    bool write_slot(int index, const std::vector<uint8_t>& payload, uint64_t generation);
    bool ensure_chunk(uint32_t chunk);
    void reserve_for(uint32_t slot);

    std::unique_ptr<File> file_;
    uint32_t stride_ = 0;
    uint32_t sectors_ = 0;
    uint64_t data_offset_ = 0;
    uint64_t generation_ = 0;
    int current_slot_ = 0;
    std::vector<uint8_t> metadata_;
    std::vector<uint32_t> map_;  // chunk index -> chunk slot, kNoChunk when unallocated
    uint32_t next_slot_ = 0;     // chunk slots below this may be referenced on disk
    bool erased_ = false;
    uint64_t reserved_end_ = 0;  // file space allocated ahead of the chunks, cut at commit
    bool can_reserve_ = true;
};

}  // namespace vdrive
