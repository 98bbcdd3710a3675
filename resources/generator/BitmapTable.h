// The editor's bitmaps: file names, frame counts and frame sizes. The generator draws exactly
// these; tests and the editor's own checks read the sizes from here or from the PNGs.
#pragma once

#include <cstddef>

#include "plugin/EditorLayout.h"

namespace q3res {

inline constexpr int kEditorWidth = ::kEditorWidth;
inline constexpr int kEditorHeight = ::kEditorHeight;

// One bitmap: "name.png" at 1x and "name@2x.png" at 2x, frames stacked vertically.
// mWidth x mHeight is one frame at 1x; (mX, mY) is where the editor shows it, used by the preview.
struct BitmapSpec {
  const char* mName;
  int mFrames;
  int mWidth;
  int mHeight;
  int mX;
  int mY;
};

inline constexpr BitmapSpec kBitmaps[] = {
    {"background", 1, kEditorWidth, kEditorHeight, 0, 0},
    // Mode labels: full-size transparent overlays, one shown per group.
    {"text_EBU_IL", 1, kEditorWidth, kEditorHeight, 0, 0},
    {"text_EBU_SL", 1, kEditorWidth, kEditorHeight, 0, 0},
    {"text_RMS_IL", 1, kEditorWidth, kEditorHeight, 0, 0},
    {"text_RMS_SL", 1, kEditorWidth, kEditorHeight, 0, 0},
    {"text_DIAL_IL", 1, kEditorWidth, kEditorHeight, 0, 0},
    {"text_EBU_FS0", 1, kEditorWidth, kEditorHeight, 0, 0},
    {"text_EBU_FS1", 1, kEditorWidth, kEditorHeight, 0, 0},
    {"text_RMS_FS0", 1, kEditorWidth, kEditorHeight, 0, 0},
    {"text_RMS_FS1", 1, kEditorWidth, kEditorHeight, 0, 0},
    {"text_DIAL_FS0", 1, kEditorWidth, kEditorHeight, 0, 0},
    {"text_DIAL_FS1", 1, kEditorWidth, kEditorHeight, 0, 0},
    // One frame per measurement mode, in the parameter's value order.
    {"targetmode", 5, 96, 21, 11, 69},
    // Two-state switches and push buttons: frame 1 off / released, frame 2 on / pressed.
    {"sync", 2, 66, 36, 470, 54},
    {"mono", 2, 66, 36, 394, 54},
    {"matchmode", 2, 80, 21, 199, 69},
    {"matchtarget", 2, 96, 36, 264, 253},
    {"limit", 2, 60, 36, 282, 381},
    {"bypass", 2, 60, 36, 282, 161},
    {"reset", 2, 66, 36, 546, 54},
    // Frame 1 normal, frame 2 hovered (update indicator: frame 2 = update available).
    {"button_previous", 2, 24, 26, 426, 7},
    {"button_next", 2, 24, 26, 450, 7},
    {"pluginmenu", 2, 24, 24, 221, 8},
    {"iconupdateavailable", 2, 12, 26, 208, 7},
    // The corner handle sits in the bottom right corner, a square of its width.
    {"button_resize", 2, 18, 18, kEditorWidth - 18, kEditorHeight - 18},
};

inline constexpr std::size_t kBitmapCount = sizeof(kBitmaps) / sizeof(kBitmaps[0]);

// Bundle file names of the fonts the editor loads and of the manual.
inline constexpr const char* kRegularFontFile = "Roboto-Regular.ttf";
inline constexpr const char* kBoldFontFile = "verdanab.ttf";
inline constexpr const char* kManualFile = "Quelvarin3 manual.pdf";

}  // namespace q3res
