// Runs a program with the working directory's files as its standard output and
// error, for tests of the command line.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/ScratchDirectory.h"

extern char** environ;

namespace vistorb::testing {

struct ProgramResult {
  int exitStatus = -1;  // -1 when it did not exit normally
  std::string standardOutput;
  std::string standardError;
};

// A started program; stdin is /dev/null, stdout and stderr go to files beside
// the working directory so that the working directory holds only what it writes.
class RunningProgram {
 public:
  RunningProgram(const std::string& program, const std::vector<std::string>& arguments)
      : outputFile_(CaptureName("stdout")), errorFile_(CaptureName("stderr")) {
    std::vector<std::string> argv = {program};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<char*> pointers;
    for (std::string& argument : argv) pointers.push_back(argument.data());
    pointers.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outputFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addopen(&actions, 2, errorFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    const int error =
        posix_spawnp(&pid_, program.c_str(), &actions, nullptr, pointers.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) throw std::runtime_error("cannot start " + program);
  }
  RunningProgram(const RunningProgram&) = delete;
  RunningProgram& operator=(const RunningProgram&) = delete;
  ~RunningProgram() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      Wait();
    }
    std::remove(outputFile_.c_str());
    std::remove(errorFile_.c_str());
  }

  std::string StandardErrorSoFar() const { return ReadFile(errorFile_); }
  void Signal(int signal) const { kill(pid_, signal); }

  // Waits (up to a generous limit, so a hang fails rather than blocks) until the
  // condition holds; false if the program ended or the limit passed first.
  bool WaitUntil(const std::function<bool()>& condition) const {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (std::chrono::steady_clock::now() < limit) {
      if (condition()) return true;
      if (Ended()) return condition();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }

  bool Ended() const {
    siginfo_t info{};
    return waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0 ||
           info.si_pid != 0;
  }

  ProgramResult Wait() {
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFile(outputFile_),
            ReadFile(errorFile_)};
  }

 private:
  static std::string CaptureName(const char* stream) {
    return (std::filesystem::current_path().parent_path() /
            (std::filesystem::current_path().filename().string() + "." + stream))
        .string();
  }

  std::string outputFile_;
  std::string errorFile_;
  pid_t pid_ = -1;
};

inline ProgramResult RunProgram(const std::string& program,
                                const std::vector<std::string>& arguments) {
  return RunningProgram(program, arguments).Wait();
}

}  // namespace vistorb::testing
