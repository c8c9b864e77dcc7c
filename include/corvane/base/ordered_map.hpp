// corvane insertion-ordered map: the dictionary type of the job model.
//
// Keys keep the place of their first insertion; storing a key again replaces
// its value in place. Small maps (the usual parameter dictionary holds a few
// entries) are searched linearly; past a threshold a hash index is kept so that
// a statement with thousands of operands stays linear overall.
//
//   corvane::OrderedMap<std::string> m;
//   m.set("DSN", "A.B");
//   m.set("DISP", "SHR");
//   m.set("DSN", "C.D");          // keeps first place
//   if (const auto* v = m.find("DSN")) use(*v);
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace corvane {

template <typename V>
class OrderedMap {
 public:
  using value_type = std::pair<std::string, V>;
  using iterator = typename std::vector<value_type>::iterator;
  using const_iterator = typename std::vector<value_type>::const_iterator;

  OrderedMap() = default;
  OrderedMap(std::initializer_list<value_type> init) {
    for (const auto& kv : init) set(kv.first, kv.second);
  }
  OrderedMap(const OrderedMap& other) : entries_(other.entries_) { build_index(); }
  OrderedMap& operator=(const OrderedMap& other) {
    if (this != &other) {
      entries_ = other.entries_;
      build_index();
    }
    return *this;
  }
  OrderedMap(OrderedMap&&) noexcept = default;
  OrderedMap& operator=(OrderedMap&&) noexcept = default;

  /// Stores `value` under `key`; an existing key keeps its place.
  /// Returns true when the key was new.
  template <typename T>
  bool set(std::string_view key, T&& value) {
    if (auto pos = position(key); pos != npos) {
      entries_[pos].second = std::forward<T>(value);
      return false;
    }
    entries_.emplace_back(std::string(key), V(std::forward<T>(value)));
    if (index_) {
      (*index_)[entries_.back().first] = entries_.size() - 1;
    } else if (entries_.size() > kIndexThreshold) {
      build_index();
    }
    return true;
  }

  /// The value under `key`, or nullptr.
  const V* find(std::string_view key) const {
    auto pos = position(key);
    return pos == npos ? nullptr : &entries_[pos].second;
  }
  V* find(std::string_view key) {
    auto pos = position(key);
    return pos == npos ? nullptr : &entries_[pos].second;
  }

  bool contains(std::string_view key) const { return position(key) != npos; }

  /// Removes `key`; returns true when it was present. Later entries move up.
  bool erase(std::string_view key) {
    auto pos = position(key);
    if (pos == npos) return false;
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(pos));
    if (index_) build_index();
    return true;
  }

  /// Removes and returns the value under `key`, if any.
  std::unique_ptr<V> pop(std::string_view key) {
    auto pos = position(key);
    if (pos == npos) return nullptr;
    auto out = std::make_unique<V>(std::move(entries_[pos].second));
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(pos));
    if (index_) build_index();
    return out;
  }

  /// Makes room for `n` entries, so that storing up to `n` new keys
  /// allocates no more than once.
  void reserve(std::size_t n) {
    entries_.reserve(n);
    if (index_) index_->reserve(n);
  }

  void clear() {
    entries_.clear();
    index_.reset();
  }

  std::size_t size() const noexcept { return entries_.size(); }
  bool empty() const noexcept { return entries_.empty(); }
  iterator begin() noexcept { return entries_.begin(); }
  iterator end() noexcept { return entries_.end(); }
  const_iterator begin() const noexcept { return entries_.begin(); }
  const_iterator end() const noexcept { return entries_.end(); }
  const value_type& front() const { return entries_.front(); }
  const value_type& back() const { return entries_.back(); }

  friend bool operator==(const OrderedMap& a, const OrderedMap& b) { return a.entries_ == b.entries_; }

 private:
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);
  static constexpr std::size_t kIndexThreshold = 16;

  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
  };
  using Index = std::unordered_map<std::string, std::size_t, Hash, std::equal_to<>>;

  std::size_t position(std::string_view key) const {
    if (index_) {
      auto it = index_->find(key);
      return it == index_->end() ? npos : it->second;
    }
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      if (entries_[i].first == key) return i;
    }
    return npos;
  }

  void build_index() {
    if (entries_.size() <= kIndexThreshold) {
      index_.reset();
      return;
    }
    index_ = std::make_unique<Index>();
    index_->reserve(entries_.size());
    for (std::size_t i = 0; i < entries_.size(); ++i) (*index_)[entries_[i].first] = i;
  }

  std::vector<value_type> entries_;
  std::unique_ptr<Index> index_;
};

}  // namespace corvane
