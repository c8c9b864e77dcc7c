// corvane insertion-ordered map: the dictionary type of the job model.
//
// Keys keep the place of their first insertion; storing a key again replaces
// its value in place. Small maps (the usual parameter dictionary holds a few
// entries) are searched linearly; past a threshold a hash index is kept so that
// a statement with thousands of operands stays linear overall. The index is a
// flat table of entry positions, so copying a map copies two arrays and hashes
// no key again.
//
//   corvane::OrderedMap<std::string> m;
//   m.set("DSN", "A.B");
//   m.set("DISP", "SHR");
//   m.set("DSN", "C.D");          // keeps first place
//   if (const auto* v = m.find("DSN")) use(*v);
//   for (auto [key, value] : m) value = "X";   // keys are const; values may change
//
// Iteration gives, as std::flat_map does, a pair of references: the key as a
// `const std::string&` (a key changed in place would no longer match the
// index) and the value as a `V&` (`const V&` through a const map). Bind it
// with `auto`, `auto&&` or `const auto&`; `auto&` does not bind to it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace corvane {

namespace detail {

/// The one shared string of `key`, or nullptr when the key is to be its
/// entry's own: the keys that nearly every dictionary of a job holds (the
/// keyword operands of JCL, the first positional keys) are shared, and so are
/// other short keys, up to a bound, as they are met. The strings live as long
/// as the program.
const std::string* common_map_key(std::string_view key);

/// common_map_key(positional_key(index)), without building the key.
const std::string* common_positional_key(std::size_t index);

// The key of a map entry: a pointer to a common key, or to a string of the
// entry's own (marked by the low bit, free in a string's address). A
// dictionary of keyword operands so spends a pointer per key, not a string.
class MapKey {
 public:
  explicit MapKey(std::string_view key) : MapKey(key, common_map_key(key)) {}
  // `common` is common_map_key(key), when the caller has it already.
  MapKey(std::string_view key, const std::string* common)
      : bits_(common != nullptr ? reinterpret_cast<std::uintptr_t>(common)
                                : reinterpret_cast<std::uintptr_t>(new std::string(key)) | kOwned) {}
  MapKey(const MapKey& other)
      : bits_(other.owned() ? reinterpret_cast<std::uintptr_t>(new std::string(other.get())) | kOwned : other.bits_) {}
  MapKey(MapKey&& other) noexcept : bits_(std::exchange(other.bits_, 0)) {}
  MapKey& operator=(const MapKey& other) {
    if (this != &other) *this = MapKey(other);
    return *this;
  }
  MapKey& operator=(MapKey&& other) noexcept {
    std::swap(bits_, other.bits_);
    return *this;
  }
  ~MapKey() {
    if (owned()) delete &get();
  }

  const std::string& get() const noexcept { return *reinterpret_cast<const std::string*>(bits_ & ~kOwned); }
  /// True when this key is the common key `common` (compared by address).
  bool is(const std::string* common) const noexcept { return bits_ == reinterpret_cast<std::uintptr_t>(common); }
  bool owned() const noexcept { return (bits_ & kOwned) != 0; }

 private:
  static constexpr std::uintptr_t kOwned = 1;
  std::uintptr_t bits_;
};

// The statement parser's door into a map (see OrderedMap::find_or_add).
struct MapSlots;

/// `bytes` of storage for the entries of a map: from the arena that the code
/// running on this thread has named for its maps (a parse names its own, see
/// base/object_arena.hpp), else from the heap. `in_arena` tells which, for
/// free_map_storage.
void* allocate_map_storage(std::size_t bytes, bool& in_arena);
/// Gives back what allocate_map_storage returned, on any thread.
void free_map_storage(void* data, std::size_t bytes, bool in_arena) noexcept;

// The entries of a map in insertion order: a vector of its own, whose storage
// may come from a parse's arena (see allocate_map_storage), with its size and
// capacity in 32 bits each, so that a map takes three words.
template <typename E>
class EntryStore {
  static_assert(std::is_nothrow_move_constructible_v<E> && std::is_nothrow_move_assignable_v<E>);

 public:
  EntryStore() = default;
  EntryStore(const EntryStore& other) {
    if (other.size_ == 0) return;
    const Block block = allocate(other.size_);
    std::uint32_t done = 0;
    try {
      for (; done < other.size_; ++done) ::new (static_cast<void*>(block.data + done)) E(other.data_[done]);
    } catch (...) {
      std::destroy(block.data, block.data + done);
      release(block);
      throw;
    }
    adopt(block);
    size_ = other.size_;
  }
  EntryStore(EntryStore&& other) noexcept
      : data_(std::exchange(other.data_, nullptr)),
        size_(std::exchange(other.size_, 0)),
        capacity_(std::exchange(other.capacity_, 0)) {}
  EntryStore& operator=(const EntryStore& other) {
    if (this != &other) *this = EntryStore(other);
    return *this;
  }
  EntryStore& operator=(EntryStore&& other) noexcept {
    if (this != &other) {
      EntryStore gone(std::move(*this));
      data_ = std::exchange(other.data_, nullptr);
      size_ = std::exchange(other.size_, 0);
      capacity_ = std::exchange(other.capacity_, 0);
    }
    return *this;
  }
  ~EntryStore() {
    std::destroy(data_, data_ + size_);
    if (data_ != nullptr) release(current());
  }

  std::size_t size() const noexcept { return size_; }
  bool empty() const noexcept { return size_ == 0; }
  std::size_t capacity() const noexcept { return capacity_ & ~kArenaBit; }
  E& operator[](std::size_t i) noexcept { return data_[i]; }
  const E& operator[](std::size_t i) const noexcept { return data_[i]; }
  E& back() noexcept { return data_[size_ - 1]; }
  E* begin() noexcept { return data_; }
  E* end() noexcept { return data_ + size_; }
  const E* begin() const noexcept { return data_; }
  const E* end() const noexcept { return data_ + size_; }

  void reserve(std::size_t n) {
    if (n > capacity()) move_to(allocate(n));
  }
  void clear() noexcept {
    std::destroy(data_, data_ + size_);
    size_ = 0;
  }
  template <typename... A>
  void emplace_back(A&&... args) {
    if (size_ < capacity()) {
      ::new (static_cast<void*>(data_ + size_)) E(std::forward<A>(args)...);
    } else {
      // Built in the new storage before the old moves: `args` may refer to an entry.
      const Block block = allocate(size_ == 0 ? 1 : 2 * std::size_t{size_});
      try {
        ::new (static_cast<void*>(block.data + size_)) E(std::forward<A>(args)...);
      } catch (...) {
        release(block);
        throw;
      }
      move_to(block);
    }
    ++size_;
  }
  /// Removes the entry at `pos`; later entries move up.
  void erase(std::size_t pos) noexcept {
    std::move(data_ + pos + 1, data_ + size_, data_ + pos);
    std::destroy_at(data_ + --size_);
  }

 private:
  static constexpr std::uint32_t kArenaBit = std::uint32_t{1} << 31;

  struct Block {
    E* data;
    std::uint32_t capacity;  // with kArenaBit for an arena's storage
  };

  static Block allocate(std::size_t n) {
    if (n >= kArenaBit) throw std::length_error("OrderedMap: too many keys");
    bool in_arena = false;
    E* data = static_cast<E*>(allocate_map_storage(n * sizeof(E), in_arena));
    return {data, static_cast<std::uint32_t>(n) | (in_arena ? kArenaBit : 0)};
  }
  static void release(Block block) noexcept {
    free_map_storage(block.data, (block.capacity & ~kArenaBit) * sizeof(E), (block.capacity & kArenaBit) != 0);
  }
  Block current() const noexcept { return {data_, capacity_}; }
  void adopt(Block block) noexcept {
    data_ = block.data;
    capacity_ = block.capacity;
  }
  // Moves the entries into `block` and frees the old storage.
  void move_to(Block block) noexcept {
    if (data_ != nullptr) {
      for (std::uint32_t i = 0; i < size_; ++i) {
        ::new (static_cast<void*>(block.data + i)) E(std::move(data_[i]));
        std::destroy_at(data_ + i);
      }
      release(current());
    }
    adopt(block);
  }

  E* data_ = nullptr;
  std::uint32_t size_ = 0;
  std::uint32_t capacity_ = 0;  // kArenaBit: the storage is an arena's
};

/// The hash of a map key: its bytes, eight at a time, mixed with its length.
inline std::uint32_t map_key_hash(std::string_view key) noexcept {
  constexpr std::uint64_t kMul = 0xBF58476D1CE4E5B9ULL;
  const char* p = key.data();
  std::size_t n = key.size();
  std::uint64_t h = static_cast<std::uint64_t>(n) * 0x9E3779B97F4A7C15ULL;
  for (; n >= 8; n -= 8, p += 8) {
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    h = (h ^ word) * kMul;
    h ^= h >> 31;
  }
  if (n > 0) {
    std::uint64_t word = 0;
    std::memcpy(&word, p, n);
    h = (h ^ word) * kMul;
  }
  h ^= h >> 32;
  h *= 0x94D049BB133111EBULL;
  return static_cast<std::uint32_t>(h ^ (h >> 29));
}

// The hash index of a large OrderedMap: an open-addressing table (linear
// probing, at most half full) of entry positions, each beside its key's hash.
// It lives in one block, so that a copy is one allocation and one memcpy, and
// a table that grows or loses an entry never hashes a key again.
class KeyIndex {
 public:
  KeyIndex() = default;
  KeyIndex(const KeyIndex& other) : block_(other.block_ != nullptr ? clone(other.block_) : nullptr) {}
  KeyIndex(KeyIndex&& other) noexcept : block_(std::exchange(other.block_, nullptr)) {}
  KeyIndex& operator=(const KeyIndex& other) {
    if (this != &other) *this = KeyIndex(other);
    return *this;
  }
  KeyIndex& operator=(KeyIndex&& other) noexcept {
    if (this != &other) {
      reset();
      block_ = std::exchange(other.block_, nullptr);  // a moved-from map searches its (empty) entries
    }
    return *this;
  }
  ~KeyIndex() { delete[] block_; }

  explicit operator bool() const noexcept { return block_ != nullptr; }
  void reset() noexcept { delete[] std::exchange(block_, nullptr); }

  /// The position of `key` (whose hash is `hash`), compared with the keys
  /// that `key_at(position)` gives, or `npos`.
  template <typename KeyAt>
  std::size_t find(std::string_view key, std::uint32_t hash, const KeyAt& key_at) const {
    const std::uint32_t mask = block_[0].hash;
    for (std::uint32_t i = hash & mask;; i = (i + 1) & mask) {
      const Slot& slot = block_[i + 1];
      if (slot.position == 0) return npos;
      if (slot.hash == hash && key_at(slot.position - 1) == key) return slot.position - 1;
    }
  }

  /// Adds `position` under `hash`: its key is not in the table yet. Makes the
  /// table when there is none.
  void insert(std::size_t position, std::uint32_t hash);
  /// Makes room for `n` positions in all.
  void reserve(std::size_t n);
  /// Removes `position` (whose key's hash is `hash`); later positions move
  /// down by one, as the entries do.
  void erase(std::size_t position, std::uint32_t hash);

  static constexpr std::size_t npos = static_cast<std::size_t>(-1);

 private:
  // A position plus one (0: an empty slot) and its key's hash. block_[0] is
  // the header: the mask of the slots in `hash`, their count in use in
  // `position`; the slots follow it.
  struct Slot {
    std::uint32_t position;
    std::uint32_t hash;
  };
  static Slot* clone(const Slot* block);
  static Slot* allocate(std::uint32_t slots);
  void grow_to(std::uint32_t slots);
  void place(std::uint32_t position_plus_one, std::uint32_t hash) noexcept;

  Slot* block_ = nullptr;
};

}  // namespace detail

template <typename V>
class OrderedMap {
  template <bool Const>
  class Iterator;

 public:
  using key_type = std::string;
  using mapped_type = V;
  using value_type = std::pair<std::string, V>;
  using reference = std::pair<const std::string&, V&>;
  using const_reference = std::pair<const std::string&, const V&>;
  using iterator = Iterator<false>;
  using const_iterator = Iterator<true>;

  OrderedMap() = default;
  OrderedMap(std::initializer_list<value_type> init) {
    for (const auto& kv : init) set(kv.first, kv.second);
  }
  OrderedMap(const OrderedMap&) = default;
  OrderedMap& operator=(const OrderedMap&) = default;
  OrderedMap(OrderedMap&&) noexcept = default;
  OrderedMap& operator=(OrderedMap&&) noexcept = default;

  /// Stores `value` under `key`; an existing key keeps its place.
  /// Returns true when the key was new.
  template <typename T>
  bool set(std::string_view key, T&& value) {
    const std::string* common = detail::common_map_key(key);
    if (auto pos = position(key, common); pos != npos) {
      entries_[pos].value = std::forward<T>(value);
      return false;
    }
    append(key, common, std::forward<T>(value));
    return true;
  }

  /// The value under `key`, or nullptr.
  const V* find(std::string_view key) const {
    auto pos = position(key);
    return pos == npos ? nullptr : &entries_[pos].value;
  }
  V* find(std::string_view key) {
    auto pos = position(key);
    return pos == npos ? nullptr : &entries_[pos].value;
  }

  bool contains(std::string_view key) const { return position(key) != npos; }

  /// Removes `key`; returns true when it was present. Later entries move up.
  bool erase(std::string_view key) {
    auto pos = position(key);
    if (pos == npos) return false;
    erase_at(pos);
    return true;
  }

  /// Removes and returns the value under `key`, if any.
  std::unique_ptr<V> pop(std::string_view key) {
    auto pos = position(key);
    if (pos == npos) return nullptr;
    auto out = std::make_unique<V>(std::move(entries_[pos].value));
    erase_at(pos);
    return out;
  }

  /// Makes room for `n` entries, so that storing up to `n` new keys
  /// allocates no more than once.
  void reserve(std::size_t n) {
    entries_.reserve(n);
    if (index_) index_.reserve(n);
  }

  void clear() {
    entries_.clear();
    index_.reset();
  }

  std::size_t size() const noexcept { return entries_.size(); }
  bool empty() const noexcept { return entries_.empty(); }
  iterator begin() noexcept { return iterator(entries_.begin()); }
  iterator end() noexcept { return iterator(entries_.end()); }
  const_iterator begin() const noexcept { return const_iterator(entries_.begin()); }
  const_iterator end() const noexcept { return const_iterator(entries_.end()); }
  const_iterator cbegin() const noexcept { return begin(); }
  const_iterator cend() const noexcept { return end(); }
  /// The first entry; the map must not be empty.
  const_reference front() const { return *begin(); }
  /// The last entry; the map must not be empty.
  const_reference back() const { return *std::prev(end()); }

  friend bool operator==(const OrderedMap& a, const OrderedMap& b) {
    if (a.entries_.size() != b.entries_.size()) return false;
    for (std::size_t i = 0; i < a.entries_.size(); ++i) {
      if (a.entries_[i].key.get() != b.entries_[i].key.get() || !(a.entries_[i].value == b.entries_[i].value)) {
        return false;
      }
    }
    return true;
  }

 private:
  // Walks the entries in order and hands out the key as const, so that no
  // caller can rename an entry behind the index's back.
  // One entry: its key and its value, side by side.
  struct Entry {
    template <typename... T>
    Entry(detail::MapKey k, T&&... v) : key(std::move(k)), value(std::forward<T>(v)...) {}
    detail::MapKey key;
    V value;
  };

  template <bool Const>
  class Iterator {
    using Base = std::conditional_t<Const, const Entry*, Entry*>;
    using Value = std::conditional_t<Const, const V, V>;

   public:
    // The reference is a proxy (as std::flat_map's); the tag still says what
    // moves are cheap, so that std::prev and std::distance work as expected.
    using iterator_category = std::bidirectional_iterator_tag;
    using value_type = std::pair<std::string, V>;
    using difference_type = std::ptrdiff_t;
    using reference = std::pair<const std::string&, Value&>;

    // What operator-> points at: the pair of references, kept alive by the arrow itself.
    struct Arrow {
      reference ref;
      const reference* operator->() const noexcept { return &ref; }
    };

    Iterator() = default;
    explicit Iterator(Base it) noexcept : it_(it) {}
    /// A mutable iterator converts to a const one.
    template <bool C = Const, typename = std::enable_if_t<C>>
    Iterator(const Iterator<false>& other) noexcept : it_(other.base()) {}

    reference operator*() const noexcept { return reference(it_->key.get(), it_->value); }
    Arrow operator->() const noexcept { return Arrow{**this}; }
    Iterator& operator++() noexcept { ++it_; return *this; }
    Iterator operator++(int) noexcept { Iterator old = *this; ++it_; return old; }
    Iterator& operator--() noexcept { --it_; return *this; }
    Iterator operator--(int) noexcept { Iterator old = *this; --it_; return old; }
    friend bool operator==(const Iterator& a, const Iterator& b) noexcept { return a.it_ == b.it_; }
    const Base& base() const noexcept { return it_; }

   private:
    Base it_{};
  };

  static constexpr std::size_t npos = static_cast<std::size_t>(-1);
  static constexpr std::size_t kIndexThreshold = 16;

  std::size_t position(std::string_view key) const {
    if (index_) {
      return index_.find(key, detail::map_key_hash(key),
                         [this](std::size_t i) -> const std::string& { return entries_[i].key.get(); });
    }
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      if (entries_[i].key.get() == key) return i;
    }
    return npos;
  }

  // position(key) with `common` = common_map_key(key): an entry holds a
  // shared key through its shared string, so the address decides, unless the
  // entry's key is its own (a key learned by another thread just after this
  // map stored it as its own).
  std::size_t position(std::string_view key, const std::string* common) const {
    if (index_ || common == nullptr) return position(key);
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      const detail::MapKey& k = entries_[i].key;
      if (k.is(common) || (k.owned() && k.get() == key)) return i;
    }
    return npos;
  }

  // Appends `key` (`common` = common_map_key(key)), which the map lacks, with
  // a value built from `value` (V{} when none is given).
  template <typename... T>
  void append(std::string_view key, const std::string* common, T&&... value) {
    // Built in place: a value that is a text or a list is moved once, not twice.
    entries_.emplace_back(detail::MapKey(key, common), std::forward<T>(value)...);
    if (index_) {
      index_.insert(entries_.size() - 1, detail::map_key_hash(key));
    } else if (entries_.size() > kIndexThreshold) {
      build_index();
    }
  }

  // The value under `key` (`common` = common_map_key(key)), appended as V{}
  // when the key is new, and whether it was: one search serves a reader that
  // looks at the old value before it writes the new one in place.
  std::pair<V*, bool> find_or_add(std::string_view key, const std::string* common) {
    if (const auto pos = position(key, common); pos != npos) return {&entries_[pos].value, false};
    append(key, common);
    return {&entries_.back().value, true};
  }
  // Removes the entry at `pos` (< size()); later entries move up.
  void erase_at(std::size_t pos) {
    if (index_) {
      if (entries_.size() - 1 <= kIndexThreshold) {
        index_.reset();
      } else {
        index_.erase(pos, detail::map_key_hash(entries_[pos].key.get()));
      }
    }
    entries_.erase(pos);
  }
  friend struct detail::MapSlots;

  // Indexes every entry: the map has just outgrown linear search.
  void build_index() {
    index_.reserve(entries_.capacity());
    for (std::size_t i = 0; i < entries_.size(); ++i) index_.insert(i, detail::map_key_hash(entries_[i].key.get()));
  }

  detail::EntryStore<Entry> entries_;
  detail::KeyIndex index_;  // empty up to kIndexThreshold entries
};

namespace detail {

struct MapSlots {
  /// The value under `key` in `map` (`common` = common_map_key(key)), added
  /// as V{} when the key is new, and whether it was. The pointer holds until
  /// the map next changes.
  template <typename V>
  static std::pair<V*, bool> find_or_add(OrderedMap<V>& map, std::string_view key, const std::string* common) {
    return map.find_or_add(key, common);
  }

  /// The value under `key` in `map`, or null, and its position, so that it
  /// can be taken out without a second search (erase_at).
  template <typename V>
  static std::pair<V*, std::size_t> find_at(OrderedMap<V>& map, std::string_view key) {
    const std::size_t pos = map.position(key);
    return {pos == OrderedMap<V>::npos ? nullptr : &map.entries_[pos].value, pos};
  }

  /// Removes the entry at `pos`, which find_at gave since the map last changed.
  template <typename V>
  static void erase_at(OrderedMap<V>& map, std::size_t pos) {
    map.erase_at(pos);
  }
};

}  // namespace detail

}  // namespace corvane
