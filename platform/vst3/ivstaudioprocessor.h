// IAudioProcessor: bus arrangements, set-up and the process call.
#pragma once

#include "platform/vst3/ivstcomponent.h"
#include "platform/vst3/ivstevents.h"
#include "platform/vst3/ivstparameterchanges.h"
#include "platform/vst3/ivstprocesscontext.h"
#include "platform/vst3/vstspeaker.h"

namespace Steinberg::Vst {

inline constexpr const char* kVstAudioEffectClass = "Audio Module Class";

// PClassInfo2.classFlags of an audio class.
enum ComponentFlags : uint32 { kDistributable = 1 << 0, kSimpleModeSupported = 1 << 1 };

// These values fill the int32 fields processMode and symbolicSampleSize below, which are declared
// as plain integers to fix their width.
enum ProcessModes : int32 { kRealtime = 0, kPrefetch = 1, kOffline = 2 };
enum SymbolicSampleSizes : int32 { kSample32 = 0, kSample64 = 1 };

inline constexpr uint32 kNoTail = 0;
// A marker, not a length: test for it before doing arithmetic with a tail, since adding to it
// wraps around.
inline constexpr uint32 kInfiniteTail = 0xFFFFFFFF;

// Announced through setupProcessing ahead of the process calls. maxSamplesPerBlock is an upper
// bound for numSamples, so buffers can be sized from it in advance.
struct ProcessSetup {
  int32 processMode;
  int32 symbolicSampleSize;
  int32 maxSamplesPerBlock;
  SampleRate sampleRate;
};
static_assert(sizeof(ProcessSetup) == 24 && alignof(ProcessSetup) == 8);
// Three int32 end at byte 12; four bytes of padding follow so that the double starts at 16.
static_assert(offsetof(ProcessSetup, maxSamplesPerBlock) == 8 &&
              offsetof(ProcessSetup, sampleRate) == 16);

struct AudioBusBuffers {
  int32 numChannels;
  // Bit 0 is the first channel: a stereo bus with both channels silent has the value 3.
  uint64 silenceFlags;  // one bit per channel
  // Both members are the same pointer. symbolicSampleSize in ProcessData tells which one to use;
  // reading the other would take floats for doubles or the reverse.
  union {
    Sample32** channelBuffers32;
    Sample64** channelBuffers64;
  };
};
static_assert(sizeof(AudioBusBuffers) == 24 && alignof(AudioBusBuffers) == 8);
static_assert(offsetof(AudioBusBuffers, silenceFlags) == 8 &&
              offsetof(AudioBusBuffers, channelBuffers32) == 16 &&
              offsetof(AudioBusBuffers, channelBuffers64) == 16);

// Everything for one block, passed by reference to process. The pointers are the host's and are
// meant for the duration of that call.
struct ProcessData {
  int32 processMode;
  int32 symbolicSampleSize;
  // May be 0 when the host only wants to deliver parameter changes, so code must not assume that
  // there is audio.
  int32 numSamples;
  int32 numInputs;
  int32 numOutputs;
  AudioBusBuffers* inputs;
  AudioBusBuffers* outputs;
  IParameterChanges* inputParameterChanges;
  IParameterChanges* outputParameterChanges;
  IEventList* inputEvents;
  IEventList* outputEvents;
  ProcessContext* processContext;  // may be null
};
static_assert(sizeof(ProcessData) == 80 && alignof(ProcessData) == 8);
// Five int32 end at byte 20, padding takes that to 24, and seven 8-byte pointers make up the 80
// bytes.
static_assert(offsetof(ProcessData, inputs) == 24 && offsetof(ProcessData, outputs) == 32 &&
              offsetof(ProcessData, inputParameterChanges) == 40 &&
              offsetof(ProcessData, outputParameterChanges) == 48 &&
              offsetof(ProcessData, inputEvents) == 56 &&
              offsetof(ProcessData, outputEvents) == 64 &&
              offsetof(ProcessData, processContext) == 72);

class IAudioProcessor : public FUnknown {
 public:
  // Each array holds one arrangement per bus, numIns and numOuts long.
  virtual tresult setBusArrangements(SpeakerArrangement* inputs, int32 numIns,
                                     SpeakerArrangement* outputs, int32 numOuts) = 0;
  virtual tresult getBusArrangement(BusDirection dir, int32 index, SpeakerArrangement& arr) = 0;
  // Takes kSample32 or kSample64; the answer is a tresult, so yes is kResultTrue, which is 0, and
  // not a nonzero value.
  virtual tresult canProcessSampleSize(int32 symbolicSampleSize) = 0;
  virtual uint32 getLatencySamples() = 0;
  virtual tresult setupProcessing(ProcessSetup& setup) = 0;
  virtual tresult setProcessing(TBool state) = 0;
  // Runs on the audio thread in real time, so it should neither block nor allocate.
  virtual tresult process(ProcessData& data) = 0;
  // In samples, with kNoTail and kInfiniteTail as the two special answers.
  virtual uint32 getTailSamples() = 0;
  Q3_DECLARE_IID(0x42043F99, 0xB7DA453C, 0xA569E79D, 0x9AAEC33D);
};

class IAudioPresentationLatency : public FUnknown {
 public:
  virtual tresult setAudioPresentationLatencySamples(BusDirection dir, int32 busIndex,
                                                     uint32 latencyInSamples) = 0;
  Q3_DECLARE_IID(0x309ECE78, 0xEB7D4FAE, 0x8B2225D9, 0x09FD08B6);
};

class IProcessContextRequirements : public FUnknown {
 public:
  // The answer is an OR of these bits: tempo and transport state together give 64 + 1024 = 1088.
  enum Flags : uint32 {
    kNeedSystemTime = 1 << 0,
    kNeedContinousTimeSamples = 1 << 1,
    kNeedProjectTimeMusic = 1 << 2,
    kNeedBarPositionMusic = 1 << 3,
    kNeedCycleMusic = 1 << 4,
    kNeedSamplesToNextClock = 1 << 5,
    kNeedTempo = 1 << 6,
    kNeedTimeSignature = 1 << 7,
    kNeedChord = 1 << 8,
    kNeedFrameRate = 1 << 9,
    kNeedTransportState = 1 << 10
  };
  virtual uint32 getProcessContextRequirements() = 0;
  Q3_DECLARE_IID(0x2A654303, 0xEF764E3D, 0x95B5FE83, 0x730EF6D0);
};

}  // namespace Steinberg::Vst
