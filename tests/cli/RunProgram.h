// Runs a program for tests of the command line, capturing its standard output and
// error.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/ScratchDirectory.h"

extern char** environ;

namespace vistorb::testing {

struct ProgramResult {
  int exitStatus = -1;  // -1 when it did not exit normally
  std::string standardOutput;
  std::string standardError;
};

// A started program; stdin is /dev/null, stdout goes to a file beside the working
// directory so that the working directory holds only what it writes, and stderr
// comes through a pipe, so that a test can wait for what the program reports.
class RunningProgram {
 public:
  RunningProgram(const std::string& program, const std::vector<std::string>& arguments)
      : outputFile_(CaptureName("stdout")) {
    std::vector<std::string> argv = {program};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<char*> pointers;
    for (std::string& argument : argv) pointers.push_back(argument.data());
    pointers.push_back(nullptr);

    int errorPipe[2];
    if (pipe2(errorPipe, O_CLOEXEC) != 0) throw std::runtime_error("cannot make a pipe");
    errorPipe_ = errorPipe[0];
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outputFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_adddup2(&actions, errorPipe[1], 2);
    const int error =
        posix_spawnp(&pid_, program.c_str(), &actions, nullptr, pointers.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(errorPipe[1]);
    if (error != 0) {
      close(errorPipe_);
      throw std::runtime_error("cannot start " + program);
    }
  }
  RunningProgram(const RunningProgram&) = delete;
  RunningProgram& operator=(const RunningProgram&) = delete;
  ~RunningProgram() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      Wait();
    }
    close(errorPipe_);
    std::remove(outputFile_.c_str());
  }

  void Signal(int signal) const { kill(pid_, signal); }

  // Reads the program's standard error until it holds text; false if the program
  // closed it (it ended) first.
  bool WaitForStandardError(const std::string& text) {
    while (error_.find(text) == std::string::npos) {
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
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFile(outputFile_), error_};
  }

 private:
  // Blocks until the program writes to standard error; false at its end.
  bool ReadSomeStandardError() {
    char buffer[4096];
    ssize_t count = 0;
    do {
      count = read(errorPipe_, buffer, sizeof buffer);
    } while (count < 0 && errno == EINTR);
    if (count <= 0) return false;
    error_.append(buffer, static_cast<std::size_t>(count));
    return true;
  }

  static std::string CaptureName(const char* stream) {
    return (std::filesystem::current_path().parent_path() /
            (std::filesystem::current_path().filename().string() + "." + stream))
        .string();
  }

  std::string outputFile_;
  int errorPipe_ = -1;
  std::string error_;
  pid_t pid_ = -1;
};

inline ProgramResult RunProgram(const std::string& program,
                                const std::vector<std::string>& arguments) {
  return RunningProgram(program, arguments).Wait();
}

}  // namespace vistorb::testing
