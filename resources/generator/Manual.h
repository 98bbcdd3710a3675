// The user manual: a PDF typeset with cairo from a small text source.
#pragma once

#include <string>

namespace q3res {

// Source markup, line by line: "# " title, "## " section, "### " subsection, "- " list item,
// blank lines between paragraphs, "**bold**" inside text. Writes an A4 PDF with page numbers and
// an outline of the sections; returns the page count, or 0 when reading or writing fails.
// With a page image prefix, also writes each page as PREFIX<n>.png.
int WriteManual(const std::string& sourcePath, const std::string& pdfPath,
                const std::string& regularFont, const std::string& boldFont,
                const std::string& pageImagePrefix = "");

}  // namespace q3res
