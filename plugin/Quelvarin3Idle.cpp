// The idle handler: main-thread work outside any host call, every 20 ms.

#include "platform/igraphics/IGraphics.h"
#include "plugin/EditorLayout.h"
#include "plugin/HostTable.h"
#include "plugin/Quelvarin3.h"
#include "update/UpdateRequests.h"

namespace {

// Preset files read ahead per tick of an open editor: a few milliseconds of the main thread.
constexpr int kPresetFilesReadPerTick = 128;

}  // namespace

void Quelvarin3::ShowUpdateMessage(const char* text, const char* caption) {
  if (iplug::igraphics::IGraphics* ui = GetUI())
    ui->ShowMessageBox(text, caption, iplug::kMB_OK, nullptr);
}

void Quelvarin3::OnIdle() {
  // Under Pro Tools the audio block reports the latency instead.
  if (GetHost() != kHostProTools && mPendingLatency != GetLatency()) ReportLatency(mPendingLatency);

  // A gain match made on the audio thread reaches the parameter and the host here, editor or not.
  if (mMatchGainPending) {
    mMatchGainPending = false;
    SetParamFromDelegate(kMatchGain, mMatchGain);
    mMatchGain = GetParam(kMatchGain)->Value();
  }

  // A version check runs on its own thread; its outcome is collected here, editor or not, so a
  // closed editor cannot keep the other instances from the result and from checking again.
  FinishUpdateCheck(*this);

  if (!mUIOpen) return;

  // The resize waits while the editor's popup menu is open: it would close under the user.
  if (mGuiResizePending) {
    iplug::igraphics::IGraphics* ui = GetUI();
    const iplug::igraphics::IPopupMenuControl* menu = ui ? ui->GetPopupMenuControl() : nullptr;
    if (!menu || menu->GetCollapsed()) {
      mGuiResizePending = false;
      if (ui) ui->Resize(kEditorWidth, kEditorHeight, static_cast<float>(mGuiScale), true);
    }
  }

  RunAutomaticUpdateCheck(*this, mUpdateCheck, mUpdateService);

  if (mAboutRequested) {
    mAboutRequested = false;
    BuildAboutText();
  }

  if (mUpdateCheckRequested) {
    mUpdateCheckRequested = false;
    // While another check is still running the request waits for a later tick.
    if (!RunManualUpdateCheck(*this, mUpdateService)) mUpdateCheckRequested = true;
  }

  // Every open editor shows the process-wide result of the latest check.
  if (iplug::igraphics::IGraphics* ui = GetUI()) {
    if (iplug::igraphics::IControl* indicator = ui->GetControl(mUpdateIndicatorIdx)) {
      const double value = indicator->GetValue();
      if (gUpdateAvailable && value == 0.0) {
        indicator->SetValue(1.0);
        indicator->SetDirty(true);
      } else if (!gUpdateAvailable && value == 1.0) {
        indicator->SetValue(0.0);
        indicator->SetDirty(true);
      }
    }
  }

  if (mResetButtonTestPending) {
    mResetButtonTestPending = false;
    ResetButtonTest();
  }
  if (mEditorRefreshPending) {
    mEditorRefreshPending = false;
    UpdateMeterReadouts();
    UpdateModeLabels();
  }
  if (mMeterTick) {
    mMeterTick = false;
    UpdateMeterReadouts();
  }

  // The preset menu rescans the user presets at its first opening; a large folder is read in
  // slices here first, so that the click does not stall the editor.
  if (!mPresetReadAheadDone)
    mPresetReadAheadDone =
        ReadUserPresetsAhead(*this, *this, mPresetLists, mDataPath.Get(), kPresetFilesReadPerTick);
}
