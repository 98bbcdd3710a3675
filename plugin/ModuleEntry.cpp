#include "plugin/ModuleEntry.h"

#include <curl/curl.h>
#include <dlfcn.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/vst3/guarded.h"
#include "platform/vst3/iplugincompatibility.h"
#include "platform/vst3/ivstaudioprocessor.h"
#include "platform/vst3/pluginfactory.h"
#include "platform/vst3/strings.h"
#include "plugin/Quelvarin3Identity.h"
#include "update/BackgroundCheck.h"
#include "update/UpdateCheck.h"

using namespace Steinberg;

namespace {

constexpr const char* kSdkVersion = "VST 3.7.11";
constexpr const char* kSubCategories = "Fx|Mastering";

constexpr FUID kProcessorClassId =
    FUID::FromWords(kProcessorClassWords[0], kProcessorClassWords[1], kMakerCode, kUniqueIdCode);
constexpr FUID kCompatibilityClassId = FUID::FromWords(
    kCompatibilityClassWords[0], kCompatibilityClassWords[1], kMakerCode, kUniqueIdCode);

PClassInfo2 MakeClassInfo(const FUID& cid, const char* category) {
  PClassInfo2 info{};
  cid.CopyTo(info.cid);
  info.cardinality = PClassInfo::kManyInstances;
  CopyString8(category, info.category);
  CopyString8(kProductName, info.name);
  info.classFlags = Vst::kSimpleModeSupported;
  CopyString8(kSubCategories, info.subCategories);
  CopyString8(kProductVersion, info.version);
  CopyString8(kSdkVersion, info.sdkVersion);
  return info;
}

// The compatibility class: answers only IPluginCompatibility (and FUnknown).
class IPlugVST3_Compatibility : public FObject, public IPluginCompatibility {
 public:
  tresult queryInterface(const TUID iid, void** obj) override {
    return QuerySingleInterface<IPluginCompatibility>(this, iid, obj);
  }
  Q3_REFCOUNT_METHODS
  tresult getCompatibilityJSON(IBStream* stream) override { return WriteCompatibilityJSON(stream); }
};

// The process-wide factory. It lives until the host's last release; the
// destroy hook forgets it then, so a later GetPluginFactory builds a new one
// instead of handing out a destroyed object.
std::mutex gFactoryMutex;
PluginFactory* gFactory = nullptr;

void ForgetFactory(PluginFactory* dying) {
  // GetPluginFactory never releases while it holds the mutex, so this cannot deadlock;
  // between the last release and this point TryAddRef refuses the dying object.
  std::lock_guard<std::mutex> lock(gFactoryMutex);
  if (gFactory == dying) gFactory = nullptr;
}

std::atomic<int> gModuleRefCount{0};

// libcurl stays in the process once the bundle has brought it in, and with it what it loads
// (GnuTLS, Kerberos and more): some of those keep thread-local storage and process-wide state,
// and unloading them with the bundle would tear that storage out from under every host thread
// that touched it. libcrypto and libssl pin themselves the same way. The bundle itself still
// unloads.
void KeepLibcurlLoaded() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&curl_version), &info) == 0 || !info.dli_fname) return;
  if (void* curl = dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE)) dlclose(curl);
}

bool EnterModule() {
  KeepLibcurlLoaded();
  gModuleRefCount.fetch_add(1);
  return true;
}

bool ExitModule() {
  // A count that would go negative means an exit without entry.
  int count = gModuleRefCount.load();
  while (count > 0) {
    if (gModuleRefCount.compare_exchange_weak(count, count - 1)) {
      // The host may unload the module next: no thread of ours may still run its code.
      if (count == 1) StopBackgroundUpdateCheck();
      return true;
    }
  }
  return false;
}

}  // namespace

FUnknown* CreateCompatibilityInstance(void* /*context*/) {
  return static_cast<IPluginCompatibility*>(new IPlugVST3_Compatibility());
}

FUID MakeClassIdFromVst2Id(uint32 vst2UniqueId, const char* pluginName, bool forController) {
  char text[33];
  std::snprintf(text, sizeof(text), "%06X%08X", forController ? 0x565345u : 0x565354u,
                vst2UniqueId);
  // Nine name characters, lower-cased, zero past the end of a shorter name.
  bool ended = pluginName == nullptr;
  for (int i = 0; i < 9; ++i) {
    unsigned char c = 0;
    if (!ended) {
      c = static_cast<unsigned char>(pluginName[i]);
      if (c == 0) ended = true;
      if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c - 'A' + 'a');
    }
    std::snprintf(text + 14 + i * 2, 3, "%02X", c);
  }
  FUID id;
  for (int i = 0; i < 16; ++i) {
    auto digit = [](char h) { return h <= '9' ? h - '0' : (h | 0x20) - 'a' + 10; };
    id.data[i] = static_cast<int8>((digit(text[i * 2]) << 4) | digit(text[i * 2 + 1]));
  }
  return id;
}

FUID GetProcessorClassId() { return kProcessorClassId; }

FUID GetVst2CompatibleClassId() {
  return MakeClassIdFromVst2Id(kUniqueIdCode, kProductName, false);
}

tresult WriteCompatibilityJSON(IBStream* stream) {
  if (!stream) return kInvalidArgument;
  char newId[33];
  char oldId[33];
  GetProcessorClassId().ToString(newId);
  GetVst2CompatibleClassId().ToString(oldId);
  char json[1024];
  const int length = std::snprintf(json, sizeof(json),
                                   "[{\"New\": \"%s\", \"Old\" : [\"%s\", ] , }]", newId, oldId);
  if (length < 0) return kInternalError;
  return stream->write(json, length, nullptr);
}

IPluginFactory* GetPluginFactory() {
  std::lock_guard<std::mutex> lock(gFactoryMutex);
  if (gFactory && gFactory->TryAddRef()) return gFactory;

  PFactoryInfo info{};
  CopyString8(kMakerName, info.vendor);
  CopyString8(kWebSiteBaseUrl, info.url);
  CopyString8(kMakerSupportEmail, info.email);
  info.flags = PFactoryInfo::kUnicode;
  // Without memory the host gets no factory (null, as the loader checks) and may ask again.
  auto* factory = GuardedOr<PluginFactory*>(nullptr, [&] { return new PluginFactory(info); });
  if (!factory) return nullptr;
  if (!factory->RegisterClass(MakeClassInfo(kProcessorClassId, Vst::kVstAudioEffectClass),
                              &CreatePlugInstance) ||
      !factory->RegisterClass(MakeClassInfo(kCompatibilityClassId, kPluginCompatibilityClass),
                              &CreateCompatibilityInstance)) {
    factory->release();  // no destroy hook yet: it would take the mutex held here
    return nullptr;
  }
  factory->SetDestroyHook(&ForgetFactory);
  gFactory = factory;
  return factory;
}

bool ModuleEntry(void*) { return EnterModule(); }
bool ModuleExit() { return ExitModule(); }
bool bundleEntry(void*) { return EnterModule(); }
bool bundleExit() { return ExitModule(); }
