// The one-line progress indicator of a pass over a long file, for a user at a terminal.
#pragma once

#include <chrono>
#include <cstdio>

namespace plugin_host {

class ProgressLine {
 public:
  // `pass` names what the pass does ("measuring", "rendering"); `totalFrames` is -1 when the
  // input's length is unknown (a pipe). Nothing is printed unless `enabled`.
  ProgressLine(bool enabled, const char* pass, long long totalFrames, double sampleRate,
               std::FILE* stream);
  ~ProgressLine() { Finish(); }
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  // Called after every block; redraws the line a few times a second.
  void Update(long long framesDone);
  // Draws the final state and ends the line.
  void Finish();

 private:
  void Draw(long long framesDone);

  bool mEnabled;
  const char* mPass;
  long long mTotalFrames;
  double mSampleRate;
  std::FILE* mStream;
  long long mFramesDone = 0;
  std::chrono::steady_clock::time_point mStart;
  std::chrono::steady_clock::time_point mNextDraw;
};

}  // namespace plugin_host
