/*
 * Replaces the global operator new and delete with malloc and free, counting each request so that
 * a test can compare AllocationCount before and after a piece of code.
 */
#include "common/CountingAllocator.h"

#include <cstdlib>
#include <new>

namespace q3test {

std::atomic<int64_t>& AllocationCount()
{
  // A function-local static is initialised in time even when another source file's static
  // initialiser allocates first.
  static std::atomic<int64_t> count{0};
  return count;
}

} // namespace q3test

namespace {

void* CountedAllocate(std::size_t size)
{
  q3test::AllocationCount().fetch_add(1, std::memory_order_relaxed);
  // malloc(0) may return null, which plain new would report as a failure, so size 0 asks for one
  // byte.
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
