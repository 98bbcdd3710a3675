// Reference counting for objects we hand to hosts. An object starts with one
// reference; the last release deletes it.
#pragma once

#include "platform/vst3/funknown.h"

namespace Steinberg {

class FObject {
 public:
  FObject() = default;
  FObject(const FObject&) = delete;
  FObject& operator=(const FObject&) = delete;
  virtual ~FObject() = default;

  uint32 AddRefCount() { return refCount_.fetch_add(1, std::memory_order_relaxed) + 1; }
  uint32 ReleaseCount() {
    const uint32 left = refCount_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) {
      BeforeDestroy();
      delete this;
    }
    return left;
  }
  // Adds a reference only while the object is alive (count above 0): lets a
  // process-wide cache hand out an object whose last release may be under way.
  bool TryAddRef() {
    uint32 count = refCount_.load(std::memory_order_relaxed);
    while (count != 0)
      if (refCount_.compare_exchange_weak(count, count + 1, std::memory_order_acq_rel)) return true;
    return false;
  }
  uint32 RefCount() const { return refCount_.load(std::memory_order_relaxed); }

 protected:
  // Runs on the last release before the destructors: the place to stop anything
  // that could still call into the object (timers, threads).
  virtual void BeforeDestroy() {}

 private:
  std::atomic<uint32> refCount_{1};
};

// Answers a queryInterface for interface I when the ID matches, adding a reference.
template <class I, class Self>
bool QueryAs(Self* self, const TUID iid, void** obj) {
  if (!IIDEqual(iid, I::iid)) return false;
  I* asInterface = self;
  asInterface->addRef();
  *obj = asInterface;
  return true;
}

// QueryAs for the object's main interface I, which also answers for FUnknown.
template <class I, class Self>
bool QueryAsMain(Self* self, const TUID iid, void** obj) {
  if (!IIDEqual(iid, FUnknown::iid)) return QueryAs<I>(self, iid, obj);
  I* asInterface = self;
  asInterface->addRef();
  *obj = asInterface;
  return true;
}

// The whole queryInterface of an object that offers one interface I (and FUnknown).
template <class I, class Self>
tresult QuerySingleInterface(Self* self, const TUID iid, void** obj) {
  if (!obj) return kInvalidArgument;
  if (QueryAsMain<I>(self, iid, obj)) return kResultOk;
  *obj = nullptr;
  return kNoInterface;
}

}  // namespace Steinberg

// addRef/release of a class that derives from FObject and one or more interfaces.
#define Q3_REFCOUNT_METHODS                                       \
  ::Steinberg::uint32 addRef() override { return AddRefCount(); } \
  ::Steinberg::uint32 release() override { return ReleaseCount(); }
