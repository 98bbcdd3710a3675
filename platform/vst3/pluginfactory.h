// The module's class factory: class records, their create functions, and
// instance creation by class ID.
#pragma once

#include <vector>

#include "platform/vst3/fobject.h"
#include "platform/vst3/ipluginbase.h"

namespace Steinberg {

class PluginFactory : public FObject, public IPluginFactory3 {
 public:
  // Returns a new object with one reference (the caller's), or null.
  using CreateFunction = FUnknown* (*)(void* context);

  explicit PluginFactory(const PFactoryInfo& info);
  ~PluginFactory() override;

  bool RegisterClass(const PClassInfo2& info, CreateFunction create, void* context = nullptr);
  int32 ClassCount() const { return static_cast<int32>(classes_.size()); }

  // Called from the destructor: lets the module forget its process-wide pointer
  // so that the next request builds a new factory.
  using DestroyHook = void (*)(PluginFactory* dying);
  void SetDestroyHook(DestroyHook hook) { destroyHook_ = hook; }

  tresult queryInterface(const TUID iid, void** obj) override;
  Q3_REFCOUNT_METHODS

  tresult getFactoryInfo(PFactoryInfo* info) override;
  int32 countClasses() override;
  tresult getClassInfo(int32 index, PClassInfo* info) override;
  tresult createInstance(FIDString cid, FIDString iid, void** obj) override;
  tresult getClassInfo2(int32 index, PClassInfo2* info) override;
  tresult getClassInfoUnicode(int32 index, PClassInfoW* info) override;
  tresult setHostContext(FUnknown* context) override;

 private:
  struct ClassEntry {
    PClassInfo2 info;
    CreateFunction create;
    void* context;
  };

  PFactoryInfo info_;
  std::vector<ClassEntry> classes_;
  FUnknown* hostContext_ = nullptr;
  DestroyHook destroyHook_ = nullptr;
};

}  // namespace Steinberg
