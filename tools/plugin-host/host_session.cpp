/*
 * Drives one plug-in from loading to unloading: it opens the files, creates and connects the
 * component and controller, settles parameters and buses, streams audio in blocks and prints or
 * saves what came of it. The steps form a chain that stops at the first failure, and later steps
 * rely on members filled by earlier ones. Parameter changes from options, from the plug-in's own
 * edits and from the editor script meet in mChanges, which reaches the processor with a block or
 * in a flush without samples. Flags note which stages were reached, so that teardown undoes just
 * those.
 */
#include "tools/plugin-host/host_session.h"

#include <unistd.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>

#include "platform/vst3/memorystream.h"
#include "tools/plugin-host/input_files.h"
#include "tools/plugin-host/progress.h"

namespace plugin_host {

using namespace Steinberg;

namespace {

// Upper bound on channels per bus the host will set up buffers for.
constexpr int kMaxBusChannels = 64;
// How long --match waits for the plug-in's own timer thread to report "Match Gain".
constexpr int kMatchWaitMilliseconds = 3000;
// Timer ticks --match gives a plug-in on the host's run loop.
constexpr int kMatchTicks = 100;
// Tempo and metre of the playing transport.
constexpr double kTransportTempo = 120.0;

// Finds the bundle relative to the running binary and not to the working directory: a binary at
// /opt/host/bin/tool looks beside its bin folder, in /opt/host/bin/.. itself.
std::string DefaultBundlePath() {
  char buffer[4096];
  const ssize_t length = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
  if (length <= 0) return "Quelvarin3.vst3";
  // readlink doesn't terminate its result, so the string is built from the returned length.
  std::string exe(buffer, static_cast<size_t>(length));
  const size_t slash = exe.rfind('/');
  const std::string binDir = slash == std::string::npos ? "." : exe.substr(0, slash);
  return binDir + "/../Quelvarin3.vst3";
}

std::string Text8(const char* text, size_t capacity) {
  // The fields come from the plug-in in fixed-size arrays; bounding the search by the capacity
  // keeps a field without a terminator from being read past its end.
  return std::string(text, strnlen(text, capacity));
}

std::string Text16(const char16* text, int32 capacity) { return Utf16ToUtf8(text, capacity); }

std::string Hex(uint64 value) {
  char buffer[32];
  std::snprintf(buffer, sizeof(buffer), "0x%llX", static_cast<unsigned long long>(value));
  return buffer;
}

std::string CidText(const TUID cid) {
  // Room for 32 hexadecimal digits and the terminator.
  char text[33];
  FUID::FromTUID(cid).ToString(text);
  return text;
}

// Real values with a tenth's step print like the plug-in's own readouts (-3.0); others in full.
std::string FormatReal(double value) {
  char buffer[64];
  // Infinity has to be caught before the tenth test, where subtracting it from itself would give
  // NaN.
  if (!std::isfinite(value)) {
    std::snprintf(buffer, sizeof(buffer), "%g", value);
  } else if (std::fabs(value * 10.0 - std::round(value * 10.0)) < 1e-9) {
    // The tolerance lets a value such as 0.30000000000000004 print as 0.3, while -3.25 misses it
    // and takes the longer format. Comparing with 0.0 also matches negative zero, which then
    // prints without its sign.
    std::snprintf(buffer, sizeof(buffer), "%.1f", value == 0.0 ? 0.0 : value);
  } else {
    std::snprintf(buffer, sizeof(buffer), "%.10g", value);
  }
  return buffer;
}

// A text that is a whole number, and nothing else.
bool ParseNumber(const std::string& text, double& value) {
  if (text.empty()) return false;
  char* end = nullptr;
  value = std::strtod(text.c_str(), &end);
  // Parsing must reach the end of the text, so 12 and -3.5 pass but "12 dB" doesn't and is left
  // for the plug-in to interpret. The words inf and nan parse as numbers and are refused by the
  // finite check.
  return end != text.c_str() && *end == '\0' && std::isfinite(value);
}

// Above stereo the result has one bit set per channel: 6 channels give 0x3F. The case of 64 stands
// apart because shifting a 64-bit value by 64 is undefined.
Vst::SpeakerArrangement ArrangementForChannels(int channels) {
  if (channels == 1) return Vst::SpeakerArr::kMono;
  if (channels == 2) return Vst::SpeakerArr::kStereo;
  // Beyond stereo the host only needs the right number of speakers.
  return channels >= 64 ? ~0ull : (1ull << channels) - 1;
}

// Codes without a name here are printed as their number, so an unusual answer still shows in the
// message.
std::string ResultText(tresult result) {
  switch (result) {
    case kNoInterface: return "kNoInterface";
    case kResultOk: return "kResultOk";
    case kResultFalse: return "kResultFalse";
    case kInvalidArgument: return "kInvalidArgument";
    case kNotImplemented: return "kNotImplemented";
    case kInternalError: return "kInternalError";
    case kNotInitialized: return "kNotInitialized";
    case kOutOfMemory: return "kOutOfMemory";
    default: return std::to_string(result);
  }
}

}  // namespace

HostSession::HostSession(const HostOptions& options) : mOptions(options) {
  // The context keeps a pointer to mRunLoop, or null when none is offered; that null is what makes
  // its queryInterface refuse IRunLoop.
  mContext = std::make_unique<HostContext>(mOptions.mHostName, mOptions.mOfferHostApplication,
                                           mOptions.mOfferRunLoop ? &mRunLoop : nullptr);
}

// Covers sessions that end before the block-processing Run gets to its own teardown. After a
// completed Run the cleared flags and pointers keep the plug-in from being terminated twice.
HostSession::~HostSession() { TearDown(); }

// The constant false lets a step report and stop in one statement, return Fail(...). The message
// goes to stderr, which keeps stdout for the results.
bool HostSession::Fail(const std::string& message) {
  std::fprintf(stderr, "plugin-host: %s\n", message.c_str());
  return false;
}

bool HostSession::FailInput(const std::string& message) {
  // Marks the failure as one of the input, so that Run returns this status to the caller in place
  // of the general one.
  mFailureStatus = kInputFailure;
  return Fail(message);
}

void HostSession::PrintLine(const std::string& key, const std::string& value) {
  std::printf("%s: %s\n", key.c_str(), value.c_str());
}

// Handles the files around the actual run: input first, then a check of the output paths, then the
// plug-in, and finally the commit of the audio output.
int HostSession::Run() {
  AudioReader reader;
  AudioWriter writer;
  const bool haveInput = !mOptions.mInputPath.empty();
  const bool haveOutput = !mOptions.mOutputPath.empty();
  std::string error;
  if (haveInput) {
    // The comma operator drops the false from Fail and returns the exit status after it. The other
    // file errors in this function use the same form.
    if (!reader.Open(mOptions.mInputPath, error)) return Fail(error), kInputFailure;
    if (mOptions.mMatch && !reader.Seekable())
      return Fail("--match reads the input twice, and '" + mOptions.mInputPath +
                  "' is a pipe that cannot go back to its start; give it a file"),
             kInputFailure;
  }
  // The outputs are checked, and the audio output opened, before the plug-in runs: an
  // unwritable folder or an output that is the input fails before a long pass.
  mInputIdentity = haveInput ? IdentityOf(mOptions.mInputPath) : FileIdentity{};
  OutputTarget target;
  // The state path is resolved here just to find errors early; target is filled anew for the audio
  // output below.
  if (!mOptions.mStateOut.empty() &&
      !ResolveOutput(mOptions.mStateOut, "state file", mInputIdentity, target, error))
    return Fail(error), 1;
  if (haveOutput) {
    // An explicitly chosen format wins; otherwise it follows from the input's format and the
    // processing precision.
    const SampleFormat format = mOptions.mHasOutputFormat
                                    ? mOptions.mOutputFormat
                                    : OutputFormatFor(reader.Format(), mOptions.mFloat32);
    if (!ResolveOutput(mOptions.mOutputPath, "output", mInputIdentity, target, error) ||
        !writer.Open(target, reader.Channels(), reader.SampleRate(), format, error))
      return Fail(error), 1;
  }
  const int status = Run(haveInput ? &reader : nullptr, haveOutput ? &writer : nullptr);
  // A failed run returns before Commit, so its partial audio isn't committed as a finished result.
  if (status != 0) return status;
  if (haveOutput && !writer.Commit(error)) return Fail(error), 1;
  return 0;
}

// Runs the plug-in over already opened streams. Either pointer may be null: without an input there
// is no audio pass, and without an output the audio is processed but not written.
int HostSession::Run(BlockInput* input, BlockOutput* output) {
  mInput = input;
  if (mInput != nullptr) {
    if (mInput->Channels() > kMaxBusChannels)
      return Fail("input has too many channels"), kInputFailure;
    // Without an input mSampleRate keeps the value it already had, and SetUpProcessing uses it
    // either way.
    mSampleRate = mInput->SampleRate();
  }
  // The order matters: settings need the parameter list, bus activation needs the first bus
  // reading, and the input can be compared with the buses once negotiation has read them again.
  // Activation comes last, after the processing setup. The && chain skips everything after the
  // first failure.
  bool ok = LoadModule() && ReadFactory() && (!mOptions.mInfo || QueryCompatibility()) &&
            CreatePlugin() && SynchroniseStates() && ReadParameters() && ResolveSettings() &&
            ReadBuses("initial") && SetUpProcessing() && NegotiateBuses() && InputFitsBuses() &&
            Activate();
  if (ok && mOptions.mEditor.mOpen) {
    // The editor is created after activation, so its view opens on an instance that is already
    // able to process.
    mEditor = std::make_unique<EditorHost>(mOptions.mEditor, mController.get());
    mEditor->SetHostChange([this](const UiStep& step) { return ChangeFromScript(step); });
    // While audio plays its timers fire between the blocks; after it, on the editor's clock.
    if (mOptions.mOfferRunLoop)
      mEditor->SetMainLoop([this](double milliseconds) { mRunLoop.AdvanceAndFire(milliseconds); });
    mEditor->SetStateReader([this](size_t& bytes) {
      auto* stream = new MemoryStream();
      // Reads the state into a temporary stream; the size is taken before release, which gives up
      // the reference the stream was created with.
      const bool read = mComponent->getState(stream) == kResultOk;
      bytes = stream->Bytes().size();
      stream->release();
      return read;
    });
    ok = mEditor->Open();
  }
  if (ok && mInput != nullptr) {
    if (mOptions.mMatch) {
      std::string error;
      // The first pass has no output and serves the measurement. Rewind then returns the input to
      // its start, and the second pass gets no settings because the processor already received
      // them in the first.
      ok = ProcessPass(*mInput, nullptr, mQueuedSettings, "measuring") && RunMatch() &&
           (mInput->Rewind(error) || FailInput(error)) &&
           ProcessPass(*mInput, output, {}, "rendering");
    } else {
      ok = ProcessPass(*mInput, output, mQueuedSettings,
                       output != nullptr ? "rendering" : "measuring");
    }
  } else if (ok && !mQueuedSettings.empty()) {
    // Without audio the settings still reach the processor, through one parameter flush.
    ok = ProcessFlush(mQueuedSettings);
  }
  // Finish stands on the left so that it runs even when an earlier step failed; the other way
  // round, && would skip it.
  if (mEditor) ok = mEditor->Finish() && ok;
  // A closed editor can go at once. One whose view is still open is kept for TearDown, which
  // destroys it after the plug-in's other references are released.
  if (mEditor && !mEditor->ViewOpen()) mEditor.reset();
  // Comes before the state is saved and the report printed, so that edits and latency changes
  // arriving late are still included.
  if (ok) Settle();
  if (ok && !mOptions.mStateOut.empty()) ok = WriteState();
  if (ok) PrintFinalInfo();
  // Everything above that asks the plug-in for values has to happen before this call, which
  // releases it.
  TearDown();
  std::fflush(stdout);
  return ok ? 0 : mFailureStatus;
}

bool HostSession::LoadModule() {
  const std::string path =
      mOptions.mPluginPath.empty() ? DefaultBundlePath() : mOptions.mPluginPath;
  std::string error;
  if (!mModule.Load(path, error)) return Fail(error);
  // The factory belongs to the module, so mModule has to stay loaded until TearDown has released
  // this pointer.
  mFactory = IPtr<IPluginFactory>::Share(mModule.Factory());
  return true;
}

// Picks the first audio effect class for CreatePlugin and, in info mode, prints what the factory
// says about itself and its classes.
bool HostSession::ReadFactory() {
  PFactoryInfo info{};
  const tresult result = mFactory->getFactoryInfo(&info);
  if (result != kResultOk) return Fail("getFactoryInfo failed: " + ResultText(result));
  // The newer factory interfaces are optional. A plug-in without them leaves these pointers empty
  // and is read through the basic calls.
  mFactory3 = QueryInterface<IPluginFactory3>(mFactory.get());
  auto factory2 = QueryInterface<IPluginFactory2>(mFactory.get());
  // The factory gets the context before the session creates an instance from it.
  if (mFactory3) mFactory3->setHostContext(mContext->AsUnknown());

  const int32 count = mFactory->countClasses();
  if (mOptions.mInfo) {
    PrintLine("factory vendor", Text8(info.vendor, sizeof(info.vendor)));
    PrintLine("factory url", Text8(info.url, sizeof(info.url)));
    PrintLine("factory email", Text8(info.email, sizeof(info.email)));
    PrintLine("factory flags", std::to_string(info.flags));
    PrintLine("factory interfaces", std::string("IPluginFactory") +
                                        (factory2 ? " IPluginFactory2" : "") +
                                        (mFactory3 ? " IPluginFactory3" : ""));
    PrintLine("classes", std::to_string(count));
  }
  bool found = false;
  for (int32 i = 0; i < count; ++i) {
    // Zero-initialised, so fields the plug-in doesn't fill read as empty text or zero.
    PClassInfo2 info2{};
    PClassInfo info1{};
    std::string category;
    const std::string key = "class " + std::to_string(i) + " ";
    // The fields PClassInfo and PClassInfo2 share, printed in the same order for both.
    auto shared = [&](const auto& info) {
      // The generic lambda serves both structures, so the class choice is the same whether or not
      // the factory offers the extended information.
      category = Text8(info.category, sizeof(info.category));
      if (mOptions.mInfo) {
        PrintLine(key + "cid", CidText(info.cid));
        PrintLine(key + "category", category);
        PrintLine(key + "name", Text8(info.name, sizeof(info.name)));
        PrintLine(key + "cardinality", std::to_string(info.cardinality));
      }
      // The first audio class in factory order wins; later ones are listed in info mode but not
      // used.
      if (!found && category == Vst::kVstAudioEffectClass) {
        std::memcpy(mProcessorCid, info.cid, sizeof(TUID));
        found = true;
      }
    };
    // The extended information is tried first. If that interface is missing or refuses this index,
    // the basic call takes over, and the run fails when that refuses too.
    if (factory2 && factory2->getClassInfo2(i, &info2) == kResultOk) {
      shared(info2);
      if (mOptions.mInfo) {
        PrintLine(key + "flags", std::to_string(info2.classFlags));
        PrintLine(key + "subcategories", Text8(info2.subCategories, sizeof(info2.subCategories)));
        PrintLine(key + "vendor", Text8(info2.vendor, sizeof(info2.vendor)));
        PrintLine(key + "version", Text8(info2.version, sizeof(info2.version)));
        PrintLine(key + "sdk version", Text8(info2.sdkVersion, sizeof(info2.sdkVersion)));
      }
    } else if (mFactory->getClassInfo(i, &info1) == kResultOk) {
      shared(info1);
    } else {
      return Fail("the factory has no information for class " + std::to_string(i));
    }
    // The Unicode texts are extra output, so a refusal here is passed over and isn't an error.
    if (mOptions.mInfo && mFactory3) {
      PClassInfoW infoW{};
      if (mFactory3->getClassInfoUnicode(i, &infoW) == kResultOk) {
        PrintLine(key + "unicode name", Text16(infoW.name, 64));
        PrintLine(key + "unicode version", Text16(infoW.version, 64));
      }
    }
  }
  if (!found) return Fail("the factory has no class of category \"Audio Module Class\"");
  return true;
}

// Finds and prints the compatibility JSON. A factory without such a class passes; a class that
// exists but can't be created or read fails the run. Run calls this in info mode only.
bool HostSession::QueryCompatibility() {
  const int32 count = mFactory->countClasses();
  for (int32 i = 0; i < count; ++i) {
    PClassInfo info{};
    if (mFactory->getClassInfo(i, &info) != kResultOk) continue;
    if (Text8(info.category, sizeof(info.category)) != kPluginCompatibilityClass) continue;
    void* object = nullptr;
    const tresult created = mFactory->createInstance(info.cid, IPluginCompatibility::iid, &object);
    if (created != kResultOk || object == nullptr)
      return Fail("the compatibility class could not be created: " + ResultText(created));
    // createInstance returns an object that already carries a reference for the caller, so the
    // pointer is adopted and not counted again.
    auto compatibility =
        IPtr<IPluginCompatibility>::Adopt(static_cast<IPluginCompatibility*>(object));
    auto* stream = new MemoryStream();
    const tresult written = compatibility->getCompatibilityJSON(stream);
    // The bytes are copied out before the stream is released. Releasing before the result check
    // also means the failure path needs no cleanup of its own.
    const std::vector<uint8> bytes = stream->Bytes();
    stream->release();
    if (written != kResultOk) return Fail("getCompatibilityJSON failed: " + ResultText(written));
    PrintLine("compatibility", std::string(bytes.begin(), bytes.end()));
    PrintLine("compatibility length", std::to_string(bytes.size()));
  }
  return true;
}

// Builds the component, its processor interface and the controller, then wires them up. Members
// and flags are set as soon as a stage succeeds, so a failure halfway leaves TearDown an accurate
// picture of what to undo.
bool HostSession::CreatePlugin() {
  void* object = nullptr;
  // mProcessorCid was filled by ReadFactory, which fails when no audio class exists, so it is set
  // by the time this runs.
  tresult result = mFactory->createInstance(mProcessorCid, Vst::IComponent::iid, &object);
  if (result != kResultOk || object == nullptr)
    return Fail("createInstance of the audio class failed: " + ResultText(result));
  mComponent = IPtr<Vst::IComponent>::Adopt(static_cast<Vst::IComponent*>(object));
  result = mComponent->initialize(mContext->AsUnknown());
  if (result != kResultOk) return Fail("IComponent::initialize failed: " + ResultText(result));
  // Set only after success, because TearDown calls terminate on the strength of this flag.
  mComponentInitialized = true;

  mProcessor = QueryInterface<Vst::IAudioProcessor>(mComponent.get());
  if (!mProcessor) return Fail("the component has no IAudioProcessor");

  // A single-component effect is its own controller and is initialised a second time in that role.
  mController = QueryInterface<Vst::IEditController>(mComponent.get());
  // Reached when the component doesn't implement the controller itself. It then names a class, and
  // the same factory creates it as an object of its own.
  if (!mController) {
    TUID controllerCid{};
    if (mComponent->getControllerClassId(controllerCid) != kResultOk)
      return Fail("the component has neither IEditController nor a controller class");
    object = nullptr;
    result = mFactory->createInstance(controllerCid, Vst::IEditController::iid, &object);
    if (result != kResultOk || object == nullptr)
      return Fail("createInstance of the controller class failed: " + ResultText(result));
    mController = IPtr<Vst::IEditController>::Adopt(static_cast<Vst::IEditController*>(object));
    // Decides later whether connection points are joined, whether a saved state also goes to the
    // controller's setState, and how WriteState treats the controller.
    mSeparateController = true;
  }
  result = mController->initialize(mContext->AsUnknown());
  if (result != kResultOk) return Fail("IEditController::initialize failed: " + ResultText(result));
  mControllerInitialized = true;

  // The processor is registered before the controller learns of the handler, so a latency change
  // reported straight away can already be read.
  mHandler.SetProcessor(mProcessor.get());
  result = mController->setComponentHandler(&mHandler);
  if (result != kResultOk) return Fail("setComponentHandler failed: " + ResultText(result));

  mComponentConnection = QueryInterface<Vst::IConnectionPoint>(mComponent.get());
  mControllerConnection = QueryInterface<Vst::IConnectionPoint>(mController.get());
  // Two separate objects need to be introduced to each other, in both directions. A single
  // component would be connected to itself, so it is left out.
  if (mSeparateController && mComponentConnection && mControllerConnection) {
    mComponentConnection->connect(mControllerConnection.get());
    mControllerConnection->connect(mComponentConnection.get());
    mConnected = true;
  }
  if (mOptions.mInfo)
    PrintLine("controller", mSeparateController ? "separate" : "single component");
  return true;
}

// Brings component and controller to the same state, from the given file or, without one, from the
// component's own initial state. Each early return releases the stream first, because it is held
// by a plain pointer.
bool HostSession::SynchroniseStates() {
  std::vector<uint8> bytes;
  if (!mOptions.mStateIn.empty()) {
    std::string error;
    if (!ReadSmallFile(mOptions.mStateIn, "state file", kMaxSmallFileBytes, bytes, error))
      return FailInput(error);
    auto* stream = new MemoryStream(bytes);
    tresult result = mComponent->setState(stream);
    if (result != kResultOk) {
      stream->release();
      return Fail("IComponent::setState refused '" + mOptions.mStateIn +
                  "': " + ResultText(result));
    }
    // The component's setState has moved the read position, so the stream goes back to its start
    // before the controller reads the same bytes.
    stream->seek(0, IBStream::kIBSeekSet, nullptr);
    result = mController->setComponentState(stream);
    // A controller may leave this call unimplemented; any other refusal ends the run.
    if (result != kResultOk && result != kNotImplemented) {
      stream->release();
      return Fail("IEditController::setComponentState failed: " + ResultText(result));
    }
    if (!mSeparateController) {
      // A single-component effect's controller state is the same state.
      stream->seek(0, IBStream::kIBSeekSet, nullptr);
      result = mController->setState(stream);
      if (result != kResultOk && result != kNotImplemented) {
        stream->release();
        return Fail("IEditController::setState refused '" + mOptions.mStateIn +
                    "': " + ResultText(result));
      }
    }
    stream->release();
    return true;
  }
  auto* stream = new MemoryStream();
  // Without a state file the controller is given what the component reports, so both begin from
  // the same values.
  tresult result = mComponent->getState(stream);
  if (result != kResultOk) {
    stream->release();
    return Fail("IComponent::getState failed: " + ResultText(result));
  }
  stream->seek(0, IBStream::kIBSeekSet, nullptr);
  result = mController->setComponentState(stream);
  stream->release();
  if (result != kResultOk && result != kNotImplemented)
    return Fail("IEditController::setComponentState failed: " + ResultText(result));
  return true;
}

// Fills mParameters in the plug-in's order. FindParameter hands out pointers into this vector, so
// nothing may be added to it once settings are being resolved.
bool HostSession::ReadParameters() {
  const int32 count = mController->getParameterCount();
  // A count of zero is accepted; settings then fail later by name, while a run without settings
  // goes on.
  if (count < 0) return Fail("getParameterCount returned " + std::to_string(count));
  if (mOptions.mInfo) PrintLine("parameters", std::to_string(count));
  for (int32 i = 0; i < count; ++i) {
    Vst::ParameterInfo info{};
    const tresult result = mController->getParameterInfo(i, info);
    if (result != kResultOk)
      return Fail("getParameterInfo(" + std::to_string(i) + ") failed: " + ResultText(result));
    Parameter p{info.id,        Text16(info.title, 128),     Text16(info.units, 128),
                info.stepCount, info.defaultNormalizedValue, info.unitId,
                info.flags};
    if (mOptions.mInfo) {
      char buffer[512];
      // Seventeen significant digits are enough to tell any two doubles apart, so the printed
      // default identifies the exact value.
      std::snprintf(buffer, sizeof(buffer),
                    "id=%u units=\"%s\" steps=%d default=%.17g unit=%d flags=0x%X", p.mId,
                    p.mUnits.c_str(), p.mStepCount, p.mDefaultNormalized, p.mUnitId,
                    static_cast<unsigned>(p.mFlags));
      PrintLine("parameter " + p.mTitle, buffer);
    }
    mParameters.push_back(std::move(p));
  }
  if (mOptions.mInfo) {
    // Units are an optional interface; when the controller lacks it, this part of the listing is
    // left out.
    if (auto units = QueryInterface<Vst::IUnitInfo>(mController.get())) {
      const int32 unitCount = units->getUnitCount();
      PrintLine("units", std::to_string(unitCount));
      for (int32 i = 0; i < unitCount; ++i) {
        Vst::UnitInfo unit{};
        if (units->getUnitInfo(i, unit) != kResultOk) continue;
        PrintLine("unit " + std::to_string(unit.id),
                  Text16(unit.name, 128) + " parent=" + std::to_string(unit.parentUnitId));
      }
    }
  }
  return true;
}

const HostSession::Parameter* HostSession::FindParameter(const std::string& title) const {
  // Titles are compared exactly, including case, and the first match wins when two parameters
  // share a title.
  for (const Parameter& p : mParameters)
    if (p.mTitle == title) return &p;
  return nullptr;
}

// Settings keep their order, so if one parameter is set twice the later value is queued after the
// earlier. The queue is delivered with the first block, or through a flush when there is no audio.
bool HostSession::ResolveSettings() {
  for (const ParameterSetting& setting : mOptions.mSettings) {
    const Parameter* p = nullptr;
    double normalized = 0.0;
    if (!ResolveSetting(setting, p, normalized)) return false;
    // As a DAW does: the controller shows the value, the processor receives it in the next block.
    mController->setParamNormalized(p->mId, normalized);
    mQueuedSettings.push_back({p->mId, normalized});
  }
  return true;
}

// Takes a change from the editor script by one of three routes: to the controller alone, into the
// next block of a running pass, or straight to the processor in a flush.
bool HostSession::ChangeFromScript(const UiStep& step) {
  const Parameter* p = nullptr;
  double normalized = 0.0;
  if (!ResolveSetting({step.text, step.value}, p, normalized)) return false;
  // This kind of step changes the controller's value without queuing anything for the processor.
  if (step.kind == UiStepKind::kHostController) {
    const tresult result = mController->setParamNormalized(p->mId, normalized);
    if (result != kResultOk) return Fail("setParamNormalized failed: " + ResultText(result));
    return true;
  }
  // mInPass is held by ProcessPass. Queuing here avoids a second process call in between and puts
  // the change into the block that follows.
  if (mInPass) {
    mScriptChanges.push_back({p->mId, normalized});
    return true;
  }
  // No audio plays: the change goes through a parameter flush at once.
  return ProcessFlush({{p->mId, normalized}});
}

// Turns a name and a text into a parameter and a normalised value between 0 and 1. It reports its
// own errors, so callers just pass the false on.
bool HostSession::ResolveSetting(const ParameterSetting& setting, const Parameter*& p,
                                 double& normalized) {
  p = FindParameter(setting.mName);
  if (p == nullptr) return Fail("unknown parameter name \"" + setting.mName + "\"");
  double plain = 0.0;
  // A plain number is read in the parameter's own units. This also holds for list parameters,
  // where 2 means the plain value 2 and not an entry displayed as "2".
  if (ParseNumber(setting.mValue, plain)) {
    normalized = mController->plainParamToNormalized(p->mId, plain);
  } else {
    Vst::String128 text{};
    // Other text goes to the plug-in's parser. For a list the result is turned back into text and
    // must match exactly: if a misspelt entry landed on the first one, the first one's text would
    // differ from what was asked and the setting is refused.
    Utf8ToUtf16(setting.mValue, text, 128);
    // A list parameter takes only its own display texts; anything else would land on some entry.
    if (mController->getParamValueByString(p->mId, text, normalized) != kResultOk ||
        ((p->mFlags & Vst::ParameterInfo::kIsList) != 0 &&
         ParamText(p->mId, normalized) != setting.mValue))
      return Fail("parameter \"" + setting.mName + "\" does not take the value \"" +
                  setting.mValue + "\"");
  }
  // Has to come before the clamp, which would let NaN through unchanged.
  if (!std::isfinite(normalized))
    return Fail("parameter \"" + setting.mName + "\" gave no value for \"" + setting.mValue + "\"");
  // A number beyond the parameter's range ends up at its nearest limit and is not refused.
  normalized = std::clamp(normalized, 0.0, 1.0);
  return true;
}

// Called twice, before and after negotiation, and replaces the lists each time. The label in when
// keeps the two sets of printed lines apart: "bus input 0 initial" and then "bus input 0".
bool HostSession::ReadBuses(const char* when) {
  for (Vst::BusDirection direction : {Vst::kInput, Vst::kOutput}) {
    std::vector<Bus>& buses = direction == Vst::kInput ? mInputBuses : mOutputBuses;
    buses.clear();
    const int32 count = mComponent->getBusCount(Vst::kAudio, direction);
    // The counts come from the plug-in and determine loops and buffer sizes, so values outside the
    // expected range stop the run here.
    if (count < 0 || count > 16) return Fail("getBusCount returned " + std::to_string(count));
    for (int32 i = 0; i < count; ++i) {
      Vst::BusInfo info{};
      const tresult result = mComponent->getBusInfo(Vst::kAudio, direction, i, info);
      if (result != kResultOk) return Fail("getBusInfo failed: " + ResultText(result));
      if (info.channelCount < 0 || info.channelCount > kMaxBusChannels)
        return Fail("bus " + std::to_string(i) + " has " + std::to_string(info.channelCount) +
                    " channels");
      buses.push_back({Text16(info.name, 128), info.channelCount, info.busType, info.flags});
      if (mOptions.mInfo) {
        const std::string key =
            std::string("bus ") + (direction == Vst::kInput ? "input " : "output ") +
            std::to_string(i) + (std::string(when).empty() ? "" : std::string(" ") + when);
        PrintLine(key, buses.back().mName + " channels=" + std::to_string(info.channelCount) +
                           (info.busType == Vst::kMain ? " main" : " aux") +
                           " flags=" + Hex(info.flags));
      }
    }
  }
  return true;
}

// Fixes precision, block size and sample rate. It runs before activation, because a VST 3
// processor takes its setup while inactive.
bool HostSession::SetUpProcessing() {
  const int32 size = mOptions.mFloat32 ? Vst::kSample32 : Vst::kSample64;
  // 32-bit support is demanded even when the run itself uses 64-bit samples; the check after it
  // covers the chosen precision.
  if (mProcessor->canProcessSampleSize(Vst::kSample32) != kResultOk)
    return Fail("the plug-in cannot process 32-bit samples");
  if (size == Vst::kSample64 && mProcessor->canProcessSampleSize(Vst::kSample64) != kResultOk)
    return Fail("the plug-in cannot process 64-bit samples; use --float32");
  Vst::ProcessSetup setup{};
  setup.processMode = Vst::kRealtime;
  setup.symbolicSampleSize = size;
  // An upper limit: ProcessPass sends shorter blocks at the end of the input, and ProcessFlush
  // sends none at all.
  setup.maxSamplesPerBlock = mOptions.mBlockSize;
  setup.sampleRate = mSampleRate;
  const tresult result = mProcessor->setupProcessing(setup);
  if (result != kResultOk) {
    char rate[64];
    std::snprintf(rate, sizeof(rate), "%.17g", mSampleRate);
    return Fail("setupProcessing failed for a sample rate of " + std::string(rate) +
                " Hz and blocks of " + std::to_string(mOptions.mBlockSize) +
                " frames: " + ResultText(result));
  }
  if (mOptions.mInfo) PrintLine("sample size", mOptions.mFloat32 ? "32" : "64");
  return true;
}

bool HostSession::NegotiateBuses() {
  // Activates all buses found in the first reading, auxiliary ones included, because ProcessPass
  // attaches buffers to every bus.
  for (size_t i = 0; i < mInputBuses.size(); ++i)
    mComponent->activateBus(Vst::kAudio, Vst::kInput, int32(i), 1);
  for (size_t i = 0; i < mOutputBuses.size(); ++i)
    mComponent->activateBus(Vst::kAudio, Vst::kOutput, int32(i), 1);

  std::vector<int> ins = mOptions.mProposedInputs;
  std::vector<int> outs = mOptions.mProposedOutputs;
  // Without a proposal the host asks for one input and one output bus as wide as the file, or
  // stereo when there is no input. A mono file thus proposes mono on both sides.
  if (!mOptions.mHasProposal) {
    const int channels = mInput != nullptr ? mInput->Channels() : 2;
    ins = {channels};
    outs = {channels};
  }
  std::vector<Vst::SpeakerArrangement> inArr;
  std::vector<Vst::SpeakerArrangement> outArr;
  for (int c : ins) inArr.push_back(ArrangementForChannels(c));
  for (int c : outs) outArr.push_back(ArrangementForChannels(c));
  // Like Ardour, the host goes on whatever the answer: the buses it reads next are what it uses.
  const tresult result = mProcessor->setBusArrangements(inArr.data(), int32(inArr.size()),
                                                        outArr.data(), int32(outArr.size()));
  if (mOptions.mInfo) {
    PrintLine("arrangement", result == kResultOk ? "accepted" : "refused");
  }
  // From here on the bus lists describe what the plug-in settled on, which may differ from the
  // proposal. Buffer layout and the channel check both depend on this second reading.
  if (!ReadBuses("")) return false;
  if (mOptions.mInfo) {
    for (size_t i = 0; i < mInputBuses.size(); ++i) {
      Vst::SpeakerArrangement arr = 0;
      if (mProcessor->getBusArrangement(Vst::kInput, int32(i), arr) == kResultOk)
        PrintLine("bus input " + std::to_string(i) + " speakers", Hex(arr));
    }
    for (size_t i = 0; i < mOutputBuses.size(); ++i) {
      Vst::SpeakerArrangement arr = 0;
      if (mProcessor->getBusArrangement(Vst::kOutput, int32(i), arr) == kResultOk)
        PrintLine("bus output " + std::to_string(i) + " speakers", Hex(arr));
    }
  }
  return true;
}

// Compares the file's channels with the sums over all buses on either side. It has to follow
// NegotiateBuses, since the first reading may have shown other widths.
bool HostSession::InputFitsBuses() {
  if (mInput == nullptr) return true;
  int inChannels = 0;
  int outChannels = 0;
  for (const Bus& b : mInputBuses) inChannels += b.mChannels;
  for (const Bus& b : mOutputBuses) outChannels += b.mChannels;
  const int fileChannels = mInput->Channels();
  // Channels beyond the buses would not be processed, and the output would hold them silent.
  const int most = std::min(inChannels, outChannels);
  if (fileChannels <= most) return true;
  const std::string name =
      mOptions.mInputPath.empty() ? "the input" : "'" + mOptions.mInputPath + "'";
  return FailInput(name + " has " + std::to_string(fileChannels) +
                   " channels, more than the plug-in's buses take (" + std::to_string(inChannels) +
                   " in, " + std::to_string(outChannels) + " out); give it at most " +
                   std::to_string(most));
}

// Active first, then processing, with a flag after each so that TearDown undoes just what was
// reached.
bool HostSession::Activate() {
  tresult result = mComponent->setActive(1);
  if (result != kResultOk) return Fail("setActive(true) failed: " + ResultText(result));
  mActive = true;
  result = mProcessor->setProcessing(1);
  // Plug-ins may leave setProcessing unimplemented, which counts as consent here.
  if (result != kResultOk && result != kNotImplemented)
    return Fail("setProcessing(true) failed: " + ResultText(result));
  mProcessing = true;
  // Read after activation and stored in the handler, where a later restart request can replace it.
  // ProcessPass takes its compensation from there.
  mHandler.SetLatency(mProcessor->getLatencySamples());
  // One pass of the host's main loop before playback starts.
  if (mOptions.mOfferRunLoop) mRunLoop.FireAllOnce();
  return true;
}

void HostSession::IdleBetweenBlocks(double milliseconds) {
  // With an editor open the audio plays in real time, the editor's run loop between blocks.
  if (mEditor) mEditor->Pump(milliseconds);
  // Skipped when no run loop was offered, as the plug-in then has nothing registered on it.
  if (mOptions.mOfferRunLoop) mRunLoop.AdvanceAndFire(milliseconds);
}

// Streams the whole input through the plug-in once, block by block. A null output makes it a
// measuring pass with identical processing. The changes in firstBlock go out with the first block,
// and the plug-in's edits and script changes with whichever block comes next.
bool HostSession::ProcessPass(BlockInput& input, BlockOutput* output,
                              std::vector<QueuedChange> firstBlock, const char* pass) {
  // While the pass plays, the script's queue changes wait for its next block.
  struct PassScope {
    // The destructor clears the flag on every way out, including the early returns on read, write
    // or process errors.
    HostSession& session;
    explicit PassScope(HostSession& s) : session(s) { session.mInPass = true; }
    ~PassScope() { session.mInPass = false; }
  } scope(*this);
  const int block = mOptions.mBlockSize;
  const bool float32 = mOptions.mFloat32;
  const int fileChannels = input.Channels();
  // Fixed for the whole pass: a latency change reported while it runs doesn't alter how many
  // frames are dropped or flushed.
  const long long latency = mOptions.mCompensateLatency ? mHandler.Latency() : 0;

  // One buffer per bus channel; file channels go to the first channels across the buses, in order.
  int inChannels = 0;
  int outChannels = 0;
  for (const Bus& b : mInputBuses) inChannels += b.mChannels;
  for (const Bus& b : mOutputBuses) outChannels += b.mChannels;
  // Only the pair matching the chosen precision gets channels; the other has none, so the loops
  // below that clear both do nothing for it.
  std::vector<std::vector<float>> in32(float32 ? inChannels : 0, std::vector<float>(block));
  std::vector<std::vector<float>> out32(float32 ? outChannels : 0, std::vector<float>(block));
  std::vector<std::vector<double>> in64(float32 ? 0 : inChannels, std::vector<double>(block));
  std::vector<std::vector<double>> out64(float32 ? 0 : outChannels, std::vector<double>(block));
  // Raw pointers in bus order. The buses point into these vectors, so they must be complete before
  // attach runs and must not grow afterwards.
  std::vector<void*> inPointers;
  std::vector<void*> outPointers;
  for (int c = 0; c < inChannels; ++c)
    inPointers.push_back(float32 ? (void*)in32[c].data() : (void*)in64[c].data());
  for (int c = 0; c < outChannels; ++c)
    outPointers.push_back(float32 ? (void*)out32[c].data() : (void*)out64[c].data());
  // The file's channels as the output sees them; a file channel without a bus channel stays silent.
  std::vector<float> silence32(float32 ? block : 0, 0.0f);
  std::vector<double> silence64(float32 ? 0 : block, 0.0);
  std::vector<const float*> written32;
  std::vector<const double*> written64;
  for (int c = 0; c < fileChannels; ++c) {
    // The writer expects one pointer per file channel. Those beyond the plug-in's outputs share a
    // single silent block.
    if (float32)
      written32.push_back(c < outChannels ? out32[c].data() : silence32.data());
    else
      written64.push_back(c < outChannels ? out64[c].data() : silence64.data());
  }
  std::vector<Vst::AudioBusBuffers> inBuses(mInputBuses.size());
  std::vector<Vst::AudioBusBuffers> outBuses(mOutputBuses.size());
  auto attach = [](std::vector<Vst::AudioBusBuffers>& buses, const std::vector<Bus>& info,
                   std::vector<void*>& pointers) {
    int first = 0;
    for (size_t b = 0; b < buses.size(); ++b) {
      buses[b].numChannels = info[b].mChannels;
      buses[b].silenceFlags = 0;
      // The 32-bit and 64-bit pointers share storage in AudioBusBuffers, so this assignment serves
      // both precisions. With buses of 2 and 1 channels, the second starts at pointer index 2.
      buses[b].channelBuffers64 =
          info[b].mChannels > 0 ? reinterpret_cast<Vst::Sample64**>(&pointers[first]) : nullptr;
      first += info[b].mChannels;
    }
  };
  attach(inBuses, mInputBuses, inPointers);
  attach(outBuses, mOutputBuses, outPointers);

  Vst::ProcessContext context{};
  Vst::ProcessData data{};
  data.processMode = Vst::kRealtime;
  data.symbolicSampleSize = float32 ? Vst::kSample32 : Vst::kSample64;
  data.numInputs = int32(inBuses.size());
  data.numOutputs = int32(outBuses.size());
  data.inputs = inBuses.empty() ? nullptr : inBuses.data();
  data.outputs = outBuses.empty() ? nullptr : outBuses.data();
  data.inputParameterChanges = &mChanges;
  // The plug-in gets no output queues; its parameter reports are picked up through the component
  // handler.
  data.outputParameterChanges = nullptr;
  // The processor keeps this pointer to context through the loop, while the contents are renewed
  // for each block.
  data.processContext = mOptions.mTransport == Transport::kNone ? nullptr : &context;

  // Blocks of `block` frames over the input followed by `latency` frames of silence that flush
  // the plug-in's tail; the output drops the first `latency` frames and keeps as many as came in.
  long long inputFrames = 0;
  long long framesWritten = 0;
  long long dropLeft = latency;
  long long tailLeft = latency;
  bool inputEnded = false;
  ProgressLine progress(mOptions.mShowProgress, pass, input.Frames(), input.SampleRate(), stderr);
  std::string error;
  while (true) {
    int fromInput = 0;
    if (!inputEnded) {
      fromInput = float32 ? input.Read(reinterpret_cast<float* const*>(inPointers.data()),
                                       inChannels, block, error)
                          : input.Read(reinterpret_cast<double* const*>(inPointers.data()),
                                       inChannels, block, error);
      // A negative count is a read error and is reported as an input failure; zero just means the
      // input has ended.
      if (fromInput < 0) {
        progress.Finish();
        return FailInput(error);
      }
      // A short read marks the end. An input of exactly two blocks therefore needs a third read,
      // which returns 0.
      inputEnded = fromInput < block;
      inputFrames += fromInput;
    } else {
      // After the input ends, the buffers still hold the last block and must be silenced before
      // they carry the tail.
      for (auto& channel : in32) std::fill(channel.begin(), channel.end(), 0.0f);
      for (auto& channel : in64) std::fill(channel.begin(), channel.end(), 0.0);
    }
    // The tail begins in the same block in which the input ends. With blocks of 512, 1000 input
    // frames and a latency of 100, the blocks hold 512, then 488 + 24, then the remaining 76.
    const int fromTail =
        static_cast<int>(std::min<long long>(block - fromInput, inputEnded ? tailLeft : 0));
    tailLeft -= fromTail;
    const int count = fromInput + fromTail;
    // Ends the loop when input and tail are both used up, which also covers an empty input without
    // latency.
    if (count == 0) break;

    // Cleared beforehand so that a channel the plug-in leaves untouched gives silence and not the
    // previous block.
    for (auto& channel : out32) std::fill(channel.begin(), channel.end(), 0.0f);
    for (auto& channel : out64) std::fill(channel.begin(), channel.end(), 0.0);
    mChanges.Clear();
    // All changes sit at offset 0, so their order decides: initial settings, then the plug-in's
    // own edits, then the script. For one parameter they share a queue, and the script's point
    // comes last.
    for (const QueuedChange& change : firstBlock) mChanges.Add(change.mId, 0, change.mValue);
    // Emptied after its first use, so the settings are not sent again over later changes.
    firstBlock.clear();
    for (const ParameterEdit& edit : mHandler.TakeUnforwardedEdits())
      mChanges.Add(edit.mId, 0, edit.mValue);
    for (const QueuedChange& change : mScriptChanges) mChanges.Add(change.mId, 0, change.mValue);
    mScriptChanges.clear();

    if (mOptions.mTransport != Transport::kNone) {
      const bool playing = mOptions.mTransport == Transport::kPlaying;
      // Reset in full for each block, since the plug-in was given a pointer to it and leftovers
      // should not carry over.
      context = {};
      context.state = Vst::ProcessContext::kTempoValid | Vst::ProcessContext::kTimeSigValid |
                      Vst::ProcessContext::kProjectTimeMusicValid |
                      Vst::ProcessContext::kContTimeValid |
                      (playing ? Vst::ProcessContext::kPlaying : 0u);
      context.sampleRate = input.SampleRate();
      context.projectTimeSamples = mTransportPosition;
      context.continousTimeSamples = mContinuousPosition;
      // Position in quarter notes: 48000 samples at 48000 Hz are one second, which at 120 beats
      // per minute makes 2.0.
      context.projectTimeMusic =
          double(mTransportPosition) / input.SampleRate() * kTransportTempo / 60.0;
      context.tempo = kTransportTempo;
      context.timeSigNumerator = 4;
      context.timeSigDenominator = 4;
    }
    data.numSamples = count;
    const tresult result = mProcessor->process(data);
    // Cleared before the result is looked at, so a failed call leaves no old queues behind.
    mChanges.Clear();
    if (result != kResultOk) {
      progress.Finish();
      return Fail("process failed: " + ResultText(result));
    }
    // The project position stands still unless the transport plays, while the continuous count
    // below advances in any case. Both are members and run on from one pass to the next.
    if (mOptions.mTransport == Transport::kPlaying) mTransportPosition += count;
    mContinuousPosition += count;

    // Continuing the example of 1000 frames with latency 100: the first block drops 100 and keeps
    // 412, the second keeps 512, the last keeps 76, which makes 1000 again.
    const int dropped = static_cast<int>(std::min<long long>(dropLeft, count));
    dropLeft -= dropped;
    // Limited to the frames read so far minus those already kept, so the output can't grow longer
    // than the input.
    const int kept =
        static_cast<int>(std::min<long long>(count - dropped, inputFrames - framesWritten));
    if (output != nullptr && kept > 0) {
      const bool written = float32 ? output->Write(written32.data(), dropped, kept, error)
                                   : output->Write(written64.data(), dropped, kept, error);
      if (!written) {
        progress.Finish();
        return Fail(error);
      }
    }
    // Counted without an output too, so a measuring pass follows the same arithmetic as a
    // rendering one.
    framesWritten += std::max(kept, 0);
    progress.Update(inputFrames);
    // The idle time equals the duration of the block: 480 frames at 48000 Hz give 10 ms.
    IdleBetweenBlocks(1000.0 * count / input.SampleRate());
  }
  // A change the script made after the last block still reaches the processor.
  std::vector<QueuedChange> late;
  // Swapping empties the member, so these changes go out once, in this flush, and not again in a
  // following pass.
  late.swap(mScriptChanges);
  return late.empty() || ProcessFlush(late);
}

// Sends parameter changes without audio, for a script change outside a pass, a match press or a
// run without input.
bool HostSession::ProcessFlush(const std::vector<QueuedChange>& changes) {
  mChanges.Clear();
  for (const QueuedChange& change : changes) mChanges.Add(change.mId, 0, change.mValue);
  // The plug-in's waiting edits go along and are marked as forwarded, so the next block will not
  // repeat them.
  for (const ParameterEdit& edit : mHandler.TakeUnforwardedEdits())
    mChanges.Add(edit.mId, 0, edit.mValue);
  // A parameter flush: no samples, the buses' buffers still attached.
  std::vector<Vst::AudioBusBuffers> inBuses(mInputBuses.size());
  std::vector<Vst::AudioBusBuffers> outBuses(mOutputBuses.size());
  std::vector<std::vector<double>> buffers(2 * kMaxBusChannels, std::vector<double>(1, 0.0));
  std::vector<void*> pointers;
  for (auto& b : buffers) pointers.push_back(b.data());
  int next = 0;
  for (size_t b = 0; b < inBuses.size(); ++b) {
    inBuses[b].numChannels = mInputBuses[b].mChannels;
    inBuses[b].channelBuffers64 = reinterpret_cast<Vst::Sample64**>(&pointers[next]);
    next += mInputBuses[b].mChannels;
  }
  for (size_t b = 0; b < outBuses.size(); ++b) {
    outBuses[b].numChannels = mOutputBuses[b].mChannels;
    outBuses[b].channelBuffers64 = reinterpret_cast<Vst::Sample64**>(&pointers[next]);
    next += mOutputBuses[b].mChannels;
  }
  Vst::ProcessData data{};
  data.processMode = Vst::kRealtime;
  data.symbolicSampleSize = mOptions.mFloat32 ? Vst::kSample32 : Vst::kSample64;
  // With no frames to render, the call delivers nothing but the parameter queues. No transport is
  // given either, as the rest of data stays zero.
  data.numSamples = 0;
  data.numInputs = int32(inBuses.size());
  data.numOutputs = int32(outBuses.size());
  data.inputs = inBuses.empty() ? nullptr : inBuses.data();
  data.outputs = outBuses.empty() ? nullptr : outBuses.data();
  data.inputParameterChanges = &mChanges;
  const tresult result = mProcessor->process(data);
  mChanges.Clear();
  if (result != kResultOk) return Fail("process (parameter flush) failed: " + ResultText(result));
  return true;
}

// Presses the plug-in's match button and waits for the gain it reports. It runs between the two
// passes, since the measurement comes from the first and the result is meant for the second.
bool HostSession::RunMatch() {
  const Parameter* press = FindParameter("Gain Match");
  const Parameter* gain = FindParameter("Match Gain");
  if (press == nullptr || gain == nullptr)
    return Fail("--match needs the parameters \"Gain Match\" and \"Match Gain\"");
  // Taken before the press, so that a gain reported earlier isn't mistaken for the answer.
  const size_t editsBefore = mHandler.EditCount();
  // Press and release the button within one queue: 0 -> 1 -> 0.
  const double down = mController->plainParamToNormalized(press->mId, 1.0);
  const double up = mController->plainParamToNormalized(press->mId, 0.0);
  mChanges.Clear();
  // Both values share one queue at the same offset and keep their order, so a single call carries
  // the press and the release.
  if (!ProcessFlush({{press->mId, down}, {press->mId, up}})) return false;

  bool reported = false;
  if (mOptions.mOfferRunLoop) {
    for (int tick = 0; tick < kMatchTicks && !reported; ++tick) {
      // The clock is simulated: 100 ticks of 20 ms give the plug-in 2000 ms of timer time without
      // any real waiting.
      mRunLoop.AdvanceAndFire(20.0);
      reported = mHandler.HasEditSince(gain->mId, editsBefore);
    }
  } else {
    // Without a run loop the plug-in has to report from a thread of its own, so real time must
    // pass. A steady clock keeps the deadline independent of changes to the system time.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kMatchWaitMilliseconds);
    while (!reported && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      reported = mHandler.HasEditSince(gain->mId, editsBefore);
    }
  }
  // Not an error: the rendering pass still runs, with the gain as it was.
  if (!reported) {
    std::fprintf(
        stderr,
        "plugin-host: the plug-in reported no \"Match Gain\" (nothing measured above its gate?); "
        "rendering with the gain unchanged\n");
    return true;
  }
  double value = 0.0;
  // The last report wins. Since one arrived after the press, it is at least as recent as that one.
  // The edit itself reaches the processor with the next pass's first block, through
  // TakeUnforwardedEdits.
  for (const ParameterEdit& edit : mHandler.Edits())
    if (edit.mId == gain->mId) value = edit.mValue;
  // In info mode PrintFinalInfo lists the reported values at the end, so the line isn't printed
  // here as well.
  if (!mOptions.mInfo)
    PrintLine("reported Match Gain",
              FormatReal(mController->normalizedParamToPlain(gain->mId, value)));
  return true;
}

void HostSession::Settle() {
  // Give pending reports (latency, parameter edits) the idle time a host's main loop would.
  if (mOptions.mOfferRunLoop) {
    // At least one tick runs even for a setting of 0. Division rounds down, so 50 ms become two
    // ticks, or 40 ms.
    const int ticks = std::max(1, mOptions.mSettleMilliseconds / 20);
    for (int i = 0; i < ticks; ++i) mRunLoop.AdvanceAndFire(20.0);
  } else if (mOptions.mSettleMilliseconds > 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(mOptions.mSettleMilliseconds));
  }
}

// Saves the component's state as it stands after settling. The bytes are copied and the stream
// released before the result is checked, so no path leaves the stream behind.
bool HostSession::WriteState() {
  auto* stream = new MemoryStream();
  tresult result = mComponent->getState(stream);
  const std::vector<uint8> bytes = stream->Bytes();
  stream->release();
  if (result != kResultOk) return Fail("IComponent::getState failed: " + ResultText(result));
  if (!mSeparateController) {
    // Hosts save both roles; for a single component the controller's state is not stored apart.
    auto* scratch = new MemoryStream();
    // The call is made as a host would make it; its bytes and its result are not used.
    mController->getState(scratch);
    scratch->release();
  }
  std::string error;
  // The input's identity is passed again, so that a state path naming the input file can be
  // recognised at the moment of writing.
  if (!WriteWholeFile(mOptions.mStateOut, "state file", mInputIdentity, bytes.data(), bytes.size(),
                      error))
    return Fail(error);
  return true;
}

std::string HostSession::ParamText(Vst::ParamID id, double normalized) {
  Vst::String128 text{};
  // The question mark stands in when the plug-in gives no text. ResolveSetting compares a list
  // entry with this result, so an entry without text doesn't match the name asked for.
  if (mController->getParamStringByValue(id, normalized, text) != kResultOk) return "?";
  return Text16(text, 128);
}

void HostSession::PrintFinalInfo() {
  if (!mOptions.mInfo) {
    return;
  }
  // The latency the handler holds, from activation or the last reported change. A different figure
  // on the next line shows a change the plug-in didn't announce.
  PrintLine("latency", std::to_string(mHandler.Latency()));
  // What the plug-in answers when the host asks once more at the end, restart request or not.
  PrintLine("latency asked again", std::to_string(mProcessor->getLatencySamples()));
  std::string restarts;
  for (int32 flags : mHandler.Restarts())
    restarts += (restarts.empty() ? "" : " ") + Hex(uint32(flags));
  PrintLine("restarts", restarts.empty() ? "none" : restarts);
  PrintLine("run loop timers", std::to_string(mRunLoop.TimerCount()));
  PrintLine("run loop timer calls", std::to_string(mRunLoop.TimerCalls()));
  // The gain reduction interface is optional and may sit on either object, so the component is
  // asked when the controller doesn't have it.
  auto reduction = QueryInterface<Presonus::IGainReductionInfo>(mController.get());
  if (!reduction) reduction = QueryInterface<Presonus::IGainReductionInfo>(mComponent.get());
  PrintLine("gain reduction",
            reduction ? FormatReal(reduction->getGainReductionValueInDb()) : "unsupported");
  for (const Parameter& p : mParameters)
    PrintLine("param " + p.mTitle, ParamText(p.mId, mController->getParamNormalized(p.mId)));
  // The last value the plug-in reported for each parameter, in the order of first report.
  std::vector<ParameterEdit> last;
  for (const ParameterEdit& edit : mHandler.Edits()) {
    // Keeps the place of the first report and the value of the last: parameter 4 at 0.2, parameter
    // 9 at 0.5, then 4 at 0.7 gives 4 with 0.7, followed by 9 with 0.5.
    auto it = std::find_if(last.begin(), last.end(),
                           [&](const ParameterEdit& e) { return e.mId == edit.mId; });
    if (it == last.end())
      last.push_back(edit);
    else
      it->mValue = edit.mValue;
  }
  for (const ParameterEdit& edit : last) {
    PrintLine("reported " + ParamName(edit.mId),
              FormatReal(mController->normalizedParamToPlain(edit.mId, edit.mValue)));
  }
  // Every gesture as the host saw it: begin, the performed values (real units), end.
  for (const EditCall& call : mHandler.EditCalls()) {
    const std::string name = ParamName(call.mId);
    if (call.mKind == EditCall::kPerform)
      PrintLine("edit", "perform " + name + " " +
                            FormatReal(mController->normalizedParamToPlain(call.mId, call.mValue)));
    else
      PrintLine("edit", (call.mKind == EditCall::kBegin ? "begin " : "end ") + name);
  }
}

std::string HostSession::ParamName(Vst::ParamID id) const {
  for (const Parameter& p : mParameters)
    if (p.mId == id) return p.mTitle;
  // A plug-in can report an ID that isn't in its parameter list; such an ID prints as its number,
  // for example #17.
  return "#" + std::to_string(id);
}

// Undoes the setup in reverse and may be called at any stage, even twice: flags and pointer checks
// guard the calls into the plug-in and are cleared as it goes.
void HostSession::TearDown() {
  if (mProcessing && mProcessor) mProcessor->setProcessing(0);
  mProcessing = false;
  if (mActive && mComponent) mComponent->setActive(0);
  mActive = false;
  // Both ends are parted while the two objects are still initialised, before either is terminated.
  if (mConnected) {
    mComponentConnection->disconnect(mControllerConnection.get());
    mControllerConnection->disconnect(mComponentConnection.get());
    mConnected = false;
  }
  mComponentConnection.Reset();
  mControllerConnection.Reset();
  // Takes the handler away first, so the controller no longer holds it while it shuts down.
  if (mController) mController->setComponentHandler(nullptr);
  // Controller role first, then the component, as Ardour terminates them.
  if (mControllerInitialized && mController) mController->terminate();
  mControllerInitialized = false;
  // A single component gets terminate twice, matching its two initialize calls in CreatePlugin.
  if (mComponentInitialized && mComponent) mComponent->terminate();
  mComponentInitialized = false;
  // The handler holds a plain pointer, so it must be cleared before the processor is released; a
  // late restart request would otherwise call into a destroyed object.
  mHandler.SetProcessor(nullptr);
  mProcessor.Reset();
  mController.Reset();
  mComponent.Reset();
  // An editor still open goes last: its view holds the instance, which it then destroys.
  mEditor.reset();
  // Checked after the plug-in's objects and the editor have been let go, so whatever is still
  // registered was not removed by them. Clearing drops the handlers, whose code is about to be
  // unloaded.
  if (mRunLoop.TimerCount() > 0 || mRunLoop.EventHandlerCount() > 0) {
    std::fprintf(
        stderr,
        "plugin-host: warning: the plug-in left %d timer(s) and %d event handler(s) registered\n",
        mRunLoop.TimerCount(), mRunLoop.EventHandlerCount());
    mRunLoop.Clear();
  }
  // The factory's code lives in the module, so its pointers have to be released before Unload.
  mFactory3.Reset();
  mFactory.Reset();
  mModule.Unload();
}

}  // namespace plugin_host
