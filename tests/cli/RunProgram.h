// SPDX-License-Identifier: GPL-3.0-or-later
// Runs a program for tests of the command line: standard input is /dev/null,
// standard output goes to a file beside the working directory (so that the working
// directory holds only what the program writes), standard error comes back through
// a pipe that a test may read while the program runs.
#pragma once

#include <fcntl.h>
#include <linux/capability.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/ScratchDirectory.h"

extern char** environ;

namespace vistorb::testing {

struct ProgramResult {
  int exitStatus = -1;  // -1 when it did not exit normally
  int endSignal = 0;    // the signal that ended it; 0 when it exited
  std::string standardOutput;
  std::string standardError;
};

// What the program runs under, set in the child before it starts.
struct ProgramLimits {
  std::optional<rlim_t> addressSpaceBytes;  // RLIMIT_AS
  // RLIMIT_FSIZE, as `ulimit -f` sets it: SIGXFSZ keeps its default action (ending
  // the process), so the program must ignore it itself for its write to fail with
  // EFBIG, as a full disk fails with ENOSPC.
  std::optional<rlim_t> fileSizeBytes;
  // When the tests run as root: the program runs without root's power to pass
  // file permissions, so that a folder's mode bits hold for it. It stays root,
  // so it still reaches the test's own folders wherever they are.
  bool withoutPermissionOverride = false;
};

inline constexpr uid_t kNobody = 65534;

// The sanitizers reserve terabytes of shadow memory at start, so a program built
// with them cannot start under an address-space limit at all.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kAddressSpaceLimitsApply = false;
#else
inline constexpr bool kAddressSpaceLimitsApply = true;
#endif

// Takes CAP_DAC_OVERRIDE and CAP_DAC_READ_SEARCH out of every set, the bounding
// set included, so that the program started next does not get them back.
// Async-signal-safe: system calls only.
inline bool DropPermissionOverride() {
  for (const int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) {
    if (prctl(PR_CAPBSET_DROP, capability, 0, 0, 0) != 0) return false;
  }
  if (prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0) != 0) return false;
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2] = {};
  if (syscall(SYS_capget, &header, data) != 0) return false;
  constexpr unsigned kDropped = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);
  data[0].effective &= ~kDropped;
  data[0].permitted &= ~kDropped;
  data[0].inheritable &= ~kDropped;
  return syscall(SYS_capset, &header, data) == 0;
}

class RunningProgram {
 public:
  RunningProgram(const std::string& program, const std::vector<std::string>& arguments,
                 const ProgramLimits& limits = {})
      : outputFile_(CaptureName("stdout")) {
    std::vector<std::string> argv = {program};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<char*> pointers;
    for (std::string& argument : argv) pointers.push_back(argument.data());
    pointers.push_back(nullptr);
    const std::string path = FindProgram(program);

    int errorPipe[2];
    if (pipe2(errorPipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    pid_ = fork();
    if (pid_ == 0) {
      // The child of a threaded process: async-signal-safe calls only, until exec.
      const int input = open("/dev/null", O_RDONLY);
      const int output = open(outputFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (input < 0 || output < 0 || dup2(input, 0) < 0 || dup2(output, 1) < 0 ||
          dup2(errorPipe[1], 2) < 0) {
        _exit(127);
      }
      if (limits.addressSpaceBytes) {
        const rlimit limit{*limits.addressSpaceBytes, *limits.addressSpaceBytes};
        if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(127);
      }
      if (limits.fileSizeBytes) {
        const rlimit limit{*limits.fileSizeBytes, *limits.fileSizeBytes};
        if (signal(SIGXFSZ, SIG_DFL) == SIG_ERR || setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(127);
      }
      if (limits.withoutPermissionOverride && geteuid() == 0 && !DropPermissionOverride()) {
        _exit(127);
      }
      execve(path.c_str(), pointers.data(), environ);
      _exit(127);
    }
    close(errorPipe[1]);
    errorRead_ = errorPipe[0];
    if (pid_ < 0) throw std::runtime_error("cannot start " + program);
  }
  RunningProgram(const RunningProgram&) = delete;
  RunningProgram& operator=(const RunningProgram&) = delete;
  ~RunningProgram() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      Wait();
    }
    if (errorRead_ >= 0) close(errorRead_);
    std::remove(outputFile_.c_str());
  }

  void Signal(int signal) const { kill(pid_, signal); }

  // Reads the program's standard error until it holds text; false when the program
  // closed it first, or when nothing came for two minutes (a hang fails, never
  // blocks the tests).
  bool WaitForStandardError(const std::string& text) {
    while (standardError_.find(text) == std::string::npos) {
      if (!ReadSomeStandardError()) return false;
    }
    return true;
  }

  ProgramResult Wait() {
    while (ReadSomeStandardError()) {
    }
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1,
            WIFSIGNALED(status) ? WTERMSIG(status) : 0, ReadFile(outputFile_), standardError_};
  }

 private:
  static constexpr int kSilenceLimitMs = 120'000;

  static std::string CaptureName(const char* stream) {
    return (std::filesystem::current_path().parent_path() /
            (std::filesystem::current_path().filename().string() + "." + stream))
        .string();
  }

  // The program's path as exec needs it: names without a slash are looked up in PATH.
  static std::string FindProgram(const std::string& program) {
    if (program.find('/') != std::string::npos) return program;
    const char* searchPath = std::getenv("PATH");
    std::string folders = searchPath != nullptr ? searchPath : "/usr/bin:/bin";
    for (std::size_t start = 0; start <= folders.size();) {
      const std::size_t end = std::min(folders.find(':', start), folders.size());
      const std::filesystem::path candidate =
          std::filesystem::path(folders.substr(start, end - start)) / program;
      if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
      start = end + 1;
    }
    return program;
  }

  // False once the program has closed its standard error, or after the silence limit.
  bool ReadSomeStandardError() {
    if (errorRead_ < 0) return false;
    pollfd readable{errorRead_, POLLIN, 0};
    char buffer[4096];
    ssize_t length = 0;
    do {
      length =
          poll(&readable, 1, kSilenceLimitMs) > 0 ? read(errorRead_, buffer, sizeof buffer) : 0;
    } while (length < 0 && errno == EINTR);
    if (length <= 0) {
      close(errorRead_);
      errorRead_ = -1;
      return false;
    }
    standardError_.append(buffer, static_cast<std::size_t>(length));
    return true;
  }

  std::string outputFile_;
  int errorRead_ = -1;
  std::string standardError_;
  pid_t pid_ = -1;
};

inline ProgramResult RunProgram(const std::string& program,
                                const std::vector<std::string>& arguments,
                                const ProgramLimits& limits = {}) {
  return RunningProgram(program, arguments, limits).Wait();
}

}  // namespace vistorb::testing
