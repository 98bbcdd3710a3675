#pragma once
// A plug-in parameter: definition (kind, range, step, flags, texts) and its current value.
// The value is a 64-bit word exchanged atomically: the audio thread reads it (and sets it
// for host changes) while the main thread sets it for edits, presets and state.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/iplug/IPlugConstants.h"
#include "platform/iplug/WDL_String.h"

namespace iplug {

class IParam {
 public:
  enum EParamType { kTypeNone = 0, kTypeBool, kTypeInt, kTypeEnum, kTypeDouble };
  enum EParamUnit {
    kUnitPercentage,
    kUnitSeconds,
    kUnitMilliseconds,
    kUnitSamples,
    kUnitDB,
    kUnitLinearGain,
    kUnitPan,
    kUnitPhase,
    kUnitDegrees,
    kUnitMeters,
    kUnitHz,
    kUnitRatio,
    kUnitOctaves,
    kUnitCents,
    kUnitAbsCents,
    kUnitSemitones,
    kUnitMIDINote,
    kUnitMIDICtrlNum,
    kUnitBPM,
    kUnitBeats,
    kUnitCustom = 21
  };
  enum EFlags {
    kFlagsNone = 0,
    kFlagCannotAutomate = 0x1,
    kFlagStepped = 0x2,
    kFlagNegateDisplay = 0x4,
    kFlagSignDisplay = 0x8,
    // A button that acts when pressed (its value going to 1) and is released at once; a recall
    // of stored values loads it released instead of pressing it.
    kFlagMomentary = 0x20,
  };

  // Maps normalised 0..1 onto the range and back. Only the linear shape exists here.
  struct Shape {
    virtual ~Shape() = default;
    virtual std::unique_ptr<Shape> Clone() const = 0;
    virtual double NormalizedToValue(double normalized, const IParam& param) const = 0;
    virtual double ValueToNormalized(double value, const IParam& param) const = 0;
  };
  struct ShapeLinear : Shape {
    std::unique_ptr<Shape> Clone() const override { return std::make_unique<ShapeLinear>(); }
    double NormalizedToValue(double normalized, const IParam& param) const override;
    double ValueToNormalized(double value, const IParam& param) const override;
  };

  using DisplayFunc = std::function<void(double value, WDL_String& text)>;
  // Turns a typed number into a value, false when the text holds none; the plug-in may install
  // its own rule.
  using NumberParser = bool (*)(const char* text, double& value);

  IParam();
  IParam(const IParam&) = delete;
  IParam& operator=(const IParam&) = delete;

  void InitBool(const char* name, bool defaultValue, const char* label = "", int flags = 0,
                const char* group = "", const char* offText = "off", const char* onText = "on");
  // Range 0 .. nEnums - 1, stepped; display texts are set afterwards with SetDisplayText.
  void InitEnum(const char* name, int defaultValue, int nEnums, const char* label = "",
                int flags = 0, const char* group = "");
  void InitInt(const char* name, int defaultValue, int minValue, int maxValue,
               const char* label = "", int flags = 0, const char* group = "");
  void InitDouble(const char* name, double defaultValue, double minValue, double maxValue,
                  double step, const char* label = "", int flags = 0, const char* group = "",
                  const Shape& shape = ShapeLinear(), EParamUnit unit = kUnitCustom,
                  DisplayFunc displayFunc = nullptr);

  void SetDisplayText(double value, const char* text);
  int NDisplayTexts() const { return static_cast<int>(mDisplayTexts.size()); }
  // Text of the entry whose value equals value exactly, or nullptr.
  const char* GetDisplayText(double value) const;
  const char* GetDisplayTextAtIdx(int index, double* value = nullptr) const;
  // Value of the entry whose text equals text exactly (case-sensitive); false when none.
  bool MapDisplayText(const char* text, double* value) const;

  // The set operation: rounded to the step when stepped, clamped to the range, stored atomically
  // (NaN stores the default).
  void Set(double value);
  void SetNormalized(double normalized) { Set(FromNormalized(normalized)); }
  void SetToDefault() { Set(mDefault); }

  double Value() const { return mValue.load(std::memory_order_relaxed); }
  int Int() const { return static_cast<int>(Value()); }
  bool Bool() const { return Value() >= 0.5; }
  double GetNormalized() const { return ToNormalized(Value()); }

  // Real value -> normalised, clamped to 0..1; normalised -> real value (not rounded).
  double ToNormalized(double value) const;
  double FromNormalized(double normalized) const;
  // Rounds to the step when stepped and clamps to the range; NaN gives the default.
  double Constrain(double value) const;

  // Text for the current value, or for the given value (normalised when the flag says so).
  void GetDisplay(WDL_String& text, bool withDisplayText = true) const {
    GetDisplay(Value(), false, text, withDisplayText);
  }
  void GetDisplay(double value, bool normalized, WDL_String& text,
                  bool withDisplayText = true) const;
  // The value a typed text stands for: an exact display text, else 0 for bool and enum kinds,
  // else the number (negated for kFlagNegateDisplay), stepped and clamped. False, value
  // untouched, when a text for a number holds none: the parameter keeps what it had.
  bool StringToValue(const char* text, double& value) const;
  static void SetNumberParser(NumberParser parser);
  static bool ParseNumber(const char* text, double& value);

  EParamType Type() const { return mType; }
  EParamUnit Unit() const { return mUnit; }
  const char* GetName() const { return mName; }
  const char* GetLabel() const { return mLabel; }
  const char* GetGroup() const { return mGroup; }
  double GetMin() const { return mMin; }
  double GetMax() const { return mMax; }
  double GetRange() const { return mMax - mMin; }
  double GetStep() const { return mStep; }
  double GetDefault(bool normalized = false) const {
    return normalized ? ToNormalized(mDefault) : mDefault;
  }
  int GetDisplayPrecision() const { return mDisplayPrecision; }
  int GetFlags() const { return mFlags; }
  bool GetCanAutomate() const { return !(mFlags & kFlagCannotAutomate); }
  bool GetStepped() const { return mFlags & kFlagStepped; }
  bool GetNegateDisplay() const { return mFlags & kFlagNegateDisplay; }
  bool GetSignDisplay() const { return mFlags & kFlagSignDisplay; }
  bool GetMomentary() const { return mFlags & kFlagMomentary; }
  const Shape& GetShape() const { return *mShape; }

  // Preset-code flag bytes; fixed at construction.
  bool mInPresetFilter = true;
  bool mSkipDefaultLoad = false;

 private:
  void InitCommon(EParamType type, const char* name, double defaultValue, double minValue,
                  double maxValue, double step, const char* label, int flags, const char* group,
                  const Shape& shape, EParamUnit unit, DisplayFunc displayFunc);

  struct DisplayText {
    double mValue;
    char mText[MAX_PARAM_DISPLAY_LEN];
  };

  EParamType mType = kTypeNone;
  EParamUnit mUnit = kUnitCustom;
  std::atomic<double> mValue{0.0};
  double mMin = 0.0;
  double mMax = 1.0;
  double mStep = 1.0;
  double mDefault = 0.0;
  int mDisplayPrecision = 0;
  int mFlags = 0;
  char mName[MAX_PARAM_NAME_LEN] = {};
  char mLabel[MAX_PARAM_NAME_LEN] = {};
  char mGroup[MAX_PARAM_NAME_LEN] = {};
  std::unique_ptr<Shape> mShape;
  DisplayFunc mDisplayFunction;
  std::vector<DisplayText> mDisplayTexts;
};

}  // namespace iplug
