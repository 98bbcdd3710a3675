#pragma once
// One version check at a time, on a thread of its own. The check may wait up to the connect and
// transfer bounds for the service; on the host's main thread that would freeze the host's whole
// UI and every editor in it, so the idle handler starts it here and collects it at a later tick.

#include <cstdint>

#include "update/UpdateCheck.h"

enum class UpdateCheckKind { kAutomatic, kManual };

// What a finished check found, for the main thread.
struct UpdateCheckOutcome {
  UpdateCheckKind kind = UpdateCheckKind::kAutomatic;
  bool requesterKnown = true;  // false: the instance that started it has gone
  UpdateCheckResult result = kUpdateUnknown;
  int32_t errorCode = -1;
  char errorText[kUpdateErrorTextSize] = {};
};

// Starts asking url for requester. False when a check is running or its outcome waits to be
// collected, when url or currentVersion does not fit, or when no thread could be started.
bool StartBackgroundUpdateCheck(const void* requester, UpdateCheckKind kind, const char* url,
                                const char* currentVersion, long transferTimeoutSeconds);

// True once, with its outcome, when the check requester started has ended. A check whose
// requester has gone is collected by whoever asks first.
bool CollectBackgroundUpdateCheck(const void* requester, UpdateCheckOutcome* outcome);

// A check is running or its outcome has not been collected yet.
bool BackgroundUpdateCheckBusy();

// The requester goes away: a check it started ends without it.
void ReleaseBackgroundUpdateCheck(const void* requester);

// Cuts a running check short and waits for its thread, because the module's code is about to
// be unloaded. An outcome not yet collected is dropped.
void StopBackgroundUpdateCheck();
