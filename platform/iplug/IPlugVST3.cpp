#include "platform/iplug/IPlugVST3.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/vst3/guarded.h"
#include "platform/vst3/strings.h"

namespace iplug {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// The SDK and the framework each have a kInput, so both are qualified. Anything but the SDK's
// input maps to output, so callers reject invalid directions first.
ERoute RouteOf(BusDirection dir) { return dir == Vst::kInput ? iplug::kInput : iplug::kOutput; }

}  // namespace

IPlugVST3::IPlugVST3(const InstanceInfo& /*info*/, const Config& config)
    : IPlugAPIBase(config),
      IPlugProcessor(config),
      mIdleTimer(
          mMainMutex, [this] { OnIdleTick(); }, kIdleTimerPeriodMs) {
  // The timer starts at the host's initialize, when the derived plug-in is fully built and the
  // host context tells whether a run loop exists: a tick from here would call OnIdle on an
  // object still under construction.
  mTimeInfo.mTempo = -1.0;
}

// Stop does nothing when the timer has already been stopped. The releases cover a host that never
// called terminate, which would have cleared all but the view's loop.
IPlugVST3::~IPlugVST3() {
  mIdleTimer.Stop();
  if (mViewRunLoop) mViewRunLoop->release();
  if (mHostRunLoop) mHostRunLoop->release();
  if (mComponentHandler) mComponentHandler->release();
  if (mHostContext) mHostContext->release();
}

void IPlugVST3::BeforeDestroy() {
  // Join the timer before the most derived destructor runs; a tick in progress finishes first,
  // a box it waits in is closed.
  std::lock_guard<HostCallMutex> lock(mMainMutex);
  EndUserWaits();
  mIdleTimer.Stop();
  CloseWindow();
}

void IPlugVST3::WaitForUser(const std::function<void(const UserWaitCancel* cancel)>& wait) {
  bool closing = false;
  {
    std::lock_guard<std::mutex> state(mUserWaitMutex);
    closing = mUserWaitClosers > 0;
    if (closing) {
      mUserWaitCancel.Signal();
    } else {
      ++mUserWaits;
      mUserWaitThreads.push_back(std::this_thread::get_id());
    }
  }
  if (closing) {
    // The editor is being closed: the box or dialog ends at once, and the lock stays held so
    // that the closing call, which waits for it, finds everything as it left it.
    wait(&mUserWaitCancel);
    return;
  }
  // Every level of the host-call lock goes while the user decides: the host's calls (state,
  // parameters, the view) go on; our own ticks skip (UserWaitInProgress).
  const int levels = mMainMutex.ReleaseAll();
  wait(&mUserWaitCancel);
  mMainMutex.Reacquire(levels);
  std::lock_guard<std::mutex> state(mUserWaitMutex);
  mUserWaitThreads.erase(
      std::find(mUserWaitThreads.begin(), mUserWaitThreads.end(), std::this_thread::get_id()));
  if (--mUserWaits == 0) {
    if (mUserWaitClosers == 0) mUserWaitCancel.Reset();
    mUserWaitEnded.notify_all();
  }
}

void IPlugVST3::EndUserWaits() {
  std::unique_lock<std::mutex> state(mUserWaitMutex);
  // A wait cannot wait for itself to end (a box's test handler that closes the editor).
  if (mUserWaits == 0 || std::find(mUserWaitThreads.begin(), mUserWaitThreads.end(),
                                   std::this_thread::get_id()) != mUserWaitThreads.end())
    return;
  ++mUserWaitClosers;
  mUserWaitCancel.Signal();
  const int levels = mMainMutex.ReleaseAll();
  mUserWaitEnded.wait(state, [this] { return mUserWaits == 0; });
  state.unlock();
  // Back once the waiting tick has finished with the lock.
  mMainMutex.Reacquire(levels);
  state.lock();
  if (--mUserWaitClosers == 0 && mUserWaits == 0) mUserWaitCancel.Reset();
}

bool IPlugVST3::UserWaitInProgress() const {
  std::lock_guard<std::mutex> state(mUserWaitMutex);
  return mUserWaits > 0;
}

tresult IPlugVST3::queryInterface(const TUID iid, void** obj) {
  if (!obj) return kInvalidArgument;
  *obj = nullptr;
  // The program's extra interfaces first, in this order, then the effect's own.
  if (QueryAs<IMidiMapping>(this, iid, obj) ||
      QueryAs<ChannelContext::IInfoListener>(this, iid, obj) ||
      QueryAs<Presonus::IGainReductionInfo>(this, iid, obj))
    return kResultOk;
  if (IIDEqual(iid, FUnknown::iid) || IIDEqual(iid, Steinberg::IPluginBase::iid) ||
      IIDEqual(iid, IComponent::iid)) {
    addRef();
    *obj = static_cast<IComponent*>(this);
    return kResultOk;
  }
  if (QueryAs<IAudioProcessor>(this, iid, obj) || QueryAs<IEditController>(this, iid, obj) ||
      QueryAs<IConnectionPoint>(this, iid, obj) || QueryAs<IUnitInfo>(this, iid, obj) ||
      QueryAs<IProcessContextRequirements>(this, iid, obj))
    return kResultOk;
  return kNoInterface;
}

// ---------------------------------------------------------------- lifecycle

tresult IPlugVST3::initialize(FUnknown* context) {
  std::lock_guard<HostCallMutex> lock(mMainMutex);
  // A single-component effect is initialised once per role; the second call finds it ready.
  if (++mInitializeCount > 1) return kResultOk;
  const tresult result = Guarded([&] { return InitializeFirst(context); });
  if (result != kResultOk) {
    // Back to the state before the call, so the host may try again or terminate; a component
    // handler the host gave before initialize stays.
    mIdleTimer.Stop();
    IComponentHandler* const keptHandler = mComponentHandler;
    mComponentHandler = nullptr;
    ReleaseHostObjects();
    mComponentHandler = keptHandler;
    mInitializeCount = 0;
  }
  return result;
}

tresult IPlugVST3::InitializeFirst(FUnknown* context) {
  if (context) {
    context->addRef();
    mHostContext = context;
  }
  if (mHost == kHostNotIdentified) {
    if (auto app = QueryInterface<IHostApplication>(context)) {
      String128 name{};
      if (app->getName(name) == kResultOk) {
        // The host name as 8-bit text: the low byte of each unit, up to the first zero.
        char narrow[128];
        int length = 0;
        for (; length < 127 && name[length] != 0; ++length)
          narrow[length] = static_cast<char>(name[length] & 0xFF);
        narrow[length] = '\0';
        SetHost(narrow, 0);
      }
    }
  }
  InitializeBuses();
  BuildHostParameters();
  OnParamReset(kReset);

  if (auto runLoop = QueryInterface<Linux::IRunLoop>(context)) {
    runLoop->addRef();
    mHostRunLoop = runLoop.get();
  }
  RestartIdleTimer();
  return kResultOk;
}

tresult IPlugVST3::terminate() {
  std::lock_guard<HostCallMutex> lock(mMainMutex);
  if (mInitializeCount == 0) return kResultOk;
  if (--mInitializeCount > 0) return kResultOk;
  EndUserWaits();
  mIdleTimer.Stop();
  ReleaseHostObjects();
  return kResultOk;
}

// Leaves mViewRunLoop alone: that one follows the view and is dropped through SetViewRunLoop or
// the destructor. Each pointer is nulled, so a second call is harmless.
void IPlugVST3::ReleaseHostObjects() {
  if (mHostRunLoop) {
    mHostRunLoop->release();
    mHostRunLoop = nullptr;
  }
  if (mComponentHandler) {
    mComponentHandler->release();
    mComponentHandler = nullptr;
  }
  if (mHostContext) {
    mHostContext->release();
    mHostContext = nullptr;
  }
}

void IPlugVST3::RestartIdleTimer() {
  // Outside the initialised period no idle timer may run, even when a view changes its run loop.
  if (mInitializeCount == 0) return;
  // The frame's loop comes first, then the host context's; with neither, Start falls back to a
  // thread.
  mIdleTimer.Start(mViewRunLoop ? mViewRunLoop : mHostRunLoop);
}

void IPlugVST3::SetViewRunLoop(Linux::IRunLoop* runLoop) {
  if (runLoop == mViewRunLoop) return;
  // The idle timer may move: a box it waits in closes before its thread is joined.
  EndUserWaits();
  if (runLoop) runLoop->addRef();
  if (mViewRunLoop) mViewRunLoop->release();
  mViewRunLoop = runLoop;
  // The host context's run loop, when there is one, already serves; otherwise move between the
  // frame's run loop and our own thread.
  if (!mHostRunLoop) RestartIdleTimer();
}

void IPlugVST3::OnIdleTick() {
  // A box or a dialog that waits for the user on another thread holds the idle work back (the
  // host's changes reach the editor after it too), as it would when it waits in the host's own
  // loop.
  if (UserWaitInProgress()) return;
  DispatchParamChangesFromAPI();
  OnIdle();
}

// ---------------------------------------------------------------- IComponent

tresult IPlugVST3::getControllerClassId(TUID /*classId*/) {
  // The component is its own controller: no separate controller class.
  return kResultFalse;
}

tresult IPlugVST3::setIoMode(IoMode) { return kResultOk; }

// Only audio buses exist here, so a question about event buses is answered with 0.
int32 IPlugVST3::getBusCount(MediaType type, BusDirection dir) {
  if (type != kAudio || (dir != Vst::kInput && dir != Vst::kOutput)) return 0;
  return static_cast<int32>(mBuses[RouteOf(dir)].size());
}

tresult IPlugVST3::getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo& bus) {
  return Guarded([&] { return BusInfoOf(type, dir, index, bus); });
}

tresult IPlugVST3::BusInfoOf(MediaType type, BusDirection dir, int32 index, BusInfo& bus) const {
  if (type != kAudio || (dir != Vst::kInput && dir != Vst::kOutput)) return kInvalidArgument;
  const auto& buses = mBuses[RouteOf(dir)];
  if (index < 0 || index >= static_cast<int32>(buses.size())) return kInvalidArgument;
  const AudioBus& source = buses[static_cast<size_t>(index)];
  // Clears the fixed-size name and any field not assigned below.
  std::memset(&bus, 0, sizeof(bus));
  bus.mediaType = kAudio;
  bus.direction = dir;
  bus.channelCount = source.mChannels;
  Utf8ToUtf16(source.mName, bus.name);
  bus.busType = source.mType;
  bus.flags = source.mFlags;
  return kResultOk;
}

tresult IPlugVST3::getRoutingInfo(RoutingInfo&, RoutingInfo&) { return kNotImplemented; }

tresult IPlugVST3::activateBus(MediaType type, BusDirection dir, int32 index, TBool state) {
  if (type != kAudio || (dir != Vst::kInput && dir != Vst::kOutput)) return kInvalidArgument;
  auto& buses = mBuses[RouteOf(dir)];
  if (index < 0 || index >= static_cast<int32>(buses.size())) return kInvalidArgument;
  // Only records the choice. The next block reads it through HostBusConnected and connects or
  // disconnects the channels of that bus.
  buses[static_cast<size_t>(index)].mActive = state != 0;
  return kResultOk;
}

tresult IPlugVST3::setActive(TBool state) {
  // May come on the audio thread (hosts do after an export); takes no lock an idle tick holds long.
  return Guarded([&] {
    const bool active = state != 0;
    if (active && BufferCapacity() < mBlockSize && !AllocateBuffers(mBlockSize))
      return kOutOfMemory;
    mActive = active;
    return kResultOk;
  });
}

tresult IPlugVST3::setState(IBStream* state) {
  if (!state) return kInvalidArgument;
  return Guarded([&] {
    std::lock_guard<HostCallMutex> lock(mMainMutex);
    const tresult result = SetHostState(state);
    // A state of the host's (a project, a preset it recalls): the editor shows it as the host's.
    if (result == kResultOk) SendAllParameterValuesFromAPI();
    return result;
  });
}

// Collects the whole stream first and then parses it in the layout getState writes: the plug-in's
// state, followed by the bypass value as an int32.
tresult IPlugVST3::SetHostState(IBStream* state) {
  IByteChunk chunk;
  if (state->seek(0, IBStream::kIBSeekSet, nullptr) != kResultOk) return kResultFalse;
  uint8_t block[128];
  for (;;) {
    int32 got = 0;
    if (state->read(block, sizeof(block), &got) != kResultOk || got <= 0) break;
    // The count is capped at the block size, so a stream that reports more than it was asked for
    // cannot make this read past the array.
    chunk.PutBytes(block, std::min<int32>(got, sizeof(block)));
  }
  // The result is the position just after the plug-in's own state, which is where the bypass value
  // begins.
  const int pos = UnserializeState(chunk, 0);
  if (pos <= 0) return kResultFalse;
  int32 bypass = 0;
  if (chunk.Get(&bypass, pos) < 0) return kResultFalse;
  // The state has changed the IParam objects, so the host's copies are refreshed before
  // OnRestoreState runs.
  UpdateControllerParams(bypass);
  OnRestoreState();
  return kResultOk;
}

tresult WriteHostState(const IPluginBase& plugin, IBStream* stream, bool bypassed) {
  if (!stream) return kInvalidArgument;
  IByteChunk chunk;
  if (!plugin.SerializeState(chunk)) return kResultFalse;
  // A stream that cannot take the bytes (out of memory, a full disk) fails the call.
  if (chunk.Size() > 0 && stream->write(chunk.GetData(), chunk.Size(), nullptr) != kResultOk)
    return kResultFalse;
  int32 bypass = bypassed ? 1 : 0;
  if (stream->write(&bypass, sizeof(bypass), nullptr) != kResultOk) return kResultFalse;
  return kResultOk;
}

tresult IPlugVST3::getState(IBStream* state) {
  if (!state) return kInvalidArgument;
  return Guarded([&] {
    std::lock_guard<HostCallMutex> lock(mMainMutex);
    return WriteHostState(*this, state, GetBypassed());
  });
}

void IPlugVST3::UpdateControllerParams(int bypass) {
  for (int i = 0; i < NParams() && i < mHostValueCount - 1; ++i)
    mHostValues[static_cast<size_t>(i)].store(GetParam(i)->GetNormalized(),
                                              std::memory_order_relaxed);
  if (mHostValueCount > 0)
    mHostValues[static_cast<size_t>(mHostValueCount - 1)].store(bypass ? 1.0 : 0.0);
  mBypassed.store(bypass != 0, std::memory_order_relaxed);
}

// ---------------------------------------------------------------- IAudioProcessor

std::string IPlugVST3::BusName(ERoute direction, int busNumber, int firstChannel, int lastChannel) {
  char name[128];
  std::snprintf(name, sizeof(name),
                direction == iplug::kInput ? "Input %d (%d-%d)" : "Output %d (%d-%d)", busNumber,
                firstChannel, lastChannel);
  return name;
}

void IPlugVST3::AddBus(ERoute direction, SpeakerArrangement arrangement, int busNumber,
                       int firstChannel) {
  AudioBus bus;
  bus.mArrangement = arrangement;
  bus.mChannels = std::popcount(arrangement);
  bus.mName = BusName(direction, busNumber, firstChannel, firstChannel + bus.mChannels - 1);
  const bool main = busNumber == 1;
  bus.mType = main ? static_cast<BusType>(kMain) : static_cast<BusType>(kAux);
  bus.mFlags = main ? static_cast<uint32>(BusInfo::kDefaultActive) : 0u;
  bus.mActive = main;
  mBuses[direction].push_back(std::move(bus));
}

void IPlugVST3::ClearBuses(ERoute direction) { mBuses[direction].clear(); }

int IPlugVST3::FindIOConfigForArrangements(const SpeakerArrangement* inputs, int numIns,
                                           const SpeakerArrangement* outputs, int numOuts) const {
  if (numIns < 0 || numOuts < 0 || (numIns > 0 && !inputs) || (numOuts > 0 && !outputs)) return -1;
  for (int i = 0; i < NIOConfigs(); ++i) {
    const IOConfig* config = GetIOConfig(i);
    if (config->NBuses(iplug::kInput) != numIns || config->NBuses(iplug::kOutput) != numOuts)
      continue;
    bool matches = true;
    // Only the number of speakers counts, not which ones they are.
    for (int d = 0; d < numIns && matches; ++d)
      matches = config->NChansOnBus(iplug::kInput, d) == std::popcount(inputs[d]);
    for (int d = 0; d < numOuts && matches; ++d)
      matches = config->NChansOnBus(iplug::kOutput, d) == std::popcount(outputs[d]);
    if (matches) return i;
  }
  return -1;
}

tresult IPlugVST3::setBusArrangements(SpeakerArrangement* inputs, int32 numIns,
                                      SpeakerArrangement* outputs, int32 numOuts) {
  SetChannelConnections(iplug::kInput, 0, MaxNChannels(iplug::kInput), false);
  SetChannelConnections(iplug::kOutput, 0, MaxNChannels(iplug::kOutput), false);
  // The buses are rebuilt in place: a copy first, so a failure halfway leaves the old ones.
  std::vector<AudioBus> saved[2];
  const tresult copied = Guarded([&] {
    saved[iplug::kInput] = mBuses[iplug::kInput];
    saved[iplug::kOutput] = mBuses[iplug::kOutput];
    return kResultOk;
  });
  if (copied != kResultOk) return copied;
  const tresult result = Guarded([&] {
    return AcceptBusArrangements(inputs, numIns, outputs, numOuts) ? kResultTrue : kResultFalse;
  });
  if (result != kResultTrue && result != kResultFalse) {
    mBuses[iplug::kInput].swap(saved[iplug::kInput]);
    mBuses[iplug::kOutput].swap(saved[iplug::kOutput]);
  }
  return result;
}

bool IPlugVST3::HostBusConnected(ERoute direction, int busIndex) const {
  const auto& buses = mBuses[direction];
  return busIndex >= 0 && busIndex < static_cast<int>(buses.size()) &&
         buses[static_cast<size_t>(busIndex)].mActive;
}

tresult IPlugVST3::getBusArrangement(BusDirection dir, int32 index, SpeakerArrangement& arr) {
  if (dir != Vst::kInput && dir != Vst::kOutput) return kInvalidArgument;
  const auto& buses = mBuses[RouteOf(dir)];
  if (index < 0 || index >= static_cast<int32>(buses.size())) return kInvalidArgument;
  arr = buses[static_cast<size_t>(index)].mArrangement;
  return kResultOk;
}

tresult IPlugVST3::canProcessSampleSize(int32 symbolicSampleSize) {
  return symbolicSampleSize == kSample32 || symbolicSampleSize == kSample64 ? kResultTrue
                                                                            : kResultFalse;
}

// A negative latency would turn into a huge number in the unsigned result.
uint32 IPlugVST3::getLatencySamples() { return static_cast<uint32>(std::max(GetLatency(), 0)); }

tresult IPlugVST3::setupProcessing(ProcessSetup& setup) {
  if (canProcessSampleSize(setup.symbolicSampleSize) != kResultTrue) return kResultFalse;
  // NaN fails the comparisons too.
  if (!(setup.sampleRate > 0.0 && setup.sampleRate <= kMaxSampleRate) ||
      setup.maxSamplesPerBlock <= 0)
    return kInvalidArgument;
  return Guarded([&] {
    std::lock_guard<HostCallMutex> lock(mMainMutex);
    // Buffers first: without them nothing changes, and the last set-up goes on working.
    const int previousBlockSize = mBlockSize;
    if (!AllocateBuffers(setup.maxSamplesPerBlock)) return kOutOfMemory;
    const double previousSampleRate = mSampleRate;
    const int previousSampleSize = mSymbolicSampleSize;
    const bool previousOffline = mRenderingOffline;
    mSampleRate = setup.sampleRate;
    mBlockSize = setup.maxSamplesPerBlock;
    mSymbolicSampleSize = setup.symbolicSampleSize;
    mRenderingOffline = setup.processMode == kOffline;
    if (!OnReset()) {
      // The plug-in went back to the previous set-up; so does the host.
      mSampleRate = previousSampleRate;
      mBlockSize = previousBlockSize;
      mSymbolicSampleSize = previousSampleSize;
      mRenderingOffline = previousOffline;
      // Blocks go through in slices of whatever the buffers hold, so this may fail too.
      AllocateBuffers(previousBlockSize);
      return kOutOfMemory;
    }
    return kResultOk;
  });
}

tresult IPlugVST3::setProcessing(TBool state) {
  return Guarded([&] {
    mProcessing = state != 0;
    // The reset happens when processing stops; starting only sets the flag.
    if (!mProcessing) OnReset();
    return kResultOk;
  });
}

uint32 IPlugVST3::getTailSamples() { return kNoTail; }

void IPlugVST3::ApplyParameterChanges(IParameterChanges* changes) {
  if (!changes) return;
  const int32 queues = changes->getParameterCount();
  for (int32 q = 0; q < queues; ++q) {
    IParamValueQueue* queue = changes->getParameterData(q);
    if (!queue) continue;
    const ParamID id = queue->getParameterId();
    const int32 points = queue->getPointCount();
    for (int32 p = 0; p < points; ++p) {
      int32 offset = 0;
      ParamValue value = 0.0;
      if (queue->getPoint(p, offset, value) != kResultOk || !std::isfinite(value)) continue;
      value = std::clamp(value, 0.0, 1.0);
      if (id == kBypassParamId) {
        mBypassed.store(value > 0.5, std::memory_order_relaxed);
      } else if (IParam* param = ParamForId(id)) {
        param->SetNormalized(value);
        OnParamChange(static_cast<int>(id), kHost, offset);
        SendParameterValueFromAPI(static_cast<int>(id));
      }
    }
  }
}

void IPlugVST3::CopyProcessContext(const ProcessContext* context) {
  // Without time information the tempo reads -1.0: the sign hosts without a transport give.
  if (!context) {
    mTimeInfo.mTempo = -1.0;
    mTimeInfo.mTransportIsRunning = false;
    mTimeInfo.mSamplePos = -1.0;
    return;
  }
  mTimeInfo.mTempo = (context->state & ProcessContext::kTempoValid) ? context->tempo : -1.0;
  mTimeInfo.mTransportIsRunning = (context->state & ProcessContext::kPlaying) != 0;
  mTimeInfo.mTransportLoopEnabled = (context->state & ProcessContext::kCycleActive) != 0;
  mTimeInfo.mSamplePos = static_cast<double>(context->projectTimeSamples);
  mTimeInfo.mPPQPos =
      (context->state & ProcessContext::kProjectTimeMusicValid) ? context->projectTimeMusic : -1.0;
}

tresult IPlugVST3::process(ProcessData& data) {
  return Guarded([&] {
    ApplyParameterChanges(data.inputParameterChanges);
    CopyProcessContext(data.processContext);
    if (data.numSamples <= 0) return kResultOk;  // a parameter flush
    if (data.symbolicSampleSize != kSample32 && data.symbolicSampleSize != kSample64)
      return kResultOk;
    if (BufferCapacity() <= 0) return kNotInitialized;  // setupProcessing never came: no buffers
    if ((data.numInputs > 0 && !data.inputs) || (data.numOutputs > 0 && !data.outputs))
      return kInvalidArgument;
    ProcessAudio(data);
    return kResultOk;
  });
}

void IPlugVST3::ProcessAudio(ProcessData& data) {
  // Blocks longer than our buffers go through in slices: nothing is allocated here.
  for (int offset = 0; offset < data.numSamples;) {
    // With a capacity of 8192, a block of 20000 samples runs as 8192, 8192 and 3616.
    const int nFrames = std::min(BufferCapacity(), data.numSamples - offset);
    ProcessAudioSlice(data, offset, nFrames);
    offset += nFrames;  // never beyond numSamples, so no overflow near INT_MAX
  }
  // Every output bus is marked as not silent, so the host reads the samples, including those
  // filled with zeros.
  for (int32 b = 0; b < data.numOutputs; ++b) data.outputs[b].silenceFlags = 0;
}

// Connects the host's buses to our channels for one slice, runs the block, and silences what is
// left over. Slices of one block differ only in frameOffset and nFrames.
void IPlugVST3::ProcessAudioSlice(ProcessData& data, int frameOffset, int nFrames) {
  const bool is64 = data.symbolicSampleSize == kSample64;
  for (ERoute direction : {iplug::kInput, iplug::kOutput}) {
    const int32 nBuses = direction == iplug::kInput ? data.numInputs : data.numOutputs;
    AudioBusBuffers* buses = direction == iplug::kInput ? data.inputs : data.outputs;
    // Counts channels across buses: behind a stereo bus 0, bus 1 starts at channel 2.
    int first = 0;
    for (int32 b = 0; b < nBuses; ++b) {
      const int c = std::max(buses[b].numChannels, 0);
      const bool connected = HostBusConnected(direction, b);
      SetChannelConnections(direction, first, c, connected);
      // Everything behind this bus is disconnected for now, and the next round connects its own
      // part. Channels past the host's last bus therefore end up disconnected.
      SetChannelConnections(direction, first + c, MaxNChannels(direction), false);
      if (is64)
        AttachBuffers(direction, first, c, buses[b].channelBuffers64, frameOffset, nFrames);
      else
        AttachBuffers(direction, first, c, buses[b].channelBuffers32, frameOffset, nFrames);
      first += c;
    }
    // With no buses the loop never ran, so connections from an earlier block are cleared here.
    if (nBuses == 0) SetChannelConnections(direction, 0, MaxNChannels(direction), false);
  }
  // Has to follow the attaching: it silences unconnected inputs and collects the pointers that
  // ProcessBuffers hands on.
  AttachOwnBuffers(nFrames);
  ProcessBuffers(nFrames, GetBypassed());

  // Host output channels we have no channel for are silenced rather than left as they came.
  int first = 0;
  const int ours = MaxNChannels(iplug::kOutput);
  for (int32 b = 0; b < data.numOutputs; ++b) {
    const int c = std::max(data.outputs[b].numChannels, 0);
    for (int i = 0; i < c; ++i) {
      // Connected channels already hold the block's output. An inactive bus fails this test even
      // when we have the channel, so its host buffers are silenced as well.
      if (first + i < ours && IsChannelConnected(iplug::kOutput, first + i)) continue;
      if (is64) {
        if (data.outputs[b].channelBuffers64 && data.outputs[b].channelBuffers64[i])
          std::fill_n(data.outputs[b].channelBuffers64[i] + frameOffset, nFrames, 0.0);
      } else if (data.outputs[b].channelBuffers32 && data.outputs[b].channelBuffers32[i]) {
        std::fill_n(data.outputs[b].channelBuffers32[i] + frameOffset, nFrames, 0.0f);
      }
    }
    first += c;
  }
}

uint32 IPlugVST3::getProcessContextRequirements() {
  return IProcessContextRequirements::kNeedTempo | IProcessContextRequirements::kNeedTransportState;
}

// ---------------------------------------------------------------- parameters

IParam* IPlugVST3::ParamForId(ParamID id) const {
  // ParamID is unsigned, so this single comparison rejects every id outside the parameter list.
  return id < static_cast<ParamID>(NParams()) ? GetParam(static_cast<int>(id)) : nullptr;
}

// Unit ids are list positions plus one, since 0 is the root: the first group is unit 1. An empty
// or unknown group name falls back to the root.
int IPlugVST3::UnitIdForGroup(const char* group) const {
  if (!group || !group[0]) return kRootUnitId;
  for (size_t i = 0; i < mUnitNames.size(); ++i)
    if (mUnitNames[i] == group) return static_cast<int>(i) + 1;
  return kRootUnitId;
}

void IPlugVST3::BuildHostParameters() {
  mUnitNames.clear();
  for (int i = 0; i < NParams(); ++i) {
    const char* group = GetParam(i)->GetGroup();
    // The root is also the answer for a name not listed yet, so each group is added once, in order
    // of first appearance. Parameters in groups A, B, A give unit 1 for A and unit 2 for B.
    if (group[0] && UnitIdForGroup(group) == kRootUnitId) mUnitNames.emplace_back(group);
  }
  // One slot more than there are parameters; the last one holds bypass.
  mHostValueCount = NParams() + 1;
  mHostValues = std::make_unique<std::atomic<double>[]>(static_cast<size_t>(mHostValueCount));
  UpdateControllerParams(GetBypassed() ? 1 : 0);
}

int32 IPlugVST3::getParameterCount() { return mHostValueCount; }

tresult IPlugVST3::getParameterInfo(int32 paramIndex, ParameterInfo& info) {
  if (paramIndex < 0 || paramIndex >= mHostValueCount) return kInvalidArgument;
  return Guarded([&] {
    std::memset(&info, 0, sizeof(info));
    if (paramIndex == NParams()) {
      info.id = kBypassParamId;
      Utf8ToUtf16("Bypass", info.title);
      Utf8ToUtf16("Bypass", info.shortTitle);
      info.stepCount = 1;
      info.defaultNormalizedValue = 0.0;
      info.unitId = kRootUnitId;
      info.flags = ParameterInfo::kCanAutomate | ParameterInfo::kIsBypass | ParameterInfo::kIsList;
      return kResultOk;
    }
    const IParam* param = GetParam(paramIndex);
    info.id = static_cast<ParamID>(paramIndex);
    Utf8ToUtf16(param->GetName(), info.title);
    Utf8ToUtf16(param->GetName(), info.shortTitle);
    Utf8ToUtf16(param->GetLabel(), info.units);
    info.stepCount =
        param->Type() == IParam::kTypeDouble ? 0 : static_cast<int32>(param->GetRange());
    info.defaultNormalizedValue = param->GetDefault(true);
    info.unitId = UnitIdForGroup(param->GetGroup());
    info.flags = param->GetCanAutomate() ? ParameterInfo::kCanAutomate : ParameterInfo::kNoFlags;
    if (param->Type() == IParam::kTypeEnum) info.flags |= ParameterInfo::kIsList;
    return kResultOk;
  });
}

tresult IPlugVST3::getParamStringByValue(ParamID id, ParamValue valueNormalized, String128 string) {
  if (!string) return kInvalidArgument;
  return Guarded([&] {
    if (id == kBypassParamId) {
      Utf8ToUtf16(valueNormalized > 0.5 ? "on" : "off", string, 128);
      return kResultOk;
    }
    const IParam* param = ParamForId(id);
    if (!param || !std::isfinite(valueNormalized)) return kResultFalse;
    WDL_String text;
    // Out-of-range values are shown as the nearest end of the range instead of being refused.
    param->GetDisplay(std::clamp(valueNormalized, 0.0, 1.0), true, text);
    Utf8ToUtf16(text.Get(), string, 128);
    return kResultOk;
  });
}

tresult IPlugVST3::getParamValueByString(ParamID id, TChar* string, ParamValue& valueNormalized) {
  if (!string) return kInvalidArgument;
  return Guarded([&] {
    const std::string text = Utf16ToUtf8(string, 128);
    if (id == kBypassParamId) {
      if (text == "on" || text == "1")
        valueNormalized = 1.0;
      else if (text == "off" || text == "0")
        valueNormalized = 0.0;
      else
        return kResultFalse;
      return kResultOk;
    }
    const IParam* param = ParamForId(id);
    double value = 0.0;
    // A text without a number stands for no value: the host keeps the one it has.
    if (!param || !param->StringToValue(text.c_str(), value)) return kResultFalse;
    valueNormalized = param->ToNormalized(value);
    return kResultOk;
  });
}

ParamValue IPlugVST3::normalizedParamToPlain(ParamID id, ParamValue valueNormalized) {
  return GuardedOr(valueNormalized, [&] {
    if (id == kBypassParamId) return valueNormalized > 0.5 ? 1.0 : 0.0;
    const IParam* param = ParamForId(id);
    // An unknown id gets its value back unchanged, the same answer GuardedOr is given as its
    // fallback.
    return param ? param->FromNormalized(valueNormalized) : valueNormalized;
  });
}

ParamValue IPlugVST3::plainParamToNormalized(ParamID id, ParamValue plainValue) {
  return GuardedOr(plainValue, [&] {
    if (id == kBypassParamId) return plainValue > 0.5 ? 1.0 : 0.0;
    const IParam* param = ParamForId(id);
    return param ? param->ToNormalized(plainValue) : plainValue;
  });
}

ParamValue IPlugVST3::getParamNormalized(ParamID id) {
  if (id == kBypassParamId)
    return mHostValueCount > 0 ? mHostValues[static_cast<size_t>(mHostValueCount - 1)].load() : 0.0;
  if (id >= static_cast<ParamID>(NParams()) || static_cast<int>(id) >= mHostValueCount - 1)
    return 0.0;
  return mHostValues[id].load(std::memory_order_relaxed);
}

tresult IPlugVST3::setParamNormalized(ParamID id, ParamValue value) {
  return Guarded([&] {
    if (!std::isfinite(value)) return kInvalidArgument;
    value = std::clamp(value, 0.0, 1.0);
    if (id == kBypassParamId) {
      if (mHostValueCount == 0) return kResultFalse;
      mHostValues[static_cast<size_t>(mHostValueCount - 1)].store(value);
      return kResultOk;
    }
    if (id >= static_cast<ParamID>(NParams()) || static_cast<int>(id) >= mHostValueCount - 1)
      return kInvalidArgument;
    mHostValues[id].store(value, std::memory_order_relaxed);
    // The controller's value is what the editor shows; the processing follows when the host
    // sends the change through the queues, as it must.
    GetParam(static_cast<int>(id))->SetNormalized(value);
    SendParameterValueFromAPI(static_cast<int>(id));
    return kResultOk;
  });
}

tresult IPlugVST3::setComponentState(IBStream*) {
  // The state already reached this same object through setState; nothing separate to restore,
  // but the editor shows it as the host's.
  SendAllParameterValuesFromAPI();
  return kResultOk;
}

tresult IPlugVST3::setComponentHandler(IComponentHandler* handler) {
  return Guarded([&] {
    std::lock_guard<HostCallMutex> lock(mMainMutex);
    if (handler == mComponentHandler) return kResultOk;
    if (handler) handler->addRef();
    if (mComponentHandler) mComponentHandler->release();
    mComponentHandler = handler;
    return kResultOk;
  });
}

IPlugView* IPlugVST3::createView(FIDString name) {
  if (!HasUI() || !name || std::strcmp(name, ViewType::kEditor) != 0) return nullptr;
  return GuardedOr<IPlugView*>(nullptr, [&]() -> IPlugView* {
    std::lock_guard<HostCallMutex> lock(mMainMutex);
    return CreateEditorView();
  });
}

void IPlugVST3::InformHostOfParamChange(int paramIdx, double normalizedValue) {
  if (paramIdx >= 0 && paramIdx < mHostValueCount - 1)
    mHostValues[static_cast<size_t>(paramIdx)].store(normalizedValue, std::memory_order_relaxed);
  if (mComponentHandler)
    mComponentHandler->performEdit(static_cast<ParamID>(paramIdx), normalizedValue);
}

// VST3 expects performEdit calls between beginEdit and endEdit, which lets the host treat a drag
// as one gesture.
void IPlugVST3::BeginInformHostOfParamChange(int paramIdx) {
  if (mComponentHandler) mComponentHandler->beginEdit(static_cast<ParamID>(paramIdx));
}

void IPlugVST3::EndInformHostOfParamChange(int paramIdx) {
  if (mComponentHandler) mComponentHandler->endEdit(static_cast<ParamID>(paramIdx));
}

void IPlugVST3::SendParameterValueFromUI(int paramIdx, double normalizedValue,
                                         bool runOnParamChange) {
  std::lock_guard<HostCallMutex> lock(mMainMutex);
  if (paramIdx >= 0 && paramIdx < mHostValueCount - 1)
    mHostValues[static_cast<size_t>(paramIdx)].store(normalizedValue, std::memory_order_relaxed);
  IPlugAPIBase::SendParameterValueFromUI(paramIdx, normalizedValue, runOnParamChange);
}

void IPlugVST3::InformHostOfPresetChange() {
  // The host re-reads every parameter after this restart: it must see the preset's values.
  UpdateControllerParams(GetBypassed() ? 1 : 0);
  if (mComponentHandler) mComponentHandler->restartComponent(kParamValuesChanged);
}

void IPlugVST3::SetLatency(int latency) {
  // Stored before the restart request, because the host may call getLatencySamples in reply to it.
  IPlugProcessor::SetLatency(latency);
  if (mComponentHandler) mComponentHandler->restartComponent(kLatencyChanged);
}

// ---------------------------------------------------------------- other interfaces

tresult IPlugVST3::connect(IConnectionPoint* other) { return other ? kResultOk : kInvalidArgument; }
tresult IPlugVST3::disconnect(IConnectionPoint* other) {
  return other ? kResultOk : kInvalidArgument;
}
tresult IPlugVST3::notify(IMessage* message) { return message ? kResultFalse : kInvalidArgument; }

// The extra unit is the root, which is not in mUnitNames.
int32 IPlugVST3::getUnitCount() { return static_cast<int32>(mUnitNames.size()) + 1; }

tresult IPlugVST3::getUnitInfo(int32 unitIndex, UnitInfo& info) {
  if (unitIndex < 0 || unitIndex > static_cast<int32>(mUnitNames.size())) return kInvalidArgument;
  return Guarded([&] {
    std::memset(&info, 0, sizeof(info));
    info.id = unitIndex;
    info.parentUnitId = unitIndex == 0 ? kNoParentUnitId : kRootUnitId;
    Utf8ToUtf16(
        unitIndex == 0 ? std::string("Root") : mUnitNames[static_cast<size_t>(unitIndex - 1)],
        info.name);
    info.programListId = kNoProgramListId;
    return kResultOk;
  });
}

tresult IPlugVST3::selectUnit(UnitID unitId) {
  if (unitId < 0 || unitId > static_cast<UnitID>(mUnitNames.size())) return kInvalidArgument;
  mSelectedUnit = unitId;
  return kResultOk;
}

tresult IPlugVST3::getUnitByBus(MediaType, BusDirection, int32, int32, UnitID& unitId) {
  unitId = kRootUnitId;
  return kResultOk;
}

tresult IPlugVST3::getMidiControllerAssignment(int32, int16, CtrlNumber, ParamID& id) {
  // No MIDI controller is mapped to a parameter, so the id is set to the "none" value along with
  // the refusal.
  id = kNoParamId;
  return kResultFalse;
}

tresult IPlugVST3::setChannelContextInfos(IAttributeList* list) {
  return list ? kResultOk : kInvalidArgument;
}

double IPlugVST3::getGainReductionValueInDb() {
  // Bypass copies the input, so there is no reduction to report, whatever the plug-in last
  // computed.
  if (GetBypassed()) return 0.0;
  // 20 log10 |g| as the natural logarithm times 20 / ln 10.
  return std::log(std::fabs(GetGainReduction())) * 8.685889638065037;
}

}  // namespace iplug
