/*
 * Keeps the parameter objects from AddParams until the destructor, whose Empty(true) deletes them,
 * and supplies the default restore and wait that derived classes may override.
 */
#include "platform/iplug/IPlugEditorDelegate.h"

namespace iplug {

IEditorDelegate::~IEditorDelegate() { mParams.Empty(true); }

void IEditorDelegate::AddParams(int nParams) {
  for (int i = 0; i < nParams; ++i) mParams.Add(new IParam());
}

void IEditorDelegate::OnRestoreState() {
  for (int i = 0; i < NParams(); ++i)
    SendParameterValueFromDelegate(i, GetParam(i)->GetNormalized(), true);
}

void IEditorDelegate::WaitForUser(const std::function<void(const UserWaitCancel*)>& wait) {
  wait(nullptr);
}

}  // namespace iplug
