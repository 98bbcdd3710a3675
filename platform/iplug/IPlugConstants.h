#pragma once
// Framework-wide constants and small enums shared by the plug-in and its wrapper.

#include <cstdint>

namespace iplug {

using sample = double;  // the framework processes 64-bit samples internally

constexpr int kNoParameter = -1;
constexpr int MAX_PRESET_NAME_LEN = 256;  // preset names: at most 255 characters
constexpr int MAX_PARAM_NAME_LEN = 32;    // parameter name, label and group: 31 characters
constexpr int MAX_PARAM_DISPLAY_LEN = 32;
constexpr int MAX_PLUGIN_NAME_LEN = 128;
constexpr double DEFAULT_SAMPLE_RATE = 44100.0;
constexpr int DEFAULT_BLOCK_SIZE = 1024;
// The highest sample rate hosts offer (32 x 48 kHz). A set-up above it is a host's mistake, and
// engines sized for it would take gigabytes.
constexpr double kMaxSampleRate = 1536000.0;
constexpr int kIdleTimerPeriodMs = 20;

// Who caused a parameter change.
enum EParamSource {
  kReset,
  kHost,
  kPresetRecall,
  kUI,
  kDelegate,
  kRecompile,
  kUnknown,
  kNumParamSources
};

enum ERoute { kInput = 0, kOutput = 1 };

// Plug-in type field of the configuration record.
enum EPlugType { kEffect = 0, kInstrument = 1, kMIDIEffect = 2 };

}  // namespace iplug
