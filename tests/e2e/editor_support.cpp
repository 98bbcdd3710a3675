/*
 * Turns the text printed by a plugin-host run into structs that tests can query, and builds the
 * command line for such a run. Output is read line by line: a window line opens a new dump, and
 * the control, menu and text entry lines after it fill that dump until the next window line. Both
 * ways of starting the host, waiting or in the background, share one argument builder, so they
 * differ only in how the process is run.
 */
#include "tests/e2e/editor_support.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace e2e {

namespace {

// The value of `key=` in a dump line: a number, or a quoted text with \" and \\ escapes.
std::string Field(const std::string& line, const std::string& key) {
  // The leading space makes the key match as a whole word, so "width" is not found inside a longer
  // key. A missing field gives "", which the callers' atoi and atof turn into 0.
  const size_t at = line.find(" " + key + "=");
  if (at == std::string::npos) return "";
  size_t i = at + key.size() + 2;
  std::string value;
  if (i < line.size() && line[i] == '"') {
    for (++i; i < line.size() && line[i] != '"'; ++i) {
      if (line[i] == '\\' && i + 1 < line.size()) {
        ++i;
        // An escaped n becomes a line break; any other escaped character stands for itself.
        value += line[i] == 'n' ? '\n' : line[i];
      } else {
        value += line[i];
      }
    }
    return value;
  }
  const size_t end = line.find(' ', i);
  return line.substr(i, end == std::string::npos ? std::string::npos : end - i);
}

Bounds ParseBounds(const std::string& text) {
  Bounds b;
  // Numbers that cannot be read leave their sides at 0, so an empty text gives an all-zero box.
  std::sscanf(text.c_str(), "%lf,%lf,%lf,%lf", &b.l, &b.t, &b.r, &b.b);
  return b;
}

bool StartsWith(const std::string& line, const char* prefix) { return line.rfind(prefix, 0) == 0; }

}  // namespace

const EditorControl* EditorDump::Control(int index) const {
  for (const EditorControl& c : controls)
    if (c.index == index) return &c;
  return nullptr;
}

// The text must match exactly, and the first of several equal items wins. The pointer refers into
// menuItems, so it is valid only while this dump lives unchanged.
const MenuItem* EditorDump::Item(const std::string& text) const {
  for (const MenuItem& m : menuItems)
    if (m.text == text) return &m;
  return nullptr;
}

std::vector<EditorDump> ParseDumps(const std::string& out) {
  std::vector<EditorDump> dumps;
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    if (StartsWith(line, "editor window: ")) {
      dumps.emplace_back();
      std::sscanf(line.c_str(), "editor window: %d x %d", &dumps.back().windowWidth,
                  &dumps.back().windowHeight);
      continue;
    }
    // Lines ahead of the first window line belong to no dump and are dropped.
    if (dumps.empty()) continue;
    EditorDump& d = dumps.back();
    if (StartsWith(line, "editor: ")) {
      d.editorWidth = std::atoi(Field(line, "width").c_str());
      d.editorHeight = std::atoi(Field(line, "height").c_str());
      d.drawScale = std::atof(Field(line, "drawscale").c_str());
    } else if (StartsWith(line, "control ")) {
      EditorControl c;
      c.index = std::atoi(line.c_str() + 8);
      c.className = Field(line, "class");
      c.bounds = ParseBounds(Field(line, "bounds"));
      c.value = std::atof(Field(line, "value").c_str());
      c.hidden = Field(line, "hidden") == "1";
      c.disabled = Field(line, "disabled") == "1";
      c.tag = std::atoi(Field(line, "tag").c_str());
      c.text = Field(line, "text");
      c.tooltip = Field(line, "tooltip");
      d.controls.push_back(c);
    } else if (StartsWith(line, "menu item ")) {
      MenuItem m;
      // The prefix is 10 characters long: in "menu item 0.3:" the colon is at 13, so 3 characters
      // remain, "0.3".
      m.id = line.substr(10, line.find(':') - 10);
      m.bounds = ParseBounds(Field(line, "bounds"));
      m.text = Field(line, "text");
      m.checked = Field(line, "checked") == "1";
      d.menuItems.push_back(m);
    } else if (StartsWith(line, "text entry: ")) {
      // Kept apart from the text, since an open entry may be empty.
      d.textEntryOpen = true;
      d.textEntry = Field(line, "text");
    }
  }
  return dumps;
}

std::vector<std::pair<int, int>> ResizeRequests(const std::string& out) {
  std::vector<std::pair<int, int>> sizes;
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    int w = 0, h = 0;
    // Both numbers must be read, which also skips every unrelated line.
    if (std::sscanf(line.c_str(), "editor resize request: %d x %d", &w, &h) == 2)
      sizes.push_back({w, h});
  }
  return sizes;
}

namespace {

std::vector<std::string> EditorHostArgs(const std::string& bundle, const std::string& script,
                                        const std::vector<std::string>& args) {
  // The script stays one argument, spaces and semicolons included; the caller's own arguments
  // follow it.
  std::vector<std::string> all{"--plugin", bundle, "--no-run-loop", "--editor", "--ui", script};
  all.insert(all.end(), args.begin(), args.end());
  return all;
}

}  // namespace

bool OffersNoEditor(const ProcessResult& run) {
  return run.err.find("offers no editor") != std::string::npos ||
         run.err.find("created no window") != std::string::npos;
}

ProcessResult RunEditorHost(const std::string& bundle, const std::string& script,
                            const std::vector<std::string>& args, int timeoutSeconds) {
  return RunProcess(PluginHostPath(), EditorHostArgs(bundle, script, args), {}, timeoutSeconds);
}

std::unique_ptr<BackgroundProcess> StartEditorHost(const std::string& bundle,
                                                   const std::string& script,
                                                   const std::vector<std::string>& args) {
  return std::make_unique<BackgroundProcess>(PluginHostPath(),
                                             EditorHostArgs(bundle, script, args));
}

}  // namespace e2e
