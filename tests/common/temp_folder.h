#pragma once

#include <string>

namespace q3test
{

// A fresh empty folder under the system's temporary directory ($TMPDIR, else /tmp), removed
// with everything in it at destruction, folders a test made unreadable included. The path is
// empty when the folder could not be made.
class TempFolder
{
public:
  // `prefix` starts the folder's name, so that a left-over folder tells which suite made it.
  explicit TempFolder(const std::string& prefix = "q3-test");
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& Path() const { return mPath; }
  // The path of `name` inside the folder.
  std::string operator/(const std::string& name) const { return mPath + "/" + name; }

private:
  std::string mPath;
};

} // namespace q3test
