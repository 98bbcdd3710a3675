#pragma once
// Value types of the graphics layer: colours, rectangles, text styles, blends, mouse
// modifiers, key presses and bitmap handles. All coordinates are unscaled editor pixels.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

namespace iplug {
namespace igraphics {

class APIBitmap;

constexpr int kNoTag = -1;
constexpr int kNoValIdx = -1;
constexpr float DEFAULT_TEXT_SIZE = 14.f;
constexpr const char* DEFAULT_FONT = "Roboto-Regular";
constexpr double DEFAULT_GEARING = 4.0;
// Blend weight of a disabled control.
constexpr float GRAYED_ALPHA = 0.25f;

enum class EAlign { Near, Center, Far };
enum class EVAlign { Top, Middle, Bottom };
enum class EDirection { Vertical, Horizontal };
enum class EUIResizerMode { Scale, Size };
enum class EFileAction { Open, Save };
enum class EBlend { Default, Clobber, Add, Multiply };
enum class ECursor { ARROW, SIZENWSE, IBEAM, HAND };

struct IColor {
  int A = 255;
  int R = 0;
  int G = 0;
  int B = 0;

  constexpr IColor(int a = 255, int r = 0, int g = 0, int b = 0) : A(a), R(r), G(g), B(b) {}
  bool operator==(const IColor& other) const {
    return A == other.A && R == other.R && G == other.G && B == other.B;
  }
  bool operator!=(const IColor& other) const { return !(*this == other); }
  // The same colour with alpha multiplied by the weight (0..1).
  IColor WithOpacity(float weight) const {
    return IColor(static_cast<int>(A * std::clamp(weight, 0.f, 1.f)), R, G, B);
  }
};

constexpr IColor COLOR_TRANSPARENT(0, 0, 0, 0);
constexpr IColor COLOR_TRANSLUCENT(10, 0, 0, 0);
constexpr IColor COLOR_BLACK(255, 0, 0, 0);
constexpr IColor COLOR_WHITE(255, 255, 255, 255);
constexpr IColor COLOR_GRAY(255, 127, 127, 127);
constexpr IColor COLOR_LIGHT_GRAY(255, 240, 240, 240);
constexpr IColor COLOR_MID_GRAY(255, 200, 200, 200);
constexpr IColor COLOR_DARK_GRAY(255, 70, 70, 70);
constexpr IColor COLOR_RED(255, 255, 0, 0);
constexpr IColor DEFAULT_BGCOLOR = COLOR_TRANSPARENT;
constexpr IColor DEFAULT_TEXT_FGCOLOR = COLOR_BLACK;
constexpr IColor DEFAULT_TEXTENTRY_BGCOLOR = COLOR_WHITE;
constexpr IColor DEFAULT_TEXTENTRY_FGCOLOR = COLOR_BLACK;

struct IText {
  char mFont[64] = {};
  float mSize = DEFAULT_TEXT_SIZE;
  IColor mFGColor = DEFAULT_TEXT_FGCOLOR;
  IColor mTEBGColor = DEFAULT_TEXTENTRY_BGCOLOR;
  IColor mTEFGColor = DEFAULT_TEXTENTRY_FGCOLOR;
  float mAngle = 0.f;
  EAlign mAlign = EAlign::Center;
  EVAlign mVAlign = EVAlign::Middle;

  IText(float size = DEFAULT_TEXT_SIZE, const IColor& color = DEFAULT_TEXT_FGCOLOR,
        const char* fontID = nullptr, EAlign align = EAlign::Center,
        EVAlign valign = EVAlign::Middle, float angle = 0.f,
        const IColor& TEBGColor = DEFAULT_TEXTENTRY_BGCOLOR,
        const IColor& TEFGColor = DEFAULT_TEXTENTRY_FGCOLOR)
      : mSize(size),
        mFGColor(color),
        mTEBGColor(TEBGColor),
        mTEFGColor(TEFGColor),
        mAngle(angle),
        mAlign(align),
        mVAlign(valign) {
    SetFont(fontID ? fontID : DEFAULT_FONT);
  }
  IText(float size, EVAlign valign, const IColor& color = DEFAULT_TEXT_FGCOLOR)
      : IText(size, color, nullptr, EAlign::Center, valign) {}
  IText(float size, EAlign align, const IColor& color = DEFAULT_TEXT_FGCOLOR)
      : IText(size, color, nullptr, align) {}

  void SetFont(const char* fontID) {
    std::strncpy(mFont, fontID ? fontID : "", sizeof mFont - 1);
    mFont[sizeof mFont - 1] = '\0';
  }
  IText WithFGColor(const IColor& color) const {
    IText copy = *this;
    copy.mFGColor = color;
    return copy;
  }
  IText WithAlign(EAlign align) const {
    IText copy = *this;
    copy.mAlign = align;
    return copy;
  }
};

// The framework's default text style and its default label style (Roboto 19, top-aligned).
inline const IText DEFAULT_TEXT{};
inline const IText DEFAULT_LABEL_TEXT{DEFAULT_TEXT_SIZE + 5.f, EVAlign::Top};

struct IBlend {
  EBlend mMethod = EBlend::Default;
  float mWeight = 1.f;
  explicit IBlend(EBlend method = EBlend::Default, float weight = 1.f)
      : mMethod(method), mWeight(std::clamp(weight, 0.f, 1.f)) {}
};

// Mouse buttons and modifier keys of one event: left, right, Shift, Ctrl (Cmd), Alt.
struct IMouseMod {
  bool L = false;
  bool R = false;
  bool S = false;
  bool C = false;
  bool A = false;
  uintptr_t touchID = 0;
  float touchRadius = 0.f;

  IMouseMod(bool l = false, bool r = false, bool s = false, bool c = false, bool a = false,
            uintptr_t touch = 0)
      : L(l), R(r), S(s), C(c), A(a), touchID(touch) {}
  bool operator==(const IMouseMod& o) const {
    return L == o.L && R == o.R && S == o.S && C == o.C && A == o.A && touchID == o.touchID &&
           touchRadius == o.touchRadius;
  }
};

// Virtual key codes of IKeyPress (the framework's values for the keys the editor handles).
enum EVirtualKey {
  kVK_NONE = 0,
  kVK_BACK = 0x08,
  kVK_TAB = 0x09,
  kVK_RETURN = 0x0D,
  kVK_ESCAPE = 0x1B,
  kVK_SPACE = 0x20,
  kVK_PRIOR = 0x21,  // Page Up
  kVK_NEXT = 0x22,   // Page Down
  kVK_END = 0x23,
  kVK_HOME = 0x24,
  kVK_LEFT = 0x25,
  kVK_UP = 0x26,
  kVK_RIGHT = 0x27,
  kVK_DOWN = 0x28,
  kVK_DELETE = 0x2E,
};

struct IKeyPress {
  int VK = kVK_NONE;
  char utf8[5] = {};  // the character typed, UTF-8, empty for keys without one
  bool S = false;
  bool C = false;
  bool A = false;

  IKeyPress(const char* text = "", int vk = kVK_NONE, bool s = false, bool c = false,
            bool a = false)
      : VK(vk), S(s), C(c), A(a) {
    const size_t length = text ? strnlen(text, sizeof utf8 - 1) : 0;
    std::memcpy(utf8, text ? text : "", length);
    utf8[length] = 0;
  }
};

// An image handle: a stack of frames of one picture (an entry of the graphics object's cache,
// which owns the pixels). Sizes are unscaled editor pixels of the whole picture.
class IBitmap {
 public:
  IBitmap() = default;
  IBitmap(APIBitmap* apiBitmap, int w, int h, int nFrames, bool framesAreHorizontal,
          const char* name)
      : mAPIBitmap(apiBitmap),
        mW(w),
        mH(h),
        mN(std::max(nFrames, 1)),
        mFramesAreHorizontal(framesAreHorizontal),
        mResourceName(name ? name : "") {}

  int W() const { return mW; }
  int H() const { return mH; }
  int N() const { return mN; }
  int FrameWidth() const { return mFramesAreHorizontal ? mW / mN : mW; }
  int FrameHeight() const { return mFramesAreHorizontal ? mH : mH / mN; }
  bool GetFramesAreHorizontal() const { return mFramesAreHorizontal; }
  const char* GetResourceName() const { return mResourceName.c_str(); }
  APIBitmap* GetAPIBitmap() const { return mAPIBitmap; }
  bool IsValid() const { return mAPIBitmap != nullptr; }
  bool operator==(const IBitmap& other) const {
    return mAPIBitmap == other.mAPIBitmap && mN == other.mN && mResourceName == other.mResourceName;
  }

 private:
  APIBitmap* mAPIBitmap = nullptr;
  int mW = 0;
  int mH = 0;
  int mN = 1;
  bool mFramesAreHorizontal = false;
  std::string mResourceName;
};

struct IRECT {
  float L = 0.f;
  float T = 0.f;
  float R = 0.f;
  float B = 0.f;

  constexpr IRECT() = default;
  constexpr IRECT(float l, float t, float r, float b) : L(l), T(t), R(r), B(b) {}
  // One frame of the bitmap with its top left corner at (x, y).
  IRECT(float x, float y, const IBitmap& bitmap)
      : L(x), T(y), R(x + bitmap.FrameWidth()), B(y + bitmap.FrameHeight()) {}
  static IRECT MakeXYWH(float x, float y, float w, float h) { return IRECT(x, y, x + w, y + h); }

  float W() const { return R - L; }
  float H() const { return B - T; }
  float MW() const { return 0.5f * (L + R); }
  float MH() const { return 0.5f * (T + B); }
  bool Empty() const { return L == 0.f && T == 0.f && R == 0.f && B == 0.f; }
  bool operator==(const IRECT& o) const { return L == o.L && T == o.T && R == o.R && B == o.B; }
  bool operator!=(const IRECT& o) const { return !(*this == o); }

  // Left and top edges inside, right and bottom outside; an empty rectangle holds no point.
  bool Contains(float x, float y) const { return !Empty() && x >= L && x < R && y >= T && y < B; }
  bool Contains(const IRECT& r) const {
    return !Empty() && !r.Empty() && r.L >= L && r.R <= R && r.T >= T && r.B <= B;
  }
  bool Intersects(const IRECT& r) const {
    return !Empty() && !r.Empty() && r.L < R && r.R > L && r.T < B && r.B > T;
  }
  IRECT Union(const IRECT& r) const {
    if (Empty()) return r;
    if (r.Empty()) return *this;
    return IRECT(std::min(L, r.L), std::min(T, r.T), std::max(R, r.R), std::max(B, r.B));
  }
  IRECT Intersect(const IRECT& r) const {
    if (!Intersects(r)) return IRECT();
    return IRECT(std::max(L, r.L), std::max(T, r.T), std::min(R, r.R), std::min(B, r.B));
  }
  IRECT GetTranslated(float x, float y) const { return IRECT(L + x, T + y, R + x, B + y); }
  IRECT GetPadded(float padding) const {
    return IRECT(L - padding, T - padding, R + padding, B + padding);
  }
  IRECT GetScaled(float scale) const { return IRECT(L * scale, T * scale, R * scale, B * scale); }
  // The smallest rectangle of whole pixels that covers this one.
  IRECT GetPixelAligned() const;
  IRECT GetPixelAligned(float scale) const;
  // A w x h rectangle centred in this one.
  IRECT GetCentredInside(float w, float h) const {
    return IRECT(MW() - 0.5f * w, MH() - 0.5f * h, MW() + 0.5f * w, MH() + 0.5f * h);
  }
  IRECT GetCentredInside(const IBitmap& bitmap) const {
    return GetCentredInside(static_cast<float>(bitmap.FrameWidth()),
                            static_cast<float>(bitmap.FrameHeight()));
  }
  // The w x h rectangle in the bottom right-hand corner.
  IRECT GetFromBRHC(float w, float h) const { return IRECT(R - w, B - h, R, B); }
};

}  // namespace igraphics
}  // namespace iplug
