#pragma once
// The framework's VST3 wrapper: one object that is the host's component, audio processor and
// edit controller at once (a single-component effect), with the extension interfaces Linux
// hosts ask for. It turns the host's calls into the framework's API: parameters and their
// host view, buses, state framing, the audio block, latency and the idle timer.

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/iplug/HostCallMutex.h"
#include "platform/iplug/IPlugAPIBase.h"
#include "platform/iplug/IPlugIdleTimer.h"
#include "platform/iplug/IPlugProcessor.h"
#include "platform/vst3/fobject.h"
#include "platform/vst3/iplugview.h"
#include "platform/vst3/ipslgainreduction.h"
#include "platform/vst3/ivstaudioprocessor.h"
#include "platform/vst3/ivstchannelcontextinfo.h"
#include "platform/vst3/ivstcomponent.h"
#include "platform/vst3/ivsteditcontroller.h"
#include "platform/vst3/ivsthostapplication.h"
#include "platform/vst3/ivstmessage.h"
#include "platform/vst3/ivstunits.h"

namespace iplug {

// The body of IComponent::getState: plugin.SerializeState's chunk, then the bypass word (1 while
// bypassed). kResultFalse when SerializeState fails (nothing is written) or the stream does not
// take the bytes (out of memory, a full disk); kInvalidArgument for a null stream.
Steinberg::tresult WriteHostState(const IPluginBase& plugin, Steinberg::IBStream* stream,
                                  bool bypassed);

class IPlugVST3 : public IPlugAPIBase,
                  public IPlugProcessor,
                  public Steinberg::FObject,
                  public Steinberg::Vst::IComponent,
                  public Steinberg::Vst::IAudioProcessor,
                  public Steinberg::Vst::IEditController,
                  public Steinberg::Vst::IConnectionPoint,
                  public Steinberg::Vst::IUnitInfo,
                  public Steinberg::Vst::IProcessContextRequirements,
                  public Steinberg::Vst::IMidiMapping,
                  public Steinberg::Vst::ChannelContext::IInfoListener,
                  public Presonus::IGainReductionInfo {
 public:
  // VST3 ID of the framework's bypass parameter.
  static constexpr Steinberg::Vst::ParamID kBypassParamId = 65536;

  struct AudioBus {
    std::string mName;
    Steinberg::Vst::SpeakerArrangement mArrangement = 0;
    int mChannels = 0;
    Steinberg::Vst::BusType mType = Steinberg::Vst::kMain;
    Steinberg::uint32 mFlags = 0;
    bool mActive = false;
  };

  IPlugVST3(const InstanceInfo& info, const Config& config);
  ~IPlugVST3() override;

  // --- FUnknown
  Steinberg::tresult queryInterface(const Steinberg::TUID iid, void** obj) override;
  Steinberg::uint32 addRef() override { return AddRefCount(); }
  Steinberg::uint32 release() override { return ReleaseCount(); }

  // --- IPluginBase (component and controller)
  Steinberg::tresult initialize(Steinberg::FUnknown* context) override;
  Steinberg::tresult terminate() override;

  // --- IComponent
  Steinberg::tresult getControllerClassId(Steinberg::TUID classId) override;
  Steinberg::tresult setIoMode(Steinberg::Vst::IoMode mode) override;
  Steinberg::int32 getBusCount(Steinberg::Vst::MediaType type,
                               Steinberg::Vst::BusDirection dir) override;
  Steinberg::tresult getBusInfo(Steinberg::Vst::MediaType type, Steinberg::Vst::BusDirection dir,
                                Steinberg::int32 index, Steinberg::Vst::BusInfo& bus) override;
  Steinberg::tresult getRoutingInfo(Steinberg::Vst::RoutingInfo& inInfo,
                                    Steinberg::Vst::RoutingInfo& outInfo) override;
  Steinberg::tresult activateBus(Steinberg::Vst::MediaType type, Steinberg::Vst::BusDirection dir,
                                 Steinberg::int32 index, Steinberg::TBool state) override;
  Steinberg::tresult setActive(Steinberg::TBool state) override;
  // Both roles' state calls lead here. setState takes the wrapper's lock and calls SetHostState.
  Steinberg::tresult setState(Steinberg::IBStream* state) final;
  Steinberg::tresult getState(Steinberg::IBStream* state) override;

  // --- IAudioProcessor
  Steinberg::tresult setBusArrangements(Steinberg::Vst::SpeakerArrangement* inputs,
                                        Steinberg::int32 numIns,
                                        Steinberg::Vst::SpeakerArrangement* outputs,
                                        Steinberg::int32 numOuts) override;
  Steinberg::tresult getBusArrangement(Steinberg::Vst::BusDirection dir, Steinberg::int32 index,
                                       Steinberg::Vst::SpeakerArrangement& arr) override;
  Steinberg::tresult canProcessSampleSize(Steinberg::int32 symbolicSampleSize) override;
  Steinberg::uint32 getLatencySamples() override;
  Steinberg::tresult setupProcessing(Steinberg::Vst::ProcessSetup& setup) override;
  Steinberg::tresult setProcessing(Steinberg::TBool state) override;
  Steinberg::tresult process(Steinberg::Vst::ProcessData& data) override;
  Steinberg::uint32 getTailSamples() override;

  // --- IEditController
  Steinberg::tresult setComponentState(Steinberg::IBStream* state) override;
  Steinberg::int32 getParameterCount() override;
  Steinberg::tresult getParameterInfo(Steinberg::int32 paramIndex,
                                      Steinberg::Vst::ParameterInfo& info) override;
  Steinberg::tresult getParamStringByValue(Steinberg::Vst::ParamID id,
                                           Steinberg::Vst::ParamValue valueNormalized,
                                           Steinberg::Vst::String128 string) override;
  Steinberg::tresult getParamValueByString(Steinberg::Vst::ParamID id,
                                           Steinberg::Vst::TChar* string,
                                           Steinberg::Vst::ParamValue& valueNormalized) override;
  Steinberg::Vst::ParamValue normalizedParamToPlain(
      Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue valueNormalized) override;
  Steinberg::Vst::ParamValue plainParamToNormalized(Steinberg::Vst::ParamID id,
                                                    Steinberg::Vst::ParamValue plainValue) override;
  Steinberg::Vst::ParamValue getParamNormalized(Steinberg::Vst::ParamID id) override;
  Steinberg::tresult setParamNormalized(Steinberg::Vst::ParamID id,
                                        Steinberg::Vst::ParamValue value) override;
  Steinberg::tresult setComponentHandler(Steinberg::Vst::IComponentHandler* handler) override;
  Steinberg::IPlugView* createView(Steinberg::FIDString name) override;

  // --- IConnectionPoint: component and controller are this one object, so there is nothing to
  // join.
  Steinberg::tresult connect(Steinberg::Vst::IConnectionPoint* other) override;
  Steinberg::tresult disconnect(Steinberg::Vst::IConnectionPoint* other) override;
  Steinberg::tresult notify(Steinberg::Vst::IMessage* message) override;

  // --- IUnitInfo: one unit per parameter group under "Root"
  Steinberg::int32 getUnitCount() override;
  Steinberg::tresult getUnitInfo(Steinberg::int32 unitIndex,
                                 Steinberg::Vst::UnitInfo& info) override;
  Steinberg::int32 getProgramListCount() override { return 0; }
  Steinberg::tresult getProgramListInfo(Steinberg::int32,
                                        Steinberg::Vst::ProgramListInfo&) override {
    return Steinberg::kResultFalse;
  }
  Steinberg::tresult getProgramName(Steinberg::Vst::ProgramListID, Steinberg::int32,
                                    Steinberg::Vst::String128) override {
    return Steinberg::kResultFalse;
  }
  Steinberg::tresult getProgramInfo(Steinberg::Vst::ProgramListID, Steinberg::int32,
                                    Steinberg::Vst::CString, Steinberg::Vst::String128) override {
    return Steinberg::kResultFalse;
  }
  Steinberg::tresult hasProgramPitchNames(Steinberg::Vst::ProgramListID,
                                          Steinberg::int32) override {
    return Steinberg::kResultFalse;
  }
  Steinberg::tresult getProgramPitchName(Steinberg::Vst::ProgramListID, Steinberg::int32,
                                         Steinberg::int16, Steinberg::Vst::String128) override {
    return Steinberg::kResultFalse;
  }
  Steinberg::Vst::UnitID getSelectedUnit() override { return mSelectedUnit; }
  Steinberg::tresult selectUnit(Steinberg::Vst::UnitID unitId) override;
  Steinberg::tresult getUnitByBus(Steinberg::Vst::MediaType, Steinberg::Vst::BusDirection,
                                  Steinberg::int32, Steinberg::int32,
                                  Steinberg::Vst::UnitID& unitId) override;
  Steinberg::tresult setUnitProgramData(Steinberg::int32, Steinberg::int32,
                                        Steinberg::IBStream*) override {
    return Steinberg::kResultFalse;
  }

  // --- IProcessContextRequirements: tempo and transport state
  Steinberg::uint32 getProcessContextRequirements() override;

  // --- IMidiMapping: no MIDI controller is assigned
  Steinberg::tresult getMidiControllerAssignment(Steinberg::int32 busIndex,
                                                 Steinberg::int16 channel,
                                                 Steinberg::Vst::CtrlNumber midiControllerNumber,
                                                 Steinberg::Vst::ParamID& id) override;

  // --- IInfoListener: track information is accepted and not used
  Steinberg::tresult setChannelContextInfos(Steinberg::Vst::IAttributeList* list) override;

  // --- Presonus::IGainReductionInfo: 0 while bypassed, else GetGainReduction in dB
  double getGainReductionValueInDb() override;

  // --- framework API, VST3 side
  void InformHostOfParamChange(int paramIdx, double normalizedValue) override;
  void BeginInformHostOfParamChange(int paramIdx) override;
  void EndInformHostOfParamChange(int paramIdx) override;
  void SendParameterValueFromUI(int paramIdx, double normalizedValue,
                                bool runOnParamChange) override;
  void InformHostOfPresetChange() override;
  // Stores the latency and asks the host to read it again.
  void SetLatency(int latency) override;

  // Host state: the plain framing the wrapper reads unless a plug-in overrides it, and its parts.
  virtual Steinberg::tresult SetHostState(Steinberg::IBStream* state);
  // Copies every parameter's value into the host-side values and sets the bypass to the word.
  void UpdateControllerParams(int bypass);

  // Channel configuration and buses.
  int FindIOConfigForArrangements(const Steinberg::Vst::SpeakerArrangement* inputs, int numIns,
                                  const Steinberg::Vst::SpeakerArrangement* outputs,
                                  int numOuts) const;
  const std::vector<AudioBus>& GetBuses(ERoute direction) const { return mBuses[direction]; }
  // "Input %d (%d-%d)" / "Output %d (%d-%d)": bus number, first and last channel counted from 1.
  static std::string BusName(ERoute direction, int busNumber, int firstChannel, int lastChannel);

  // The wrapper's lock around the host's main-thread calls and each idle tick (recursive).
  HostCallMutex& GetMainThreadMutex() { return mMainMutex; }

  // A box or a dialog of the editor or the idle handler waits for the user with no level of
  // the lock held; the host's calls go on, our own ticks and the editor's input wait.
  void WaitForUser(const std::function<void(const UserWaitCancel* cancel)>& wait) override;
  // With the lock held: cancels the waits in progress and returns once their ticks have ended.
  // Called before the editor closes and before a timer thread is joined.
  void EndUserWaits() override;
  bool UserWaitInProgress() const;
  // Whether the idle timer runs on the host's run loop (else on its own thread).
  bool IdleTimerOnRunLoop() const { return mIdleTimer.IsOnRunLoop(); }
  bool IdleTimerRunning() const { return mIdleTimer.IsRunning(); }
  // From the editor view, with the lock held: the run loop of the attached view's frame (null
  // once detached). The idle timer moves to it.
  void SetViewRunLoop(Steinberg::Linux::IRunLoop* runLoop);
  int InitializeCount() const { return mInitializeCount; }

 protected:
  // The plug-in's bus rules. Builds the buses offered before any arrangement is negotiated
  // (from initialize); the framework offers none.
  virtual void InitializeBuses() {}
  // The host's proposal, after setBusArrangements has marked every channel not connected:
  // true when accepted (the buses rebuilt as the plug-in wants). The framework accepts none.
  virtual bool AcceptBusArrangements(const Steinberg::Vst::SpeakerArrangement* /*inputs*/,
                                     int /*numIns*/,
                                     const Steinberg::Vst::SpeakerArrangement* /*outputs*/,
                                     int /*numOuts*/) {
    return false;
  }
  // Whether input or output bus busIndex of the host's process data counts as connected: here,
  // when the plug-in has that bus and it is active.
  virtual bool HostBusConnected(ERoute direction, int busIndex) const;
  // Adds a bus: bus 1 is the main bus and active by default, the others auxiliary.
  void AddBus(ERoute direction, Steinberg::Vst::SpeakerArrangement arrangement, int busNumber,
              int firstChannel);
  void ClearBuses(ERoute direction);
  // Connects channels, attaches buffers and runs the block or the pass-through.
  void ProcessAudio(Steinberg::Vst::ProcessData& data);

  // Runs first on the last release: the idle timer stops before any destructor runs.
  void BeforeDestroy() override;

  // createView's editor view, with the lock held: null (the default, a plug-in without a
  // graphics layer) refuses it. A graphics layer makes its view here (IPlugVST3Editor).
  virtual Steinberg::IPlugView* CreateEditorView() { return nullptr; }

 private:
  void BuildHostParameters();
  void ApplyParameterChanges(Steinberg::Vst::IParameterChanges* changes);
  void CopyProcessContext(const Steinberg::Vst::ProcessContext* context);
  void ProcessAudioSlice(Steinberg::Vst::ProcessData& data, int frameOffset, int nFrames);
  IParam* ParamForId(Steinberg::Vst::ParamID id) const;
  int UnitIdForGroup(const char* group) const;
  // initialize's work on the first call, and the host objects it holds until terminate.
  Steinberg::tresult InitializeFirst(Steinberg::FUnknown* context);
  void ReleaseHostObjects();
  Steinberg::tresult BusInfoOf(Steinberg::Vst::MediaType type, Steinberg::Vst::BusDirection dir,
                               Steinberg::int32 index, Steinberg::Vst::BusInfo& bus) const;
  void RestartIdleTimer();
  void OnIdleTick();

  HostCallMutex mMainMutex;
  IdleTimer mIdleTimer;
  // Waits for the user in progress, and the closing calls that wait for them to end.
  mutable std::mutex mUserWaitMutex;
  std::condition_variable mUserWaitEnded;
  int mUserWaits = 0;
  int mUserWaitClosers = 0;
  std::vector<std::thread::id> mUserWaitThreads;
  UserWaitCancel mUserWaitCancel;
  int mInitializeCount = 0;
  Steinberg::FUnknown* mHostContext = nullptr;
  Steinberg::Linux::IRunLoop* mHostRunLoop = nullptr;  // from the host context, when offered
  Steinberg::Linux::IRunLoop* mViewRunLoop = nullptr;  // from the attached view's frame
  Steinberg::Vst::IComponentHandler* mComponentHandler = nullptr;

  std::vector<AudioBus> mBuses[2];
  // Host-side parameter values (normalised), the bypass last.
  std::unique_ptr<std::atomic<double>[]> mHostValues;
  int mHostValueCount = 0;
  std::vector<std::string> mUnitNames;  // index = unit ID - 1
  Steinberg::Vst::UnitID mSelectedUnit = Steinberg::Vst::kRootUnitId;

  bool mActive = false;
  bool mProcessing = false;
  int mSymbolicSampleSize = Steinberg::Vst::kSample32;
};

}  // namespace iplug
