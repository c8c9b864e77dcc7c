// The blocks and references of an ObjectArena, and the regions kept between arenas.
#include "base/object_arena.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <utility>
#include <vector>

#include "corvane/base/ordered_map.hpp"

#if defined(__linux__) && !defined(CORVANE_ARENA_ASAN)
#include <sys/mman.h>
#define CORVANE_ARENA_MMAP 1
#endif

namespace corvane::detail {
namespace {

// A small arena (a procedure text of a few statements) takes one small block
// from malloc, and each block after it is as large as all before it, up to
// kRampBytes in all. Past that, or from the start when the creator expects
// as much, blocks are regions of whole huge pages. Every block but the last
// is full up to a tail too short for the next object, so few large blocks
// waste less than many small ones. The malloc sizes count what malloc adds
// to a request (its chunk header, rounded up).
constexpr std::size_t kFirstBlock = 4 << 10;
constexpr std::size_t kRampBytes = 1 << 20;
constexpr std::size_t kMallocOverhead = 32;
// A request larger than this gets a block of its own, so that the tail of
// the current block is not given up for it.
constexpr std::size_t kOwnBlock = 256 << 10;

// Regions are whole huge pages, aligned to one, so that each can be faulted
// in at once; where huge pages are not to be had the kernel faults them in a
// page at a time, as any other memory.
constexpr std::size_t kRegionSize = std::size_t{2} << 20;

constexpr std::size_t round_up_to_region(std::size_t bytes) noexcept {
  return (bytes + kRegionSize - 1) & ~(kRegionSize - 1);
}

struct Region {
  char* base = nullptr;
  std::size_t size = 0;
};

// Under AddressSanitizer regions come from malloc, whose blocks the leak
// checker scans for the strings the model objects in them own.
Region map_region(std::size_t size) noexcept {
#ifdef CORVANE_ARENA_MMAP
  // Mapped one region larger, so that an aligned region lies within it; the
  // rest is given back at once.
  const std::size_t span = size + kRegionSize;
  void* raw = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return {};
  const auto start = reinterpret_cast<std::uintptr_t>(raw);
  const std::uintptr_t base = (start + kRegionSize - 1) & ~(kRegionSize - 1);
  if (base > start) munmap(raw, base - start);
  if (start + span > base + size) munmap(reinterpret_cast<void*>(base + size), start + span - base - size);
#ifdef MADV_HUGEPAGE
  madvise(reinterpret_cast<void*>(base), size, MADV_HUGEPAGE);
#endif
  return {reinterpret_cast<char*>(base), size};
#else
  return {static_cast<char*>(std::malloc(size)), size};
#endif
}

void unmap_region(Region region) noexcept {
#ifdef CORVANE_ARENA_MMAP
  munmap(region.base, region.size);
#else
  std::free(region.base);
#endif
}

// The regions of released arenas, for the arenas that come after them on any
// thread. Never destroyed: an arena may be released during the program's exit.
class KeptRegions {
 public:
  static KeptRegions& instance() {
    static KeptRegions* const kept = new KeptRegions;
    return *kept;
  }

  // The largest kept region of at least `bytes`, or none.
  Region take(std::size_t bytes) noexcept {
    const std::lock_guard lock(mutex_);
    auto best = regions_.end();
    for (auto it = regions_.begin(); it != regions_.end(); ++it) {
      if (it->size >= bytes && (best == regions_.end() || it->size > best->size)) best = it;
    }
    if (best == regions_.end()) return {};
    const Region out = *best;
    *best = regions_.back();
    regions_.pop_back();
    kept_ -= out.size;
    return out;
  }

  std::size_t bytes() noexcept {
    const std::lock_guard lock(mutex_);
    return kept_;
  }

  void clear() noexcept {
    std::array<Region, kMaxRegions> regions{};
    std::size_t count = 0;
    {
      const std::lock_guard lock(mutex_);
      for (const Region& region : regions_) regions[count++] = region;
      regions_.clear();  // its capacity stays: give() allocates nothing
      kept_ = 0;
    }
    for (std::size_t i = 0; i < count; ++i) unmap_region(regions[i]);
  }

  // Keeps what of `region` the bound leaves room for (its start: the pages
  // its arena touched first) and gives the rest back.
  void give(Region region) noexcept {
    Region rest = region;
    {
      const std::lock_guard lock(mutex_);
      std::size_t keep = std::min(region.size, ObjectArena::kMaxKeptBytes - kept_) & ~(kRegionSize - 1);
#ifndef CORVANE_ARENA_MMAP
      if (keep < region.size) keep = 0;  // malloc's blocks are given back whole
#endif
      if (keep != 0) {
        regions_.push_back({region.base, keep});  // within the capacity reserved
        kept_ += keep;
        rest = {region.base + keep, region.size - keep};
      }
    }
    if (rest.size != 0) unmap_region(rest);
  }

 private:
  static constexpr std::size_t kMaxRegions = ObjectArena::kMaxKeptBytes / kRegionSize;

  KeptRegions() { regions_.reserve(kMaxRegions); }

  std::mutex mutex_;
  std::vector<Region> regions_;
  std::size_t kept_ = 0;
};

// The small blocks (from malloc) of arenas released on this thread, for the
// next small arena on it: a template's copy or a short procedure text, made
// and let go again and again, takes its block without malloc, which would
// otherwise tidy its free lists on each request of that size. A few blocks
// of up to kKeptBlockBytes each are kept; the rest go back to malloc.
constexpr std::size_t kKeptBlocks = 4;
constexpr std::size_t kKeptBlockBytes = 32 << 10;

struct KeptBlock {
  void* raw = nullptr;
  std::size_t capacity = 0;  // of the storage after the block's header
};

struct KeptBlocks {
  std::array<KeptBlock, kKeptBlocks> blocks{};
  std::size_t count = 0;
  ~KeptBlocks() {
    for (std::size_t i = 0; i < count; ++i) std::free(blocks[i].raw);
    count = 0;
    gone = true;
  }
  // Set once the thread's blocks are freed at its exit: an arena released
  // after that frees its blocks at once.
  static thread_local bool gone;
};
thread_local bool KeptBlocks::gone = false;
thread_local KeptBlocks kept_blocks;

// A kept block of `capacity`, taken out. Only the size asked for serves: an
// arena grows by the same steps whether its blocks are new or kept.
KeptBlock take_kept_block(std::size_t capacity) noexcept {
  if (KeptBlocks::gone) return {};
  KeptBlocks& kept = kept_blocks;
  for (std::size_t i = 0; i < kept.count; ++i) {
    if (kept.blocks[i].capacity == capacity) {
      const KeptBlock out = kept.blocks[i];
      kept.blocks[i] = kept.blocks[--kept.count];
      return out;
    }
  }
  return {};
}

// Keeps `block` for the thread's next small arena, or frees it.
void keep_or_free_block(KeptBlock block) noexcept {
  if (!KeptBlocks::gone && block.capacity <= kKeptBlockBytes) {
    KeptBlocks& kept = kept_blocks;
    if (kept.count < kKeptBlocks) {
      kept.blocks[kept.count++] = block;
      return;
    }
  }
  std::free(block.raw);
}

}  // namespace

struct alignas(std::max_align_t) ObjectArena::Block {
  Block* next;
  std::size_t size;    // of the storage that follows the header
  std::size_t region;  // the bytes of the region the block is, or 0 for a block from malloc
  char* data() noexcept { return reinterpret_cast<char*>(this + 1); }
};

ObjectArena* ObjectArena::create(std::size_t expected_bytes) {
  auto* arena = new ObjectArena;
  arena->expected_ = expected_bytes;
  return arena;
}

// A block that holds at least `bytes`, linked in as the arena's first.
ObjectArena::Block* ObjectArena::new_block(std::size_t bytes) {
  Block* block = nullptr;
  if (bytes > kOwnBlock || std::max(expected_, taken_ + kFirstBlock) < kRampBytes) {
    // The first block holds what the creator expects, up to a block of its
    // own: a small arena that knows its size takes one block.
    const std::size_t ramp = taken_ == 0 ? std::clamp(expected_ + sizeof(Block) + kMallocOverhead, kFirstBlock, kOwnBlock)
                                         : taken_ + kFirstBlock;
    const std::size_t capacity = bytes > kOwnBlock ? bytes : std::max(ramp - sizeof(Block) - kMallocOverhead, bytes);
    void* raw = take_kept_block(capacity).raw;
    if (raw == nullptr) raw = std::malloc(sizeof(Block) + capacity);
    if (raw == nullptr) throw std::bad_alloc();
    block = new (raw) Block{blocks_, capacity, 0};
    taken_ += sizeof(Block) + capacity + kMallocOverhead;
  } else {
    Region region = KeptRegions::instance().take(sizeof(Block) + bytes);
    if (region.base == nullptr) {
      // What the creator expects and has not had yet, and at least as much
      // again as the arena holds: a few regions serve any size.
      const std::size_t expected_rest = expected_ > taken_ ? expected_ - taken_ : 0;
      const std::size_t least = round_up_to_region(sizeof(Block) + bytes);
      region = map_region(std::max(round_up_to_region(std::max(expected_rest, taken_)), least));
      // A hint too large for the address space (or the commit limit) is let go.
      if (region.base == nullptr) region = map_region(least);
      if (region.base == nullptr) throw std::bad_alloc();
    }
    block = new (region.base) Block{blocks_, region.size - sizeof(Block), region.size};
    taken_ += region.size;
  }
  blocks_ = block;
  poison(block->data(), block->size);
  return block;
}

void* ObjectArena::allocate_slow(std::size_t bytes, std::size_t alignment) {
  const std::size_t size = round_up(bytes);
  if (size < bytes || alignment > kAlignment || size > static_cast<std::size_t>(-1) / 2 - sizeof(Block)) {
    throw std::bad_alloc();
  }
  // A block of its own leaves the current block's tail for the next objects.
  const bool own = size > kOwnBlock;
  Block* block = new_block(size);
  char* out = block->data();
  if (!own) {
    next_ = out + size;
    end_ = out + block->size;
  }
  take(out, size);
  return out;
}

std::size_t ObjectArena::kept_bytes() noexcept { return KeptRegions::instance().bytes(); }

void ObjectArena::release_kept() noexcept { KeptRegions::instance().clear(); }

namespace {
// The arena that MapArenaScope names on this thread, or null.
thread_local ObjectArena* map_arena = nullptr;

// An arena's map storage begins with its arena, for free_map_storage, in a
// header that keeps the entries aligned.
struct alignas(std::max_align_t) MapStorageHeader {
  ObjectArena* arena;
};
}  // namespace

MapArenaScope::MapArenaScope(ObjectArena* arena) noexcept : previous_(std::exchange(map_arena, arena)) {}
MapArenaScope::~MapArenaScope() { map_arena = previous_; }

void* allocate_map_storage(std::size_t bytes, bool& in_arena) {
  ObjectArena* const arena = map_arena;
  in_arena = arena != nullptr;
  if (arena == nullptr) return ::operator new(bytes);
  void* raw = arena->allocate(sizeof(MapStorageHeader) + bytes, alignof(MapStorageHeader));
  return ::new (raw) MapStorageHeader{arena} + 1;
}

void free_map_storage(void* data, std::size_t bytes, bool in_arena) noexcept {
  if (!in_arena) {
    ::operator delete(data);
    return;
  }
  MapStorageHeader* const header = static_cast<MapStorageHeader*>(data) - 1;
  header->arena->deallocate(header, sizeof(MapStorageHeader) + bytes);
}

void ObjectArena::destroy() noexcept {
  for (Block* block = blocks_; block != nullptr;) {
    Block* next = block->next;
    unpoison(block->data(), block->size);
    if (block->region != 0) {
      KeptRegions::instance().give({reinterpret_cast<char*>(block), block->region});
    } else {
      keep_or_free_block({block, block->size});
    }
    block = next;
  }
  delete this;
}

}  // namespace corvane::detail
