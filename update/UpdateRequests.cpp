/*
 * Starts version checks for a plug-in instance and later takes in their outcome. Manual and
 * automatic requests both go through StartQuery, which hands the transfer to a background thread
 * and does not wait for it; FinishUpdateCheck has to be called again until it collects the
 * outcome. The address of paths identifies the requester throughout, while gUpdateAvailable and
 * gAutoUpdateCheckDone are shared by the whole process.
 */
#include "update/UpdateRequests.h"

#include <algorithm>
#include <cstring>

#include "platform/iplug/IPlugConstants.h"
#include "update/BackgroundCheck.h"
#include "update/UpdateMessageBox.h"

namespace {

enum class QueryStart { kStarted, kBusy, kFailed };

// Builds the request address for serverName, resets the error state and starts asking.
QueryStart StartQuery(IMPlugPaths& paths, UpdateCheckKind kind, const char* serverName,
                      const char* currentVersion, const UpdateService& service) {
  // Tested before the reset below, so a refused request leaves the error state of the last check
  // in place.
  if (BackgroundUpdateCheckBusy()) return QueryStart::kBusy;
  char url[kUpdateUrlSize];
  paths.mErrorCode = -1;
  paths.mErrorText[0] = '\0';
  // An address that does not fit would ask for something else: nothing is sent.
  if (!BuildUpdateCheckUrl(service.baseUrl, serverName, url, sizeof url))
    return QueryStart::kFailed;
  if (StartBackgroundUpdateCheck(&paths, kind, url, currentVersion, service.transferTimeoutSeconds))
    return QueryStart::kStarted;
  // Another instance's timer thread may have started one in between.
  return BackgroundUpdateCheckBusy() ? QueryStart::kBusy : QueryStart::kFailed;
}

}  // namespace

bool ShowUpdateCheckResult(IMPlugPaths& paths, UpdateCheckResult result) {
  if (auto* messages = dynamic_cast<IUpdateMessageBox*>(paths.mPlug))
    messages->ShowUpdateMessage(UpdateCheckMessage(result), kUpdateMessageCaption);
  return result == kUpdateAvailable;
}

bool CheckForUpdate(IMPlugPaths& paths, const char* serverName, const char* currentVersion,
                    const UpdateService& service) {
  switch (StartQuery(paths, UpdateCheckKind::kManual, serverName, currentVersion, service)) {
    case QueryStart::kStarted: return true;
    case QueryStart::kBusy: return false;
    case QueryStart::kFailed: break;
  }
  // No thread was started, so nothing will be collected later and the failure is shown here; the
  // call returns false, which clears the flag.
  gUpdateAvailable = ShowUpdateCheckResult(paths, kUpdateServiceUnavailable);
  return true;
}

bool RunManualUpdateCheck(IMPlugPaths& paths, const UpdateService& service) {
  char serverName[iplug::MAX_PLUGIN_NAME_LEN];
  MapUpdateProductName(kUpdateBuildName, serverName, sizeof serverName);
  return CheckForUpdate(paths, serverName, kUpdateRunningVersion, service);
}

void RunAutomaticUpdateCheck(IMPlugPaths& paths, double updateCheckMirror,
                             const UpdateService& service) {
  if (!(updateCheckMirror > 0.0) || gAutoUpdateCheckDone || BackgroundUpdateCheckBusy()) return;
  // Several timer threads may pass the test above together; the exchange lets one of them go on.
  if (gAutoUpdateCheckDone.exchange(true)) return;
  char serverName[iplug::MAX_PLUGIN_NAME_LEN];
  MapUpdateProductName(kUpdateBuildName, serverName, sizeof serverName);
  switch (
      StartQuery(paths, UpdateCheckKind::kAutomatic, serverName, kUpdateRunningVersion, service)) {
    case QueryStart::kStarted: break;
    case QueryStart::kBusy: gAutoUpdateCheckDone = false; break;  // a later tick starts it
    // gAutoUpdateCheckDone stays set here, so later ticks do not retry a failed start.
    case QueryStart::kFailed: gUpdateAvailable = false; break;
  }
}

void FinishUpdateCheck(IMPlugPaths& paths) {
  UpdateCheckOutcome outcome;
  if (!CollectBackgroundUpdateCheck(&paths, &outcome)) return;
  gUpdateAvailable = outcome.result == kUpdateAvailable;
  // The flag above is process-wide and takes any outcome, but the error state and message belong
  // to the instance that asked.
  if (!outcome.requesterKnown) return;
  paths.mErrorCode = outcome.errorCode;
  std::memcpy(paths.mErrorText, outcome.errorText,
              std::min(sizeof paths.mErrorText, sizeof outcome.errorText));
  paths.mErrorText[sizeof paths.mErrorText - 1] = '\0';
  if (outcome.kind == UpdateCheckKind::kManual) ShowUpdateCheckResult(paths, outcome.result);
}

// Checks are matched by address alone: without this call, a later IMPlugPaths at the same address
// could collect this one's outcome.
void ForgetUpdateChecks(IMPlugPaths& paths) { ReleaseBackgroundUpdateCheck(&paths); }
