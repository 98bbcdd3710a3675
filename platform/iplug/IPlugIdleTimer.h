#pragma once
// The framework's idle timer: calls its tick every 20 ms, on the host's Linux run loop when
// the host offers one, otherwise on a thread of its own. Every tick runs under the given
// mutex, the one the wrapper holds around the host's main-thread calls, so a tick never
// overlaps them.

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/iplug/HostCallMutex.h"
#include "platform/vst3/iplugview.h"

namespace iplug {

class IdleTimer {
 public:
  IdleTimer(HostCallMutex& mutex, std::function<void()> tick, int periodMs);
  ~IdleTimer();
  IdleTimer(const IdleTimer&) = delete;
  IdleTimer& operator=(const IdleTimer&) = delete;

  // Runs on the run loop when it accepts the timer, else on our own thread.
  void Start(Steinberg::Linux::IRunLoop* runLoop);
  // Stops and, for the thread, joins it. Safe with the mutex held, and from inside a tick.
  void Stop();

  bool IsRunning() const;
  bool IsOnRunLoop() const { return mRunLoop != nullptr; }

 private:
  class Handler;
  void ThreadMain();
  void RunTick();

  HostCallMutex& mMutex;
  std::function<void()> mTick;
  const int mPeriodMs;

  Steinberg::Linux::IRunLoop* mRunLoop = nullptr;  // holds a reference while registered
  Handler* mHandler = nullptr;

  std::thread mThread;
  std::mutex mStateMutex;
  std::condition_variable mWake;
  bool mStopRequested = false;
};

}  // namespace iplug
