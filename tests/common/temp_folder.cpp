/*
 * Creates a uniquely named folder with mkdtemp and, at destruction, deletes its contents depth
 * first, since remove takes only empty folders.
 */
#include "tests/common/temp_folder.h"

#include <stdlib.h>

#include <filesystem>
#include <system_error>
#include <vector>

namespace q3test
{

namespace
{

// Gives every folder back its owner's rights before removing it: tests take them away to make
// reads and writes fail.
void RemoveTree(const std::filesystem::path& path)
{
  std::error_code ignored;
  // symlink_status does not follow links, so a link to a folder is removed itself and its target
  // stays untouched.
  if (std::filesystem::is_directory(std::filesystem::symlink_status(path, ignored)))
  {
    std::filesystem::permissions(path, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    for (const auto& entry : std::filesystem::directory_iterator(path, ignored))
      RemoveTree(entry.path());
  }
  std::filesystem::remove(path, ignored);
}

} // namespace

TempFolder::TempFolder(const std::string& prefix)
{
  std::error_code ignored;
  const std::filesystem::path base = std::filesystem::temp_directory_path(ignored);
  std::string pattern =
      ((base.empty() ? std::filesystem::path("/tmp") : base) / (prefix + "-XXXXXX")).string();
  // mkdtemp writes the unique name over the X's in place, so it needs a writable, null-terminated
  // copy.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (const char* made = mkdtemp(buffer.data()))
    mPath = made;
}

TempFolder::~TempFolder()
{
  if (!mPath.empty())
    RemoveTree(mPath);
}

} // namespace q3test
