// The blocks and references of an ObjectArena.
#include "base/object_arena.hpp"

#include <algorithm>
#include <cstdlib>

namespace corvane::detail {
namespace {

// A small parse (a procedure text of a few statements) takes one small block;
// a large one grows to blocks of kMaxBlock. Every block but the last is full
// up to a tail too short for the next object, so few large blocks waste
// less than many small ones. The sizes count what malloc adds to a request
// (its chunk header, rounded up), so that a block mapped on its own fills its
// pages exactly.
constexpr std::size_t kFirstBlock = 4 << 10;
constexpr std::size_t kMaxBlock = 1 << 20;
constexpr std::size_t kMallocOverhead = 32;

}  // namespace

struct alignas(std::max_align_t) ObjectArena::Block {
  Block* next;
  std::size_t size;  // of the storage that follows the header
  char* data() noexcept { return reinterpret_cast<char*>(this + 1); }
};

ObjectArena* ObjectArena::create() {
  auto* arena = new ObjectArena;
  arena->next_block_size_ = kFirstBlock;
  return arena;
}

void* ObjectArena::allocate_slow(std::size_t bytes, std::size_t alignment) {
  const std::size_t size = round_up(bytes);
  if (size < bytes || alignment > kAlignment || size > static_cast<std::size_t>(-1) / 2 - sizeof(Block)) {
    throw std::bad_alloc();
  }
  // A request larger than a quarter of a block gets a block of its own, so
  // that the tail of the current block is not given up for it.
  const bool own = size > kMaxBlock / 4;
  const std::size_t capacity = own ? size : std::max(next_block_size_ - sizeof(Block) - kMallocOverhead, size);
  void* raw = std::malloc(sizeof(Block) + capacity);
  if (raw == nullptr) throw std::bad_alloc();
  auto* block = new (raw) Block{blocks_, capacity};
  blocks_ = block;
  poison(block->data(), capacity);
  char* out = block->data();
  if (!own) {
    next_ = out + size;
    end_ = out + capacity;
    next_block_size_ = std::min(next_block_size_ * 2, kMaxBlock);
  }
  take(out, size);
  return out;
}

void ObjectArena::destroy() noexcept {
  for (Block* block = blocks_; block != nullptr;) {
    Block* next = block->next;
    unpoison(block->data(), block->size);
    std::free(block);
    block = next;
  }
  delete this;
}

}  // namespace corvane::detail
