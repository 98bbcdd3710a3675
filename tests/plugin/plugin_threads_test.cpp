// The main thread edits parameters, resets meters, matches gain and idles while the audio
// thread processes and applies host changes. Run under ThreadSanitizer (label "thread").

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "tests/plugin/plugin_fixture.h"

namespace {

TEST(PluginThreads, EditsResetsAndMatchesWhileTheAudioThreadProcesses) {
  plugtest::ScopedDataHome home;
  auto plug = plugtest::MakeTestPlug();
  plug->SetTransport(true);
  plug->Setup(48000, 256);
  plug->HostInitialise("plugin-host");

  std::atomic<bool> stop{false};
  std::atomic<int> blocks{0};
  std::thread audio([&] {
    std::vector<double> l, r;
    plugtest::Sine(l, r, 256.0 / 48000.0, 48000, 1000, -20);
    int step = 0;
    while (!stop) {
      auto a = l, b = r;
      // Host automation arrives at the start of some blocks, on this thread.
      switch (step++ % 16) {
        case 3: plug->HostChange(kMeasureMode, (step / 16) % 5); break;
        case 5: plug->HostChange(kResetMeter, 1); break;
        case 6: plug->HostChange(kResetMeter, 0); break;
        case 9: plug->HostChange(kGainMatch, 1); break;
        case 10: plug->HostChange(kGainMatch, 0); break;
        case 12: plug->HostChange(kCeiling, (step / 16) % 2 ? -2.0 : -1.0); break;
        case 14: plug->HostChange(kLimiter, (step / 16) % 2); break;
        default: break;
      }
      plug->Process(a, b, 256);
      ++blocks;
    }
  });

  for (int i = 0; i < 300 || blocks < 200; ++i) {
    switch (i % 8) {
      case 0: plug->EditorChange(kMeasureMode, i % 5); break;
      case 1:
        plug->EditorChange(kResetMeter, 1);
        plug->EditorChange(kResetMeter, 0);
        break;
      case 2:
        plug->EditorChange(kGainMatch, 1);
        plug->EditorChange(kGainMatch, 0);
        break;
      case 3: plug->EditorChange(kCeiling, -0.5 - (i % 3)); break;
      case 4: plug->EditorChange(kTargetLevel, -23.0 + (i % 7)); break;
      case 5: plug->EditorChange(kMatchMode, i % 2); break;
      case 6: plug->OnReset(); break;
      default: break;
    }
    plug->OnIdle();
    std::this_thread::yield();
  }
  stop = true;
  audio.join();
  plug->OnIdle();
  EXPECT_FALSE(plug->mMatchGainPending);
  EXPECT_GE(blocks.load(), 200);
}

// A host change that touches only mirrors runs at once on the audio thread, latency step
// included, while the main thread holds the plug-in mutex (as around an engine reset).
TEST(PluginThreads, LatencyStepOfAHostChangeDoesNotWaitForThePluginMutex) {
  plugtest::ScopedDataHome home;
  auto plug = plugtest::MakeTestPlug();
  plug->Setup(48000, 256);
  plug->HostInitialise("plugin-host");

  struct Case {
    int param;
    double value;
    int latency;
  };
  const Case cases[] = {
      {kLimiter, 0, 0}, {kLimiter, 1, 127}, {kTargetLevel, -14.0, 127}, {kMono, 1, 127}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.param);
    std::atomic<bool> done{false};
    std::unique_lock<std::recursive_mutex> held(plug->mPluginMutex);
    std::thread audio([&] {
      plug->HostChange(c.param, c.value);
      done = true;
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const bool doneWhileHeld = done;
    held.unlock();
    audio.join();
    ASSERT_TRUE(doneWhileHeld);
    EXPECT_EQ(plug->mDspLatency.Load(), c.latency);
    EXPECT_EQ(plug->mPendingLatency.Load(), c.latency);
  }
}

}  // namespace
