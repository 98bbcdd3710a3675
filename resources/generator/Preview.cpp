/*
 * Composes still pictures of the whole editor from the generated PNGs and sample readings, without
 * running the plugin. WritePreviews loads the fonts and describes two scenes; Compose layers the
 * bitmaps a scene needs in table order and sets the live texts on top. The bitmaps are read back
 * from disk, so they must have been written to the folder first, and the two font files must be
 * there too.
 */
#include "Preview.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>

#include "BitmapTable.h"
#include "Bitmaps.h"
#include "Painter.h"
#include "dsp/MeasureModes.h"

namespace q3res {
namespace {

// Readings that affect a colour are held twice, as the text shown and as a number. The number is
// used just for the colour, so both have to be kept in step by hand.
struct Scene {
  int mMode;                           // 0..4, the measurement mode shown
  std::map<std::string, int> mFrames;  // bitmap name -> frame (0-based); others frame 0
  const char* mSourceLoudness;
  double mSourceLoudnessValue;
  const char* mSourcePeak;
  double mSourcePeakValue;
  const char* mTarget;
  double mTargetValue;
  const char* mCeiling;
  double mCeilingValue;
  const char* mMatchGain;
  const char* mPresetName;
};

// The readouts' colour: amber at the target, fading to grey 1 LU (dB) away.
Rgb ReadoutColour(double difference) {
  // The difference is clamped to one unit either way, so t runs from 1 at the target to 0. A
  // difference of 0 gives (244, 189, 47), 0.5 gives (212, 184, 113), and 1 or more gives grey 180.
  double c = std::fmax(-1.0, std::fmin(1.0, difference));
  double t = 1.0 - std::fabs(c);
  return Rgb8(int(180 + 64 * t), int(180 + 9 * t), int(180 - 133 * t));
}

void TextInBox(cairo_t* cr, cairo_font_face_t* face, double size, Rgb colour, const char* text,
               const Rect& box, Align align) {
  // The baseline follows the same rule as MiddleBaseline in Bitmaps.cpp, so the numbers line up
  // with the unit labels drawn into the pictures. Changing one without the other would shift them
  // apart.
  SelectFont(cr, face, size);
  cairo_font_extents_t fe;
  cairo_font_extents(cr, &fe);
  double y = (box.mT + box.mB) / 2 + (fe.ascent - fe.descent) / 2;
  double x = align == Align::kRight    ? box.mR
             : align == Align::kCenter ? (box.mL + box.mR) / 2
                                       : box.mL;
  SetColour(cr, colour);
  DrawText(cr, text, x, y, align);
}

bool DrawBitmap(cairo_t* cr, const std::string& folder, const BitmapSpec& spec, int frame,
                double scale) {
  // Scales 0.5 and 1.0 use the 1x file and 2.0 the 2x file.
  int resourceScale = scale > 1.5 ? 2 : 1;
  std::string path = folder + "/" + spec.mName + (resourceScale == 1 ? ".png" : "@2x.png");
  // On failure cairo returns a surface in an error state, not null, so the status is what has to
  // be checked.
  cairo_surface_t* image = cairo_image_surface_create_from_png(path.c_str());
  if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) {
    std::fprintf(stderr, "cannot read %s\n", path.c_str());
    cairo_surface_destroy(image);
    return false;
  }
  cairo_save(cr);
  cairo_translate(cr, spec.mX, spec.mY);
  // Undoes the resource scale, so that one pixel of a 2x file covers half an editor unit and both
  // files fill the same area.
  cairo_scale(cr, 1.0 / resourceScale, 1.0 / resourceScale);
  cairo_rectangle(cr, 0, 0, spec.mWidth * resourceScale, spec.mHeight * resourceScale);
  cairo_clip(cr);
  // Shifts the strip up until the wanted frame lies in the clip: frame 4 of the mode menu at 2x
  // moves by 4 * 21 * 2 = 168 pixels.
  cairo_set_source_surface(cr, image, 0, -frame * spec.mHeight * resourceScale);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
  cairo_paint(cr);
  cairo_restore(cr);
  cairo_surface_destroy(image);
  return true;
}

bool Compose(const std::string& folder, const Fonts& fonts, const Scene& scene, double scale,
             const std::string& outPath) {
  const MeasureMode& mode = kMeasureModes[scene.mMode];
  const char* modeLabel = mode.mLabel;
  const char* groupLabel = kModeGroups[mode.mGroup].mAbsoluteLabel;
  int w = int(std::lround(kEditorWidth * scale)), h = int(std::lround(kEditorHeight * scale));
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(surface);
  cairo_scale(cr, scale, scale);
  bool ok = true;
  // Table order is painting order. The background comes first because it covers the whole editor
  // and would hide anything painted before it.
  for (const BitmapSpec& spec : kBitmaps) {
    bool isLabel = std::strncmp(spec.mName, "text_", 5) == 0;
    // Of the label overlays, just the mode's own and its group's absolute one are shown; the rest
    // would print over the same places.
    if (isLabel && std::strcmp(spec.mName, modeLabel) != 0 &&
        std::strcmp(spec.mName, groupLabel) != 0)
      continue;
    int frame = std::strcmp(spec.mName, "targetmode") == 0 ? scene.mMode : 0;
    // A frame named by the scene wins over the defaults, which are the scene's mode for the mode
    // menu and frame 0 otherwise.
    auto it = scene.mFrames.find(spec.mName);
    if (it != scene.mFrames.end()) frame = it->second;
    // After the first bitmap that cannot be read, no further one is tried. The texts are still
    // drawn, but the picture is not saved.
    ok = ok && DrawBitmap(cr, folder, spec, frame, scale);
  }
  // Live texts, in the editor's styles.
  TextInBox(cr, fonts.mBold, 40, ReadoutColour(scene.mSourceLoudnessValue - scene.mTargetValue),
            scene.mSourceLoudness, kSourceLoudnessText, Align::kRight);
  TextInBox(cr, fonts.mBold, 40, ReadoutColour(scene.mSourcePeakValue - scene.mCeilingValue),
            scene.mSourcePeak, kSourceTruePeakText, Align::kRight);
  TextInBox(cr, fonts.mBold, 40, Rgb8(244, 189, 47), scene.mTarget, kTargetLevelText,
            Align::kRight);
  TextInBox(cr, fonts.mBold, 40, Rgb8(244, 189, 47), scene.mCeiling, kCeilingText, Align::kRight);
  TextInBox(cr, fonts.mBold, 14, Rgb8(180, 180, 180), scene.mMatchGain, kMatchGainText,
            Align::kRight);
  TextInBox(cr, fonts.mBold, 14, Rgb8(159, 160, 161), scene.mPresetName, kPresetNameText,
            Align::kCenter);
  cairo_destroy(cr);
  if (ok && cairo_surface_write_to_png(surface, outPath.c_str()) != CAIRO_STATUS_SUCCESS) {
    std::fprintf(stderr, "cannot write %s\n", outPath.c_str());
    ok = false;
  }
  cairo_surface_destroy(surface);
  return ok;
}

}  // namespace

bool WritePreviews(const std::string& folder, const std::string& out) {
  Fonts fonts;
  if (!fonts.Load(folder + "/" + kRegularFontFile, folder + "/" + kBoldFontFile)) return false;
  // What a fresh instance shows while playing: sync and limiter on.
  Scene defaults{0,       {{"sync", 1}, {"limit", 1}},
                 "-23.4", -23.4,
                 "-1.3",  -1.3,
                 "-23.0", -23.0,
                 "-1.0",  -1.0,
                 "+2.0",  "EBU R128 IL"};
  // Every second frame: pressed, hovered, switched.
  Scene alternate{4,
                  {{"mono", 1},
                   {"matchmode", 1},
                   {"bypass", 1},
                   {"reset", 1},
                   {"matchtarget", 1},
                   {"button_previous", 1},
                   {"button_next", 1},
                   {"pluginmenu", 1},
                   {"iconupdateavailable", 1},
                   {"button_resize", 1}},
                  "-27.0",
                  -27.0,
                  "+0.4",
                  0.4,
                  "-27.0",
                  -27.0,
                  "-2.0",
                  -2.0,
                  "-12.5",
                  "Netflix 2019"};
  // The default scene is rendered at three scales, which exercises both resource sizes, and the
  // alternate one at 1x. In the alternate scene the loudness equals its target and shows amber,
  // while the peak is 2.4 above its ceiling and shows grey. The first failure skips the remaining
  // pictures.
  return Compose(folder, fonts, defaults, 0.5, out + "/preview_050.png") &&
         Compose(folder, fonts, defaults, 1.0, out + "/preview_100.png") &&
         Compose(folder, fonts, defaults, 2.0, out + "/preview_200.png") &&
         Compose(folder, fonts, alternate, 1.0, out + "/preview_100_alt.png");
}

}  // namespace q3res
