// The editor offscreen, with the bundle's bitmaps and fonts: a full redraw at scale 1 and 2,
// and the refresh of one changed readout (the readout update and the redraw of its area) as
// the idle handler does it ten times a second.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "platform/igraphics/IGraphicsLinux.h"
#include "platform/os/Paths.h"
#include "plugin/Quelvarin3.h"
#include "update/UpdateCheck.h"

namespace {

using iplug::igraphics::IGraphicsLinux;

struct ReleasePlug {
  void operator()(Quelvarin3* plug) const { plug->release(); }
};

// One instance with an open editor at the given scale.
struct Editor {
  explicit Editor(double scale) {
    setenv("XDG_DATA_HOME", "/tmp/q3-ui-bench", 1);
    iplug::SetBundleResourcesPath(std::string(Q3_BUNDLE_DIR) + "/Contents/Resources");
    gAutoUpdateCheckDone = true;
    mPlug.reset(new Quelvarin3(iplug::InstanceInfo{}));
    mPlug->SetParameterValue(kGuiScale, mPlug->GetParam(kGuiScale)->ToNormalized(scale), true);
    mPlug->OpenWindow(nullptr);
    mUI = static_cast<IGraphicsLinux*>(mPlug->GetUI());
    mUI->DrawDirty();
  }
  ~Editor() { mPlug->CloseWindow(); }
  std::unique_ptr<Quelvarin3, ReleasePlug> mPlug;
  IGraphicsLinux* mUI = nullptr;
};

void FullRedraw(benchmark::State& state) {
  Editor editor(static_cast<double>(state.range(0)));
  if (!editor.mUI) {
    state.SkipWithError("no editor");
    return;
  }
  for (auto _ : state) {
    editor.mUI->SetAllControlsDirty();
    benchmark::DoNotOptimize(editor.mUI->DrawDirty());
  }
}
BENCHMARK(FullRedraw)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void ChangedReadout(benchmark::State& state) {
  Editor editor(1.0);
  if (!editor.mUI) {
    state.SkipWithError("no editor");
    return;
  }
  GatedIntegrator& integrator = editor.mPlug->mLoudnessMeter.mIntegrator;
  integrator.mBlockCount = 10;
  double level = -23.0;
  for (auto _ : state) {
    // A new value every time, as a playing programme gives.
    level = level < -20.0 ? level + 0.1 : -23.0;
    integrator.mLoudness = level;
    editor.mPlug->mMeterTick = true;
    editor.mPlug->OnIdle();
    benchmark::DoNotOptimize(editor.mUI->DrawDirty());
  }
}
BENCHMARK(ChangedReadout)->Unit(benchmark::kMicrosecond);

// A frame-timer tick with nothing to draw (60 a second while the editor is idle).
void IdleFrame(benchmark::State& state) {
  Editor editor(1.0);
  if (!editor.mUI) {
    state.SkipWithError("no editor");
    return;
  }
  for (auto _ : state) {
    editor.mPlug->OnIdle();
    benchmark::DoNotOptimize(editor.mUI->DrawDirty());
  }
}
BENCHMARK(IdleFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
