#pragma once
// The version checks on the plug-in's IMPlugPaths mix-in, as the idle handler runs them while an
// editor is open. A check runs on a thread of its own (update/BackgroundCheck.h); the idle
// handler starts it and collects it with FinishUpdateCheck at a later tick.

#include "presets/IMPlugPaths.h"
#include "update/UpdateCheck.h"

// The manual check: resets the mix-in's error state and starts asking the service. True when
// the request has been dealt with: the check started, or it could not be made, in which case
// "Service not available" is shown at once. False while another check is still running: the
// caller keeps the request for a later tick.
bool CheckForUpdate(IMPlugPaths& paths, const char* serverName, const char* currentVersion,
                    const UpdateService& service = UpdateService());

// The manual check the user asked for, with the build's product name and version.
bool RunManualUpdateCheck(IMPlugPaths& paths, const UpdateService& service = UpdateService());

// The automatic check, once per process: when "Online Update Check" is on (updateCheckMirror
// above 0) and no instance has started it yet. Shows nothing. The process-wide flag is claimed
// when the check starts, so a failing check is not repeated; while a manual check is still
// running it waits for a later tick.
void RunAutomaticUpdateCheck(IMPlugPaths& paths, double updateCheckMirror,
                             const UpdateService& service = UpdateService());

// Collects the check paths started once it has ended: libcurl's code and text go to the
// mix-in's mErrorCode and mErrorText, gUpdateAvailable follows the result, and a manual check
// shows its message in the editor's message box (when an editor exists). Also collects a
// check whose instance has gone, for its gUpdateAvailable.
void FinishUpdateCheck(IMPlugPaths& paths);

// Shows the message of result with the caption "Check for update" through the owning plug-in's
// IUpdateMessageBox (update/UpdateMessageBox.h), which shows it when an editor exists; true when
// result is kUpdateAvailable.
bool ShowUpdateCheckResult(IMPlugPaths& paths, UpdateCheckResult result);

// The instance behind paths goes away: a check it started ends without it.
void ForgetUpdateChecks(IMPlugPaths& paths);
