// plugin-host --editor: opens the plug-in's editor in a top-level X11 window of the host, the way
// Ardour 7 embeds a VST3 editor (its view calls, its IPlugFrame and its Linux run loop), runs the
// run loop while audio plays in real time, and replays scripted input into the editor's window.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/vst3/vst3.h"
#include "tools/plugin-host/ui_script.h"

namespace plugin_host {

class EditorHost {
 public:
  EditorHost(const EditorOptions& options, Steinberg::Vst::IEditController* controller);
  ~EditorHost();
  EditorHost(const EditorHost&) = delete;
  EditorHost& operator=(const EditorHost&) = delete;

  // Connects to the X server, parses the script and opens the editor. Errors go to stderr.
  bool Open();
  // Called after each block of `milliseconds` of audio: runs the run loop and the script until the
  // wall clock has caught up with the audio played, so the audio plays in real time.
  bool Pump(double milliseconds);
  // After the audio: the rest of the script in real time, then the editor is closed.
  bool Finish();
  // The host's main loop outside the audio: called with the real time passed (ms) while
  // Finish runs, so the timers of the host context's run loop go on without audio.
  void SetMainLoop(std::function<void(double)> advance) { mMainLoop = std::move(advance); }
  // What the host-queue and host-controller steps do to the plug-in; false fails the run (the
  // function has said why).
  void SetHostChange(std::function<bool(const UiStep&)> change) { mHostChange = std::move(change); }
  // The component's getState for the script's get-state: the state's size, false on failure.
  void SetStateReader(std::function<bool(size_t& bytes)> read) { mReadState = std::move(read); }
  // A view still attached after Finish (the script ended with "quit").
  bool ViewOpen() const { return static_cast<bool>(mView); }

 private:
  class Frame;
  struct Timer;
  struct FdHandler;
  using Clock = std::chrono::steady_clock;

  bool Fail(const std::string& message);
  bool OpenView();
  void CloseView();
  bool RunUntil(Clock::time_point until);
  void RunLoopOnce(Clock::time_point deadline);
  bool RunStep(const UiStep& step);
  // An await step's condition; false, with the run failed, when it cannot be read.
  bool AwaitMet(const UiStep& step);
  // The value `dump` shows for control `index`; false when the editor describes none.
  bool ControlValue(int index, double& value);
  Steinberg::tresult ResizeView(Steinberg::IPlugView* view, Steinberg::ViewRect* rect);

  // Root-window position of editor point (x, y) at `scale` window pixels per editor pixel
  // (0: the current scale).
  bool ToWindow(double x, double y, int& rootX, int& rootY, double scale = 0.0);
  double EditorToWindowScale();
  bool Snapshot(const std::string& path);
  bool Dump();
  void SendKey(unsigned long keysym, unsigned int state);
  unsigned char KeycodeFor(unsigned long keysym);
  void ReturnBorrowedKeycodes();
  void SetModifiers(bool shift, bool control, bool down);
  unsigned long PluginWindow();
  void DrainHostEvents();

  EditorOptions mOptions;
  Steinberg::IPtr<Steinberg::Vst::IEditController> mController;
  std::unique_ptr<Frame> mFrame;
  Steinberg::IPtr<Steinberg::IPlugView> mView;
  void* mDisplay = nullptr;  // Display*
  unsigned long mParent = 0;
  int mBaseWidth = 0;  // the view's size at draw scale 1, from the first getSize
  double mContentScale = 1.0;
  std::vector<UiStep> mSteps;
  size_t mNextStep = 0;
  Clock::time_point mStart;
  Clock::time_point mNextStepAt;
  double mAudioMilliseconds = 0.0;
  bool mFailed = false;
  bool mInOnSize = false;
  bool mQuitWithViewOpen = false;
  bool mAwaiting = false;  // the current step is an await that has not been met yet
  Clock::time_point mAwaitGivesUpAt;
  // Sizes the host's window manager echoes back after a resize (the old, then the new size).
  std::vector<Steinberg::ViewRect> mEchoes;
  std::vector<Timer> mTimers;
  std::vector<FdHandler> mFdHandlers;
  // Key codes given a keysym for the run (KeycodeFor), unbound again at the end.
  std::vector<unsigned char> mBorrowedKeycodes;
  std::function<void(double)> mMainLoop;
  std::function<bool(const UiStep&)> mHostChange;
  std::function<bool(size_t& bytes)> mReadState;
  bool mAudioEnded = false;
  Clock::time_point mMainLoopAt;
  long long mNextTimerId = 1;
};

}  // namespace plugin_host
