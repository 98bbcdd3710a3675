// Build-time generator of the bundle's resources:
//   q3_resource_gen bitmaps RESOURCES_DIR            every editor bitmap at 1x and 2x
//   q3_resource_gen manual SOURCE.txt OUT.pdf REGULAR.ttf BOLD.ttf   the manual
//   q3_resource_gen preview RESOURCES_DIR OUT_DIR [SOURCE.txt REGULAR.ttf BOLD.ttf]
//                                                    composed editor snapshots, and the
//                                                    manual's pages as images
// The bitmaps read their fonts from RESOURCES_DIR, where the build has copied them, so they use
// exactly the fonts the editor loads.
#include <cstdio>
#include <string>

#include "BitmapTable.h"
#include "Bitmaps.h"
#include "Manual.h"
#include "Painter.h"
#include "Preview.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: q3_resource_gen bitmaps RESOURCES_DIR\n"
               "       q3_resource_gen manual SOURCE.txt OUT.pdf REGULAR.ttf BOLD.ttf\n"
               "       q3_resource_gen preview RESOURCES_DIR OUT_DIR [SOURCE.txt REGULAR.ttf "
               "BOLD.ttf]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Usage();
  std::string command = argv[1];
  if (command == "bitmaps" && argc == 3) {
    std::string folder = argv[2];
    q3res::Fonts fonts;
    if (!fonts.Load(folder + "/" + q3res::kRegularFontFile, folder + "/" + q3res::kBoldFontFile))
      return 1;
    return q3res::WriteBitmaps(folder, fonts) ? 0 : 1;
  }
  if (command == "manual" && argc == 6)
    return q3res::WriteManual(argv[2], argv[3], argv[4], argv[5]) > 0 ? 0 : 1;
  if (command == "preview" && (argc == 4 || argc == 7)) {
    std::string out = argv[3];
    if (!q3res::WritePreviews(argv[2], out)) return 1;
    if (argc == 7 && q3res::WriteManual(argv[4], out + "/manual.pdf", argv[5], argv[6],
                                        out + "/manual_page") == 0)
      return 1;
    return 0;
  }
  return Usage();
}
