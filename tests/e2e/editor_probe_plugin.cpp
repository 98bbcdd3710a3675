// EditorProbe: a small effect on the framework's VST3 wrapper with an editor of the framework's
// controls, for plugin-host's editor tests without the program's own editor. 624 x 500:
//   0 a switch of "Switch" at (20, 20, 120, 70), grey 90 when off and grey 230 when on
//   1 a knob of "Level" (-60..0 dB) at (200, 100, 300, 200): drag, wheel, double click to type
//   2 a text "probe" at (20, 400, 220, 440) with a tooltip
//   3 a menu button at (400, 20, 520, 60) whose menu picks "Mode" ("One", "Two", "Three")
//   4 a switch of "Big" at (400, 300, 500, 350): on, the editor turns to 150 % at the next tick
//   5 a switch of "Small" at (20, 300, 120, 350), tooltip "Half size": on (and "Big" off), 50 %
// and the framework's corner resizer; beside the editor, where a host keeps its window larger,
// grey 60.
#include <cstdio>

#include "platform/igraphics/IControls.h"
#include "platform/igraphics/IGraphicsLinux.h"
#include "platform/igraphics/IPlugVST3View.h"
#include "plugin/ModuleEntry.h"

using namespace iplug;
using namespace iplug::igraphics;

namespace {

enum { kSwitch = 0, kLevel, kMode, kBig, kSmall, kNumParams };

// Off and on, as the snapshot test reads them.
const IColor kOffColor(255, 90, 90, 90);
const IColor kOnColor(255, 230, 230, 230);

class FillSwitch : public ISwitchControlBase {
 public:
  using ISwitchControlBase::ISwitchControlBase;
  void Draw(IGraphics& g) override { g.FillRect(GetValue() > 0.5 ? kOnColor : kOffColor, mRECT); }
};

class FillKnob : public IKnobControlBase {
 public:
  FillKnob(const IRECT& bounds, int paramIdx) : IKnobControlBase(bounds, paramIdx) {
    DisablePrompt(false);
  }
  void OnMouseDblClick(float, float, const IMouseMod&) override { PromptUserInput(); }
  void Draw(IGraphics& g) override {
    g.FillRect(kOffColor, mRECT);
    IRECT level = mRECT;
    level.T = mRECT.B - static_cast<float>(GetValue()) * mRECT.H();
    g.FillRect(kOnColor, level);
  }
};

class MenuButton : public IControl {
 public:
  MenuButton(const IRECT& bounds, int paramIdx) : IControl(bounds, paramIdx) {}
  void Draw(IGraphics& g) override { g.FillRect(IColor(255, 40, 80, 200), mRECT); }
  void OnMouseDown(float, float, const IMouseMod&) override {
    mMenu.Clear();
    for (const char* item : {"One", "Two", "Three"}) mMenu.AddItem(item);
    mMenu.CheckItemAlone(static_cast<int>(GetParam()->Int()));
    GetUI()->CreatePopupMenu(*this, mMenu, mRECT);
  }
  void OnPopupMenuSelection(IPopupMenu* menu, int) override {
    if (!menu || menu->GetChosenItemIdx() < 0) return;
    SetValue(GetParam()->ToNormalized(menu->GetChosenItemIdx()));
    SetDirty(true);
  }

 private:
  IPopupMenu mMenu;
};

Config MakeConfig() {
  Config config;
  config.nParams = kNumParams;
  config.nPresets = 1;
  config.channelIOStr = "1-1 2-2";
  config.pluginName = "EditorProbe";
  config.plugHasUI = true;
  config.plugWidth = 624;
  config.plugHeight = 500;
  return config;
}

class EditorProbe : public IPlugVST3Editor<> {
 public:
  EditorProbe() : IPlugVST3Editor(InstanceInfo{}, MakeConfig()) {
    GetParam(kSwitch)->InitBool("Switch", false);
    GetParam(kLevel)->InitDouble("Level", -30.0, -60.0, 0.0, 0.1, "dB");
    GetParam(kMode)->InitEnum("Mode", 0, 3);
    GetParam(kMode)->SetDisplayText(0, "One");
    GetParam(kMode)->SetDisplayText(1, "Two");
    GetParam(kMode)->SetDisplayText(2, "Three");
    GetParam(kBig)->InitBool("Big", false);
    GetParam(kSmall)->InitBool("Small", false);
    mMakeGraphicsFunc = [this]() -> IGraphics* { return new IGraphicsLinux(*this, 624, 500); };
    mLayoutFunc = [this](IGraphics* g) { Layout(*g); };
  }

  void OnParamChange(int paramIdx, EParamSource, int) override {
    if (paramIdx == kBig || paramIdx == kSmall) mScalePending = true;
  }
  // Scale changes wait for the idle tick, as the program's own do.
  void OnIdle() override {
    IGraphics* g = GetUI();
    if (!mScalePending || !g) return;
    mScalePending = false;
    const float scale = GetParam(kBig)->Bool() ? 1.5f : GetParam(kSmall)->Bool() ? 0.5f : 1.f;
    g->Resize(g->Width(), g->Height(), scale);
  }
  // One stereo bus each way, whatever the host proposes, so a host streams its input through.
  void InitializeBuses() override {
    for (ERoute direction : {kInput, kOutput}) {
      ClearBuses(direction);
      AddBus(direction, Steinberg::Vst::SpeakerArr::kStereo, 1, 1);
    }
  }
  void ProcessBlock(sample** inputs, sample** outputs, int nFrames) override {
    for (int c = 0; c < NOutChansConnected(); ++c)
      for (int s = 0; s < nFrames; ++s) outputs[c][s] = inputs[c][s];
  }

 private:
  void Layout(IGraphics& g) {
    if (g.NControls() > 0) return;
    g.AttachTextEntryControl();
    g.AttachPopupMenuControl();
    g.AttachControl(new FillSwitch(IRECT(20, 20, 120, 70), kSwitch));
    auto* knob = new FillKnob(IRECT(200, 100, 300, 200), kLevel);
    g.AttachControl(knob);
    g.AttachControl(new ITextControl(IRECT(20, 400, 220, 440), "probe"));
    g.GetControl(g.NControls() - 1)->SetTooltip("Probe text");
    g.AttachControl(new MenuButton(IRECT(400, 20, 520, 60), kMode));
    g.AttachControl(new FillSwitch(IRECT(400, 300, 500, 350), kBig));
    g.AttachControl(new FillSwitch(IRECT(20, 300, 120, 350), kSmall));
    g.GetControl(g.NControls() - 1)->SetTooltip("Half size");
    g.SetWindowFillColor(IColor(255, 60, 60, 60));
    g.AttachCornerResizer(new ICornerResizerControl(IRECT(0, 0, 624, 500), 20.f),
                          EUIResizerMode::Scale, true);
    g.SetScaleConstraints(0.5f, 3.f);
  }

  bool mScalePending = false;
};

}  // namespace

Steinberg::FUnknown* CreatePlugInstance(void*) {
  return static_cast<Steinberg::Vst::IAudioProcessor*>(new EditorProbe());
}
