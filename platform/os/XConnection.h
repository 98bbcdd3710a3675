#pragma once
// The editor's own X connections. Xlib's error handlers are process-wide and belong to the host:
// its default ones end the process on a protocol error or a lost connection, and so do GTK's. While
// one of our connections is open, handlers of ours stand in front of the host's: errors on our
// connections are counted and a lost connection is marked, everything else goes on to the host's
// handlers. A lost connection stays unusable (Xlib's calls on it return at once); its owner closes
// it. Without Xlib's per-connection exit handler (libX11 before 1.8) a lost connection of ours
// still ends the process as before: Xlib exits once the handler returns.

typedef struct _XDisplay Display;

namespace iplug {

// XOpenDisplay(displayName) with the connection registered; null when no connection can be made.
Display* OpenXConnection(const char* displayName = nullptr);
// Unregisters and closes; the host's handlers are back once the last connection is closed.
void CloseXConnection(Display* display);
// Protocol errors seen on the connection so far (for a trap around a few requests).
unsigned long XConnectionErrorCount(Display* display);
// True once the server dropped the connection.
bool XConnectionLost(Display* display);

}  // namespace iplug
