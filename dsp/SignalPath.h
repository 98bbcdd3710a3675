#pragma once

#include <cstdint>

#include "dsp/DelayLine.h"
#include "dsp/DialogMeter.h"
#include "dsp/LoudnessMeter.h"
#include "dsp/MeasureModes.h"
#include "dsp/Relaxed.h"
#include "dsp/RmsMeter.h"
#include "dsp/TruePeakLimiter.h"

// The host's time information for the current block, copied in before each
// block. A tempo of exactly -1.0 means the host gives none; the transport
// sync then keeps measuring as with sync off.
struct TransportState
{
  double mTempo = -1.0;
  bool mRunning = false;
};

// The per-sample audio path and its engines: match gain, look-ahead limiter,
// the meter of the current mode, transport sync and bypass. The plug-in
// object derives from it; the mirrors are written by its parameter handler.
struct SignalPath
{
  static constexpr double kNoTempo = -1.0;
  // Limiter set-up of the path: a 122-sample stage window with 61 samples on
  // each side of the peak, linked true-peak detection.
  static constexpr int32_t kLimiterLength = 122;
  static constexpr int32_t kLimiterHalfWindow = 61;
  // Each stage carries one channel.
  static constexpr int32_t kLimiterChannels = 1;

  double mSampleRate = 44100.0;
  Relaxed<int32_t> mMeasureMode{kModeEbuIL};
  Relaxed<double> mMatchGain{0.0}; // dB
  Relaxed<double> mCeiling{-1.0};  // dBTP
  Relaxed<int32_t> mSync{1};
  Relaxed<int32_t> mMono{0};
  Relaxed<int32_t> mLimiterOn{1};
  Relaxed<int32_t> mBypass{0};
  bool mMeasuring = false;
  double mMeterTickMs = 100.0;
  int32_t mMeterTickSamples = 0;
  int32_t mMeterTickCounter = 0;
  Relaxed<int32_t> mDspLatency{0};
  DelayLine mLatencyDelayL;
  DelayLine mLatencyDelayR;
  RmsMeter mRmsMeter;
  LoudnessMeter mLoudnessMeter;
  DialogMeter mDialogMeter;
  TruePeakLimiter mLimiter;
  TransportState mTransport;

  // Sizes every engine and the latency lines for mSampleRate and the ceiling
  // mCeiling; the only place that allocates. False when an allocation failed
  // (the failed engine then stays silent or passes audio through).
  bool InitDsp();
  // One block; inputs and outputs may be the same buffers.
  void ProcessSamples(const double* const* inputs, double* const* outputs, int32_t nFrames,
                      int32_t nInputs, int32_t nOutputs);
  void ResetAllMeters();
  // The result fields the measurement modes read, taken now; the main thread reads them while
  // the audio thread writes, each a relaxed word.
  MeterReadings ReadMeterReadings() const;
  // The limiter's delay while the limiter is on, else 0. Reads two relaxed
  // words, so either thread may ask without the lock.
  int32_t GetDspLatency() const;
  // Puts a new "TP Ceiling" into effect: the gain computation restarts.
  void ApplyCeiling();
  // The limiter's settings for a ceiling in dBTP, the same in InitDsp and ApplyCeiling.
  static LimiterSettings LimiterSetup(double ceilingDb);
};
