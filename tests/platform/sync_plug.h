#pragma once
// A plug-in on the framework's VST3 wrapper with an offscreen editor holding one control of each
// kind that has a parameter: a switch, a menu, a dragged value with text entry and a hidden one.
// It records every OnParamChangeUI; the host side is testhost's (a run loop in the host context
// that carries the idle timer, a recording component handler).

#include <mutex>
#include <utility>
#include <vector>

#include "platform/igraphics/IPlugVST3View.h"
#include "platform/vst3/memorystream.h"
#include "tests/platform/graphics_test_support.h"
#include "tests/platform/test_host.h"

namespace synctest {

using namespace iplug;
using namespace iplug::igraphics;
using namespace Steinberg;

class Switch : public ISwitchControlBase {
 public:
  Switch(const IRECT& bounds, int paramIdx) : ISwitchControlBase(bounds, paramIdx) {}
  void Draw(IGraphics& g) override { g.FillRect(IColor(255, 255, 0, 0), mRECT); }
};

// A press opens the menu of the parameter's values.
class Menu : public IControl {
 public:
  Menu(const IRECT& bounds, int paramIdx) : IControl(bounds, paramIdx) { DisablePrompt(false); }
  void OnMouseDown(float, float, const IMouseMod&) override { PromptUserInput(0); }
  void Draw(IGraphics& g) override { g.FillRect(IColor(255, 0, 255, 0), mRECT); }
};

// Dragged and turned with the wheel; a double click opens the text entry.
class Value : public IKnobControlBase {
 public:
  Value(const IRECT& bounds, int paramIdx) : IKnobControlBase(bounds, paramIdx) {
    DisablePrompt(false);
    mHideCursorOnDrag = false;
  }
  void OnMouseDblClick(float, float, const IMouseMod&) override { PromptUserInput(0); }
  void Draw(IGraphics& g) override { g.FillRect(IColor(255, 0, 0, 255), mRECT); }
};

class Hidden : public IControl {
 public:
  explicit Hidden(int paramIdx) : IControl(IRECT(), paramIdx) {}
  void Draw(IGraphics&) override {}
};

class SyncPlug : public IPlugVST3Editor<> {
 public:
  enum { kSwitch = 0, kMode, kLevel, kHidden, kNumParams };
  // The controls' places in the 200 x 100 editor, and their indices.
  static constexpr float kSwitchX = 25.f, kMenuX = 75.f, kValueX = 125.f, kRowY = 25.f;

  static Config MakeConfig() {
    Config config;
    config.nParams = kNumParams;
    config.nPresets = 1;
    config.channelIOStr = "2-2";
    config.pluginName = "SyncPlug";
    config.plugHasUI = true;
    config.plugWidth = 200;
    config.plugHeight = 100;
    return config;
  }
  SyncPlug() : IPlugVST3Editor(InstanceInfo{}, MakeConfig()) {
    GetParam(kSwitch)->InitBool("Switch", false);
    GetParam(kMode)->InitEnum("Mode", 0, 3);
    GetParam(kMode)->SetDisplayText(0, "A");
    GetParam(kMode)->SetDisplayText(1, "B");
    GetParam(kMode)->SetDisplayText(2, "C");
    GetParam(kLevel)->InitDouble("Level", -20.0, -24.0, 0.0, 0.1, "dB");
    GetParam(kHidden)->InitInt("Hidden", 0, 0, 4);
    mMakeGraphicsFunc = [this] { return new graphics_test::TestGraphics(*this, 200, 100); };
    mLayoutFunc = [](IGraphics* g) {
      g->AttachPopupMenuControl();
      g->AttachTextEntryControl();
      g->AttachControl(new Switch(IRECT(0, 0, 50, 50), kSwitch));
      g->AttachControl(new Menu(IRECT(50, 0, 100, 50), kMode));
      g->AttachControl(new Value(IRECT(100, 0, 150, 50), kLevel));
      g->AttachControl(new Hidden(kHidden));
    };
  }

  void OnParamChangeUI(int paramIdx, EParamSource source) override {
    std::lock_guard<std::mutex> lock(mUIChangesMutex);
    mUIChanges.push_back({paramIdx, source});
  }
  std::vector<std::pair<int, EParamSource>> UIChanges() {
    std::lock_guard<std::mutex> lock(mUIChangesMutex);
    return mUIChanges;
  }
  void ClearUIChanges() {
    std::lock_guard<std::mutex> lock(mUIChangesMutex);
    mUIChanges.clear();
  }

  graphics_test::TestGraphics* Graphics() {
    return static_cast<graphics_test::TestGraphics*>(GetUI());
  }
  // The value each bound control shows, in parameter order.
  std::vector<double> ControlValues() {
    std::vector<double> values(kNumParams, -1.0);
    for (int i = 0; i < kNumParams; ++i)
      Graphics()->ForControlWithParam(i, [&](IControl& c) { values[i] = c.GetValue(); });
    return values;
  }
  std::vector<double> ParamValues() {
    std::vector<double> values;
    for (int i = 0; i < kNumParams; ++i) values.push_back(GetParam(i)->GetNormalized());
    return values;
  }

 private:
  std::mutex mUIChangesMutex;
  std::vector<std::pair<int, EParamSource>> mUIChanges;
};

// The plug-in initialised as a host does, processing set up, its editor open offscreen.
struct SyncHost {
  testhost::RunLoop* runLoop = new testhost::RunLoop();
  testhost::HostApplication* app = new testhost::HostApplication("host", runLoop);
  testhost::ComponentHandler* handler = new testhost::ComponentHandler();
  SyncPlug* plug = new SyncPlug();

  explicit SyncHost(int blockSize = 64) {
    Vst::IComponent* component = plug;
    Vst::IEditController* controller = plug;
    component->initialize(app);
    controller->initialize(app);
    controller->setComponentHandler(handler);
    Vst::ProcessSetup setup{Vst::kRealtime, Vst::kSample64, blockSize, 48000.0};
    plug->setupProcessing(setup);
    plug->setActive(1);
    plug->setProcessing(1);
    plug->OpenWindow(nullptr);
  }
  ~SyncHost() {
    plug->CloseWindow();
    Vst::IComponent* component = plug;
    plug->setProcessing(0);
    plug->setActive(0);
    static_cast<Vst::IEditController*>(plug)->terminate();
    component->terminate();
    component->release();
    handler->release();
    app->release();
    runLoop->release();
  }
  SyncHost(const SyncHost&) = delete;
  SyncHost& operator=(const SyncHost&) = delete;

  // One pass of the host's main loop: the idle timer's tick.
  void Tick() { runLoop->FireAll(); }
};

}  // namespace synctest
