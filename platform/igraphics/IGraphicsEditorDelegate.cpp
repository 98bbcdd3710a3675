/*
 * Makes the graphics object when it is first needed, by a size query or by OpenWindow, and deletes
 * it in CloseWindow, so a size query and the opening that follows share one object. The screen
 * scale is kept here and handed to each new object. Parameter values reach the controls through
 * GetUI, so they are dropped while no valid editor is open.
 */
#include "platform/igraphics/IGraphicsEditorDelegate.h"

#include <cmath>

#include "platform/igraphics/IGraphics.h"
#include "platform/igraphics/IGraphicsLinux.h"

namespace iplug {

namespace {
// When the module that holds the editor loads: its drawing libraries stay once brought in.
const bool kGraphicsLibrariesKept = (igraphics::KeepGraphicsLibrariesLoaded(), true);
}  // namespace

IGEditorDelegate::IGEditorDelegate(int nParams) { AddParams(nParams); }

IGEditorDelegate::~IGEditorDelegate() { CloseWindow(); }

void IGEditorDelegate::SendParameterValueFromDelegate(int paramIdx, double value, bool normalized) {
  igraphics::IGraphics* ui = GetUI();
  IParam* param = GetParam(paramIdx);
  if (!ui || !param) return;
  const double normalizedValue = normalized ? value : param->ToNormalized(value);
  ui->ForControlWithParam(paramIdx, [&](igraphics::IControl& control) {
    // One control can show several parameters, so only the value slots linked to this one are set.
    for (int v = 0; v < control.NVals(); ++v)
      if (control.GetParamIdx(v) == paramIdx) control.SetValueFromDelegate(normalizedValue, v);
  });
}

void IGEditorDelegate::LayoutUI(igraphics::IGraphics* pGraphics) {
  if (mLayoutFunc) mLayoutFunc(pGraphics);
}

bool IGEditorDelegate::GetEditorWindowSize(int& width, int& height) {
  if (!mGraphics && mMakeGraphicsFunc) {
    mGraphics = mMakeGraphicsFunc();
    // If the new object refuses the stored scale, the stored value follows the object's own.
    if (mGraphics && !mGraphics->SetScreenScale(mScreenScale))
      mScreenScale = mGraphics->GetScreenScale();
  }
  if (!mGraphics) return false;
  if (mGraphicsOpen && mGraphics->GetPlatformWindowSize(width, height)) return true;
  width = mGraphics->WindowWidth();
  height = mGraphics->WindowHeight();
  return true;
}

bool IGEditorDelegate::SetEditorScreenScale(float scale) {
  // Written as a negated range test so that NaN is refused too.
  if (!(scale >= kMinScreenScale && scale <= kMaxScreenScale)) return false;
  if (mGraphics && !mGraphics->SetScreenScale(scale)) return false;
  mScreenScale = scale;
  return true;
}

void* IGEditorDelegate::OpenWindow(void* parent) {
  if (mGraphicsOpen) return nullptr;
  if (!mGraphics && mMakeGraphicsFunc) {
    mGraphics = mMakeGraphicsFunc();
    if (mGraphics && !mGraphics->SetScreenScale(mScreenScale))
      mScreenScale = mGraphics->GetScreenScale();
  }
  if (!mGraphics) return nullptr;
  // The graphics object sets its drawing-context flag while it creates surface and window.
  void* window = mGraphics->OpenWindow(parent);
  mUIValid = mGraphics->DrawContextValid();
  mGraphicsOpen = true;
  LayoutUI(mGraphics);
  mGraphics->SetAllControlsDirty();
  OnUIOpen();
  return window;
}

void IGEditorDelegate::CloseWindow() {
  if (!mGraphics) return;
  // A box or a dialog of this editor that still waits closes first: it is owned by the window.
  EndUserWaits();
  if (mGraphicsOpen) OnUIClose();
  // The members are cleared before the window closes, so a call arriving meanwhile finds no editor
  // and a nested CloseWindow returns at once. OnUIClose runs earlier and can still use GetUI.
  igraphics::IGraphics* graphics = mGraphics;
  mGraphics = nullptr;
  mGraphicsOpen = false;
  graphics->CloseWindow();
  delete graphics;
}

}  // namespace iplug
