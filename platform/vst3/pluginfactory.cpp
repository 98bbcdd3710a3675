/*
 * Publishes the module's plug-in classes to the host and creates instances of them. RegisterClass
 * appends records to classes_, and their order there is the index the getClassInfo methods take,
 * while createInstance searches the same list by class ID. The factory also holds one counted
 * reference to the host's context until it is replaced or the factory dies.
 */
#include "platform/vst3/pluginfactory.h"

#include <cstring>

#include "platform/vst3/guarded.h"
#include "platform/vst3/strings.h"

namespace Steinberg {
namespace {

// The 8-bit fields are fixed buffers that may lack a terminator when a caller
// filled them to the brim.
std::string_view FieldText(const char8* field, size_t capacity) {
  return std::string_view(field, strnlen(field, capacity));
}

}  // namespace

PluginFactory::PluginFactory(const PFactoryInfo& info) : info_(info) {}

PluginFactory::~PluginFactory() {
  if (hostContext_) hostContext_->release();
  // The hook runs while the members still exist, but the host context has already been released,
  // so it must not use that.
  if (destroyHook_) destroyHook_(this);
}

bool PluginFactory::RegisterClass(const PClassInfo2& info, CreateFunction create, void* context) {
  // createInstance calls the stored pointer without a test, so null must be stopped here.
  if (!create) return false;
  return GuardedOr(false, [&] {
    // Duplicate class IDs are not rejected; createInstance uses the first match, so the earlier
    // registration wins.
    classes_.push_back({info, create, context});
    return true;
  });
}

tresult PluginFactory::queryInterface(const TUID iid, void** obj) {
  if (!obj) return kInvalidArgument;
  if (IIDEqual(iid, FUnknown::iid) || IIDEqual(iid, IPluginFactory::iid) ||
      IIDEqual(iid, IPluginFactory2::iid) || IIDEqual(iid, IPluginFactory3::iid)) {
    // All four IDs get the same pointer. The cast picks the IPluginFactory3 base, because a void
    // pointer made from the whole object need not point at that interface.
    addRef();
    *obj = static_cast<IPluginFactory3*>(this);
    return kResultOk;
  }
  *obj = nullptr;
  return kNoInterface;
}

tresult PluginFactory::getFactoryInfo(PFactoryInfo* info) {
  if (!info) return kInvalidArgument;
  *info = info_;
  return kResultOk;
}

int32 PluginFactory::countClasses() { return ClassCount(); }

tresult PluginFactory::getClassInfo(int32 index, PClassInfo* info) {
  if (!info) return kInvalidArgument;
  // The check comes before the cast to size_t, which would turn -1 into a huge index.
  if (index < 0 || index >= ClassCount()) return kInvalidArgument;
  const PClassInfo2& source = classes_[static_cast<size_t>(index)].info;
  std::memcpy(info->cid, source.cid, sizeof(TUID));
  info->cardinality = source.cardinality;
  // The whole fixed buffer is copied, so a field filled to the brim arrives without a terminator,
  // just as it was registered.
  std::memcpy(info->category, source.category, sizeof(info->category));
  std::memcpy(info->name, source.name, sizeof(info->name));
  return kResultOk;
}

tresult PluginFactory::getClassInfo2(int32 index, PClassInfo2* info) {
  if (!info) return kInvalidArgument;
  if (index < 0 || index >= ClassCount()) return kInvalidArgument;
  *info = classes_[static_cast<size_t>(index)].info;
  return kResultOk;
}

tresult PluginFactory::getClassInfoUnicode(int32 index, PClassInfoW* info) {
  if (!info) return kInvalidArgument;
  if (index < 0 || index >= ClassCount()) return kInvalidArgument;
  const PClassInfo2& source = classes_[static_cast<size_t>(index)].info;
  // Only name, vendor, version and sdkVersion become UTF-16; category and subCategories stay 8-bit
  // and are copied as they are.
  return Guarded([&] {
    std::memset(info, 0, sizeof(*info));
    std::memcpy(info->cid, source.cid, sizeof(TUID));
    info->cardinality = source.cardinality;
    std::memcpy(info->category, source.category, sizeof(info->category));
    Utf8ToUtf16(FieldText(source.name, sizeof(source.name)), info->name);
    info->classFlags = source.classFlags;
    std::memcpy(info->subCategories, source.subCategories, sizeof(info->subCategories));
    Utf8ToUtf16(FieldText(source.vendor, sizeof(source.vendor)), info->vendor);
    Utf8ToUtf16(FieldText(source.version, sizeof(source.version)), info->version);
    Utf8ToUtf16(FieldText(source.sdkVersion, sizeof(source.sdkVersion)), info->sdkVersion);
    return kResultOk;
  });
}

tresult PluginFactory::createInstance(FIDString cid, FIDString iid, void** obj) {
  if (!obj) return kInvalidArgument;
  *obj = nullptr;
  if (!cid || !iid) return kInvalidArgument;
  for (const ClassEntry& entry : classes_) {
    // Class IDs are raw bytes that may contain zeros, so a string comparison could stop early.
    if (std::memcmp(entry.info.cid, cid, sizeof(TUID)) != 0) continue;
    // The plug-in's constructor allocates; its failure reaches the host as a result.
    FUnknown* instance = nullptr;
    const tresult created = Guarded([&] {
      instance = entry.create(entry.context);
      // A create function that returns null is reported as kOutOfMemory, the same as a failed
      // allocation.
      return instance ? kResultOk : kOutOfMemory;
    });
    if (created != kResultOk) return created;
    // The host gets the interface it asked for; the creation reference goes.
    const tresult result = instance->queryInterface(iid, obj);
    // The object starts with one reference and a successful query adds the host's, so this release
    // leaves just that one. After a failed query it drops the last reference and the object goes
    // away.
    instance->release();
    if (result != kResultOk) *obj = nullptr;
    // Whatever error the query gave, the host sees kNoInterface.
    return result == kResultOk ? kResultOk : kNoInterface;
  }
  return kNoInterface;
}

tresult PluginFactory::setHostContext(FUnknown* context) {
  // Taking the new reference before dropping the old one matters when the host passes the same
  // context again: releasing first could destroy it. Null simply clears the stored context.
  if (context) context->addRef();
  if (hostContext_) hostContext_->release();
  hostContext_ = context;
  return kResultOk;
}

}  // namespace Steinberg
