#pragma once
// The About box's text for a stereo instance under REAPER at 44.1 kHz in blocks of 512, with
// the limiter on (127 samples of delay): what the in-process tests and the tests through the
// bundle expect. The build's date and time are the caller's, as only the plug-in knows them.

#include <string>

namespace q3test
{

inline std::string StereoReaperAboutText(const std::string& buildDate, const std::string& buildTime)
{
  return "Manufacturer: Kelmorvast\n"
         "Plugin name: Quelvarin3\n"
         "Version: 3.0.27\n"
         "Build date: " +
         buildDate +
         "\n"
         "Build time: " +
         buildTime +
         "\n"
         "\n"
         "Format: VST3 x64 (INTEL, CAIRO, X11)\n"
         "Host: Reaper\n"
         "Channels: 2-2 (2-2)\n"
         "Plugin delay: 127 smp (2.9 ms)\n"
         "Sample Rate: 44100.00 Hz\n"
         "Block Size: 512 smp\n"
         "\n"
         "Trademarks:\n"
         "VST/VST3: Steinberg Media Technologies GmbH\n"
         "AAX: Avid Technology Inc.\n"
         "AU: Apple Inc.\n";
}

} // namespace q3test
