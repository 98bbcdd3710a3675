// Host calls that run out of memory, or out of threads, part-way through: each answers a
// result code instead of letting an exception reach the host, and the instance keeps working.

#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "platform/vst3/memorystream.h"
#include "platform/vst3/pluginfactory.h"
#include "tests/common/counting_allocator.h"
#include "tests/platform/test_host.h"
#include "tests/plugin/plugin_fixture.h"

namespace {
std::atomic<bool> gRefuseThreads{false};
}

// Thread starts refused on demand, as when the process is out of threads.
extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*start)(void*),
                              void* arg) {
  using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
  static const Create next = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "pthread_create"));
  if (gRefuseThreads.load()) return EAGAIN;
  return next(thread, attr, start, arg);
}

namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;

constexpr double kRate = 48000.0;
constexpr int kBlock = 512;

bool IsFailureCode(tresult result) { return result == kOutOfMemory || result == kResultFalse; }

// A created, not yet initialised instance under a named host without a run loop.
class Instance {
 public:
  explicit Instance(plugtest::TestPlug* plug = new plugtest::TestPlug()) : mPlug(plug) {}
  ~Instance() {
    mPlug->setProcessing(false);
    mPlug->setActive(false);
    static_cast<IEditController*>(mPlug)->terminate();
    static_cast<IComponent*>(mPlug)->terminate();
    static_cast<IComponent*>(mPlug)->release();
    mApp->release();
  }
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;

  tresult Initialize() {
    return static_cast<IComponent*>(mPlug)->initialize(static_cast<IHostApplication*>(mApp));
  }

  // The usual host sequence from set-up to processing: true when a loud stereo block comes out
  // limited.
  bool ProcessesAudio() {
    ProcessSetup setup{kRealtime, kSample32, kBlock, kRate};
    if (mPlug->setupProcessing(setup) != kResultOk || mPlug->setActive(true) != kResultOk ||
        mPlug->setProcessing(true) != kResultOk)
      return false;
    std::vector<float> in[2], out[2];
    double peak = 0.0;
    for (int block = 0; block < 8; ++block) {
      for (int c = 0; c < 2; ++c) {
        in[c].resize(kBlock);
        out[c].assign(kBlock, 0.0f);
        for (int i = 0; i < kBlock; ++i)
          in[c][static_cast<size_t>(i)] = static_cast<float>(
              1.8 * std::sin(2.0 * M_PI * (997.0 + 300.0 * c) * (block * kBlock + i) / kRate));
      }
      float* inPtrs[2] = {in[0].data(), in[1].data()};
      float* outPtrs[2] = {out[0].data(), out[1].data()};
      AudioBusBuffers inBus{}, outBus{};
      inBus.numChannels = outBus.numChannels = 2;
      inBus.channelBuffers32 = inPtrs;
      outBus.channelBuffers32 = outPtrs;
      ProcessData data{};
      data.symbolicSampleSize = kSample32;
      data.numSamples = kBlock;
      data.numInputs = data.numOutputs = 1;
      data.inputs = &inBus;
      data.outputs = &outBus;
      if (mPlug->process(data) != kResultOk) return false;
      for (int c = 0; c < 2; ++c)
        for (float s : out[c]) peak = std::max(peak, static_cast<double>(std::fabs(s)));
    }
    mPlug->setProcessing(false);
    mPlug->setActive(false);
    return peak > 0.1 && peak < 1.0;
  }

  plugtest::TestPlug* mPlug;

 private:
  testhost::HostApplication* mApp = new testhost::HostApplication("Some Host");
};

// A state the instance itself wrote, with padding after it: a chunk of about a megabyte.
const std::vector<uint8>& LargeState() {
  static const std::vector<uint8> bytes = [] {
    Instance source;
    EXPECT_EQ(source.Initialize(), kResultOk);
    MemoryStream stream;
    EXPECT_EQ(source.mPlug->getState(&stream), kResultOk);
    std::vector<uint8> bytes = stream.Bytes();
    bytes.resize(bytes.size() + (1u << 20), 0);
    return bytes;
  }();
  return bytes;
}

struct EntryPointCase {
  const char* label;
  bool initializeFirst;
  bool largeStateStream;  // the stream holds LargeState(), else it starts empty
  // The call under test on the instance; answers its result.
  std::function<tresult(Instance&, MemoryStream&)> call;
};

void PrintTo(const EntryPointCase& c, std::ostream* os) { *os << c.label; }

class EntryPointWithoutMemory : public ::testing::TestWithParam<EntryPointCase> {};

// The call fails at every allocation in turn (the first, the second, ...) until it has all it
// needs: each failure is a result code, and after it the instance still processes audio.
TEST_P(EntryPointWithoutMemory, AnswersAnErrorAtEveryFailedAllocationAndGoesOn) {
  if (!q3test::AllocationCountingAvailable())
    GTEST_SKIP() << "sanitizer builds keep their own allocator";
  const EntryPointCase& c = GetParam();
  plugtest::ScopedDataHome home;
  if (c.largeStateStream) LargeState();
  Instance plug;
  if (c.initializeFirst) {
    ASSERT_EQ(plug.Initialize(), kResultOk);
  }

  constexpr int64_t kMostAllocations = 2000;
  int failures = 0;
  for (int64_t allowed = 0;; ++allowed) {
    ASSERT_LT(allowed, kMostAllocations) << "never succeeded";
    tresult result;
    int64_t failed;
    {
      MemoryStream stream(c.largeStateStream ? LargeState() : std::vector<uint8>{});
      q3test::ThreadAllocationLimit limit(SIZE_MAX, allowed);
      result = c.call(plug, stream);
      failed = limit.FailedRequests();
    }
    if (result == kResultOk) break;  // a call may also do without what it was refused
    ASSERT_GT(failed, 0) << "result " << result << " with memory enough";
    ++failures;
    ASSERT_TRUE(IsFailureCode(result))
        << "result " << result << " after " << allowed << " allocations";
    // Every few failure points, the full host sequence: the instance is not left half-changed.
    if (allowed % 7 == 0 || allowed < 4) {
      if (!c.initializeFirst && plug.mPlug->InitializeCount() == 0) continue;
      ASSERT_TRUE(plug.ProcessesAudio()) << "after a failure at allocation " << allowed;
    }
  }
  EXPECT_GT(failures, 0) << "the call allocates nothing, so nothing was tested";
  if (!c.initializeFirst) {
    ASSERT_EQ(plug.mPlug->InitializeCount(), 1);
  }
  EXPECT_TRUE(plug.ProcessesAudio());
}

INSTANTIATE_TEST_SUITE_P(
    HostCalls, EntryPointWithoutMemory,
    ::testing::Values(EntryPointCase{"Initialize", false, false,
                                     [](Instance& p, MemoryStream&) { return p.Initialize(); }},
                      EntryPointCase{"SetStateLargeChunk", true, true,
                                     [](Instance& p, MemoryStream& stream) {
                                       return p.mPlug->setState(&stream);
                                     }},
                      EntryPointCase{"GetState", true, false,
                                     [](Instance& p, MemoryStream& stream) {
                                       return p.mPlug->getState(&stream);
                                     }},
                      EntryPointCase{"SetBusArrangements", true, false,
                                     [](Instance& p, MemoryStream&) {
                                       SpeakerArrangement in = SpeakerArr::kStereo,
                                                          out = SpeakerArr::kStereo;
                                       const tresult result =
                                           p.mPlug->setBusArrangements(&in, 1, &out, 1);
                                       return result == kResultTrue ? kResultOk : result;
                                     }},
                      EntryPointCase{"ParamValueByString", true, false,
                                     [](Instance& p, MemoryStream&) {
                                       // A long text: the conversion to 8 bits allocates.
                                       String128 text{};
                                       for (int i = 0; i < 100; ++i) text[i] = u'7';
                                       ParamValue value = 0.0;
                                       return p.mPlug->getParamValueByString(0, text, value);
                                     }}),
    [](const ::testing::TestParamInfo<EntryPointCase>& info) {
      return std::string(info.param.label);
    });

// The factory builds the plug-in in createInstance: out of memory there is kOutOfMemory, no
// object, and the next call makes a working instance.
TEST(CreateInstanceWithoutMemory, AnswersAnErrorAndTheNextCallWorks) {
  if (!q3test::AllocationCountingAvailable())
    GTEST_SKIP() << "sanitizer builds keep their own allocator";
  plugtest::ScopedDataHome home;
  PClassInfo2 info{};
  for (int i = 0; i < 16; ++i) info.cid[i] = static_cast<char>(i + 1);
  auto* factory = new PluginFactory(PFactoryInfo{});
  ASSERT_TRUE(factory->RegisterClass(info, [](void*) -> FUnknown* {
    return static_cast<IAudioProcessor*>(new plugtest::TestPlug());
  }));
  int failures = 0;
  void* obj = nullptr;
  for (int64_t allowed = 0; allowed < 5000; allowed += 1 + allowed / 8) {
    tresult result;
    int64_t failed;
    {
      q3test::ThreadAllocationLimit limit(SIZE_MAX, allowed);
      result = factory->createInstance(info.cid, IComponent::iid, &obj);
      failed = limit.FailedRequests();
    }
    if (failed == 0) break;
    ++failures;
    ASSERT_EQ(result, kOutOfMemory) << "after " << allowed << " allocations";
    ASSERT_EQ(obj, nullptr);
  }
  EXPECT_GT(failures, 0);
  if (!obj) {
    ASSERT_EQ(factory->createInstance(info.cid, IComponent::iid, &obj), kResultOk);
  }
  ASSERT_NE(obj, nullptr);
  auto* plug = static_cast<plugtest::TestPlug*>(static_cast<IComponent*>(obj));
  Instance instance(plug);
  ASSERT_EQ(instance.Initialize(), kResultOk);
  EXPECT_TRUE(instance.ProcessesAudio());
  factory->release();
}

// Out of threads when the idle timer would start its own: initialize answers an error, and
// once threads can start again the instance initialises and works.
TEST(InitializeWithoutThreads, AnswersAnErrorAndALaterInitializeWorks) {
  plugtest::ScopedDataHome home;
  Instance plug;
  gRefuseThreads = true;
  const tresult refused = plug.Initialize();
  gRefuseThreads = false;
  EXPECT_NE(refused, kResultOk);
  EXPECT_EQ(plug.mPlug->InitializeCount(), 0);
  EXPECT_FALSE(plug.mPlug->IdleTimerRunning());
  ASSERT_EQ(plug.Initialize(), kResultOk);
  EXPECT_TRUE(plug.mPlug->IdleTimerRunning());
  EXPECT_TRUE(plug.ProcessesAudio());
}

}  // namespace

namespace {

// The memory stream a host or test hands to getState grows on write: refused memory there is
// a result code, and the bytes already in it stay as they were.
TEST(MemoryStreamWithoutMemory, GrowingAnswersAnErrorAndKeepsTheBytes) {
  if (!q3test::AllocationCountingAvailable())
    GTEST_SKIP() << "sanitizer builds keep their own allocator";
  MemoryStream stream(std::vector<uint8>{1, 2, 3});
  uint8 byte = 9;
  {
    q3test::ThreadAllocationLimit limit(1u << 16);
    ASSERT_EQ(stream.seek(int64{1} << 32, IBStream::kIBSeekSet, nullptr), kResultOk);
    int32 written = -1;
    EXPECT_EQ(stream.write(&byte, 1, &written), kOutOfMemory);
    EXPECT_EQ(written, 0);
    EXPECT_EQ(stream.setStreamSize(int64{1} << 32), kOutOfMemory);
    EXPECT_GT(limit.FailedRequests(), 0);
  }
  EXPECT_EQ(stream.Bytes(), (std::vector<uint8>{1, 2, 3}));
  ASSERT_EQ(stream.seek(0, IBStream::kIBSeekEnd, nullptr), kResultOk);
  EXPECT_EQ(stream.write(&byte, 1, nullptr), kResultOk);
  EXPECT_EQ(stream.Bytes(), (std::vector<uint8>{1, 2, 3, 9}));
}

}  // namespace
