#pragma once
// The About box: a text about the plug-in, the build, the host and the processing set-up,
// shown in a message box from the idle handler. IMPlugPaths::BuildAboutText (plugin/) gathers
// the values and shows the box.

#include <string>

// What the text is made of, read when the box is built.
struct AboutValues {
  const char* maker = "";
  const char* pluginName = "";
  const char* version = "";
  const char* buildDate = "";
  const char* buildTime = "";
  const char* apiName = "";   // the plug-in format
  const char* archName = "";  // the processor architecture
  const char* hostName = "";  // the host's display name
  int inputsConnected = 0;
  int outputsConnected = 0;
  int maxInputs = 0;
  int maxOutputs = 0;
  int latency = 0;  // samples, as the host knows it
  double sampleRate = 0.0;
  int blockSize = 0;
};

// The whole text, every line ending with "\n".
std::string FormatAboutText(const AboutValues& values);

// The build's date ("May 29 2025") and time ("07:41:24").
const char* AboutBuildDate();
const char* AboutBuildTime();

constexpr const char* kAboutCaption = "About";
