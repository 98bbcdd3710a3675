#pragma once
// Constant tables of the speech detector; the definitions are generated at build
// time from their formulas (speech/tools/GenerateSpeechTables.cpp).

constexpr int kResampleTaps32k = 129;   // 64 * 2 + 1
constexpr int kResampleTaps44k = 28225; // 64 * 441 + 1
constexpr int kResampleTaps48k = 193;   // 64 * 3 + 1

extern const float kResampleFilter32k[kResampleTaps32k];
extern const float kResampleFilter44k[kResampleTaps44k];
extern const float kResampleFilter48k[kResampleTaps48k];

extern const float kHammingWindow512[512];
extern const float kHammingWindow1024[1024];

// Per-stage twiddle step of ComplexFft, indexed by log2(block size) - 1.
constexpr int kFftMaxLog2Size = 10;
struct FftTwiddleSteps
{
  float mCos[kFftMaxLog2Size];    // cos(2 pi / h)
  float mNegSin[kFftMaxLog2Size]; // -sin(2 pi / h)
};
extern const FftTwiddleSteps kFftTwiddleSteps;
