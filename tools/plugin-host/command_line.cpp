#include "tools/plugin-host/command_line.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace plugin_host {

namespace {

bool ParseInt(const std::string& text, int minimum, int maximum, int& out) {
  if (text.empty()) return false;
  errno = 0;
  char* end = nullptr;
  const long value = std::strtol(text.c_str(), &end, 10);
  if (errno != 0 || end == text.c_str() || *end != '\0' || value < minimum || value > maximum) return false;
  out = static_cast<int>(value);
  return true;
}

bool ParseBusList(const std::string& text, std::vector<int>& channels) {
  channels.clear();
  size_t start = 0;
  while (true) {
    const size_t plus = text.find('+', start);
    const std::string item = text.substr(start, plus == std::string::npos ? std::string::npos : plus - start);
    int count = 0;
    if (!ParseInt(item, 1, 64, count)) return false;
    channels.push_back(count);
    if (plus == std::string::npos) break;
    start = plus + 1;
  }
  return !channels.empty();
}

}  // namespace

bool ParseArrangementSpec(const std::string& spec, std::vector<int>& inputs, std::vector<int>& outputs) {
  const size_t colon = spec.find(':');
  if (colon == std::string::npos) return false;
  return ParseBusList(spec.substr(0, colon), inputs) && ParseBusList(spec.substr(colon + 1), outputs);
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
      out = argv[++i];
      return true;
    };
    std::string text;
    if (arg == "--help" || arg == "-h") {
      options.help = true;
    } else if (arg == "--plugin") {
      if (!value(options.pluginPath)) return false;
    } else if (arg == "--host-name") {
      if (!value(options.hostName)) return false;
      options.offerHostApplication = true;
    } else if (arg == "--no-host-application") {
      options.offerHostApplication = false;
    } else if (arg == "--no-run-loop") {
      options.offerRunLoop = false;
    } else if (arg == "--block") {
      if (!value(text)) return false;
      if (!ParseInt(text, 1, 1 << 20, options.blockSize)) {
        error = "--block needs a frame count from 1 to 1048576, not '" + text + "'";
        return false;
      }
    } else if (arg == "--float32") {
      options.float32 = true;
    } else if (arg == "--set") {
      if (!value(text)) return false;
      const size_t equals = text.rfind('=');
      if (equals == std::string::npos || equals == 0) {
        error = "--set needs \"Parameter Name=value\", not '" + text + "'";
        return false;
      }
      options.settings.push_back({text.substr(0, equals), text.substr(equals + 1)});
    } else if (arg == "--transport") {
      if (!value(text)) return false;
      if (text == "playing") {
        options.transport = Transport::kPlaying;
      } else if (text == "stopped") {
        options.transport = Transport::kStopped;
      } else if (text == "none") {
        options.transport = Transport::kNone;
      } else {
        error = "--transport takes playing, stopped or none, not '" + text + "'";
        return false;
      }
    } else if (arg == "--state-in") {
      if (!value(options.stateIn)) return false;
    } else if (arg == "--state-out") {
      if (!value(options.stateOut)) return false;
    } else if (arg == "--match") {
      options.match = true;
    } else if (arg == "--info") {
      options.info = true;
    } else if (arg == "--compensate-latency") {
      options.compensateLatency = true;
    } else if (arg == "--arrangement") {
      if (!value(text)) return false;
      if (!ParseArrangementSpec(text, options.proposedInputs, options.proposedOutputs)) {
        error = "--arrangement needs channel counts per bus such as 2:2, 1:2 or 1+1:1, not '" + text + "'";
        return false;
      }
      options.hasProposal = true;
    } else if (arg == "--settle-ms") {
      if (!value(text)) return false;
      if (!ParseInt(text, 0, 60000, options.settleMilliseconds)) {
        error = "--settle-ms needs milliseconds from 0 to 60000, not '" + text + "'";
        return false;
      }
    } else if (arg.size() > 1 && arg[0] == '-') {
      error = "unknown option " + arg;
      return false;
    } else {
      positional.push_back(arg);
    }
  }
  if (options.help) return true;
  if (positional.size() > 2) {
    error = "too many file arguments (expected INPUT.wav [OUTPUT.wav])";
    return false;
  }
  if (!positional.empty()) options.inputPath = positional[0];
  if (positional.size() == 2) options.outputPath = positional[1];
  if (options.inputPath.empty() && (options.match || !options.outputPath.empty())) {
    error = "--match and an output file need an input file";
    return false;
  }
  return true;
}

const char* UsageText() {
  return "usage: plugin-host [--plugin DIR.vst3] [--host-name NAME | --no-host-application] [--no-run-loop]\n"
         "                   [--block N] [--float32] [--set \"Param Name=value\"]...\n"
         "                   [--transport playing|stopped|none] [--state-in FILE] [--state-out FILE]\n"
         "                   [--match] [--info] [--arrangement IN:OUT] [--compensate-latency]\n"
         "                   [--settle-ms MS] [INPUT.wav [OUTPUT.wav]]\n"
         "\n"
         "Loads a VST3 bundle through its exports and runs INPUT.wav through it in blocks of N frames\n"
         "(default 512), 64-bit unless --float32, writing OUTPUT.wav when given.\n"
         "  --set                parameter by its name, in real units or as one of its display texts\n"
         "  --match              measure, press \"Gain Match\", wait for \"Match Gain\", render again\n"
         "  --info               print key: value lines (classes, parameters, buses, latency, reports)\n"
         "  --arrangement IN:OUT channels per bus proposed to setBusArrangements, e.g. 1:1, 1:2, 1+1:1\n"
         "  --compensate-latency drop the reported latency from the output's start and flush its end\n"
         "  --settle-ms MS       time the plug-in's own timer gets with --no-run-loop (default 200)\n"
         "Without INPUT.wav the plug-in is set up and queried, but no audio is processed.\n";
}

}  // namespace plugin_host
