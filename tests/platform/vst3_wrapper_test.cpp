// The framework's VST3 wrapper driven through its interfaces as a host would.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/vst3/memorystream.h"
#include "plugin/HostTable.h"
#include "tests/platform/test_host.h"
#include "tests/platform/test_plug.h"

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// One plug-in instance with a host context; released at the end like a host would.
struct Fixture {
  // The fixture owns one reference to each of these objects and gives it back in the destructor,
  // so tests use them without releasing them.
  TestPlug* plug = new TestPlug();
  testhost::HostApplication* app;
  testhost::ComponentHandler* handler = new testhost::ComponentHandler();

  // With withApp false the name is unused and both initialize calls get a null context; GetHost
  // then stays at kHostUninit, as the Lifecycle test expects.
  explicit Fixture(const char* hostName = "plugin-host", bool withApp = true)
      : app(withApp ? new testhost::HostApplication(hostName) : nullptr) {
    // Both pointers lead to the same object, which is therefore initialized twice, like a host
    // that treats component and controller as two things. InitializeCount is 2 for this reason.
    IComponent* component = plug;
    IEditController* controller = plug;
    EXPECT_EQ(component->initialize(app ? static_cast<IHostApplication*>(app) : nullptr),
              kResultOk);
    EXPECT_EQ(controller->initialize(app ? static_cast<IHostApplication*>(app) : nullptr),
              kResultOk);
    controller->setComponentHandler(handler);
  }
  // Only tests that call process need this; those that just query the plug-in skip it. The order
  // matters: the setup is announced first, then activation, then processing. A test that cares
  // about slicing or sample size passes its own values.
  void Setup(int maxBlock = 512, int32 sampleSize = kSample64) {
    ProcessSetup setup{kRealtime, sampleSize, maxBlock, 48000.0};
    EXPECT_EQ(plug->setupProcessing(setup), kResultOk);
    EXPECT_EQ(plug->setActive(true), kResultOk);
    EXPECT_EQ(plug->setProcessing(true), kResultOk);
  }
  // Takes the constructor's steps back in reverse. Handler and application are released after the
  // plug-in, so they are still alive while it terminates and is destroyed.
  ~Fixture() {
    IComponent* component = plug;
    IEditController* controller = plug;
    controller->terminate();
    component->terminate();
    component->release();
    handler->release();
    if (app) app->release();
  }
};

TEST(SpeakerArrangementForChannels, TableOfCounts) {
  // An arrangement is a mask with one bit per speaker, and 0 means that there is no layout for
  // that count, as for 11, 15, 17 and -1. Example: 0x2D03F has bits 0 to 5, 12, 14, 15 and 17 set,
  // which makes 10 channels.
  const std::pair<int, SpeakerArrangement> cases[] = {{0, 0},        {1, 0x80000},
                                                      {2, 0x3},      {3, 0x103},
                                                      {4, 0x33},     {5, 0x37},
                                                      {6, 0x3F},     {7, 0x63B},
                                                      {8, 0x63F},    {9, 0x73F},
                                                      {10, 0x2D03F}, {11, 0},
                                                      {15, 0},       {16, 0x3FFC000F00000ull},
                                                      {17, 0},       {-1, 0}};
  for (const auto& [channels, arrangement] : cases) {
    EXPECT_EQ(SpeakerArrangementForChannels(channels), arrangement) << channels;
    // An unsupported count such as 11 yields 0, whose bit count could not equal 11, so the
    // cross-check covers only real layouts.
    if (arrangement) {
      EXPECT_EQ(SpeakerArr::getChannelCount(arrangement), channels);
    }
  }
}

TEST(Buses, StereoByDefaultAndNamedByChannels) {
  Fixture f;
  EXPECT_EQ(f.plug->getBusCount(kAudio, kInput), 1);
  EXPECT_EQ(f.plug->getBusCount(kAudio, kOutput), 1);
  EXPECT_EQ(f.plug->getBusCount(kEvent, kInput), 0);
  BusInfo info{};
  ASSERT_EQ(f.plug->getBusInfo(kAudio, kInput, 0, info), kResultOk);
  // The bus number and the channel range in the name both count from 1.
  EXPECT_EQ(Utf16ToUtf8(info.name), "Input 1 (1-2)");
  EXPECT_EQ(info.channelCount, 2);
  EXPECT_EQ(info.busType, kMain);
  EXPECT_EQ(info.flags, BusInfo::kDefaultActive);
  ASSERT_EQ(f.plug->getBusInfo(kAudio, kOutput, 0, info), kResultOk);
  EXPECT_EQ(Utf16ToUtf8(info.name), "Output 1 (1-2)");
  // There is one output bus, so index 1 is already past the end.
  EXPECT_NE(f.plug->getBusInfo(kAudio, kOutput, 1, info), kResultOk);
  SpeakerArrangement arr = 0;
  ASSERT_EQ(f.plug->getBusArrangement(kOutput, 0, arr), kResultOk);
  EXPECT_EQ(arr, SpeakerArr::kStereo);
  // Called without an instance, to cover a second bus that the fixture's plug-in does not have: 2
  // becomes the bus number, 3 and 4 the channel range.
  EXPECT_EQ(iplug::IPlugVST3::BusName(iplug::kOutput, 2, 3, 4), "Output 2 (3-4)");
}

TEST(Buses, FindIOConfigCountsSpeakersOnly) {
  Fixture f;
  // expected is the index of the matching channel configuration, here 0 for mono and 1 for stereo,
  // or -1 when none fits.
  struct Case {
    std::vector<SpeakerArrangement> in, out;
    int expected;
  };
  // Buses are compared one by one, not by their total: two mono inputs add up to two channels, yet
  // do not match the single stereo input of configuration 1. An empty input list does not match
  // either.
  const Case cases[] = {
      {{SpeakerArr::kMono}, {SpeakerArr::kMono}, 0},
      {{SpeakerArr::kStereo}, {SpeakerArr::kStereo}, 1},
      {{kSpeakerL | kSpeakerC}, {kSpeakerLs | kSpeakerRs}, 1},  // any two speakers
      {{SpeakerArr::kMono}, {SpeakerArr::kStereo}, -1},
      {{SpeakerArr::kMono, SpeakerArr::kMono}, {SpeakerArr::kStereo}, -1},
      {{}, {SpeakerArr::kStereo}, -1},
      {{SpeakerArr::k51}, {SpeakerArr::k51}, -1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(f.plug->FindIOConfigForArrangements(c.in.data(), static_cast<int>(c.in.size()),
                                                  c.out.data(), static_cast<int>(c.out.size())),
              c.expected);
  // Null arrays with a count of 1 must end in "no match" rather than be read.
  EXPECT_EQ(f.plug->FindIOConfigForArrangements(nullptr, 1, nullptr, 1), -1);
}

TEST(Buses, SetBusArrangementsRebuildsOrRefuses) {
  Fixture f;
  SpeakerArrangement mono = SpeakerArr::kMono, stereo = SpeakerArr::kStereo;
  // The call takes arrays, so a single bus is passed as the address of one variable. Acceptance
  // rebuilds both buses, and a mono bus is named with equal ends, "(1-1)".
  ASSERT_EQ(f.plug->setBusArrangements(&mono, 1, &mono, 1), kResultTrue);
  BusInfo info{};
  f.plug->getBusInfo(kAudio, kInput, 0, info);
  EXPECT_EQ(Utf16ToUtf8(info.name), "Input 1 (1-1)");
  f.plug->getBusInfo(kAudio, kOutput, 0, info);
  EXPECT_EQ(Utf16ToUtf8(info.name), "Output 1 (1-1)");
  SpeakerArrangement arr = 0;
  f.plug->getBusArrangement(kInput, 0, arr);
  EXPECT_EQ(arr, SpeakerArr::kMono);

  // Each side is known on its own, but no configuration pairs mono in with stereo out.
  EXPECT_EQ(f.plug->setBusArrangements(&mono, 1, &stereo, 1), kResultFalse);
  SpeakerArrangement twoMono[] = {mono, mono};
  EXPECT_EQ(f.plug->setBusArrangements(twoMono, 2, &stereo, 1), kResultFalse);
  // Mono is what the accepted call above left behind; a fallback to the default would read
  // "(1-2)".
  f.plug->getBusInfo(kAudio, kInput, 0, info);
  EXPECT_EQ(Utf16ToUtf8(info.name), "Input 1 (1-1)");  // a refusal leaves the buses
}

TEST(Buses, ArdourKeepsItsBusesOnAMatchingProposal) {
  for (const char* host : {"Ardour", "Mixbus32C"}) {
    Fixture f(host);
    // Of the two names only "Ardour" starts with A, so the first letter picks the expected host.
    EXPECT_EQ(f.plug->GetHost(), host[0] == 'A' ? kHostArdour : kHostMixbus32C);
    SpeakerArrangement mono = SpeakerArr::kMono, stereo = SpeakerArr::kStereo;
    // The answer is yes, but the name checked next still shows two channels. In other hosts the
    // same call turns it into "(1-1)".
    EXPECT_EQ(f.plug->setBusArrangements(&mono, 1, &mono, 1), kResultTrue);
    BusInfo info{};
    f.plug->getBusInfo(kAudio, kInput, 0, info);
    EXPECT_EQ(Utf16ToUtf8(info.name), "Input 1 (1-2)") << host;
    // Keeping the buses does not mean accepting everything: a proposal without a configuration is
    // refused here too.
    EXPECT_EQ(f.plug->setBusArrangements(&mono, 1, &stereo, 1), kResultFalse) << host;
  }
}

TEST(Lifecycle, HostIdentifiedOnceAndInitialiseTwiceIsOneInstance) {
  Fixture f("REAPER");
  EXPECT_EQ(f.plug->GetHost(), kHostReaper);
  EXPECT_EQ(f.plug->InitializeCount(), 2);
  // One kReset pass per parameter, not one per initialize.
  EXPECT_EQ(f.plug->mResetChanges.load(), TestPlug::kNumTestParams);
  Fixture anonymous(nullptr, false);
  EXPECT_EQ(anonymous.plug->GetHost(), kHostUninit);
}

TEST(Lifecycle, ScanWithoutActivationAndExtraTerminate) {
  TestPlug* plug = new TestPlug();
  IComponent* component = plug;
  // Only the component side is initialized, and without a host context, as when a host merely
  // scans the plug-in.
  EXPECT_EQ(component->initialize(nullptr), kResultOk);
  EXPECT_EQ(plug->canProcessSampleSize(kSample32), kResultTrue);
  // 7 is neither of the two sample size constants.
  EXPECT_EQ(plug->canProcessSampleSize(7), kResultFalse);
  // Switching off what was never switched on must succeed, and so must the second terminate below.
  EXPECT_EQ(plug->setProcessing(false), kResultOk);
  EXPECT_EQ(component->setActive(false), kResultOk);
  EXPECT_EQ(component->terminate(), kResultOk);
  EXPECT_EQ(component->terminate(), kResultOk);
  // process before setupProcessing must not touch missing buffers.
  testhost::Block<float> block(2, 64);
  EXPECT_EQ(plug->process(block.data), kNotInitialized);
  component->release();
  // The counter is shared by all instances, so a plug-in leaked by an earlier test in the same
  // process makes this fail as well.
  EXPECT_EQ(TestPlug::sLiveInstances.load(), 0);
}

TEST(Parameters, HostViewOfTheParameterList) {
  Fixture f;
  // The extra one is the bypass parameter, listed after the plug-in's own.
  ASSERT_EQ(f.plug->getParameterCount(), TestPlug::kNumTestParams + 1);
  ParameterInfo info{};
  ASSERT_EQ(f.plug->getParameterInfo(0, info), kResultOk);
  EXPECT_EQ(info.id, 0u);
  EXPECT_EQ(Utf16ToUtf8(info.title), "Gain");
  EXPECT_EQ(Utf16ToUtf8(info.units), "dB");
  EXPECT_EQ(info.stepCount, 0);
  EXPECT_EQ(info.flags, ParameterInfo::kCanAutomate);
  // Gain runs linearly from -12 to 12 dB, so its default of 0 dB is (0 + 12) / 24 = 0.5.
  EXPECT_DOUBLE_EQ(info.defaultNormalizedValue, 0.5);
  EXPECT_EQ(info.unitId, 1);

  ASSERT_EQ(f.plug->getParameterInfo(1, info), kResultOk);
  // The step count is one less than the number of entries: three entries give 2 and the normalized
  // values 0, 0.5 and 1.
  EXPECT_EQ(info.stepCount, 2);
  EXPECT_EQ(info.flags, ParameterInfo::kCanAutomate | ParameterInfo::kIsList);
  EXPECT_EQ(info.unitId, 2);
  ASSERT_EQ(f.plug->getParameterInfo(2, info), kResultOk);
  EXPECT_EQ(info.stepCount, 4);
  EXPECT_EQ(info.flags, ParameterInfo::kNoFlags);  // cannot automate
  EXPECT_EQ(info.unitId, 1);                       // the group seen first keeps its unit

  // Index and id part ways here: bypass is listed at index 3 but addressed by kBypassParamId in
  // the calls that take an id.
  ASSERT_EQ(f.plug->getParameterInfo(3, info), kResultOk);
  EXPECT_EQ(info.id, iplug::IPlugVST3::kBypassParamId);
  EXPECT_EQ(Utf16ToUtf8(info.title), "Bypass");
  EXPECT_EQ(info.stepCount, 1);
  EXPECT_EQ(info.flags,
            ParameterInfo::kCanAutomate | ParameterInfo::kIsBypass | ParameterInfo::kIsList);
  EXPECT_NE(f.plug->getParameterInfo(4, info), kResultOk);

  // The root plus one unit per parameter group. Unit ids equal their index, and both groups hang
  // directly below the root.
  ASSERT_EQ(f.plug->getUnitCount(), 3);
  UnitInfo unit{};
  const char* names[] = {"Root", "Level", "Mode"};
  for (int32 i = 0; i < 3; ++i) {
    ASSERT_EQ(f.plug->getUnitInfo(i, unit), kResultOk);
    EXPECT_EQ(Utf16ToUtf8(unit.name), names[i]);
    EXPECT_EQ(unit.id, i);
    EXPECT_EQ(unit.parentUnitId, i == 0 ? kNoParentUnitId : kRootUnitId);
  }

  String128 text{};
  // From here on the first argument is a parameter id, not a list index, so 99 is an unknown id
  // and refused.
  ASSERT_EQ(f.plug->getParamStringByValue(1, 1.0, text), kResultOk);
  EXPECT_EQ(Utf16ToUtf8(text), "C");
  // 0.75 * 24 - 12 = 6; the text leaves out the unit, which the host gets from ParameterInfo.
  ASSERT_EQ(f.plug->getParamStringByValue(0, 0.75, text), kResultOk);
  EXPECT_EQ(Utf16ToUtf8(text), "6.0");
  ASSERT_EQ(f.plug->getParamStringByValue(iplug::IPlugVST3::kBypassParamId, 1.0, text), kResultOk);
  EXPECT_EQ(Utf16ToUtf8(text), "on");
  EXPECT_NE(f.plug->getParamStringByValue(99, 0.5, text), kResultOk);
  // -1 lies outside the normalized range, so a call that leaves the output untouched cannot pass.
  ParamValue value = -1;
  Utf8ToUtf16("B", text);
  ASSERT_EQ(f.plug->getParamValueByString(1, text, value), kResultOk);
  EXPECT_DOUBLE_EQ(value, 0.5);
  EXPECT_DOUBLE_EQ(f.plug->normalizedParamToPlain(0, 0.25), -6.0);
  EXPECT_DOUBLE_EQ(f.plug->plainParamToNormalized(0, 6.0), 0.75);
  EXPECT_DOUBLE_EQ(f.plug->getParamNormalized(1), 0.5);
  EXPECT_EQ(f.plug->setParamNormalized(99, 0.5), kInvalidArgument);
}

// T and sampleSize must agree, float with kSample32 and double with kSample64; nothing here checks
// the pairing.
template <class T>
void ExpectGainThrough(int32 sampleSize) {
  Fixture f;
  f.Setup(512, sampleSize);
  testhost::ParamChanges changes;
  // Normalized 0.75 at sample offset 3.
  changes.Add(TestPlug::kGain, 3, 0.5 + 6.0 / 24.0);  // +6 dB
  testhost::Block<T> block(2, 256);
  block.data.inputParameterChanges = &changes;
  ASSERT_EQ(f.plug->process(block.data), kResultOk);
  EXPECT_EQ(f.plug->mHostChanges.load(), 1);
  // The offset is passed on to the plug-in, yet the next check finds the new gain on sample 0
  // already: the block is not split at the change.
  EXPECT_EQ(f.plug->mLastHostOffset.load(), 3);
  // 0.5 * 1.9953 is about 0.9976. The tolerance leaves room for float rounding in the 32-bit run.
  EXPECT_NEAR(block.out[0][0], 0.5 * std::pow(10.0, 6.0 / 20.0), 1e-6);
  EXPECT_NEAR(block.out[1][255], 0.5 * std::pow(10.0, 6.0 / 20.0), 1e-6);
  EXPECT_EQ(f.plug->mConnectedIn.load(), 2);
  EXPECT_EQ(f.plug->mConnectedOut.load(), 2);
}

TEST(Process, ParameterQueueAppliedBeforeTheBlockIn32And64Bit) {
  ExpectGainThrough<float>(kSample32);
  ExpectGainThrough<double>(kSample64);
}

TEST(Process, BlocksLongerThanAnnouncedAreSlicedNotOverrun) {
  Fixture f;
  f.Setup(64, kSample32);
  testhost::Block<float> block(2, 1000, 0.25f);
  ASSERT_EQ(f.plug->process(block.data), kResultOk);
  // 15 full slices cover 960 samples, and the sixteenth takes the remaining 40.
  EXPECT_EQ(f.plug->mBlocks.load(), 16);  // ceil(1000 / 64)
  // The very last sample lies in the short slice, and the default gain of 0 dB must leave it
  // unchanged.
  EXPECT_FLOAT_EQ(block.out[1][999], 0.25f);
}

TEST(Process, BypassPassesThroughWithoutProcessBlock) {
  Fixture f;
  f.Setup();
  testhost::ParamChanges changes;
  // Full gain is +12 dB. If it were applied, 0.3 would come out as about 1.19, so the unchanged
  // sample below proves the pass-through.
  changes.Add(TestPlug::kGain, 0, 1.0);
  changes.Add(iplug::IPlugVST3::kBypassParamId, 0, 1.0);
  testhost::Block<double> block(2, 128, 0.3);
  block.data.inputParameterChanges = &changes;
  ASSERT_EQ(f.plug->process(block.data), kResultOk);
  EXPECT_EQ(f.plug->mBlocks.load(), 0);
  EXPECT_DOUBLE_EQ(block.out[0][17], 0.3);
  EXPECT_DOUBLE_EQ(f.plug->getGainReductionValueInDb(), 0.0);
}

TEST(Process, MonoAndDeactivatedBuses) {
  Fixture f;
  f.Setup();
  SpeakerArrangement mono = SpeakerArr::kMono;
  ASSERT_EQ(f.plug->setBusArrangements(&mono, 1, &mono, 1), kResultTrue);
  testhost::Block<double> block(1, 32, 0.5);
  ASSERT_EQ(f.plug->process(block.data), kResultOk);
  EXPECT_EQ(f.plug->mConnectedIn.load(), 1);
  EXPECT_DOUBLE_EQ(block.out[0][31], 0.5);

  // A deactivated input bus is not connected: its channels read our silent buffers.
  f.plug->activateBus(kAudio, kInput, 0, false);
  ASSERT_EQ(f.plug->process(block.data), kResultOk);
  EXPECT_EQ(f.plug->mConnectedIn.load(), 0);
  // The host's input still holds 0.5; silence at the output shows that it was not read.
  EXPECT_DOUBLE_EQ(block.out[0][31], 0.0);
  // Audacity counts every bus as connected.
  f.plug->SetHostForTest(kHostAudacity);
  // The input bus is still deactivated from the step above, so the count of 1 comes from the host
  // setting alone.
  ASSERT_EQ(f.plug->process(block.data), kResultOk);
  EXPECT_EQ(f.plug->mConnectedIn.load(), 1);
}

TEST(Process, MissingHostBuffersAreNotConnected) {
  Fixture f;
  f.Setup();
  testhost::Block<float> block(2, 32, 0.5f);
  // A single missing channel drops only itself, leaving one connected input. A missing channel
  // array, as for the output below, drops the whole bus.
  block.inPtrs[1] = nullptr;
  block.data.outputs[0].channelBuffers32 = nullptr;
  ASSERT_EQ(f.plug->process(block.data), kResultOk);
  EXPECT_EQ(f.plug->mConnectedIn.load(), 1);
  EXPECT_EQ(f.plug->mConnectedOut.load(), 0);
  // Count and pointer are cleared together, so the data describes a block without output buses,
  // which process must still accept.
  block.data.numOutputs = 0;
  block.data.outputs = nullptr;
  EXPECT_EQ(f.plug->process(block.data), kResultOk);
}

TEST(Process, NoContextMeansNoTempo) {
  Fixture f;
  f.Setup();
  testhost::Block<double> block(2, 16);
  ProcessContext context{};
  // The tempo field counts only together with its valid flag, and the playing flag drives
  // GetTransportIsRunning.
  context.state = ProcessContext::kPlaying | ProcessContext::kTempoValid;
  context.tempo = 97.0;
  block.data.processContext = &context;
  f.plug->process(block.data);
  EXPECT_DOUBLE_EQ(f.plug->GetTempo(), 97.0);
  EXPECT_TRUE(f.plug->GetTransportIsRunning());
  // The 97 of the previous block must not linger: without a context the tempo reads -1 and the
  // transport is stopped.
  block.data.processContext = nullptr;
  f.plug->process(block.data);
  EXPECT_DOUBLE_EQ(f.plug->GetTempo(), -1.0);
  EXPECT_FALSE(f.plug->GetTransportIsRunning());
}

TEST(State, ChunkThenBypassWordRoundTrip) {
  Fixture f;
  f.plug->GetParam(TestPlug::kGain)->Set(3.0);
  // The 1 passed here is the bypass state that comes back as the last word of the saved state.
  f.plug->UpdateControllerParams(1);
  auto* stream = new MemoryStream();
  IComponent* component = f.plug;
  ASSERT_EQ(component->getState(stream), kResultOk);
  // Three doubles of the plain chunk, then the bypass word 1.
  ASSERT_EQ(stream->Bytes().size(), 3 * sizeof(double) + 4);
  // The word starts after 3 * 8 = 24 bytes, and its low byte comes first.
  EXPECT_EQ(stream->Bytes()[24], 1);

  // A fresh instance, so the values checked below can only come from the stream.
  Fixture g;
  ASSERT_EQ(static_cast<IComponent*>(g.plug)->setState(stream), kResultOk);
  EXPECT_DOUBLE_EQ(g.plug->GetParam(TestPlug::kGain)->Value(), 3.0);
  EXPECT_TRUE(g.plug->GetBypassed());
  EXPECT_DOUBLE_EQ(g.plug->getParamNormalized(iplug::IPlugVST3::kBypassParamId), 1.0);
  // (3 + 12) / 24 = 0.625: the controller's view follows the restored value.
  EXPECT_DOUBLE_EQ(g.plug->getParamNormalized(TestPlug::kGain), 0.625);
  stream->release();

  // A state cut inside the bypass word is refused.
  auto* cut = new MemoryStream(std::vector<uint8>(26, 0));
  // 26 bytes are the 24 of the three doubles and only 2 of the 4 in the bypass word. The cast
  // chooses the controller's setState, as the component has one of the same name.
  EXPECT_EQ(static_cast<IEditController*>(g.plug)->setState(cut), kResultFalse);
  cut->release();
  EXPECT_EQ(static_cast<IComponent*>(g.plug)->setState(nullptr), kInvalidArgument);
}

TEST(Latency, SetLatencyAsksTheHostToRestart) {
  Fixture f;
  f.plug->SetLatency(127);
  EXPECT_EQ(f.plug->getLatencySamples(), 127u);
  // Exactly one request, recorded by the fixture's handler, which the constructor had set.
  ASSERT_EQ(f.handler->restarts.size(), 1u);
  EXPECT_EQ(f.handler->restarts[0], kLatencyChanged);
}

TEST(Interfaces, ExtensionsAnswerAndForwardToTheSameObject) {
  Fixture f;
  void* obj = nullptr;
  // Each successful query adds a reference. All of them are released again, or the RefCount check
  // near the end fails.
  ASSERT_EQ(f.plug->queryInterface(Presonus::IGainReductionInfo::iid, &obj), kResultOk);
  // The void pointer addresses the interface that was asked for, so it must be cast to that type
  // and no other.
  auto* gr = static_cast<Presonus::IGainReductionInfo*>(obj);
  EXPECT_DOUBLE_EQ(gr->getGainReductionValueInDb(), 0.0);
  void* viaGr = nullptr;
  void* direct = nullptr;
  ASSERT_EQ(gr->queryInterface(IMidiMapping::iid, &viaGr), kResultOk);
  ASSERT_EQ(f.plug->queryInterface(IMidiMapping::iid, &direct), kResultOk);
  // Asking through the extension or directly must give the same pointer, or a host would take the
  // two for different objects.
  EXPECT_EQ(viaGr, direct);
  static_cast<IMidiMapping*>(viaGr)->release();
  static_cast<IMidiMapping*>(direct)->release();
  gr->release();

  for (const int8* iid :
       {FUnknown::iid, Steinberg::IPluginBase::iid, IComponent::iid, IAudioProcessor::iid,
        IEditController::iid, IConnectionPoint::iid, IUnitInfo::iid,
        IProcessContextRequirements::iid, ChannelContext::IInfoListener::iid}) {
    ASSERT_EQ(f.plug->queryInterface(iid, &obj), kResultOk);
    // Each of these interfaces begins with FUnknown, so one cast serves to release them all.
    static_cast<FUnknown*>(obj)->release();
  }
  EXPECT_EQ(f.plug->queryInterface(IPluginFactory::iid, &obj), kNoInterface);
  // obj still held the last pointer of the loop, so null here shows that a failed query clears it.
  EXPECT_EQ(obj, nullptr);
  // The one left is the fixture's own reference.
  EXPECT_EQ(f.plug->RefCount(), 1u);
  // Ardour joins component and controller even when they are one object.
  IConnectionPoint* cp = f.plug;
  EXPECT_EQ(cp->connect(cp), kResultOk);
  EXPECT_EQ(cp->disconnect(cp), kResultOk);
}

}  // namespace
