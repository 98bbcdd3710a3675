#include "platform/iplug/IGEditorDelegate.h"

#include "platform/igraphics/IGraphics.h"

namespace iplug {

IGEditorDelegate::IGEditorDelegate(int nParams) {
  for (int i = 0; i < nParams; ++i) mParams.Add(new IParam());
}

IGEditorDelegate::~IGEditorDelegate() {
  // The editor goes first, while the parameters still exist. Virtual calls made from here, such as
  // OnUIClose, no longer reach a derived class.
  CloseWindow();
  mParams.Empty(true);
}

void IGEditorDelegate::OnRestoreState() {
  for (int i = 0; i < NParams(); ++i) SendParameterValueFromDelegate(i, GetParam(i)->GetNormalized(), true);
}

void IGEditorDelegate::SendParameterValueFromDelegate(int /*paramIdx*/, double /*value*/, bool /*normalized*/) {
  // The editor's controls follow parameters once an editor exists; without one there is nothing to show.
}

void* IGEditorDelegate::OpenWindow(void* /*parent*/) {
  if (!mGraphics && mMakeGraphicsFunc) {
    mGraphics = mMakeGraphicsFunc();
    if (mGraphics && mLayoutFunc) mLayoutFunc(mGraphics);
  }
  if (mGraphics) OnUIOpen();
  return mGraphics;
}

void IGEditorDelegate::CloseWindow() {
  if (!mGraphics) return;
  OnUIClose();
  delete mGraphics;
  mGraphics = nullptr;
}

}  // namespace iplug
