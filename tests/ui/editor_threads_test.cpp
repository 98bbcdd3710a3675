// The editor open on the main thread (clicks, idle ticks, redraws, closing and reopening)
// while the audio thread processes and applies host changes. Run under ThreadSanitizer
// (label "thread"): the audio thread never touches the editor.

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

#include "platform/os/Launch.h"
#include "platform/os/MessageBox.h"
#include "platform/vst3/memorystream.h"
#include "tests/ui/editor_fixture.h"

namespace {

using iplug::igraphics::IGraphicsLinux;
using iplug::igraphics::IMouseMod;
using uitest::EditorTest;

TEST_F(EditorTest, EditorWorksWhileTheAudioThreadProcesses) {
  mPlug->Setup(48000, 256);
  ASSERT_NE(Open(), nullptr);

  std::atomic<bool> stop{false};
  std::atomic<int> blocks{0};
  std::thread audio([&] {
    std::vector<double> sine(256);
    for (size_t i = 0; i < sine.size(); ++i)
      sine[i] = 0.1 * std::sin(0.13 * static_cast<double>(i));
    int step = 0;
    while (!stop) {
      std::vector<double> left = sine, right = sine;
      switch (step++ % 16) {
        case 3: mPlug->HostChange(kMeasureMode, (step / 16) % 5); break;
        case 5: mPlug->HostChange(kResetMeter, 1); break;
        case 6: mPlug->HostChange(kResetMeter, 0); break;
        case 9: mPlug->HostChange(kGainMatch, 1); break;
        case 10: mPlug->HostChange(kGainMatch, 0); break;
        case 14: mPlug->HostChange(kLimiter, (step / 16) % 2); break;
        default: break;
      }
      mPlug->Process(left, right);
      ++blocks;
    }
  });

  for (int i = 0; i < 200 || blocks < 200; ++i) {
    IGraphicsLinux* ui = mPlug->UI();
    ASSERT_NE(ui, nullptr);
    switch (i % 6) {
      case 0: Click(300, 270); break;                      // Match
      case 1: Click(580, 72, uitest::ShiftLeft()); break;  // Reset with Shift
      case 2: Click(312, 179); break;                      // Bypass
      case 3: ui->OnMouseWheel(500, 223, IMouseMod(), 1.f); break;
      case 4:
        // The host hides and shows the editor.
        if (i % 24 == 4) {
          mPlug->CloseWindow();
          ASSERT_NE(Open(), nullptr);
        }
        break;
      default: break;
    }
    mPlug->OnIdle();
    mPlug->UI()->DrawDirty();
    std::this_thread::yield();
  }
  stop = true;
  audio.join();
  mPlug->OnIdle();
  EXPECT_FALSE(mPlug->mEditorRefreshPending);
  EXPECT_EQ(mPlug->UI()->NControls(), 31);
}

// In a host without a run loop the platform's timer thread runs the editor and the idle handler
// under the host-call lock. A message box or a file dialog they open waits for the user with
// every level of that lock let go: the host's calls on its own thread go on meanwhile, and the
// lock is back, at its depth, when the user has answered.
TEST_F(EditorTest, HostCallsGoOnWhileABoxOrADialogWaitsForTheUser) {
  ASSERT_NE(Open(), nullptr);
  std::mutex mutex;
  std::condition_variable changed;
  bool asked = false;
  bool answered = false;
  auto waitForTheUser = [&] {
    std::unique_lock<std::mutex> lock(mutex);
    asked = true;
    changed.notify_all();
    changed.wait(lock, [&] { return answered; });
  };
  iplug::SetPlatformMessageBoxHandler([&](const char*, const char*, iplug::EMsgBoxType) {
    waitForTheUser();
    return iplug::kOK;
  });
  iplug::SetFilePromptHandler([&](bool, const std::string&, const std::string&) {
    waitForTheUser();
    return std::string();
  });
  struct Case {
    const char* name;
    std::function<void(IGraphicsLinux&)> ask;
  };
  const Case cases[] = {
      {"message box",
       [](IGraphicsLinux& ui) { ui.ShowMessageBox("text", "caption", iplug::kMB_OK); }},
      {"file dialog",
       [](IGraphicsLinux& ui) {
         WDL_String file, folder;
         ui.PromptForFile(file, folder, iplug::igraphics::EFileAction::Open, "kzs");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    asked = answered = false;
    int levelsAfter = 0;
    // The timer thread's tick, one level deeper inside an edit (SendParameterValueFromUI).
    std::thread timer([&] {
      iplug::HostCallMutex& lock = mPlug->GetMainThreadMutex();
      std::lock_guard<iplug::HostCallMutex> tick(lock);
      std::lock_guard<iplug::HostCallMutex> edit(lock);
      c.ask(*mPlug->UI());
      levelsAfter = lock.HeldByThisThread() ? lock.ReleaseAll() : 0;
      lock.Reacquire(levelsAfter);
    });
    {
      std::unique_lock<std::mutex> lock(mutex);
      changed.wait(lock, [&] { return asked; });
    }
    EXPECT_TRUE(mPlug->UserWaitInProgress());
    // The host's calls, on its own thread while the user decides.
    auto host = std::async(std::launch::async, [&] {
      Steinberg::MemoryStream stream;
      const bool stateRead = mPlug->getState(&stream) == Steinberg::kResultOk;
      stream.seek(0, Steinberg::IBStream::kIBSeekSet, nullptr);
      const bool stateSet = mPlug->setState(&stream) == Steinberg::kResultOk;
      return stateRead && stateSet;
    });
    // Only a bound for a broken build: the calls wait for nothing but the lock.
    const bool wentOn = host.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    {
      std::lock_guard<std::mutex> lock(mutex);
      answered = true;
    }
    changed.notify_all();
    timer.join();
    EXPECT_TRUE(wentOn) << "the host's calls waited for the user";
    EXPECT_TRUE(host.get());
    EXPECT_EQ(levelsAfter, 2);
    EXPECT_FALSE(mPlug->UserWaitInProgress());
  }
  iplug::SetPlatformMessageBoxHandler(nullptr);
  iplug::SetFilePromptHandler(nullptr);
}

}  // namespace
