#pragma once
// Modal message boxes of the platform. There is no UI toolkit on this platform, so the default
// box shows nothing and answers as if the user had pressed the first (affirmative) button; tests
// and a future window back end replace it through SetPlatformMessageBoxHandler.

#include <functional>

namespace iplug {

// Button sets of a message box (the values of the classic Win32/framework message box types).
enum EMsgBoxType {
  kMB_OK = 0,
  kMB_OKCANCEL = 1,
  kMB_YESNOCANCEL = 3,
  kMB_YESNO = 4,
  kMB_RETRYCANCEL = 5
};

// The button the user pressed.
enum EMsgBoxResult {
  kNoResult = 0,
  kOK = 1,
  kCANCEL = 2,
  kABORT = 3,
  kRETRY = 4,
  kIGNORE = 5,
  kYES = 6,
  kNO = 7
};

using MessageBoxHandler =
    std::function<EMsgBoxResult(const char* text, const char* caption, EMsgBoxType type)>;

// Shows a modal box and returns the pressed button. Main thread only. Null text or caption
// counts as empty.
EMsgBoxResult ShowPlatformMessageBox(const char* text, const char* caption, EMsgBoxType type);

// Replaces the box with a handler (tests capture what would be shown); an empty handler
// restores the default.
void SetPlatformMessageBoxHandler(MessageBoxHandler handler);

// The answer of the default box: the first button of the set.
EMsgBoxResult DefaultMessageBoxAnswer(EMsgBoxType type);

}  // namespace iplug
