// A bump arena for the model objects of one parse, kept alive by what it holds.
//
//   detail::ArenaOwner arena;                                   // the builder's reference
//   auto dd = std::allocate_shared<DDStatement>(detail::ArenaAllocator<DDStatement>(arena.get()));
//   // `dd` may outlive `arena` and be released on any thread.
//
// A parse makes tens of thousands of DD and step objects, and a job lets go of
// them all at once: taken from a few large blocks they cost no malloc and no
// free apiece. The objects stay ordinary shared_ptr-held objects. Every object
// allocated counts as a reference to the arena, as its owner does, and the
// blocks are freed when the last reference goes, on whatever thread: an object
// that outlives its job keeps the blocks (not the other objects) alive.
// Allocation is for one thread at a time (the builder's); releasing is for any.
//
// A large arena takes its storage as regions of whole huge pages, reserved at
// once where its creator can tell how much it will take (a parse knows the
// size of its text before it starts), so that the kernel faults them in 2 MiB
// at a time rather than 4 KiB. The regions of a released arena are kept, up
// to a bound, for the next arena on any thread: a program that parses again
// does not fault the same storage in anew.
#pragma once

#include <atomic>
#include <cstddef>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define CORVANE_ARENA_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CORVANE_ARENA_ASAN 1
#endif
#endif
#ifdef CORVANE_ARENA_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace corvane::detail {

class ObjectArena {
 public:
  ObjectArena(const ObjectArena&) = delete;
  ObjectArena& operator=(const ObjectArena&) = delete;

  /// A new arena with one reference, its creator's (see ArenaOwner).
  /// `expected_bytes` is what the creator expects to take from it, or 0 when
  /// it cannot tell; it is a hint, not a limit.
  static ObjectArena* create(std::size_t expected_bytes = 0);

  /// `bytes` of storage aligned to `alignment` (at most that of max_align_t),
  /// which holds a reference to the arena until deallocate() is called for it.
  void* allocate(std::size_t bytes, std::size_t alignment) {
    const std::size_t size = round_up(bytes);
    if (size < bytes || size > static_cast<std::size_t>(end_ - next_) || alignment > kAlignment) {
      return allocate_slow(bytes, alignment);
    }
    void* out = next_;
    next_ += size;
    take(out, size);
    return out;
  }

  /// Gives back what allocate() returned: the storage is not reused, but its
  /// reference goes.
  void deallocate(void* p, std::size_t bytes) noexcept {
    poison(p, round_up(bytes));
    release();
  }

  /// Drops one reference; the last frees the arena and its blocks.
  void release() noexcept {
    if (refs_.fetch_sub(1, std::memory_order_acq_rel) == 1) destroy();
  }

  /// The bytes of the regions released arenas left for the next ones.
  static std::size_t kept_bytes() noexcept;
  /// Gives the kept regions back to the system.
  static void release_kept() noexcept;
  /// At most this many bytes of regions are kept: a parse of a 4 MiB job
  /// stream takes about 10 MiB, so three such parses at once, or one of a
  /// 12 MiB stream, find theirs.
  static constexpr std::size_t kMaxKeptBytes = std::size_t{32} << 20;

 private:
  struct Block;
  static constexpr std::size_t kAlignment = alignof(std::max_align_t);

  ObjectArena() = default;
  ~ObjectArena() = default;

  static std::size_t round_up(std::size_t bytes) noexcept { return (bytes + kAlignment - 1) & ~(kAlignment - 1); }

  // Storage not handed out, or given back, is poisoned under AddressSanitizer:
  // a use of an object after its last owner let go is still reported, although
  // its memory goes back only with the arena. Inline, as are take() and
  // deallocate(): every object of a parse passes through them.
  static void poison(void* p, std::size_t size) noexcept {
#ifdef CORVANE_ARENA_ASAN
    ASAN_POISON_MEMORY_REGION(p, size);
#else
    (void)p;
    (void)size;
#endif
  }
  static void unpoison(void* p, std::size_t size) noexcept {
#ifdef CORVANE_ARENA_ASAN
    ASAN_UNPOISON_MEMORY_REGION(p, size);
#else
    (void)p;
    (void)size;
#endif
  }

  void take(void* p, std::size_t size) noexcept {
    // Only the allocating thread adds references, and it holds one itself
    // while it does: relaxed suffices, as for a shared_ptr copy.
    refs_.fetch_add(1, std::memory_order_relaxed);
    unpoison(p, size);
  }
  void* allocate_slow(std::size_t bytes, std::size_t alignment);
  Block* new_block(std::size_t bytes);
  void destroy() noexcept;

  std::atomic<std::size_t> refs_{1};
  Block* blocks_ = nullptr;
  char* next_ = nullptr;
  char* end_ = nullptr;
  std::size_t expected_ = 0;  // the creator's hint
  std::size_t taken_ = 0;     // bytes of the blocks taken so far, headers included
};

/// The creator's reference to an arena, released when the owner goes.
class ArenaOwner {
 public:
  /// `expected_bytes`: see ObjectArena::create.
  explicit ArenaOwner(std::size_t expected_bytes = 0) : arena_(ObjectArena::create(expected_bytes)) {}
  ~ArenaOwner() { arena_->release(); }
  ArenaOwner(const ArenaOwner&) = delete;
  ArenaOwner& operator=(const ArenaOwner&) = delete;

  ObjectArena& get() const noexcept { return *arena_; }

 private:
  ObjectArena* arena_;
};

/// While it lives, the maps that code on this thread fills or copies take
/// their entries' storage from `arena` (see allocate_map_storage in
/// corvane/base/ordered_map.hpp), as the model objects do: a parse names its
/// arena so. A null `arena` names the heap, for maps that must not keep an
/// enclosing scope's arena. Scopes nest; each is for the thread that made it.
class MapArenaScope {
 public:
  explicit MapArenaScope(ObjectArena* arena) noexcept;
  ~MapArenaScope();
  MapArenaScope(const MapArenaScope&) = delete;
  MapArenaScope& operator=(const MapArenaScope&) = delete;

 private:
  ObjectArena* previous_;
};

/// A standard allocator over an ObjectArena, for std::allocate_shared: the
/// control block keeps a copy, so the arena outlives the object it holds.
template <typename T>
class ArenaAllocator {
 public:
  using value_type = T;

  explicit ArenaAllocator(ObjectArena& arena) noexcept : arena_(&arena) {}
  template <typename U>
  ArenaAllocator(const ArenaAllocator<U>& other) noexcept : arena_(&other.arena()) {}

  T* allocate(std::size_t n) {
    if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
    return static_cast<T*>(arena_->allocate(n * sizeof(T), alignof(T)));
  }
  void deallocate(T* p, std::size_t n) noexcept { arena_->deallocate(p, n * sizeof(T)); }

  ObjectArena& arena() const noexcept { return *arena_; }
  friend bool operator==(const ArenaAllocator& a, const ArenaAllocator& b) noexcept { return a.arena_ == b.arena_; }

 private:
  ObjectArena* arena_;
};

}  // namespace corvane::detail
