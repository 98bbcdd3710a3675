// setupProcessing as hostile hosts call it: huge announced block sizes and no memory left.
// The plug-in object is driven through its VST3 interfaces, as a host drives it.

#include <climits>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "tests/common/counting_allocator.h"
#include "tests/platform/test_host.h"
#include "tests/plugin/plugin_fixture.h"

namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;

constexpr double kRate = 48000.0;
constexpr int kFrames = 100000;

// A stereo signal loud enough for the limiter to act: sines above full scale, a little apart.
std::vector<std::vector<double>> LoudSignal(int frames, double rate) {
  std::vector<std::vector<double>> signal(2, std::vector<double>(static_cast<size_t>(frames)));
  for (int i = 0; i < frames; ++i) {
    signal[0][static_cast<size_t>(i)] = 1.8 * std::sin(2.0 * M_PI * 997.0 * i / rate);
    signal[1][static_cast<size_t>(i)] = 1.4 * std::sin(2.0 * M_PI * 331.0 * i / rate + 0.5);
  }
  return signal;
}

// One instance, initialised by a named host (or with the given host context) and ready to
// process once set up.
class Instance {
 public:
  explicit Instance(FUnknown* context = nullptr) {
    if (!context) {
      mApp = new testhost::HostApplication("Some Host");
      context = static_cast<IHostApplication*>(mApp);
    }
    mPlug = new plugtest::TestPlug();
    IComponent* component = mPlug;
    IEditController* controller = mPlug;
    EXPECT_EQ(component->initialize(context), kResultOk);
    EXPECT_EQ(controller->initialize(context), kResultOk);
  }
  ~Instance() {
    mPlug->setProcessing(false);
    mPlug->setActive(false);
    IComponent* component = mPlug;
    IEditController* controller = mPlug;
    controller->terminate();
    component->terminate();
    component->release();
    if (mApp) mApp->release();
  }
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;

  tresult Setup(double rate, int32 maxBlock, int32 sampleSize) {
    ProcessSetup setup{kRealtime, sampleSize, maxBlock, rate};
    return mPlug->setupProcessing(setup);
  }
  tresult Start() {
    const tresult active = mPlug->setActive(true);
    return active != kResultOk ? active : mPlug->setProcessing(true);
  }
  void Stop() {
    EXPECT_EQ(mPlug->setProcessing(false), kResultOk);
    EXPECT_EQ(mPlug->setActive(false), kResultOk);
  }

  // The signal through process in blocks of blockFrames, in the given sample size.
  template <class T>
  std::vector<std::vector<double>> Process(const std::vector<std::vector<double>>& signal,
                                           int blockFrames) {
    const int frames = static_cast<int>(signal[0].size());
    std::vector<std::vector<T>> in(2), out(2);
    for (int c = 0; c < 2; ++c) {
      in[static_cast<size_t>(c)].assign(signal[static_cast<size_t>(c)].begin(),
                                        signal[static_cast<size_t>(c)].end());
      out[static_cast<size_t>(c)].assign(static_cast<size_t>(frames), T(0));
    }
    for (int start = 0; start < frames; start += blockFrames) {
      const int n = std::min(blockFrames, frames - start);
      T* inPtrs[2] = {in[0].data() + start, in[1].data() + start};
      T* outPtrs[2] = {out[0].data() + start, out[1].data() + start};
      AudioBusBuffers inBus{}, outBus{};
      inBus.numChannels = outBus.numChannels = 2;
      ProcessData data{};
      if constexpr (sizeof(T) == sizeof(double)) {
        inBus.channelBuffers64 = inPtrs;
        outBus.channelBuffers64 = outPtrs;
        data.symbolicSampleSize = kSample64;
      } else {
        inBus.channelBuffers32 = inPtrs;
        outBus.channelBuffers32 = outPtrs;
        data.symbolicSampleSize = kSample32;
      }
      data.numSamples = n;
      data.numInputs = data.numOutputs = 1;
      data.inputs = &inBus;
      data.outputs = &outBus;
      EXPECT_EQ(mPlug->process(data), kResultOk);
    }
    std::vector<std::vector<double>> result(2);
    for (int c = 0; c < 2; ++c)
      result[static_cast<size_t>(c)].assign(out[static_cast<size_t>(c)].begin(),
                                            out[static_cast<size_t>(c)].end());
    return result;
  }

  plugtest::TestPlug* mPlug = nullptr;

 private:
  testhost::HostApplication* mApp = nullptr;
};

// What a fresh instance set up at `rate` for blocks of `block` makes of the signal, in 32 bits.
std::vector<std::vector<double>> FreshInstanceOutput(const std::vector<std::vector<double>>& signal,
                                                     double rate, int32 block) {
  Instance fresh;
  EXPECT_EQ(fresh.Setup(rate, block, kSample32), kResultOk);
  EXPECT_EQ(fresh.Start(), kResultOk);
  return fresh.Process<float>(signal, block);
}

// Sample-exact equality, reporting the first frame that differs.
void ExpectSameAudio(const std::vector<std::vector<double>>& actual,
                     const std::vector<std::vector<double>>& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t c = 0; c < actual.size(); ++c) {
    ASSERT_EQ(actual[c].size(), expected[c].size());
    for (size_t i = 0; i < actual[c].size(); ++i)
      if (actual[c][i] != expected[c][i]) {
        ADD_FAILURE() << "channel " << c << " frame " << i << ": " << actual[c][i] << " instead of "
                      << expected[c][i];
        return;
      }
  }
}

bool SignalMoved(const std::vector<std::vector<double>>& output) {
  double peak = 0.0;
  for (const auto& channel : output)
    for (double s : channel) peak = std::max(peak, std::fabs(s));
  return peak > 0.1 && peak < 1.0;  // passed through, limited
}

struct HugeBlockCase {
  const char* label;
  int32 maxBlock;
  int32 sampleSize;
};

void PrintTo(const HugeBlockCase& c, std::ostream* os) { *os << c.label; }

class HugeAnnouncedBlock : public ::testing::TestWithParam<HugeBlockCase> {};

// A host that announces 2^28 or INT_MAX frames per block gets a working instance with
// buffers of ordinary size; one block of 100 000 frames then sounds as it does in blocks of 512.
TEST_P(HugeAnnouncedBlock, SetsUpInBoundedMemoryAndProcessesLikeNormalBlocks) {
  const HugeBlockCase& c = GetParam();
  plugtest::ScopedDataHome home;
  const auto signal = LoudSignal(kFrames, kRate);

  Instance reference;
  ASSERT_EQ(reference.Setup(kRate, 512, c.sampleSize), kResultOk);
  ASSERT_EQ(reference.Start(), kResultOk);
  const auto expected = c.sampleSize == kSample64 ? reference.Process<double>(signal, 512)
                                                  : reference.Process<float>(signal, 512);
  ASSERT_TRUE(SignalMoved(expected));

  Instance huge;
  {
    // Where the allocator can be watched, a request for gigabytes fails instead of taking them.
    constexpr size_t kLargestSane = 64u << 20;
    q3test::ThreadAllocationLimit limit(kLargestSane);
    ASSERT_EQ(huge.Setup(kRate, c.maxBlock, c.sampleSize), kResultOk);
    ASSERT_EQ(huge.Start(), kResultOk);
    if (q3test::AllocationCountingAvailable()) {
      EXPECT_EQ(limit.FailedRequests(), 0);
      EXPECT_LE(limit.LargestRequest(), kLargestSane);
    }
  }
  EXPECT_EQ(huge.mPlug->GetBlockSize(), c.maxBlock);
  const auto actual = c.sampleSize == kSample64 ? huge.Process<double>(signal, kFrames)
                                                : huge.Process<float>(signal, kFrames);
  ExpectSameAudio(actual, expected);
}

INSTANTIATE_TEST_SUITE_P(Hosts, HugeAnnouncedBlock,
                         ::testing::Values(HugeBlockCase{"TwoToThe28_64bit", 1 << 28, kSample64},
                                           HugeBlockCase{"TwoToThe28_32bit", 1 << 28, kSample32},
                                           HugeBlockCase{"IntMax_64bit", INT_MAX, kSample64},
                                           HugeBlockCase{"IntMax_32bit", INT_MAX, kSample32}),
                         [](const ::testing::TestParamInfo<HugeBlockCase>& info) {
                           return std::string(info.param.label);
                         });

// No memory for a new set-up: setupProcessing answers an error instead of throwing, the last
// set-up goes on working, and a later attempt with memory succeeds.
TEST(SetupWithoutMemory, FailsWithAResultAndTheInstanceGoesOn) {
  if (!q3test::AllocationCountingAvailable())
    GTEST_SKIP() << "sanitizer builds keep their own allocator";
  plugtest::ScopedDataHome home;
  const auto signal48 = LoudSignal(20000, 48000.0);
  const auto signal44 = LoudSignal(20000, 44100.0);

  const auto expected48 = FreshInstanceOutput(signal48, 48000.0, 512);
  const auto expected44 = FreshInstanceOutput(signal44, 44100.0, 4096);

  Instance plug;
  ASSERT_EQ(plug.Setup(48000.0, 512, kSample32), kResultOk);
  ASSERT_EQ(plug.Start(), kResultOk);
  ASSERT_EQ(plug.mPlug->setProcessing(false), kResultOk);
  ASSERT_EQ(plug.mPlug->setActive(false), kResultOk);
  {
    q3test::ThreadAllocationLimit noMemory(SIZE_MAX, 0);
    EXPECT_EQ(plug.Setup(44100.0, 4096, kSample32), kOutOfMemory);
    EXPECT_GT(noMemory.FailedRequests(), 0);
  }
  // The host goes on with the set-up it had.
  EXPECT_EQ(plug.mPlug->GetSampleRate(), 48000.0);
  EXPECT_EQ(plug.mPlug->GetBlockSize(), 512);
  ASSERT_EQ(plug.Start(), kResultOk);
  ExpectSameAudio(plug.Process<float>(signal48, 512), expected48);

  // And with memory again, the new set-up takes.
  ASSERT_EQ(plug.mPlug->setProcessing(false), kResultOk);
  ASSERT_EQ(plug.mPlug->setActive(false), kResultOk);
  ASSERT_EQ(plug.Setup(44100.0, 4096, kSample32), kResultOk);
  ASSERT_EQ(plug.Start(), kResultOk);
  ExpectSameAudio(plug.Process<float>(signal44, 4096), expected44);
}

// The sample peak a limited output may reach: the -1 dBTP ceiling.
constexpr double kCeilingPeak = 0.8922776195878269;

double Peak(const std::vector<std::vector<double>>& output) {
  double peak = 0.0;
  for (const auto& channel : output)
    for (double s : channel) peak = std::isfinite(s) ? std::max(peak, std::fabs(s)) : INFINITY;
  return peak;
}

struct RateCase {
  const char* label;
  double rate;
};

void PrintTo(const RateCase& c, std::ostream* os) { *os << c.label; }

std::string RateCaseName(const ::testing::TestParamInfo<RateCase>& info) {
  return std::string(info.param.label);
}

class WorkingSampleRate : public ::testing::TestWithParam<RateCase> {};

// Every rate hosts offer sets up, limits to the ceiling with the limiter's 127 samples and
// measures.
TEST_P(WorkingSampleRate, SetsUpLimitsAndMeasures) {
  const RateCase& c = GetParam();
  plugtest::ScopedDataHome home;
  Instance plug;
  ASSERT_EQ(plug.Setup(c.rate, 512, kSample64), kResultOk);
  ASSERT_EQ(plug.Start(), kResultOk);
  EXPECT_EQ(plug.mPlug->GetSampleRate(), c.rate);
  EXPECT_EQ(plug.mPlug->getLatencySamples(), 127u);
  plug.mPlug->OnIdle();
  const auto output = plug.Process<double>(LoudSignal(static_cast<int>(c.rate), c.rate), 512);
  EXPECT_GT(Peak(output), 0.5);
  EXPECT_LE(Peak(output), kCeilingPeak);
  EXPECT_GT(plug.mPlug->GatedBlocks(), 0);
  EXPECT_EQ(plug.mPlug->getLatencySamples(), 127u);
}

INSTANTIATE_TEST_SUITE_P(
    Hosts, WorkingSampleRate,
    ::testing::Values(RateCase{"Rate8000", 8000.0}, RateCase{"Rate11025", 11025.0},
                      RateCase{"Rate16000", 16000.0}, RateCase{"Rate22050", 22050.0},
                      RateCase{"Rate32000", 32000.0}, RateCase{"Rate44100", 44100.0},
                      RateCase{"Rate48000", 48000.0}, RateCase{"Rate88200", 88200.0},
                      RateCase{"Rate96000", 96000.0}, RateCase{"Rate176400", 176400.0},
                      RateCase{"Rate192000", 192000.0}, RateCase{"Rate352800", 352800.0},
                      RateCase{"Rate384000", 384000.0}, RateCase{"Rate705600", 705600.0},
                      RateCase{"Rate768000", 768000.0},
                      RateCase{"TheHighestHostsOffer", 1536000.0}),
    RateCaseName);

class RefusedSampleRate : public ::testing::TestWithParam<RateCase> {};

// A rate no host offers is refused before anything is sized for it (the call allocates
// nothing), and the instance goes on with the set-up it had.
TEST_P(RefusedSampleRate, IsAnInvalidArgumentAndTheSetupStays) {
  const RateCase& c = GetParam();
  plugtest::ScopedDataHome home;
  const auto signal = LoudSignal(20000, 48000.0);
  const auto expected = FreshInstanceOutput(signal, 48000.0, 512);

  Instance plug;
  ASSERT_EQ(plug.Setup(48000.0, 512, kSample32), kResultOk);
  {
    q3test::ThreadAllocationScope allocations;
    EXPECT_EQ(plug.Setup(c.rate, 512, kSample32), kInvalidArgument);
    if (q3test::AllocationCountingAvailable()) {
      EXPECT_EQ(allocations.Count(), 0);
    }
  }
  EXPECT_EQ(plug.mPlug->GetSampleRate(), 48000.0);
  EXPECT_EQ(plug.mPlug->GetBlockSize(), 512);
  ASSERT_EQ(plug.Start(), kResultOk);
  ExpectSameAudio(plug.Process<float>(signal, 512), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Hosts, RefusedSampleRate,
    ::testing::Values(RateCase{"Zero", 0.0}, RateCase{"NegativeZero", -0.0},
                      RateCase{"Negative", -48000.0},
                      RateCase{"NaN", std::numeric_limits<double>::quiet_NaN()},
                      RateCase{"PlusInfinity", std::numeric_limits<double>::infinity()},
                      RateCase{"MinusInfinity", -std::numeric_limits<double>::infinity()},
                      RateCase{"JustAboveTheHighest", std::nextafter(1536000.0, 2e6)},
                      RateCase{"TwoMegahertz", 2e6}, RateCase{"OneGigahertz", 1e9},
                      RateCase{"IntMax", 2147483647.0},
                      RateCase{"LargestDouble", std::numeric_limits<double>::max()}),
    RateCaseName);

// No memory for the engines at a new rate: setupProcessing answers kOutOfMemory, the instance
// goes on at the rate it had with engines built for it, and takes the new rate once the memory
// is there.
TEST(SetupWithoutMemoryForTheEngines, FailsAndTheInstanceGoesOnAtItsRate) {
  if (!q3test::AllocationCountingAvailable())
    GTEST_SKIP() << "sanitizer builds keep their own allocator";
  plugtest::ScopedDataHome home;
  const auto signal48 = LoudSignal(20000, 48000.0);
  const auto signal768 = LoudSignal(200000, 768000.0);
  const auto expected48 = FreshInstanceOutput(signal48, 48000.0, 512);
  const auto expected768 = FreshInstanceOutput(signal768, 768000.0, 512);

  Instance plug;
  ASSERT_EQ(plug.Setup(48000.0, 512, kSample32), kResultOk);
  {
    // Enough for every buffer at 48 kHz (the largest, 3 s of short-term window, is 1.1 MB),
    // not for the 18 MB one at 768 kHz.
    q3test::ThreadAllocationLimit limit(4u << 20);
    EXPECT_EQ(plug.Setup(768000.0, 512, kSample32), kOutOfMemory);
    EXPECT_GT(limit.FailedRequests(), 0);
  }
  EXPECT_EQ(plug.mPlug->GetSampleRate(), 48000.0);
  EXPECT_EQ(plug.mPlug->GetBlockSize(), 512);
  ASSERT_EQ(plug.Start(), kResultOk);
  EXPECT_EQ(plug.mPlug->getLatencySamples(), 127u);
  ExpectSameAudio(plug.Process<float>(signal48, 512), expected48);

  plug.Stop();
  ASSERT_EQ(plug.Setup(768000.0, 512, kSample32), kResultOk);
  ASSERT_EQ(plug.Start(), kResultOk);
  ExpectSameAudio(plug.Process<float>(signal768, 512), expected768);
}

// Not even the engines of the old rate can be built again: the failure is answered, and the
// next set-up builds them, though its rate and block size are the ones the instance had.
TEST(SetupWithoutMemoryForTheEngines, TheNextSetupBuildsThemEvenAtTheSameRate) {
  if (!q3test::AllocationCountingAvailable())
    GTEST_SKIP() << "sanitizer builds keep their own allocator";
  plugtest::ScopedDataHome home;
  const auto signal = LoudSignal(20000, 48000.0);
  const auto expected = FreshInstanceOutput(signal, 48000.0, 512);

  Instance plug;
  ASSERT_EQ(plug.Setup(48000.0, 512, kSample32), kResultOk);
  {
    // The block size stays, so the host buffers need nothing new; every engine buffer fails.
    q3test::ThreadAllocationLimit noMemory(SIZE_MAX, 0);
    EXPECT_EQ(plug.Setup(96000.0, 512, kSample32), kOutOfMemory);
    EXPECT_GT(noMemory.FailedRequests(), 0);
  }
  EXPECT_EQ(plug.mPlug->GetSampleRate(), 48000.0);
  ASSERT_EQ(plug.Setup(48000.0, 512, kSample32), kResultOk);
  ASSERT_EQ(plug.Start(), kResultOk);
  ExpectSameAudio(plug.Process<float>(signal, 512), expected);
}

struct UnnamedHostCase {
  const char* label;
  double rate;
  int32 maxBlock;
};

void PrintTo(const UnnamedHostCase& c, std::ostream* os) { *os << c.label; }

class UnnamedHostLatency : public ::testing::TestWithParam<UnnamedHostCase> {};

// A host without IHostApplication is never asked to restart, so whenever it asks it must read
// the latency the processing has: from setupProcessing on, whether or not the set-up rebuilt
// the engines, and right after the block that switched the limiter. Its context offers a run
// loop that is never run, so no idle tick comes in between.
TEST_P(UnnamedHostLatency, ReadsTheCurrentLatencyWithoutAnIdleTick) {
  const UnnamedHostCase& c = GetParam();
  plugtest::ScopedDataHome home;
  auto* runLoop = new testhost::RunLoop();
  auto* handler = new testhost::ComponentHandler();
  {
    Instance plug(static_cast<Linux::IRunLoop*>(runLoop));
    ASSERT_EQ(plug.mPlug->GetHost(), kHostUninit);
    ASSERT_FALSE(runLoop->timers.empty()) << "the idle timer runs on a thread of its own";
    ASSERT_EQ(plug.mPlug->setComponentHandler(handler), kResultOk);

    ASSERT_EQ(plug.Setup(c.rate, c.maxBlock, kSample32), kResultOk);
    EXPECT_EQ(plug.mPlug->getLatencySamples(), 127u);
    ASSERT_EQ(plug.Start(), kResultOk);
    EXPECT_EQ(plug.mPlug->getLatencySamples(), 127u);

    for (const double limiterOn : {0.0, 1.0, 0.0}) {
      SCOPED_TRACE(limiterOn);
      testhost::Block<float> block(2, 256);
      testhost::ParamChanges changes;
      changes.Add(kLimiter, 0, limiterOn);
      block.data.inputParameterChanges = &changes;
      ASSERT_EQ(plug.mPlug->process(block.data), kResultOk);
      EXPECT_EQ(plug.mPlug->getLatencySamples(), limiterOn != 0.0 ? 127u : 0u);
    }
    EXPECT_TRUE(handler->restarts.empty());
  }
  handler->release();
  runLoop->release();
}

INSTANTIATE_TEST_SUITE_P(Hosts, UnnamedHostLatency,
                         ::testing::Values(UnnamedHostCase{"StartUpRateAndBlockSizeRebuildNothing",
                                                           44100.0, 1024},
                                           UnnamedHostCase{"NewRate", 48000.0, 1024},
                                           UnnamedHostCase{"NewBlockSize", 44100.0, 512}),
                         [](const ::testing::TestParamInfo<UnnamedHostCase>& info) {
                           return std::string(info.param.label);
                         });

}  // namespace
