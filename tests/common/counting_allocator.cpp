#include "tests/common/counting_allocator.h"

#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define Q3_SANITIZER_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define Q3_SANITIZER_ALLOCATOR 1
#endif
#endif

namespace
{
thread_local int64_t tThreadAllocations = 0;

// The calling thread's limit (ThreadAllocationLimit); plain words, so nothing to destroy.
struct ThreadLimit
{
  bool mActive = false;
  std::size_t mMaxBytes = 0;
  // Requests still to be granted; negative means their number is unlimited.
  int64_t mAllowedCount = -1;
  std::size_t mLargestRequest = 0;
  int64_t mFailedRequests = 0;
};
thread_local ThreadLimit tLimit;

// Whether the limit refuses this request; counts it against the limit otherwise.
[[maybe_unused]] bool LimitRefuses(std::size_t size)
{
  ThreadLimit& limit = tLimit;
  if (!limit.mActive)
    return false;
  if (size > limit.mLargestRequest)
    limit.mLargestRequest = size;
  // With maxBytes 1000 and allowedCount 1, requests of 2000, 500 and 500 bytes are refused,
  // granted and refused: an oversized one does not use up the count.
  const bool refused = size > limit.mMaxBytes || limit.mAllowedCount == 0;
  if (refused)
    ++limit.mFailedRequests;
  else if (limit.mAllowedCount > 0)
    --limit.mAllowedCount;
  return refused;
}
} // namespace

namespace q3test
{

std::atomic<int64_t>& AllocationCount()
{
  static std::atomic<int64_t> count{0};
  return count;
}

int64_t ThreadAllocationCount() { return tThreadAllocations; }

ThreadAllocationLimit::ThreadAllocationLimit(std::size_t maxBytes, int64_t allowedCount)
{
  tLimit = ThreadLimit{true, maxBytes, allowedCount, 0, 0};
}
ThreadAllocationLimit::~ThreadAllocationLimit() { tLimit.mActive = false; }
std::size_t ThreadAllocationLimit::LargestRequest() const { return tLimit.mLargestRequest; }
int64_t ThreadAllocationLimit::FailedRequests() const { return tLimit.mFailedRequests; }

#ifdef Q3_SANITIZER_ALLOCATOR
bool AllocationCountingAvailable() { return false; }
#else
bool AllocationCountingAvailable() { return true; }
#endif

} // namespace q3test

#ifndef Q3_SANITIZER_ALLOCATOR

namespace
{

void* CountedAllocate(std::size_t size)
{
  q3test::AllocationCount().fetch_add(1, std::memory_order_relaxed);
  ++tThreadAllocations;
  if (LimitRefuses(size))
    return nullptr;
  // malloc(0) may return null, which the callers would take for out of memory.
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
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
  return CountedAllocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
  return CountedAllocate(size);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

#endif
