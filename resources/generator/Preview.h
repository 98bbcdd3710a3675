// Composes the editor from the generated bitmaps the way the editor shows them (background,
// mode labels, controls at their places, sample readouts in the editor's fonts), for looking at
// the pictures together. Not part of the bundle.
#pragma once

#include <string>

namespace q3res {

// Reads the bitmaps and fonts from resourceFolder and writes preview_050.png, preview_100.png,
// preview_200.png (defaults, "EBU IL") and preview_100_alt.png (second frames, "Dialog") into
// outputFolder. False when a file cannot be read or written.
bool WritePreviews(const std::string& resourceFolder, const std::string& outputFolder);

}  // namespace q3res
