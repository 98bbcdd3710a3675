#pragma once
// The plug-in object with its editor offscreen, and what the editor and the plug-in hand to the
// host and the platform (action tags, host edits, message boxes, file prompts, opened addresses).

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/igraphics/IGraphicsLinux.h"
#include "platform/os/Launch.h"
#include "platform/os/MessageBox.h"
#include "platform/os/Paths.h"
#include "tests/plugin/plugin_fixture.h"
#include "ui/IBInfoMenuKM.h"
#include "ui/IBPresetMenuKM.h"
#include "ui/IBUpdateControlKM.h"
#include "update/BackgroundCheck.h"
#include "update/UpdateCheck.h"

namespace menutest {

using iplug::igraphics::IBInfoMenuKM;
using iplug::igraphics::IBPresetMenuKM;
using iplug::igraphics::IBUpdateControlKM;
using iplug::igraphics::IGraphicsLinux;
using iplug::igraphics::IMouseMod;
using iplug::igraphics::IRECT;

struct ShownBox {
  std::string text;
  std::string caption;
};

class EditorPlug : public plugtest::TestPlug {
 public:
  ~EditorPlug() override { CloseWindow(); }

  void OnParamChange(int paramIdx, iplug::EParamSource source, int sampleOffset) override {
    if (source == iplug::kUI && paramIdx >= kNumParams) tags.push_back(paramIdx);
    Quelvarin3::OnParamChange(paramIdx, source, sampleOffset);
  }
  void InformHostOfParamChange(int paramIdx, double normalizedValue) override {
    hostEdits.push_back({paramIdx, normalizedValue});
    hostCalls.push_back({'p', paramIdx});
    Quelvarin3::InformHostOfParamChange(paramIdx, normalizedValue);
  }
  void BeginInformHostOfParamChange(int paramIdx) override {
    hostCalls.push_back({'b', paramIdx});
    Quelvarin3::BeginInformHostOfParamChange(paramIdx);
  }
  void EndInformHostOfParamChange(int paramIdx) override {
    hostCalls.push_back({'e', paramIdx});
    Quelvarin3::EndInformHostOfParamChange(paramIdx);
  }
  void InformHostOfPresetChange() override {
    ++presetChanges;
    Quelvarin3::InformHostOfPresetChange();
  }

  // Opens the plug-in's own editor offscreen: its graphics object and its layout. What the
  // layout sends (the corner handle reports its scale) is not the test's.
  void OpenEditor() {
    ASSERT_NE(OpenWindow(nullptr), nullptr);
    tags.clear();
    hostEdits.clear();
    hostCalls.clear();
  }
  void CloseEditor() { CloseWindow(); }

  IGraphicsLinux& Graphics() { return *static_cast<IGraphicsLinux*>(GetUI()); }
  IBPresetMenuKM& PresetMenu() {
    return *dynamic_cast<IBPresetMenuKM*>(GetUI()->GetControlWithTag(kCtrlTagPresetMenu));
  }
  IBInfoMenuKM& InfoMenu() {
    return *dynamic_cast<IBInfoMenuKM*>(GetUI()->GetControlWithTag(kCtrlTagPluginMenu));
  }
  IBUpdateControlKM& Indicator() {
    return *dynamic_cast<IBUpdateControlKM*>(GetUI()->GetControl(mUpdateIndicatorIdx));
  }

  // A left click at (x, y).
  void Click(float x, float y) {
    Graphics().OnMouseDown(x, y, IMouseMod(true));
    Graphics().OnMouseUp(x, y, IMouseMod(true));
  }
  // Clicks the item of the open menu's panel (0 the menu, 1 its open sub-menu).
  void ChooseItem(int panel, int itemIdx) {
    const IRECT r = Graphics().GetPopupMenuControl()->GetItemBounds(panel, itemIdx);
    ASSERT_FALSE(r.Empty()) << "item " << itemIdx << " of panel " << panel << " is not on show";
    Click(r.MW(), r.MH());
  }
  // Opens the sub-menu at itemIdx of the menu by resting on it, and chooses subItemIdx in it.
  void ChooseSubItem(int itemIdx, int subItemIdx) {
    const IRECT r = Graphics().GetPopupMenuControl()->GetItemBounds(0, itemIdx);
    ASSERT_FALSE(r.Empty());
    Graphics().OnMouseOver(r.MW(), r.MH(), IMouseMod());
    ChooseItem(1, subItemIdx);
  }
  void DismissMenu() { Graphics().GetPopupMenuControl()->Dismiss(); }
  bool MenuOpen() { return !Graphics().GetPopupMenuControl()->GetCollapsed(); }

  std::vector<double> Values() const {
    std::vector<double> values;
    for (int i = 0; i < NParams(); ++i) values.push_back(GetParam(i)->Value());
    return values;
  }

  std::vector<int> tags;
  // The host's beginEdit 'b', performEdit 'p' and endEdit 'e' in order.
  std::vector<std::pair<char, int>> hostCalls;
  std::vector<std::pair<int, double>> hostEdits;
  int presetChanges = 0;

  static std::string ChangelogUrl() {
    return std::string(kWebSiteBaseUrl) + "/products/quelvarin#Changelog";
  }
};

struct DestroyEditorPlug {
  void operator()(EditorPlug* plug) const { plug->release(); }
};
using EditorPlugPtr = std::unique_ptr<EditorPlug, DestroyEditorPlug>;

// A fresh data folder, the bundle's resources, and the platform's dialogs answered by the test.
class EditorTest : public testing::Test {
 protected:
  void SetUp() override {
    // No version check from the idle handler unless a test asks for one.
    gAutoUpdateCheckDone = true;
    gUpdateAvailable = false;
    iplug::SetBundleResourcesPath(std::string(Q3_BUNDLE_DIR) + "/Contents/Resources");
    iplug::SetPlatformMessageBoxHandler(
        [this](const char* text, const char* caption, iplug::EMsgBoxType) {
          boxes.push_back({text, caption});
          return iplug::kOK;
        });
    iplug::SetFilePromptHandler(
        [this](bool save, const std::string& folder, const std::string& extension) {
          prompts.push_back({save, folder + "|" + extension});
          return nextPath;
        });
    iplug::SetOpenURLHandler([this](const std::string& url) {
      opened.push_back(url);
      return true;
    });
  }
  void TearDown() override {
    // A check a test left running must not end in the next test's instances.
    StopBackgroundUpdateCheck();
    gAutoUpdateCheckDone = false;
    gUpdateAvailable = false;
    iplug::SetPlatformMessageBoxHandler(nullptr);
    iplug::SetFilePromptHandler(nullptr);
    iplug::SetOpenURLHandler(nullptr);
    iplug::SetBundleResourcesPath("");
  }

  EditorPlugPtr MakePlug(const char* host = "REAPER") {
    EditorPlugPtr plug(new EditorPlug());
    plug->HostInitialise(host);
    plug->Setup(44100.0, 512);
    return plug;
  }

  plugtest::ScopedDataHome dataHome;
  std::vector<ShownBox> boxes;
  std::vector<std::pair<bool, std::string>> prompts;
  std::vector<std::string> opened;
  std::string nextPath;  // the file prompt's answer; empty: cancelled
};

}  // namespace menutest
