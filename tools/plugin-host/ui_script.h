// The scripted input plugin-host replays into an open editor: "click X,Y; wait 200; dump; ...".
// Coordinates are unscaled editor pixels; the host maps them to the window's current scale.
#pragma once

#include <string>
#include <vector>

namespace plugin_host {

enum class UiStepKind {
  kClick,  // press and release of a button, with modifiers
  kDoubleClick,
  kDrag,      // press at (x, y), move by (dx, dy), release
  kWheel,     // `amount` wheel steps at (x, y); positive scrolls up
  kHover,     // pointer moves to (x, y)
  kType,      // `text` typed as key presses
  kKey,       // one key by its X keysym name ("Return", "Escape")
  kWait,      // `amount` milliseconds of real time, audio playing on
  kSnapshot,  // the editor's window as a PNG file `text`
  kDump,      // the editor's controls, one line each
  kClose,     // the host destroys the editor (removed, release)
  kOpen,      // the host opens the editor again
  kHide,      // the host hides its window (the view stays attached)
  kShow,
  kQuit,  // the run ends with the editor open: the plug-in is torn down before the view
  // Gates between the script and the world outside: the script holds (audio playing on) until
  // a control shows `amount` (index in `button`) or until the file `text` exists; `touch`
  // creates the file `text` for someone else's gate.
  kAwaitValue,
  kAwaitFile,
  kTouch,
  // The host changes parameter `text` to `value` as automation does: through the parameter
  // queue of the next block (a parameter flush once the audio has ended), or through the
  // controller's setParamNormalized on the main thread.
  kHostQueue,
  kHostController,
  kGetState,  // the host's getState, on its main thread: its size is printed
};

struct UiStep {
  UiStepKind kind = UiStepKind::kWait;
  double x = 0.0;
  double y = 0.0;
  double dx = 0.0;
  double dy = 0.0;
  double amount = 0.0;
  int button = 1;  // 1 left, 3 right; the control's index for kAwaitValue
  bool shift = false;
  bool control = false;
  std::string text;
  std::string value;   // kHostQueue, kHostController: in real units or as a display text
  std::string source;  // the step as written, for messages
};

struct EditorOptions {
  bool mOpen = false;          // --editor
  std::string mScript;         // --ui
  double mContentScale = 1.0;  // --editor-scale: the host's own GUI scale, given to the view
  int mAwaitLimitMilliseconds = 60000;  // --await-limit: an await that waits longer fails the run
  bool mFrameRunLoop = true;  // --no-frame-run-loop: the view's frame offers no Linux::IRunLoop
};

// Parses the editor's options at argv[i] (advancing i past a value); false when argv[i] is not
// one of them. `error` is set when it is one but malformed.
bool ParseEditorOption(int argc, const char* const* argv, int& i, EditorOptions& options,
                       std::string& error);
const char* EditorUsageText();

// Parses "step; step; ..."; on a malformed step returns false with `error` naming it.
bool ParseUiScript(const std::string& script, std::vector<UiStep>& steps, std::string& error);

}  // namespace plugin_host
