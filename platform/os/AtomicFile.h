#pragma once
// Saving a file so that a failure never destroys the file it replaces.

#include <string>
#include <string_view>

namespace iplug {

// Replaces the file at path with bytes, or creates it: the bytes go to a new file in the same
// folder, which is flushed to the disk and only then renamed over path, so path holds either
// all of its old content or all of the new one, whatever fails (a full disk, the file size
// limit, a folder that cannot be written). A symbolic link at path is followed; the replaced
// file's permission bits are kept. False, with errno telling why, path untouched and no
// temporary file left behind, when any step fails or path names something else than a
// regular file.
bool WriteFileAtomically(const std::string& path, std::string_view bytes);

}  // namespace iplug
