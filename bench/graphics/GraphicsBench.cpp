// Redraw cost of an editor shaped like the plug-in's: 624 x 500, a full-size background
// picture, two visible full-size label overlays (nine more hidden), seven two-frame switches
// and buttons, two large readouts and three value texts, drawn offscreen.

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/igraphics/IGraphicsEditorDelegate.h"
#include "platform/igraphics/IGraphicsLinux.h"
#include "platform/os/Paths.h"

namespace {

using namespace iplug;
using namespace iplug::igraphics;

// Each benchmark builds its own Editor, whose constructor attaches the controls and draws once, so
// setup stays outside the timed loop. The pictures come from PNG files that Resources generates on
// first use and that later editors in the process share. The timed loops then differ in what they
// mark dirty before a draw: all the controls, one readout, or nothing.
constexpr int kWidth = 624;
constexpr int kHeight = 500;

class BenchDelegate : public IGEditorDelegate {
 public:
  // The switches in Editor are bound to parameter 0, so it has to exist before they are attached.
  BenchDelegate() : IGEditorDelegate(1) { GetParam(0)->InitBool("Switch", false); }
  void SendParameterValueFromUI(int, double, bool) override {}
};

// Pictures at 1x and 2x: a shaded panel, translucent label overlays, two-frame buttons.
void WritePicture(const std::filesystem::path& folder, const std::string& name, int w, int h,
                  int frames, bool overlay) {
  for (int scale = 1; scale <= 2; ++scale) {
    cairo_surface_t* surface =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w * scale, h * scale);
    cairo_t* cr = cairo_create(surface);
    // Drawing below stays in 1x coordinates, while the surface holds w * scale by h * scale
    // pixels.
    cairo_scale(cr, scale, scale);
    for (int f = 0; f < frames; ++f) {
      // Frames are stacked top to bottom and share h. A 60 x 60 button with 2 frames gets strips
      // at 0 and 30, each 30 high; the cast keeps the division out of integers.
      const double top = static_cast<double>(f) * h / frames;
      cairo_pattern_t* shade =
          cairo_pattern_create_linear(0, top, 0, top + static_cast<double>(h) / frames);
      // The frame index shifts red at the top and green at the bottom, so the frames of a button
      // differ. An overlay gets alpha 0 here and stays transparent outside its two bars.
      cairo_pattern_add_color_stop_rgba(shade, 0, 0.16 + 0.1 * f, 0.17, 0.19, overlay ? 0.0 : 1.0);
      cairo_pattern_add_color_stop_rgba(shade, 1, 0.10, 0.11 + 0.1 * f, 0.12, overlay ? 0.0 : 1.0);
      cairo_set_source(cr, shade);
      cairo_rectangle(cr, 0, top, w, static_cast<double>(h) / frames);
      cairo_fill(cr);
      cairo_pattern_destroy(shade);
    }
    if (overlay) {
      cairo_set_source_rgba(cr, 0.9, 0.9, 0.9, 0.9);
      cairo_rectangle(cr, 40, 150, 140, 20);
      cairo_rectangle(cr, 420, 150, 140, 20);
      cairo_fill(cr);
    }
    cairo_destroy(cr);
    // The "@2x" suffix is how the graphics library finds the double-resolution variant of a
    // picture.
    const std::string file = name + (scale == 2 ? "@2x.png" : ".png");
    cairo_surface_write_to_png(surface, (folder / file).c_str());
    cairo_surface_destroy(surface);
  }
}

std::filesystem::path Resources() {
  // A function-local static runs the lambda once per process, so the files are written before the
  // first editor loads them and not again.
  static const std::filesystem::path folder = [] {
    std::filesystem::path path =
        std::filesystem::path(Q3_BINARY_DIR) / "bench-resources" / "graphics";
    std::filesystem::create_directories(path);
    WritePicture(path, "background", kWidth, kHeight, 1, false);
    WritePicture(path, "label", kWidth, kHeight, 1, true);
    WritePicture(path, "button", 60, 60, 2, false);
    return path;
  }();
  return folder;
}

class BitmapControl : public IControl, public IBitmapBase {
 public:
  BitmapControl(float x, float y, const IBitmap& bitmap)
      : IControl(IRECT(x, y, bitmap)), IBitmapBase(bitmap) {
    // DrawBitmap takes its rectangle from the attached control, so this link must exist before the
    // first Draw.
    AttachIControl(this);
  }
  void Draw(IGraphics& g) override { DrawBitmap(g); }
};

struct Editor {
  // Declared before graphics, which is constructed with a reference to it, so it is built first
  // and destroyed last.
  BenchDelegate delegate;
  std::unique_ptr<IGraphicsLinux> graphics;
  // Not owned: the graphics object owns its attached controls, and the pointer is valid only as
  // long as that object.
  ITextControl* readout = nullptr;

  explicit Editor(float scale) {
    // Must come before the LoadBitmap calls, which look up pictures by bare file name.
    SetBundleResourcesPath(Resources().string());
    graphics = std::make_unique<IGraphicsLinux>(delegate, kWidth, kHeight, 60, scale);
    graphics->OpenWindow(nullptr);
    graphics->LoadFont("Roboto-Regular",
                       "/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Regular.ttf");
    // The text styles below ask for "Verdana Bold", so the DejaVu file is registered under that
    // name.
    graphics->LoadFont("Verdana Bold", "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf");
    graphics->AttachTextEntryControl();
    graphics->AttachPopupMenuControl();
    graphics->AttachControl(new BitmapControl(0, 0, graphics->LoadBitmap("background.png")));
    // Controls draw in the order attached, so the labels lie over the background. Indices 0 and 1
    // stay visible, 2 to 10 are hidden.
    for (int i = 0; i < 11; ++i)
      graphics->AttachControl(new BitmapControl(0, 0, graphics->LoadBitmap("label.png")))
          ->Hide(i > 1);
    const float places[][2] = {{11, 69},   {470, 54},  {394, 54}, {199, 69},
                               {264, 253}, {282, 381}, {282, 161}};
    for (const auto& p : places)
      graphics->AttachControl(
          new IBSwitchControl(p[0], p[1], graphics->LoadBitmap("button.png", 2), 0));
    const IText readoutStyle(40.f, IColor(255, 255, 168, 48), "Verdana Bold", EAlign::Far);
    const IText smallStyle(14.f, IColor(255, 180, 180, 180), "Verdana Bold", EAlign::Far);
    readout = static_cast<ITextControl*>(
        graphics->AttachControl(new ITextControl(IRECT(47, 193, 174, 254), "-23.0", readoutStyle)));
    graphics->AttachControl(new ITextControl(IRECT(47, 352, 174, 413), "-1.2", readoutStyle));
    graphics->AttachControl(new ITextControl(IRECT(437, 193, 564, 254), "-23.0", readoutStyle));
    graphics->AttachControl(new ITextControl(IRECT(437, 352, 564, 413), "-1.0", readoutStyle));
    graphics->AttachControl(new ITextControl(IRECT(116, 69, 159, 90), "+2.5", smallStyle));
    // The first draw covers every visible control and is done here so that the timed loops don't
    // include it.
    graphics->DrawDirty();
  }
};

void BM_FullRedraw(benchmark::State& state) {
  Editor editor(static_cast<float>(state.range(0)));
  for (auto _ : state) {
    // Needed in each iteration, since DrawDirty would otherwise find nothing to redraw after the
    // first one.
    editor.graphics->SetAllControlsDirty();
    benchmark::DoNotOptimize(editor.graphics->DrawDirty());
  }
  state.SetLabel("scale " + std::to_string(state.range(0)));
}
BENCHMARK(BM_FullRedraw)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// One readout changes its text, as the meter tick does ten times a second.
void BM_ReadoutRedraw(benchmark::State& state) {
  Editor editor(static_cast<float>(state.range(0)));
  int i = 0;
  for (auto _ : state) {
    char text[16];
    // Steps through 20 texts, "-23.0" up to "-21.1", then wraps, so consecutive iterations always
    // show different text.
    std::snprintf(text, sizeof text, "%.1f", -23.0 + 0.1 * (i++ % 20));
    editor.readout->SetStr(text);
    // False marks the control for redraw without sending a value to the delegate.
    editor.readout->SetDirty(false);
    benchmark::DoNotOptimize(editor.graphics->DrawDirty());
  }
}
BENCHMARK(BM_ReadoutRedraw)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// A frame tick with nothing dirty: what the 60 Hz timer costs while the editor is idle.
void BM_IdleFrameTick(benchmark::State& state) {
  // Relies on the draw in the constructor having left no control dirty.
  Editor editor(1.f);
  for (auto _ : state) editor.graphics->OnFrameTimer();
}
BENCHMARK(BM_IdleFrameTick)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
