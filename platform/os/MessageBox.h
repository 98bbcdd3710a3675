#pragma once
// Modal message boxes of the platform. With an open editor window the box is a small top-level
// X11 window of ours, transient for the host's window, drawn with Cairo, and a nested event
// loop on a display connection of its own waits for a button. Without a window (offscreen
// editors, tools) nothing is shown and the first (affirmative) button is the answer. Tests and
// plugin-host answer boxes through SetPlatformMessageBoxHandler.

#include <functional>

#include "platform/os/UserWait.h"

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

// The editor window a box belongs to: its Xlib Display connection and window.
struct MessageBoxOwner {
  void* display = nullptr;  // Display*
  unsigned long window = 0;
};

using MessageBoxHandler =
    std::function<EMsgBoxResult(const char* text, const char* caption, EMsgBoxType type)>;

// Shows a modal box and returns the pressed button. Null text or caption counts as empty. A
// handler, when set, answers instead; else a box is shown only with an owner. A signalled
// cancel ends the box as its last button does.
EMsgBoxResult ShowPlatformMessageBox(const char* text, const char* caption, EMsgBoxType type,
                                     const MessageBoxOwner* owner = nullptr,
                                     const UserWaitCancel* cancel = nullptr);

// The X11 box on the owner's X server, on a connection of its own, transient for the owner's
// top-level window. Return (and the keypad's Enter) presses the first button, Escape and the
// window manager's close the last, and so does the cancel. kNoResult when no window could be
// made.
EMsgBoxResult ShowX11MessageBox(const MessageBoxOwner& owner, const char* text, const char* caption,
                                EMsgBoxType type, const UserWaitCancel* cancel = nullptr);

// Replaces the box with a handler (tests capture what would be shown); an empty handler
// restores the default.
void SetPlatformMessageBoxHandler(MessageBoxHandler handler);

// The answer of the default box: the first button of the set.
EMsgBoxResult DefaultMessageBoxAnswer(EMsgBoxType type);

// The box's button row, in window pixels: buttons of this size, right-aligned, this far apart
// and this far from the window's right and bottom edges, in the set's order.
constexpr int kMessageBoxButtonWidth = 84;
constexpr int kMessageBoxButtonHeight = 28;
constexpr int kMessageBoxButtonGap = 10;
constexpr int kMessageBoxMargin = 14;
// The window's class name (WM_CLASS), by which tests find it.
constexpr const char* kMessageBoxClass = "PluginMessageBox";
// A property of the window holding the whole text as UTF8_STRING: what is drawn can be read back
// by another client without reading pixels.
constexpr const char* kMessageBoxTextProperty = "_PLUGIN_MESSAGE_TEXT";

}  // namespace iplug
