// A heap byte buffer whose first byte sits at a chosen alignment.
//
// Bulk copies between a file's page cache and a buffer (read, write) and between
// buffers run several times slower on some processors when the two addresses differ
// in their low bits; the C library's allocator returns large blocks 16 bytes past a
// page boundary. Buffers that carry sectors to and from files and drives are therefore
// allocated through this class, at a cache-line multiple at least.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>

namespace rv {

class AlignedBuffer {
  public:
    static constexpr size_t kCopyAlignment = 64;

    AlignedBuffer() = default;
    // `size` bytes, not cleared, starting at a multiple of `alignment` (a power of two;
    // smaller values give kCopyAlignment). Throws std::bad_alloc.
    explicit AlignedBuffer(size_t size, size_t alignment = kCopyAlignment) : size_(size) {
        if (alignment < kCopyAlignment) alignment = kCopyAlignment;
        if ((alignment & (alignment - 1)) != 0 || size > SIZE_MAX - alignment)
            throw std::bad_alloc();
        raw_.reset(new uint8_t[size + alignment - 1]);
        const uintptr_t at = reinterpret_cast<uintptr_t>(raw_.get());
        data_ = raw_.get() + (((at + alignment - 1) & ~uintptr_t(alignment - 1)) - at);
    }

    AlignedBuffer(AlignedBuffer&& other) noexcept { swap(other); }
    AlignedBuffer& operator=(AlignedBuffer&& other) noexcept {
        AlignedBuffer taken(std::move(other));
        swap(taken);
        return *this;
    }

    uint8_t* get() const { return data_; }
    size_t size() const { return size_; }
    explicit operator bool() const { return data_ != nullptr; }

    void swap(AlignedBuffer& other) noexcept {
        raw_.swap(other.raw_);
        std::swap(data_, other.data_);
        std::swap(size_, other.size_);
    }

  private:
    std::unique_ptr<uint8_t[]> raw_;
    uint8_t* data_ = nullptr;
    size_t size_ = 0;
};

}  // namespace rv
