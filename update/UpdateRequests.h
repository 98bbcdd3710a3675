#pragma once
// The version checks on the plug-in's IMPlugPaths mix-in; the idle handler runs the last two
// while an editor is open, in this order.

#include "presets/IMPlugPaths.h"
#include "update/UpdateCheck.h"

// The manual check: asks the service, shows the result in the editor's message box (when an
// editor exists) and is true when a newer version is available. The last transfer's libcurl
// code and text go to the mix-in's mErrorCode and mErrorText.
bool CheckForUpdate(IMPlugPaths& paths, const char* serverName, const char* currentVersion,
                    const UpdateService& service = UpdateService());

// The automatic check, once per process: when "Online Update Check" is on (updateCheckMirror
// above 0) and no instance has started it yet. Shows nothing; sets gUpdateAvailable. The
// process-wide flag is claimed before the transfer, so a failing check is not repeated.
void RunAutomaticUpdateCheck(IMPlugPaths& paths, double updateCheckMirror,
                             const UpdateService& service = UpdateService());

// The manual check the user asked for (the caller clears its request flag first): shows the
// result in a message box and sets gUpdateAvailable from it.
void RunManualUpdateCheck(IMPlugPaths& paths, const UpdateService& service = UpdateService());
