/*
 * Turns the text of an editor script into UiStep records and reads the command-line options that
 * carry such scripts. ParseUiScript cuts the text at semicolons and passes each piece to
 * ParseStep, which looks its first word up in two tables and then in a chain of special cases.
 * Nothing is carried out here: a step only stores what is to be done, with its fields reused by
 * kind. ParseEditorOption parses a script as soon as it is given, so a malformed step is reported
 * while the options are still being read.
 */
#include "tools/plugin-host/ui_script.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace plugin_host {

namespace {

// Newlines count as blanks too, so a script may put its steps on separate lines. Text of blanks
// alone gives an empty string.
std::string Trim(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t\n");
  if (first == std::string::npos) return "";
  const size_t last = text.find_last_not_of(" \t\n");
  return text.substr(first, last - first + 1);
}

// "x,y[,dx,dy]": exactly `count` finite numbers separated by commas.
bool ParseNumbers(const std::string& text, size_t count, std::vector<double>& out) {
  out.clear();
  size_t start = 0;
  // The test is <= so that a trailing comma is noticed: after "1,2," `start` equals the size, the
  // item is empty and the text is refused. Empty text fails the same way.
  while (start <= text.size()) {
    const size_t comma = text.find(',', start);
    const std::string item =
        Trim(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (item.empty()) return false;
    // strtod reports a value out of range only through errno, which it never resets on success, so
    // it is cleared before each number.
    errno = 0;
    char* end = nullptr;
    const double value = std::strtod(item.c_str(), &end);
    // The whole item must be used up, so "12px" is refused. isfinite is needed because strtod also
    // accepts "inf" and "nan".
    if (errno != 0 || *end != '\0' || !std::isfinite(value)) return false;
    out.push_back(value);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return out.size() == count;
}

// `numbers` also decides which fields ParseStep fills: 2 gives x and y, 3 adds `amount`, 4 adds dx
// and dy. A row with another count would need code there as well.
struct PointerWord {
  const char* word;
  UiStepKind kind;
  size_t numbers;
  int button;
  bool shift;
  bool control;
};

// A modifier is part of the word, not a prefix that is parsed: "shift-wheel" is unknown until it
// has a row of its own.
constexpr PointerWord kPointerWords[] = {
    {"click", UiStepKind::kClick, 2, 1, false, false},
    {"shift-click", UiStepKind::kClick, 2, 1, true, false},
    {"ctrl-click", UiStepKind::kClick, 2, 1, false, true},
    {"right-click", UiStepKind::kClick, 2, 3, false, false},
    {"dblclick", UiStepKind::kDoubleClick, 2, 1, false, false},
    {"drag", UiStepKind::kDrag, 4, 1, false, false},
    {"shift-drag", UiStepKind::kDrag, 4, 1, true, false},
    {"wheel", UiStepKind::kWheel, 3, 0, false, false},
    {"hover", UiStepKind::kHover, 2, 0, false, false},
};

// A word that stands alone; ParseStep refuses it if anything follows.
struct PlainWord {
  const char* word;
  UiStepKind kind;
};

constexpr PlainWord kPlainWords[] = {
    {"dump", UiStepKind::kDump},          {"close", UiStepKind::kClose},
    {"open", UiStepKind::kOpen},          {"hide", UiStepKind::kHide},
    {"show", UiStepKind::kShow},          {"quit", UiStepKind::kQuit},
    {"get-state", UiStepKind::kGetState},
};

// Expects `source` trimmed and not empty, as ParseUiScript passes it. On failure `step` may be
// partly filled and `error` quotes the step as written.
bool ParseStep(const std::string& source, UiStep& step, std::string& error) {
  const size_t space = source.find_first_of(" \t");
  const std::string word = source.substr(0, space);
  const std::string rest = space == std::string::npos ? "" : Trim(source.substr(space + 1));
  // Starting from the defaults keeps values of an earlier step out of fields that this word does
  // not set.
  step = UiStep{};
  step.source = source;
  // Its result is always false, so a caller can set the message and leave in one statement.
  auto bad = [&](const char* expected) {
    error = "ui step '" + source + "': expected " + expected;
    return false;
  };
  for (const PointerWord& p : kPointerWords) {
    if (word != p.word) continue;
    std::vector<double> n;
    if (!ParseNumbers(rest, p.numbers, n))
      return bad(p.numbers == 4 ? "X,Y,DX,DY" : p.numbers == 3 ? "X,Y,D" : "X,Y");
    step.kind = p.kind;
    // ParseNumbers has already checked that there are exactly p.numbers values, so these indexes
    // exist. "drag 10,20,5,-3" gives x 10, y 20, dx 5, dy -3.
    step.x = n[0];
    step.y = n[1];
    if (p.numbers == 4) {
      step.dx = n[2];
      step.dy = n[3];
    }
    if (p.numbers == 3) step.amount = n[2];
    step.button = p.button;
    step.shift = p.shift;
    step.control = p.control;
    return true;
  }
  for (const PlainWord& p : kPlainWords) {
    if (word != p.word) continue;
    if (!rest.empty()) return bad("no argument");
    step.kind = p.kind;
    return true;
  }
  if (word == "type" || word == "key" || word == "snapshot") {
    if (rest.empty())
      return bad(word == "type" ? "TEXT" : word == "key" ? "a key name" : "FILE.png");
    step.kind = word == "type"  ? UiStepKind::kType
                : word == "key" ? UiStepKind::kKey
                                : UiStepKind::kSnapshot;
    // `rest` is kept as one piece, inner blanks included, but blanks at its ends are already gone:
    // "type  a b " types "a b".
    step.text = rest;
    return true;
  }
  if (word == "await-file" || word == "touch") {
    if (rest.empty()) return bad("FILE");
    step.kind = word == "touch" ? UiStepKind::kTouch : UiStepKind::kAwaitFile;
    step.text = rest;
    return true;
  }
  if (word == "host-queue" || word == "host-controller") {
    // The last '=' separates name from value, so a parameter name may itself contain one: "A=B=3"
    // is parameter "A=B" with value "3". The name is not looked up here.
    const size_t equals = rest.rfind('=');
    if (equals == std::string::npos || equals == 0) return bad("\"Parameter Name=value\"");
    step.kind = word == "host-queue" ? UiStepKind::kHostQueue : UiStepKind::kHostController;
    step.text = Trim(rest.substr(0, equals));
    step.value = Trim(rest.substr(equals + 1));
    return true;
  }
  if (word == "await-value") {
    const size_t equals = rest.find('=');
    std::vector<double> index, value;
    // The index is read as a double, so it must be shown to be whole and within 0 to 100000 before
    // the cast to int below; "2.5=1" is refused.
    if (equals == std::string::npos || !ParseNumbers(rest.substr(0, equals), 1, index) ||
        !ParseNumbers(rest.substr(equals + 1), 1, value) || index[0] < 0.0 || index[0] > 100000.0 ||
        index[0] != std::floor(index[0]))
      return bad("INDEX=VALUE");
    step.kind = UiStepKind::kAwaitValue;
    // `button` carries the control's index for this kind and `amount` the value awaited.
    step.button = static_cast<int>(index[0]);
    step.amount = value[0];
    return true;
  }
  if (word == "wait") {
    std::vector<double> n;
    // "wait 0" is accepted and kept as a step of its own; the upper bound is ten minutes.
    if (!ParseNumbers(rest, 1, n) || n[0] < 0.0 || n[0] > 600000.0)
      return bad("MS from 0 to 600000");
    step.kind = UiStepKind::kWait;
    step.amount = n[0];
    return true;
  }
  error = "ui step '" + source + "': unknown command '" + word + "'";
  return false;
}

}  // namespace

// Steps are appended as they parse, so after a failure `steps` still holds those before the bad
// one. An empty script succeeds with no steps.
bool ParseUiScript(const std::string& script, std::vector<UiStep>& steps, std::string& error) {
  steps.clear();
  size_t start = 0;
  while (start <= script.size()) {
    // A semicolon ends a step wherever it stands, there being no quoting, so a TEXT or FILE
    // argument cannot contain one.
    const size_t semicolon = script.find(';', start);
    const std::string source = Trim(script.substr(
        start, semicolon == std::string::npos ? std::string::npos : semicolon - start));
    // Empty pieces are skipped, which allows a closing semicolon or two in a row.
    if (!source.empty()) {
      UiStep step;
      if (!ParseStep(source, step, error)) return false;
      steps.push_back(step);
    }
    if (semicolon == std::string::npos) break;
    start = semicolon + 1;
  }
  return true;
}

// True means the argument belongs to the editor, not that it was valid: a missing or malformed
// value also returns true, with `error` set. `error` is never cleared here, so it must be empty on
// entry for the caller to tell the cases apart.
bool ParseEditorOption(int argc, const char* const* argv, int& i, EditorOptions& options,
                       std::string& error) {
  const std::string arg = argv[i];
  if (arg == "--editor") {
    options.mOpen = true;
    return true;
  }
  if (arg == "--no-frame-run-loop") {
    options.mOpen = true;
    options.mFrameRunLoop = false;
    return true;
  }
  if (arg != "--ui" && arg != "--editor-scale" && arg != "--await-limit") return false;
  if (i + 1 >= argc) {
    error = "option " + arg + " needs a value";
    return true;
  }
  // Leaves `i` on the value, not after it. Every option handled from here on also opens the
  // editor.
  const std::string value = argv[++i];
  options.mOpen = true;
  if (arg == "--ui") {
    // Repeated --ui options add up: "dump" and then "close" become "dump;close", and the joined
    // script is parsed again from its start.
    options.mScript += (options.mScript.empty() ? "" : ";") + value;
    std::vector<UiStep> steps;
    if (!ParseUiScript(options.mScript, steps, error)) return true;
    return true;
  }
  char* end = nullptr;
  errno = 0;
  if (arg == "--await-limit") {
    const long limit = std::strtol(value.c_str(), &end, 10);
    // strtol returns 0 when it finds no digits, and 0 is a valid limit, so only `end` still at the
    // start tells an empty value from a real zero.
    if (errno != 0 || end == value.c_str() || *end != '\0' || limit < 0 || limit > 3600000)
      error = "--await-limit needs milliseconds from 0 to 3600000, not '" + value + "'";
    else
      options.mAwaitLimitMilliseconds = static_cast<int>(limit);
    return true;
  }
  // No such test is needed here: an empty value gives 0, which the range refuses. The range is
  // written as a negated condition so that NaN, for which every comparison is false, is refused
  // too.
  const double scale = std::strtod(value.c_str(), &end);
  // Passed on as given (a view refuses factors it cannot show), up to a bound of its own.
  if (errno != 0 || *end != '\0' || !(scale > 0.0 && scale <= 1000.0))
    error = "--editor-scale needs a factor above 0, at most 1000, not '" + value + "'";
  else
    options.mContentScale = scale;
  return true;
}

// The step words are listed by hand, apart from the tables and branches of ParseStep, so a new
// word has to be added here as well. The 60000 repeats the default in EditorOptions.
const char* EditorUsageText() {
  return "  --editor             open the editor in an X11 window ($DISPLAY) while the audio "
         "plays\n"
         "                       in real time, as Ardour 7 embeds it\n"
         "  --no-frame-run-loop  the editor's frame offers no run loop either (with\n"
         "                       --no-run-loop: a host without one; the plug-in's own timer\n"
         "                       threads drive its editor and idle work)\n"
         "  --editor-scale F     the host's GUI scale given to the view (setContentScaleFactor)\n"
         "  --ui \"STEP; ...\"     scripted input, in unscaled editor pixels: click X,Y;\n"
         "                       shift-click X,Y; ctrl-click X,Y; right-click X,Y; dblclick X,Y;\n"
         "                       drag X,Y,DX,DY; shift-drag X,Y,DX,DY; wheel X,Y,D; hover X,Y;\n"
         "                       type TEXT (UTF-8); key NAME; wait MS; snapshot FILE.png; dump; "
         "close;\n"
         "                       open; hide; show; get-state (the host's getState from its\n"
         "                       main thread, size and time printed); quit (ends the run,\n"
         "                       plug-in torn down before its open view); await-value\n"
         "                       INDEX=VALUE (until the control shows VALUE); await-file FILE\n"
         "                       (until FILE exists); touch FILE; host-queue NAME=VALUE\n"
         "                       (through the next block's parameter queue, as automation);\n"
         "                       host-controller NAME=VALUE (setParamNormalized, as a host's\n"
         "                       own controls).\n"
         "                       A snapshot is the editor's window as the X server shows it:\n"
         "                       a window larger than the screen gives the part on screen.\n"
         "                       Steps follow each other 40 ms apart, as a hand would;\n"
         "                       \"wait 0\" sends the next one at once\n"
         "  --await-limit MS     an await that waits longer fails the run (60000)\n";
}

}  // namespace plugin_host
