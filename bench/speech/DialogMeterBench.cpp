// Per-sample cost of the "Dialog" meter (K-weighting, window and the speech detector
// on every 100 ms block) against the "EBU IL" LoudnessMeter, both at 48 kHz on the
// same 20 s stereo programme of syllable-like bursts, so that every block reaches the
// absolute gate and the detector runs; and the plug-in's whole per-sample path in either mode.
// The ratios of the fastest repetitions are printed after the runs (use
// --benchmark_repetitions on a busy machine).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "dsp/DialogMeter.h"
#include "dsp/LoudnessMeter.h"
#include "dsp/SignalPath.h"
#include "speech/SpeechDetector.h"

namespace {

constexpr double kRate = 48000.0;
constexpr size_t kProgrammeSamples = 48000 * 20;

struct Programme {
  std::vector<double> mLeft;
  std::vector<double> mRight;
};

const Programme& TestProgramme() {
  static const Programme programme = [] {
    Programme p;
    p.mLeft.resize(kProgrammeSamples);
    p.mRight.resize(kProgrammeSamples);
    std::mt19937 generator(5);
    std::normal_distribution<double> noise(0.0, 1.0);
    for (size_t i = 0; i < kProgrammeSamples; ++i) {
      const double t = static_cast<double>(i) / kRate;
      const double envelope = 0.1 + std::fabs(std::sin(M_PI * 4.0 * t));
      const double voiced =
          std::sin(2.0 * M_PI * 150.0 * t) + 0.5 * std::sin(2.0 * M_PI * 450.0 * t);
      p.mLeft[i] = 0.1 * envelope * (voiced + 0.3 * noise(generator));
      p.mRight[i] = 0.1 * envelope * (voiced + 0.3 * noise(generator));
    }
    return p;
  }();
  return programme;
}

template <typename Meter>
void RunMeter(benchmark::State& state, Meter& meter) {
  const Programme& p = TestProgramme();
  size_t samples = 0;
  for (auto _ : state) {
    for (size_t i = 0; i < kProgrammeSamples; ++i) meter.Process(p.mLeft[i], p.mRight[i]);
    samples += kProgrammeSamples;
  }
  state.SetItemsProcessed(static_cast<int64_t>(samples));
  benchmark::DoNotOptimize(&meter);
}

void BM_DialogMeterPerSample(benchmark::State& state) {
  auto meter = std::make_unique<DialogMeter>();
  meter->Init(kRate);
  RunMeter(state, *meter);
  benchmark::DoNotOptimize(static_cast<double>(meter->mSpeechGate.mSpeechPower));
  state.counters["speech_blocks"] =
      static_cast<double>(meter->mSpeechGate.mSpeechBlockCount.Load());
}
BENCHMARK(BM_DialogMeterPerSample)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Through ProcessBlock in stretches of 256 pairs, as the signal path's chunks.
template <typename Meter>
void RunMeterInStretches(benchmark::State& state, Meter& meter) {
  const Programme& p = TestProgramme();
  constexpr size_t kStretch = 256;
  size_t samples = 0;
  for (auto _ : state) {
    for (size_t i = 0; i < kProgrammeSamples; i += kStretch) {
      const size_t n = std::min(kStretch, kProgrammeSamples - i);
      meter.ProcessBlock(&p.mLeft[i], &p.mRight[i], static_cast<int32_t>(n));
    }
    samples += kProgrammeSamples;
  }
  state.SetItemsProcessed(static_cast<int64_t>(samples));
  benchmark::DoNotOptimize(&meter);
}

void BM_DialogMeterBlockPerSample(benchmark::State& state) {
  auto meter = std::make_unique<DialogMeter>();
  meter->Init(kRate);
  RunMeterInStretches(state, *meter);
  benchmark::DoNotOptimize(static_cast<double>(meter->mSpeechGate.mSpeechPower));
}
BENCHMARK(BM_DialogMeterBlockPerSample)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_EbuLoudnessMeterPerSample(benchmark::State& state) {
  auto meter = std::make_unique<LoudnessMeter>();
  meter->Init(kRate);
  RunMeter(state, *meter);
  benchmark::DoNotOptimize(static_cast<double>(meter->mIntegrator.mLoudness));
}
BENCHMARK(BM_EbuLoudnessMeterPerSample)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The loudness meter in the same stretches: meter against meter.
void BM_EbuLoudnessMeterBlockPerSample(benchmark::State& state) {
  auto meter = std::make_unique<LoudnessMeter>();
  meter->Init(kRate);
  RunMeterInStretches(state, *meter);
  benchmark::DoNotOptimize(static_cast<double>(meter->mIntegrator.mLoudness));
}
BENCHMARK(BM_EbuLoudnessMeterBlockPerSample)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The plug-in's whole per-sample path (gain, limiter, meter of the mode) in host blocks of
// 512 frames, in "Dialog" (arg 4) and in "EBU IL" (arg 0).
void BM_WholePathPerSample(benchmark::State& state) {
  const Programme& p = TestProgramme();
  auto path = std::make_unique<SignalPath>();
  path->mSampleRate = kRate;
  path->mSync = 0;
  path->mLimiterOn = 1;
  path->mMeasureMode = static_cast<int32_t>(state.range(0));
  path->InitDsp();
  std::vector<double> outL(kProgrammeSamples), outR(kProgrammeSamples);
  constexpr int32_t kBlock = 512;
  size_t samples = 0;
  for (auto _ : state) {
    for (size_t i = 0; i < kProgrammeSamples; i += kBlock) {
      const int32_t n = static_cast<int32_t>(std::min<size_t>(kBlock, kProgrammeSamples - i));
      const double* in[2] = {&p.mLeft[i], &p.mRight[i]};
      double* out[2] = {&outL[i], &outR[i]};
      path->ProcessSamples(in, out, n, 2, 2);
    }
    samples += kProgrammeSamples;
  }
  state.SetItemsProcessed(static_cast<int64_t>(samples));
  benchmark::DoNotOptimize(outL.data());
}
BENCHMARK(BM_WholePathPerSample)
    ->Arg(kModeDialog)
    ->Arg(kModeEbuIL)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

// The detector alone, one 100 ms block per call.
void BM_SpeechDetectorPer100msBlock(benchmark::State& state) {
  const Programme& p = TestProgramme();
  std::vector<float> block(4800);
  const size_t size = SpeechDetector::GetMemorySize(48000, 4800);
  void* memory = std::malloc(size);
  SpeechDetector::Init(memory, size, 48000, 4800);
  size_t offset = 0;
  for (auto _ : state) {
    state.PauseTiming();
    for (size_t i = 0; i < 4800; ++i)
      block[i] = static_cast<float>(p.mLeft[(offset + i) % kProgrammeSamples]);
    offset += 4800;
    state.ResumeTiming();
    benchmark::DoNotOptimize(SpeechDetector::Process(memory, block.data(), 4800));
  }
  std::free(memory);
}
BENCHMARK(BM_SpeechDetectorPer100msBlock)->Unit(benchmark::kMicrosecond);

}  // namespace

// Prints the Dialog / EBU IL ratio of the per-sample costs after the runs.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.iterations == 0) continue;
      const double ns =
          run.GetAdjustedRealTime() * 1e6 / static_cast<double>(kProgrammeSamples);  // ms unit
      // The fastest repetition of each: the machine is shared, and other work only
      // ever adds time.
      const auto keepFastest = [ns](double& figure) {
        figure = figure > 0.0 ? std::min(figure, ns) : ns;
      };
      const std::string name = run.benchmark_name();
      if (name.find("WholePathPerSample/" + std::to_string(kModeDialog)) != std::string::npos)
        keepFastest(mPathDialog);
      else if (name.find("WholePathPerSample/" + std::to_string(kModeEbuIL)) != std::string::npos)
        keepFastest(mPathEbu);
      else if (name.find("EbuLoudnessMeterBlock") != std::string::npos)
        keepFastest(mLoudnessBlock);
      else if (run.benchmark_name().find("DialogMeterBlock") != std::string::npos)
        keepFastest(mDialogBlock);
      else if (run.benchmark_name().find("DialogMeter") != std::string::npos)
        keepFastest(mDialog);
      else if (run.benchmark_name().find("EbuLoudness") != std::string::npos)
        keepFastest(mLoudness);
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    if (mDialog > 0.0 && mLoudness > 0.0)
      std::printf(
          "\nmeters sample by sample at 48 kHz: Dialog %.2f ns, EBU IL %.2f ns, ratio %.3f\n",
          mDialog, mLoudness, mDialog / mLoudness);
    if (mDialogBlock > 0.0 && mLoudnessBlock > 0.0)
      std::printf("meters in stretches: Dialog %.2f ns, EBU IL %.2f ns, ratio %.3f\n", mDialogBlock,
                  mLoudnessBlock, mDialogBlock / mLoudnessBlock);
    if (mPathDialog > 0.0 && mPathEbu > 0.0)
      std::printf(
          "whole path (limiter on): Dialog %.2f ns, EBU IL %.2f ns, ratio %.3f (target <= 1.3)\n",
          mPathDialog, mPathEbu, mPathDialog / mPathEbu);
  }

 private:
  double mDialog = 0.0;
  double mDialogBlock = 0.0;
  double mLoudness = 0.0;
  double mLoudnessBlock = 0.0;
  double mPathDialog = 0.0;
  double mPathEbu = 0.0;
};

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
