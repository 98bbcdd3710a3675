#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "dsp/DelayLine.h"
#include "dsp/TruePeakLimiter.h"
#include "tests/common/signals.h"

namespace
{

TEST(DelayLine, DelaysByItsLengthAndPassesThroughAtZero)
{
  DelayLine line;
  ASSERT_TRUE(line.Init(3));
  std::vector<double> out;
  for (int i = 1; i <= 6; ++i)
    out.push_back(line.Process(i));
  EXPECT_EQ(out, (std::vector<double>{0, 0, 0, 1, 2, 3}));
  line.SetLength(0);
  EXPECT_EQ(line.Process(42.0), 42.0);
  line.Write(7.0); // nothing at length 0
  EXPECT_EQ(line.mIndex, 0);
}

TEST(DelayLine, SetLengthIsLimitedToCapacityAndShrinkWrapsTheIndex)
{
  DelayLine line;
  ASSERT_TRUE(line.Init(4));
  line.SetLength(10);
  EXPECT_EQ(line.mLength, 4);
  for (int i = 0; i < 3; ++i)
    line.Write(1.0);
  ASSERT_EQ(line.mIndex, 3);
  line.SetLength(2); // index now above the length: the next step wraps it
  line.Process(5.0);
  EXPECT_EQ(line.mIndex, 0);
  EXPECT_LT(line.mIndex, line.mCapacity);
  DelayLine empty;
  EXPECT_FALSE(empty.Init(0));
  EXPECT_EQ(empty.Process(3.0), 3.0);
}

// Delay requested from the smoother for the sample, as the line computes it.
int SmoothedDelay(double smoothed, int target)
{
  const int d = static_cast<int>(smoothed);
  int delay = std::abs(d - target) > 1 ? d : target;
  return delay == 0 ? 1 : delay;
}

TEST(CrossfadeDelayLine, RampsUpFromOneToItsTargetAfterInit)
{
  CrossfadeDelayLine line;
  ASSERT_TRUE(line.Init(6, 48000.0));
  line.SetTargetDelay(5);
  EXPECT_EQ(line.Tick(1.0), 0.0);         // first output: the zeroed ring
  double smoothed = 5 * line.mSmoothGain; // after the first tick
  std::vector<int> requested{SmoothedDelay(smoothed, 5)};
  EXPECT_EQ(requested[0], 1);
  for (int i = 1; i < 48000; ++i)
  {
    smoothed = 5 * line.mSmoothGain + line.mSmoothCoeff * smoothed;
    requested.push_back(SmoothedDelay(smoothed, 5));
    line.Tick(1.0);
    ASSERT_EQ(line.mSmoothedDelay, smoothed);
  }
  // Whole samples, never falling: 1, 2, 3, then the target once the
  // smoothed value is within one sample of it.
  for (size_t i = 1; i < requested.size(); ++i)
    ASSERT_GE(requested[i], requested[i - 1]) << i;
  smoothed = 0.0;
  for (int i = 0; i < 48000; ++i)
  {
    smoothed = 5 * line.mSmoothGain + line.mSmoothCoeff * smoothed;
    ASSERT_EQ(requested[i], smoothed >= 4.0 ? 5 : std::max(1, static_cast<int>(smoothed))) << i;
  }
  EXPECT_EQ(line.mRequestedDelay, 5);
}

TEST(CrossfadeDelayLine, SettledLineDelaysExactlyAcrossItsCrossfades)
{
  CrossfadeDelayLine line;
  ASSERT_TRUE(line.Init(122, 44100.0));
  line.SetTargetDelay(121);
  const auto input = q3test::WhiteNoise(-6.0, 3 * 44100, 5);
  std::vector<double> out(input.size());
  for (size_t i = 0; i < input.size(); ++i)
    out[i] = line.Tick(input[i]);
  // Settled after well under a second; from then on every call, including
  // those where a new crossfade starts, returns the input of 121 calls ago.
  for (size_t i = 44100; i < input.size(); ++i)
    ASSERT_NEAR(out[i], input[i - 121], 1e-15) << i;
}

TEST(CrossfadeDelayLine, ChangingTheDelayGlidesWithoutAStep)
{
  CrossfadeDelayLine line;
  ASSERT_TRUE(line.Init(122, 48000.0));
  line.SetTargetDelay(121);
  const auto input = q3test::WhiteNoise(-6.0, 2 * 48000, 6);
  std::vector<double> out(input.size());
  const size_t change = 48000;
  for (size_t i = 0; i < input.size(); ++i)
  {
    if (i == change)
      line.SetTargetDelay(120);
    out[i] = line.Tick(input[i]);
  }
  EXPECT_EQ(line.mRequestedDelay, 120);
  // Every output is a blend w * x[n-120] + (1 - w) * x[n-121] whose weight
  // rises from 0 to 1 over one crossfade, never a jump from one to the other.
  double previousWeight = 0.0;
  int blended = 0;
  for (size_t i = change - 500; i < input.size(); ++i)
  {
    const double a = input[i - 121], b = input[i - 120];
    const double w = (out[i] - a) / (b - a);
    ASSERT_GE(w, -1e-9) << i;
    ASSERT_LE(w, 1.0 + 1e-9) << i;
    ASSERT_GE(w, previousWeight - 1e-6) << i;
    ASSERT_LE(w - previousWeight, 1.0 / 120 + 1e-6) << i;
    if (w > 1e-6 && w < 1.0 - 1e-6)
      ++blended;
    previousWeight = w;
  }
  EXPECT_GE(blended, 100);
  EXPECT_NEAR(previousWeight, 1.0, 1e-9);
}

TEST(CrossfadeDelayLine, PairedTickEqualsTwoSeparateLines)
{
  CrossfadeDelayLine a, b, c, d;
  for (CrossfadeDelayLine* line : {&a, &b, &c, &d})
  {
    ASSERT_TRUE(line->Init(122, 44100.0));
    line->SetTargetDelay(121);
  }
  const auto left = q3test::WhiteNoise(0.0, 30000, 1), right = q3test::WhiteNoise(-3.0, 30000, 2);
  for (size_t i = 0; i < left.size(); ++i)
  {
    if (i == 20000)
      for (CrossfadeDelayLine* line : {&a, &b, &c, &d})
        line->SetTargetDelay(60);
    double pairedRight;
    const double pairedLeft = a.TickPair(b, left[i], right[i], &pairedRight);
    ASSERT_EQ(pairedLeft, c.Tick(left[i])) << i;
    ASSERT_EQ(pairedRight, d.Tick(right[i])) << i;
  }
  EXPECT_EQ(b.mSmoothedDelay, d.mSmoothedDelay);
  EXPECT_EQ(b.mGainA, d.mGainA);
}

// Every field a call one by one leaves behind.
void ExpectSameLineState(const CrossfadeDelayLine& a, const CrossfadeDelayLine& b)
{
  EXPECT_EQ(a.mWriteIndex, b.mWriteIndex);
  EXPECT_EQ(a.mTapValue, b.mTapValue);
  EXPECT_EQ(a.mFadeLength, b.mFadeLength);
  EXPECT_EQ(a.mActiveTap, b.mActiveTap);
  EXPECT_EQ(a.mFadeCounter, b.mFadeCounter);
  EXPECT_EQ(a.mGainA, b.mGainA);
  EXPECT_EQ(a.mGainB, b.mGainB);
  EXPECT_EQ(a.mStepA, b.mStepA);
  EXPECT_EQ(a.mStepB, b.mStepB);
  EXPECT_EQ(a.mDelayA, b.mDelayA);
  EXPECT_EQ(a.mDelayB, b.mDelayB);
  EXPECT_EQ(a.mRequestedDelay, b.mRequestedDelay);
  EXPECT_EQ(a.mSmoothedDelay, b.mSmoothedDelay);
  for (int32_t i = 0; i < a.mCapacity; ++i)
    ASSERT_EQ(a.mData[i], b.mData[i]) << i;
}

// Settled lines take their weights from the cycle they repeat; before,
// between and after settling (target changes, crossfades shorter than the
// delay at a low rate) the stretch-wise pair gives what two lines ticked one
// sample at a time give, output and state.
TEST(CrossfadeDelayLine, PairedStretchesEqualTwoLinesTickedOneByOne)
{
  struct Case
  {
    int capacity;
    double rate;
    int target;
    int changedTarget;
  };
  const Case cases[] = {{122, 48000.0, 121, 120},
                        {6, 48000.0, 5, 6},
                        {122, 44100.0, 1, 2},
                        {122, 8000.0, 121, 1},
                        {122, 300.0, 121, 100}};
  for (const Case& c : cases)
  {
    SCOPED_TRACE(testing::Message() << c.capacity << " at " << c.rate << " to " << c.target);
    CrossfadeDelayLine a, b, refA, refB;
    for (CrossfadeDelayLine* line : {&a, &b, &refA, &refB})
    {
      ASSERT_TRUE(line->Init(c.capacity, c.rate));
      line->SetTargetDelay(c.target);
    }
    const int n = static_cast<int>(3.5 * std::max(c.rate, 20000.0));
    const auto left = q3test::WhiteNoise(0.0, n, 3), right = q3test::WhiteNoise(-6.0, n, 4);
    std::vector<double> outA(n), outB(n);
    bool settledOnce = false;
    int block = 1;
    for (int pos = 0; pos < n; pos += block)
    {
      block = std::min(n - pos, 1 + (pos * 7919) % 300);
      if (pos >= n / 2 && refA.mTargetDelay == c.target)
        for (CrossfadeDelayLine* line : {&a, &b, &refA, &refB})
          line->SetTargetDelay(c.changedTarget);
      a.TickPairBlock(b, left.data() + pos, right.data() + pos, outA.data() + pos,
                      outB.data() + pos, block);
      settledOnce = settledOnce || a.mCycleDelay > 0;
      for (int k = pos; k < pos + block; ++k)
      {
        ASSERT_EQ(outA[k], refA.Tick(left[k])) << k;
        ASSERT_EQ(outB[k], refB.Tick(right[k])) << k;
      }
    }
    EXPECT_TRUE(settledOnce);
    EXPECT_GT(a.mCycleDelay, 0); // settled again after the change
    ExpectSameLineState(a, refA);
    ExpectSameLineState(b, refB);
  }
}

TEST(CrossfadeDelayLine, TargetIsLimitedToTheCapacity)
{
  CrossfadeDelayLine line;
  ASSERT_TRUE(line.Init(6, 48000.0));
  line.SetTargetDelay(50);
  EXPECT_EQ(line.mTargetDelay, 6);
  for (int i = 0; i < 10000; ++i)
    ASSERT_TRUE(std::isfinite(line.Tick(1.0)));
}

} // namespace
