#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

// Counts every global operator new of the process (link q3_test_common into the
// executable), so a test can prove a stretch of code allocates nothing. Sanitizer builds keep
// their own allocator, so there nothing is counted and AllocationCountingAvailable() is false.
namespace q3test
{

bool AllocationCountingAvailable();
std::atomic<int64_t>& AllocationCount();
// Allocations made so far on the calling thread.
int64_t ThreadAllocationCount();

// Allocations made while an instance is alive (on any thread).
class AllocationScope
{
public:
  AllocationScope() : mStart(AllocationCount().load()) {}
  int64_t Count() const { return AllocationCount().load() - mStart; }

private:
  int64_t mStart;
};

// Allocations made on the creating thread while an instance is alive.
class ThreadAllocationScope
{
public:
  ThreadAllocationScope() : mStart(ThreadAllocationCount()) {}
  int64_t Count() const { return ThreadAllocationCount() - mStart; }

private:
  int64_t mStart;
};

// Out of memory on demand, on the creating thread while an instance is alive: requests above
// maxBytes fail, and with allowedCount >= 0 so does every request after that many. A failed
// request throws std::bad_alloc (the nothrow forms return null), as under a memory limit.
// Records the largest request made meanwhile. Not available in sanitizer builds.
class ThreadAllocationLimit
{
public:
  explicit ThreadAllocationLimit(std::size_t maxBytes, int64_t allowedCount = -1);
  ~ThreadAllocationLimit();
  ThreadAllocationLimit(const ThreadAllocationLimit&) = delete;
  ThreadAllocationLimit& operator=(const ThreadAllocationLimit&) = delete;
  std::size_t LargestRequest() const;
  int64_t FailedRequests() const;
};

} // namespace q3test
