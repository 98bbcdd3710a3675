// The editor open on the main thread (clicks, idle ticks, redraws, closing and reopening)
// while the audio thread processes and applies host changes. Run under ThreadSanitizer
// (label "thread"): the audio thread never touches the editor.

#include <atomic>
#include <cmath>
#include <thread>

#include "editor_fixture.h"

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

}  // namespace
