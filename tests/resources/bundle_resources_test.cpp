// The bundle's Resources folder holds what the editor loads by name: every bitmap at 1x and 2x
// with whole frames, the two fonts, and a readable manual.
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "resources/generator/BitmapTable.h"

namespace {

using q3res::BitmapSpec;
using q3res::kBitmaps;

// Checks the resources of the built bundle on disk against the table and file names in
// BitmapTable.h, so a mismatch between the generator and the shipped files fails here. The bitmap
// tests walk kBitmaps, load a PNG through LoadPng and, where its content matters, read it through
// Pixels, with frames stacked from top to bottom. The placement test uses the table alone, while
// the font and manual tests open their files directly. The tests share no mutable state and can
// run in any order.
const std::string kResources = std::string(Q3_BUNDLE_DIR) + "/Contents/Resources/";

struct SurfaceDeleter {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;

// Cairo returns an error surface instead of null when the file is missing or unreadable, so
// callers must check cairo_surface_status before they trust the size or touch pixels. Any scale
// other than 1 selects the @2x file.
Surface LoadPng(const std::string& name, int scale) {
  std::string path = kResources + name + (scale == 1 ? ".png" : "@2x.png");
  return Surface(cairo_image_surface_create_from_png(path.c_str()));
}

// Pixel access on a decoded ARGB32 image (premultiplied, native endian).
struct Pixels {
  explicit Pixels(cairo_surface_t* s)
      : mData(cairo_image_surface_get_data(s)),
        mStride(cairo_image_surface_get_stride(s)),
        mWidth(cairo_image_surface_get_width(s)),
        mHeight(cairo_image_surface_get_height(s)) {
    cairo_surface_flush(s);
  }
  uint32_t At(int x, int y) const {
    uint32_t v;
    // Rows are mStride bytes apart, which can be more than mWidth * 4. Copying the four bytes
    // avoids reading a uint32_t through an unsigned char pointer.
    std::memcpy(&v, mData + y * mStride + x * 4, 4);
    return v;
  }
  // In native-endian ARGB32 the value reads 0xAARRGGBB on any host, so the shift leaves alpha
  // alone: 0x80402010 gives 128.
  int Alpha(int x, int y) const { return At(x, y) >> 24; }
  int Brightest(int x, int y) const {
    uint32_t v = At(x, y);
    int r = (v >> 16) & 0xFF, g = (v >> 8) & 0xFF, b = v & 0xFF;
    return std::max(r, std::max(g, b));
  }
  // Compares two bands of rows starting at y0 and y1. Only mWidth * 4 bytes per row are compared,
  // because padding up to the stride is not image data and could differ between equal frames.
  bool RowsDiffer(int y0, int y1, int rows) const {
    for (int y = 0; y < rows; ++y)
      if (std::memcmp(mData + (y0 + y) * mStride, mData + (y1 + y) * mStride, mWidth * 4) != 0)
        return true;
    return false;
  }
  const unsigned char* mData;
  int mStride;
  int mWidth;
  int mHeight;
};

// Compares the first five characters only, so a new label overlay joins the readout check below
// just by having a name that starts with this prefix.
bool IsModeLabel(const BitmapSpec& spec) { return std::strncmp(spec.mName, "text_", 5) == 0; }

TEST(BundleResources, EveryBitmapIsThereAtBothScalesWithWholeFrames) {
  for (const BitmapSpec& spec : kBitmaps) {
    SCOPED_TRACE(spec.mName);
    Surface one = LoadPng(spec.mName, 1), two = LoadPng(spec.mName, 2);
    // These are assertions because the sizes read below mean nothing on an error surface. A
    // failure ends the whole test, leaving later bitmaps unchecked.
    ASSERT_EQ(cairo_surface_status(one.get()), CAIRO_STATUS_SUCCESS);
    ASSERT_EQ(cairo_surface_status(two.get()), CAIRO_STATUS_SUCCESS);
    int w1 = cairo_image_surface_get_width(one.get()),
        h1 = cairo_image_surface_get_height(one.get());
    int w2 = cairo_image_surface_get_width(two.get()),
        h2 = cairo_image_surface_get_height(two.get());
    // A remainder would make the frame height below round down: 91 rows in 3 frames would pass as
    // 30 each with a row left over.
    EXPECT_EQ(h1 % spec.mFrames, 0);
    EXPECT_EQ(h2 % spec.mFrames, 0);
    // The frame size in the table is what the editor's control bounds come from.
    EXPECT_EQ(w1, spec.mWidth);
    EXPECT_EQ(h1 / spec.mFrames, spec.mHeight);
    EXPECT_EQ(w2, 2 * w1);
    EXPECT_EQ(h2, 2 * h1);
  }
}

TEST(BundleResources, ControlsPlacedAtAPositionStayInsideTheEditor) {
  for (const BitmapSpec& spec : kBitmaps) {
    SCOPED_TRACE(spec.mName);
    EXPECT_GE(spec.mX, 0);
    EXPECT_GE(spec.mY, 0);
    EXPECT_LE(spec.mX + spec.mWidth, q3res::kEditorWidth);
    EXPECT_LE(spec.mY + spec.mHeight, q3res::kEditorHeight);
  }
  // Controls other than the full-size pictures must not cover one another.
  for (const BitmapSpec& a : kBitmaps)
    for (const BitmapSpec& b : kBitmaps) {
      if (&a == &b || a.mWidth == q3res::kEditorWidth || b.mWidth == q3res::kEditorWidth) continue;
      // The comparisons are strict, so controls may share an edge: one at x 10 with width 20 ends
      // at 30 and does not overlap one starting at 30.
      bool overlap = a.mX < b.mX + b.mWidth && b.mX < a.mX + a.mWidth && a.mY < b.mY + b.mHeight &&
                     b.mY < a.mY + a.mHeight;
      EXPECT_FALSE(overlap) << a.mName << " overlaps " << b.mName;
    }
}

// A switch whose states draw alike, or a hover frame equal to the normal one, shows nothing.
TEST(BundleResources, EveryFrameLooksDifferentFromTheNextOne) {
  for (const BitmapSpec& spec : kBitmaps) {
    if (spec.mFrames < 2) continue;
    for (int scale : {1, 2}) {
      SCOPED_TRACE(std::string(spec.mName) + " at " + std::to_string(scale) + "x");
      Surface s = LoadPng(spec.mName, scale);
      ASSERT_EQ(cairo_surface_status(s.get()), CAIRO_STATUS_SUCCESS);
      Pixels p(s.get());
      int rows = p.mHeight / spec.mFrames;
      // Only neighbouring frames are compared. With 3 frames of 30 rows, the pairs start at rows 0
      // and 30, then 30 and 60; the message numbers frames from 1.
      for (int f = 0; f + 1 < spec.mFrames; ++f)
        EXPECT_TRUE(p.RowsDiffer(f * rows, (f + 1) * rows, rows))
            << "frames " << f + 1 << ", " << f + 2;
    }
  }
}

// The editor draws its readouts live: the background must keep those areas dark and the label
// overlays must leave them (and most of the editor) uncovered.
TEST(BundleResources, BackgroundIsOpaqueAndLabelsLeaveTheReadoutsFree) {
  struct Box {
    int l, t, r, b;
  };
  // Edges are in 1x editor pixels, with right and bottom exclusive. The first box is 127 by 61
  // pixels; at 2x its columns run from 94 to 347.
  const Box readouts[] = {
      {47, 193, 174, 254}, {47, 352, 174, 413}, {437, 193, 564, 254}, {437, 352, 564, 413}};
  for (int scale : {1, 2}) {
    SCOPED_TRACE(std::to_string(scale) + "x");
    Surface background = LoadPng("background", scale);
    ASSERT_EQ(cairo_surface_status(background.get()), CAIRO_STATUS_SUCCESS);
    Pixels bg(background.get());
    int transparent = 0;
    for (int y = 0; y < bg.mHeight; ++y)
      for (int x = 0; x < bg.mWidth; ++x) transparent += bg.Alpha(x, y) != 255;
    EXPECT_EQ(transparent, 0);
    int brightest = 0;
    for (const Box& box : readouts)
      for (int y = box.t * scale; y < box.b * scale; ++y)
        for (int x = box.l * scale; x < box.r * scale; ++x)
          brightest = std::max(brightest, bg.Brightest(x, y));
    // The limit applies to the strongest colour channel of any single pixel, out of 255, so one
    // bright dot inside a readout is enough to fail.
    EXPECT_LT(brightest, 40);

    for (const BitmapSpec& spec : kBitmaps) {
      if (!IsModeLabel(spec)) continue;
      SCOPED_TRACE(spec.mName);
      Surface s = LoadPng(spec.mName, scale);
      ASSERT_EQ(cairo_surface_status(s.get()), CAIRO_STATUS_SUCCESS);
      Pixels p(s.get());
      long inked = 0;
      for (int y = 0; y < p.mHeight; ++y)
        for (int x = 0; x < p.mWidth; ++x) inked += p.Alpha(x, y) > 0;
      // The minimum grows with the pixel area: 20 at 1x, 80 at 2x. The upper limit is 2 percent of
      // the image.
      EXPECT_GT(inked, 20 * scale * scale);  // some text is there
      EXPECT_LT(inked, long(p.mWidth) * p.mHeight / 50);
      // The boxes are used without subtracting the label's own position, so this relies on
      // overlays that span the editor from its top left corner.
      for (const Box& box : readouts)
        for (int y = box.t * scale; y < box.b * scale; ++y)
          for (int x = box.l * scale; x < box.r * scale; ++x)
            ASSERT_EQ(p.Alpha(x, y), 0) << "at " << x << "," << y;
    }
  }
}

TEST(BundleResources, FontsLoadInFreeTypeAndCoverTheReadouts) {
  struct FontCase {
    const char* mFile;
    const char* mFamily;
    bool mBold;
  };
  const FontCase cases[] = {{q3res::kRegularFontFile, "Roboto", false},
                            {q3res::kBoldFontFile, "DejaVu Sans", true}};
  FT_Library library = nullptr;
  ASSERT_EQ(FT_Init_FreeType(&library), 0);
  for (const FontCase& c : cases) {
    SCOPED_TRACE(c.mFile);
    FT_Face face = nullptr;
    ASSERT_EQ(FT_New_Face(library, (kResources + c.mFile).c_str(), 0, &face), 0);
    EXPECT_STREQ(face->family_name, c.mFamily);
    EXPECT_EQ((face->style_flags & FT_STYLE_FLAG_BOLD) != 0, c.mBold);
    // FreeType returns glyph index 0 for a character the font lacks.
    for (char ch : std::string("0123456789+-.inf LUFS"))
      EXPECT_NE(FT_Get_Char_Index(face, static_cast<unsigned char>(ch)), 0u) << ch;
    // Width 0 means the same as the height, giving 40 pixels for both. An empty glyph would have
    // no bitmap rows, so the row check proves that something was drawn.
    EXPECT_EQ(FT_Set_Pixel_Sizes(face, 0, 40), 0);
    EXPECT_EQ(FT_Load_Char(face, '8', FT_LOAD_RENDER), 0);
    EXPECT_GT(face->glyph->bitmap.rows, 20u);
    FT_Done_Face(face);
  }
  FT_Done_FreeType(library);
}

TEST(BundleResources, ManualIsACompletePdf) {
  std::ifstream in(kResources + q3res::kManualFile, std::ios::binary);
  ASSERT_TRUE(in) << "no manual in the bundle";
  std::string pdf((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Must stay an assertion: the subtraction of 16 below would wrap around on a shorter string.
  ASSERT_GT(pdf.size(), 4096u);
  EXPECT_EQ(pdf.compare(0, 5, "%PDF-"), 0);
  EXPECT_NE(pdf.find("%%EOF", pdf.size() - 16), std::string::npos) << "truncated";
  // The page tree's count agrees with the page objects written.
  size_t tree = pdf.find("/Type /Pages");
  ASSERT_NE(tree, std::string::npos);
  size_t count = pdf.find("/Count ", tree);
  ASSERT_NE(count, std::string::npos);
  // Skips the 7 characters of "/Count " and parses the digits at the front of the next 6, so "12
  // /Ki" gives 12.
  int pages = std::stoi(pdf.substr(count + 7, 6));
  int pageObjects = 0;
  // The search text is also the start of "/Type /Pages", so tree nodes are found too and the
  // 12-character comparison leaves them out.
  for (size_t at = pdf.find("/Type /Page"); at != std::string::npos;
       at = pdf.find("/Type /Page", at + 1))
    pageObjects += pdf.compare(at, 12, "/Type /Pages") != 0;
  EXPECT_GE(pages, 1);
  EXPECT_EQ(pageObjects, pages);
}

}  // namespace
