// Plug-in base and factory interfaces, and the structures the factory fills in.
#pragma once

#include "platform/vst3/funknown.h"

namespace Steinberg {

// initialize and terminate bracket the object's working life. The context is the host's object, to
// be queried for interfaces such as IHostApplication.
class IPluginBase : public FUnknown {
 public:
  virtual tresult initialize(FUnknown* context) = 0;
  virtual tresult terminate() = 0;
  Q3_DECLARE_IID(0x22888DDB, 0x156E45AE, 0x8358B348, 0x08190625);
};

// The host allocates this and the factory fills it in, so sizes and order are fixed by the binary
// interface. The texts are stored inline, not as pointers.
struct PFactoryInfo {
  // Flags combine by OR. Bit 2 has no name here, and the later values must keep their positions.
  enum FactoryFlags : int32 {
    kNoFlags = 0,
    kClassesDiscardable = 1 << 0,
    kLicenseCheck = 1 << 1,
    kComponentNonDiscardable = 1 << 3,
    kUnicode = 1 << 4
  };
  enum { kURLSize = 256, kEmailSize = 128, kNameSize = 64 };

  char8 vendor[kNameSize];
  char8 url[kURLSize];
  char8 email[kEmailSize];
  int32 flags;
};
static_assert(sizeof(PFactoryInfo) == 452 && alignof(PFactoryInfo) == 4);
// 64 + 256 + 128 bytes of text put flags at 448 with no padding.
static_assert(offsetof(PFactoryInfo, flags) == 448);

// The smallest description of a class. The two longer structures below begin with the same cid,
// cardinality and category.
struct PClassInfo {
  // The largest int32, standing for no limit on the number of instances.
  enum ClassCardinality : int32 { kManyInstances = 0x7FFFFFFF };
  enum { kCategorySize = 32, kNameSize = 64 };

  TUID cid;
  int32 cardinality;
  char8 category[kCategorySize];
  char8 name[kNameSize];
};
static_assert(sizeof(PClassInfo) == 116 && alignof(PClassInfo) == 4);
static_assert(offsetof(PClassInfo, cardinality) == 16 && offsetof(PClassInfo, category) == 20 &&
              offsetof(PClassInfo, name) == 52);

// Repeats PClassInfo's fields at the same offsets, then adds to them from byte 116 on.
struct PClassInfo2 {
  enum { kVendorSize = 64, kVersionSize = 64, kSubCategoriesSize = 128 };

  TUID cid;
  int32 cardinality;
  char8 category[PClassInfo::kCategorySize];
  char8 name[PClassInfo::kNameSize];
  uint32 classFlags;
  char8 subCategories[kSubCategoriesSize];
  char8 vendor[kVendorSize];
  char8 version[kVersionSize];
  char8 sdkVersion[kVersionSize];
};
static_assert(sizeof(PClassInfo2) == 440 && alignof(PClassInfo2) == 4);
static_assert(offsetof(PClassInfo2, classFlags) == 116 &&
              offsetof(PClassInfo2, subCategories) == 120 && offsetof(PClassInfo2, vendor) == 248 &&
              offsetof(PClassInfo2, version) == 312 && offsetof(PClassInfo2, sdkVersion) == 376);

// The wide variant: name, vendor and both versions are UTF-16, while category and subCategories
// stay 8-bit. Array sizes count char16 units, so the 64 units of name take 128 bytes.
struct PClassInfoW {
  TUID cid;
  int32 cardinality;
  char8 category[PClassInfo::kCategorySize];
  char16 name[PClassInfo::kNameSize];
  uint32 classFlags;
  char8 subCategories[PClassInfo2::kSubCategoriesSize];
  char16 vendor[PClassInfo2::kVendorSize];
  char16 version[PClassInfo2::kVersionSize];
  char16 sdkVersion[PClassInfo2::kVersionSize];
};
static_assert(sizeof(PClassInfoW) == 696 && alignof(PClassInfoW) == 4);
// The wider name moves classFlags from 116 to 180, so this structure can't be read as a
// PClassInfo2.
static_assert(offsetof(PClassInfoW, name) == 52 && offsetof(PClassInfoW, classFlags) == 180 &&
              offsetof(PClassInfoW, subCategories) == 184 && offsetof(PClassInfoW, vendor) == 312 &&
              offsetof(PClassInfoW, version) == 440 && offsetof(PClassInfoW, sdkVersion) == 568);

class IPluginFactory : public FUnknown {
 public:
  virtual tresult getFactoryInfo(PFactoryInfo* info) = 0;
  virtual int32 countClasses() = 0;
  // index runs from 0 to countClasses() - 1.
  virtual tresult getClassInfo(int32 index, PClassInfo* info) = 0;
  // cid and iid both point to 16-byte IDs.
  virtual tresult createInstance(FIDString cid, FIDString iid, void** obj) = 0;
  Q3_DECLARE_IID(0x7A4D811C, 0x52114A1F, 0xAED9D2EE, 0x0B43BF9F);
};

// Each newer factory derives from the one before and adds its methods at the end of the vtable, so
// a host that knows only the older interface finds its slots unchanged. Inserting or reordering a
// method would break that.
class IPluginFactory2 : public IPluginFactory {
 public:
  virtual tresult getClassInfo2(int32 index, PClassInfo2* info) = 0;
  Q3_DECLARE_IID(0x0007B650, 0xF24B4C0B, 0xA464EDB9, 0xF00B2ABB);
};

class IPluginFactory3 : public IPluginFactory2 {
 public:
  virtual tresult getClassInfoUnicode(int32 index, PClassInfoW* info) = 0;
  // Hands the host's context to the factory itself, apart from the one each object gets in
  // initialize.
  virtual tresult setHostContext(FUnknown* context) = 0;
  Q3_DECLARE_IID(0x4555A2AB, 0xC1234E57, 0x9B122910, 0x36878931);
};

// The function type of the module's GetPluginFactory export.
using GetFactoryProc = IPluginFactory* (*)();

}  // namespace Steinberg
