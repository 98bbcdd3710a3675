#pragma once
// Starting the desktop's programs: file dialogs (zenity, else kdialog) and opening a file or
// web address (xdg-open). Each is started with posix_spawn and an argument vector, never
// through a shell. Tests replace both through the handlers.

#include <functional>
#include <string>

#include "platform/os/UserWait.h"

namespace iplug {

// Asks for a file to open or to save, starting in folder, filtered by extension (without dot;
// empty: any). Returns the chosen path, empty on cancel or when no dialog program exists (then
// noDialogProgram, when given, is set). Blocks until the dialog closes, or until the cancel is
// signalled (the dialog is then ended, as cancelled).
std::string PromptForFilePath(bool save, const std::string& folder, const std::string& extension,
                              bool* noDialogProgram = nullptr,
                              const UserWaitCancel* cancel = nullptr);

// What the user is told when no dialog program is installed.
constexpr const char* kNoFileDialogMessage =
    "No file dialog program was found.\nInstall zenity (or kdialog) to choose preset files.";
constexpr const char* kNoFileDialogCaption = "File dialog";

// Opens the address or file with the system's default application. True when the opener
// started.
bool OpenURLWithSystem(const std::string& url);

using FilePromptHandler =
    std::function<std::string(bool save, const std::string& folder, const std::string& extension)>;
using OpenURLHandler = std::function<bool(const std::string& url)>;
// Empty handlers restore the desktop's programs.
void SetFilePromptHandler(FilePromptHandler handler);
void SetOpenURLHandler(OpenURLHandler handler);

}  // namespace iplug
