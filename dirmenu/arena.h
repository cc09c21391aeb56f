// dirmenu/arena.h: the Directory Menu's heap. One byte budget from which a call takes all its
// memory; everything taken after a recorded position is given back at once (mark and release).
// LargestFreeBlock is the budget left. A request larger than it is refused (nullptr), never met in
// part, so callers compare first and fall back quietly. Objects are destroyed, newest first, when
// the heap is released below them; pointers into released memory are dead.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

constexpr size_t kDefaultArenaBudget = size_t{64} << 20;  // 64 MiB

// A heap position. Only marks taken since the last release below them may be released to.
struct ArenaMark {
  size_t Used = 0;
  size_t Chunks = 0;
  size_t Offset = 0;
  size_t Destructors = 0;
};

class Arena {
 public:
  explicit Arena(size_t budget = kDefaultArenaBudget) : budget_(budget) {}
  ~Arena() { Release(ArenaMark{}); }
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;

  // A new budget counts from now on; what is taken stays taken.
  void SetBudget(size_t budget) { budget_ = budget; }
  size_t Budget() const { return budget_; }
  size_t Used() const { return used_; }
  size_t LargestFreeBlock() const { return used_ < budget_ ? budget_ - used_ : 0; }

  ArenaMark Mark() const;
  void Release(const ArenaMark& mark);

  // Takes a block of `bytes` of the budget (at least sizeof(T)) and makes a T in it. Memory the T
  // holds itself, such as a vector's cells, belongs in `bytes`. nullptr when the budget is short.
  template <class T, class... Args>
  T* NewBlock(size_t bytes, Args&&... args) {
    void* place = Take(std::max(bytes, sizeof(T)), sizeof(T), alignof(T));
    if (!place) return nullptr;
    T* object = new (place) T(std::forward<Args>(args)...);
    if constexpr (!std::is_trivially_destructible_v<T>)
      destructors_.push_back({object, [](void* p) { static_cast<T*>(p)->~T(); }});
    return object;
  }
  template <class T, class... Args>
  T* New(Args&&... args) {
    return NewBlock<T>(sizeof(T), std::forward<Args>(args)...);
  }
  // A copy of the text's bytes, living until the release; false when the budget is short.
  bool CopyText(std::string_view text, std::string_view* copy);

 private:
  struct Chunk {
    std::unique_ptr<std::byte[]> Bytes;
    size_t Size;
  };
  struct Destructor {
    void* Object;
    void (*Destroy)(void*);
  };
  // Charges `charge` bytes and returns `size` bytes of storage aligned to `align`.
  void* Take(size_t charge, size_t size, size_t align);

  size_t budget_;
  size_t used_ = 0;
  std::vector<Chunk> chunks_;
  size_t offset_ = 0;  // into the last chunk
  std::vector<Destructor> destructors_;
};
