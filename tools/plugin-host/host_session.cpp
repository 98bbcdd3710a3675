#include "tools/plugin-host/host_session.h"

#include <unistd.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>

#include "platform/vst3/memorystream.h"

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

std::string DefaultBundlePath() {
  char buffer[4096];
  const ssize_t length = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
  if (length <= 0) return "Quelvarin3.vst3";
  std::string exe(buffer, static_cast<size_t>(length));
  const size_t slash = exe.rfind('/');
  const std::string binDir = slash == std::string::npos ? "." : exe.substr(0, slash);
  return binDir + "/../Quelvarin3.vst3";
}

std::string Text8(const char* text, size_t capacity) { return std::string(text, strnlen(text, capacity)); }

std::string Text16(const char16* text, int32 capacity) { return Utf16ToUtf8(text, capacity); }

std::string Hex(uint64 value) {
  char buffer[32];
  std::snprintf(buffer, sizeof(buffer), "0x%llX", static_cast<unsigned long long>(value));
  return buffer;
}

std::string CidText(const TUID cid) {
  char text[33];
  FUID::FromTUID(cid).ToString(text);
  return text;
}

// Real values with a tenth's step print like the plug-in's own readouts (-3.0); others in full.
std::string FormatReal(double value) {
  char buffer[64];
  if (!std::isfinite(value)) {
    std::snprintf(buffer, sizeof(buffer), "%g", value);
  } else if (std::fabs(value * 10.0 - std::round(value * 10.0)) < 1e-9) {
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
  return end != text.c_str() && *end == '\0' && std::isfinite(value);
}

Vst::SpeakerArrangement ArrangementForChannels(int channels) {
  if (channels == 1) return Vst::SpeakerArr::kMono;
  if (channels == 2) return Vst::SpeakerArr::kStereo;
  // Beyond stereo the host only needs the right number of speakers.
  return channels >= 64 ? ~0ull : (1ull << channels) - 1;
}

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

bool ReadWholeFile(const std::string& path, std::vector<uint8>& bytes, std::string& error) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    error = "cannot open state file '" + path + "'";
    return false;
  }
  bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  if (file.bad()) {
    error = "cannot read state file '" + path + "'";
    return false;
  }
  return true;
}

}  // namespace

HostSession::HostSession(const HostOptions& options) : options_(options) {
  context_ = std::make_unique<HostContext>(options_.hostName, options_.offerHostApplication,
                                           options_.offerRunLoop ? &runLoop_ : nullptr);
}

HostSession::~HostSession() { TearDown(); }

bool HostSession::Fail(const std::string& message) {
  std::fprintf(stderr, "plugin-host: %s\n", message.c_str());
  return false;
}

void HostSession::PrintLine(const std::string& key, const std::string& value) {
  std::printf("%s: %s\n", key.c_str(), value.c_str());
}

int HostSession::Run() {
  if (!options_.inputPath.empty()) {
    std::string error;
    if (!ReadAudioFile(options_.inputPath, input_, error)) return Fail(error), 2;
    if (input_.ChannelCount() > kMaxBusChannels) return Fail("input has too many channels"), 2;
    haveInput_ = true;
    sampleRate_ = input_.sampleRate;
  }
  bool ok = LoadModule() && ReadFactory() && (!options_.info || QueryCompatibility()) && CreatePlugin() &&
            SynchroniseStates() && ReadParameters() && ResolveSettings() && ReadBuses("initial") &&
            SetUpProcessing() && NegotiateBuses() && Activate();
  if (ok && haveInput_) {
    AudioData output;
    if (options_.match) {
      ok = ProcessPass(input_, nullptr, settings_) && RunMatch() && ProcessPass(input_, &output, {});
    } else {
      ok = ProcessPass(input_, options_.outputPath.empty() ? nullptr : &output, settings_);
    }
    if (ok && !options_.outputPath.empty()) {
      std::string error;
      const SampleFormat format = options_.float32 ? SampleFormat::kFloat32 : SampleFormat::kFloat64;
      if (!WriteAudioFile(options_.outputPath, output, format, error)) ok = Fail(error);
    }
  } else if (ok && !settings_.empty()) {
    // Without audio the settings still reach the processor, through one parameter flush.
    ok = ProcessFlush(settings_);
  }
  if (ok) Settle();
  if (ok && !options_.stateOut.empty()) ok = WriteState();
  if (ok) PrintFinalInfo();
  TearDown();
  std::fflush(stdout);
  return ok ? 0 : 1;
}

bool HostSession::LoadModule() {
  const std::string path = options_.pluginPath.empty() ? DefaultBundlePath() : options_.pluginPath;
  std::string error;
  if (!module_.Load(path, error)) return Fail(error);
  factory_ = IPtr<IPluginFactory>::Share(module_.Factory());
  return true;
}

bool HostSession::ReadFactory() {
  PFactoryInfo info{};
  const tresult result = factory_->getFactoryInfo(&info);
  if (result != kResultOk) return Fail("getFactoryInfo failed: " + ResultText(result));
  factory3_ = QueryInterface<IPluginFactory3>(factory_.get());
  auto factory2 = QueryInterface<IPluginFactory2>(factory_.get());
  if (factory3_) factory3_->setHostContext(context_->AsUnknown());

  const int32 count = factory_->countClasses();
  if (options_.info) {
    PrintLine("factory vendor", Text8(info.vendor, sizeof(info.vendor)));
    PrintLine("factory url", Text8(info.url, sizeof(info.url)));
    PrintLine("factory email", Text8(info.email, sizeof(info.email)));
    PrintLine("factory flags", std::to_string(info.flags));
    PrintLine("factory interfaces", std::string("IPluginFactory") + (factory2 ? " IPluginFactory2" : "") +
                                        (factory3_ ? " IPluginFactory3" : ""));
    PrintLine("classes", std::to_string(count));
  }
  bool found = false;
  for (int32 i = 0; i < count; ++i) {
    PClassInfo2 info2{};
    PClassInfo info1{};
    std::string category;
    const std::string key = "class " + std::to_string(i) + " ";
    if (factory2 && factory2->getClassInfo2(i, &info2) == kResultOk) {
      category = Text8(info2.category, sizeof(info2.category));
      if (options_.info) {
        PrintLine(key + "cid", CidText(info2.cid));
        PrintLine(key + "category", category);
        PrintLine(key + "name", Text8(info2.name, sizeof(info2.name)));
        PrintLine(key + "cardinality", std::to_string(info2.cardinality));
        PrintLine(key + "flags", std::to_string(info2.classFlags));
        PrintLine(key + "subcategories", Text8(info2.subCategories, sizeof(info2.subCategories)));
        PrintLine(key + "vendor", Text8(info2.vendor, sizeof(info2.vendor)));
        PrintLine(key + "version", Text8(info2.version, sizeof(info2.version)));
        PrintLine(key + "sdk version", Text8(info2.sdkVersion, sizeof(info2.sdkVersion)));
      }
      if (!found && category == Vst::kVstAudioEffectClass) {
        std::memcpy(processorCid_, info2.cid, sizeof(TUID));
        found = true;
      }
    } else if (factory_->getClassInfo(i, &info1) == kResultOk) {
      category = Text8(info1.category, sizeof(info1.category));
      if (options_.info) {
        PrintLine(key + "cid", CidText(info1.cid));
        PrintLine(key + "category", category);
        PrintLine(key + "name", Text8(info1.name, sizeof(info1.name)));
        PrintLine(key + "cardinality", std::to_string(info1.cardinality));
      }
      if (!found && category == Vst::kVstAudioEffectClass) {
        std::memcpy(processorCid_, info1.cid, sizeof(TUID));
        found = true;
      }
    } else {
      return Fail("the factory has no information for class " + std::to_string(i));
    }
    if (options_.info && factory3_) {
      PClassInfoW infoW{};
      if (factory3_->getClassInfoUnicode(i, &infoW) == kResultOk) {
        PrintLine(key + "unicode name", Text16(infoW.name, 64));
        PrintLine(key + "unicode version", Text16(infoW.version, 64));
      }
    }
  }
  if (!found) return Fail("the factory has no class of category \"Audio Module Class\"");
  return true;
}

bool HostSession::QueryCompatibility() {
  const int32 count = factory_->countClasses();
  for (int32 i = 0; i < count; ++i) {
    PClassInfo info{};
    if (factory_->getClassInfo(i, &info) != kResultOk) continue;
    if (Text8(info.category, sizeof(info.category)) != kPluginCompatibilityClass) continue;
    void* object = nullptr;
    const tresult created = factory_->createInstance(info.cid, IPluginCompatibility::iid, &object);
    if (created != kResultOk || object == nullptr)
      return Fail("the compatibility class could not be created: " + ResultText(created));
    auto compatibility = IPtr<IPluginCompatibility>::Adopt(static_cast<IPluginCompatibility*>(object));
    auto* stream = new MemoryStream();
    const tresult written = compatibility->getCompatibilityJSON(stream);
    const std::vector<uint8> bytes = stream->Bytes();
    stream->release();
    if (written != kResultOk) return Fail("getCompatibilityJSON failed: " + ResultText(written));
    PrintLine("compatibility", std::string(bytes.begin(), bytes.end()));
    PrintLine("compatibility length", std::to_string(bytes.size()));
  }
  return true;
}

bool HostSession::CreatePlugin() {
  void* object = nullptr;
  tresult result = factory_->createInstance(processorCid_, Vst::IComponent::iid, &object);
  if (result != kResultOk || object == nullptr)
    return Fail("createInstance of the audio class failed: " + ResultText(result));
  component_ = IPtr<Vst::IComponent>::Adopt(static_cast<Vst::IComponent*>(object));
  result = component_->initialize(context_->AsUnknown());
  if (result != kResultOk) return Fail("IComponent::initialize failed: " + ResultText(result));
  componentInitialized_ = true;

  processor_ = QueryInterface<Vst::IAudioProcessor>(component_.get());
  if (!processor_) return Fail("the component has no IAudioProcessor");

  // A single-component effect is its own controller and is initialised a second time in that role.
  controller_ = QueryInterface<Vst::IEditController>(component_.get());
  if (!controller_) {
    TUID controllerCid{};
    if (component_->getControllerClassId(controllerCid) != kResultOk)
      return Fail("the component has neither IEditController nor a controller class");
    object = nullptr;
    result = factory_->createInstance(controllerCid, Vst::IEditController::iid, &object);
    if (result != kResultOk || object == nullptr)
      return Fail("createInstance of the controller class failed: " + ResultText(result));
    controller_ = IPtr<Vst::IEditController>::Adopt(static_cast<Vst::IEditController*>(object));
    separateController_ = true;
  }
  result = controller_->initialize(context_->AsUnknown());
  if (result != kResultOk) return Fail("IEditController::initialize failed: " + ResultText(result));
  controllerInitialized_ = true;

  handler_.SetProcessor(processor_.get());
  result = controller_->setComponentHandler(&handler_);
  if (result != kResultOk) return Fail("setComponentHandler failed: " + ResultText(result));

  componentConnection_ = QueryInterface<Vst::IConnectionPoint>(component_.get());
  controllerConnection_ = QueryInterface<Vst::IConnectionPoint>(controller_.get());
  if (separateController_ && componentConnection_ && controllerConnection_) {
    componentConnection_->connect(controllerConnection_.get());
    controllerConnection_->connect(componentConnection_.get());
    connected_ = true;
  }
  if (options_.info) PrintLine("controller", separateController_ ? "separate" : "single component");
  return true;
}

bool HostSession::SynchroniseStates() {
  std::vector<uint8> bytes;
  if (!options_.stateIn.empty()) {
    std::string error;
    if (!ReadWholeFile(options_.stateIn, bytes, error)) return Fail(error);
    auto* stream = new MemoryStream(bytes);
    tresult result = component_->setState(stream);
    if (result != kResultOk) {
      stream->release();
      return Fail("IComponent::setState refused '" + options_.stateIn + "': " + ResultText(result));
    }
    stream->seek(0, IBStream::kIBSeekSet, nullptr);
    result = controller_->setComponentState(stream);
    if (result != kResultOk && result != kNotImplemented) {
      stream->release();
      return Fail("IEditController::setComponentState failed: " + ResultText(result));
    }
    if (!separateController_) {
      // A single-component effect's controller state is the same state.
      stream->seek(0, IBStream::kIBSeekSet, nullptr);
      result = controller_->setState(stream);
      if (result != kResultOk && result != kNotImplemented) {
        stream->release();
        return Fail("IEditController::setState refused '" + options_.stateIn + "': " + ResultText(result));
      }
    }
    stream->release();
    return true;
  }
  auto* stream = new MemoryStream();
  tresult result = component_->getState(stream);
  if (result != kResultOk) {
    stream->release();
    return Fail("IComponent::getState failed: " + ResultText(result));
  }
  stream->seek(0, IBStream::kIBSeekSet, nullptr);
  result = controller_->setComponentState(stream);
  stream->release();
  if (result != kResultOk && result != kNotImplemented)
    return Fail("IEditController::setComponentState failed: " + ResultText(result));
  return true;
}

bool HostSession::ReadParameters() {
  const int32 count = controller_->getParameterCount();
  if (count < 0) return Fail("getParameterCount returned " + std::to_string(count));
  if (options_.info) PrintLine("parameters", std::to_string(count));
  for (int32 i = 0; i < count; ++i) {
    Vst::ParameterInfo info{};
    const tresult result = controller_->getParameterInfo(i, info);
    if (result != kResultOk) return Fail("getParameterInfo(" + std::to_string(i) + ") failed: " + ResultText(result));
    Parameter p{info.id,     Text16(info.title, 128), Text16(info.units, 128), info.stepCount,
                info.defaultNormalizedValue, info.unitId,  info.flags};
    if (options_.info) {
      char buffer[512];
      std::snprintf(buffer, sizeof(buffer), "id=%u units=\"%s\" steps=%d default=%.17g unit=%d flags=0x%X",
                    p.id, p.units.c_str(), p.stepCount, p.defaultNormalized, p.unitId,
                    static_cast<unsigned>(p.flags));
      PrintLine("parameter " + p.title, buffer);
    }
    parameters_.push_back(std::move(p));
  }
  if (options_.info) {
    if (auto units = QueryInterface<Vst::IUnitInfo>(controller_.get())) {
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
  for (const Parameter& p : parameters_)
    if (p.title == title) return &p;
  return nullptr;
}

bool HostSession::ResolveSettings() {
  for (const ParameterSetting& setting : options_.settings) {
    const Parameter* p = FindParameter(setting.name);
    if (p == nullptr) return Fail("unknown parameter name \"" + setting.name + "\"");
    double normalized = 0.0;
    double plain = 0.0;
    if (ParseNumber(setting.value, plain)) {
      normalized = controller_->plainParamToNormalized(p->id, plain);
    } else {
      Vst::String128 text{};
      Utf8ToUtf16(setting.value, text, 128);
      // A list parameter takes only its own display texts; anything else would land on some entry.
      if (controller_->getParamValueByString(p->id, text, normalized) != kResultOk ||
          ((p->flags & Vst::ParameterInfo::kIsList) != 0 && ParamText(p->id, normalized) != setting.value))
        return Fail("parameter \"" + setting.name + "\" does not take the value \"" + setting.value + "\"");
    }
    if (!std::isfinite(normalized))
      return Fail("parameter \"" + setting.name + "\" gave no value for \"" + setting.value + "\"");
    normalized = std::clamp(normalized, 0.0, 1.0);
    // As a DAW does: the controller shows the value, the processor receives it in the next block.
    controller_->setParamNormalized(p->id, normalized);
    settings_.push_back({p->id, normalized});
  }
  return true;
}

bool HostSession::ReadBuses(const char* when) {
  for (Vst::BusDirection direction : {Vst::kInput, Vst::kOutput}) {
    std::vector<Bus>& buses = direction == Vst::kInput ? inputBuses_ : outputBuses_;
    buses.clear();
    const int32 count = component_->getBusCount(Vst::kAudio, direction);
    if (count < 0 || count > 16) return Fail("getBusCount returned " + std::to_string(count));
    for (int32 i = 0; i < count; ++i) {
      Vst::BusInfo info{};
      const tresult result = component_->getBusInfo(Vst::kAudio, direction, i, info);
      if (result != kResultOk) return Fail("getBusInfo failed: " + ResultText(result));
      if (info.channelCount < 0 || info.channelCount > kMaxBusChannels)
        return Fail("bus " + std::to_string(i) + " has " + std::to_string(info.channelCount) + " channels");
      buses.push_back({Text16(info.name, 128), info.channelCount, info.busType, info.flags});
      if (options_.info) {
        const std::string key = std::string("bus ") + (direction == Vst::kInput ? "input " : "output ") +
                                std::to_string(i) + (std::string(when).empty() ? "" : std::string(" ") + when);
        PrintLine(key, buses.back().name + " channels=" + std::to_string(info.channelCount) +
                           (info.busType == Vst::kMain ? " main" : " aux") + " flags=" + Hex(info.flags));
      }
    }
  }
  return true;
}

bool HostSession::SetUpProcessing() {
  const int32 size = options_.float32 ? Vst::kSample32 : Vst::kSample64;
  if (processor_->canProcessSampleSize(Vst::kSample32) != kResultOk)
    return Fail("the plug-in cannot process 32-bit samples");
  if (size == Vst::kSample64 && processor_->canProcessSampleSize(Vst::kSample64) != kResultOk)
    return Fail("the plug-in cannot process 64-bit samples; use --float32");
  Vst::ProcessSetup setup{};
  setup.processMode = Vst::kRealtime;
  setup.symbolicSampleSize = size;
  setup.maxSamplesPerBlock = options_.blockSize;
  setup.sampleRate = sampleRate_;
  const tresult result = processor_->setupProcessing(setup);
  if (result != kResultOk) return Fail("setupProcessing failed: " + ResultText(result));
  if (options_.info) PrintLine("sample size", options_.float32 ? "32" : "64");
  return true;
}

bool HostSession::NegotiateBuses() {
  for (size_t i = 0; i < inputBuses_.size(); ++i) component_->activateBus(Vst::kAudio, Vst::kInput, int32(i), 1);
  for (size_t i = 0; i < outputBuses_.size(); ++i) component_->activateBus(Vst::kAudio, Vst::kOutput, int32(i), 1);

  std::vector<int> ins = options_.proposedInputs;
  std::vector<int> outs = options_.proposedOutputs;
  if (!options_.hasProposal) {
    const int channels = haveInput_ ? input_.ChannelCount() : 2;
    ins = {channels};
    outs = {channels};
  }
  std::vector<Vst::SpeakerArrangement> inArr;
  std::vector<Vst::SpeakerArrangement> outArr;
  for (int c : ins) inArr.push_back(ArrangementForChannels(c));
  for (int c : outs) outArr.push_back(ArrangementForChannels(c));
  // Like Ardour, the host goes on whatever the answer: the buses it reads next are what it uses.
  const tresult result =
      processor_->setBusArrangements(inArr.data(), int32(inArr.size()), outArr.data(), int32(outArr.size()));
  if (options_.info) {
    PrintLine("arrangement", result == kResultOk ? "accepted" : "refused");
  }
  if (!ReadBuses("")) return false;
  if (options_.info) {
    for (size_t i = 0; i < inputBuses_.size(); ++i) {
      Vst::SpeakerArrangement arr = 0;
      if (processor_->getBusArrangement(Vst::kInput, int32(i), arr) == kResultOk)
        PrintLine("bus input " + std::to_string(i) + " speakers", Hex(arr));
    }
    for (size_t i = 0; i < outputBuses_.size(); ++i) {
      Vst::SpeakerArrangement arr = 0;
      if (processor_->getBusArrangement(Vst::kOutput, int32(i), arr) == kResultOk)
        PrintLine("bus output " + std::to_string(i) + " speakers", Hex(arr));
    }
  }
  return true;
}

bool HostSession::Activate() {
  tresult result = component_->setActive(1);
  if (result != kResultOk) return Fail("setActive(true) failed: " + ResultText(result));
  active_ = true;
  result = processor_->setProcessing(1);
  if (result != kResultOk && result != kNotImplemented)
    return Fail("setProcessing(true) failed: " + ResultText(result));
  processing_ = true;
  handler_.SetLatency(processor_->getLatencySamples());
  // One pass of the host's main loop before playback starts.
  if (options_.offerRunLoop) runLoop_.FireAllOnce();
  return true;
}

void HostSession::IdleBetweenBlocks(double milliseconds) {
  if (options_.offerRunLoop) runLoop_.AdvanceAndFire(milliseconds);
}

bool HostSession::ProcessPass(const AudioData& input, AudioData* output, std::vector<QueuedChange> firstBlock) {
  const int block = options_.blockSize;
  const bool float32 = options_.float32;
  const int fileChannels = input.ChannelCount();
  const long long frames = input.FrameCount();
  const long long latency = options_.compensateLatency ? handler_.Latency() : 0;
  const long long total = frames + latency;

  // One buffer per bus channel; file channels go to the first channels across the buses, in order.
  int inChannels = 0;
  int outChannels = 0;
  for (const Bus& b : inputBuses_) inChannels += b.channels;
  for (const Bus& b : outputBuses_) outChannels += b.channels;
  std::vector<std::vector<float>> in32(float32 ? inChannels : 0, std::vector<float>(block));
  std::vector<std::vector<float>> out32(float32 ? outChannels : 0, std::vector<float>(block));
  std::vector<std::vector<double>> in64(float32 ? 0 : inChannels, std::vector<double>(block));
  std::vector<std::vector<double>> out64(float32 ? 0 : outChannels, std::vector<double>(block));
  std::vector<void*> inPointers;
  std::vector<void*> outPointers;
  for (int c = 0; c < inChannels; ++c) inPointers.push_back(float32 ? (void*)in32[c].data() : (void*)in64[c].data());
  for (int c = 0; c < outChannels; ++c)
    outPointers.push_back(float32 ? (void*)out32[c].data() : (void*)out64[c].data());
  std::vector<Vst::AudioBusBuffers> inBuses(inputBuses_.size());
  std::vector<Vst::AudioBusBuffers> outBuses(outputBuses_.size());
  auto attach = [](std::vector<Vst::AudioBusBuffers>& buses, const std::vector<Bus>& info,
                   std::vector<void*>& pointers) {
    int first = 0;
    for (size_t b = 0; b < buses.size(); ++b) {
      buses[b].numChannels = info[b].channels;
      buses[b].silenceFlags = 0;
      buses[b].channelBuffers64 = info[b].channels > 0 ? reinterpret_cast<Vst::Sample64**>(&pointers[first]) : nullptr;
      first += info[b].channels;
    }
  };
  attach(inBuses, inputBuses_, inPointers);
  attach(outBuses, outputBuses_, outPointers);

  if (output != nullptr) {
    output->sampleRate = input.sampleRate;
    output->channels.assign(fileChannels, std::vector<double>(static_cast<size_t>(frames), 0.0));
  }

  Vst::ProcessContext context{};
  Vst::ProcessData data{};
  data.processMode = Vst::kRealtime;
  data.symbolicSampleSize = float32 ? Vst::kSample32 : Vst::kSample64;
  data.numInputs = int32(inBuses.size());
  data.numOutputs = int32(outBuses.size());
  data.inputs = inBuses.empty() ? nullptr : inBuses.data();
  data.outputs = outBuses.empty() ? nullptr : outBuses.data();
  data.inputParameterChanges = &changes_;
  data.outputParameterChanges = nullptr;
  data.processContext = options_.transport == Transport::kNone ? nullptr : &context;

  for (long long start = 0; start < total; start += block) {
    const int count = static_cast<int>(std::min<long long>(block, total - start));
    for (int c = 0; c < inChannels; ++c) {
      for (int f = 0; f < count; ++f) {
        const long long frame = start + f;
        const double sample = (c < fileChannels && frame < frames) ? input.channels[c][frame] : 0.0;
        if (float32) in32[c][f] = static_cast<float>(sample);
        else in64[c][f] = sample;
      }
    }
    for (int c = 0; c < outChannels; ++c) {
      if (float32) std::fill(out32[c].begin(), out32[c].end(), 0.0f);
      else std::fill(out64[c].begin(), out64[c].end(), 0.0);
    }
    changes_.Clear();
    for (const QueuedChange& change : firstBlock) changes_.Add(change.id, 0, change.value);
    firstBlock.clear();
    for (const ParameterEdit& edit : handler_.TakeUnforwardedEdits()) changes_.Add(edit.id, 0, edit.value);

    if (options_.transport != Transport::kNone) {
      const bool playing = options_.transport == Transport::kPlaying;
      context = {};
      context.state = Vst::ProcessContext::kTempoValid | Vst::ProcessContext::kTimeSigValid |
                      Vst::ProcessContext::kProjectTimeMusicValid | Vst::ProcessContext::kContTimeValid |
                      (playing ? Vst::ProcessContext::kPlaying : 0u);
      context.sampleRate = input.sampleRate;
      context.projectTimeSamples = transportPosition_;
      context.continousTimeSamples = continuousPosition_;
      context.projectTimeMusic = double(transportPosition_) / input.sampleRate * kTransportTempo / 60.0;
      context.tempo = kTransportTempo;
      context.timeSigNumerator = 4;
      context.timeSigDenominator = 4;
    }
    data.numSamples = count;
    const tresult result = processor_->process(data);
    changes_.Clear();
    if (result != kResultOk) return Fail("process failed: " + ResultText(result));
    if (options_.transport == Transport::kPlaying) transportPosition_ += count;
    continuousPosition_ += count;

    if (output != nullptr) {
      for (int c = 0; c < fileChannels && c < outChannels; ++c) {
        for (int f = 0; f < count; ++f) {
          const long long frame = start + f - latency;
          if (frame < 0 || frame >= frames) continue;
          output->channels[c][frame] = float32 ? double(out32[c][f]) : out64[c][f];
        }
      }
    }
    IdleBetweenBlocks(1000.0 * count / input.sampleRate);
  }
  return true;
}

bool HostSession::ProcessFlush(const std::vector<QueuedChange>& changes) {
  changes_.Clear();
  for (const QueuedChange& change : changes) changes_.Add(change.id, 0, change.value);
  for (const ParameterEdit& edit : handler_.TakeUnforwardedEdits()) changes_.Add(edit.id, 0, edit.value);
  // A parameter flush: no samples, the buses' buffers still attached.
  AudioData silence;
  silence.sampleRate = sampleRate_;
  std::vector<Vst::AudioBusBuffers> inBuses(inputBuses_.size());
  std::vector<Vst::AudioBusBuffers> outBuses(outputBuses_.size());
  std::vector<std::vector<double>> buffers(2 * kMaxBusChannels, std::vector<double>(1, 0.0));
  std::vector<void*> pointers;
  for (auto& b : buffers) pointers.push_back(b.data());
  int next = 0;
  for (size_t b = 0; b < inBuses.size(); ++b) {
    inBuses[b].numChannels = inputBuses_[b].channels;
    inBuses[b].channelBuffers64 = reinterpret_cast<Vst::Sample64**>(&pointers[next]);
    next += inputBuses_[b].channels;
  }
  for (size_t b = 0; b < outBuses.size(); ++b) {
    outBuses[b].numChannels = outputBuses_[b].channels;
    outBuses[b].channelBuffers64 = reinterpret_cast<Vst::Sample64**>(&pointers[next]);
    next += outputBuses_[b].channels;
  }
  Vst::ProcessData data{};
  data.processMode = Vst::kRealtime;
  data.symbolicSampleSize = options_.float32 ? Vst::kSample32 : Vst::kSample64;
  data.numSamples = 0;
  data.numInputs = int32(inBuses.size());
  data.numOutputs = int32(outBuses.size());
  data.inputs = inBuses.empty() ? nullptr : inBuses.data();
  data.outputs = outBuses.empty() ? nullptr : outBuses.data();
  data.inputParameterChanges = &changes_;
  const tresult result = processor_->process(data);
  changes_.Clear();
  if (result != kResultOk) return Fail("process (parameter flush) failed: " + ResultText(result));
  return true;
}

bool HostSession::RunMatch() {
  const Parameter* press = FindParameter("Gain Match");
  const Parameter* gain = FindParameter("Match Gain");
  if (press == nullptr || gain == nullptr)
    return Fail("--match needs the parameters \"Gain Match\" and \"Match Gain\"");
  const size_t editsBefore = handler_.EditCount();
  // Press and release the button within one queue: 0 -> 1 -> 0.
  const double down = controller_->plainParamToNormalized(press->id, 1.0);
  const double up = controller_->plainParamToNormalized(press->id, 0.0);
  changes_.Clear();
  if (!ProcessFlush({{press->id, down}, {press->id, up}})) return false;

  bool reported = false;
  if (options_.offerRunLoop) {
    for (int tick = 0; tick < kMatchTicks && !reported; ++tick) {
      runLoop_.AdvanceAndFire(20.0);
      reported = handler_.HasEditSince(gain->id, editsBefore);
    }
  } else {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kMatchWaitMilliseconds);
    while (!reported && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      reported = handler_.HasEditSince(gain->id, editsBefore);
    }
  }
  if (!reported) {
    std::fprintf(stderr,
                 "plugin-host: the plug-in reported no \"Match Gain\" (nothing measured above its gate?); "
                 "rendering with the gain unchanged\n");
    return true;
  }
  double value = 0.0;
  for (const ParameterEdit& edit : handler_.Edits())
    if (edit.id == gain->id) value = edit.value;
  if (!options_.info) PrintLine("reported Match Gain", FormatReal(controller_->normalizedParamToPlain(gain->id, value)));
  return true;
}

void HostSession::Settle() {
  // Give pending reports (latency, parameter edits) the idle time a host's main loop would.
  if (options_.offerRunLoop) {
    const int ticks = std::max(1, options_.settleMilliseconds / 20);
    for (int i = 0; i < ticks; ++i) runLoop_.AdvanceAndFire(20.0);
  } else if (options_.settleMilliseconds > 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(options_.settleMilliseconds));
  }
}

bool HostSession::WriteState() {
  auto* stream = new MemoryStream();
  tresult result = component_->getState(stream);
  const std::vector<uint8> bytes = stream->Bytes();
  stream->release();
  if (result != kResultOk) return Fail("IComponent::getState failed: " + ResultText(result));
  if (!separateController_) {
    // Hosts save both roles; for a single component the controller's state is not stored apart.
    auto* scratch = new MemoryStream();
    controller_->getState(scratch);
    scratch->release();
  }
  std::ofstream file(options_.stateOut, std::ios::binary | std::ios::trunc);
  if (!file) return Fail("cannot write state file '" + options_.stateOut + "'");
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!file) return Fail("cannot write state file '" + options_.stateOut + "'");
  return true;
}

std::string HostSession::ParamText(Vst::ParamID id, double normalized) {
  Vst::String128 text{};
  if (controller_->getParamStringByValue(id, normalized, text) != kResultOk) return "?";
  return Text16(text, 128);
}

void HostSession::PrintFinalInfo() {
  if (!options_.info) {
    return;
  }
  PrintLine("latency", std::to_string(handler_.Latency()));
  // What the plug-in answers when the host asks once more at the end, restart request or not.
  PrintLine("latency asked again", std::to_string(processor_->getLatencySamples()));
  std::string restarts;
  for (int32 flags : handler_.Restarts()) restarts += (restarts.empty() ? "" : " ") + Hex(uint32(flags));
  PrintLine("restarts", restarts.empty() ? "none" : restarts);
  PrintLine("run loop timers", std::to_string(runLoop_.TimerCount()));
  PrintLine("run loop timer calls", std::to_string(runLoop_.TimerCalls()));
  auto reduction = QueryInterface<Presonus::IGainReductionInfo>(controller_.get());
  if (!reduction) reduction = QueryInterface<Presonus::IGainReductionInfo>(component_.get());
  PrintLine("gain reduction", reduction ? FormatReal(reduction->getGainReductionValueInDb()) : "unsupported");
  for (const Parameter& p : parameters_) PrintLine("param " + p.title, ParamText(p.id, controller_->getParamNormalized(p.id)));
  // The last value the plug-in reported for each parameter, in the order of first report.
  std::vector<ParameterEdit> last;
  for (const ParameterEdit& edit : handler_.Edits()) {
    auto it = std::find_if(last.begin(), last.end(), [&](const ParameterEdit& e) { return e.id == edit.id; });
    if (it == last.end()) last.push_back(edit);
    else it->value = edit.value;
  }
  for (const ParameterEdit& edit : last) {
    std::string name = "#" + std::to_string(edit.id);
    for (const Parameter& p : parameters_)
      if (p.id == edit.id) name = p.title;
    PrintLine("reported " + name, FormatReal(controller_->normalizedParamToPlain(edit.id, edit.value)));
  }
}

void HostSession::TearDown() {
  if (processing_ && processor_) processor_->setProcessing(0);
  processing_ = false;
  if (active_ && component_) component_->setActive(0);
  active_ = false;
  if (connected_) {
    componentConnection_->disconnect(controllerConnection_.get());
    controllerConnection_->disconnect(componentConnection_.get());
    connected_ = false;
  }
  componentConnection_.Reset();
  controllerConnection_.Reset();
  if (controller_) controller_->setComponentHandler(nullptr);
  // Controller role first, then the component, as Ardour terminates them.
  if (controllerInitialized_ && controller_) controller_->terminate();
  controllerInitialized_ = false;
  if (componentInitialized_ && component_) component_->terminate();
  componentInitialized_ = false;
  handler_.SetProcessor(nullptr);
  processor_.Reset();
  controller_.Reset();
  component_.Reset();
  if (runLoop_.TimerCount() > 0 || runLoop_.EventHandlerCount() > 0) {
    std::fprintf(stderr, "plugin-host: warning: the plug-in left %d timer(s) and %d event handler(s) registered\n",
                 runLoop_.TimerCount(), runLoop_.EventHandlerCount());
    runLoop_.Clear();
  }
  factory3_.Reset();
  factory_.Reset();
  module_.Unload();
}

}  // namespace plugin_host
