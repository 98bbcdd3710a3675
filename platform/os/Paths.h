#pragma once
// Folders of the user's session.

#include <string>

namespace iplug {

// The user's application-support folder: $XDG_DATA_HOME when it is an absolute path, else
// $HOME/.local/share (the home folder from the password database when HOME is unset). Without
// a trailing "/"; empty when no home folder can be found.
std::string UserAppSupportPath();

}  // namespace iplug

namespace iplug {

// The bundle's Contents/Resources folder, found from the loaded module's own path
// (.../Contents/<arch>-linux/Name.so); without a trailing "/". Empty when this code does not
// run from a bundle and no folder was set.
std::string BundleResourcesPath();
// Replaces the folder (tests, tools that link the code directly); empty restores the search.
void SetBundleResourcesPath(const std::string& folder);

}  // namespace iplug
