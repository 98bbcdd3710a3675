/*
 * Answers the calls a plug-in makes on its host and keeps a record of them for the session to read
 * later. The run loop stores timers and file descriptors and calls their handlers from whichever
 * thread advances its clock. The component handler appends edits and restart requests to logs
 * under one mutex, and a cursor marks how far the edit log has been handed on to the processor.
 * Parameter changes are gathered in one queue per parameter and deleted together. Each
 * queryInterface that hands out an object counts a reference on it first.
 */
#include "tools/plugin-host/host_objects.h"

#include <poll.h>

#include <algorithm>

namespace plugin_host {

using namespace Steinberg;

namespace {

// Hands out `self` as interface I when iid asks for it (or for FUnknown when `asUnknown`).
template <class I>
bool Answer(I* self, const TUID iid, void** obj, bool asUnknown) {
  if (IIDEqual(iid, I::iid) || (asUnknown && IIDEqual(iid, FUnknown::iid))) {
    // The reference is counted before the pointer leaves, since the caller is expected to release
    // it. Storing an I* rather than the object's own address gives the caller the right base
    // subobject when a class has several interface bases.
    self->addRef();
    *obj = self;
    return true;
  }
  return false;
}

tresult NoInterface(void** obj) {
  // Nulling the result keeps a caller that ignores the return code from using a stale pointer.
  if (obj) *obj = nullptr;
  return kNoInterface;
}

}  // namespace

// ---- RunLoop

tresult RunLoop::queryInterface(const TUID iid, void** obj) {
  if (obj == nullptr) return kInvalidArgument;
  if (Answer<Linux::IRunLoop>(this, iid, obj, true)) return kResultOk;
  return NoInterface(obj);
}

tresult RunLoop::registerEventHandler(Linux::IEventHandler* handler, Linux::FileDescriptor fd) {
  if (handler == nullptr || fd < 0) return kInvalidArgument;
  // The same handler may be stored more than once, for instance with two descriptors; there is no
  // check for duplicates.
  mEventHandlers.push_back({handler, fd});
  return kResultOk;
}

tresult RunLoop::unregisterEventHandler(Linux::IEventHandler* handler) {
  const auto before = mEventHandlers.size();
  // Removes every registration of this handler, whatever its descriptor. The size comparison
  // afterwards tells a real removal from an unknown handler, which gets kInvalidArgument.
  std::erase_if(mEventHandlers, [&](const EventHandler& e) { return e.mHandler == handler; });
  return mEventHandlers.size() != before ? kResultOk : kInvalidArgument;
}

tresult RunLoop::registerTimer(Linux::ITimerHandler* handler, Linux::TimerInterval milliseconds) {
  if (handler == nullptr || milliseconds == 0) return kInvalidArgument;
  const double interval = static_cast<double>(milliseconds);
  // The first call is due one full interval from now: registered at 50 ms with an interval of 20,
  // the timer is due at 70. The fresh ID lets the firing loops tell this registration from an
  // earlier one of the same handler.
  mTimers.push_back({handler, interval, mNow + interval, mNextId++});
  return kResultOk;
}

tresult RunLoop::unregisterTimer(Linux::ITimerHandler* handler) {
  const auto before = mTimers.size();
  std::erase_if(mTimers, [&](const Timer& t) { return t.mHandler == handler; });
  return mTimers.size() != before ? kResultOk : kInvalidArgument;
}

bool RunLoop::StillRegistered(long long id) const {
  return std::any_of(mTimers.begin(), mTimers.end(), [&](const Timer& t) { return t.mId == id; });
}

void RunLoop::AdvanceAndFire(double milliseconds) {
  mNow += milliseconds;
  // A handler may register or unregister timers while it runs: work on a snapshot of IDs
  // and look each one up again before calling it.
  std::vector<long long> ids;
  for (const Timer& t : mTimers) ids.push_back(t.mId);
  for (long long id : ids) {
    // With an interval of 20 first due at 20, advancing from 0 to 50 fires for 20 and 40 and stops
    // at 60. The lookup is repeated in each round because the previous onTimer call may have
    // changed mTimers and invalidated the iterator.
    for (int round = 0; round < kMaxCatchUp; ++round) {
      auto it =
          std::find_if(mTimers.begin(), mTimers.end(), [&](const Timer& t) { return t.mId == id; });
      if (it == mTimers.end() || it->mNextDue > mNow) break;
      // The due time moves on and the handler is copied out before the call; afterwards the
      // iterator may no longer be valid, so nothing may be read through it.
      it->mNextDue += it->mInterval;
      Linux::ITimerHandler* handler = it->mHandler;
      ++mTimerCalls;
      handler->onTimer();
    }
    auto it =
        std::find_if(mTimers.begin(), mTimers.end(), [&](const Timer& t) { return t.mId == id; });
    // A timer still overdue after kMaxCatchUp calls loses the rest of its backlog. Interval 20
    // advanced from 0 to 200 fires eight times, leaving 180 as the due time, which then becomes
    // 220.
    if (it != mTimers.end() && it->mNextDue <= mNow) it->mNextDue = mNow + it->mInterval;
  }
  ServeEventHandlers();
}

void RunLoop::FireAllOnce() {
  std::vector<long long> ids;
  for (const Timer& t : mTimers) ids.push_back(t.mId);
  for (long long id : ids) {
    auto it =
        std::find_if(mTimers.begin(), mTimers.end(), [&](const Timer& t) { return t.mId == id; });
    // An earlier handler in this pass may have unregistered this timer, so a missing ID is
    // skipped. Neither mNow nor mNextDue changes here, so the regular schedule stays as it was.
    if (it == mTimers.end()) continue;
    Linux::ITimerHandler* handler = it->mHandler;
    ++mTimerCalls;
    handler->onTimer();
  }
  ServeEventHandlers();
}

void RunLoop::ServeEventHandlers() {
  if (mEventHandlers.empty()) return;
  // Handlers may register or unregister while being served, so the loop walks a copy and the live
  // list is consulted again before each call.
  std::vector<EventHandler> snapshot = mEventHandlers;
  for (const EventHandler& e : snapshot) {
    pollfd descriptor{e.mFd, POLLIN, 0};
    // A timeout of zero makes poll return at once, so an idle descriptor doesn't hold up the
    // audio. Hang-up and error count as ready too, which lets the handler notice a closed peer.
    if (poll(&descriptor, 1, 0) <= 0 || (descriptor.revents & (POLLIN | POLLHUP | POLLERR)) == 0)
      continue;
    const bool registered = std::any_of(
        mEventHandlers.begin(), mEventHandlers.end(),
        [&](const EventHandler& r) { return r.mHandler == e.mHandler && r.mFd == e.mFd; });
    if (registered) e.mHandler->onFDIsSet(e.mFd);
  }
}

void RunLoop::Clear() {
  mTimers.clear();
  mEventHandlers.clear();
}

// ---- HostContext

tresult HostContext::queryInterface(const TUID iid, void** obj) {
  if (obj == nullptr) return kInvalidArgument;
  if (mOfferHostApplication && Answer<Vst::IHostApplication>(this, iid, obj, true))
    return kResultOk;
  // The run loop counts this reference itself, so the plug-in releases the run loop and not the
  // context.
  if (mRunLoop != nullptr && IIDEqual(iid, Linux::IRunLoop::iid))
    return mRunLoop->queryInterface(iid, obj);
  // The context itself is always an FUnknown, even when it offers nothing else.
  if (IIDEqual(iid, FUnknown::iid)) {
    addRef();
    *obj = AsUnknown();
    return kResultOk;
  }
  return NoInterface(obj);
}

tresult HostContext::getName(Vst::String128 name) {
  if (name == nullptr) return kInvalidArgument;
  Utf8ToUtf16(mName, name, 128);
  return kResultOk;
}

tresult HostContext::createInstance(TUID, TUID, void** obj) {
  // No messages or attribute lists: the plug-ins this host drives are single-component effects.
  if (obj) *obj = nullptr;
  return kResultFalse;
}

// ---- ComponentHandler

tresult ComponentHandler::queryInterface(const TUID iid, void** obj) {
  if (obj == nullptr) return kInvalidArgument;
  // FUnknown is answered through this base alone, so repeated queries for it give the same pointer
  // although the class has two interface bases.
  if (Answer<Vst::IComponentHandler>(this, iid, obj, true)) return kResultOk;
  if (Answer<Vst::IComponentHandler2>(this, iid, obj, false)) return kResultOk;
  return NoInterface(obj);
}

tresult ComponentHandler::beginEdit(Vst::ParamID id) {
  std::lock_guard lock(mMutex);
  mEditCalls.push_back({EditCall::kBegin, id, 0.0});
  return kResultOk;
}

tresult ComponentHandler::performEdit(Vst::ParamID id, Vst::ParamValue value) {
  std::lock_guard lock(mMutex);
  // Performed values go into both logs: mEdits feeds forwarding and the search for reported
  // values, while mEditCalls keeps them in sequence with the begin and end calls.
  mEdits.push_back({id, value});
  mEditCalls.push_back({EditCall::kPerform, id, value});
  return kResultOk;
}

tresult ComponentHandler::endEdit(Vst::ParamID id) {
  std::lock_guard lock(mMutex);
  mEditCalls.push_back({EditCall::kEnd, id, 0.0});
  return kResultOk;
}

tresult ComponentHandler::restartComponent(int32 flags) {
  std::lock_guard lock(mMutex);
  mRestarts.push_back(flags);
  // The flags are a bit mask, so a latency change is recognised even when combined with other
  // requests. Without a processor the request is logged and the stored latency stays as it was.
  if ((flags & Vst::kLatencyChanged) != 0 && mProcessor != nullptr)
    mLatency = mProcessor->getLatencySamples();
  return kResultOk;
}

tresult ComponentHandler::setDirty(TBool) { return kResultOk; }
tresult ComponentHandler::requestOpenEditor(FIDString) { return kResultFalse; }
tresult ComponentHandler::startGroupEdit() { return kResultOk; }
tresult ComponentHandler::finishGroupEdit() { return kResultOk; }

void ComponentHandler::SetProcessor(Vst::IAudioProcessor* processor) {
  std::lock_guard lock(mMutex);
  mProcessor = processor;
}

void ComponentHandler::SetLatency(uint32 latency) {
  std::lock_guard lock(mMutex);
  mLatency = latency;
}

uint32 ComponentHandler::Latency() const {
  std::lock_guard lock(mMutex);
  return mLatency;
}

std::vector<ParameterEdit> ComponentHandler::Edits() const {
  std::lock_guard lock(mMutex);
  return mEdits;
}

std::vector<EditCall> ComponentHandler::EditCalls() const {
  std::lock_guard lock(mMutex);
  return mEditCalls;
}

std::vector<ParameterEdit> ComponentHandler::TakeUnforwardedEdits() {
  std::lock_guard lock(mMutex);
  // With three edits logged and mForwarded at 1, this returns the second and third and sets the
  // mark to 3. The log itself is not shortened, so counts taken with EditCount stay valid as start
  // positions for HasEditSince.
  std::vector<ParameterEdit> pending(mEdits.begin() + static_cast<long>(mForwarded), mEdits.end());
  mForwarded = mEdits.size();
  return pending;
}

std::vector<int32> ComponentHandler::Restarts() const {
  std::lock_guard lock(mMutex);
  return mRestarts;
}

bool ComponentHandler::HasEditSince(Vst::ParamID id, size_t sinceEdit) const {
  std::lock_guard lock(mMutex);
  // A start position at or past the end of the log simply finds nothing.
  for (size_t i = sinceEdit; i < mEdits.size(); ++i)
    if (mEdits[i].mId == id) return true;
  return false;
}

size_t ComponentHandler::EditCount() const {
  std::lock_guard lock(mMutex);
  return mEdits.size();
}

// ---- Parameter queues

tresult ParamValueQueue::queryInterface(const TUID iid, void** obj) {
  if (obj == nullptr) return kInvalidArgument;
  if (Answer<Vst::IParamValueQueue>(this, iid, obj, true)) return kResultOk;
  return NoInterface(obj);
}

tresult ParamValueQueue::getPoint(int32 index, int32& sampleOffset, Vst::ParamValue& value) {
  if (index < 0 || index >= getPointCount()) return kInvalidArgument;
  sampleOffset = mPoints[index].mOffset;
  value = mPoints[index].mValue;
  return kResultOk;
}

tresult ParamValueQueue::addPoint(int32 sampleOffset, Vst::ParamValue value, int32& index) {
  // Points are kept in the order they are added, without sorting by offset or merging equal
  // offsets, so a press and release at offset 0 stay two points in sequence.
  mPoints.push_back({sampleOffset, value});
  index = getPointCount() - 1;
  return kResultOk;
}

tresult ParameterChanges::queryInterface(const TUID iid, void** obj) {
  if (obj == nullptr) return kInvalidArgument;
  if (Answer<Vst::IParameterChanges>(this, iid, obj, true)) return kResultOk;
  return NoInterface(obj);
}

Vst::IParamValueQueue* ParameterChanges::getParameterData(int32 index) {
  if (index < 0 || index >= getParameterCount()) return nullptr;
  return mQueues[index];
}

Vst::IParamValueQueue* ParameterChanges::addParameterData(const Vst::ParamID& id, int32& index) {
  for (size_t i = 0; i < mQueues.size(); ++i) {
    // One parameter has at most one queue, so a second call with the same ID returns the existing
    // one and its index.
    if (mQueues[i]->getParameterId() == id) {
      index = static_cast<int32>(i);
      return mQueues[i];
    }
  }
  // The vector holds pointers, so a queue stays at its address when the vector grows and pointers
  // given out earlier remain usable.
  mQueues.push_back(new ParamValueQueue(id));
  index = getParameterCount() - 1;
  return mQueues.back();
}

void ParameterChanges::Add(Vst::ParamID id, int32 offset, Vst::ParamValue value) {
  int32 index = 0;
  int32 pointIndex = 0;
  addParameterData(id, index)->addPoint(offset, value, pointIndex);
}

void ParameterChanges::Clear() {
  // Queues are deleted whatever their reference count says, so a queue pointer must not be used
  // after this call.
  for (ParamValueQueue* queue : mQueues) delete queue;
  mQueues.clear();
}

}  // namespace plugin_host
