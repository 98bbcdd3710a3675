// The idle timer: period, serialisation with main-thread calls, and instances that come and go.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/vst3/memorystream.h"
#include "tests/platform/test_host.h"
#include "tests/platform/test_plug.h"

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// With a null host context there is no run loop to borrow, so the plug must tick from its own
// thread. 500 ms at a 20 ms period gives 500 / 20 = 25 ticks, and the bounds leave far more slack
// below than above.
TEST(IdleTimer, OwnThreadTicksAboutEvery20ms) {
  auto* plug = new TestPlug();
  IComponent* component = plug;
  ASSERT_EQ(component->initialize(nullptr), kResultOk);
  EXPECT_TRUE(plug->IdleTimerRunning());
  EXPECT_FALSE(plug->IdleTimerOnRunLoop());
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const int ticks = plug->mIdleTicks.load();
  EXPECT_GE(ticks, 15);  // 25 expected; loaded machines are slow, never fast
  EXPECT_LE(ticks, 27);
  component->terminate();
  EXPECT_FALSE(plug->IdleTimerRunning());
  // Read only after terminate has returned. The 60 ms wait spans three periods, so a thread still
  // running would change the count.
  const int after = plug->mIdleTicks.load();
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  EXPECT_EQ(plug->mIdleTicks.load(), after);
  component->release();
}

TEST(IdleTimer, HostRunLoopIsUsedWhenOffered) {
  auto* runLoop = new testhost::RunLoop();
  auto* app = new testhost::HostApplication("Test", runLoop);
  auto* plug = new TestPlug();
  IComponent* component = plug;
  // The run loop reaches the plug only through this host context, so it has to be passed at
  // initialize, where the timer starts.
  ASSERT_EQ(component->initialize(static_cast<IHostApplication*>(app)), kResultOk);
  EXPECT_TRUE(plug->IdleTimerOnRunLoop());
  ASSERT_EQ(runLoop->timers.size(), 1u);
  EXPECT_EQ(runLoop->timers[0].second, 20u);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // 50 ms covers two periods, yet the count stays at 0 because ticks now come only from FireAll,
  // one per call.
  EXPECT_EQ(plug->mIdleTicks.load(), 0);  // no thread of our own
  runLoop->FireAll();
  runLoop->FireAll();
  EXPECT_EQ(plug->mIdleTicks.load(), 2);
  component->terminate();
  // The timer must be off the loop before the plug is released, or the loop would keep an entry
  // for a dead object.
  EXPECT_TRUE(runLoop->timers.empty());
  component->release();
  app->release();
  runLoop->release();
}

TEST(IdleTimer, NeverOverlapsMainThreadCalls) {
  auto* plug = new TestPlug();
  // Set before initialize, since the timer thread may already be ticking once that returns.
  plug->mIdleSleepMs = 3;
  IComponent* component = plug;
  ASSERT_EQ(component->initialize(nullptr), kResultOk);
  auto* stream = new MemoryStream();
  for (int i = 0; i < 40; ++i) {
    plug->MainThreadWork(5);
    stream->seek(0, IBStream::kIBSeekSet, nullptr);
    component->getState(stream);
    component->setState(stream);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));  // a host's main loop has gaps
  }
  stream->release();
  // Without at least one tick, zero overlaps would prove nothing.
  EXPECT_GT(plug->mIdleTicks.load(), 0);
  EXPECT_EQ(plug->mOverlaps.load(), 0);
  component->terminate();
  component->release();
}

TEST(IdleTimer, ThousandInstancesCreatedAndReleased) {
  for (int i = 0; i < 1000; ++i) {
    auto* plug = new TestPlug();
    IComponent* component = plug;
    IEditController* controller = plug;
    component->initialize(nullptr);
    controller->initialize(nullptr);
    // Taken with the i % 3 test below, six rounds cover every mix: 1 processes and terminates, 2
    // only terminates, 3 only processes, and 0 does neither.
    if (i % 2) {
      // The VST3 call order: setup while inactive, then activate, then process, undone in reverse.
      // The 64-sample float block matches the setup's maximum size and sample format.
      ProcessSetup setup{kRealtime, kSample32, 64, 44100.0};
      plug->setupProcessing(setup);
      component->setActive(true);
      plug->setProcessing(true);
      testhost::Block<float> block(2, 64);
      plug->process(block.data);
      plug->setProcessing(false);
      component->setActive(false);
    }
    // Every third instance is released without terminate, as a crashing host might.
    if (i % 3) {
      controller->terminate();
      component->terminate();
    }
    // Both interface pointers refer to one object, so a single release ends it.
    component->release();
  }
  EXPECT_EQ(TestPlug::sLiveInstances.load(), 0);
}

}  // namespace
