/*
 * Typesets a plain text with a few Markdown-like marks into an A4 PDF with an outline, and on
 * request into PNG pages too. WriteManual has Parse split the text into blocks, and
 * Typesetter::Layout then turns these into a list of drawing operations with page and position.
 * Drawing waits until the layout is complete, because each footer shows the total page count. Both
 * renderers replay the list page by page, which works because the page number only grows during
 * layout.
 */
#include "Manual.h"

#include <cairo-pdf.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

#include "Painter.h"

namespace q3res {
namespace {

constexpr double kPageWidth = 595.276;  // A4 in points
constexpr double kPageHeight = 841.89;
constexpr double kMarginLeft = 72;
constexpr double kMarginRight = 72;
constexpr double kMarginTop = 70;
// The body ends at 763.89, 22 points above the footer's line. A page holds 693.89 points, or 44
// body lines of 15.5.
constexpr double kBodyBottom = kPageHeight - 78;
constexpr double kBodySize = 10.5;
constexpr double kLeading = 15.5;
constexpr double kBulletIndent = 16;
constexpr Rgb kInk = Rgb8(28, 29, 33);
constexpr Rgb kMutedInk = Rgb8(110, 114, 122);
constexpr Rgb kAccent = Rgb8(214, 156, 24);

enum class Kind { kTitle, kSection, kSubsection, kParagraph, kBullet };

struct Block {
  Kind mKind;
  std::string mText;
};

struct Word {
  std::string mText;
  bool mBold;
};

// One piece of laid-out text or a rule on a page.
struct Op {
  int mPage;
  double mX;
  double mY;
  bool mBold;
  double mSize;
  Rgb mColour;
  // Empty can serve as a mark because headings have text left after Parse trims the line, and
  // Words pushes no empty piece.
  std::string mText;  // empty: a rule from mX to mX2, or a bullet dot when mX2 < 0
  double mX2;
};

struct Heading {
  int mPage;
  double mY;
  std::string mText;
};

// Headings take one line; paragraphs and list items run on until a blank line, a heading or a new
// item. Marks count only in the first column and with their space, so an indented dash is ordinary
// text.
std::vector<Block> Parse(std::istream& in) {
  std::vector<Block> blocks;
  std::string line;
  bool open = false;  // the last block takes continuation lines
  while (std::getline(in, line)) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    if (line.empty()) {
      open = false;
      continue;
    }
    // Tests position 0 only. Each prefix ends in a space, so "## " does not match a "### " line,
    // whatever the order of the tests.
    auto starts = [&](const char* p) { return line.rfind(p, 0) == 0; };
    if (starts("### ")) {
      blocks.push_back({Kind::kSubsection, line.substr(4)});
      open = false;
    } else if (starts("## ")) {
      blocks.push_back({Kind::kSection, line.substr(3)});
      open = false;
    } else if (starts("# ")) {
      blocks.push_back({Kind::kTitle, line.substr(2)});
      open = false;
    } else if (starts("- ")) {
      blocks.push_back({Kind::kBullet, line.substr(2)});
      open = true;
    } else if (open) {
      // Always finds a character, because the line is not empty and its trailing spaces are gone.
      size_t first = line.find_first_not_of(' ');
      blocks.back().mText += " " + line.substr(first);
    } else {
      blocks.push_back({Kind::kParagraph, line});
      open = true;
    }
  }
  return blocks;
}

// Splits text into words, each bold or not by the "**" markers around it.
std::vector<Word> Words(const std::string& text) {
  // A bold Gain with a comma right behind it becomes the bold piece "Gain\x01" and the plain piece
  // ",", which Paragraph sets without a gap. The bold state starts afresh on each call, so an
  // unclosed marker ends with its block.
  std::vector<Word> words;
  bool bold = false;
  std::string current;
  auto flush = [&] {
    if (!current.empty()) words.push_back({current, bold});
    current.clear();
  };
  for (size_t i = 0; i < text.size(); ++i) {
    if (text.compare(i, 2, "**") == 0) {
      // A marker glued to a word ends or starts its bold part without a space.
      bool spaceFollows = i + 2 >= text.size() || text[i + 2] == ' ';
      if (!current.empty()) {
        words.push_back({current, bold});
        current.clear();
        if (!spaceFollows) words.back().mText += "\x01";  // no space after this piece
      }
      bold = !bold;
      ++i;
    } else if (text[i] == ' ') {
      flush();
    } else {
      current += text[i];
    }
  }
  flush();
  return words;
}

// mPage and mY are the pen that the layout methods move. Layout appends to mOps and mHeadings, so
// call it once, before Pages or a renderer; the renderers only read the lists.
class Typesetter {
 public:
  Typesetter(const Fonts& fonts) : mFonts(fonts) {
    // Measuring text takes a context, and the pages have none during layout. Nothing is drawn on
    // this one.
    mMeasureSurface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    mMeasure = cairo_create(mMeasureSurface);
  }
  ~Typesetter() {
    cairo_destroy(mMeasure);
    cairo_surface_destroy(mMeasureSurface);
  }

  void Layout(const std::vector<Block>& blocks) {
    for (size_t i = 0; i < blocks.size(); ++i) {
      const Block& b = blocks[i];
      switch (b.mKind) {
        case Kind::kTitle: Title(b.mText); break;
        case Kind::kSection:
          // No gap at the top of a page. The exact comparison holds because mY is set to
          // kMarginTop itself there.
          Space(mY == kMarginTop ? 0 : 16);
          // The heading uses 35 of the 120 points. A subheading needs 8 + 62 = 70 of the remaining
          // 85, so it does not break away to the next page.
          KeepRoom(120);  // the heading, a subheading and two lines stay together
          Text(b.mText, true, 15, kInk, kMarginLeft, mY + 15);
          // Recorded after KeepRoom, when the page is settled, and before mY moves on, so the
          // outline leads to the top of the heading.
          mHeadings.push_back({mPage, mY, b.mText});
          mY += 15 + 8;
          mOps.push_back({mPage, kMarginLeft, mY, false, 0, kAccent, "", kMarginLeft + 28});
          mY += 12;
          break;
        case Kind::kSubsection:
          Space(8);
          KeepRoom(4 * kLeading);
          Text(b.mText, true, 11.5, kInk, kMarginLeft, mY + 12);
          mY += 12 + 6;
          break;
        case Kind::kParagraph:
          Paragraph(b.mText, kMarginLeft, false);
          Space(7);
          break;
        case Kind::kBullet:
          Paragraph(b.mText, kMarginLeft + kBulletIndent, true);
          Space(bool(i + 1 < blocks.size() && blocks[i + 1].mKind == Kind::kBullet) ? 3 : 7);
          break;
      }
    }
  }

  int Pages() const { return mPage + 1; }

  // The pages as PNG images at 1.5 pixels per point, for looking at the layout.
  bool RenderImages(const std::string& prefix) {
    const double scale = 1.5;
    // Carries on across pages: each page takes up the list where the one before it stopped.
    size_t next = 0;
    for (int page = 0; page < Pages(); ++page) {
      cairo_surface_t* surface = cairo_image_surface_create(
          CAIRO_FORMAT_RGB24, int(kPageWidth * scale), int(kPageHeight * scale));
      cairo_t* cr = cairo_create(surface);
      cairo_set_source_rgb(cr, 1, 1, 1);
      cairo_paint(cr);
      cairo_scale(cr, scale, scale);
      for (; next < mOps.size() && mOps[next].mPage == page; ++next) Draw(cr, mOps[next]);
      Footer(cr, page);
      cairo_destroy(cr);
      std::string path = prefix + std::to_string(page + 1) + ".png";
      cairo_status_t status = cairo_surface_write_to_png(surface, path.c_str());
      cairo_surface_destroy(surface);
      if (status != CAIRO_STATUS_SUCCESS) return false;
    }
    return true;
  }

  bool Render(const std::string& path) {
    cairo_surface_t* surface = cairo_pdf_surface_create(path.c_str(), kPageWidth, kPageHeight);
    cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_TITLE, "Quelvarin3 manual");
    cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_AUTHOR, "Kelmorvast");
    cairo_t* cr = cairo_create(surface);
    for (const Heading& h : mHeadings) {
      char link[96];
      std::snprintf(link, sizeof link, "page=%d pos=[%.1f %.1f]", h.mPage + 1, kMarginLeft, h.mY);
      cairo_pdf_surface_add_outline(surface, CAIRO_PDF_OUTLINE_ROOT, h.mText.c_str(), link,
                                    CAIRO_PDF_OUTLINE_FLAG_OPEN);
    }
    size_t next = 0;
    for (int page = 0; page < Pages(); ++page) {
      for (; next < mOps.size() && mOps[next].mPage == page; ++next) Draw(cr, mOps[next]);
      Footer(cr, page);
      cairo_show_page(cr);
    }
    cairo_status_t status = cairo_status(cr);
    cairo_destroy(cr);
    // Finishing writes the rest of the PDF, so some write errors appear only now. The surface is
    // therefore checked afterwards, unless the context already holds an error.
    cairo_surface_finish(surface);
    if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_status(surface);
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS)
      std::fprintf(stderr, "cannot write %s: %s\n", path.c_str(), cairo_status_to_string(status));
    return status == CAIRO_STATUS_SUCCESS;
  }

 private:
  double Width(const std::string& text, bool bold, double size) {
    SelectFont(mMeasure, bold ? mFonts.mBold : mFonts.mRegular, size);
    return TextWidth(mMeasure, text);
  }

  void Text(const std::string& text, bool bold, double size, Rgb colour, double x, double y) {
    mOps.push_back({mPage, x, y, bold, size, colour, text, 0});
  }

  // A gap that crosses the bottom is not carried over, since NewPage resets mY.
  void Space(double points) {
    mY += points;
    if (mY > kBodyBottom) NewPage();
  }

  void KeepRoom(double points) {
    if (mY + points > kBodyBottom) NewPage();
  }

  void NewPage() {
    ++mPage;
    mY = kMarginTop;
  }

  void Title(const std::string& text) {
    Text(text, true, 28, kInk, kMarginLeft, mY + 28);
    mY += 28 + 10;
    mOps.push_back({mPage, kMarginLeft, mY, false, 0, kAccent, "", kPageWidth - kMarginRight});
    mY += 22;
  }

  // Greedy line filling; bold words in the bold face. A list item gets a dot before it.
  void Paragraph(const std::string& text, double left, bool bullet) {
    const double right = kPageWidth - kMarginRight;
    std::vector<Word> words = Words(text);
    double space = Width(" ", false, kBodySize);
    // Page and y stay provisional until emit sets them, because its KeepRoom may start a new page
    // first.
    std::vector<Op> line;
    double x = left;
    bool first = true;
    auto emit = [&] {
      KeepRoom(kLeading);
      double baseline = mY + kLeading - 4;
      // Only the first line of an item gets the dot; the -1 in mX2 tells Draw that it is not a
      // rule.
      if (first && bullet)
        mOps.push_back({mPage, left - 10, baseline - 3.4, false, 0, kInk, "", -1});
      for (Op& op : line) {
        op.mPage = mPage;
        op.mY = baseline;
        mOps.push_back(op);
      }
      line.clear();
      mY += kLeading;
      x = left;
      first = false;
    };
    bool glue = false;
    for (const Word& word : words) {
      std::string t = word.mText;
      bool noSpaceAfter = !t.empty() && t.back() == '\x01';
      if (noSpaceAfter) t.pop_back();
      double w = Width(t, word.mBold, kBodySize);
      double gap = line.empty() || glue ? 0 : space;
      // The right edge is 523.276: from x = 500, a gap of 3 and a word of 30 would reach 533, so
      // the word opens the next line. A word alone on its line is not tested, so an overlong one
      // is still placed.
      if (!line.empty() && x + gap + w > right) {
        emit();
        gap = 0;
      }
      x += gap;
      line.push_back({mPage, x, 0, word.mBold, kBodySize, kInk, t, 0});
      x += w;
      glue = noSpaceAfter;
    }
    if (!line.empty()) emit();
  }

  void Draw(cairo_t* cr, const Op& op) {
    if (op.mText.empty()) {
      SetColour(cr, op.mColour);
      if (op.mX2 < 0) {
        cairo_arc(cr, op.mX, op.mY, 1.7, 0, 6.2832);
        cairo_fill(cr);
      } else {
        cairo_set_line_width(cr, 1.5);
        cairo_move_to(cr, op.mX, op.mY);
        cairo_line_to(cr, op.mX2, op.mY);
        cairo_stroke(cr);
      }
      return;
    }
    Label(cr, op.mBold ? mFonts.mBold : mFonts.mRegular, op.mSize, op.mColour, op.mText, op.mX,
          op.mY, Align::kLeft);
  }

  void Footer(cairo_t* cr, int page) {
    double y = kPageHeight - 44;
    cairo_set_line_width(cr, 0.5);
    SetColour(cr, kMutedInk);
    cairo_move_to(cr, kMarginLeft, y - 12);
    cairo_line_to(cr, kPageWidth - kMarginRight, y - 12);
    cairo_stroke(cr);
    Label(cr, mFonts.mRegular, 8.5, kMutedInk, "Quelvarin3 manual", kMarginLeft, y, Align::kLeft);
    char number[48];
    std::snprintf(number, sizeof number, "Page %d of %d", page + 1, Pages());
    Label(cr, mFonts.mRegular, 8.5, kMutedInk, number, kPageWidth - kMarginRight, y, Align::kRight);
  }

  const Fonts& mFonts;
  // Owned by this object and freed in the destructor, so a Typesetter must not be copied.
  cairo_surface_t* mMeasureSurface;
  cairo_t* mMeasure;
  std::vector<Op> mOps;
  std::vector<Heading> mHeadings;
  int mPage = 0;
  double mY = kMarginTop;
};

}  // namespace

// Returns the page count, or 0 on failure; a finished layout has at least one page, so the two
// stay distinct. The images come first, so no PDF is written if one of them fails.
int WriteManual(const std::string& sourcePath, const std::string& pdfPath,
                const std::string& regularFont, const std::string& boldFont,
                const std::string& pageImagePrefix) {
  std::ifstream in(sourcePath);
  if (!in) {
    std::fprintf(stderr, "cannot read %s\n", sourcePath.c_str());
    return 0;
  }
  Fonts fonts;
  if (!fonts.Load(regularFont, boldFont)) return 0;
  std::vector<Block> blocks = Parse(in);
  if (blocks.empty()) {
    std::fprintf(stderr, "%s holds no text\n", sourcePath.c_str());
    return 0;
  }
  Typesetter typesetter(fonts);
  typesetter.Layout(blocks);
  if (!pageImagePrefix.empty() && !typesetter.RenderImages(pageImagePrefix)) return 0;
  return typesetter.Render(pdfPath) ? typesetter.Pages() : 0;
}

}  // namespace q3res
