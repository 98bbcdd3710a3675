#pragma once
// The plug-in object with its editor open offscreen: bitmaps and fonts from the built bundle,
// a fresh data folder, and mouse events sent to the graphics object as the back end sends them.

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/igraphics/IGraphicsLinux.h"
#include "platform/os/Paths.h"
#include "plugin/Quelvarin3.h"
#include "tests/common/scoped_env.h"
#include "tests/common/temp_folder.h"
#include "update/UpdateCheck.h"

namespace uitest {

using iplug::igraphics::IControl;
using iplug::igraphics::IGraphicsLinux;
using iplug::igraphics::IMouseMod;

// One call of OnParamChange with the editor's source, and the modifiers the control under
// test held at that moment.
struct SentChange {
  int index;
  double value;  // the parameter's real value then (0 for action tags)
};

class EditorPlug : public Quelvarin3 {
 public:
  EditorPlug() : Quelvarin3(iplug::InstanceInfo{}) {}
  void OnParamChange(int paramIdx, iplug::EParamSource source, int sampleOffset = -1) override {
    if (source == iplug::kUI) {
      const iplug::IParam* param =
          paramIdx >= 0 && paramIdx < kNumParams ? GetParam(paramIdx) : nullptr;
      mSent.push_back({paramIdx, param ? param->Value() : 0.0});
      if (mOnSend) mOnSend(paramIdx);
    }
    Quelvarin3::OnParamChange(paramIdx, source, sampleOffset);
  }
  // What setupProcessing and the bus set-up give the framework, then the framework's reset.
  void Setup(double sampleRate, int blockSize) {
    iplug::IPlugProcessor::mSampleRate = sampleRate;
    iplug::IPlugProcessor::mBlockSize = blockSize;
    SetChannelConnections(iplug::kInput, 0, 2, true);
    SetChannelConnections(iplug::kOutput, 0, 2, true);
    OnReset();
  }
  // A host change as the wrapper applies it at the start of a block (audio thread).
  void HostChange(int paramIdx, double value) {
    GetParam(paramIdx)->Set(value);
    OnParamChange(paramIdx, iplug::kHost, 0);
  }
  void Process(std::vector<double>& left, std::vector<double>& right) {
    double* channels[2] = {left.data(), right.data()};
    ProcessBlock(channels, channels, static_cast<int>(left.size()));
  }

  std::vector<SentChange> mSent;
  std::function<void(int)> mOnSend;
  double Value(int paramIdx) const { return GetParam(paramIdx)->Value(); }
  // An edit in the editor, in real units.
  void EditorChange(int paramIdx, double value) {
    SetParameterValue(paramIdx, GetParam(paramIdx)->ToNormalized(value), true);
  }
  IGraphicsLinux* UI() const { return static_cast<IGraphicsLinux*>(GetUI()); }
  bool GraphicsOpen() const { return mGraphicsOpen; }
};

struct ReleasePlug {
  void operator()(EditorPlug* plug) const { plug->release(); }
};
using PlugPtr = std::unique_ptr<EditorPlug, ReleasePlug>;

inline IMouseMod Left() { return IMouseMod(true); }
inline IMouseMod Right() { return IMouseMod(false, true); }
inline IMouseMod ShiftLeft() { return IMouseMod(true, false, true); }
inline IMouseMod CtrlLeft() { return IMouseMod(true, false, false, true); }

class EditorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    iplug::SetBundleResourcesPath(std::string(Q3_BUNDLE_DIR) + "/Contents/Resources");
    // No version check from the idle handler in these tests.
    gAutoUpdateCheckDone = true;
    mPlug.reset(new EditorPlug());
  }
  void TearDown() override {
    mPlug.reset();
    iplug::SetBundleResourcesPath("");
  }
  // Opens the editor offscreen; the graphics object, null when none.
  IGraphicsLinux* Open() {
    mPlug->OpenWindow(nullptr);
    return mPlug->UI();
  }
  IControl* Control(int idx) const { return mPlug->UI()->GetControl(idx); }
  // A click as the back end delivers it: press and release at the same place.
  void Click(float x, float y, const IMouseMod& mod = Left()) {
    mPlug->UI()->OnMouseDown(x, y, mod);
    mPlug->UI()->OnMouseUp(x, y, mod);
  }

  q3test::TempFolder mDataHome{"q3-ui"};
  q3test::ScopedEnv mDataHomeEnv{"XDG_DATA_HOME", mDataHome.Path()};
  PlugPtr mPlug;
};

}  // namespace uitest
