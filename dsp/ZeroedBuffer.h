#pragma once
// Engine buffers: allocated only by the engines' Init, zeroed, and null (never an exception)
// when the memory is not there, so a failed Init leaves an empty, safe engine.

#include <cstdint>
#include <memory>
#include <new>

template <class T>
std::unique_ptr<T[]> AllocateZeroed(int64_t n)
{
  if (n < 1)
    return nullptr;
  return std::unique_ptr<T[]>(new (std::nothrow) T[static_cast<size_t>(n)]());
}
