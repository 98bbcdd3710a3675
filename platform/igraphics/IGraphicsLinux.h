#pragma once
// The graphics object of this platform: everything is drawn with Cairo (text through FreeType)
// into an image surface of the window's pixel size, the back buffer. Two back ends show it:
// - X11: OpenWindow(parent) opens a Display connection of its own, creates the editor window as
//   a child of the host's X11 window and copies the back buffer into it; the host's run loop
//   watches GetEventFD() and calls ProcessPlatformEvents() and OnFrameTimer().
// - offscreen: OpenWindow(nullptr); tests synthesise events and read the back buffer
//   (GetPixel, WritePNG).

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "platform/igraphics/IGraphics.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;
typedef struct _cairo_font_face cairo_font_face_t;

namespace iplug {
namespace igraphics {

// Keeps Cairo, and with it Xlib, FreeType, fontconfig and pixman, in the process once a module
// that uses them was loaded: they hold process-wide state and hooks that must not be unloaded
// with the module. The module itself still unloads.
void KeepGraphicsLibrariesLoaded();

class IGraphicsLinux : public IGraphics {
 public:
  IGraphicsLinux(IGEditorDelegate& dlg, int w, int h, int fps = 0, float scale = 1.f);
  ~IGraphicsLinux() override;

  void* OpenWindow(void* parent) override;
  void CloseWindow() override;
  bool WindowIsOpen() const override;
  bool DrawContextValid() const override { return mDrawContextValid; }
  void SetDrawContextValid(bool valid) override { mDrawContextValid = valid; }
  bool IsOffscreen() const { return mWindow == 0; }

  // ---- X11 back end, for the view
  // The X connection's file descriptor, -1 offscreen.
  int GetEventFD() const override;
  // Handles every queued X event.
  void ProcessPlatformEvents() override;
  void OnFrameTimer() override;
  // The host's onSize: the window takes this size in device pixels.
  void SetPlatformWindowSize(int w, int h) override;
  bool GetPlatformWindowSize(int& w, int& h) const override;
  // The server dropped the connection (its handlers mark it, XConnection.h); dropping it closes
  // our side, and the editor draws nowhere until it is closed.
  bool ConnectionLost() const override;
  void DropLostConnection() override;
  unsigned long GetWindowID() const { return mWindow; }
  // False while the window is not viewable (the host hid it): drawing waits.
  bool WindowIsViewable();

  // ---- the back buffer (both back ends)
  // 0xAARRGGBB of the device pixel (x, y), 0 outside.
  uint32_t GetPixel(int x, int y) const;
  bool WritePNG(const char* path) const;
  // Draws every dirty control now (the frame timer's redraw without events); true when
  // something was drawn.
  bool DrawDirty();
  // Counts of frames drawn and bitmap files decoded, for tests.
  int NFramesDrawn() const { return mFramesDrawn; }
  int NBitmapFilesLoaded() const { return mBitmapFilesLoaded; }

  bool LoadFont(const char* fontID, const char* fileNameOrResID) override;
  IBitmap LoadBitmap(const char* name, int nStates = 1, bool framesAreHorizontal = false,
                     int targetScale = 0) override;

  void DrawBitmap(const IBitmap& bitmap, const IRECT& bounds, int frame = 1,
                  const IBlend* pBlend = nullptr) override;
  void DrawText(const IText& text, const char* str, const IRECT& bounds,
                const IBlend* pBlend = nullptr) override;
  float MeasureText(const IText& text, const char* str, IRECT& bounds) override;
  void FillRect(const IColor& color, const IRECT& bounds, const IBlend* pBlend = nullptr) override;
  void DrawRect(const IColor& color, const IRECT& bounds, const IBlend* pBlend = nullptr,
                float thickness = 1.f) override;
  void FillRoundRect(const IColor& color, const IRECT& bounds, float cornerRadius = 5.f,
                     const IBlend* pBlend = nullptr) override;
  void DrawLine(const IColor& color, float x1, float y1, float x2, float y2,
                const IBlend* pBlend = nullptr, float thickness = 1.f) override;
  void FillTriangle(const IColor& color, float x1, float y1, float x2, float y2, float x3, float y3,
                    const IBlend* pBlend = nullptr) override;

  void HideMouseCursor(bool hide = true, bool lock = true) override;
  MessageBoxOwner GetMessageBoxOwner() const override;

 protected:
  void BeginFrame(const IRECT& area) override;
  void EndFrame(const IRECT& area) override;
  void PlatformResize(bool resizeWindow) override;
  void PlatformSetCursor(ECursor cursor) override;
  void PlatformTextEntryStarted() override;
  void PlatformWindowFillChanged() override;

 private:
  struct X11State;
  struct Font;

  bool CreateBackBuffer();
  void ReleaseBackBuffer();
  bool OpenX11Window(unsigned long parent);
  void CloseX11Window();
  void HandleXEvent(void* event);
  void CopyToWindow(const IRECT& deviceArea);
  void SetSourceColor(const IColor& color, const IBlend* pBlend);
  cairo_font_face_t* FontFace(const char* fontID);
  APIBitmap* LoadAPIBitmap(const std::string& fileName, int scale);

  bool mDrawContextValid = false;
  cairo_surface_t* mBackBuffer = nullptr;
  cairo_t* mContext = nullptr;  // valid between BeginFrame and EndFrame
  unsigned long mWindow = 0;
  std::unique_ptr<X11State> mX;
  std::map<std::string, std::unique_ptr<Font>> mFonts;
  std::map<std::string, std::unique_ptr<APIBitmap>> mBitmapCache;  // by file name
  int mFramesDrawn = 0;
  int mBitmapFilesLoaded = 0;
  bool mWindowNeedsFullCopy = false;
  bool mConnectionDropped = false;
};

}  // namespace igraphics
}  // namespace iplug
