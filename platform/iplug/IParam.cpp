/*
 * Holds a parameter's range, step and texts, and converts between its stored value, the normalised
 * 0..1 form and the text shown or typed. Each write to the value passes through Constrain; the
 * shape only maps and neither rounds nor clamps. Display tries the callback, then a fixed text,
 * then a formatted number. Typed text goes back through the fixed texts or a number parser that
 * all parameters share.
 */
#include "platform/iplug/IParam.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace iplug {

namespace {

void CopyText(char* dest, size_t size, const char* text) {
  std::snprintf(dest, size, "%s", text ? text : "");
}

// strtod's number at the start of the text; none when nothing was read.
bool DefaultNumberParser(const char* text, double& value) {
  if (!text) return false;
  char* end = nullptr;
  const double read = std::strtod(text, &end);
  // Text behind the number is ignored, so "12.5 Hz" reads as 12.5. Infinity passes here;
  // StringToValue clamps it through Constrain.
  if (end == text || std::isnan(read)) return false;
  value = read;
  return true;
}

std::atomic<IParam::NumberParser> gNumberParser{&DefaultNumberParser};

// Decimals shown for a step: 0.01 -> 2, 0.1 -> 1, 1 or more -> 0.
int PrecisionForStep(double step) {
  if (!(step > 0.0) || step >= 1.0) return 0;
  // The 1e-9 keeps rounding error in log10 from adding a decimal: a result just above 3 for step
  // 0.001 still gives 3.
  return static_cast<int>(std::ceil(-std::log10(step) - 1e-9));
}

}  // namespace

double IParam::ShapeLinear::NormalizedToValue(double normalized, const IParam& param) const {
  return param.GetMin() + normalized * (param.GetMax() - param.GetMin());
}

double IParam::ShapeLinear::ValueToNormalized(double value, const IParam& param) const {
  double range = param.GetMax() - param.GetMin();
  // A range of zero width, such as an enum with one entry, gives 0 instead of a division by zero.
  return range != 0.0 ? (value - param.GetMin()) / range : 0.0;
}

// The shape is set from the start, so conversions work on the default range 0..1 even before an
// Init call.
IParam::IParam() : mShape(std::make_unique<ShapeLinear>()) {}

void IParam::InitCommon(EParamType type, const char* name, double defaultValue, double minValue,
                        double maxValue, double step, const char* label, int flags,
                        const char* group, const Shape& shape, EParamUnit unit,
                        DisplayFunc displayFunc) {
  mType = type;
  CopyText(mName, sizeof(mName), name);
  CopyText(mLabel, sizeof(mLabel), label);
  CopyText(mGroup, sizeof(mGroup), group);
  mMin = minValue;
  // An inverted range collapses to minValue alone, since std::clamp in Constrain needs min <= max.
  mMax = std::max(maxValue, minValue);
  mStep = step;
  mFlags = flags;
  mUnit = unit;
  mShape = shape.Clone();
  mDisplayFunction = std::move(displayFunc);
  mDisplayPrecision = type == kTypeDouble ? PrecisionForStep(step) : 0;
  // Constrain reads the range, step and flags, so this must come after they are set.
  mDefault = Constrain(defaultValue);
  Set(mDefault);
}

void IParam::InitBool(const char* name, bool defaultValue, const char* label, int flags,
                      const char* group, const char* offText, const char* onText) {
  InitCommon(kTypeBool, name, defaultValue ? 1.0 : 0.0, 0.0, 1.0, 1.0, label, flags | kFlagStepped,
             group, ShapeLinear(), kUnitCustom, nullptr);
  SetDisplayText(0.0, offText);
  SetDisplayText(1.0, onText);
}

void IParam::InitEnum(const char* name, int defaultValue, int nEnums, const char* label, int flags,
                      const char* group) {
  InitCommon(kTypeEnum, name, defaultValue, 0.0, std::max(nEnums - 1, 0), 1.0, label,
             flags | kFlagStepped, group, ShapeLinear(), kUnitCustom, nullptr);
}

void IParam::InitInt(const char* name, int defaultValue, int minValue, int maxValue,
                     const char* label, int flags, const char* group) {
  InitCommon(kTypeInt, name, defaultValue, minValue, maxValue, 1.0, label, flags | kFlagStepped,
             group, ShapeLinear(), kUnitCustom, nullptr);
}

void IParam::InitDouble(const char* name, double defaultValue, double minValue, double maxValue,
                        double step, const char* label, int flags, const char* group,
                        const Shape& shape, EParamUnit unit, DisplayFunc displayFunc) {
  InitCommon(kTypeDouble, name, defaultValue, minValue, maxValue, step, label, flags, group, shape,
             unit, std::move(displayFunc));
}

void IParam::SetDisplayText(double value, const char* text) {
  DisplayText entry{value, {}};
  CopyText(entry.mText, sizeof(entry.mText), text);
  // Entries are appended without a check for duplicates, and GetDisplayText returns the first
  // match, so a second text for the same value does not replace the first. Growth can move the
  // entries: pointers from earlier lookups must not be kept across this call.
  mDisplayTexts.push_back(entry);
}

const char* IParam::GetDisplayText(double value) const {
  for (const DisplayText& entry : mDisplayTexts)
    if (entry.mValue == value) return entry.mText;
  return nullptr;
}

const char* IParam::GetDisplayTextAtIdx(int index, double* value) const {
  if (index < 0 || index >= NDisplayTexts()) return nullptr;
  const DisplayText& entry = mDisplayTexts[static_cast<size_t>(index)];
  if (value) *value = entry.mValue;
  return entry.mText;
}

bool IParam::MapDisplayText(const char* text, double* value) const {
  if (!text) return false;
  for (const DisplayText& entry : mDisplayTexts) {
    if (std::strcmp(entry.mText, text) == 0) {
      if (value) *value = entry.mValue;
      return true;
    }
  }
  return false;
}

double IParam::Constrain(double value) const {
  // A NaN from a host, a typed "nan" or a damaged source must never become the value.
  if (std::isnan(value)) return mDefault;
  auto roundToStep = [this](double v) { return mStep > 0.0 ? std::round(v / mStep) * mStep : v; };
  // Steps count from zero, not from mMin. The second rounding matters when a bound is off that
  // grid: with step 0.5 and range 0.3..1.3, an input of 0 is clamped to 0.3 and then rounded to
  // 0.5, while 2 is clamped to 1.3, rounded to 1.5 and clamped back to 1.3.
  if (GetStepped()) value = roundToStep(value);
  value = std::clamp(value, mMin, mMax);
  if (GetStepped()) value = std::clamp(roundToStep(value), mMin, mMax);
  return value;
}

// Relaxed order makes the value itself atomic but publishes no other data to a reading thread.
void IParam::Set(double value) { mValue.exchange(Constrain(value), std::memory_order_relaxed); }

double IParam::ToNormalized(double value) const {
  return std::clamp(mShape->ValueToNormalized(Constrain(value), *this), 0.0, 1.0);
}

double IParam::FromNormalized(double normalized) const {
  return mShape->NormalizedToValue(normalized, *this);
}

void IParam::GetDisplay(double value, bool normalized, WDL_String& text,
                        bool withDisplayText) const {
  // A normalised input is snapped first, since display texts match only on exact equality: 0.4 on
  // a stepped 0..3 range becomes 1.2, then 1. A real value is taken as given.
  if (normalized) value = Constrain(FromNormalized(value));
  if (mDisplayFunction) {
    mDisplayFunction(value, text);
    return;
  }
  if (withDisplayText) {
    const char* displayText = GetDisplayText(value);
    // An empty text falls through to the number.
    if (displayText && displayText[0]) {
      text.Set(displayText);
      return;
    }
  }
  double shown = GetNegateDisplay() ? -value : value;
  if (shown == 0.0) shown = 0.0;  // no "-0"
  if (mDisplayPrecision == 0)
    text.SetFormatted(MAX_PARAM_DISPLAY_LEN, "%d", static_cast<int>(std::round(shown)));
  else if (GetSignDisplay() && shown != 0.0)
    text.SetFormatted(MAX_PARAM_DISPLAY_LEN, "%+.*f", mDisplayPrecision, shown);
  else
    text.SetFormatted(MAX_PARAM_DISPLAY_LEN, "%.*f", mDisplayPrecision, shown);
}

void IParam::SetNumberParser(NumberParser parser) {
  // A null parser brings back the strtod rule.
  gNumberParser.store(parser ? parser : &DefaultNumberParser, std::memory_order_relaxed);
}

bool IParam::ParseNumber(const char* text, double& value) {
  return gNumberParser.load(std::memory_order_relaxed)(text, value);
}

bool IParam::StringToValue(const char* text, double& value) const {
  double mapped = 0.0;
  if (NDisplayTexts() > 0 && MapDisplayText(text, &mapped)) {
    value = mapped;
    return true;
  }
  if (mType == kTypeBool || mType == kTypeEnum) {
    value = 0.0;
    return true;
  }
  double number = 0.0;
  if (!ParseNumber(text, number)) return false;
  // Undoes the sign flip of GetDisplay: a stored 6 is shown as -6, and typing -6 gives 6 again.
  value = Constrain(GetNegateDisplay() ? -number : number);
  return true;
}

}  // namespace iplug
