// The module's factory, its classes and the compatibility class.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/vst3/memorystream.h"
#include "platform/vst3/vst3.h"
#include "plugin/ModuleEntry.h"
#include "tests/platform/test_plug.h"

using namespace Steinberg;

// The bundle's create function, here making the test plug-in.
FUnknown* CreatePlugInstance(void*) { return static_cast<Vst::IAudioProcessor*>(new TestPlug()); }

namespace {

// An ID has 16 bytes, hence 32 hex digits and a terminating zero in the buffer.
std::string Hex(const FUID& id) {
  char text[33];
  id.ToString(text);
  return text;
}

// Layout of the 16 bytes: three prefix bytes, four ID bytes with the highest first, nine name
// bytes. The digits 565354 are "VST" for the processor and 565345 are "VSE" for the controller, so
// the two IDs differ in one byte only.
TEST(MakeClassIdFromVst2Id, ProcessorAndControllerPrefixesAndLowerCasedName) {
  // "VST", 'KM71', then the nine lower-cased name characters "quelvarin".
  EXPECT_EQ(Hex(MakeClassIdFromVst2Id(0x4B4D3731, "Quelvarin3", false)),
            "5653544B4D37317175656C766172696E");
  EXPECT_EQ(Hex(MakeClassIdFromVst2Id(0x4B4D3731, "Quelvarin3", true)),
            "5653454B4D37317175656C766172696E");
  // Case and characters past the ninth do not change the ID.
  EXPECT_EQ(MakeClassIdFromVst2Id(0x4B4D3731, "QUELVARINx", false),
            MakeClassIdFromVst2Id(0x4B4D3731, "quelvarin", false));
  // A short name is padded with zero bytes.
  EXPECT_EQ(Hex(MakeClassIdFromVst2Id(0x01020304, "Ab", false)),
            "56535401020304616200000000000000");
}

TEST(Compatibility, JsonIsTheExactDeclaration) {
  // The stream is reference counted and starts with the reference owned here. Its bytes are copied
  // into the string before release() ends its life.
  auto* stream = new MemoryStream();
  ASSERT_EQ(WriteCompatibilityJSON(stream), kResultOk);
  const std::string json(stream->Bytes().begin(), stream->Bytes().end());
  stream->release();
  const std::string newId = Hex(GetProcessorClassId());
  const std::string oldId = Hex(GetVst2CompatibleClassId());
  // Compared character for character, blanks and commas included, so a tidier layout of the text
  // would fail here.
  EXPECT_EQ(json, "[{\"New\": \"" + newId + "\", \"Old\" : [\"" + oldId + "\", ] , }]");
  // Two IDs of 32 digits plus 32 characters of fixed text.
  EXPECT_EQ(json.size(), 96u);
  EXPECT_EQ(newId.substr(0, 16), "F2AEE70D00DE4F4E");
  EXPECT_EQ(newId.substr(16), "4B4D5A584B4D3731");  // KMZX KM71
  // Seven bytes: the "VST" prefix and the same four-byte plug-in ID that ends the new ID.
  EXPECT_EQ(oldId.substr(0, 14), "5653544B4D3731");
}

TEST(Factory, ListsTwoClassesAudioEffectFirst) {
  IPluginFactory* factory = GetPluginFactory();
  ASSERT_NE(factory, nullptr);
  PFactoryInfo info{};
  ASSERT_EQ(factory->getFactoryInfo(&info), kResultOk);
  EXPECT_STREQ(info.vendor, "Kelmorvast");
  EXPECT_EQ(info.flags, PFactoryInfo::kUnicode);
  ASSERT_EQ(factory->countClasses(), 2);

  auto factory2 = QueryInterface<IPluginFactory2>(factory);
  ASSERT_TRUE(factory2);
  // In index order: class 0 is the audio effect and class 1 the compatibility class. The creation
  // test below relies on the same order.
  const char* categories[] = {"Audio Module Class", "Plugin Compatibility Class"};
  for (int32 i = 0; i < 2; ++i) {
    PClassInfo2 ci{};
    ASSERT_EQ(factory2->getClassInfo2(i, &ci), kResultOk);
    EXPECT_STREQ(ci.category, categories[i]);
    EXPECT_STREQ(ci.name, "Quelvarin3");
    EXPECT_STREQ(ci.version, "3.0.27");
    EXPECT_STREQ(ci.subCategories, "Fx|Mastering");
    EXPECT_STREQ(ci.sdkVersion, "VST 3.7.11");
    EXPECT_STREQ(ci.vendor, "");
    EXPECT_EQ(ci.classFlags, 2u);
    EXPECT_EQ(ci.cardinality, PClassInfo::kManyInstances);
  }
  PClassInfo2 bad{};
  // Index 2 is one past the last class and must be refused.
  EXPECT_NE(factory2->getClassInfo2(2, &bad), kResultOk);

  auto factory3 = QueryInterface<IPluginFactory3>(factory);
  ASSERT_TRUE(factory3);
  PClassInfoW wide{};
  ASSERT_EQ(factory3->getClassInfoUnicode(0, &wide), kResultOk);
  EXPECT_EQ(Utf16ToUtf8(wide.name), "Quelvarin3");
  EXPECT_EQ(Utf16ToUtf8(wide.version), "3.0.27");
  // Gives back the references held by the two queried interfaces before the factory's own
  // reference goes.
  factory2.Reset();
  factory3.Reset();
  factory->release();
}

TEST(Factory, SecondCallSharesAndReleaseThenGetBuildsANewOne) {
  IPluginFactory* first = GetPluginFactory();
  IPluginFactory* second = GetPluginFactory();
  EXPECT_EQ(first, second);
  // Each call to GetPluginFactory adds a reference to the shared object, so each needs its own
  // release().
  EXPECT_EQ(static_cast<PluginFactory*>(first)->RefCount(), 2u);
  second->release();
  first->release();  // the last reference: the factory is gone
  IPluginFactory* again = GetPluginFactory();
  ASSERT_NE(again, nullptr);
  // A live object with a single reference; using it must be safe (ASan catches a stale one).
  EXPECT_EQ(static_cast<PluginFactory*>(again)->RefCount(), 1u);
  EXPECT_EQ(again->countClasses(), 2);
  again->release();
}

TEST(Factory, CreatesBothClassesAndRefusesUnknownIds) {
  IPluginFactory* factory = GetPluginFactory();
  PClassInfo ci{};
  void* obj = nullptr;

  ASSERT_EQ(factory->getClassInfo(0, &ci), kResultOk);
  ASSERT_EQ(factory->createInstance(ci.cid, Vst::IComponent::iid, &obj), kResultOk);
  // The void pointer holds the interface that was asked for, so it is cast to IComponent first.
  // Only from there can the compiler adjust the address to the whole TestPlug.
  auto* component = static_cast<Vst::IComponent*>(obj);
  EXPECT_EQ(static_cast<TestPlug*>(component)->RefCount(), 1u);  // exactly the caller's reference
  component->release();
  // Only zero if no earlier test in the same process left a plug-in unreleased.
  EXPECT_EQ(TestPlug::sLiveInstances.load(), 0);

  ASSERT_EQ(factory->getClassInfo(1, &ci), kResultOk);
  ASSERT_EQ(factory->createInstance(ci.cid, IPluginCompatibility::iid, &obj), kResultOk);
  auto* compat = static_cast<IPluginCompatibility*>(obj);
  // Starts as a non-null value, so the null found afterwards proves that the failed query cleared
  // it.
  void* other = reinterpret_cast<void*>(1);
  EXPECT_EQ(compat->queryInterface(Vst::IComponent::iid, &other), kNoInterface);
  EXPECT_EQ(other, nullptr);
  auto* stream = new MemoryStream();
  EXPECT_EQ(compat->getCompatibilityJSON(stream), kResultOk);
  EXPECT_EQ(stream->Bytes().size(), 96u);
  stream->release();
  compat->release();

  // The compatibility class does not offer a component.
  obj = reinterpret_cast<void*>(1);
  // ci still describes class 1 here. The class is known but the interface is not, and the result
  // is the same kNoInterface that an unknown class ID gives.
  EXPECT_EQ(factory->createInstance(ci.cid, Vst::IComponent::iid, &obj), kNoInterface);
  EXPECT_EQ(obj, nullptr);
  TUID unknown = {1, 2, 3};
  EXPECT_EQ(factory->createInstance(unknown, FUnknown::iid, &obj), kNoInterface);
  // A null class ID is reported as a bad argument, not as an unknown class.
  EXPECT_EQ(factory->createInstance(nullptr, FUnknown::iid, &obj), kInvalidArgument);
  factory->release();
}

// Expects no entry to be outstanding when it starts. Two entries allow two exits, and the third
// exit finds the count at zero.
TEST(ModuleEntry, EntryAndExitAreCounted) {
  EXPECT_TRUE(ModuleEntry(nullptr));
  EXPECT_TRUE(bundleEntry(nullptr));
  EXPECT_TRUE(ModuleExit());
  EXPECT_TRUE(bundleExit());
  EXPECT_FALSE(ModuleExit());  // more exits than entries
}

}  // namespace
