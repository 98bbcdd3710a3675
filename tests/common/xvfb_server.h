// A private X server for the tests that open editor windows: Xvfb on a display of its own
// choosing (-displayfd, so parallel tests never collide), optionally with the openbox window
// manager where focus and placement matter. DISPLAY points at it while the object lives.
#pragma once

#include <sys/types.h>

#include <string>

namespace q3test
{

class XvfbServer
{
public:
  // A screen large enough for the editor at 300 %.
  explicit XvfbServer(bool windowManager = false, const char* screen = "2560x1600x24");
  ~XvfbServer();
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;

  bool Running() const { return !mDisplay.empty(); }
  // ":N", empty when Xvfb did not start.
  const std::string& Display() const { return mDisplay; }

private:
  pid_t mServer = 0;
  pid_t mWindowManager = 0;
  std::string mDisplay;
  std::string mPreviousDisplay;
  bool mHadDisplay = false;
};

} // namespace q3test
