#include "update/BackgroundCheck.h"

#include <curl/curl.h>
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <cstring>
#include <mutex>

namespace {

// The one check of the process. Touched by the main thread (or an instance's timer thread where
// the host has no run loop) and by the check's own thread; never by an audio thread.
class BackgroundCheck {
 public:
  ~BackgroundCheck() { Stop(); }  // the module is unloaded or the process ends

  bool Start(const void* requester, UpdateCheckKind kind, const char* url,
             const char* currentVersion, long transferTimeoutSeconds) {
    if (!url || !currentVersion || std::strlen(url) >= sizeof mUrl ||
        std::strlen(currentVersion) >= sizeof mCurrentVersion)
      return false;
    std::lock_guard<std::mutex> lock(mMutex);
    if (mPhase != Phase::kIdle) return false;
    std::strcpy(mUrl, url);
    std::strcpy(mCurrentVersion, currentVersion);
    mTransferTimeoutSeconds = transferTimeoutSeconds;
    mRequester = requester;
    mOutcome = UpdateCheckOutcome{};
    mOutcome.kind = kind;
    mCancel = false;
    // The global set-up stays on the starting thread; the check's own init and clean-up
    // inside the transfer then only count references.
    curl_global_init(CURL_GLOBAL_ALL);
    // The thread takes no signal meant for the host's threads.
    sigset_t all, previous;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &previous);
    const bool started = pthread_create(&mThread, nullptr, &BackgroundCheck::Run, this) == 0;
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (!started) {
      curl_global_cleanup();
      return false;
    }
    mPhase = Phase::kRunning;
    return true;
  }

  bool Collect(const void* requester, UpdateCheckOutcome* outcome) {
    // Every idle tick asks; while nothing has ended that costs no lock.
    if (mPhase.load(std::memory_order_acquire) != Phase::kDone) return false;
    {
      std::lock_guard<std::mutex> lock(mMutex);
      if (mPhase != Phase::kDone || (mRequester && mRequester != requester)) return false;
      if (outcome) {
        *outcome = mOutcome;
        outcome->requesterKnown = mRequester != nullptr;
      }
      mPhase = Phase::kJoining;
    }
    Join();
    return true;
  }

  bool Busy() {
    std::lock_guard<std::mutex> lock(mMutex);
    return mPhase != Phase::kIdle;
  }

  void Release(const void* requester) {
    std::lock_guard<std::mutex> lock(mMutex);
    if (mPhase != Phase::kIdle && mRequester == requester) mRequester = nullptr;
  }

  void Stop() {
    {
      std::lock_guard<std::mutex> lock(mMutex);
      if (mPhase != Phase::kRunning && mPhase != Phase::kDone) return;
      mPhase = Phase::kJoining;
    }
    mCancel = true;
    Join();
  }

 private:
  enum class Phase { kIdle, kRunning, kDone, kJoining };

  static void* Run(void* self) {
    auto* check = static_cast<BackgroundCheck*>(self);
    UpdateCheckOutcome& outcome = check->mOutcome;  // the main thread reads it only when done
    outcome.result = FetchLatestVersion(check->mCurrentVersion, check->mUrl, outcome.errorText,
                                        sizeof outcome.errorText, &outcome.errorCode,
                                        check->mTransferTimeoutSeconds, &check->mCancel);
    std::lock_guard<std::mutex> lock(check->mMutex);
    if (check->mPhase == Phase::kRunning)
      check->mPhase.store(Phase::kDone, std::memory_order_release);
    return nullptr;
  }

  // Called by the one caller that moved the phase to kJoining.
  void Join() {
    pthread_join(mThread, nullptr);
    curl_global_cleanup();
    std::lock_guard<std::mutex> lock(mMutex);
    mPhase = Phase::kIdle;
  }

  std::mutex mMutex;
  // Written under mMutex; read without it only by Collect's first test.
  std::atomic<Phase> mPhase{Phase::kIdle};
  const void* mRequester = nullptr;
  pthread_t mThread{};
  std::atomic<bool> mCancel{false};
  char mUrl[kUpdateUrlSize] = {};
  char mCurrentVersion[64] = {};
  long mTransferTimeoutSeconds = kUpdateTransferTimeoutSeconds;
  UpdateCheckOutcome mOutcome;
};

BackgroundCheck gBackgroundCheck;

}  // namespace

bool StartBackgroundUpdateCheck(const void* requester, UpdateCheckKind kind, const char* url,
                                const char* currentVersion, long transferTimeoutSeconds) {
  return gBackgroundCheck.Start(requester, kind, url, currentVersion, transferTimeoutSeconds);
}

bool CollectBackgroundUpdateCheck(const void* requester, UpdateCheckOutcome* outcome) {
  return gBackgroundCheck.Collect(requester, outcome);
}

bool BackgroundUpdateCheckBusy() { return gBackgroundCheck.Busy(); }

void ReleaseBackgroundUpdateCheck(const void* requester) { gBackgroundCheck.Release(requester); }

void StopBackgroundUpdateCheck() { gBackgroundCheck.Stop(); }
