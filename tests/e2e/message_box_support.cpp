/*
 * Runs x11-tool as a separate process and turns its window listing into ListedWindow records. Both
 * waits poll that listing every kPollGap against a steady-clock deadline: one returns the first
 * viewable box, the other watches for an id to vanish. Failures are recorded without ending the
 * test, so callers must check what they get back.
 */
#include "tests/e2e/message_box_support.h"

#include <cstdio>
#include <sstream>
#include <thread>

#include "platform/os/MessageBox.h"

namespace e2e {

namespace {

constexpr auto kPollGap = std::chrono::milliseconds(25);

}  // namespace

std::string X11ToolPath() { return std::string(Q3_BINARY_DIR) + "/bin/x11-tool"; }

ProcessResult X11Tool(const std::vector<std::string>& args) {
  return RunProcess(X11ToolPath(), args, {}, 60);
}

std::vector<ListedWindow> MessageBoxes() {
  std::vector<ListedWindow> windows;
  const auto r = X11Tool({"find-class", iplug::kMessageBoxClass});
  EXPECT_EQ(r.exitCode, 0) << "x11-tool find-class: " << r.err;
  std::istringstream lines(r.out);
  std::string line;
  while (std::getline(lines, line)) {
    ListedWindow w;
    char id[32] = {}, state[16] = {};
    int consumed = 0;
    // %n is not counted in sscanf's result, so six means every field up to the state was read. For
    // "0x3a 300x120+10+20 viewable Save it", consumed is 28 and the caption, spaces included,
    // starts there.
    if (std::sscanf(line.c_str(), "%31s %dx%d+%d+%d %15s %n", id, &w.width, &w.height, &w.x, &w.y,
                    state, &consumed) < 6)
      continue;
    w.id = id;
    w.viewable = std::string(state) == "viewable";
    w.name = line.substr(static_cast<size_t>(consumed));
    windows.push_back(w);
  }
  return windows;
}

ListedWindow WaitForMessageBox(BackgroundProcess& host) {
  const auto deadline = std::chrono::steady_clock::now() + kMessageBoxTimeout;
  while (std::chrono::steady_clock::now() < deadline) {
    std::vector<ListedWindow> boxes;
    for (const ListedWindow& w : MessageBoxes())
      if (w.viewable) boxes.push_back(w);
    EXPECT_LE(boxes.size(), 1u) << "more than one message box on screen";
    if (!boxes.empty()) return boxes[0];
    // Looked at only after a listing without a viewable box, so a dead host ends the wait early
    // instead of using up the timeout.
    if (!host.Running()) {
      const ProcessResult r = host.Wait(0);
      ADD_FAILURE() << "plugin-host ended (exit " << r.exitCode << ", signal " << r.signal
                    << ") without showing a message box\n"
                    << r.out << r.err;
      return {};
    }
    std::this_thread::sleep_for(kPollGap);
  }
  ADD_FAILURE() << "no message box appeared within " << kMessageBoxTimeout.count() << " s\n"
                << host.OutputSoFar();
  return {};
}

bool WaitUntilMessageBoxGone(const std::string& id) {
  const auto deadline = std::chrono::steady_clock::now() + kMessageBoxTimeout;
  while (std::chrono::steady_clock::now() < deadline) {
    bool present = false;
    // Viewable or not, a listed window counts as present, so hiding the box is not enough.
    for (const ListedWindow& w : MessageBoxes()) present = present || w.id == id;
    if (!present) return true;
    std::this_thread::sleep_for(kPollGap);
  }
  return false;
}

}  // namespace e2e
