#include "platform/igraphics/IPlugVST3View.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "platform/igraphics/EditorInspector.h"
#include "platform/igraphics/IGraphics.h"
#include "platform/iplug/IPlugIdleTimer.h"
#include "platform/vst3/guarded.h"
#include "platform/vst3/iplugviewcontentscalesupport.h"

namespace iplug {

using namespace Steinberg;
using namespace Steinberg::Vst;

// The editor view the host embeds: the framework's editor as an X11 child window of the
// host's window. Window events and the redraw of dirty controls run on the host's run loop
// from the view's frame (an fd handler and a timer), else on the platform's timer thread; both
// under the wrapper's main-thread lock.
class IPlugVST3View : public FObject,
                      public IPlugView,
                      public IPlugViewContentScaleSupport,
                      public igraphics::IEditorInspector {
 public:
  IPlugVST3View(IPlugVST3* owner, IGEditorDelegate* editor, IPlugVST3ViewSlot* slot)
      : mOwner(owner),
        mEditor(editor),
        mSlot(slot),
        mFrameTimer(
            owner->GetMainThreadMutex(), [this] { OnFrame(); }, kFrameTimerPeriodMs) {
    mOwner->addRef();
  }
  ~IPlugVST3View() override {
    {
      std::lock_guard<HostCallMutex> lock(mOwner->GetMainThreadMutex());
      mOwner->EndUserWaits();
      if (mAttached)
        Detach();
      else if (!mEditor->mGraphicsOpen)
        mOwner->CloseWindow();  // made for getSize only: the next view makes its own
      if (mSlot->mView == this) mSlot->mView = nullptr;
    }
    mFrameTimer.Stop();
    if (mFrame) mFrame->release();
    mOwner->release();
  }

  tresult queryInterface(const TUID iid, void** obj) override {
    if (!obj) return kInvalidArgument;
    if (QueryAsMain<IPlugView>(this, iid, obj)) return kResultOk;
    if (QueryAs<IPlugViewContentScaleSupport>(this, iid, obj)) return kResultOk;
    if (QueryAs<igraphics::IEditorInspector>(this, iid, obj)) return kResultOk;
    *obj = nullptr;
    return kNoInterface;
  }
  Q3_REFCOUNT_METHODS

  // Test-only (see EditorInspector.h); a failed allocation describes nothing.
  int32 describeEditor(char* buffer, int32 size) override {
    std::lock_guard<HostCallMutex> lock(mOwner->GetMainThreadMutex());
    if (!mAttached || !mEditor->mGraphics) return 0;
    try {
      const std::string text = igraphics::DescribeEditor(*mEditor->mGraphics);
      if (buffer && size > 0) {
        const size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
        std::memcpy(buffer, text.data(), n);
        buffer[n] = '\0';
      }
      return static_cast<int32>(text.size());
    } catch (...) {
      return 0;
    }
  }

  tresult isPlatformTypeSupported(FIDString type) override {
    if (!mOwner->HasUI()) return kResultFalse;
    return type && std::strcmp(type, kPlatformTypeX11EmbedWindowID) == 0 ? kResultTrue
                                                                         : kResultFalse;
  }
  tresult attached(void* parent, FIDString type) override {
    return Guarded([&]() -> tresult {
      if (!parent || isPlatformTypeSupported(type) != kResultTrue) return kResultFalse;
      std::lock_guard<HostCallMutex> lock(mOwner->GetMainThreadMutex());
      if (mAttached) return kResultFalse;
      mAttached = true;
      mOwner->OpenWindow(parent);
      // Hosts such as Ardour offer their run loop only here, through the frame.
      IPtr<Linux::IRunLoop> runLoop =
          mFrame ? QueryInterface<Linux::IRunLoop>(mFrame) : IPtr<Linux::IRunLoop>();
      mOwner->SetViewRunLoop(runLoop.get());
      StartEvents(runLoop.get());
      return kResultOk;
    });
  }
  tresult removed() override {
    return Guarded([&]() -> tresult {
      std::lock_guard<HostCallMutex> lock(mOwner->GetMainThreadMutex());
      if (!mAttached) return kResultFalse;
      mOwner->EndUserWaits();
      Detach();
      return kResultOk;
    });
  }
  tresult onWheel(float) override { return kResultFalse; }
  tresult onKeyDown(char16 key, int16 keyCode, int16 modifiers) override {
    return Guarded([&]() -> tresult {
      std::lock_guard<HostCallMutex> lock(mOwner->GetMainThreadMutex());
      igraphics::IGraphics* graphics = mEditor->mGraphics;
      // While a box or a dialog waits for the user the editor takes no input.
      if (!graphics || !mAttached || mOwner->UserWaitInProgress()) return kResultFalse;
      const igraphics::IKeyPress press = KeyPressOf(key, keyCode, modifiers);
      if (press.VK == igraphics::kVK_NONE && !press.utf8[0]) return kResultFalse;
      return graphics->OnKeyDown(0.f, 0.f, press) ? kResultTrue : kResultFalse;
    });
  }
  tresult onKeyUp(char16, int16, int16) override { return kResultFalse; }
  tresult getSize(ViewRect* size) override {
    return Guarded([&]() -> tresult {
      if (!size) return kInvalidArgument;
      std::lock_guard<HostCallMutex> lock(mOwner->GetMainThreadMutex());
      // Asked before attached too: the graphics object knows its scale from the start.
      int width = 0;
      int height = 0;
      if (!mEditor->GetEditorWindowSize(width, height)) {
        const float scale = mEditor->GetEditorScreenScale();
        width = static_cast<int>(std::lround(mOwner->GetEditorWidth() * scale));
        height = static_cast<int>(std::lround(mOwner->GetEditorHeight() * scale));
      }
      *size = ViewRect{0, 0, width, height};
      return kResultOk;
    });
  }
  tresult onSize(ViewRect* newSize) override {
    return Guarded([&]() -> tresult {
      if (!newSize) return kInvalidArgument;
      const int width = newSize->getWidth();
      const int height = newSize->getHeight();
      if (width <= 0 || height <= 0) return kInvalidArgument;
      if (!igraphics::IGraphics::WindowSizeAllowed(width, height)) return kResultFalse;
      std::lock_guard<HostCallMutex> lock(mOwner->GetMainThreadMutex());
      igraphics::IGraphics* graphics = mEditor->mGraphics;
      const bool agreed = mAgreedSize && SameSize(*mAgreedSize, width, height);
      mAgreedSize.reset();
      if (!graphics) return kResultOk;
      if (agreed && (width != graphics->WindowWidth() || height != graphics->WindowHeight())) {
        // A size the host agreed through checkSizeConstraint (a live resize): the editor
        // follows by its draw scale, keeping its aspect.
        const double base = graphics->Width() * static_cast<double>(graphics->GetScreenScale());
        const double baseHeight =
            graphics->Height() * static_cast<double>(graphics->GetScreenScale());
        const float scale = static_cast<float>(std::min(width / base, height / baseHeight));
        graphics->Resize(graphics->Width(), graphics->Height(), scale, false);
      }
      // Any other size is the host's layout (its window's minimum, a size kept from before, the
      // old size once more while a resize of ours settles): the editor keeps its scale, and the
      // window beside it shows the fill colour.
      graphics->SetPlatformWindowSize(width, height);
      return kResultOk;
    });
  }
  tresult onFocus(TBool) override { return kResultOk; }
  tresult setFrame(IPlugFrame* frame) override {
    return Guarded([&]() -> tresult {
      std::lock_guard<HostCallMutex> lock(mOwner->GetMainThreadMutex());
      if (frame) frame->addRef();
      if (mFrame) mFrame->release();
      mFrame = frame;
      if (mAttached) {
        // The events move to the new frame's run loop: a wait on our timer thread ends first.
        mOwner->EndUserWaits();
        IPtr<Linux::IRunLoop> runLoop =
            frame ? QueryInterface<Linux::IRunLoop>(frame) : IPtr<Linux::IRunLoop>();
        mOwner->SetViewRunLoop(runLoop.get());
        StopEvents();
        StartEvents(runLoop.get());
      }
      return kResultOk;
    });
  }
  // False only inside a shrinking request of ours (RequestResize).
  tresult canResize() override { return mShrinking ? kResultFalse : kResultTrue; }
  tresult checkSizeConstraint(ViewRect* rect) override {
    return Guarded([&]() -> tresult {
      if (!rect) return kInvalidArgument;
      std::lock_guard<HostCallMutex> lock(mOwner->GetMainThreadMutex());
      igraphics::IGraphics* graphics = mEditor->mGraphics;
      const float screen = mEditor->GetEditorScreenScale();
      const double width =
          (graphics ? graphics->Width() : mOwner->GetEditorWidth()) * static_cast<double>(screen);
      const double height =
          (graphics ? graphics->Height() : mOwner->GetEditorHeight()) * static_cast<double>(screen);
      const double lo = graphics ? graphics->GetMinScale() : 0.5;
      const double hi = graphics ? graphics->GetMaxScale() : 3.0;
      if (width <= 0.0 || height <= 0.0) return kResultFalse;
      // The editor's aspect ratio at a draw scale within the limits.
      const double scale =
          std::clamp(std::min(rect->getWidth() / width, rect->getHeight() / height), lo, hi);
      rect->right = rect->left + static_cast<int32>(std::lround(width * scale));
      rect->bottom = rect->top + static_cast<int32>(std::lround(height * scale));
      mAgreedSize = *rect;
      return kResultTrue;
    });
  }

  // --- IPlugViewContentScaleSupport
  tresult setContentScaleFactor(ScaleFactor factor) override {
    return Guarded([&]() -> tresult {
      if (!(factor > 0.f) || !std::isfinite(factor)) return kInvalidArgument;
      std::lock_guard<HostCallMutex> lock(mOwner->GetMainThreadMutex());
      // Out of range or too large a window: refused, the editor keeps its size.
      return mEditor->SetEditorScreenScale(factor) ? kResultTrue : kResultFalse;
    });
  }

  // The graphics object asks for a new window size: through the host when it can resize us.
  // A host such as Ardour 7 keeps its window at least as large as the size it last read from a
  // view that cannot be resized, or else as the view's size when it was attached: a smaller
  // window is asked for while canResize answers false (the host takes the new size as its
  // minimum), and once more after kRepeatDelay unless the host gave that size meanwhile.
  bool RequestResize(int width, int height) {
    if (!mFrame || !mAttached) return false;
    int currentWidth = 0;
    int currentHeight = 0;
    igraphics::IGraphics* graphics = mEditor->mGraphics;
    const bool shrinking = graphics &&
                           graphics->GetPlatformWindowSize(currentWidth, currentHeight) &&
                           (width < currentWidth || height < currentHeight);
    mRepeat.reset();
    ViewRect rect{0, 0, width, height};
    mShrinking = shrinking;
    tresult result = mFrame->resizeView(this, &rect);
    mShrinking = false;
    if (result != kResultOk && shrinking) {
      rect = ViewRect{0, 0, width, height};
      result = mFrame->resizeView(this, &rect);
    }
    if (result != kResultOk) return false;
    if (shrinking) mRepeat = Repeat{width, height, std::chrono::steady_clock::now() + kRepeatDelay};
    return true;
  }

 private:
  // Redraw period of dirty controls: 60 frames per second.
  static constexpr int kFrameTimerPeriodMs = 16;
  // After this, a host has laid out the size a shrinking request set as its minimum.
  static constexpr std::chrono::milliseconds kRepeatDelay{100};
  struct Repeat {
    int width;
    int height;
    std::chrono::steady_clock::time_point at;
  };
  static bool SameSize(const ViewRect& rect, int width, int height) {
    return std::abs(rect.getWidth() - width) <= 1 && std::abs(rect.getHeight() - height) <= 1;
  }

  // The run loop's callback for our X connection.
  class EventHandler : public FObject, public Linux::IEventHandler {
   public:
    explicit EventHandler(IPlugVST3View* owner) : mOwner(owner) {}
    void Detach() { mOwner.store(nullptr); }
    tresult queryInterface(const TUID iid, void** obj) override {
      return QuerySingleInterface<Linux::IEventHandler>(this, iid, obj);
    }
    Q3_REFCOUNT_METHODS
    void onFDIsSet(Linux::FileDescriptor) override {
      if (IPlugVST3View* owner = mOwner.load()) owner->OnEvents();
    }

   private:
    std::atomic<IPlugVST3View*> mOwner;
  };

  void StartEvents(Linux::IRunLoop* runLoop) {
    igraphics::IGraphics* graphics = mEditor->mGraphics;
    const int fd = graphics ? graphics->GetEventFD() : -1;
    if (runLoop && fd >= 0) {
      auto* handler = new EventHandler(this);
      if (runLoop->registerEventHandler(handler, fd) == kResultOk) {
        runLoop->addRef();
        mEventRunLoop = runLoop;
        mEventHandler = handler;
      } else {
        // Refused (the fd is taken): the frame timer drains the connection alone.
        handler->Detach();
        handler->release();
      }
    }
    mFrameTimer.Start(runLoop);
  }
  void StopEvents() {
    mFrameTimer.Stop();
    UnregisterEventHandler();
  }
  void UnregisterEventHandler() {
    if (mEventHandler) {
      mEventHandler->Detach();
      mEventRunLoop->unregisterEventHandler(mEventHandler);
      mEventHandler->release();
      mEventRunLoop->release();
      mEventHandler = nullptr;
      mEventRunLoop = nullptr;
    }
  }
  // Host callbacks: nothing may escape into the host's loop. While a box or a dialog waits for
  // the user (on another thread, the lock let go) the editor is left alone: its events stay
  // queued and it draws nothing, as when the wait holds the host's own loop.
  void OnEvents() {
    Guarded([&] {
      std::lock_guard<HostCallMutex> lock(mOwner->GetMainThreadMutex());
      if (mOwner->UserWaitInProgress()) return kResultOk;
      if (igraphics::IGraphics* graphics = mEditor->mGraphics) graphics->ProcessPlatformEvents();
      DropLostConnection();
      return kResultOk;
    });
  }
  // Runs under the main-thread lock (the timer takes it).
  void OnFrame() {
    Guarded([&] {
      if (mOwner->UserWaitInProgress()) return kResultOk;
      igraphics::IGraphics* graphics = mEditor->mGraphics;
      if (graphics) graphics->OnFrameTimer();
      DropLostConnection();
      if (mRepeat && std::chrono::steady_clock::now() >= mRepeat->at) {
        const Repeat repeat = *mRepeat;
        mRepeat.reset();
        int width = 0;
        int height = 0;
        if (graphics && mFrame && mAttached && graphics->GetPlatformWindowSize(width, height) &&
            (width != repeat.width || height != repeat.height)) {
          ViewRect rect{0, 0, repeat.width, repeat.height};
          mFrame->resizeView(this, &rect);
        }
      }
      return kResultOk;
    });
  }
  // The server dropped the editor's connection: the run loop stops watching its fd before the
  // graphics object closes it.
  void DropLostConnection() {
    igraphics::IGraphics* graphics = mEditor->mGraphics;
    if (!graphics || !graphics->ConnectionLost()) return;
    UnregisterEventHandler();
    graphics->DropLostConnection();
  }
  void Detach() {
    mAttached = false;
    mRepeat.reset();
    StopEvents();
    mOwner->SetViewRunLoop(nullptr);
    mOwner->CloseWindow();
  }

  static igraphics::IKeyPress KeyPressOf(char16 key, int16 keyCode, int16 modifiers) {
    // VST3 virtual key codes and modifier bits.
    int vk = igraphics::kVK_NONE;
    switch (keyCode) {
      case 1: vk = igraphics::kVK_BACK; break;
      case 2: vk = igraphics::kVK_TAB; break;
      case 4:
      case 19: vk = igraphics::kVK_RETURN; break;
      case 6: vk = igraphics::kVK_ESCAPE; break;
      case 7: vk = igraphics::kVK_SPACE; break;
      case 9: vk = igraphics::kVK_END; break;
      case 10: vk = igraphics::kVK_HOME; break;
      case 11: vk = igraphics::kVK_LEFT; break;
      case 12: vk = igraphics::kVK_UP; break;
      case 13: vk = igraphics::kVK_RIGHT; break;
      case 14: vk = igraphics::kVK_DOWN; break;
      case 15: vk = igraphics::kVK_PRIOR; break;
      case 16: vk = igraphics::kVK_NEXT; break;
      case 22: vk = igraphics::kVK_DELETE; break;
      default: break;
    }
    char utf8[5] = {};
    const unsigned c = static_cast<unsigned>(key);
    if (vk == igraphics::kVK_NONE && c >= 0x20) {
      if (c < 0x80) {
        utf8[0] = static_cast<char>(c);
      } else if (c < 0x800) {
        utf8[0] = static_cast<char>(0xC0 | (c >> 6));
        utf8[1] = static_cast<char>(0x80 | (c & 0x3F));
      } else {
        utf8[0] = static_cast<char>(0xE0 | (c >> 12));
        utf8[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        utf8[2] = static_cast<char>(0x80 | (c & 0x3F));
      }
    }
    if (vk == igraphics::kVK_SPACE) utf8[0] = ' ';
    return igraphics::IKeyPress(utf8, vk, modifiers & (1 << 0), modifiers & ((1 << 3) | (1 << 2)),
                                modifiers & (1 << 1));
  }

  IPlugVST3* mOwner;
  IGEditorDelegate* mEditor;
  IPlugVST3ViewSlot* mSlot;
  IPlugFrame* mFrame = nullptr;
  bool mAttached = false;
  IdleTimer mFrameTimer;
  Linux::IRunLoop* mEventRunLoop = nullptr;
  EventHandler* mEventHandler = nullptr;
  bool mShrinking = false;
  std::optional<Repeat> mRepeat;
  // The last size checkSizeConstraint answered: the host's next onSize of it is a live resize.
  std::optional<ViewRect> mAgreedSize;
};

bool IPlugVST3ViewSlot::RequestResize(int viewWidth, int viewHeight, bool needsPlatformResize) {
  if (!needsPlatformResize || !mView) return false;
  return mView->RequestResize(viewWidth, viewHeight);
}

IPlugView* IPlugVST3ViewSlot::Create(IPlugVST3& plug, IGEditorDelegate& editor) {
  if (mView) return nullptr;  // one editor at a time
  mView = new IPlugVST3View(&plug, &editor, this);
  return mView;
}

}  // namespace iplug
