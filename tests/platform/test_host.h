/*
 * Lets a test act as the host of a plug-in in its own process. HostApplication hands out its
 * RunLoop through queryInterface, timers registered there wait until FireAll runs them, and
 * ComponentHandler logs the edits and restarts reported to it. ParamChanges gathers automation
 * points into ParamQueue objects, and Block ties sample buffers to a ProcessData ready for a
 * process call. The first three derive from FObject and are reference counted, while the others
 * belong to whoever creates them. The lists have no lock, so calls that touch them must not
 * overlap.
 */
#pragma once
// Host-side objects for driving a plug-in in-process: the host application, a run loop whose
// timers the test fires, a component handler that records calls, and parameter queues.

#include <string>
#include <utility>
#include <vector>

#include "platform/vst3/vst3.h"

namespace testhost {

using namespace Steinberg;
using namespace Steinberg::Vst;

class RunLoop : public FObject, public Linux::IRunLoop {
 public:
  tresult queryInterface(const TUID iid, void** obj) override {
    if (QueryAs<Linux::IRunLoop>(this, iid, obj)) return kResultOk;
    *obj = nullptr;
    return kNoInterface;
  }
  Q3_REFCOUNT_METHODS
  tresult registerEventHandler(Linux::IEventHandler*, Linux::FileDescriptor) override {
    return kResultOk;
  }
  tresult unregisterEventHandler(Linux::IEventHandler*) override { return kResultOk; }
  tresult registerTimer(Linux::ITimerHandler* handler, Linux::TimerInterval ms) override {
    // Each registration holds a reference, given back by unregisterTimer or the destructor, so a
    // listed handler stays alive.
    handler->addRef();
    timers.push_back({handler, ms});
    return kResultOk;
  }
  tresult unregisterTimer(Linux::ITimerHandler* handler) override {
    // Removes the first match only: a handler registered twice needs two calls. Returning right
    // after the erase means the shifted indices are never used.
    for (size_t i = 0; i < timers.size(); ++i)
      if (timers[i].first == handler) {
        timers[i].first->release();
        timers.erase(timers.begin() + static_cast<long>(i));
        return kResultOk;
      }
    return kResultFalse;
  }
  void FireAll() {
    // onTimer may register or unregister timers, which would invalidate iterators into the live
    // list. A timer added during a pass first fires in the next one. The stored intervals play no
    // part.
    auto copy = timers;
    for (auto& timer : copy) timer.first->onTimer();
  }
  ~RunLoop() override {
    for (auto& timer : timers) timer.first->release();
  }
  std::vector<std::pair<Linux::ITimerHandler*, Linux::TimerInterval>> timers;
};

// The host context: IHostApplication with a name, and optionally a run loop.
class HostApplication : public FObject, public IHostApplication {
 public:
  explicit HostApplication(std::string name, RunLoop* runLoop = nullptr)
      : name_(std::move(name)), runLoop_(runLoop) {}
  tresult queryInterface(const TUID iid, void** obj) override {
    if (IIDEqual(iid, FUnknown::iid) || IIDEqual(iid, IHostApplication::iid)) {
      addRef();
      *obj = static_cast<IHostApplication*>(this);
      return kResultOk;
    }
    // The run loop is a separate object, so the new reference is counted on it and not on the host
    // application.
    if (runLoop_ && IIDEqual(iid, Linux::IRunLoop::iid)) {
      runLoop_->addRef();
      *obj = static_cast<Linux::IRunLoop*>(runLoop_);
      return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
  }
  Q3_REFCOUNT_METHODS
  tresult getName(String128 name) override {
    Utf8ToUtf16(name_, name, 128);
    return kResultOk;
  }
  tresult createInstance(TUID, TUID, void** obj) override {
    *obj = nullptr;
    return kNotImplemented;
  }

 private:
  std::string name_;
  // Held without a reference: the creator must keep the run loop alive for as long as this object
  // can be queried.
  RunLoop* runLoop_;
};

class ComponentHandler : public FObject, public IComponentHandler {
 public:
  tresult queryInterface(const TUID iid, void** obj) override {
    if (QueryAs<IComponentHandler>(this, iid, obj)) return kResultOk;
    *obj = nullptr;
    return kNoInterface;
  }
  Q3_REFCOUNT_METHODS
  tresult beginEdit(ParamID id) override {
    calls.push_back({'b', id});
    return kResultOk;
  }
  // The value goes to edits and the order to calls: a gesture on parameter 7 that sets 0.5 leaves
  // b7, p7, e7 in calls and {7, 0.5} in edits.
  tresult performEdit(ParamID id, ParamValue value) override {
    edits.push_back({id, value});
    calls.push_back({'p', id});
    return kResultOk;
  }
  tresult endEdit(ParamID id) override {
    calls.push_back({'e', id});
    return kResultOk;
  }
  tresult restartComponent(int32 flags) override {
    restarts.push_back(flags);
    return kResultOk;
  }
  std::vector<std::pair<ParamID, ParamValue>> edits;
  // beginEdit 'b', performEdit 'p' and endEdit 'e' in order.
  std::vector<std::pair<char, ParamID>> calls;
  std::vector<int32> restarts;
};

class ParamQueue : public IParamValueQueue {
 public:
  explicit ParamQueue(ParamID id) : id_(id) {}
  tresult queryInterface(const TUID, void** obj) override {
    *obj = nullptr;
    return kNoInterface;
  }
  // The count is fixed at 1 and release deletes nothing, because queues live by value inside
  // ParamChanges::queues.
  uint32 addRef() override { return 1; }
  uint32 release() override { return 1; }
  ParamID getParameterId() override { return id_; }
  int32 getPointCount() override { return static_cast<int32>(points.size()); }
  tresult getPoint(int32 index, int32& offset, ParamValue& value) override {
    if (index < 0 || index >= getPointCount()) return kInvalidArgument;
    offset = points[static_cast<size_t>(index)].first;
    value = points[static_cast<size_t>(index)].second;
    return kResultOk;
  }
  // Points keep the order in which they were added and are not sorted by offset, so callers add
  // them in ascending offset.
  tresult addPoint(int32 offset, ParamValue value, int32& index) override {
    index = getPointCount();
    points.push_back({offset, value});
    return kResultOk;
  }
  std::vector<std::pair<int32, ParamValue>> points;

 private:
  ParamID id_;
};

class ParamChanges : public IParameterChanges {
 public:
  tresult queryInterface(const TUID, void** obj) override {
    *obj = nullptr;
    return kNoInterface;
  }
  uint32 addRef() override { return 1; }
  uint32 release() override { return 1; }
  int32 getParameterCount() override { return static_cast<int32>(queues.size()); }
  IParamValueQueue* getParameterData(int32 index) override {
    return index >= 0 && index < getParameterCount() ? &queues[static_cast<size_t>(index)]
                                                     : nullptr;
  }
  // Appends a queue without looking for one with the same id; Add does that search. Growing the
  // vector may move the queues, so pointers returned earlier are not valid after this call.
  IParamValueQueue* addParameterData(const ParamID& id, int32& index) override {
    index = getParameterCount();
    queues.emplace_back(id);
    return &queues.back();
  }
  void Add(ParamID id, int32 offset, ParamValue value) {
    int32 index = 0;
    // Reuses the parameter's queue if there is one: adding (5, 0, 0.1), (5, 32, 0.2) and (7, 0,
    // 1.0) gives two queues, the first with two points.
    for (auto& q : queues)
      if (q.getParameterId() == id) return void(q.addPoint(offset, value, index));
    addParameterData(id, index)->addPoint(offset, value, index);
  }
  std::vector<ParamQueue> queues;
};

// Runs one block through IAudioProcessor::process with host-owned buffers.
template <class T>
struct Block {
  std::vector<std::vector<T>> in, out;
  std::vector<T*> inPtrs, outPtrs;
  AudioBusBuffers inBus{}, outBus{};
  ProcessData data{};

  // Outputs start at 9 and inputs at 0.5, so a sample the plug-in never wrote stands out. The
  // buses and data point into this object's own members, so a Block must be used where it was
  // built and not copied.
  Block(int channels, int frames, T value = T(0.5)) {
    in.assign(static_cast<size_t>(channels), std::vector<T>(static_cast<size_t>(frames), value));
    out.assign(static_cast<size_t>(channels), std::vector<T>(static_cast<size_t>(frames), T(9)));
    for (auto& c : in) inPtrs.push_back(c.data());
    for (auto& c : out) outPtrs.push_back(c.data());
    inBus.numChannels = channels;
    outBus.numChannels = channels;
    // The branch is chosen at compile time because the two buffer fields have different pointer
    // types: double fills the 64-bit one, float the 32-bit one.
    if constexpr (sizeof(T) == 8) {
      inBus.channelBuffers64 = inPtrs.data();
      outBus.channelBuffers64 = outPtrs.data();
      data.symbolicSampleSize = kSample64;
    } else {
      inBus.channelBuffers32 = inPtrs.data();
      outBus.channelBuffers32 = outPtrs.data();
      data.symbolicSampleSize = kSample32;
    }
    data.numSamples = frames;
    data.numInputs = 1;
    data.numOutputs = 1;
    data.inputs = &inBus;
    data.outputs = &outBus;
  }
};

}  // namespace testhost
