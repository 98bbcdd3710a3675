#include "platform/os/XConnection.h"

#include <dlfcn.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>

#include <algorithm>
#include <mutex>
#include <vector>

#include <X11/Xlib.h>
// The connection's flags: a connection found closed is marked as Xlib marks one after an I/O error.
#include <X11/Xlibint.h>

namespace iplug {

namespace {

using ExitHandler = void (*)(Display*, void*);
using SetExitHandler = void (*)(Display*, ExitHandler, void*);

struct Connection {
  Display* display;
  unsigned long errors;
  bool lost;
  // Xlib returns from a lost connection only with an exit handler of ours on it.
  bool survivesLoss;
};

// The handlers look connections up under this lock; nothing calls into Xlib while it is held.
std::mutex gMutex;
std::vector<Connection> gConnections;
bool gInstalled = false;
XErrorHandler gHostErrorHandler = nullptr;
XIOErrorHandler gHostIOErrorHandler = nullptr;

Connection* Find(Display* display) {
  auto it = std::find_if(gConnections.begin(), gConnections.end(),
                         [display](const Connection& c) { return c.display == display; });
  return it == gConnections.end() ? nullptr : &*it;
}

int OnXError(Display* display, XErrorEvent* event) {
  XErrorHandler host = nullptr;
  {
    std::lock_guard<std::mutex> lock(gMutex);
    if (Connection* c = Find(display)) {
      ++c->errors;
      return 0;
    }
    host = gHostErrorHandler;
  }
  return host ? host(display, event) : 0;
}

int OnXIOError(Display* display) {
  XIOErrorHandler host = nullptr;
  {
    std::lock_guard<std::mutex> lock(gMutex);
    Connection* c = Find(display);
    if (c) c->lost = true;
    if (c && c->survivesLoss) return 0;
    host = gHostIOErrorHandler;
  }
  // The host's connection, or ours where Xlib would exit after any handler: the host decides.
  return host ? host(display) : 0;
}

// Xlib's default exits here; ours leaves the connection marked lost for its owner to close.
void OnXIOErrorExit(Display*, void*) {}

// libX11 1.8 and later; looked up so that the module still loads with an older one.
SetExitHandler FindSetExitHandler() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&XOpenDisplay), &info) == 0 || !info.dli_fname) return nullptr;
  void* library = dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD);
  if (!library) return nullptr;
  auto set = reinterpret_cast<SetExitHandler>(dlsym(library, "XSetIOErrorExitHandler"));
  dlclose(library);  // still loaded: the module links it
  return set;
}

// Another handler was put in front of ours and may call it later: this code stays mapped.
void KeepModuleLoaded() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&OnXError), &info) == 0 || !info.dli_fname) return;
  if (void* self = dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE)) dlclose(self);
}

// The server closed its end (a hang-up, or the end of the stream with nothing before it).
bool SocketClosed(int fd) {
  pollfd socket{fd, POLLIN, 0};
  if (poll(&socket, 1, 0) <= 0) return false;
  if (socket.revents & (POLLERR | POLLHUP | POLLNVAL)) return true;
  if (!(socket.revents & POLLIN)) return false;
  char byte = 0;
  const ssize_t n = recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
  return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
}

}  // namespace

Display* OpenXConnection(const char* displayName) {
  Display* display = XOpenDisplay(displayName);
  if (!display) return nullptr;
  bool survivesLoss = false;
  if (SetExitHandler set = FindSetExitHandler()) {
    set(display, &OnXIOErrorExit, nullptr);
    survivesLoss = true;
  }
  std::lock_guard<std::mutex> lock(gMutex);
  gConnections.push_back({display, 0, false, survivesLoss});
  if (!gInstalled) {
    gHostErrorHandler = XSetErrorHandler(&OnXError);
    gHostIOErrorHandler = XSetIOErrorHandler(&OnXIOError);
    gInstalled = true;
  }
  return display;
}

void CloseXConnection(Display* display) {
  if (!display) return;
  XCloseDisplay(display);  // still registered: errors of the closing requests are ours
  std::lock_guard<std::mutex> lock(gMutex);
  std::erase_if(gConnections, [display](const Connection& c) { return c.display == display; });
  if (!gConnections.empty() || !gInstalled) return;
  // The host's handlers back, unless someone put theirs in front of ours meanwhile: then ours
  // stay where they are in that chain (and keep passing everything on).
  const XErrorHandler current = XSetErrorHandler(gHostErrorHandler);
  const XIOErrorHandler currentIO = XSetIOErrorHandler(gHostIOErrorHandler);
  if (current == &OnXError && currentIO == &OnXIOError) {
    gInstalled = false;
    return;
  }
  XSetErrorHandler(current);
  XSetIOErrorHandler(currentIO);
  KeepModuleLoaded();
}

unsigned long XConnectionErrorCount(Display* display) {
  std::lock_guard<std::mutex> lock(gMutex);
  const Connection* c = Find(display);
  return c ? c->errors : 0;
}

bool XConnectionLost(Display* display) {
  {
    std::lock_guard<std::mutex> lock(gMutex);
    const Connection* c = Find(display);
    if (!c) return false;
    if (c->lost) return true;
  }
  // Seen here first, Xlib never meets the closed socket: once it has had an I/O error its calls
  // return at once, and XCloseDisplay frees the connection without talking to the server. (Its
  // own way there, the handlers above, returns into callers that unlock the display twice.)
  if (!SocketClosed(ConnectionNumber(display))) return false;
  LockDisplay(display);
  display->flags = display->flags | XlibDisplayIOError;
  UnlockDisplay(display);
  std::lock_guard<std::mutex> lock(gMutex);
  if (Connection* c = Find(display)) c->lost = true;
  return true;
}

}  // namespace iplug
