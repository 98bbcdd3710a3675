// The plug-in's message boxes seen from outside, as a second X client: x11-tool lists them by
// their window class, reads their text and answers them, while plugin-host runs in the
// background (its script thread waits while a box is open).
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "tests/e2e/e2e_support.h"

namespace e2e {

// Long enough for the slowest start under a loaded machine; a box that never comes fails here.
constexpr auto kMessageBoxTimeout = std::chrono::seconds(60);

std::string X11ToolPath();
ProcessResult X11Tool(const std::vector<std::string>& args);

// A window as x11-tool lists it.
struct ListedWindow {
  std::string id;
  int width = 0, height = 0, x = 0, y = 0;
  bool viewable = false;
  std::string name;  // the box's caption
};

// The message boxes on the screen, viewable or not.
std::vector<ListedWindow> MessageBoxes();
// The one viewable box, waited for while `host` runs; an empty id (and a test failure) when
// the host ends or kMessageBoxTimeout passes without one.
ListedWindow WaitForMessageBox(BackgroundProcess& host);
// True once the window `id` has gone.
bool WaitUntilMessageBoxGone(const std::string& id);

}  // namespace e2e
