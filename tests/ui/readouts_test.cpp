// The source readouts' texts and colours from the meters' result fields, the colour rule, the
// mode labels, the tooltip switch and the refresh from the idle handler.

#include <cmath>
#include <limits>

#include "tests/ui/editor_fixture.h"
#include "ui/IControlsKM.h"
#include "ui/MeterReadouts.h"

namespace {

using namespace iplug::igraphics;
using uitest::EditorTest;

constexpr IColor kAmber(255, 244, 189, 47);
constexpr IColor kGrey(255, 180, 180, 180);

TEST(ReadoutColor, FadesFromAmberAtTheTargetToGreyAtOneUnit) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    double difference;
    IColor color;
  } cases[] = {
      {0.0, kAmber},
      {-0.0, kAmber},
      {0.5, IColor(255, 212, 184, 113)},
      {-0.5, IColor(255, 212, 184, 113)},
      // 180 + 64 * 0.9 = 237.6, truncated.
      {0.1, IColor(255, 237, 188, 60)},
      {1.0, kGrey},
      {-1.0, kGrey},
      {1.5, kGrey},
      {-1e300, kGrey},
      {nan, kGrey},
  };
  for (const auto& c : cases) EXPECT_EQ(ReadoutColor(c.difference), c.color) << c.difference;
}

// Sets the meter fields one mode reads so that the mode's level is `level` dB.
void SetLevel(Quelvarin3& plug, int mode, double level, bool hasValue) {
  const double kPower = std::pow(10.0, level / 10.0);                 // RMS: 10 log10 of the power
  const double kLufsPower = std::exp((level + 0.691) / 4.342944819);  // BS.1770 with -0.691
  switch (mode) {
    case kModeEbuIL:
      plug.mLoudnessMeter.mIntegrator.mLoudness = level;
      plug.mLoudnessMeter.mIntegrator.mBlockCount = hasValue ? 3 : 0;
      plug.mLoudnessMeter.mIntegrator.mFull = 0;
      break;
    case kModeEbuSLMax:
      plug.mLoudnessMeter.mShortTerm.mMaxBlockPower = kLufsPower;
      plug.mLoudnessMeter.mShortTerm.mHasBlock = hasValue ? 1 : 0;
      break;
    case kModeRmsIL: plug.mRmsMeter.mMeanPower = kPower; break;
    case kModeRmsSLMax: plug.mRmsMeter.mMaxBlockPower = kPower; break;
    case kModeDialog:
      plug.mDialogMeter.mSpeechGate.mSpeechPower = kLufsPower;
      plug.mDialogMeter.mSpeechGate.mSpeechBlockCount = hasValue ? 2 : 0;
      plug.mDialogMeter.mSpeechGate.mFull = 0;
      break;
  }
}

struct ReadoutCase {
  int mode;
  double level;
  bool hasValue;
  const char* text;
  IColor color;  // against a target of -23.0
};

TEST_F(EditorTest, SourceLoudnessReadoutPerMode) {
  ASSERT_NE(Open(), nullptr);
  const ReadoutCase cases[] = {
      {kModeEbuIL, -23.04, true, "-23.0", kAmber},
      {kModeEbuIL, -24.5, true, "-24.5", kGrey},
      {kModeEbuIL, -23.5, true, "-23.5", IColor(255, 212, 184, 113)},
      // Halves round up, below zero too.
      {kModeEbuIL, -23.45, true, "-23.4", IColor(255, 218, 185, 100)},
      {kModeEbuIL, -70.0, true, "-inf ", kGrey},
      {kModeEbuIL, -69.96, true, "-inf ", kGrey},
      {kModeEbuIL, -69.94, true, "-69.9", kGrey},
      {kModeEbuIL, -20.0, false, "--- ", kGrey},
      {kModeEbuIL, 0.04, true, "0.0", kGrey},
      {kModeEbuIL, 2.55, true, "+2.6", kGrey},
      {kModeEbuIL, std::numeric_limits<double>::quiet_NaN(), true, "-inf ", kGrey},
      {kModeEbuSLMax, -22.96, true, "-23.0", kAmber},
      {kModeEbuSLMax, -80.0, true, "-80.0", kGrey},
      {kModeEbuSLMax, -30.0, false, "--- ", kGrey},
      {kModeRmsIL, -143.94, true, "-143.9", kGrey},
      {kModeRmsIL, -143.96, true, "-inf ", kGrey},
      {kModeRmsIL, -200.0, true, "-inf ", kGrey},
      {kModeRmsSLMax, -22.5, true, "-22.5", IColor(255, 212, 184, 113)},
      {kModeDialog, -23.0, true, "-23.0", kAmber},
      {kModeDialog, -5.0, false, "--- ", kGrey},
      {kModeDialog, -75.0, true, "-inf ", kGrey},
  };
  auto* readout = static_cast<IVTextControlKM*>(mPlug->UI()->GetControl(24));
  for (const ReadoutCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.mode) + " " + std::to_string(c.level));
    mPlug->mMeasureMode = c.mode;
    SetLevel(*mPlug, c.mode, c.level, c.hasValue);
    readout->ClearDirty();
    mPlug->UpdateMeterReadouts();
    EXPECT_STREQ(readout->GetStr(), c.text);
    // "--- " has the colour of the level the fields hold; a level that is NaN counts as far.
    if (c.hasValue) {
      EXPECT_EQ(readout->GetText().mFGColor, c.color);
    }
    EXPECT_TRUE(readout->IsDirty());
  }
  // A colour change shows although the text stays.
  mPlug->mMeasureMode = kModeEbuIL;
  SetLevel(*mPlug, kModeEbuIL, -23.0, true);
  mPlug->UpdateMeterReadouts();
  mPlug->mTargetLevel = -14.0;
  readout->ClearDirty();
  mPlug->UpdateMeterReadouts();
  EXPECT_STREQ(readout->GetStr(), "-23.0");
  EXPECT_EQ(readout->GetText().mFGColor, kGrey);
  EXPECT_TRUE(readout->IsDirty());
  // A mode outside the five changes neither readout.
  mPlug->mMeasureMode = 7;
  SetLevel(*mPlug, kModeEbuIL, -40.0, true);
  mPlug->UpdateMeterReadouts();
  EXPECT_STREQ(readout->GetStr(), "-23.0");
}

TEST_F(EditorTest, TruePeakReadout) {
  ASSERT_NE(Open(), nullptr);
  const struct {
    double peakDb;  // of the larger channel; NaN: silence
    const char* text;
    IColor color;  // against the ceiling of -1.0
  } cases[] = {
      {0.0, "0.0", kGrey},
      {-0.04, "-0.0", IColor(255, 182, 180, 174)},
      {0.04, "+0.0", kGrey},
      {-1.0, "-1.0", kAmber},
      {-1.5, "-1.5", IColor(255, 212, 184, 113)},
      {-143.9, "-143.9", kGrey},
      {std::numeric_limits<double>::quiet_NaN(), "-inf ", kGrey},
  };
  auto* readout = static_cast<IVTextControlKM*>(mPlug->UI()->GetControl(25));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.peakDb);
    const double amplitude = std::isnan(c.peakDb) ? 0.0 : std::pow(10.0, c.peakDb / 20.0);
    // The larger of the two channels counts, whichever it is.
    mPlug->mLimiter.mTruePeakMeters[0].mMax = amplitude * 0.5;
    mPlug->mLimiter.mTruePeakMeters[1].mMax = amplitude;
    mPlug->UpdateMeterReadouts();
    EXPECT_STREQ(readout->GetStr(), c.text);
    EXPECT_EQ(readout->GetText().mFGColor, c.color);
    mPlug->mLimiter.mTruePeakMeters[0].mMax = amplitude;
    mPlug->mLimiter.mTruePeakMeters[1].mMax = 0.0;
    mPlug->UpdateMeterReadouts();
    EXPECT_STREQ(readout->GetStr(), c.text);
  }
}

TEST_F(EditorTest, ReadoutsFollowTheMeterTickAndTheResetOnTheIdleTick) {
  ASSERT_NE(Open(), nullptr);
  auto* loudness = static_cast<IVTextControlKM*>(mPlug->UI()->GetControl(24));
  auto* peak = static_cast<IVTextControlKM*>(mPlug->UI()->GetControl(25));
  SetLevel(*mPlug, kModeEbuIL, -20.0, true);
  mPlug->mLimiter.mTruePeakMeters[0].mMax = 0.5;
  mPlug->OnIdle();
  EXPECT_STREQ(loudness->GetStr(), "--- ");  // no tick yet
  mPlug->mMeterTick = true;
  mPlug->OnIdle();
  EXPECT_FALSE(mPlug->mMeterTick);
  EXPECT_STREQ(loudness->GetStr(), "-20.0");
  EXPECT_STREQ(peak->GetStr(), "-6.0");

  // After a reset the meters are empty: "--- " in EBU IL, "-inf " for the true peak and RMS.
  mPlug->EditorChange(kResetMeter, 1);
  mPlug->EditorChange(kResetMeter, 0);
  EXPECT_STREQ(loudness->GetStr(), "--- ");
  EXPECT_STREQ(peak->GetStr(), "-inf ");
  // A mode change from the host waits for the idle tick for its readouts and labels.
  mPlug->GetParam(kMeasureMode)->Set(2.0);
  mPlug->OnParamChange(kMeasureMode, iplug::kHost, 0);
  EXPECT_TRUE(mPlug->mEditorRefreshPending);
  EXPECT_FALSE(mPlug->UI()->GetControl(4)->IsHidden());
  mPlug->OnIdle();
  EXPECT_FALSE(mPlug->mEditorRefreshPending);
  EXPECT_STREQ(loudness->GetStr(), "-inf ");
  EXPECT_TRUE(mPlug->UI()->GetControl(4)->IsHidden());
  EXPECT_FALSE(mPlug->UI()->GetControl(6)->IsHidden());
}

TEST_F(EditorTest, LabelsPerModeAndTheTooltipSwitch) {
  IGraphicsLinux* ui = Open();
  ASSERT_NE(ui, nullptr);
  const struct {
    int mode;
    int label;
    int groupLabel;
  } cases[] = {{0, 4, 9}, {1, 5, 9}, {2, 6, 11}, {3, 7, 11}, {4, 8, 13}, {5, -1, -1}, {-1, -1, -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    mPlug->mMeasureMode = c.mode;
    mPlug->UpdateModeLabels();
    for (int i = 4; i <= 14; ++i)
      EXPECT_EQ(ui->GetControl(i)->IsHidden(), i != c.label && i != c.groupLabel) << i;
  }
  EXPECT_TRUE(ui->TooltipsEnabled());
  mPlug->EditorChange(kTooltips, 0);
  EXPECT_FALSE(ui->TooltipsEnabled());
  mPlug->EditorChange(kTooltips, 1);
  EXPECT_TRUE(ui->TooltipsEnabled());
  // Off when the editor opens: the layout's closing step switches them off.
  mPlug->EditorChange(kTooltips, 0);
  mPlug->CloseWindow();
  ui = Open();
  ASSERT_NE(ui, nullptr);
  EXPECT_FALSE(ui->TooltipsEnabled());
}

}  // namespace
