/*
 * Starts programs as child processes, turns what they print into values that tests can compare,
 * and makes, stores and measures test audio. RunProcess blocks and collects both streams through
 * pipes, while BackgroundProcess sends them to files in its own folder, so a test can act on the
 * child while it runs. RunHost puts the bundle's path in front of the caller's arguments and goes
 * through RunProcess; ParseReport then splits captured stdout into keys. Audio is held per
 * channel, so WAV access and the loudness measurements convert to or from the interleaved frames
 * that libsndfile and libebur128 take.
 */
#include "tests/e2e/e2e_support.h"

#include <ebur128.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sndfile.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <thread>

#include "tests/common/signals.h"

extern char** environ;

namespace e2e {

ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::vector<std::string>& extraEnvironment, int timeoutSeconds) {
  ProcessResult result;
  int outPipe[2];
  int errPipe[2];
  // Without pipes nothing is started: exitCode stays -1, which ExpectCleanExit rejects.
  if (pipe(outPipe) != 0 || pipe(errPipe) != 0) return result;
  std::vector<std::string> environment;
  for (char** e = environ; *e != nullptr; ++e) environment.emplace_back(*e);
  for (const std::string& e : extraEnvironment) environment.push_back(e);
  // All arrays are built before the fork, so the child only makes plain system calls until execve.
  // The pointers borrow from `program`, `args` and `environment`, which must stay unchanged from
  // here on.
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  // Pointers are taken only once `environment` is complete; another push_back could move the
  // strings.
  for (std::string& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);

  const pid_t pid = fork();
  if (pid == 0) {
    dup2(outPipe[1], STDOUT_FILENO);
    dup2(errPipe[1], STDERR_FILENO);
    close(outPipe[0]);
    close(errPipe[0]);
    close(outPipe[1]);
    close(errPipe[1]);
    execve(program.c_str(), argv.data(), envp.data());
    // Reached only when execve fails. _exit skips the exit handlers and stdio buffers copied from
    // the test process, which exit would run and flush a second time.
    _exit(127);
  }
  // The parent must drop its write ends: while one is open, read never reports the end of the
  // stream and the loop would last until the deadline.
  close(outPipe[1]);
  close(errPipe[1]);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  bool outOpen = true;
  bool errOpen = true;
  char buffer[65536];
  while (outOpen || errOpen) {
    // A finished stream gets fd -1, which poll ignores, so index 0 stays stdout and 1 stays
    // stderr. Draining both in one loop keeps the child from blocking on one full pipe while the
    // other is being read.
    pollfd fds[2] = {{outOpen ? outPipe[0] : -1, POLLIN, 0},
                     {errOpen ? errPipe[0] : -1, POLLIN, 0}};
    // The 200 ms limit lets the deadline be checked even when the child prints nothing.
    const int ready = poll(fds, 2, 200);
    if (std::chrono::steady_clock::now() > deadline) {
      // The killed child is still reaped below, so a timeout normally sets `signaled` with SIGKILL
      // as well as `timedOut`.
      kill(pid, SIGKILL);
      result.timedOut = true;
      break;
    }
    if (ready <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      // Any event leads to a read, not just POLLIN: a hangup without data gives 0 bytes, and that
      // is what closes the stream.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const ssize_t got = read(fds[i].fd, buffer, sizeof(buffer));
      if (got <= 0) {
        (i == 0 ? outOpen : errOpen) = false;
      } else {
        (i == 0 ? result.out : result.err).append(buffer, static_cast<size_t>(got));
      }
    }
  }
  close(outPipe[0]);
  close(errPipe[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFSIGNALED(status)) {
    result.signaled = true;
    result.signal = WTERMSIG(status);
  } else if (WIFEXITED(status)) {
    result.exitCode = WEXITSTATUS(status);
  }
  return result;
}

namespace {

// Gives an empty string when the file cannot be opened.
std::string ReadWhole(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

}  // namespace

BackgroundProcess::BackgroundProcess(const std::string& program,
                                     const std::vector<std::string>& args) {
  // Without a folder for the output nothing is started; mPid stays -1 and Started() is false.
  if (mFolder.Path().empty()) return;
  const std::string out = mFolder / "stdout";
  const std::string err = mFolder / "stderr";
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const pid_t parent = getpid();
  mPid = fork();
  if (mPid == 0) {
    // A test that dies leaves nothing running behind it.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The death signal is not sent for a parent that died before prctl took effect. A changed
    // parent pid reveals that case, and the child ends itself.
    if (getppid() != parent) _exit(127);
    const int outFd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int errFd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Reading stdin gives end of file at once instead of taking the test's own input.
    const int nullFd = open("/dev/null", O_RDONLY);
    if (outFd < 0 || errFd < 0 || nullFd < 0) _exit(127);
    dup2(nullFd, STDIN_FILENO);
    dup2(outFd, STDOUT_FILENO);
    dup2(errFd, STDERR_FILENO);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
}

BackgroundProcess::~BackgroundProcess() {
  // Running() reaps a child that has ended, so the kill only goes to a pid that still belongs to
  // this child.
  if (Running()) {
    kill(mPid, SIGKILL);
    waitpid(mPid, nullptr, 0);
  }
}

bool BackgroundProcess::Running() {
  // Once reaped, the pid may be reused by the system, so it is not waited for again; mStatus keeps
  // the exit status for Wait.
  if (mPid <= 0 || mEnded) return false;
  if (waitpid(mPid, &mStatus, WNOHANG) == mPid) mEnded = true;
  return !mEnded;
}

std::string BackgroundProcess::OutputSoFar() const { return ReadWhole(mFolder / "stdout"); }

ProcessResult BackgroundProcess::Wait(int timeoutSeconds) {
  ProcessResult result;
  if (mPid <= 0) return result;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  // Also works on a child that has already ended: the loop is skipped and the kept status is used.
  while (Running() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // Asked afresh, so a child that ended right at the deadline does not count as timed out.
  if (Running()) {
    kill(mPid, SIGKILL);
    waitpid(mPid, &mStatus, 0);
    mEnded = true;
    result.timedOut = true;
  }
  if (WIFSIGNALED(mStatus)) {
    result.signaled = true;
    result.signal = WTERMSIG(mStatus);
  } else if (WIFEXITED(mStatus)) {
    result.exitCode = WEXITSTATUS(mStatus);
  }
  result.out = ReadWhole(mFolder / "stdout");
  result.err = ReadWhole(mFolder / "stderr");
  return result;
}

std::string PluginHostPath() { return std::string(Q3_BINARY_DIR) + "/bin/plugin-host"; }
std::string BundlePath() { return Q3_BUNDLE_DIR; }

bool BundleBuilt() {
  struct stat status {};
  return stat((BundlePath() + "/Contents/x86_64-linux/Quelvarin3.so").c_str(), &status) == 0;
}

ProcessResult RunHost(const std::vector<std::string>& args, int timeoutSeconds) {
  std::vector<std::string> all{"--plugin", BundlePath()};
  all.insert(all.end(), args.begin(), args.end());
  return RunProcess(PluginHostPath(), all, {}, timeoutSeconds);
}

std::map<std::string, std::string> ParseReport(const std::string& out) {
  std::map<std::string, std::string> report;
  size_t start = 0;
  while (start < out.size()) {
    // "latency: 127" becomes latency -> 127. The first ": " splits, so "a: b: c" gives a -> "b:
    // c"; lines without one are skipped, and a last line without a newline still counts.
    size_t end = out.find('\n', start);
    if (end == std::string::npos) end = out.size();
    const std::string line = out.substr(start, end - start);
    const size_t colon = line.find(": ");
    if (colon != std::string::npos) report[line.substr(0, colon)] = line.substr(colon + 2);
    start = end + 1;
  }
  return report;
}

bool WriteWav(const std::string& path, const Audio& audio, bool pcm16) {
  return WriteWavAs(path, audio, pcm16 ? SF_FORMAT_PCM_16 : SF_FORMAT_DOUBLE);
}

bool WriteWavAs(const std::string& path, const Audio& audio, int sndfileSubtype) {
  SF_INFO info{};
  info.channels = static_cast<int>(audio.channels.size());
  info.samplerate = static_cast<int>(audio.sampleRate);
  info.format = SF_FORMAT_WAV | sndfileSubtype;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (file == nullptr) return false;
  // Without clipping, samples beyond full scale would wrap around in the integer formats.
  sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
  // Frame f of channel c goes to f * channels + c: in stereo, frame 2 of channel 1 is at index 5.
  // The length comes from channel 0, so no channel may be shorter.
  std::vector<double> interleaved(static_cast<size_t>(audio.Frames()) * info.channels);
  for (long long f = 0; f < audio.Frames(); ++f)
    for (int c = 0; c < info.channels; ++c)
      interleaved[f * info.channels + c] = audio.channels[c][f];
  const bool ok = sf_writef_double(file, interleaved.data(), audio.Frames()) == audio.Frames();
  // sf_close stands first so that the file is closed even after a short write.
  return sf_close(file) == 0 && ok;
}

std::string ReadBytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::vector<std::string> PartialOutputs(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    if (entry.path().filename().string().find(".partial-") != std::string::npos)
      names.push_back(entry.path().filename().string());
  return names;
}

bool ReadWav(const std::string& path, Audio& audio) {
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (file == nullptr) return false;
  std::vector<double> interleaved(static_cast<size_t>(info.frames) * info.channels);
  // On a short read `audio` holds the frames that were read and the result is false; when the file
  // cannot be opened, `audio` is left untouched.
  const sf_count_t got = sf_readf_double(file, interleaved.data(), info.frames);
  sf_close(file);
  audio.sampleRate = info.samplerate;
  audio.channels.assign(info.channels, std::vector<double>(static_cast<size_t>(got)));
  for (sf_count_t f = 0; f < got; ++f)
    for (int c = 0; c < info.channels; ++c)
      audio.channels[c][f] = interleaved[f * info.channels + c];
  return got == info.frames;
}

Audio Sine(int channels, double seconds, double frequency, double peakDbfs, double rate) {
  Audio audio;
  audio.sampleRate = rate;
  // Each channel 0.3 rad on from the one before: no two channels are alike.
  for (int c = 0; c < channels; ++c)
    audio.channels.push_back(
        q3test::Sine(frequency, peakDbfs, rate, q3test::Frames(seconds, rate), 0.3 * c));
  return audio;
}

Audio SineWithNoise(int channels, double seconds, double rate) {
  Audio audio = Sine(channels, seconds, 441.0, -12.0, rate);
  // The fixed seed repeats the same noise on every call. One generator runs on through the
  // channels, so each gets different noise, within 0.02 of zero (about -34 dB below 1.0).
  std::mt19937 generator(12345);
  std::uniform_real_distribution<double> noise(-0.02, 0.02);
  for (auto& channel : audio.channels)
    for (double& s : channel) s += noise(generator);
  return audio;
}

namespace {

// Feeds the whole of `audio` to a new state, with `mode` choosing what is measured. The caller
// owns the state and must destroy it.
ebur128_state* Analyse(const Audio& audio, int mode) {
  const int channels = static_cast<int>(audio.channels.size());
  ebur128_state* state = ebur128_init(channels, static_cast<unsigned long>(audio.sampleRate), mode);
  if (state == nullptr) return nullptr;
  std::vector<double> interleaved(static_cast<size_t>(audio.Frames()) * channels);
  for (long long f = 0; f < audio.Frames(); ++f)
    for (int c = 0; c < channels; ++c) interleaved[f * channels + c] = audio.channels[c][f];
  ebur128_add_frames_double(state, interleaved.data(), static_cast<size_t>(audio.Frames()));
  return state;
}

}  // namespace

double IntegratedLoudness(const Audio& audio) {
  ebur128_state* state = Analyse(audio, EBUR128_MODE_I);
  double loudness = -HUGE_VAL;
  // Silence gives minus infinity, as no block passes the loudness gate.
  if (state != nullptr) ebur128_loudness_global(state, &loudness);
  ebur128_destroy(&state);
  return loudness;
}

double TruePeak(const Audio& audio) {
  ebur128_state* state = Analyse(audio, EBUR128_MODE_TRUE_PEAK);
  double peak = 0.0;
  for (unsigned c = 0; state != nullptr && c < audio.channels.size(); ++c) {
    double channelPeak = 0.0;
    // The loudest channel decides. The value is linear, so 0.1 means -20 dB; callers convert it
    // themselves.
    if (ebur128_true_peak(state, c, &channelPeak) == EBUR128_SUCCESS)
      peak = std::max(peak, channelPeak);
  }
  ebur128_destroy(&state);
  return peak;
}

}  // namespace e2e
