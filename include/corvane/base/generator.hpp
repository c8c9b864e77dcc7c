// corvane generator: a lazy sequence written as a coroutine, for the places
// where a caller stops pulling early (the lint runner's bound on findings).
//
//   corvane::Generator<int> count_to(int n) {
//     for (int i = 1; i <= n; ++i) co_yield i;
//   }
//   for (int i : count_to(3)) print(i);          // 1 2 3
//
// Nothing of the body runs until the first value is asked for, and it runs
// only as far as the values taken. A coroutine keeps references to its
// arguments: whatever they refer to must outlive the pulling. An exception
// thrown by the body reaches the caller at the step that pulled it.
#pragma once

#include <coroutine>
#include <cstddef>
#include <exception>
#include <iterator>
#include <optional>
#include <type_traits>
#include <utility>

namespace corvane {

template <typename T>
class Generator {
 public:
  struct promise_type {
    std::optional<T> current;
    std::exception_ptr error;

    Generator get_return_object() noexcept { return Generator(Handle::from_promise(*this)); }
    std::suspend_always initial_suspend() const noexcept { return {}; }
    std::suspend_always final_suspend() const noexcept { return {}; }
    std::suspend_always yield_value(T value) noexcept(std::is_nothrow_move_constructible_v<T>) {
      current = std::move(value);
      return {};
    }
    void return_void() const noexcept {}
    void unhandled_exception() noexcept { error = std::current_exception(); }
    template <typename U>
    void await_transform(U&&) = delete;  // a generator does not await
  };

  using Handle = std::coroutine_handle<promise_type>;

  /// Input iterator over the values; advancing it resumes the body.
  class iterator {
   public:
    using iterator_category = std::input_iterator_tag;
    using difference_type = std::ptrdiff_t;
    using value_type = T;

    iterator() = default;
    explicit iterator(Handle h) : h_(h) {}

    T& operator*() const { return *h_.promise().current; }
    T* operator->() const { return &*h_.promise().current; }
    iterator& operator++() {
      resume(h_);
      return *this;
    }
    void operator++(int) { ++*this; }
    friend bool operator==(const iterator& it, std::default_sentinel_t) noexcept { return !it.h_ || it.h_.done(); }

   private:
    Handle h_{};
  };

  Generator(Generator&& other) noexcept : h_(std::exchange(other.h_, {})) {}
  Generator& operator=(Generator&& other) noexcept {
    if (this != &other) {
      if (h_) h_.destroy();
      h_ = std::exchange(other.h_, {});
    }
    return *this;
  }
  Generator(const Generator&) = delete;
  Generator& operator=(const Generator&) = delete;
  ~Generator() {
    if (h_) h_.destroy();
  }

  /// Runs the body up to its first value. Call once.
  iterator begin() {
    if (h_) resume(h_);
    return iterator(h_);
  }
  std::default_sentinel_t end() const noexcept { return {}; }

 private:
  explicit Generator(Handle h) noexcept : h_(h) {}

  static void resume(Handle h) {
    h.promise().current.reset();
    h.resume();
    if (h.promise().error) std::rethrow_exception(std::exchange(h.promise().error, {}));
  }

  Handle h_;
};

}  // namespace corvane
