// HostProbe: a minimal single-component effect that logs every host call, so the tests
// can check plugin-host's call order, run loop, parameter queues and reports without
// the real bundle. Parameters: 0 "Match Gain" (-60..60 dB, applied as gain), 1 "Gain Match"
// (a button: on release of a press the next timer tick reports "Match Gain" = +6 dB).
// It reports a latency of 32 samples from its first timer tick, and offers a plain X11 editor
// view that logs what the host's frame and run loop do.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/vst3/vst3.h"

// Xlib last: its macros clash with names in the headers above.
#include <X11/Xlib.h>

using namespace Steinberg;

namespace {

// Passes each host call through to a log line and plays a small audio effect around it. The module
// entry point hands out one static factory, which creates a Probe that is both processor and
// controller; the Probe in turn creates ProbeView objects, which share nothing with it but this
// logger. Parameter changes reach the Probe in process(), which leaves a finished press in a flag,
// and the host's run loop timer later picks that flag up and reports the edit. Objects count their
// own references and delete themselves at zero, except the factory.
void Log(const std::string& line) {
  // Without the variable nothing is logged and the probe otherwise behaves the same. The file is
  // opened and closed for each line, so what was logged before a crash is already in the file.
  const char* path = std::getenv("Q3_PROBE_LOG");
  if (path == nullptr) return;
  if (FILE* f = std::fopen(path, "a")) {
    std::fprintf(f, "%s\n", line.c_str());
    std::fclose(f);
  }
}

constexpr Vst::ParamID kMatchGainId = 0;
constexpr Vst::ParamID kPressId = 1;
// A normalised value v stands for v * 120 - 60 dB: 0.5 is 0 dB and 0.55 is +6 dB.
constexpr double kGainRange = 120.0;  // -60..60 dB
// getClassInfo reports this id and createInstance accepts no other.
const FUID kProbeCid = FUID::FromWords(0x51335052, 0x4F424501, 0x00000000, 0x00000001);

// The probe's editor view: a plain X11 child window. It logs what the host's frame and run loop
// answer (a second registration of one fd, a 0 ms timer, unregistering), the view calls it gets,
// and whether onSize comes from inside resizeView.
class ProbeView final : public IPlugView, public Linux::IEventHandler, public Linux::ITimerHandler {
 public:
  // Each base class has its own subobject, so the cast decides which vtable the caller gets.
  // FUnknown is answered through IPlugView each time, which keeps the object's identity pointer
  // the same for every query.
  tresult queryInterface(const TUID iid, void** obj) override {
    if (IIDEqual(iid, FUnknown::iid) || IIDEqual(iid, IPlugView::iid))
      *obj = static_cast<IPlugView*>(this);
    else if (IIDEqual(iid, Linux::IEventHandler::iid))
      *obj = static_cast<Linux::IEventHandler*>(this);
    else if (IIDEqual(iid, Linux::ITimerHandler::iid))
      *obj = static_cast<Linux::ITimerHandler*>(this);
    else {
      *obj = nullptr;
      return kNoInterface;
    }
    // The caller owns the reference added here and has to release it.
    addRef();
    return kResultOk;
  }
  uint32 addRef() override { return ++refs_; }
  // The new count is copied to a local because refs_ no longer exists after "delete this".
  uint32 release() override {
    const uint32 left = --refs_;
    if (left == 0) {
      Log("view released");
      delete this;
    }
    return left;
  }

  tresult isPlatformTypeSupported(FIDString type) override {
    Log(std::string("view platform ") + type);
    return std::strcmp(type, kPlatformTypeX11EmbedWindowID) == 0 ? kResultTrue : kResultFalse;
  }
  // The parent argument carries an X window id, not an address. The view opens its own connection
  // to the X server and creates its window as a child of that id. If the connection fails,
  // display_ stays null and removed() skips the X teardown.
  tresult attached(void* parent, FIDString) override {
    Log("view attached");
    display_ = XOpenDisplay(nullptr);
    if (!display_) return kResultFalse;
    window_ = XCreateSimpleWindow(display_, reinterpret_cast<Window>(parent), 0, 0, width_, height_,
                                  0, 0, 0);
    XSelectInput(display_, window_, ButtonPressMask);
    XMapWindow(display_, window_);
    // Xlib buffers requests; without the flush the window might not appear until some later call
    // sends them.
    XFlush(display_);
    // The run loop comes from the frame, so setFrame has to be called before attached. Without a
    // loop the window still shows, but no clicks or timer ticks arrive.
    loop_ = frame_ ? QueryInterface<Linux::IRunLoop>(frame_) : IPtr<Linux::IRunLoop>();
    if (!loop_) {
      Log("view no run loop");
      return kResultOk;
    }
    // The connection's socket becomes readable when the X server sends events, which is what the
    // host's loop watches for.
    const int fd = ConnectionNumber(display_);
    // These answers are logged and not acted on, so attached succeeds whatever the host says. The
    // repeats are deliberate: same handler with the same fd, then same handler with the same
    // interval.
    Log(std::string("fd first ") + Ok(loop_->registerEventHandler(this, fd)));
    Log(std::string("fd second ") + Ok(loop_->registerEventHandler(this, fd)));
    Log(std::string("timer 0 ms ") + Ok(loop_->registerTimer(this, 0)));
    Log(std::string("timer 30 ms ") + Ok(loop_->registerTimer(this, 30)));
    Log(std::string("timer 30 ms again ") + Ok(loop_->registerTimer(this, 30)));
    return kResultOk;
  }
  tresult removed() override {
    Log("view removed");
    // Handlers come off the loop before the display is closed, because the registered fd belongs
    // to that connection. The timer is unregistered twice to log what the host answers once it has
    // already been removed.
    if (loop_) {
      Log(std::string("unregister timer ") + Ok(loop_->unregisterTimer(this)));
      Log(std::string("unregister timer again ") + Ok(loop_->unregisterTimer(this)));
      Log(std::string("unregister fd ") + Ok(loop_->unregisterEventHandler(this)));
      loop_.Reset();
    }
    if (display_) {
      XDestroyWindow(display_, window_);
      XCloseDisplay(display_);
      // A null display_ ends the loop in onFDIsSet and keeps a second removed() from closing the
      // connection again.
      display_ = nullptr;
    }
    return kResultOk;
  }
  tresult onWheel(float) override { return kResultFalse; }
  tresult onKeyDown(char16, int16, int16) override { return kResultFalse; }
  tresult onKeyUp(char16, int16, int16) override { return kResultFalse; }
  tresult getSize(ViewRect* size) override {
    *size = ViewRect{0, 0, width_, height_};
    return kResultOk;
  }
  tresult onSize(ViewRect* size) override {
    // inResizeView_ is set only while onTimer waits in resizeView, so the suffix tells a
    // synchronous onSize from one the host sends later.
    Log("view onSize " + std::to_string(size->getWidth()) + "x" +
        std::to_string(size->getHeight()) + (inResizeView_ ? " inside resizeView" : ""));
    return kResultOk;
  }
  tresult onFocus(TBool) override { return kResultOk; }
  tresult setFrame(IPlugFrame* frame) override {
    Log(frame ? "view setFrame" : "view setFrame null");
    // Kept as a plain pointer without a reference of its own, so the host must keep the frame
    // alive until it passes null or another frame.
    frame_ = frame;
    return kResultOk;
  }
  tresult canResize() override { return kResultFalse; }
  tresult checkSizeConstraint(ViewRect*) override { return kResultOk; }

  void onFDIsSet(Linux::FileDescriptor) override {
    // Drains the whole queue: Xlib can read several events off the socket at once, and the fd
    // would not signal again for those already in its queue.
    while (display_ && XPending(display_)) {
      XEvent e;
      XNextEvent(display_, &e);
      if (e.type == ButtonPress)
        Log("view click " + std::to_string(e.xbutton.x) + "," + std::to_string(e.xbutton.y));
    }
  }
  // The first tick asks the host for a larger window.
  void onTimer() override {
    // The counter advances even when there is no frame, so a first tick without one uses up the
    // only resize request.
    if (ticks_++ != 0 || !frame_) return;
    ViewRect wanted{0, 0, 300, 150};
    inResizeView_ = true;
    const tresult result = frame_->resizeView(this, &wanted);
    inResizeView_ = false;
    Log(std::string("resizeView ") + Ok(result));
  }

 private:
  static const char* Ok(tresult r) { return r == kResultOk ? "ok" : "refused"; }

  // The creator starts out holding one reference; createView passes it on to its caller.
  uint32 refs_ = 1;
  IPlugFrame* frame_ = nullptr;
  IPtr<Linux::IRunLoop> loop_;
  Display* display_ = nullptr;
  Window window_ = 0;
  int32 width_ = 200;
  int32 height_ = 100;
  int ticks_ = 0;
  bool inResizeView_ = false;
};

// With processor and controller in one object, the press travels from process() to onTimer()
// through members, not host messages. Two gains are kept apart: gain_ is what the audio uses, set
// by parameter queues and setState, while shownGain_ is what the controller side reports, set by
// setParamNormalized and by a reported press.
class Probe final : public Vst::IComponent,
                    public Vst::IAudioProcessor,
                    public Vst::IEditController,
                    public Linux::ITimerHandler {
 public:
  // IComponent and IEditController both derive from IPluginBase, so that cast would be ambiguous;
  // the component's base is the one handed out. Calls through either base end in the same
  // overrides.
  tresult queryInterface(const TUID iid, void** obj) override {
    if (IIDEqual(iid, FUnknown::iid) || IIDEqual(iid, Vst::IComponent::iid) ||
        IIDEqual(iid, IPluginBase::iid))
      *obj = static_cast<Vst::IComponent*>(this);
    else if (IIDEqual(iid, Vst::IAudioProcessor::iid))
      *obj = static_cast<Vst::IAudioProcessor*>(this);
    else if (IIDEqual(iid, Vst::IEditController::iid))
      *obj = static_cast<Vst::IEditController*>(this);
    else if (IIDEqual(iid, Linux::ITimerHandler::iid))
      *obj = static_cast<Linux::ITimerHandler*>(this);
    else {
      *obj = nullptr;
      return kNoInterface;
    }
    addRef();
    return kResultOk;
  }
  uint32 addRef() override { return ++refs_; }
  uint32 release() override {
    const uint32 left = --refs_;
    if (left == 0) {
      Log("destroyed");
      delete this;
    }
    return left;
  }

  tresult initialize(FUnknown* context) override {
    Log("initialize");
    // A host may initialize the component and the controller separately, and here both are this
    // object. Only the first call sets things up, so the timer is not registered twice.
    if (++initCount_ > 1) return kResultOk;
    if (auto app = QueryInterface<Vst::IHostApplication>(context)) {
      // Zeroed first, so the name is a valid empty string if the host writes nothing.
      Vst::String128 name{};
      app->getName(name);
      Log("host name " + Utf16ToUtf8(name, 128));
    } else {
      Log("no host application");
    }
    if (auto loop = QueryInterface<Linux::IRunLoop>(context)) {
      runLoop_ = loop;
      runLoop_->registerTimer(this, 20);
    } else {
      Log("no run loop");
    }
    return kResultOk;
  }
  tresult terminate() override {
    Log("terminate");
    // Undoes the setup on the last matching call: after two initialize calls the count goes 2, 1,
    // 0, and the timer comes off at 0.
    if (--initCount_ == 0 && runLoop_) {
      runLoop_->unregisterTimer(this);
      runLoop_.Reset();
    }
    return kResultOk;
  }

  // IComponent
  tresult getControllerClassId(TUID) override { return kNotImplemented; }
  tresult setIoMode(Vst::IoMode) override { return kResultOk; }
  // One audio bus in each direction and no event buses.
  int32 getBusCount(Vst::MediaType type, Vst::BusDirection) override {
    return type == Vst::kAudio ? 1 : 0;
  }
  tresult getBusInfo(Vst::MediaType type, Vst::BusDirection dir, int32 index,
                     Vst::BusInfo& bus) override {
    if (type != Vst::kAudio || index != 0) return kInvalidArgument;
    bus.mediaType = Vst::kAudio;
    bus.direction = dir;
    // Follows the last arrangement accepted by setBusArrangements, stereo until then.
    bus.channelCount = channels_;
    Utf8ToUtf16(dir == Vst::kInput ? "Probe In" : "Probe Out", bus.name, 128);
    bus.busType = Vst::kMain;
    bus.flags = Vst::BusInfo::kDefaultActive;
    return kResultOk;
  }
  tresult getRoutingInfo(Vst::RoutingInfo&, Vst::RoutingInfo&) override { return kNotImplemented; }
  tresult activateBus(Vst::MediaType, Vst::BusDirection, int32, TBool) override {
    Log("activateBus");
    return kResultOk;
  }
  tresult setActive(TBool state) override {
    Log(std::string("setActive ") + (state ? "1" : "0"));
    return kResultOk;
  }
  // The state is the raw bytes of one double, the normalised gain, just as getState writes it. A
  // null stream, a failed read or fewer bytes than that is refused and leaves gain_ as it was.
  tresult setState(IBStream* state) override {
    Log("setState");
    double value = 0;
    int32 got = 0;
    if (state == nullptr || state->read(&value, sizeof(value), &got) != kResultOk ||
        got != sizeof(value))
      return kResultFalse;
    gain_ = value;
    return kResultOk;
  }
  tresult getState(IBStream* state) override {
    Log("getState");
    return state ? state->write(&gain_, sizeof(gain_), nullptr) : kInvalidArgument;
  }

  // IAudioProcessor
  tresult setBusArrangements(Vst::SpeakerArrangement* ins, int32 numIns,
                             Vst::SpeakerArrangement* outs, int32 numOuts) override {
    Log("setBusArrangements");
    // The counts are tested first, so ins[0] and outs[0] are read only when they exist. A refused
    // layout leaves channels_ unchanged.
    if (numIns != 1 || numOuts != 1 || ins[0] != outs[0]) return kResultFalse;
    channels_ = Vst::SpeakerArr::getChannelCount(ins[0]);
    return kResultTrue;
  }
  tresult getBusArrangement(Vst::BusDirection, int32, Vst::SpeakerArrangement& arr) override {
    arr = channels_ == 1 ? Vst::SpeakerArr::kMono : Vst::SpeakerArr::kStereo;
    return kResultOk;
  }
  tresult canProcessSampleSize(int32) override { return kResultOk; }
  // Answers 0 until the first timer tick that finds a handler, then 32.
  uint32 getLatencySamples() override {
    Log("getLatencySamples");
    return latency_;
  }
  tresult setupProcessing(Vst::ProcessSetup&) override {
    Log("setupProcessing");
    return kResultOk;
  }
  tresult setProcessing(TBool state) override {
    Log(std::string("setProcessing ") + (state ? "1" : "0"));
    return kResultOk;
  }
  tresult process(Vst::ProcessData& data) override {
    // Logged for the first block only; a line per block would swamp the log and open a file on
    // every audio call.
    if (!loggedProcess_) Log("process");
    loggedProcess_ = true;
    // No change list means the gain stays where earlier blocks left it.
    if (auto* changes = data.inputParameterChanges) {
      for (int32 i = 0; i < changes->getParameterCount(); ++i) {
        Vst::IParamValueQueue* queue = changes->getParameterData(i);
        // Points are applied in order and their sample offsets are ignored, so the last one sets
        // the gain for the whole block: 0.5 followed by 0.55 plays all of it at +6 dB.
        for (int32 p = 0; p < queue->getPointCount(); ++p) {
          int32 offset = 0;
          double value = 0;
          queue->getPoint(p, offset, value);
          if (queue->getParameterId() == kMatchGainId) gain_ = value;
          if (queue->getParameterId() == kPressId) {
            // A value above 0.5 arms the press and a later lower one completes it. pressed_
            // outlives the block, so the two may arrive in one block or in different ones; a low
            // value without a press before it does nothing.
            if (value > 0.5)
              pressed_ = true;
            else if (pressed_)
              matchPending_ = true, pressed_ = false;
          }
        }
      }
    }
    // Worked out once per block: 0.5 gives 0 dB and a factor of 1, 0.55 gives 6 dB and about
    // 1.995, 0 gives -60 dB and 0.001.
    const double linear = std::pow(10.0, (gain_ * kGainRange - 60.0) / 20.0);
    // Only outputs with a matching input are written. With no buses or no samples the loops do
    // nothing, yet the parameter changes above have still been taken in.
    for (int32 b = 0; b < data.numOutputs && b < data.numInputs; ++b) {
      for (int32 c = 0; c < data.outputs[b].numChannels; ++c) {
        for (int32 n = 0; n < data.numSamples; ++n) {
          // The buffer pointers are a union, so the sample size has to pick the member. 32-bit
          // samples are scaled in double and narrowed afterwards.
          if (data.symbolicSampleSize == Vst::kSample64)
            data.outputs[b].channelBuffers64[c][n] = data.inputs[b].channelBuffers64[c][n] * linear;
          else
            data.outputs[b].channelBuffers32[c][n] =
                float(data.inputs[b].channelBuffers32[c][n] * linear);
        }
      }
    }
    return kResultOk;
  }
  uint32 getTailSamples() override { return 0; }

  // IEditController
  tresult setComponentState(IBStream*) override {
    Log("setComponentState");
    return kResultOk;
  }
  int32 getParameterCount() override { return 2; }
  tresult getParameterInfo(int32 index, Vst::ParameterInfo& info) override {
    if (index < 0 || index > 1) return kInvalidArgument;
    info = {};
    // Index and id are the same number here, matching kMatchGainId and kPressId.
    info.id = index;
    Utf8ToUtf16(index == 0 ? "Match Gain" : "Gain Match", info.title, 128);
    // 0 steps marks a continuous parameter, 1 step an on/off one. The gain's default of 0.5 is 0
    // dB, as in gain_ and shownGain_.
    info.stepCount = index == 0 ? 0 : 1;
    info.defaultNormalizedValue = index == 0 ? 0.5 : 0.0;
    info.flags = Vst::ParameterInfo::kCanAutomate;
    return kResultOk;
  }
  tresult getParamStringByValue(Vst::ParamID id, Vst::ParamValue value,
                                Vst::String128 text) override {
    char buffer[32];
    // Shows the plain value without a unit: a normalised 0.55 of the gain reads "6.0", a pressed
    // button "1.0".
    std::snprintf(buffer, sizeof(buffer), "%.1f", normalizedParamToPlain(id, value));
    Utf8ToUtf16(buffer, text, 128);
    return kResultOk;
  }
  tresult getParamValueByString(Vst::ParamID id, Vst::TChar* text,
                                Vst::ParamValue& value) override {
    const std::string s = Utf16ToUtf8(text, 128);
    char* end = nullptr;
    const double plain = std::strtod(s.c_str(), &end);
    // strtod leaves end at the start when it finds no number, and value is then left alone. Text
    // after the number is ignored, so "6 dB" becomes 6 and then 0.55.
    if (end == s.c_str()) return kResultFalse;
    value = plainParamToNormalized(id, plain);
    return kResultOk;
  }
  // Exact counterpart of plainParamToNormalized; the two have to change together. The button's
  // value passes through both unchanged.
  Vst::ParamValue normalizedParamToPlain(Vst::ParamID id, Vst::ParamValue v) override {
    return id == kMatchGainId ? v * kGainRange - 60.0 : v;
  }
  Vst::ParamValue plainParamToNormalized(Vst::ParamID id, Vst::ParamValue plain) override {
    return id == kMatchGainId ? (plain + 60.0) / kGainRange : plain;
  }
  Vst::ParamValue getParamNormalized(Vst::ParamID id) override {
    // The button holds no value of its own and always reads as released.
    return id == kMatchGainId ? shownGain_ : 0.0;
  }
  tresult setParamNormalized(Vst::ParamID id, Vst::ParamValue value) override {
    if (id == kMatchGainId) shownGain_ = value;
    return kResultOk;
  }
  tresult setComponentHandler(Vst::IComponentHandler* handler) override {
    Log(handler ? "setComponentHandler" : "setComponentHandler null");
    handler_ = IPtr<Vst::IComponentHandler>::Share(handler);
    return kResultOk;
  }
  IPlugView* createView(FIDString name) override {
    Log(std::string("createView ") + (name ? name : "null"));
    // The view is the same whatever name is asked for, and its first reference goes to the caller.
    return new ProbeView();
  }

  // The host's main loop: report latency once, and a finished press as a new "Match Gain".
  void onTimer() override {
    // Without a handler nothing is consumed: the latency report and a pending press wait for a
    // tick that has one.
    if (!handler_) return;
    if (latency_ == 0) {
      // Set before the call, since the host may ask for getLatencySamples from inside
      // restartComponent. Being nonzero afterwards, it also keeps the report from repeating.
      latency_ = 32;
      handler_->restartComponent(Vst::kLatencyChanged);
    }
    if (matchPending_) {
      // Cleared before the host is called, so a tick arriving during the edit does not report the
      // press again.
      matchPending_ = false;
      // (6 + 60) / 120 = 0.55. gain_ is not touched here; the audio changes only once the host
      // sends the edit back through a parameter queue.
      shownGain_ = plainParamToNormalized(kMatchGainId, 6.0);
      handler_->beginEdit(kMatchGainId);
      handler_->performEdit(kMatchGainId, shownGain_);
      handler_->endEdit(kMatchGainId);
    }
  }

 private:
  uint32 refs_ = 1;
  int initCount_ = 0;
  int channels_ = 2;
  uint32 latency_ = 0;
  double gain_ = 0.5;  // normalised: 0 dB
  double shownGain_ = 0.5;
  bool pressed_ = false;
  bool matchPending_ = false;
  bool loggedProcess_ = false;
  IPtr<Linux::IRunLoop> runLoop_;
  IPtr<Vst::IComponentHandler> handler_;
};

// The only instance is the static gFactory, so the reference calls return a constant and nothing
// ever deletes it.
class Factory : public IPluginFactory {
 public:
  tresult queryInterface(const TUID iid, void** obj) override {
    if (IIDEqual(iid, FUnknown::iid) || IIDEqual(iid, IPluginFactory::iid)) {
      addRef();
      *obj = this;
      return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
  }
  uint32 addRef() override { return 1; }
  uint32 release() override { return 1; }
  tresult getFactoryInfo(PFactoryInfo* info) override {
    *info = {};
    CopyString8("Probe Works", info->vendor);
    return kResultOk;
  }
  int32 countClasses() override { return 1; }
  tresult getClassInfo(int32 index, PClassInfo* info) override {
    if (index != 0) return kInvalidArgument;
    *info = {};
    kProbeCid.CopyTo(info->cid);
    info->cardinality = PClassInfo::kManyInstances;
    CopyString8(Vst::kVstAudioEffectClass, info->category);
    CopyString8("HostProbe", info->name);
    return kResultOk;
  }
  tresult createInstance(FIDString cid, FIDString iid, void** obj) override {
    if (!IIDEqual(cid, kProbeCid.data)) return kInvalidArgument;
    // The new object starts with one reference and a successful query adds the caller's. The
    // release below drops the first, leaving one; if the interface is unknown it drops to zero and
    // the probe is destroyed at once.
    auto* probe = new Probe();
    const tresult result = probe->queryInterface(iid, obj);
    probe->release();
    return result;
  }
};

Factory gFactory;

}  // namespace

extern "C" {
// Hosts look these three functions up by name in the loaded library, so they need C linkage and
// default visibility.
__attribute__((visibility("default"))) bool ModuleEntry(void*) { return true; }
__attribute__((visibility("default"))) bool ModuleExit() { return true; }
__attribute__((visibility("default"))) IPluginFactory* GetPluginFactory() { return &gFactory; }
}
