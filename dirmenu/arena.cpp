/*
 * Hands out storage from a growing list of chunks and charges it to a budget. Take does both;
 * CopyText and the header's templates build on it. Release undoes it back to a recorded position.
 */
#include "dirmenu/arena.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr size_t kChunkBytes = size_t{64} << 10;
}

ArenaMark Arena::Mark() const { return ArenaMark{used_, chunks_.size(), offset_, destructors_.size()}; }

void Arena::Release(const ArenaMark& mark) {
  if (mark.Used > used_) return;  // already released below it
  // Destructors run before the chunks go, since the objects live in them.
  while (destructors_.size() > mark.Destructors) {
    destructors_.back().Destroy(destructors_.back().Object);
    destructors_.pop_back();
  }
  chunks_.resize(mark.Chunks);
  offset_ = mark.Offset;
  used_ = mark.Used;
}

void* Arena::Take(size_t charge, size_t size, size_t align) {
  if (charge > LargestFreeBlock()) return nullptr;
  // Rounds up to the alignment: offset 13 with align 8 starts at 16. Padding is not charged.
  size_t start = chunks_.empty() ? 0 : (offset_ + align - 1) / align * align;
  if (chunks_.empty() || start + size > chunks_.back().Size) {
    // A request above 64 KiB gets a chunk of its own size.
    size_t chunk_size = std::max(kChunkBytes, size + align);
    chunks_.push_back(Chunk{std::make_unique<std::byte[]>(chunk_size), chunk_size});
    start = 0;  // new[] storage is aligned for every ordinary type
  }
  offset_ = start + size;
  used_ += charge;
  return chunks_.back().Bytes.get() + start;
}

bool Arena::CopyText(std::string_view text, std::string_view* copy) {
  if (text.empty()) {
    *copy = {};
    return true;
  }
  void* place = Take(text.size(), text.size(), 1);
  if (!place) return false;
  std::memcpy(place, text.data(), text.size());
  *copy = std::string_view(static_cast<const char*>(place), text.size());
  return true;
}
