// The preset strip with a user preset folder of 10 000 files: the rescan the strip asks for
// before its menu opens (first, first after the idle ticks' read-ahead, and later ones), one
// tick's read-ahead slice, the whole click (rescan, menu build, menu layout) and the "User"
// sub-menu's layout, on an offscreen editor.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/igraphics/IGraphicsLinux.h"
#include "platform/os/Paths.h"
#include "plugin/Quelvarin3.h"
#include "presets/PresetLists.h"
#include "tests/common/temp_folder.h"
#include "ui/IBPresetMenuKM.h"

namespace {

constexpr int kUserPresetFiles = 10000;

class BenchPlug : public Quelvarin3 {
 public:
  BenchPlug() : Quelvarin3(iplug::InstanceInfo{}) {}
  ~BenchPlug() override { CloseWindow(); }
};

struct ReleasePlug {
  void operator()(BenchPlug* plug) const { plug->release(); }
};

// A data folder with kUserPresetFiles valid preset files and a plug-in with an open editor.
struct Setup {
  Setup() {
    setenv("XDG_DATA_HOME", mHome.Path().c_str(), 1);
    iplug::SetBundleResourcesPath(std::string(Q3_BUNDLE_DIR) + "/Contents/Resources");
    mPlug.reset(new BenchPlug());
    BenchPlug& plug = *mPlug;
    for (int i = 0; i < kUserPresetFiles; ++i) {
      char name[64];
      std::snprintf(name, sizeof name, "User preset %05d", i);
      plug.WritePresetXmlFile(
          plug, (std::string(plug.mDataPath.Get()) + "/" + name + ".kzs").c_str(), name);
    }
    plug.mMakeGraphicsFunc = [&plug] {
      return new iplug::igraphics::IGraphicsLinux(plug, 624, 500);
    };
    plug.mLayoutFunc = [&plug](iplug::igraphics::IGraphics* g) {
      g->AttachPopupMenuControl();
      g->AttachControl(
          new iplug::igraphics::IBPresetMenuKM(
              &plug, iplug::igraphics::IRECT(248, 7, 474, 33),
              iplug::igraphics::IRECT(248, 7, 426, 33), iplug::igraphics::IRECT(252, 7, 408, 33),
              iplug::igraphics::IText(14.f), g->LoadBitmap("button_previous.png", 2), 426, 7,
              g->LoadBitmap("button_next.png", 2), 450, 7, kActionLoadPreset, kActionSavePreset,
              kActionSaveDefaultPreset, kActionRescanPresets, -1, -1, &plug.mPresetLists,
              plug.mDataPath, "kzs", 20, true, false),
          kCtrlTagPresetMenu);
    };
    plug.OpenWindow(nullptr);
  }
  q3test::TempFolder mHome{"q3-bench-presets"};
  std::unique_ptr<BenchPlug, ReleasePlug> mPlug;
};

Setup& Shared() {
  static Setup setup;
  return setup;
}

// Back to a plug-in that has read nothing of the folder yet.
void ForgetScans(BenchPlug& plug) {
  plug.mPresetLists.mScannedFiles.clear();
  plug.mPresetLists.mReadAhead.reset();
}

// The first rescan reads every file.
void BM_FirstRescanUserPresets(benchmark::State& state) {
  BenchPlug& plug = *Shared().mPlug;
  for (auto _ : state) {
    state.PauseTiming();
    ForgetScans(plug);
    state.ResumeTiming();
    plug.OnParamChange(kActionRescanPresets, iplug::kUI, -1);
    benchmark::DoNotOptimize(plug.mPresetLists.mUserPresets.GetSize());
  }
  state.counters["presets"] = plug.mPresetLists.mUserPresets.GetSize();
}
BENCHMARK(BM_FirstRescanUserPresets)->Unit(benchmark::kMillisecond)->Iterations(3);

// One idle tick's slice of the files read ahead of the first rescan.
void BM_ReadAheadSlice(benchmark::State& state) {
  BenchPlug& plug = *Shared().mPlug;
  for (auto _ : state) {
    state.PauseTiming();
    ForgetScans(plug);
    state.ResumeTiming();
    ReadUserPresetsAhead(plug, plug, plug.mPresetLists, plug.mDataPath.Get(), 128);
  }
}
BENCHMARK(BM_ReadAheadSlice)->Unit(benchmark::kMillisecond)->Iterations(10);

// The first rescan once the editor's idle ticks have read the folder ahead: the click that
// first opens the menu.
void BM_FirstRescanAfterReadAhead(benchmark::State& state) {
  BenchPlug& plug = *Shared().mPlug;
  for (auto _ : state) {
    state.PauseTiming();
    ForgetScans(plug);
    while (!ReadUserPresetsAhead(plug, plug, plug.mPresetLists, plug.mDataPath.Get(), 128)) {
    }
    state.ResumeTiming();
    plug.OnParamChange(kActionRescanPresets, iplug::kUI, -1);
    benchmark::DoNotOptimize(plug.mPresetLists.mUserPresets.GetSize());
  }
  state.counters["presets"] = plug.mPresetLists.mUserPresets.GetSize();
}
BENCHMARK(BM_FirstRescanAfterReadAhead)->Unit(benchmark::kMillisecond)->Iterations(3);

// Later rescans (each opening of the menu) read only files that changed.
void BM_RescanUserPresets(benchmark::State& state) {
  BenchPlug& plug = *Shared().mPlug;
  plug.OnParamChange(kActionRescanPresets, iplug::kUI, -1);
  for (auto _ : state) {
    plug.OnParamChange(kActionRescanPresets, iplug::kUI, -1);
    benchmark::DoNotOptimize(plug.mPresetLists.mUserPresets.GetSize());
  }
  state.counters["presets"] = plug.mPresetLists.mUserPresets.GetSize();
}
BENCHMARK(BM_RescanUserPresets)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_ClickOpensPresetMenu(benchmark::State& state) {
  BenchPlug& plug = *Shared().mPlug;
  iplug::igraphics::IGraphics* ui = plug.GetUI();
  for (auto _ : state) {
    ui->OnMouseDown(300, 20, iplug::igraphics::IMouseMod(true));
    ui->OnMouseUp(300, 20, iplug::igraphics::IMouseMod(true));
    state.PauseTiming();
    ui->GetPopupMenuControl()->Dismiss();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ClickOpensPresetMenu)->Unit(benchmark::kMillisecond)->Iterations(5);

// Resting on "User" lays out the sub-menu of 10 000 names.
void BM_OpenUserSubMenu(benchmark::State& state) {
  BenchPlug& plug = *Shared().mPlug;
  iplug::igraphics::IGraphics* ui = plug.GetUI();
  auto* menu =
      dynamic_cast<iplug::igraphics::IBPresetMenuKM*>(ui->GetControlWithTag(kCtrlTagPresetMenu));
  for (auto _ : state) {
    state.PauseTiming();
    ui->OnMouseDown(300, 20, iplug::igraphics::IMouseMod(true));
    ui->OnMouseUp(300, 20, iplug::igraphics::IMouseMod(true));
    const int userItem = menu->GetMenu().NItems() - 1;
    const iplug::igraphics::IRECT r = ui->GetPopupMenuControl()->GetItemBounds(0, userItem);
    state.ResumeTiming();
    ui->OnMouseOver(r.MW(), r.MH(), iplug::igraphics::IMouseMod());
    state.PauseTiming();
    ui->GetPopupMenuControl()->Dismiss();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_OpenUserSubMenu)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
BENCHMARK_MAIN();
