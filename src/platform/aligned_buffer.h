// Memory for direct transfers between a file and the program: its address
// and length are multiples of DIRECT_ALIGNMENT, which covers what the file
// systems ask (their own alignment is at most a page).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace tvor {

constexpr size_t DIRECT_ALIGNMENT = 4096;

class AlignedBuffer {
 public:
  AlignedBuffer() = default;
  // `bytes` rounded up to the alignment, zero-filled; empty when no memory
  // could be had.
  explicit AlignedBuffer(size_t bytes) {
    size_ = (bytes + DIRECT_ALIGNMENT - 1) / DIRECT_ALIGNMENT * DIRECT_ALIGNMENT;
    data_ = static_cast<uint8_t*>(size_ == 0 ? nullptr : std::aligned_alloc(DIRECT_ALIGNMENT, size_));
    if (data_ == nullptr) size_ = 0;
    if (data_ != nullptr) std::memset(data_, 0, size_);
  }
  ~AlignedBuffer() { std::free(data_); }
  AlignedBuffer(AlignedBuffer&& other) noexcept : data_(other.data_), size_(other.size_) {
    other.data_ = nullptr;
    other.size_ = 0;
  }
  AlignedBuffer& operator=(AlignedBuffer&& other) noexcept {
    if (this != &other) {
      std::free(data_);
      data_ = other.data_;
      size_ = other.size_;
      other.data_ = nullptr;
      other.size_ = 0;
    }
    return *this;
  }
  AlignedBuffer(const AlignedBuffer&) = delete;
  AlignedBuffer& operator=(const AlignedBuffer&) = delete;

  uint8_t* data() { return data_; }
  const uint8_t* data() const { return data_; }
  size_t size() const { return size_; }

 private:
  uint8_t* data_ = nullptr;
  size_t size_ = 0;
};

}  // namespace tvor
