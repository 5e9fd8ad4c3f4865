#include "container.h"

#include <algorithm>
#include <cstring>

#include "checksums.h"
#include "serial.h"
#include "vdrive/media.h"

namespace vdrive {
namespace {

constexpr char kHeaderMagic[8] = {'V', 'D', 'R', 'I', 'V', 'E', 'D', 'F'};
constexpr char kSlotMagic[8] = {'V', 'D', 'M', 'E', 'T', 'A', '0', '1'};
constexpr uint32_t kVersion = 1;
constexpr uint32_t kHeaderSize = 4096;
constexpr uint32_t kSlotHeader = 24;  // magic, generation, length, crc
constexpr uint32_t kNoChunk = 0xFFFFFFFFu;

uint64_t slot_offset(int index) {
    return kHeaderSize + uint64_t(index) * Container::kSlotSize;
}

}  // namespace

std::unique_ptr<Container> Container::create(const std::string& path, uint32_t stride,
                                             uint32_t sectors,
                                             const std::vector<uint8_t>& metadata) {
    std::unique_ptr<Container> c(new Container);
    c->file_ = File::open(path, File::Mode::CreateTruncate);
    c->stride_ = stride;
    c->sectors_ = sectors;
    c->data_offset_ = kHeaderSize + 2ull * kSlotSize;
    c->map_.assign((uint64_t(sectors) + kChunkSectors - 1) / kChunkSectors, kNoChunk);

    RecordWriter h;
    for (char ch : kHeaderMagic) h.u8(uint8_t(ch));
    h.u32(kVersion);
    h.u32(kSlotSize);
    h.u32(kChunkSectors);
    h.u32(stride);
    h.u32(sectors);
    h.u64(c->data_offset_);
    h.u32(crc32_ieee(h.bytes().data(), h.bytes().size()));
    std::vector<uint8_t> header = h.bytes();
    header.resize(kHeaderSize, 0);
    if (!c->file_->write_at(0, header.data(), header.size()))
        throw Error("cannot write disc file header: " + path);
    // Generation 1 goes to slot A; slot B stays empty (invalid) until the next commit.
    c->current_slot_ = 1;
    if (!c->commit(metadata)) throw Error("cannot write disc file metadata: " + path);
    return c;
}

std::unique_ptr<Container> Container::open(const std::string& path) {
    std::unique_ptr<Container> c(new Container);
    c->file_ = File::open(path, File::Mode::OpenExisting);
    std::vector<uint8_t> header(kHeaderSize);
    if (!c->file_->read_at(0, header.data(), header.size()))
        throw Error("cannot read disc file: " + path);
    if (std::memcmp(header.data(), kHeaderMagic, 8) != 0)
        throw Error("not a vdrive disc file: " + path);
    RecordReader r(header.data() + 8, header.size() - 8);
    uint32_t version = r.u32();
    uint32_t slot_size = r.u32();
    uint32_t chunk_sectors = r.u32();
    c->stride_ = r.u32();
    c->sectors_ = r.u32();
    c->data_offset_ = r.u64();
    uint32_t crc = r.u32();
    if (crc != crc32_ieee(header.data(), 8 + 28))
        throw Error("disc file header is damaged: " + path);
    if (version != kVersion || slot_size != kSlotSize || chunk_sectors != kChunkSectors ||
        c->stride_ == 0 || c->stride_ > 4096)
        throw Error("unsupported disc file layout: " + path);

    std::vector<uint8_t> payload[2];
    uint64_t gen[2] = {0, 0};
    bool ok[2] = {c->load_slot(0, payload[0], gen[0]), c->load_slot(1, payload[1], gen[1])};
    if (!ok[0] && !ok[1]) throw Error("disc file has no valid metadata: " + path);
    int cur = (ok[0] && (!ok[1] || gen[0] > gen[1])) ? 0 : 1;
    c->current_slot_ = cur;
    c->generation_ = gen[cur];

    RecordReader m(payload[cur]);
    c->next_slot_ = m.u32();
    uint32_t entries = m.u32();
    if (entries != (uint64_t(c->sectors_) + kChunkSectors - 1) / kChunkSectors)
        throw Error("disc file chunk map does not match its size: " + path);
    c->map_.resize(entries);
    for (auto& e : c->map_) {
        e = m.u32();
        if (e != kNoChunk && e >= c->next_slot_)
            throw Error("disc file chunk map is damaged: " + path);
    }
    std::size_t used = payload[cur].size() - m.remaining();
    c->metadata_.assign(payload[cur].begin() + std::ptrdiff_t(used), payload[cur].end());
    return c;
}

bool Container::load_slot(int index, std::vector<uint8_t>& payload, uint64_t& generation) {
    uint8_t head[kSlotHeader];
    if (!file_->read_at(slot_offset(index), head, sizeof head)) return false;
    if (std::memcmp(head, kSlotMagic, 8) != 0) return false;
    RecordReader r(head + 8, sizeof head - 8);
    generation = r.u64();
    uint32_t len = r.u32();
    uint32_t crc = r.u32();
    if (len > kSlotSize - kSlotHeader) return false;
    payload.resize(len);
    if (!file_->read_at(slot_offset(index) + kSlotHeader, payload.data(), len)) return false;
    return crc32_ieee(payload.data(), len) == crc;
}

bool Container::write_slot(int index, const std::vector<uint8_t>& payload, uint64_t generation) {
    RecordWriter w;
    for (char ch : kSlotMagic) w.u8(uint8_t(ch));
    w.u64(generation);
    w.u32(uint32_t(payload.size()));
    w.u32(crc32_ieee(payload.data(), payload.size()));
    std::vector<uint8_t>& block = w.bytes();
    block.insert(block.end(), payload.begin(), payload.end());
    return file_->write_at(slot_offset(index), block.data(), block.size());
}

bool Container::commit(const std::vector<uint8_t>& metadata) {
    RecordWriter w;
    bool empty = std::all_of(map_.begin(), map_.end(), [](uint32_t e) { return e == kNoChunk; });
    // After erase_all nothing durable points into the chunks, so their slots can be reused
    // once this commit (with an empty map) is in place.
    uint32_t recorded_next = empty && erased_ ? 0 : next_slot_;
    w.u32(recorded_next);
    w.u32(uint32_t(map_.size()));
    for (uint32_t e : map_) w.u32(e);
    std::vector<uint8_t>& payload = w.bytes();
    payload.insert(payload.end(), metadata.begin(), metadata.end());
    if (payload.size() > kSlotSize - kSlotHeader) return false;

    // Space allocated ahead and not filled goes: the file keeps only its chunks. Every
    // chunk the old or the new state refers to lies below next_slot_.
    const uint64_t chunks_end = chunk_offset(next_slot_);
    if (reserved_end_ > chunks_end) {
        if (!file_->truncate(chunks_end)) return false;
        reserved_end_ = chunks_end;
    }
    // Sector bodies first, then the metadata that refers to them.
    if (!file_->sync()) return false;
    int target = 1 - current_slot_;
    if (!write_slot(target, payload, generation_ + 1) || !file_->sync()) return false;
    current_slot_ = target;
    ++generation_;
    metadata_ = metadata;
    next_slot_ = recorded_next;
    erased_ = false;
    return true;
}

uint64_t Container::chunk_offset(uint32_t slot) const {
    return data_offset_ + uint64_t(slot) * (kChunkSectors + uint64_t(kChunkSectors) * stride_);
}

// Chunk slots are allocated in the file this far ahead of the one being filled: a
// recording then writes into space the file already has, which costs the file system less
// than extending the file with every write.
constexpr uint64_t kReserveAheadBytes = 32u << 20;

void Container::reserve_for(uint32_t slot) {
    const uint64_t end = chunk_offset(slot + 1);
    if (!can_reserve_ || end <= reserved_end_) return;
    const uint64_t want = std::max(end, chunk_offset(slot) + kReserveAheadBytes);
    if (file_->reserve(want))
        reserved_end_ = want;
    else
        can_reserve_ = false;  // not asked again chunk by chunk
}

bool Container::ensure_chunk(uint32_t chunk) {
    if (map_[chunk] != kNoChunk) return true;
    uint32_t slot = next_slot_++;
    reserve_for(slot);
    static constexpr uint8_t kZeroKinds[kChunkSectors] = {};
    if (!file_->write_at(chunk_offset(slot), kZeroKinds, kChunkSectors)) return false;
    map_[chunk] = slot;
    return true;
}

bool Container::write(uint32_t lba, uint32_t count, const uint8_t* bodies, const uint8_t* kinds) {
    if (uint64_t(lba) + count > sectors_) return false;
    while (count > 0) {
        uint32_t chunk = lba / kChunkSectors;
        uint32_t within = lba % kChunkSectors;
        uint32_t n = std::min(count, kChunkSectors - within);
        if (!ensure_chunk(chunk)) return false;
        uint64_t base = chunk_offset(map_[chunk]);
        if (!file_->write_at(base + kChunkSectors + uint64_t(within) * stride_, bodies,
                             std::size_t(n) * stride_) ||
            !file_->write_at(base + within, kinds, n))
            return false;
        lba += n;
        count -= n;
        bodies += std::size_t(n) * stride_;
        kinds += n;
    }
    return true;
}

bool Container::read(uint32_t lba, uint32_t count, uint8_t* bodies, uint8_t* kinds) {
    if (uint64_t(lba) + count > sectors_) return false;
    while (count > 0) {
        uint32_t chunk = lba / kChunkSectors;
        uint32_t within = lba % kChunkSectors;
        uint32_t n = std::min(count, kChunkSectors - within);
        if (map_[chunk] == kNoChunk) {
            std::memset(bodies, 0, std::size_t(n) * stride_);
            std::memset(kinds, 0, n);
        } else {
            uint64_t base = chunk_offset(map_[chunk]);
            if (!file_->read_at(base + within, kinds, n) ||
                !file_->read_at(base + kChunkSectors + uint64_t(within) * stride_, bodies,
                                std::size_t(n) * stride_))
                return false;
            for (uint32_t i = 0; i < n; ++i)
                if (kinds[i] == 0) std::memset(bodies + std::size_t(i) * stride_, 0, stride_);
        }
        lba += n;
        count -= n;
        bodies += std::size_t(n) * stride_;
        kinds += n;
    }
    return true;
}

bool Container::read_kinds(uint32_t lba, uint32_t count, uint8_t* kinds) {
    if (uint64_t(lba) + count > sectors_) return false;
    while (count > 0) {
        uint32_t chunk = lba / kChunkSectors;
        uint32_t within = lba % kChunkSectors;
        uint32_t n = std::min(count, kChunkSectors - within);
        if (map_[chunk] == kNoChunk)
            std::memset(kinds, 0, n);
        else if (!file_->read_at(chunk_offset(map_[chunk]) + within, kinds, n))
            return false;
        lba += n;
        count -= n;
        kinds += n;
    }
    return true;
}

void Container::erase_all() {
    std::fill(map_.begin(), map_.end(), kNoChunk);
    erased_ = true;
}

}  // namespace vdrive
