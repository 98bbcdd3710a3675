// The interface IDs and layouts hosts rely on: byte images of IDs, and the
// vtable slots hosts call through.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/vst3/memorystream.h"
#include "platform/vst3/strings.h"
#include "platform/vst3/vst3.h"

using namespace Steinberg;

namespace {

// Pairs the bytes stored for an interface with the same ID as four 32-bit words, the form in which
// interface definitions print it.
struct IidCase {
  const char* name;
  const int8* iid;
  uint32 words[4];
};

// Interface IDs from the public interface definitions.
const IidCase kIidCases[] = {
    {"FUnknown", FUnknown::iid, {0x00000000, 0x00000000, 0xC0000000, 0x00000046}},
    {"IPluginBase", IPluginBase::iid, {0x22888DDB, 0x156E45AE, 0x8358B348, 0x08190625}},
    {"IPluginFactory", IPluginFactory::iid, {0x7A4D811C, 0x52114A1F, 0xAED9D2EE, 0x0B43BF9F}},
    {"IPluginFactory2", IPluginFactory2::iid, {0x0007B650, 0xF24B4C0B, 0xA464EDB9, 0xF00B2ABB}},
    {"IPluginFactory3", IPluginFactory3::iid, {0x4555A2AB, 0xC1234E57, 0x9B122910, 0x36878931}},
    {"IComponent", Vst::IComponent::iid, {0xE831FF31, 0xF2D54301, 0x928EBBEE, 0x25697802}},
    {"IAudioProcessor",
     Vst::IAudioProcessor::iid,
     {0x42043F99, 0xB7DA453C, 0xA569E79D, 0x9AAEC33D}},
    {"IEditController",
     Vst::IEditController::iid,
     {0xDCD7BBE3, 0x7742448D, 0xA874AACC, 0x979C759E}},
    {"IEditController2",
     Vst::IEditController2::iid,
     {0x7F4EFE59, 0xF3204967, 0xAC27A3AE, 0xAFB63038}},
    {"IComponentHandler",
     Vst::IComponentHandler::iid,
     {0x93A0BEA3, 0x0BD045DB, 0x8E890B0C, 0xC1E46AC6}},
    {"IComponentHandler2",
     Vst::IComponentHandler2::iid,
     {0xF040B4B3, 0xA36045EC, 0xABCDC045, 0xB4D5A2CC}},
    {"IConnectionPoint",
     Vst::IConnectionPoint::iid,
     {0x70A4156F, 0x6E6E4026, 0x989148BF, 0xAA60D8D1}},
    {"IMessage", Vst::IMessage::iid, {0x936F033B, 0xC6C047DB, 0xBB0882F8, 0x13C1E613}},
    {"IAttributeList", Vst::IAttributeList::iid, {0x1E5F0AEB, 0xCC7F4533, 0xA2544011, 0x38AD5EE4}},
    {"IBStream", IBStream::iid, {0xC3BF6EA2, 0x30994752, 0x9B6BF990, 0x1EE33E9B}},
    {"ISizeableStream", ISizeableStream::iid, {0x04F9549E, 0xE02F4E6E, 0x87E86A87, 0x47F4E17F}},
    {"IHostApplication",
     Vst::IHostApplication::iid,
     {0x58E595CC, 0xDB2D4969, 0x8B6AAF8C, 0x36A664E5}},
    {"IPlugInterfaceSupport",
     Vst::IPlugInterfaceSupport::iid,
     {0x4FB58B9E, 0x9EAA4E0F, 0xAB361C1C, 0xCCB56FEA}},
    {"IParameterChanges",
     Vst::IParameterChanges::iid,
     {0xA4779663, 0x0BB64A56, 0xB44384A8, 0x466FEB9D}},
    {"IParamValueQueue",
     Vst::IParamValueQueue::iid,
     {0x01263A18, 0xED074F6F, 0x98C9D356, 0x4686F9BA}},
    {"IEventList", Vst::IEventList::iid, {0x3A2C4214, 0x346349FE, 0xB2C4F397, 0xB9695A44}},
    {"IPlugView", IPlugView::iid, {0x5BC32507, 0xD06049EA, 0xA6151B52, 0x2B755B29}},
    {"IPlugFrame", IPlugFrame::iid, {0x367FAF01, 0xAFA94693, 0x8D4DA2A0, 0xED0882A3}},
    {"IRunLoop", Linux::IRunLoop::iid, {0x18C35366, 0x97764F1A, 0x9C5B8385, 0x7A871389}},
    {"IEventHandler", Linux::IEventHandler::iid, {0x561E65C9, 0x13A0496F, 0x813A2C35, 0x654D7983}},
    {"ITimerHandler", Linux::ITimerHandler::iid, {0x10BDD94F, 0x41424774, 0x821FAD8F, 0xECA72CA9}},
    {"IMidiMapping", Vst::IMidiMapping::iid, {0xDF0FF9F7, 0x49B74669, 0xB63AB732, 0x7ADBF5E5}},
    {"IInfoListener",
     Vst::ChannelContext::IInfoListener::iid,
     {0x0F194781, 0x8D984ADA, 0xBBA0C1EF, 0xC011D8D0}},
    {"IUnitInfo", Vst::IUnitInfo::iid, {0x3D4BD6B5, 0x913A4FD2, 0xA886E768, 0xA5EB92C1}},
    {"IPluginCompatibility",
     IPluginCompatibility::iid,
     {0x4AFD4B6A, 0x35D7C240, 0xA5C31414, 0xFB7D15E6}},
    {"IProcessContextRequirements",
     Vst::IProcessContextRequirements::iid,
     {0x2A654303, 0xEF764E3D, 0x95B5FE83, 0x730EF6D0}},
    {"IAudioPresentationLatency",
     Vst::IAudioPresentationLatency::iid,
     {0x309ECE78, 0xEB7D4FAE, 0x8B2225D9, 0x09FD08B6}},
    {"IGainReductionInfo",
     Presonus::IGainReductionInfo::iid,
     {0x8E3C292C, 0x95924F9D, 0xB2590B1E, 0x100E4198}},
};

// Shifts of 24, 16, 8 and 0 take each word apart from the top, independent of the machine's byte
// order: 0x22888DDB becomes 22 88 8D DB. The whole 16 bytes are compared because a single wrong
// one makes a host's query for that interface fail.
TEST(Vst3Abi, InterfaceIdsAreStoredWordByWordMostSignificantByteFirst) {
  for (const auto& c : kIidCases) {
    uint8 expected[16];
    for (int w = 0; w < 4; ++w)
      for (int b = 0; b < 4; ++b)
        expected[w * 4 + b] = static_cast<uint8>(c.words[w] >> (24 - 8 * b));
    EXPECT_EQ(std::memcmp(c.iid, expected, 16), 0) << c.name;
  }
}

// These bytes are spelled out by hand, so a mistake in the shifting loop of the previous test
// cannot hide the same mistake in the stored IDs.
TEST(Vst3Abi, KnownByteImages) {
  const uint8 funknown[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46};
  const uint8 factory[16] = {0x7A, 0x4D, 0x81, 0x1C, 0x52, 0x11, 0x4A, 0x1F,
                             0xAE, 0xD9, 0xD2, 0xEE, 0x0B, 0x43, 0xBF, 0x9F};
  EXPECT_EQ(std::memcmp(FUnknown::iid, funknown, 16), 0);
  EXPECT_EQ(std::memcmp(IPluginFactory::iid, factory, 16), 0);
}

TEST(Vst3Abi, FuidTextIsThirtyTwoUppercaseHexDigitsInMemoryOrder) {
  const FUID id = FUID::FromWords(0x0007B650, 0xF24B4C0B, 0xA464EDB9, 0xF00B2ABB);
  // Room for 32 digits and the terminating null.
  char text[33];
  id.ToString(text);
  // The leading zeros of 0007B650 must survive: each word takes eight digits, or the later ones
  // would shift.
  EXPECT_STREQ(text, "0007B650F24B4C0BA464EDB9F00B2ABB");
  EXPECT_EQ(id.Word(0), 0x0007B650u);
  EXPECT_EQ(id.Word(3), 0xF00B2ABBu);
}

// A host calls process() as slot 9 of IAudioProcessor and setActive() as slot
// 11 of IComponent; reaching the methods through the raw vtable proves the
// declaration order.
struct SlotProbe : Vst::IComponent {
  // Slot number of the last method called; -1 is no slot, so a call that reached nothing shows.
  // The numbers run on through the inherited interfaces: FUnknown takes 0 to 2, IPluginBase 3 and
  // 4, and IComponent's own methods start at 5.
  int called = -1;
  // The comma operator stores the slot number first and then yields the return value; the other
  // overrides work the same way.
  tresult queryInterface(const TUID, void**) override { return called = 0, kResultOk; }
  uint32 addRef() override { return called = 1, 1; }
  uint32 release() override { return called = 2, 1; }
  tresult initialize(FUnknown*) override { return called = 3, kResultOk; }
  tresult terminate() override { return called = 4, kResultOk; }
  tresult getControllerClassId(TUID) override { return called = 5, kResultOk; }
  tresult setIoMode(Vst::IoMode) override { return called = 6, kResultOk; }
  int32 getBusCount(Vst::MediaType, Vst::BusDirection) override { return called = 7, 0; }
  tresult getBusInfo(Vst::MediaType, Vst::BusDirection, int32, Vst::BusInfo&) override {
    return called = 8, kResultOk;
  }
  tresult getRoutingInfo(Vst::RoutingInfo&, Vst::RoutingInfo&) override {
    return called = 9, kResultOk;
  }
  tresult activateBus(Vst::MediaType, Vst::BusDirection, int32, TBool) override {
    return called = 10, kResultOk;
  }
  tresult setActive(TBool) override { return called = 11, kResultOk; }
  tresult setState(IBStream*) override { return called = 12, kResultOk; }
  tresult getState(IBStream*) override { return called = 13, kResultOk; }
};

TEST(Vst3Abi, ComponentSlotsFollowDeclarationOrder) {
  SlotProbe probe;
  Vst::IComponent* component = &probe;
  // With the usual C++ ABIs a polymorphic object begins with the pointer to its vtable, so reading
  // the object as a pointer gives the slot array. A virtual method or destructor inserted into the
  // interfaces would move each slot after it.
  void** vtable = *reinterpret_cast<void***>(component);
  using SetActiveFn = tresult (*)(Vst::IComponent*, TBool);
  using GetStateFn = tresult (*)(Vst::IComponent*, IBStream*);
  // The object is passed explicitly, standing in for the hidden this argument. Slot 11 lies behind
  // all three inherited parts, so a method added or dropped earlier makes another override answer.
  reinterpret_cast<SetActiveFn>(vtable[11])(component, 1);
  EXPECT_EQ(probe.called, 11);
  // The null stream does no harm, since the probe's getState only records its number.
  reinterpret_cast<GetStateFn>(vtable[13])(component, nullptr);
  EXPECT_EQ(probe.called, 13);
}

TEST(Vst3Abi, SpeakerArrangementChannelCountsAndOrder) {
  // An arrangement is a bit mask with one bit per speaker: mono is bit 19 alone, stereo is bits 0
  // and 1.
  EXPECT_EQ(Vst::SpeakerArr::kMono, 0x80000u);
  EXPECT_EQ(Vst::SpeakerArr::kStereo, 0x3u);
  EXPECT_EQ(Vst::SpeakerArr::getChannelCount(Vst::SpeakerArr::k51), 6);
  // Full-sphere ambisonics of order n has (n + 1) squared channels: 25 for order 4 and 64 for
  // order 7, which uses up a 64-bit mask.
  EXPECT_EQ(Vst::SpeakerArr::getChannelCount(Vst::SpeakerArr::kAmbi4thOrderACN), 25);
  EXPECT_EQ(Vst::SpeakerArr::getChannelCount(Vst::SpeakerArr::kAmbi7thOrderACN), 64);
  // A speaker's index is the number of arrangement bits set below its own. In 5.1, left, right,
  // centre and LFE come before left surround, which makes it 4; a speaker the arrangement lacks
  // gives -1.
  EXPECT_EQ(Vst::SpeakerArr::getSpeakerIndex(Vst::SpeakerArr::k51, Vst::kSpeakerLs), 4);
  EXPECT_EQ(Vst::SpeakerArr::getSpeakerIndex(Vst::SpeakerArr::kStereo, Vst::kSpeakerC), -1);
  // Channels 4 and 24 both sit at bit 34 + n: 38 and 58.
  EXPECT_EQ(Vst::SpeakerACN(4), 1ull << 38);
  EXPECT_EQ(Vst::SpeakerACN(24), 1ull << 58);
}

TEST(Vst3Strings, Utf16RoundTripAndTruncation) {
  Vst::String128 text;
  Utf8ToUtf16("Gain \xC3\xA9 \xF0\x9F\x8E\xB5", text);  // é and a character outside the BMP
  // "Gain " fills units 0 to 4, é is unit 5 and the second space unit 6, so the last character
  // starts at 7. U+1F3B5 less 0x10000 is 0xF3B5; its upper ten bits, 0x3C, give 0xD83C and its
  // lower ten, 0x3B5, give 0xDFB5.
  EXPECT_EQ(text[5], u'\u00E9');
  EXPECT_EQ(text[7], 0xD83C);
  EXPECT_EQ(text[8], 0xDFB5);
  EXPECT_EQ(Utf16ToUtf8(text), "Gain \xC3\xA9 \xF0\x9F\x8E\xB5");

  // Four units hold three and the terminator. After "ab" one is left, but the pair needs two, so
  // the character is dropped whole.
  char16 small[4];
  Utf8ToUtf16("ab\xF0\x9F\x8E\xB5", small);  // the surrogate pair does not fit: no half pair
  EXPECT_EQ(Utf16ToUtf8(small), "ab");

  // "a" and the first é take three of the four bytes and the null takes the last.
  char8 narrow[4];
  CopyString8("a\xC3\xA9\xC3\xA9", narrow);  // cut before the second é, never inside it
  EXPECT_STREQ(narrow, "a\xC3\xA9");

  Utf8ToUtf16("\xFF\xC3", small);  // malformed bytes become replacement characters
  EXPECT_EQ(small[0], 0xFFFD);
  // A low surrogate with no high one before it becomes U+FFFD, and conversion goes on with the
  // next unit.
  const char16 lone[] = {0xDC00, u'x', 0};
  EXPECT_EQ(Utf16ToUtf8(lone), "\xEF\xBF\xBDx");
}

TEST(Vst3MemoryStream, ReadsWritesSeeksAndRefusesBadArguments) {
  // Created on the heap because it is reference counted; new starts it with the one reference
  // released at the end.
  auto* stream = new MemoryStream();
  uint8 data[6] = {1, 2, 3, 4, 5, 6};
  int32 count = -1;
  EXPECT_EQ(stream->write(data, 6, &count), kResultOk);
  EXPECT_EQ(count, 6);
  int64 pos = -1;
  // Writing left the position at 6, so without going back the read below would find nothing.
  EXPECT_EQ(stream->seek(2, IBStream::kIBSeekSet, &pos), kResultOk);
  EXPECT_EQ(pos, 2);
  uint8 back[8] = {};
  // From position 2 only four of the six bytes remain, 3 to 6. The result is still kResultOk, so a
  // caller must look at the count to notice a short read.
  EXPECT_EQ(stream->read(back, 8, &count), kResultOk);
  EXPECT_EQ(count, 4);  // a short read at the end, not an overrun
  EXPECT_EQ(back[0], 3);
  EXPECT_EQ(stream->seek(-1, IBStream::kIBSeekSet, nullptr), kInvalidArgument);
  EXPECT_EQ(stream->read(back, -1, &count), kInvalidArgument);

  void* obj = nullptr;
  // A successful query adds a reference, which the caller gives back through the pointer it
  // received; the count goes from 1 to 2 and back.
  EXPECT_EQ(stream->queryInterface(ISizeableStream::iid, &obj), kResultOk);
  EXPECT_EQ(stream->RefCount(), 2u);
  static_cast<ISizeableStream*>(obj)->release();
  // obj still holds the pointer from the query above, so the null checked next proves that a
  // refused query clears it.
  EXPECT_EQ(stream->queryInterface(Vst::IComponent::iid, &obj), kNoInterface);
  EXPECT_EQ(obj, nullptr);
  stream->release();
}

// An object with one interface answers for it and for FUnknown with a new reference, and for
// nothing else.
class OneInterface : public FObject, public Linux::ITimerHandler {
 public:
  tresult queryInterface(const TUID iid, void** obj) override {
    return QuerySingleInterface<Linux::ITimerHandler>(this, iid, obj);
  }
  Q3_REFCOUNT_METHODS
  void onTimer() override {}
};

TEST(QuerySingleInterface, AnswersItsInterfaceAndFUnknownOnly) {
  struct Case {
    const int8* iid;
    tresult result;
  };
  const Case cases[] = {{Linux::ITimerHandler::iid, kResultOk},
                        {FUnknown::iid, kResultOk},
                        {Linux::IEventHandler::iid, kNoInterface},
                        {IBStream::iid, kNoInterface}};
  auto* object = new OneInterface;
  for (const Case& c : cases) {
    // A marker that is neither null nor a real object: the null expected after a refusal must have
    // been written by the query itself.
    void* obj = reinterpret_cast<void*>(1);
    EXPECT_EQ(object->queryInterface(c.iid, &obj), c.result);
    if (c.result == kResultOk) {
      // Both accepted IDs must yield the ITimerHandler part of the object. With two base classes
      // its address can differ from that of the object itself, and the cast makes the adjustment.
      EXPECT_EQ(obj, static_cast<Linux::ITimerHandler*>(object));
      EXPECT_EQ(object->RefCount(), 2u);
      // Returns the count to 1, so each case starts from the same state and the checks hold in any
      // order.
      object->release();
    } else {
      EXPECT_EQ(obj, nullptr);
      EXPECT_EQ(object->RefCount(), 1u);
    }
  }
  // The ID is one the object answers for, so the refusal comes from the null output pointer alone.
  EXPECT_EQ(object->queryInterface(FUnknown::iid, nullptr), kInvalidArgument);
  object->release();
}

}  // namespace
