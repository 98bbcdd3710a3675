#pragma once
// Folders of the user's session.

#include <string>

namespace iplug {

// The user's application-support folder: $XDG_DATA_HOME when it is an absolute path, else
// $HOME/.local/share (the home folder from the password database when HOME is unset). Without
// a trailing "/"; empty when no home folder can be found.
std::string UserAppSupportPath();

}  // namespace iplug
