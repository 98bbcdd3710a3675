/*
 * Builds the About text line by line from values the caller has already gathered, so formatting
 * needs no access to the plug-in or the host. The two build stamps are set when this source file
 * is compiled, so they keep the old date until it is compiled again.
 */
#include "ui/AboutBox.h"

#include <cstdio>

namespace {

// The drawing back ends of this build, named in the format line.
constexpr const char* kBackEnds = "(INTEL, CAIRO, X11)";

}  // namespace

const char* AboutBuildDate() { return __DATE__; }
const char* AboutBuildTime() { return __TIME__; }

std::string FormatAboutText(const AboutValues& v) {
  char line[256];
  std::string text;
  auto append = [&text](const char* a, const char* b = "") {
    text += a;
    text += b;
    text += "\n";
  };
  append("Manufacturer: ", v.maker);
  append("Plugin name: ", v.pluginName);
  append("Version: ", v.version);
  append("Build date: ", v.buildDate);
  append("Build time: ", v.buildTime);
  append("");
  std::snprintf(line, sizeof line, "Format: %s %s %s", v.apiName, v.archName, kBackEnds);
  append(line);
  append("Host: ", v.hostName);
  std::snprintf(line, sizeof line, "Channels: %d-%d (%d-%d)", v.inputsConnected, v.outputsConnected,
                v.maxInputs, v.maxOutputs);
  append(line);
  // A sample rate of zero, the default, would divide by zero, so the delay then reads 0.0 ms. With
  // 480 samples at 48000 Hz it is 480 * 1000 / 48000 = 10.0 ms.
  const double latencyMs = v.sampleRate > 0.0 ? v.latency * 1000.0 / v.sampleRate : 0.0;
  std::snprintf(line, sizeof line, "Plugin delay: %d smp (%.1lf ms)", v.latency, latencyMs);
  append(line);
  std::snprintf(line, sizeof line, "Sample Rate: %.2lf Hz", v.sampleRate);
  append(line);
  std::snprintf(line, sizeof line, "Block Size: %d smp", v.blockSize);
  append(line);
  append("");
  append("Trademarks:");
  append("VST/VST3: Steinberg Media Technologies GmbH");
  append("AAX: Avid Technology Inc.");
  append("AU: Apple Inc.");
  return text;
}
