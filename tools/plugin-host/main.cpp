// plugin-host: a command-line VST3 host that drives a bundle through its exports,
// as a DAW does, and streams audio files through it.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "tools/plugin-host/command_line.h"
#include "tools/plugin-host/host_session.h"

int main(int argc, char** argv) {
  plugin_host::HostOptions options;
  std::string error;
  if (!plugin_host::ParseCommandLine(argc, argv, options, error)) {
    std::fprintf(stderr, "plugin-host: %s\n%s", error.c_str(), plugin_host::UsageText());
    return 2;
  }
  if (options.mHelp) {
    std::fputs(plugin_host::UsageText(), stdout);
    return 0;
  }
  // Scripts and tests read stderr for messages only; a user at a terminal also sees progress.
  options.mShowProgress = isatty(STDERR_FILENO) == 1;
  plugin_host::HostSession session(options);
  return session.Run();
}
