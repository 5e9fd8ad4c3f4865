// A disc: its layout (sessions, tracks) and its sectors, kept in one disc file.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "container.h"
#include "layout.h"

namespace vdrive {

// How a stored sector was recorded. CD sector bodies are 2352 bytes: audio keeps all of
// them; mode 1 keeps its 2048 user bytes at the start; mode 2 keeps the 2336 bytes after the
// header (sub-header first for the XA forms). DVD bodies are the 2048 user bytes. A raw
// written sector that failed the drive's checks has kFlagDamaged set in its kind byte.
enum class SectorKind : uint8_t {
    None = 0,
    Data = 1,  // CD mode 1 or DVD
    Mode2Formless = 2,
    Mode2Form1 = 3,
    Mode2Form2 = 4,
    Audio = 5,
};
inline constexpr uint8_t kKindMask = 0x0F;
inline constexpr uint8_t kFlagDamaged = 0x80;

inline constexpr uint32_t kCdBody = 2352;
inline constexpr uint32_t kUserBlock = 2048;

class Disc {
  public:
    // Writes a new disc file holding `layout` and no sectors. Throws Error.
    static std::unique_ptr<Disc> create(const std::string& path, const Layout& layout);
    static std::unique_ptr<Disc> open(const std::string& path);

    const std::string& path() const { return path_; }
    Layout& layout() { return layout_; }
    const Layout& layout() const { return layout_; }
    uint32_t stride() const { return container_->stride(); }
    uint32_t sectors() const { return container_->sectors(); }

    bool write(uint32_t lba, uint32_t count, const uint8_t* bodies, const uint8_t* kinds) {
        dirty_ = true;
        return container_->write(lba, count, bodies, kinds);
    }
    bool read(uint32_t lba, uint32_t count, uint8_t* bodies, uint8_t* kinds) {
        return container_->read(lba, count, bodies, kinds);
    }
    // Sectors stored with kFlagDamaged (raw blocks that failed the drive's checks).
    std::vector<uint32_t> damaged_sectors();
    // Reads 2048-byte user data (mode 1, form 1 or DVD); other kinds read as zeros.
    bool read_user(uint32_t lba, uint32_t count, uint8_t* out);
    void erase_all() {
        dirty_ = true;
        container_->erase_all();
    }
    void mark_dirty() { dirty_ = true; }
    bool dirty() const { return dirty_; }
    // Makes the current layout and all written sectors durable.
    bool commit();

  private:
    Disc() = default;
    std::string path_;
    std::unique_ptr<Container> container_;
    Layout layout_;
    bool dirty_ = false;
};

}  // namespace vdrive
