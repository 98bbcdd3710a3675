// The parameter's set operation on values no host or file should send, but some do.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/iplug/IParam.h"

namespace {

using iplug::IParam;

// NaN equals nothing, itself included, so the tests below compare against the default or ask
// std::isnan.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

struct SetCase {
  const char* label;
  double value;
  double expected;
};

class GainParam : public ::testing::TestWithParam<SetCase> {};

TEST_P(GainParam, SetKeepsTheValueFiniteAndInRange) {
  IParam param;
  param.InitDouble("Match Gain", 0.0, -60.0, 60.0, 0.1, "LU");
  // Moves the value off its default of 0.0 first. Otherwise the NaN case, which expects 0.0, would
  // also pass if Set ignored its argument.
  param.Set(12.0);
  param.Set(GetParam().value);
  EXPECT_EQ(param.Value(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Values, GainParam,
                         ::testing::Values(SetCase{"NaN", kNaN, 0.0},
                                           SetCase{"PlusInf", kInf, 60.0},
                                           SetCase{"MinusInf", -kInf, -60.0},
                                           SetCase{"Above", 75.0, 60.0},
                                           SetCase{"Inside", -3.0, -3.0}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(IParamNaN, NormalisedNaNGivesTheDefaultAndTypedNaNNoValue) {
  IParam param;
  param.InitDouble("Target Level", -23.0, -72.0, 0.0, 0.1, "LUFS");
  // The default -23.0 lies strictly between the limits -72.0 and 0.0, so falling back to either
  // limit would fail here.
  param.SetNormalized(kNaN);
  EXPECT_EQ(param.Value(), -23.0);
  // 5.0 is a marker outside the parameter's range; finding it afterwards shows that a refused text
  // leaves the output alone.
  double typed = 5.0;
  EXPECT_FALSE(param.StringToValue("nan", typed));
  EXPECT_EQ(typed, 5.0);
  EXPECT_FALSE(std::isnan(param.ToNormalized(kNaN)));
}

TEST(IParamNaN, SteppedParameterRoundsAndIgnoresNaN) {
  IParam param;
  param.InitEnum("Measurement Mode", 0, 5);
  param.Set(2.6);
  EXPECT_EQ(param.Value(), 3.0);
  // The value stands at 3.0 here, so 0.0 afterwards means that NaN replaced it.
  param.Set(kNaN);
  EXPECT_EQ(param.Value(), 0.0);
}

}  // namespace
