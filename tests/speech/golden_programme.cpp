#include "tests/speech/golden_programme.h"

namespace speechtest
{

namespace
{

// Linear congruential generator (Numerical Recipes constants): uniform in [-1, 1).
struct Lcg
{
  uint32_t mState;
  float Next()
  {
    mState = mState * 1664525u + 1013904223u;
    return static_cast<float>(static_cast<int32_t>(mState)) * (1.0f / 2147483648.0f);
  }
};

// Sawtooth in [-1, 1) from a 32-bit phase accumulator: exact on every machine.
struct Saw
{
  uint32_t mPhase = 0;
  float Next(uint32_t increment)
  {
    mPhase += increment;
    return static_cast<float>(static_cast<int32_t>(mPhase)) * (1.0f / 2147483648.0f);
  }
};

uint32_t Increment(double frequency, int rate)
{
  return static_cast<uint32_t>(frequency / rate * 4294967296.0);
}

// Triangle from a sawtooth: a steady tone without libm.
float Triangle(float saw)
{
  const float folded = saw < 0.0f ? -saw : saw;
  return 2.0f * folded - 1.0f;
}

// Syllables of 250 ms: 20 ms of noise, a voiced vowel with a rising then falling
// pitch through a one-pole low pass, and a pause of 60 ms.
void AddSyllables(std::vector<float>& out, int rate, size_t begin, size_t end, double basePitch,
                  Lcg& noise)
{
  Saw glottis;
  float lowPass = 0.0f;
  const size_t syllable = static_cast<size_t>(rate / 4);
  const size_t onset = static_cast<size_t>(rate / 50);
  const size_t pause = static_cast<size_t>(rate * 60 / 1000);
  for (size_t i = begin; i < end; ++i)
  {
    const size_t index = (i - begin) / syllable;
    const size_t at = (i - begin) % syllable;
    float sample = 0.0f;
    if (at < onset)
    {
      sample = 0.05f * noise.Next();
    }
    else if (at < syllable - pause)
    {
      const double pitch = basePitch * (1.0 + 0.15 * static_cast<double>(index % 5) / 4.0);
      const float voiced = glottis.Next(Increment(pitch, rate));
      lowPass += 0.2f * (voiced - lowPass);
      const float rise =
          static_cast<float>(at - onset) / static_cast<float>(syllable - pause - onset);
      const float envelope = rise < 0.3f ? rise / 0.3f : (1.0f - rise) / 0.7f;
      sample = 0.4f * envelope * lowPass + 0.01f * noise.Next();
    }
    out[i] = sample;
  }
}

} // namespace

GoldenProgramme MakeGoldenProgramme(int rate, double seconds)
{
  const size_t total = static_cast<size_t>(seconds * rate);
  GoldenProgramme p;
  p.mLeft.assign(total, 0.0f);
  p.mRight.assign(total, 0.0f);
  auto at = [&](double s) { return s * rate < total ? static_cast<size_t>(s * rate) : total; };

  Lcg noise{12345u};
  AddSyllables(p.mLeft, rate, at(0.0), at(8.0), 120.0, noise);
  for (size_t i = at(8.0); i < at(11.0); ++i)
    p.mLeft[i] = 0.1f * noise.Next();
  Saw tone;
  for (size_t i = at(11.0); i < at(14.0); ++i)
    p.mLeft[i] = 0.2f * Triangle(tone.Next(Increment(1000.0, rate)));
  // 14 .. 15 s stay silent.
  AddSyllables(p.mLeft, rate, at(15.0), at(23.0), 190.0, noise);
  Saw chord[4];
  const double notes[] = {261.63, 329.63, 392.0, 523.25};
  for (size_t i = at(23.0); i < total; ++i)
  {
    float sum = 0.0f;
    for (int n = 0; n < 4; ++n)
      sum += chord[n].Next(Increment(notes[n], rate));
    p.mLeft[i] = 0.05f * sum;
  }

  Lcg other{777u};
  for (size_t i = 0; i < total; ++i)
    p.mRight[i] = 0.8f * p.mLeft[i] + 0.002f * other.Next();
  return p;
}

} // namespace speechtest
