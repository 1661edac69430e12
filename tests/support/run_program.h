#pragma once
// Runs a program as a child process and collects what it printed, or keeps one running in the
// background for the length of a test.
#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

struct ProgramResult {
  int exitCode = -1;  // -1 when it did not exit normally
  std::string out;
  std::string err;
};

ProgramResult RunProgram(const std::string& path, const std::vector<std::string>& args);

// A program started in the background (argv[0] looked up on PATH) with `env` ("NAME=value")
// added to the environment; sent `stopSignal` and waited for when the object goes.
class ChildProcess {
 public:
  ChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env = {},
               int stopSignal = SIGTERM);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // The exit code when it ended within `wait` (-1 when killed); nothing while it runs.
  std::optional<int> Exited(std::chrono::milliseconds wait);
  // Sends the stop signal without waiting.
  void Stop();
  pid_t Pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int stopSignal_;
};

}  // namespace testing_support
