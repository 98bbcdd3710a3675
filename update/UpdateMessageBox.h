#pragma once
// Where the version check shows its messages. The owning plug-in (IMPlugPaths::mPlug) offers it
// and shows them in its open editor, so the check itself needs nothing of the graphics layer.

class IUpdateMessageBox {
 public:
  // A modal message box with an OK button; nothing when no editor is open.
  virtual void ShowUpdateMessage(const char* text, const char* caption) = 0;

 protected:
  ~IUpdateMessageBox() = default;
};
