// The message box as a real window: an X server of the test's own (Xvfb), an editor window
// embedded in a host's top-level window, and a second connection that plays the user.

#include <cairo.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "platform/vst3/memorystream.h"
#include "tests/common/xvfb_server.h"
#include "tests/ui/menus_fixture.h"
#include "tools/plugin-host/window_image.h"
// Xlib last: its macros (None, Bool) would rename the test framework's and our names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

// Shows message boxes on a private X server and answers them from a second thread, because the
// call that shows a box holds its own thread until the box is closed. The fixture starts the
// server once for the suite, opens a host window for each test and lets the editor embed itself
// there. PlayUser() polls with FindBox() until a box is on screen, notes what it sees in Seen and
// sends a click or a key. A test has to start that user before it opens a box, and then compares
// the notes with the result of the call.
extern char** environ;

namespace menutest {
namespace {

// What the user's side saw of the box.
struct Seen {
  // Stays false when the display could not be opened or no box came in time; the other fields then
  // keep their defaults and say nothing about a box.
  bool found = false;
  std::string caption;
  std::string text;  // the text property
  bool transientForHost = false;
  int width = 0;
  int height = 0;
};

// Looks among the direct children of the root window for a mapped box of the message box class,
// and returns 0 when there is none. Tests use the 0 as proof that a box was closed, too.
Window FindBox(Display* d) {
  Window root = DefaultRootWindow(d), rootReturn = 0, parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  Window found = 0;
  if (!XQueryTree(d, root, &rootReturn, &parent, &children, &count)) return 0;
  for (unsigned int i = 0; i < count && !found; ++i) {
    XClassHint hint{};
    if (XGetClassHint(d, children[i], &hint)) {
      if (hint.res_class && std::string(hint.res_class) == iplug::kMessageBoxClass) {
        XWindowAttributes attributes;
        // A box that is created but not yet mapped is passed over, so the user does not look at it
        // or answer it too early.
        if (XGetWindowAttributes(d, children[i], &attributes) && attributes.map_state == IsViewable)
          found = children[i];
      }
      // Xlib allocates both strings of the hint, and the caller has to free each of them.
      XFree(hint.res_name);
      XFree(hint.res_class);
    }
  }
  if (children) XFree(children);
  return found;
}

// The window's pixels as a PNG.
void Snapshot(Display* d, Window w, const std::string& path) {
  if (cairo_surface_t* surface = plugin_host::CaptureWindow(d, w)) {
    cairo_surface_write_to_png(surface, path.c_str());
    cairo_surface_destroy(surface);
  }
}

// The click answers count from the ends of the button row. kClickFirst supposes a box with two
// buttons; with a single button, kClickLast is the one to use.
enum class Answer { kClickFirst, kClickLast, kReturn, kEscape };

// Waits for the box, looks at it, snapshots it and answers it, on its own connection.
Seen PlayUser(const std::string& display, Window host, Answer answer, const std::string& snapshot) {
  Seen seen;
  // A Display must not be used by two threads at once without Xlib's locking, so this thread opens
  // its own instead of borrowing the fixture's.
  Display* d = XOpenDisplay(display.c_str());
  if (!d) return seen;
  Window box = 0;
  // At most 500 looks with pauses of 10 ms, so the user gives up after about five seconds if no
  // box appears.
  for (int tries = 0; tries < 500 && !box; ++tries) {
    box = FindBox(d);
    if (!box) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (box) {
    seen.found = true;
    char* name = nullptr;
    if (XFetchName(d, box, &name) && name) {
      seen.caption = name;
      XFree(name);
    }
    const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    // The length counts 32-bit units, so up to 16384 bytes are read. With format 8 the item count
    // is the number of bytes, which is why it can serve as the length of the text.
    if (XGetWindowProperty(d, box, XInternAtom(d, iplug::kMessageBoxTextProperty, False), 0, 4096,
                           False, utf8, &type, &format, &items, &after, &data) == Success &&
        type == utf8 && format == 8)
      seen.text.assign(reinterpret_cast<const char*>(data), items);
    if (data) XFree(data);
    Window transientFor = 0;
    // The hint has to name the host's top-level window, not the editor's window inside it.
    seen.transientForHost = XGetTransientForHint(d, box, &transientFor) && transientFor == host;
    XWindowAttributes attributes;
    XGetWindowAttributes(d, box, &attributes);
    seen.width = attributes.width;
    seen.height = attributes.height;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the first Expose is drawn
    if (!snapshot.empty()) Snapshot(d, box, snapshot);

    XEvent event{};
    if (answer == Answer::kClickFirst || answer == Answer::kClickLast) {
      // The buttons sit in a row at the bottom right; the first is the leftmost.
      const int buttons =
          answer == Answer::kClickFirst ? 2 : 1;  // button boxes from the right edge
      // Steps in from the right edge to the left side of the wanted button, then half a button
      // back to its centre. For the first of two buttons that is the margin, two button widths and
      // one gap to the left, and half a width to the right.
      const int x = seen.width - iplug::kMessageBoxMargin -
                    buttons * iplug::kMessageBoxButtonWidth -
                    (buttons - 1) * iplug::kMessageBoxButtonGap + iplug::kMessageBoxButtonWidth / 2;
      const int y = seen.height - iplug::kMessageBoxMargin - iplug::kMessageBoxButtonHeight / 2;
      for (int type : {ButtonPress, ButtonRelease}) {
        event = XEvent{};
        event.xbutton.type = type;
        event.xbutton.display = d;
        event.xbutton.window = box;
        event.xbutton.root = DefaultRootWindow(d);
        event.xbutton.x = x;
        event.xbutton.y = y;
        event.xbutton.button = Button1;
        event.xbutton.same_screen = True;
        // The event goes to the clients that selected this mask on the box itself; with
        // propagation off it does not climb to a parent window.
        XSendEvent(d, box, False, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask,
                   &event);
      }
    } else {
      event.xkey.type = KeyPress;
      event.xkey.display = d;
      event.xkey.window = box;
      event.xkey.root = DefaultRootWindow(d);
      event.xkey.keycode = XKeysymToKeycode(d, answer == Answer::kReturn ? XK_Return : XK_Escape);
      event.xkey.same_screen = True;
      XSendEvent(d, box, False, KeyPressMask, &event);
    }
    XFlush(d);
  }
  XCloseDisplay(d);
  return seen;
}

class X11MessageBoxTest : public EditorTest {
 protected:
  static void SetUpTestSuite() {
    sDisplay = std::make_unique<q3test::XvfbServer>();
    // A server that did not start leaves the pointer null, which SetUp() takes as the sign to
    // skip.
    if (!sDisplay->Running()) sDisplay.reset();
  }
  static void TearDownTestSuite() { sDisplay.reset(); }

  void SetUp() override {
    EditorTest::SetUp();
    if (!sDisplay) GTEST_SKIP() << "Xvfb did not start";
    iplug::SetPlatformMessageBoxHandler(nullptr);  // the real box
    setenv("DISPLAY", sDisplay->Display().c_str(), 1);
    mHostDisplay = XOpenDisplay(sDisplay->Display().c_str());
    ASSERT_NE(mHostDisplay, nullptr);
    // The host's top-level window with the editor embedded in it.
    mHost = XCreateSimpleWindow(mHostDisplay, DefaultRootWindow(mHostDisplay), 100, 100, 624, 500,
                                0, 0, 0);
    XMapWindow(mHostDisplay, mHost);
    // The server must know the host window before another connection names it as a parent, so the
    // buffered requests are sent and waited for here.
    XSync(mHostDisplay, False);
    plug = MakePlug();
    plug->mMakeGraphicsFunc = nullptr;
  }
  void TearDown() override {
    // The editor goes first, while its parent still exists: destroying the host window would
    // destroy the windows inside it as well. After a skipped SetUp() both pointers are null, and
    // this still runs.
    plug.reset();
    if (mHostDisplay) {
      XDestroyWindow(mHostDisplay, mHost);
      XCloseDisplay(mHostDisplay);
    }
    EditorTest::TearDown();
  }
  void OpenEditorInHost() {
    plug->mMakeGraphicsFunc = [this] { return new IGraphicsLinux(*plug, 624, 500); };
    plug->mLayoutFunc = [](iplug::igraphics::IGraphics*) {};
    // An X window is a number, not an address; it only travels in the pointer parameter.
    ASSERT_NE(plug->OpenWindow(reinterpret_cast<void*>(static_cast<uintptr_t>(mHost))), nullptr);
  }
  static std::string ArtifactPath(const std::string& name) {
    const std::filesystem::path folder = std::filesystem::path(Q3_BINARY_DIR) / "artifacts";
    std::filesystem::create_directories(folder);
    return (folder / name).string();
  }

  static std::unique_ptr<q3test::XvfbServer> sDisplay;
  Display* mHostDisplay = nullptr;
  Window mHost = 0;
  EditorPlugPtr plug;
};

std::unique_ptr<q3test::XvfbServer> X11MessageBoxTest::sDisplay;

TEST_F(X11MessageBoxTest, BoxIsATransientWindowThatClosesOnItsButtonsAndKeys) {
  OpenEditorInHost();
  struct Case {
    iplug::EMsgBoxType type;
    Answer answer;
    iplug::EMsgBoxResult result;
    const char* snapshot;
  };
  const Case cases[] = {
      {iplug::kMB_OK, Answer::kClickLast, iplug::kOK, "message_box_ok.png"},
      {iplug::kMB_OK, Answer::kReturn, iplug::kOK, ""},
      {iplug::kMB_OKCANCEL, Answer::kClickLast, iplug::kCANCEL, "message_box_ok_cancel.png"},
      {iplug::kMB_OKCANCEL, Answer::kClickFirst, iplug::kOK, ""},
      {iplug::kMB_YESNO, Answer::kEscape, iplug::kNO, ""},
      {iplug::kMB_YESNO, Answer::kReturn, iplug::kYES, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.snapshot);
    const std::string snapshot = *c.snapshot ? ArtifactPath(c.snapshot) : "";
    // The launch policy matters: a deferred user would not run before user.get(), and
    // ShowMessageBox() would wait for an answer that cannot come.
    auto user =
        std::async(std::launch::async, PlayUser, sDisplay->Display(), mHost, c.answer, snapshot);
    const iplug::EMsgBoxResult result =
        plug->GetUI()->ShowMessageBox("Plugin update is available", "Check for update", c.type);
    const Seen seen = user.get();
    ASSERT_TRUE(seen.found);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(seen.caption, "Check for update");
    EXPECT_EQ(seen.text, "Plugin update is available");
    EXPECT_TRUE(seen.transientForHost);
    // Besides checking the close, this makes sure the next case's user cannot find the box of this
    // one.
    EXPECT_EQ(FindBox(mHostDisplay), 0u);  // closed
    if (!snapshot.empty()) {
      EXPECT_TRUE(std::filesystem::is_regular_file(snapshot));
    }
  }
}

// The pixels of a PNG snapshot.
std::vector<uint32_t> SnapshotPixels(const std::string& path) {
  std::vector<uint32_t> pixels;
  cairo_surface_t* image = cairo_image_surface_create_from_png(path.c_str());
  if (cairo_surface_status(image) == CAIRO_STATUS_SUCCESS) {
    const int stride = cairo_image_surface_get_stride(image);
    const unsigned char* data = cairo_image_surface_get_data(image);
    for (int y = 0; y < cairo_image_surface_get_height(image); ++y)
      for (int x = 0; x < cairo_image_surface_get_width(image); ++x)
        pixels.push_back(reinterpret_cast<const uint32_t*>(data + y * stride)[x]);
  }
  cairo_surface_destroy(image);
  return pixels;
}

// A text that is not valid UTF-8 (a file name may hold any bytes) is shown with U+FFFD for its
// bad bytes, as the same box with those characters would be: text, buttons and all.
TEST_F(X11MessageBoxTest, TextThatIsNotUtf8IsShownWithReplacements) {
  OpenEditorInHost();
  const std::string r = "\xEF\xBF\xBD";  // U+FFFD
  struct Case {
    std::string text;
    const char* snapshot;
  };
  const Case cases[] = {
      {"The preset file could not be written.\n/home/u/Caf\xC3 \xFF.kzs", "message_box_bad.png"},
      {"The preset file could not be written.\n/home/u/Caf" + r + " " + r + ".kzs",
       "message_box_replaced.png"},
  };
  for (const Case& c : cases) {
    auto user = std::async(std::launch::async, PlayUser, sDisplay->Display(), mHost,
                           Answer::kReturn, ArtifactPath(c.snapshot));
    EXPECT_EQ(plug->GetUI()->ShowMessageBox(c.text.c_str(), "Save preset", iplug::kMB_OK),
              iplug::kOK);
    const Seen seen = user.get();
    ASSERT_TRUE(seen.found);
    EXPECT_EQ(seen.text, cases[1].text);
  }
  const std::vector<uint32_t> bad = SnapshotPixels(ArtifactPath(cases[0].snapshot));
  ASSERT_FALSE(bad.empty());
  EXPECT_TRUE(bad == SnapshotPixels(ArtifactPath(cases[1].snapshot)));
}

TEST_F(X11MessageBoxTest, AboutBoxFromTheIdleHandlerIsARealWindow) {
  // The automatic version check counts as done, so the idle tick below has no reason to ask a
  // service.
  gAutoUpdateCheckDone = true;
  plug->mMakeGraphicsFunc = [this] { return new IGraphicsLinux(*plug, 624, 500); };
  plug->mLayoutFunc = [](iplug::igraphics::IGraphics*) {};
  ASSERT_NE(plug->OpenWindow(reinterpret_cast<void*>(static_cast<uintptr_t>(mHost))), nullptr);
  // The box is not opened here but by OnIdle(), which is why the user can be started in between.
  plug->OnParamChange(kActionAbout, iplug::kUI, -1);
  auto user = std::async(std::launch::async, PlayUser, sDisplay->Display(), mHost, Answer::kReturn,
                         ArtifactPath("about_box.png"));
  plug->OnIdle();
  const Seen seen = user.get();
  ASSERT_TRUE(seen.found);
  EXPECT_EQ(seen.caption, "About");
  EXPECT_GT(seen.height, 17 * 14);  // every line of the text has its row
  EXPECT_FALSE(plug->mAboutRequested);
}

// The platform's timer thread runs the idle tick under the host-call lock when the host has no
// run loop; the About box it opens waits for the user with that lock let go.
class X11BoxOnTimerThreadTest : public X11MessageBoxTest {
 protected:
  void SetUp() override {
    X11MessageBoxTest::SetUp();
    if (IsSkipped()) return;
    gAutoUpdateCheckDone = true;
    OpenEditorInHost();
    plug->OnParamChange(kActionAbout, iplug::kUI, -1);
    mTimer = std::thread([this] {
      std::lock_guard<iplug::HostCallMutex> tick(plug->GetMainThreadMutex());
      plug->OnIdle();
    });
    for (int tries = 0; tries < 3000 && !mBox; ++tries) {
      mBox = FindBox(mHostDisplay);
      if (!mBox) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  void TearDown() override {
    // A build that holds the lock in the box: the user answers at last, so the test ends.
    if (mTimer.joinable()) {
      if (FindBox(mHostDisplay)) PlayUser(sDisplay->Display(), mHost, Answer::kReturn, "");
      mTimer.join();
    }
    X11MessageBoxTest::TearDown();
  }
  // The host's call on a thread of its own; false when it had not returned after a bound that
  // only a broken build reaches (the user then answers the box, so that the call can end).
  template <class Call>
  bool GoesOn(Call call) {
    auto host = std::async(std::launch::async, call);
    if (host.wait_for(std::chrono::seconds(20)) == std::future_status::ready) return true;
    PlayUser(sDisplay->Display(), mHost, Answer::kReturn, "");
    host.wait();
    return false;
  }
  std::thread mTimer;
  Window mBox = 0;
};

TEST_F(X11BoxOnTimerThreadTest, HostCallsGoOnWhileTheBoxWaits) {
  ASSERT_NE(mBox, 0u) << "no box";
  EXPECT_TRUE(plug->UserWaitInProgress());
  Steinberg::MemoryStream stream;
  EXPECT_TRUE(GoesOn([&] { return plug->getState(&stream); }));
  EXPECT_NE(FindBox(mHostDisplay), 0u) << "the box still waits for the user";
  EXPECT_TRUE(GoesOn([&] { return plug->setParamNormalized(kTargetLevel, 0.5); }));
  const Seen seen = PlayUser(sDisplay->Display(), mHost, Answer::kReturn, "");
  EXPECT_TRUE(seen.found);
  EXPECT_EQ(seen.caption, "About");
  mTimer.join();
  EXPECT_FALSE(plug->UserWaitInProgress());
  EXPECT_FALSE(plug->mAboutRequested);
  EXPECT_FALSE(stream.Bytes().empty());
}

// The host closes the editor while its box waits: the box goes with the editor, the idle tick
// that opened it finishes before the editor is destroyed, and nobody had to answer.
TEST_F(X11BoxOnTimerThreadTest, ClosingTheEditorClosesTheWaitingBox) {
  ASSERT_NE(mBox, 0u) << "no box";
  EXPECT_TRUE(GoesOn([&] {
    // As the view's removed() does: under the lock.
    std::lock_guard<iplug::HostCallMutex> call(plug->GetMainThreadMutex());
    plug->CloseWindow();
    return true;
  }));
  mTimer.join();
  EXPECT_EQ(FindBox(mHostDisplay), 0u);
  EXPECT_EQ(plug->GetUI(), nullptr);
  EXPECT_FALSE(plug->UserWaitInProgress());
  // The next editor shows its boxes as before.
  OpenEditorInHost();
  auto user = std::async(std::launch::async, PlayUser, sDisplay->Display(), mHost, Answer::kReturn,
                         std::string());
  EXPECT_EQ(plug->GetUI()->ShowMessageBox("text", "caption", iplug::kMB_OKCANCEL), iplug::kOK);
  EXPECT_TRUE(user.get().found);
}

}  // namespace
}  // namespace menutest
