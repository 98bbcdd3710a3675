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
    self->addRef();
    *obj = self;
    return true;
  }
  return false;
}

tresult NoInterface(void** obj) {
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
  eventHandlers_.push_back({handler, fd});
  return kResultOk;
}

tresult RunLoop::unregisterEventHandler(Linux::IEventHandler* handler) {
  const auto before = eventHandlers_.size();
  std::erase_if(eventHandlers_, [&](const EventHandler& e) { return e.handler == handler; });
  return eventHandlers_.size() != before ? kResultOk : kInvalidArgument;
}

tresult RunLoop::registerTimer(Linux::ITimerHandler* handler, Linux::TimerInterval milliseconds) {
  if (handler == nullptr || milliseconds == 0) return kInvalidArgument;
  const double interval = static_cast<double>(milliseconds);
  timers_.push_back({handler, interval, now_ + interval, nextId_++});
  return kResultOk;
}

tresult RunLoop::unregisterTimer(Linux::ITimerHandler* handler) {
  const auto before = timers_.size();
  std::erase_if(timers_, [&](const Timer& t) { return t.handler == handler; });
  return timers_.size() != before ? kResultOk : kInvalidArgument;
}

bool RunLoop::StillRegistered(long long id) const {
  return std::any_of(timers_.begin(), timers_.end(), [&](const Timer& t) { return t.id == id; });
}

void RunLoop::AdvanceAndFire(double milliseconds) {
  now_ += milliseconds;
  // A handler may register or unregister timers while it runs: work on a snapshot of IDs
  // and look each one up again before calling it.
  std::vector<long long> ids;
  for (const Timer& t : timers_) ids.push_back(t.id);
  for (long long id : ids) {
    for (int round = 0; round < kMaxCatchUp; ++round) {
      auto it = std::find_if(timers_.begin(), timers_.end(), [&](const Timer& t) { return t.id == id; });
      if (it == timers_.end() || it->nextDue > now_) break;
      it->nextDue += it->interval;
      Linux::ITimerHandler* handler = it->handler;
      ++timerCalls_;
      handler->onTimer();
    }
    auto it = std::find_if(timers_.begin(), timers_.end(), [&](const Timer& t) { return t.id == id; });
    if (it != timers_.end() && it->nextDue <= now_) it->nextDue = now_ + it->interval;
  }
  ServeEventHandlers();
}

void RunLoop::FireAllOnce() {
  std::vector<long long> ids;
  for (const Timer& t : timers_) ids.push_back(t.id);
  for (long long id : ids) {
    auto it = std::find_if(timers_.begin(), timers_.end(), [&](const Timer& t) { return t.id == id; });
    if (it == timers_.end()) continue;
    Linux::ITimerHandler* handler = it->handler;
    ++timerCalls_;
    handler->onTimer();
  }
  ServeEventHandlers();
}

void RunLoop::ServeEventHandlers() {
  if (eventHandlers_.empty()) return;
  std::vector<EventHandler> snapshot = eventHandlers_;
  for (const EventHandler& e : snapshot) {
    pollfd descriptor{e.fd, POLLIN, 0};
    if (poll(&descriptor, 1, 0) <= 0 || (descriptor.revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
    const bool registered = std::any_of(eventHandlers_.begin(), eventHandlers_.end(), [&](const EventHandler& r) {
      return r.handler == e.handler && r.fd == e.fd;
    });
    if (registered) e.handler->onFDIsSet(e.fd);
  }
}

void RunLoop::Clear() {
  timers_.clear();
  eventHandlers_.clear();
}

// ---- HostContext

tresult HostContext::queryInterface(const TUID iid, void** obj) {
  if (obj == nullptr) return kInvalidArgument;
  if (offerHostApplication_ && Answer<Vst::IHostApplication>(this, iid, obj, true)) return kResultOk;
  if (runLoop_ != nullptr && IIDEqual(iid, Linux::IRunLoop::iid)) return runLoop_->queryInterface(iid, obj);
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
  Utf8ToUtf16(name_, name, 128);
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
  if (Answer<Vst::IComponentHandler>(this, iid, obj, true)) return kResultOk;
  if (Answer<Vst::IComponentHandler2>(this, iid, obj, false)) return kResultOk;
  return NoInterface(obj);
}

tresult ComponentHandler::beginEdit(Vst::ParamID) { return kResultOk; }

tresult ComponentHandler::performEdit(Vst::ParamID id, Vst::ParamValue value) {
  std::lock_guard lock(mutex_);
  edits_.push_back({id, value});
  return kResultOk;
}

tresult ComponentHandler::endEdit(Vst::ParamID) { return kResultOk; }

tresult ComponentHandler::restartComponent(int32 flags) {
  std::lock_guard lock(mutex_);
  restarts_.push_back(flags);
  if ((flags & Vst::kLatencyChanged) != 0 && processor_ != nullptr) latency_ = processor_->getLatencySamples();
  return kResultOk;
}

tresult ComponentHandler::setDirty(TBool) { return kResultOk; }
tresult ComponentHandler::requestOpenEditor(FIDString) { return kResultFalse; }
tresult ComponentHandler::startGroupEdit() { return kResultOk; }
tresult ComponentHandler::finishGroupEdit() { return kResultOk; }

void ComponentHandler::SetProcessor(Vst::IAudioProcessor* processor) {
  std::lock_guard lock(mutex_);
  processor_ = processor;
}

void ComponentHandler::SetLatency(uint32 latency) {
  std::lock_guard lock(mutex_);
  latency_ = latency;
}

uint32 ComponentHandler::Latency() const {
  std::lock_guard lock(mutex_);
  return latency_;
}

std::vector<ParameterEdit> ComponentHandler::Edits() const {
  std::lock_guard lock(mutex_);
  return edits_;
}

std::vector<ParameterEdit> ComponentHandler::TakeUnforwardedEdits() {
  std::lock_guard lock(mutex_);
  std::vector<ParameterEdit> pending(edits_.begin() + static_cast<long>(forwarded_), edits_.end());
  forwarded_ = edits_.size();
  return pending;
}

std::vector<int32> ComponentHandler::Restarts() const {
  std::lock_guard lock(mutex_);
  return restarts_;
}

bool ComponentHandler::HasEditSince(Vst::ParamID id, size_t sinceEdit) const {
  std::lock_guard lock(mutex_);
  for (size_t i = sinceEdit; i < edits_.size(); ++i)
    if (edits_[i].id == id) return true;
  return false;
}

size_t ComponentHandler::EditCount() const {
  std::lock_guard lock(mutex_);
  return edits_.size();
}

// ---- Parameter queues

tresult ParamValueQueue::queryInterface(const TUID iid, void** obj) {
  if (obj == nullptr) return kInvalidArgument;
  if (Answer<Vst::IParamValueQueue>(this, iid, obj, true)) return kResultOk;
  return NoInterface(obj);
}

tresult ParamValueQueue::getPoint(int32 index, int32& sampleOffset, Vst::ParamValue& value) {
  if (index < 0 || index >= getPointCount()) return kInvalidArgument;
  sampleOffset = points_[index].offset;
  value = points_[index].value;
  return kResultOk;
}

tresult ParamValueQueue::addPoint(int32 sampleOffset, Vst::ParamValue value, int32& index) {
  points_.push_back({sampleOffset, value});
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
  return queues_[index];
}

Vst::IParamValueQueue* ParameterChanges::addParameterData(const Vst::ParamID& id, int32& index) {
  for (size_t i = 0; i < queues_.size(); ++i) {
    if (queues_[i]->getParameterId() == id) {
      index = static_cast<int32>(i);
      return queues_[i];
    }
  }
  queues_.push_back(new ParamValueQueue(id));
  index = getParameterCount() - 1;
  return queues_.back();
}

void ParameterChanges::Add(Vst::ParamID id, int32 offset, Vst::ParamValue value) {
  int32 index = 0;
  int32 pointIndex = 0;
  addParameterData(id, index)->addPoint(offset, value, pointIndex);
}

void ParameterChanges::Clear() {
  for (ParamValueQueue* queue : queues_) delete queue;
  queues_.clear();
}

}  // namespace plugin_host
