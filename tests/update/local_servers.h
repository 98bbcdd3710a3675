#pragma once
// Servers on 127.0.0.1 for the version check tests: the Python stand-in of the version service
// (HTTP or HTTPS), a listener that accepts connections and never answers, and a port nobody
// listens on.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/common/temp_folder.h"

extern char** environ;

namespace updatetest {

inline std::string HexEncode(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char c : bytes) {
    hex += kDigits[c >> 4];
    hex += kDigits[c & 15];
  }
  return hex;
}

// Runs a program to its end with its output discarded; true when it exited with 0.
inline bool RunQuietly(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return false;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The Python version service, started on a free port and stopped with the object.
class VersionServer {
 public:
  // With a certificate and key it speaks HTTPS.
  bool Start(const std::string& folder, const std::string& certFile = "",
             const std::string& keyFile = "") {
    mLogFile = folder + (certFile.empty() ? "/http.log" : "/https.log");
    std::vector<std::string> args{mLogFile};
    if (!certFile.empty()) {
      args.push_back(certFile);
      args.push_back(keyFile);
    }
    return Spawn(args);
  }

  // On the given port, for a client whose address is fixed: a request path that names none of
  // the server's routes is served as `route` + path ("/reply/HEX", "/held/NAME/HEX"). False,
  // with the server's reason in StartError(), when the port cannot be bound.
  bool StartOnPort(const std::string& folder, int port, const std::string& route) {
    mLogFile = folder + "/http.log";
    return Spawn({mLogFile, "--port", std::to_string(port), "--route", route});
  }

  // What the server said instead of its port, when it did not start.
  const std::string& StartError() const { return mStartError; }

  ~VersionServer() {
    if (mPid > 0) {
      kill(mPid, SIGTERM);
      int status = 0;
      waitpid(mPid, &status, 0);
    }
  }

  // "http://127.0.0.1:PORT" or "https://..."
  std::string Origin(bool https = false) const {
    return std::string(https ? "https" : "http") + "://127.0.0.1:" + std::to_string(mPort);
  }

  // Lets the replies under Origin() + "/held/" + name go out.
  void Release(const std::string& name) const {
    std::ofstream(mLogFile.substr(0, mLogFile.rfind('/')) + "/" + name + ".release");
  }

  // The request paths served so far, in order; the log is emptied.
  std::vector<std::string> TakeRequests() {
    std::vector<std::string> requests;
    std::ifstream log(mLogFile);
    for (std::string line; std::getline(log, line);) requests.push_back(line);
    log.close();
    std::ofstream truncate(mLogFile, std::ios::trunc);
    return requests;
  }

 private:
  bool Spawn(const std::vector<std::string>& serverArgs) {
    const std::string python =
        access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
    const std::string script = std::string(Q3_SOURCE_DIR) + "/tests/update/update_server.py";
    std::vector<std::string> args{python, script};
    args.insert(args.end(), serverArgs.begin(), serverArgs.end());
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    int pipeFds[2];
    if (pipe(pipeFds) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    const int spawned = posix_spawnp(&mPid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    if (spawned != 0) {
      mPid = 0;
      close(pipeFds[0]);
      mStartError = "python3 could not be started";
      return false;
    }
    // The server prints its port once it listens.
    std::string line;
    pollfd readable{pipeFds[0], POLLIN, 0};
    while (line.find('\n') == std::string::npos && poll(&readable, 1, 10000) > 0) {
      char buffer[64];
      const ssize_t n = read(pipeFds[0], buffer, sizeof buffer);
      if (n <= 0) break;
      line.append(buffer, static_cast<size_t>(n));
    }
    close(pipeFds[0]);
    mPort = std::atoi(line.c_str());
    if (mPort <= 0) mStartError = line.empty() ? "the server printed no port" : line;
    return mPort > 0;
  }

  pid_t mPid = 0;
  int mPort = 0;
  std::string mLogFile;
  std::string mStartError;
};

// Accepts connections through the kernel's backlog and never answers.
class SilentListener {
 public:
  SilentListener() {
    mSocket = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (mSocket < 0 || bind(mSocket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(mSocket, 8) != 0 ||
        getsockname(mSocket, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      return;
    mPort = ntohs(address.sin_port);
  }
  ~SilentListener() {
    if (mSocket >= 0) close(mSocket);
  }
  int Port() const { return mPort; }

 private:
  int mSocket = -1;
  int mPort = 0;
};

// A fixed port taken in turns: a lock file in /tmp, held while the object lives, keeps the tests
// of other build trees on this machine that need the same port from binding it meanwhile.
class PortLock {
 public:
  // Waits at most `seconds` for the others' turns to end.
  PortLock(int port, int seconds) {
    const std::string path = "/tmp/quelvarin3-test-port-" + std::to_string(port) + ".lock";
    mFd = open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0666);
    if (mFd < 0) return;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!(mHeld = flock(mFd, LOCK_EX | LOCK_NB) == 0) &&
           std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ~PortLock() {
    if (mFd >= 0) close(mFd);  // the lock goes with the descriptor
  }
  PortLock(const PortLock&) = delete;
  PortLock& operator=(const PortLock&) = delete;
  bool Held() const { return mHeld; }

 private:
  int mFd = -1;
  bool mHeld = false;
};

// A port on 127.0.0.1 that was free a moment ago and that nobody listens on.
inline int UnusedPort() {
  const int probe = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  int port = 0;
  if (probe >= 0 && bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    port = ntohs(address.sin_port);
  if (probe >= 0) close(probe);
  return port;
}

}  // namespace updatetest
