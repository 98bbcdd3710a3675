// Reading what plugin-host --editor prints: the editor's window size, its controls from each
// `dump`, the menu items on show, and the resize requests the plug-in made.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tests/e2e/e2e_support.h"

namespace e2e {

struct Bounds {
  double l = 0, t = 0, r = 0, b = 0;
  double CenterX() const { return (l + r) / 2; }
  double CenterY() const { return (t + b) / 2; }
  bool operator==(const Bounds&) const = default;
};

struct EditorControl {
  int index = -1;
  std::string className;
  Bounds bounds;
  double value = 0.0;
  bool hidden = false;
  bool disabled = false;
  int tag = -1;
  std::string text;
  std::string tooltip;
};

struct MenuItem {
  std::string id;  // "panel.index"
  Bounds bounds;
  std::string text;
  bool checked = false;
};

struct EditorDump {
  int windowWidth = 0;
  int windowHeight = 0;
  int editorWidth = 0;
  int editorHeight = 0;
  double drawScale = 0.0;
  std::vector<EditorControl> controls;
  std::vector<MenuItem> menuItems;
  bool textEntryOpen = false;
  std::string textEntry;
  const EditorControl* Control(int index) const;
  const MenuItem* Item(const std::string& text) const;
};

// Every `dump` of the run, in order.
std::vector<EditorDump> ParseDumps(const std::string& out);
// The sizes the plug-in asked for through resizeView, in order.
std::vector<std::pair<int, int>> ResizeRequests(const std::string& out);

// The run's plugin-host said that the plug-in has no editor or that its view made no window.
bool OffersNoEditor(const ProcessResult& run);

// plugin-host --plugin BUNDLE --editor --ui SCRIPT args... (the caller provides the X server).
ProcessResult RunEditorHost(const std::string& bundle, const std::string& script,
                            const std::vector<std::string>& args = {}, int timeoutSeconds = 120);
// The same run in the background, for tests that answer the plug-in's own windows from outside
// while the host's script thread waits in them.
std::unique_ptr<BackgroundProcess> StartEditorHost(const std::string& bundle,
                                                   const std::string& script,
                                                   const std::vector<std::string>& args = {});

}  // namespace e2e
