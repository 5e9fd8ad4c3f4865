#include "disc.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace vdrive {

std::unique_ptr<Disc> Disc::create(const std::string& path, const Layout& layout) {
    std::unique_ptr<Disc> d(new Disc);
    d->path_ = path;
    d->layout_ = layout;
    uint32_t stride = layout.medium().cd ? kCdBody : kUserBlock;
    d->container_ = Container::create(path, stride, layout.storage_sectors(), layout.serialize());
    return d;
}

std::unique_ptr<Disc> Disc::open(const std::string& path) {
    std::unique_ptr<Disc> d(new Disc);
    d->path_ = path;
    d->container_ = Container::open(path);
    d->layout_ = Layout::parse(d->container_->metadata());
    uint32_t stride = d->layout_.medium().cd ? kCdBody : kUserBlock;
    if (d->container_->stride() != stride ||
        d->container_->sectors() < d->layout_.storage_sectors())
        throw Error("disc file geometry does not match its medium: " + path);
    return d;
}

bool Disc::read_user(uint32_t lba, uint32_t count, uint8_t* out) {
    const uint32_t s = stride();
    constexpr uint32_t kBatch = 64;
    std::vector<uint8_t> bodies(std::size_t(kBatch) * s);
    uint8_t kinds[kBatch];
    while (count > 0) {
        uint32_t n = count < kBatch ? count : kBatch;
        if (s == kUserBlock) {
            if (!read(lba, n, out, kinds)) return false;
        } else {
            if (!read(lba, n, bodies.data(), kinds)) return false;
            for (uint32_t i = 0; i < n; ++i) {
                const uint8_t* b = bodies.data() + std::size_t(i) * s;
                uint8_t* o = out + std::size_t(i) * kUserBlock;
                switch (SectorKind(kinds[i] & kKindMask)) {
                    case SectorKind::Data:
                        std::memcpy(o, b, kUserBlock);
                        break;
                    case SectorKind::Mode2Form1:
                        std::memcpy(o, b + 8, kUserBlock);
                        break;
                    default:
                        std::memset(o, 0, kUserBlock);
                }
            }
        }
        lba += n;
        count -= n;
        out += std::size_t(n) * kUserBlock;
    }
    return true;
}

std::vector<uint32_t> Disc::damaged_sectors() {
    std::vector<uint32_t> out;
    std::vector<uint8_t> kinds(Container::kChunkSectors);
    for (uint32_t lba = 0; lba < sectors(); lba += Container::kChunkSectors) {
        const uint32_t n = std::min<uint32_t>(Container::kChunkSectors, sectors() - lba);
        if (!container_->read_kinds(lba, n, kinds.data())) throw Error("cannot read " + path_);
        for (uint32_t i = 0; i < n; ++i)
            if (kinds[i] & kFlagDamaged) out.push_back(lba + i);
    }
    return out;
}

bool Disc::commit() {
    if (!container_->commit(layout_.serialize())) return false;
    dirty_ = false;
    return true;
}

}  // namespace vdrive
