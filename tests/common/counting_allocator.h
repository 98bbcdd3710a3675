#pragma once

#include <atomic>
#include <cstdint>

// Counts every global operator new of the process (link q3_test_common into the
// executable), so a test can prove a stretch of code allocates nothing. Sanitizer builds keep
// their own allocator, so there nothing is counted and AllocationCountingAvailable() is false.
namespace q3test {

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

} // namespace q3test
