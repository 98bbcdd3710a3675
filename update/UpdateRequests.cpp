#include "update/UpdateRequests.h"

#include "platform/igraphics/IGraphics.h"
#include "platform/iplug/IPlugConstants.h"

namespace {

// Builds the request address for serverName, resets the error state and asks the service.
UpdateCheckResult QueryLatestVersion(IMPlugPaths& paths, const char* serverName,
                                     const char* currentVersion, const UpdateService& service) {
  char url[kUpdateUrlSize];
  paths.mErrorCode = -1;
  paths.mErrorText[0] = '\0';
  // An address that does not fit would ask for something else: nothing is sent.
  if (!BuildUpdateCheckUrl(service.baseUrl, serverName, url, sizeof url))
    return kUpdateServiceUnavailable;
  return FetchLatestVersion(currentVersion, url, paths.mErrorText, sizeof paths.mErrorText,
                            &paths.mErrorCode, service.transferTimeoutSeconds);
}

}  // namespace

bool CheckForUpdate(IMPlugPaths& paths, const char* serverName, const char* currentVersion,
                    const UpdateService& service) {
  const UpdateCheckResult result = QueryLatestVersion(paths, serverName, currentVersion, service);
  if (paths.mPlug) {
    if (iplug::igraphics::IGraphics* ui = paths.mPlug->GetUI())
      ui->ShowMessageBox(UpdateCheckMessage(result), kUpdateMessageCaption, iplug::kMB_OK, nullptr);
  }
  return result == kUpdateAvailable;
}

void RunAutomaticUpdateCheck(IMPlugPaths& paths, double updateCheckMirror,
                             const UpdateService& service) {
  if (!(updateCheckMirror > 0.0)) return;
  if (gAutoUpdateCheckDone.exchange(true)) return;
  char serverName[iplug::MAX_PLUGIN_NAME_LEN];
  MapUpdateProductName(kUpdateBuildName, serverName, sizeof serverName);
  gUpdateAvailable = QueryLatestVersion(paths, serverName, kUpdateRunningVersion, service) ==
                     kUpdateAvailable;
}

void RunManualUpdateCheck(IMPlugPaths& paths, const UpdateService& service) {
  char serverName[iplug::MAX_PLUGIN_NAME_LEN];
  MapUpdateProductName(kUpdateBuildName, serverName, sizeof serverName);
  gUpdateAvailable = CheckForUpdate(paths, serverName, kUpdateRunningVersion, service);
}
