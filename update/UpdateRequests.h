#pragma once
// The two version checks the idle handler runs while an editor is open, in this order.

#include "presets/IMPlugPaths.h"
#include "update/UpdateCheck.h"

// The automatic check, once per process: when "Online Update Check" is on (updateCheckMirror
// above 0) and no instance has started it yet. Shows nothing; sets gUpdateAvailable. The
// process-wide flag is claimed before the transfer, so a failing check is not repeated.
void RunAutomaticUpdateCheck(IMPlugPaths& paths, double updateCheckMirror,
                             const UpdateService& service = UpdateService());

// The manual check the user asked for (the caller clears its request flag first): shows the
// result in a message box and sets gUpdateAvailable from it.
void RunManualUpdateCheck(IMPlugPaths& paths, const UpdateService& service = UpdateService());
