// Per-sample cost of each signal engine, and the whole per-sample path at
// 48 kHz stereo ("EBU IL", limiter on) against libebur128's integrated
// loudness + true peak of the same audio. Figures are multiples of real time
// (seconds of audio per second on one core).

#include <benchmark/benchmark.h>
#include <ebur128.h>

#include <chrono>
#include <vector>

#include "dsp/LoudnessMeter.h"
#include "dsp/RmsMeter.h"
#include "dsp/SignalPath.h"
#include "dsp/TruePeakDetector.h"
#include "dsp/TruePeakLimiter.h"
#include "tests/common/counting_allocator.h"
#include "tests/common/signals.h"

namespace {

constexpr double kRate = 48000.0;
constexpr int kBlock = 512;
constexpr int kSeconds = 10;

const std::vector<double>& Programme(int channel) {
  static const std::vector<double> left = q3test::VaryingProgramme(kRate, kSeconds, 1);
  static const std::vector<double> right = q3test::VaryingProgramme(kRate, kSeconds, 2);
  return channel == 0 ? left : right;
}

// One stereo sample pair per iteration; reports multiples of real time.
template <class Step>
void RunPerSample(benchmark::State& state, Step step) {
  const auto& l = Programme(0);
  const auto& r = Programme(1);
  size_t i = 0;
  for (auto _ : state) {
    step(l[i], r[i]);
    if (++i == l.size()) i = 0;
  }
  state.counters["x_realtime"] = benchmark::Counter(static_cast<double>(state.iterations()) / kRate,
                                                    benchmark::Counter::kIsRate);
}

void BM_Biquad(benchmark::State& state) {
  Biquad b;
  b.Init(kKWeightingShelf, kRate);
  RunPerSample(state, [&](double l, double) { benchmark::DoNotOptimize(b.Process(l)); });
}
BENCHMARK(BM_Biquad);

void BM_LoudnessMeter(benchmark::State& state) {
  LoudnessMeter m;
  m.Init(kRate);
  RunPerSample(state, [&](double l, double r) { m.Process(l, r); });
  benchmark::DoNotOptimize(m.mIntegrator.mLoudness.Load());
}
BENCHMARK(BM_LoudnessMeter);

void BM_GatedIntegratorFullRing(benchmark::State& state) {
  GatedIntegrator g;
  g.Init();
  for (int k = 0; k < GatedIntegrator::kCapacity; ++k) g.AddBlock(0.001 * (1 + k % 7));
  int k = 0;
  for (auto _ : state) g.AddBlock(0.001 * (1 + ++k % 7));
  // One block per 100 ms: per-sample share at 48 kHz.
  state.counters["x_realtime"] = benchmark::Counter(static_cast<double>(state.iterations()) * 0.1,
                                                    benchmark::Counter::kIsRate);
}
BENCHMARK(BM_GatedIntegratorFullRing);

void BM_RmsMeter(benchmark::State& state) {
  RmsMeter m;
  m.Init(100.0, 600.0, kRate);
  m.SetWindowMs(600.0);
  RunPerSample(state, [&](double l, double r) { m.AddPower(l * l + r * r); });
}
BENCHMARK(BM_RmsMeter);

void BM_TruePeakDetector(benchmark::State& state) {
  TruePeakDetector d;
  d.Init(static_cast<double>(state.range(0)));
  const auto& l = Programme(0);
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(d.Process(l[i]));
    if (++i == l.size()) i = 0;
  }
  state.counters["x_realtime"] = benchmark::Counter(
      static_cast<double>(state.iterations()) / static_cast<double>(state.range(0)),
      benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TruePeakDetector)->Arg(48000)->Arg(96000);

// The detector as the limiter runs it, 64 samples a call; arguments: rate,
// and 1 for the wide kernel where the CPU has it, 0 for the baseline one.
void BM_TruePeakDetectorBlock(benchmark::State& state) {
  TruePeakDetector d;
  d.Init(static_cast<double>(state.range(0)));
  d.mWide = state.range(1) != 0 && TruePeakDetector::WideKernelAvailable();
  constexpr int kRun = 64;
  const auto& l = Programme(0);
  double estimates[kRun];
  size_t pos = 0;
  for (auto _ : state) {
    if (pos + kRun > l.size()) pos = 0;
    d.ProcessBlock(l.data() + pos, estimates, kRun);
    benchmark::DoNotOptimize(estimates);
    pos += kRun;
  }
  state.counters["x_realtime"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * kRun / static_cast<double>(state.range(0)),
      benchmark::Counter::kIsRate);
  state.counters["ns_per_sample"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kRun,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.SetLabel(d.mWide ? "wide" : "baseline");
}
BENCHMARK(BM_TruePeakDetectorBlock)
    ->Args({48000, 0})
    ->Args({48000, 1})
    ->Args({96000, 0})
    ->Args({96000, 1});

void BM_CrossfadeDelayLine(benchmark::State& state) {
  CrossfadeDelayLine line;
  line.Init(122, kRate);
  line.SetTargetDelay(121);
  RunPerSample(state, [&](double l, double) { benchmark::DoNotOptimize(line.Tick(l)); });
}
BENCHMARK(BM_CrossfadeDelayLine);

void BM_LimiterStage(benchmark::State& state) {
  LimiterStage s;
  s.Init(122, 1, 1, kRate);
  s.Configure(SignalPath::LimiterSetup(-1.0));
  RunPerSample(state, [&](double l, double) {
    s.ComputeGain(std::fabs(l) * 4.0);
    benchmark::DoNotOptimize(s.mLimitGain);
  });
}
BENCHMARK(BM_LimiterStage);

void BM_TruePeakLimiter(benchmark::State& state) {
  TruePeakLimiter lim;
  lim.Init(122, 1, 1, kRate);
  lim.Configure(SignalPath::LimiterSetup(-1.0));
  RunPerSample(state, [&](double l, double r) {
    lim.Process(false, true, true, l * 4.0, r * 4.0, 0.0, 0.0, 1.0);
    benchmark::DoNotOptimize(lim.mOutL);
  });
}
BENCHMARK(BM_TruePeakLimiter);

// The limiter as the signal path runs it, a block of 512 pairs at a time.
void BM_TruePeakLimiterBlock(benchmark::State& state) {
  TruePeakLimiter lim;
  lim.Init(122, 1, 1, kRate);
  lim.Configure(SignalPath::LimiterSetup(-1.0));
  const auto& l = Programme(0);
  const auto& r = Programme(1);
  std::vector<double> inL(kBlock), inR(kBlock), outL(kBlock), outR(kBlock);
  size_t pos = 0;
  for (auto _ : state) {
    if (pos + kBlock > l.size()) pos = 0;
    for (int k = 0; k < kBlock; ++k) {
      inL[k] = 4.0 * l[pos + k];
      inR[k] = 4.0 * r[pos + k];
    }
    lim.ProcessBlock(inL.data(), inR.data(), outL.data(), outR.data(), kBlock);
    benchmark::DoNotOptimize(outL.data());
    pos += kBlock;
  }
  state.counters["x_realtime"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * kBlock / kRate, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TruePeakLimiterBlock);

// Seconds of audio per second for the whole path over the programme.
double TimePath(SignalPath& path, std::vector<double>& outL, std::vector<double>& outR) {
  const auto& l = Programme(0);
  const auto& r = Programme(1);
  const auto start = std::chrono::steady_clock::now();
  for (size_t pos = 0; pos + kBlock <= l.size(); pos += kBlock) {
    const double* in[2] = {l.data() + pos, r.data() + pos};
    double* out[2] = {outL.data() + pos, outR.data() + pos};
    path.ProcessSamples(in, out, kBlock, 2, 2);
  }
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  return kSeconds / took.count();
}

// Seconds of audio per second for libebur128's integrated + true peak.
double TimeLibebur128(const std::vector<double>& interleaved, double* loudness, double* peak) {
  const auto start = std::chrono::steady_clock::now();
  ebur128_state* st =
      ebur128_init(2, static_cast<unsigned>(kRate), EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK);
  for (size_t pos = 0; pos + 2 * kBlock <= interleaved.size(); pos += 2 * kBlock)
    ebur128_add_frames_double(st, interleaved.data() + pos, kBlock);
  ebur128_loudness_global(st, loudness);
  double p0 = 0.0, p1 = 0.0;
  ebur128_true_peak(st, 0, &p0);
  ebur128_true_peak(st, 1, &p1);
  *peak = p0 > p1 ? p0 : p1;
  ebur128_destroy(&st);
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  return kSeconds / took.count();
}

// The whole path ("EBU IL", limiter on: four true-peak detectors,
// K-weighting, windows, gain stage, six delay lines) and libebur128 on the
// same audio in the same run. Fails when the path allocates after InitDsp.
void BM_SignalPathVsLibebur128(benchmark::State& state) {
  const auto& l = Programme(0);
  const auto& r = Programme(1);
  std::vector<double> interleaved(2 * l.size());
  for (size_t i = 0; i < l.size(); ++i) {
    interleaved[2 * i] = l[i];
    interleaved[2 * i + 1] = r[i];
  }
  std::vector<double> outL(l.size()), outR(l.size());
  auto path = std::make_unique<SignalPath>();
  path->mSampleRate = kRate;
  path->mSync = 0;
  path->mMeasureMode = kModeEbuIL;
  path->mLimiterOn = 1;
  path->InitDsp();

  // Alternating runs, so both see the same machine load; speeds over all.
  double pathSeconds = 0.0, ebuSeconds = 0.0, loudness = 0.0, peak = 0.0;
  int64_t allocations = 0;
  for (auto _ : state) {
    path->ResetAllMeters();
    q3test::AllocationScope scope;
    pathSeconds += kSeconds / TimePath(*path, outL, outR);
    allocations += scope.Count();
    ebuSeconds += kSeconds / TimeLibebur128(interleaved, &loudness, &peak);
  }
  const double runs = static_cast<double>(state.iterations());
  const double pathSpeed = kSeconds * runs / pathSeconds;
  const double ebuSpeed = kSeconds * runs / ebuSeconds;
  if (allocations != 0) state.SkipWithError("the signal path allocated after InitDsp");
  state.counters["path_x_realtime"] = pathSpeed;
  state.counters["libebur128_x_realtime"] = ebuSpeed;
  state.counters["ratio"] = pathSpeed / ebuSpeed;
  state.counters["allocations"] = static_cast<double>(allocations);
  state.counters["path_lufs"] = path->mLoudnessMeter.mIntegrator.mLoudness.Load();
  state.counters["libebur128_lufs"] = loudness;
}
BENCHMARK(BM_SignalPathVsLibebur128)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
