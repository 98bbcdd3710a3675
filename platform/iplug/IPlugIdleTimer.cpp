#include "platform/iplug/IPlugIdleTimer.h"

#include <atomic>
#include <chrono>

#include "platform/vst3/fobject.h"

namespace iplug {

using namespace Steinberg;

// The object the host's run loop calls. The run loop may keep its reference
// after we unregister, so the handler outlives our link to it.
class IdleTimer::Handler : public FObject, public Linux::ITimerHandler {
 public:
  explicit Handler(IdleTimer* owner) : mOwner(owner) {}
  void Detach() { mOwner.store(nullptr); }

  tresult queryInterface(const TUID iid, void** obj) override {
    return QuerySingleInterface<Linux::ITimerHandler>(this, iid, obj);
  }
  Q3_REFCOUNT_METHODS

  void onTimer() override {
    if (IdleTimer* owner = mOwner.load()) owner->RunTick();
  }

 private:
  std::atomic<IdleTimer*> mOwner;
};

IdleTimer::IdleTimer(HostCallMutex& mutex, std::function<void()> tick, int periodMs)
    : mMutex(mutex), mTick(std::move(tick)), mPeriodMs(periodMs) {}

IdleTimer::~IdleTimer() { Stop(); }

bool IdleTimer::IsRunning() const { return mRunLoop != nullptr || mThread.joinable(); }

void IdleTimer::Start(Linux::IRunLoop* runLoop) {
  Stop();
  if (runLoop) {
    auto* handler = new Handler(this);
    if (runLoop->registerTimer(handler, static_cast<Linux::TimerInterval>(mPeriodMs)) ==
        kResultOk) {
      runLoop->addRef();
      mRunLoop = runLoop;
      mHandler = handler;
      return;
    }
    handler->Detach();
    handler->release();
  }
  {
    std::lock_guard<std::mutex> lock(mStateMutex);
    mStopRequested = false;
  }
  mThread = std::thread(&IdleTimer::ThreadMain, this);
}

void IdleTimer::Stop() {
  if (mRunLoop) {
    mHandler->Detach();
    mRunLoop->unregisterTimer(mHandler);
    mHandler->release();
    mRunLoop->release();
    mHandler = nullptr;
    mRunLoop = nullptr;
  }
  if (mThread.joinable()) {
    {
      std::lock_guard<std::mutex> lock(mStateMutex);
      mStopRequested = true;
    }
    mWake.notify_all();
    if (mThread.get_id() == std::this_thread::get_id())
      mThread.detach();  // asked from inside a tick: the loop ends when the tick returns
    else
      mThread.join();
  }
}

void IdleTimer::RunTick() {
  std::lock_guard<HostCallMutex> lock(mMutex);
  if (mTick) mTick();
}

void IdleTimer::ThreadMain() {
  using Clock = std::chrono::steady_clock;
  const auto period = std::chrono::milliseconds(mPeriodMs);
  auto next = Clock::now() + period;
  std::unique_lock<std::mutex> state(mStateMutex);
  while (!mStopRequested) {
    if (mWake.wait_until(state, next, [this] { return mStopRequested; })) break;
    next += period;
    if (next < Clock::now())
      next = Clock::now() + period;  // after a long tick, no burst of catch-up ticks
    // Wait for the host's main-thread call in progress, but give up at once when asked
    // to stop: the caller that stops us may be holding the mutex.
    std::unique_lock<HostCallMutex> plug(mMutex, std::defer_lock);
    while (!mStopRequested && !plug.try_lock())
      mWake.wait_for(state, std::chrono::milliseconds(1), [this] { return mStopRequested; });
    if (mStopRequested) break;
    state.unlock();
    if (mTick) mTick();
    plug.unlock();
    state.lock();
  }
}

}  // namespace iplug
