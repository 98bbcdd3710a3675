#pragma once

#include <atomic>
#include <cstdint>

// Counts every global operator new of the process (link CountingAllocator.cpp
// into the executable), so a test can prove a stretch of code allocates
// nothing.
namespace q3test {

std::atomic<int64_t>& AllocationCount();

// Allocations made while an instance is alive (on any thread).
class AllocationScope
{
public:
  AllocationScope() : mStart(AllocationCount().load()) {}
  int64_t Count() const { return AllocationCount().load() - mStart; }

private:
  int64_t mStart;
};

} // namespace q3test
