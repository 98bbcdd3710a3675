#include "common/counting_allocator.h"

#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define Q3_SANITIZER_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define Q3_SANITIZER_ALLOCATOR 1
#endif
#endif

namespace {
thread_local int64_t tThreadAllocations = 0;
} // namespace

namespace q3test {

std::atomic<int64_t>& AllocationCount()
{
  static std::atomic<int64_t> count{0};
  return count;
}

int64_t ThreadAllocationCount() { return tThreadAllocations; }

#ifdef Q3_SANITIZER_ALLOCATOR
bool AllocationCountingAvailable() { return false; }
#else
bool AllocationCountingAvailable() { return true; }
#endif

} // namespace q3test

#ifndef Q3_SANITIZER_ALLOCATOR

namespace {

void* CountedAllocate(std::size_t size)
{
  q3test::AllocationCount().fetch_add(1, std::memory_order_relaxed);
  ++tThreadAllocations;
  return std::malloc(size ? size : 1);
}

} // namespace

void* operator new(std::size_t size)
{
  if (void* p = CountedAllocate(size))
    return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size)
{
  if (void* p = CountedAllocate(size))
    return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return CountedAllocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return CountedAllocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

#endif
