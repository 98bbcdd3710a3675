/*
 * Starts Xvfb as a child process and learns its display number through a pipe. The constructor
 * saves DISPLAY, spawns the server, waits for the number, then sets DISPLAY and only after that
 * starts openbox, which inherits it through environ. When no number arrives the child is stopped,
 * DISPLAY stays as it was and Display() is empty. The destructor stops both processes and puts
 * DISPLAY back.
 */
#include "tests/common/xvfb_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

extern char** environ;

namespace q3test
{

namespace
{

// Asks with SIGTERM, polls for about 2 s (200 times 10 ms), then kills; waitpid reaps the child
// either way.
void Stop(pid_t pid)
{
  // kill with pid 0 would signal the test's own process group.
  if (pid <= 0)
    return;
  kill(pid, SIGTERM);
  for (int i = 0; i < 200; ++i)
  {
    if (waitpid(pid, nullptr, WNOHANG) == pid)
      return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

} // namespace

XvfbServer::XvfbServer(bool windowManager, const char* screen)
{
  if (const char* display = std::getenv("DISPLAY"))
  {
    mHadDisplay = true;
    mPreviousDisplay = display;
  }
  int fds[2];
  if (pipe(fds) != 0)
    return;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Xvfb writes its display number to fd 3.
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
  // If the write end already is 3, closing it would cut the server off.
  if (fds[1] != 3)
    posix_spawn_file_actions_addclose(&actions, fds[1]);
  // Nothing of the test's own output: a server left behind by a crashed test must not hold
  // the pipe the test runner reads.
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  const char* argv[] = {"Xvfb", "-displayfd", "3",   "-screen", "0",
                        screen, "-nolisten",  "tcp", nullptr};
  if (posix_spawnp(&mServer, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ) != 0)
    mServer = 0;
  posix_spawn_file_actions_destroy(&actions);
  // With this copy open, read would never see end of file when the server dies early.
  close(fds[1]);
  std::string number;
  pollfd p{fds[0], POLLIN, 0};
  // The 15 s limit applies to each byte; "42" and a newline give display ":42".
  while (mServer > 0 && poll(&p, 1, 15000) > 0)
  {
    char c = 0;
    if (read(fds[0], &c, 1) != 1 || c == '\n')
      break;
    number += c;
  }
  close(fds[0]);
  if (number.empty())
  {
    Stop(mServer);
    mServer = 0;
    return;
  }
  mDisplay = ":" + number;
  setenv("DISPLAY", mDisplay.c_str(), 1);
  if (windowManager)
  {
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const char* wm[] = {"openbox", "--sm-disable", nullptr};
    if (posix_spawnp(&mWindowManager, "openbox", &actions, nullptr, const_cast<char**>(wm),
                     environ) != 0)
      mWindowManager = 0;
    posix_spawn_file_actions_destroy(&actions);
    // Give it the time to take the screen before windows appear.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
}

XvfbServer::~XvfbServer()
{
  // The window manager goes first, while its display still exists.
  Stop(mWindowManager);
  Stop(mServer);
  if (mHadDisplay)
    setenv("DISPLAY", mPreviousDisplay.c_str(), 1);
  else
    unsetenv("DISPLAY");
}

} // namespace q3test
