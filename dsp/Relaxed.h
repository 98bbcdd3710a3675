#pragma once

#include <atomic>

// A word one thread writes and another reads without a lock. Ordering is not
// needed: each value stands on its own, so every access is relaxed.
template <class T>
class Relaxed
{
public:
  constexpr Relaxed() : mValue(T{}) {}
  constexpr Relaxed(T value) : mValue(value) {}
  Relaxed(const Relaxed&) = delete;
  Relaxed& operator=(const Relaxed&) = delete;

  operator T() const { return mValue.load(std::memory_order_relaxed); }
  T Load() const { return mValue.load(std::memory_order_relaxed); }

  Relaxed& operator=(T value)
  {
    mValue.store(value, std::memory_order_relaxed);
    return *this;
  }
  void Store(T value) { mValue.store(value, std::memory_order_relaxed); }

private:
  std::atomic<T> mValue;
};
