/*
 * Turns the program's arguments into HostOptions, stopping at the first bad one with a message in
 * error. ParseCommandLine walks the arguments once, offers each to the editor's parser first and
 * then tries its own options; whatever is left over is taken as a file path. Number and
 * channel-list values go through small strict parsers that accept the whole text or nothing.
 * Checks that involve several arguments wait until the walk is over, so the order of options and
 * files does not matter to them.
 */
#include "tools/plugin-host/command_line.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace plugin_host {

namespace {

// Accepts a decimal number only if it uses up the whole text and lies in the inclusive range; out
// is untouched on failure. For example "12x" stops at the x and is refused.
bool ParseInt(const std::string& text, int minimum, int maximum, int& out) {
  if (text.empty()) return false;
  // strtol reports overflow through errno but does not clear it on success, so a value left from
  // an earlier call would otherwise look like a failure.
  errno = 0;
  char* end = nullptr;
  const long value = std::strtol(text.c_str(), &end, 10);
  if (errno != 0 || end == text.c_str() || *end != '\0' || value < minimum || value > maximum)
    return false;
  // The range check has already run on the wider long, so this narrowing cannot lose digits.
  out = static_cast<int>(value);
  return true;
}

bool ParseBusList(const std::string& text, std::vector<int>& channels) {
  // Clearing first makes a repeated --arrangement replace the earlier list rather than extend it.
  channels.clear();
  size_t start = 0;
  while (true) {
    // "1+2" yields item "1", then start moves to 2 and the last item "2" ends the loop, giving {1,
    // 2}. A trailing plus, as in "2+", leaves an empty item, which ParseInt refuses.
    const size_t plus = text.find('+', start);
    const std::string item =
        text.substr(start, plus == std::string::npos ? std::string::npos : plus - start);
    int count = 0;
    if (!ParseInt(item, 1, 64, count)) return false;
    channels.push_back(count);
    if (plus == std::string::npos) break;
    start = plus + 1;
  }
  return !channels.empty();
}

}  // namespace

bool ParseArrangementSpec(const std::string& spec, std::vector<int>& inputs,
                          std::vector<int>& outputs) {
  // Only the first colon splits, so "1+1:1" gives inputs {1, 1} and output {1}. A second colon
  // ends up in the output list and fails there as a non-number. An empty side fails too. The
  // inputs may already be filled when the outputs are refused, so use neither list after false.
  const size_t colon = spec.find(':');
  if (colon == std::string::npos) return false;
  return ParseBusList(spec.substr(0, colon), inputs) &&
         ParseBusList(spec.substr(colon + 1), outputs);
}

bool ParseCommandLine(int argc, const char* const* argv, HostOptions& options, std::string& error) {
  std::vector<std::string> positional;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Options that take a value read it from the next argument.
    auto value = [&](std::string& out) {
      if (i + 1 >= argc) {
        error = "option " + arg + " needs a value";
        return false;
      }
      // Moving i here makes the loop skip the value. The value is taken as it stands, even if it
      // begins with a dash.
      out = argv[++i];
      return true;
    };
    std::string text;
    // A true result means the argument was an editor option, and a non-empty error then means it
    // was a bad one. Since error is not cleared here, callers must pass it in empty.
    if (ParseEditorOption(argc, argv, i, options.mEditor, error)) {
      if (!error.empty()) return false;
    } else if (arg == "--help" || arg == "-h") {
      options.mHelp = true;
    } else if (arg == "--plugin") {
      if (!value(options.mPluginPath)) return false;
    } else if (arg == "--host-name") {
      if (!value(options.mHostName)) return false;
      // Naming the host also offers it again, so between --host-name and --no-host-application the
      // later one decides.
      options.mOfferHostApplication = true;
    } else if (arg == "--no-host-application") {
      options.mOfferHostApplication = false;
    } else if (arg == "--no-run-loop") {
      options.mOfferRunLoop = false;
    } else if (arg == "--block") {
      if (!value(text)) return false;
      if (!ParseInt(text, 1, 1 << 20, options.mBlockSize)) {
        error = "--block needs a frame count from 1 to 1048576, not '" + text + "'";
        return false;
      }
    } else if (arg == "--float32") {
      options.mFloat32 = true;
    } else if (arg == "--set") {
      if (!value(text)) return false;
      // Splitting at the last equals sign lets a parameter's name contain one: "A=B=3" sets "A=B"
      // to "3". An empty name is refused, while an empty value passes through. Repeated settings
      // are kept in the order given.
      const size_t equals = text.rfind('=');
      if (equals == std::string::npos || equals == 0) {
        error = "--set needs \"Parameter Name=value\", not '" + text + "'";
        return false;
      }
      options.mSettings.push_back({text.substr(0, equals), text.substr(equals + 1)});
    } else if (arg == "--transport") {
      if (!value(text)) return false;
      if (text == "playing") {
        options.mTransport = Transport::kPlaying;
      } else if (text == "stopped") {
        options.mTransport = Transport::kStopped;
      } else if (text == "none") {
        options.mTransport = Transport::kNone;
      } else {
        error = "--transport takes playing, stopped or none, not '" + text + "'";
        return false;
      }
    } else if (arg == "--state-in") {
      if (!value(options.mStateIn)) return false;
    } else if (arg == "--state-out") {
      if (!value(options.mStateOut)) return false;
    } else if (arg == "--match") {
      options.mMatch = true;
    } else if (arg == "--info") {
      options.mInfo = true;
    } else if (arg == "--compensate-latency") {
      options.mCompensateLatency = true;
    } else if (arg == "--output-format") {
      if (!value(text)) return false;
      if (!ParseSampleFormat(text, options.mOutputFormat)) {
        error = "--output-format takes pcm16, pcm24, float32 or float64, not '" + text + "'";
        return false;
      }
      // Records that the format was asked for, since mOutputFormat alone cannot tell a chosen
      // format from its initial value.
      options.mHasOutputFormat = true;
    } else if (arg == "--arrangement") {
      if (!value(text)) return false;
      if (!ParseArrangementSpec(text, options.mProposedInputs, options.mProposedOutputs)) {
        error = "--arrangement needs channel counts per bus such as 2:2, 1:2 or 1+1:1, not '" +
                text + "'";
        return false;
      }
      options.mHasProposal = true;
    } else if (arg == "--settle-ms") {
      if (!value(text)) return false;
      if (!ParseInt(text, 0, 60000, options.mSettleMilliseconds)) {
        error = "--settle-ms needs milliseconds from 0 to 60000, not '" + text + "'";
        return false;
      }
    } else if (arg.size() > 1 && arg[0] == '-') {
      // This branch comes after all known options. A lone "-" is too short for it and counts as a
      // file argument.
      error = "unknown option " + arg;
      return false;
    } else {
      positional.push_back(arg);
    }
  }
  // Help skips the checks on file arguments, but a bad option anywhere on the line has already
  // failed inside the loop.
  if (options.mHelp) return true;
  if (positional.size() > 2) {
    error = "too many file arguments (expected INPUT.wav [OUTPUT.wav])";
    return false;
  }
  if (!positional.empty()) options.mInputPath = positional[0];
  if (positional.size() == 2) options.mOutputPath = positional[1];
  // An empty first path counts as no input here, so an output path cannot stand without a real
  // input path.
  if (options.mInputPath.empty() && (options.mMatch || !options.mOutputPath.empty())) {
    error = "--match and an output file need an input file";
    return false;
  }
  return true;
}

const char* UsageText() {
  // The string is static because the returned pointer refers to its storage; a local one would be
  // gone once the function returns. It is built on the first call and reused after that.
  static const std::string text =
      std::string(
          "usage: plugin-host [--plugin DIR.vst3] [--host-name NAME | --no-host-application]\n"
          "                   [--no-run-loop] [--block N] [--float32] [--set \"Param "
          "Name=value\"]...\n"
          "                   [--transport playing|stopped|none]\n"
          "                   [--state-in FILE] [--state-out FILE] [--match] [--info]\n"
          "                   [--arrangement IN:OUT] [--compensate-latency]\n"
          "                   [--output-format pcm16|pcm24|float32|float64] [--settle-ms MS]\n"
          "                   [--editor [--editor-scale F] [--ui SCRIPT] [--await-limit MS]]\n"
          "                   [INPUT.wav [OUTPUT.wav]]\n"
          "\n"
          "Loads a VST3 bundle through its exports and runs INPUT.wav through it in blocks of\n"
          "N frames (default 512), 64-bit unless --float32, writing OUTPUT.wav when given.\n"
          "The files are streamed: memory stays the same whatever their length. INPUT.wav may\n"
          "be a pipe, except with --match, which reads it twice. OUTPUT.wav and --state-out\n"
          "replace a file (a symbolic link's target) only once all of it is written; a device\n"
          "or FIFO is written in place, audio as a streamed WAV. No output may be the input.\n"
          "  --set                parameter by its name, in real units or as a display text\n"
          "  --match              measure, press \"Gain Match\", wait for \"Match Gain\", render\n"
          "  --info               print key: value lines (classes, parameters, buses, latency)\n"
          "  --arrangement IN:OUT channels per bus for setBusArrangements: 1:1, 1:2, 1+1:1\n"
          "  --compensate-latency drop the reported latency from the output's start, flush its "
          "end\n"
          "  --output-format F    the output's samples; default: the input's (16-/24-bit PCM,\n"
          "                       float), else float at the run's sample size; integers clip\n"
          "  --settle-ms MS       time the plug-in's own timer gets with --no-run-loop (200)\n"
          "Without INPUT.wav the plug-in is set up and queried, but no audio is processed.\n") +
      EditorUsageText();
  return text.c_str();
}

}  // namespace plugin_host
