// The objects a host hands to a plug-in: the host context (IHostApplication and
// the Linux run loop), the component handler, and the per-block parameter queues.
// The host owns them for the whole run; their reference counts only guard against
// a plug-in that releases more than it took.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "platform/vst3/vst3.h"

namespace plugin_host {

// Reference counting for host-owned objects: counted, never deleted by the plug-in.
class HostOwned {
 public:
  Steinberg::uint32 AddHostRef() { return ++mRefs; }
  Steinberg::uint32 ReleaseHostRef() {
    if (mRefs.load() == 1) {
      mOverReleased = true;
      return 1;
    }
    return --mRefs;
  }
  bool OverReleased() const { return mOverReleased; }

 private:
  std::atomic<Steinberg::uint32> mRefs{1};
  std::atomic<bool> mOverReleased{false};
};

// The run loop of the host's main thread. The host fires timers between blocks on a clock
// it advances by the audio it has processed, so runs are reproducible; with its editor open it
// goes on after (or without) the audio on the real clock, as a host's main loop would.
class RunLoop : public Steinberg::Linux::IRunLoop, public HostOwned {
 public:
  Steinberg::tresult queryInterface(const Steinberg::TUID iid, void** obj) override;
  Steinberg::uint32 addRef() override { return AddHostRef(); }
  Steinberg::uint32 release() override { return ReleaseHostRef(); }

  Steinberg::tresult registerEventHandler(Steinberg::Linux::IEventHandler* handler,
                                          Steinberg::Linux::FileDescriptor fd) override;
  Steinberg::tresult unregisterEventHandler(Steinberg::Linux::IEventHandler* handler) override;
  Steinberg::tresult registerTimer(Steinberg::Linux::ITimerHandler* handler,
                                   Steinberg::Linux::TimerInterval milliseconds) override;
  Steinberg::tresult unregisterTimer(Steinberg::Linux::ITimerHandler* handler) override;

  // Moves the clock forward and fires every timer that fell due, once per elapsed interval
  // (at most kMaxCatchUp times per timer), then serves readable file descriptors.
  void AdvanceAndFire(double milliseconds);
  // Fires every registered timer once, as one pass of a main loop would.
  void FireAllOnce();
  int TimerCount() const { return static_cast<int>(mTimers.size()); }
  int EventHandlerCount() const { return static_cast<int>(mEventHandlers.size()); }
  long long TimerCalls() const { return mTimerCalls; }
  // Drops every registration (a plug-in that did not unregister must not be called again).
  void Clear();

 private:
  struct Timer {
    Steinberg::Linux::ITimerHandler* mHandler;
    double mInterval;
    double mNextDue;
    long long mId;
  };
  struct EventHandler {
    Steinberg::Linux::IEventHandler* mHandler;
    int mFd;
  };
  static constexpr int kMaxCatchUp = 8;
  bool StillRegistered(long long id) const;
  void ServeEventHandlers();

  std::vector<Timer> mTimers;
  std::vector<EventHandler> mEventHandlers;
  double mNow = 0.0;
  long long mNextId = 1;
  long long mTimerCalls = 0;
};

// The context passed to initialize and to IPluginFactory3::setHostContext.
class HostContext : public Steinberg::Vst::IHostApplication, public HostOwned {
 public:
  HostContext(std::string name, bool offerHostApplication, RunLoop* runLoop)
      : mName(std::move(name)), mOfferHostApplication(offerHostApplication), mRunLoop(runLoop) {}

  Steinberg::tresult queryInterface(const Steinberg::TUID iid, void** obj) override;
  Steinberg::uint32 addRef() override { return AddHostRef(); }
  Steinberg::uint32 release() override { return ReleaseHostRef(); }

  Steinberg::tresult getName(Steinberg::Vst::String128 name) override;
  Steinberg::tresult createInstance(Steinberg::TUID cid, Steinberg::TUID iid, void** obj) override;

  Steinberg::FUnknown* AsUnknown() { return static_cast<Steinberg::Vst::IHostApplication*>(this); }

 private:
  std::string mName;
  bool mOfferHostApplication;
  RunLoop* mRunLoop;  // null: no run loop offered
};

struct ParameterEdit {
  Steinberg::Vst::ParamID mId;
  Steinberg::Vst::ParamValue mValue;
};

// One call of the plug-in's on its handler's edit methods, in order: a gesture is a begin, the
// performed edits, an end.
struct EditCall {
  enum Kind { kBegin, kPerform, kEnd };
  Kind mKind;
  Steinberg::Vst::ParamID mId;
  Steinberg::Vst::ParamValue mValue;  // kPerform only
};

// Records what the plug-in tells the host. Called from the host's thread or from the
// plug-in's own timer thread, so everything is under one mutex.
class ComponentHandler : public Steinberg::Vst::IComponentHandler,
                         public Steinberg::Vst::IComponentHandler2,
                         public HostOwned {
 public:
  Steinberg::tresult queryInterface(const Steinberg::TUID iid, void** obj) override;
  Steinberg::uint32 addRef() override { return AddHostRef(); }
  Steinberg::uint32 release() override { return ReleaseHostRef(); }

  Steinberg::tresult beginEdit(Steinberg::Vst::ParamID id) override;
  Steinberg::tresult performEdit(Steinberg::Vst::ParamID id,
                                 Steinberg::Vst::ParamValue value) override;
  Steinberg::tresult endEdit(Steinberg::Vst::ParamID id) override;
  Steinberg::tresult restartComponent(Steinberg::int32 flags) override;

  Steinberg::tresult setDirty(Steinberg::TBool state) override;
  Steinberg::tresult requestOpenEditor(Steinberg::FIDString name) override;
  Steinberg::tresult startGroupEdit() override;
  Steinberg::tresult finishGroupEdit() override;

  // The processor whose latency is read again on kLatencyChanged.
  void SetProcessor(Steinberg::Vst::IAudioProcessor* processor);
  void SetLatency(Steinberg::uint32 latency);
  Steinberg::uint32 Latency() const;

  // Every edit in arrival order.
  std::vector<ParameterEdit> Edits() const;
  // Every beginEdit, performEdit and endEdit in arrival order.
  std::vector<EditCall> EditCalls() const;
  // Edits not yet passed on to the processor; the host forwards them with the next block.
  std::vector<ParameterEdit> TakeUnforwardedEdits();
  std::vector<Steinberg::int32> Restarts() const;
  // True once an edit of `id` arrived after the first `sinceEdit` edits.
  bool HasEditSince(Steinberg::Vst::ParamID id, size_t sinceEdit) const;
  size_t EditCount() const;

 private:
  mutable std::mutex mMutex;
  Steinberg::Vst::IAudioProcessor* mProcessor = nullptr;
  Steinberg::uint32 mLatency = 0;
  std::vector<ParameterEdit> mEdits;
  std::vector<EditCall> mEditCalls;
  size_t mForwarded = 0;
  std::vector<Steinberg::int32> mRestarts;
};

class ParamValueQueue final : public Steinberg::Vst::IParamValueQueue, public HostOwned {
 public:
  explicit ParamValueQueue(Steinberg::Vst::ParamID id) : mId(id) {}
  Steinberg::tresult queryInterface(const Steinberg::TUID iid, void** obj) override;
  Steinberg::uint32 addRef() override { return AddHostRef(); }
  Steinberg::uint32 release() override { return ReleaseHostRef(); }

  Steinberg::Vst::ParamID getParameterId() override { return mId; }
  Steinberg::int32 getPointCount() override {
    return static_cast<Steinberg::int32>(mPoints.size());
  }
  Steinberg::tresult getPoint(Steinberg::int32 index, Steinberg::int32& sampleOffset,
                              Steinberg::Vst::ParamValue& value) override;
  Steinberg::tresult addPoint(Steinberg::int32 sampleOffset, Steinberg::Vst::ParamValue value,
                              Steinberg::int32& index) override;

 private:
  struct Point {
    Steinberg::int32 mOffset;
    Steinberg::Vst::ParamValue mValue;
  };
  Steinberg::Vst::ParamID mId;
  std::vector<Point> mPoints;
};

// The parameter changes of one block. Queues keep their addresses until Clear().
class ParameterChanges : public Steinberg::Vst::IParameterChanges, public HostOwned {
 public:
  ParameterChanges() = default;
  ParameterChanges(const ParameterChanges&) = delete;
  ParameterChanges& operator=(const ParameterChanges&) = delete;
  ~ParameterChanges() { Clear(); }

  Steinberg::tresult queryInterface(const Steinberg::TUID iid, void** obj) override;
  Steinberg::uint32 addRef() override { return AddHostRef(); }
  Steinberg::uint32 release() override { return ReleaseHostRef(); }

  Steinberg::int32 getParameterCount() override {
    return static_cast<Steinberg::int32>(mQueues.size());
  }
  Steinberg::Vst::IParamValueQueue* getParameterData(Steinberg::int32 index) override;
  Steinberg::Vst::IParamValueQueue* addParameterData(const Steinberg::Vst::ParamID& id,
                                                     Steinberg::int32& index) override;

  // Adds a point at `offset` to the queue of `id`, making the queue when needed.
  void Add(Steinberg::Vst::ParamID id, Steinberg::int32 offset, Steinberg::Vst::ParamValue value);
  void Clear();
  bool Empty() const { return mQueues.empty(); }

 private:
  std::vector<ParamValueQueue*> mQueues;
};

}  // namespace plugin_host
