#pragma once
// Shared pieces of the graphics tests: an editor delegate with three parameters that records
// what the editor sends, a folder of generated PNG resources, and pixel helpers.

#include <cairo.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/igraphics/IGraphicsEditorDelegate.h"
#include "platform/igraphics/IGraphicsLinux.h"
#include "platform/os/Paths.h"

namespace graphics_test {

using namespace iplug;
using namespace iplug::igraphics;

constexpr const char* kRobotoPath =
    "/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Regular.ttf";
constexpr const char* kBoldPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

class TestDelegate : public IGEditorDelegate {
 public:
  enum { kGain = 0, kMode, kOnOff, kNumParams };

  TestDelegate() : IGEditorDelegate(kNumParams) {
    GetParam(kGain)->InitDouble("Gain", 0.0, -12.0, 12.0, 0.1, "dB");
    GetParam(kMode)->InitEnum("Mode", 1, 3);
    GetParam(kMode)->SetDisplayText(0, "A");
    GetParam(kMode)->SetDisplayText(1, "B");
    GetParam(kMode)->SetDisplayText(2, "C");
    GetParam(kOnOff)->InitBool("OnOff", false);
  }
  ~TestDelegate() override { CloseWindow(); }

  void SendParameterValueFromUI(int paramIdx, double normalizedValue,
                                bool runOnParamChange) override {
    sent.push_back({paramIdx, normalizedValue});
    if (IParam* param = GetParam(paramIdx)) param->SetNormalized(normalizedValue);
    if (runOnParamChange) OnParamChange(paramIdx, kUI, -1);
  }
  void OnParamChange(int paramIdx, EParamSource /*source*/, int) override {
    changes.push_back(paramIdx);
  }
  bool EditorResizeFromUI(int w, int h, bool) override {
    resizeRequests.push_back({w, h});
    return false;
  }

  std::vector<std::pair<int, double>> sent;
  std::vector<int> changes;
  std::vector<std::pair<int, int>> resizeRequests;
};

// An offscreen editor with a clock the test moves (tooltips wait for a pause).
class TestGraphics : public IGraphicsLinux {
 public:
  TestGraphics(IGEditorDelegate& dlg, int w, int h, float scale = 1.f)
      : IGraphicsLinux(dlg, w, h, 60, scale) {}
  std::chrono::steady_clock::time_point Now() const override { return mNow; }
  void Advance(int ms) { mNow += std::chrono::milliseconds(ms); }

 private:
  std::chrono::steady_clock::time_point mNow{};
};

// A fresh folder under the build tree, the bundle's resource folder while it lives.
class ResourceFolder {
 public:
  explicit ResourceFolder(const std::string& name) {
    mPath = std::filesystem::path(Q3_BINARY_DIR) / "test-resources" / name;
    std::filesystem::remove_all(mPath);
    std::filesystem::create_directories(mPath);
    SetBundleResourcesPath(mPath.string());
  }
  ~ResourceFolder() { SetBundleResourcesPath(""); }
  std::string Path(const std::string& file) const { return (mPath / file).string(); }

  // A w x h picture of nFrames stacked frames, frame i filled with colors[i] (0xRRGGBB).
  void WriteFrames(const std::string& file, int w, int h,
                   const std::vector<uint32_t>& colors) const {
    const int frameHeight = h / static_cast<int>(colors.size());
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(surface);
    for (size_t i = 0; i < colors.size(); ++i) {
      cairo_set_source_rgb(cr, ((colors[i] >> 16) & 0xFF) / 255.0,
                           ((colors[i] >> 8) & 0xFF) / 255.0, (colors[i] & 0xFF) / 255.0);
      cairo_rectangle(cr, 0, static_cast<double>(i) * frameHeight, w, frameHeight);
      cairo_fill(cr);
    }
    cairo_destroy(cr);
    cairo_surface_write_to_png(surface, Path(file).c_str());
    cairo_surface_destroy(surface);
  }

 private:
  std::filesystem::path mPath;
};

inline uint32_t Rgb(uint32_t argb) { return argb & 0xFFFFFF; }

// A plain control that fills its bounds with one colour and counts its draws.
class FillControl : public IControl {
 public:
  FillControl(const IRECT& bounds, uint32_t rgb, int paramIdx = kNoParameter)
      : IControl(bounds, paramIdx), mRgb(rgb) {}
  void Draw(IGraphics& g) override {
    ++mDraws;
    g.FillRect(IColor(255, (mRgb >> 16) & 0xFF, (mRgb >> 8) & 0xFF, mRgb & 0xFF), mRECT);
  }
  uint32_t mRgb;
  int mDraws = 0;
};

// The framework's knob base with a plain look.
class TestKnob : public IKnobControlBase {
 public:
  using IKnobControlBase::IKnobControlBase;
  void Draw(IGraphics& g) override { g.FillRect(COLOR_GRAY, mRECT); }
};

// Records every mouse call, for the dispatch tests.
class ProbeControl : public FillControl {
 public:
  using FillControl::FillControl;
  void OnMouseDown(float /*x*/, float /*y*/, const IMouseMod& mod) override {
    calls.push_back("down");
    mods.push_back(mod);
  }
  void OnMouseUp(float /*x*/, float /*y*/, const IMouseMod& /*mod*/) override {
    calls.push_back("up");
  }
  void OnMouseDrag(float x, float /*y*/, float /*dX*/, float /*dY*/,
                   const IMouseMod& /*mod*/) override {
    calls.push_back("drag");
    lastX = x;
  }
  void OnMouseDblClick(float /*x*/, float /*y*/, const IMouseMod& /*mod*/) override {
    calls.push_back("dbl");
  }
  void OnMouseWheel(float /*x*/, float /*y*/, const IMouseMod& /*mod*/, float /*d*/) override {
    calls.push_back("wheel");
  }
  void OnMouseOver(float /*x*/, float /*y*/, const IMouseMod& /*mod*/) override {
    calls.push_back("over");
  }
  void OnMouseOut() override { calls.push_back("out"); }
  std::vector<std::string> calls;
  std::vector<IMouseMod> mods;
  float lastX = 0.f;
};

}  // namespace graphics_test
