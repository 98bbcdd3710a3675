#include "platform/os/Launch.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <utility>
#include <vector>

extern char** environ;

namespace iplug {
namespace {

FilePromptHandler& CurrentFilePromptHandler() {
  static FilePromptHandler handler;
  return handler;
}

OpenURLHandler& CurrentOpenURLHandler() {
  static OpenURLHandler handler;
  return handler;
}

// What Run gives for a program it ended because the wait was cancelled: a dialog's cancel.
constexpr int kCancelledStatus = 1;

// Waits until the pipe can be read or the wait is cancelled; false once cancelled.
bool AwaitOutput(int pipeFd, const UserWaitCancel* cancel) {
  if (!cancel) return true;
  for (;;) {
    if (cancel->IsSignalled()) return false;
    pollfd fds[2] = {{pipeFd, POLLIN, 0}, {cancel->FD(), POLLIN, 0}};
    const int ready = poll(fds, 2, cancel->FD() < 0 ? kUserWaitPollMs : -1);
    if (ready < 0 && errno != EINTR) return true;
    if (fds[0].revents) return true;
  }
}

// Runs the program found on PATH with the arguments and waits for it. With output, its
// standard output is collected; a cancel then ends the program (kCancelledStatus). Returns the
// exit status, or -1 when it could not start.
int Run(const std::vector<std::string>& args, std::string* output,
        const UserWaitCancel* cancel = nullptr) {
  if (cancel && cancel->IsSignalled()) return kCancelledStatus;
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  int pipeFds[2] = {-1, -1};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (output) {
    if (pipe(pipeFds) != 0) {
      posix_spawn_file_actions_destroy(&actions);
      return -1;
    }
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
  }
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  bool cancelled = false;
  if (output) {
    close(pipeFds[1]);
    if (spawned == 0) {
      char buffer[4096];
      for (;;) {
        if (!AwaitOutput(pipeFds[0], cancel)) {
          // The editor closes: the dialog goes with it.
          cancelled = true;
          kill(pid, SIGTERM);
          break;
        }
        const ssize_t n = read(pipeFds[0], buffer, sizeof buffer);
        if (n > 0) {
          output->append(buffer, static_cast<size_t>(n));
        } else if (n < 0 && errno == EINTR) {
          continue;
        } else {
          break;
        }
      }
    }
    close(pipeFds[0]);
  }
  if (spawned != 0) return -1;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (cancelled) return kCancelledStatus;
  // posix_spawnp reports a missing program as exit status 127 of the child.
  if (WIFEXITED(status) && WEXITSTATUS(status) == 127) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string FirstLine(const std::string& text) {
  const size_t end = text.find('\n');
  // Drops the newline that the dialog programs print after the path.
  return end == std::string::npos ? text : text.substr(0, end);
}

std::string StartPath(const std::string& folder) {
  if (folder.empty()) return {};
  // The trailing slash makes zenity open the folder itself instead of preselecting an entry of
  // that name: "/a" becomes "/a/".
  return folder.back() == '/' ? folder : folder + "/";
}

}  // namespace

std::string PromptForFilePath(bool save, const std::string& folder, const std::string& extension,
                              bool* noDialogProgram, const UserWaitCancel* cancel) {
  if (noDialogProgram) *noDialogProgram = false;
  if (const FilePromptHandler& handler = CurrentFilePromptHandler())
    return handler(save, folder, extension);

  std::vector<std::string> zenity = {"zenity", "--file-selection"};
  if (save) {
    zenity.push_back("--save");
    zenity.push_back("--confirm-overwrite");
  }
  if (!folder.empty()) zenity.push_back("--filename=" + StartPath(folder));
  if (!extension.empty()) zenity.push_back("--file-filter=*." + extension);
  std::string output;
  int status = Run(zenity, &output, cancel);
  if (status == 0) return FirstLine(output);
  if (status > 0) return {};  // the user cancelled

  std::vector<std::string> kdialog = {"kdialog", save ? "--getsavefilename" : "--getopenfilename",
                                      folder.empty() ? "." : folder};
  if (!extension.empty()) kdialog.push_back("*." + extension);
  output.clear();
  status = Run(kdialog, &output, cancel);
  if (status < 0 && noDialogProgram) *noDialogProgram = true;
  return status == 0 ? FirstLine(output) : std::string();
}

bool OpenURLWithSystem(const std::string& url) {
  // The handler comes before the empty check and so also receives empty addresses.
  if (const OpenURLHandler& handler = CurrentOpenURLHandler()) return handler(url);
  if (url.empty()) return false;
  // True only when xdg-open exits with status 0.
  return Run({"xdg-open", url}, nullptr) == 0;
}

void SetFilePromptHandler(FilePromptHandler handler) {
  CurrentFilePromptHandler() = std::move(handler);
}
void SetOpenURLHandler(OpenURLHandler handler) { CurrentOpenURLHandler() = std::move(handler); }

}  // namespace iplug
