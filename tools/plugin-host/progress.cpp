/*
 * Draws one terminal line showing how far a pass has come and how fast it runs against real time.
 * Update limits redraws by a steady clock, while Finish draws regardless of it, ends the line and
 * disables the object, so the destructor's call after an explicit Finish prints nothing.
 */
#include "tools/plugin-host/progress.h"

#include <algorithm>

namespace plugin_host {

namespace {

// Four redraws a second: smooth to the eye, nothing against the pass's own speed.
constexpr auto kRedrawInterval = std::chrono::milliseconds(250);

}  // namespace

ProgressLine::ProgressLine(bool enabled, const char* pass, long long totalFrames, double sampleRate,
                           std::FILE* stream)
    : mEnabled(enabled),
      mPass(pass),
      mTotalFrames(totalFrames),
      mSampleRate(sampleRate),
      mStream(stream) {
  mStart = std::chrono::steady_clock::now();
  mNextDraw = mStart + kRedrawInterval;
}

void ProgressLine::Update(long long framesDone) {
  // Stored before the early returns, so Finish shows the latest count even if this update is not
  // drawn.
  mFramesDone = framesDone;
  if (!mEnabled) return;
  const auto now = std::chrono::steady_clock::now();
  if (now < mNextDraw) return;
  mNextDraw = now + kRedrawInterval;
  Draw(framesDone);
}

void ProgressLine::Draw(long long framesDone) {
  const double elapsed =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - mStart).count();
  // 480000 frames at 48000 Hz are 10 s of audio; finished in 0.5 s, they show as 20.0x.
  const double audioSeconds = framesDone / mSampleRate;
  const double speed = elapsed > 0.0 ? audioSeconds / elapsed : 0.0;
  // \r and clear-to-end-of-line: the line is redrawn in place.
  if (mTotalFrames > 0) {
    const double percent = std::min(100.0, 100.0 * double(framesDone) / double(mTotalFrames));
    std::fprintf(mStream, "\r\033[K%s %5.1f%%  %.1fx real time", mPass, percent, speed);
  } else {
    std::fprintf(mStream, "\r\033[K%s %.1f s  %.1fx real time", mPass, audioSeconds, speed);
  }
  std::fflush(mStream);
}

void ProgressLine::Finish() {
  if (!mEnabled) return;
  Draw(mFramesDone);
  std::fputc('\n', mStream);
  std::fflush(mStream);
  mEnabled = false;
}

}  // namespace plugin_host
