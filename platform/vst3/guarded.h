// Host calls that must not let a C++ exception reach the host: the host is C-like code that
// cannot unwind our frames, so an escaping exception ends the process.
#pragma once

#include <new>

#include "platform/vst3/funknown.h"

namespace Steinberg {

// Runs a call answering a tresult: a failed allocation becomes kOutOfMemory, anything else
// (a thread that cannot start, a length error) kInternalError.
template <class Call>
tresult Guarded(Call&& call) noexcept {
  try {
    return call();
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;
  } catch (...) {
    return kInternalError;
  }
}

// The same for calls answering a value (a count, a TBool, a pointer): any failure gives
// `failed`, the answer that means "none" to the host.
template <class Value, class Call>
Value GuardedOr(Value failed, Call&& call) noexcept {
  try {
    return call();
  } catch (...) {
    return failed;
  }
}

}  // namespace Steinberg
