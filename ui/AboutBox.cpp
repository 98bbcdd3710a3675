#include "ui/AboutBox.h"

#include <cstdio>

#include "platform/igraphics/IGraphics.h"
#include "platform/iplug/IPlugProcessor.h"
#include "platform/iplug/IPluginBase.h"
#include "plugin/HostTable.h"
#include "presets/IMPlugPaths.h"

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

void IMPlugPaths::BuildAboutText() {
  // The mix-in reaches the plug-in object, which is both the plug-in base and the processor.
  const auto* plugin = dynamic_cast<const iplug::IPluginBase*>(mPlug);
  const auto* processor = dynamic_cast<const iplug::IPlugProcessor*>(mPlug);
  iplug::igraphics::IGraphics* ui = mPlug ? mPlug->GetUI() : nullptr;
  if (!plugin || !processor || !ui) return;

  WDL_String version;
  plugin->GetPluginVersionStr(version);
  AboutValues values;
  values.maker = plugin->GetMfrName();
  values.pluginName = plugin->GetPluginName();
  values.version = version.Get();
  values.buildDate = AboutBuildDate();
  values.buildTime = AboutBuildTime();
  values.apiName = "VST3";
  values.archName = "x64";
  values.hostName = HostDisplayName(plugin->GetHost());
  values.inputsConnected = processor->NInChansConnected();
  values.outputsConnected = processor->NOutChansConnected();
  values.maxInputs = processor->MaxNChannels(iplug::kInput);
  values.maxOutputs = processor->MaxNChannels(iplug::kOutput);
  values.latency = processor->GetLatency();
  values.sampleRate = processor->GetSampleRate();
  values.blockSize = processor->GetBlockSize();
  const std::string text = FormatAboutText(values);
  ui->ShowMessageBox(text.c_str(), kAboutCaption, iplug::kMB_OK, nullptr);
}
