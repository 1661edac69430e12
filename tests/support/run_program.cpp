/*
 * RunProgram forks and execs a program with stdout and stderr on two pipes, drains both with poll
 * until each reaches end of file, then reaps the child for its exit code. ChildProcess forks a
 * long-running program with extra environment variables and sends it its stop signal when
 * destroyed. Exited polls it without blocking and, once it is reaped, sets pid_ to -1 so neither
 * Stop nor the destructor signals that pid again.
 */
#include "support/run_program.h"

#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

namespace testing_support {

ProgramResult RunProgram(const std::string& path, const std::vector<std::string>& args) {
  int out[2], err[2];
  ProgramResult result;
  // If a pipe cannot be made, the result has exitCode -1 and empty output.
  if (pipe(out) != 0 || pipe(err) != 0) return result;
  pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    dup2(err[1], 2);
    close(out[0]);
    close(err[0]);
    std::vector<char*> argv{const_cast<char*>(path.c_str())};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(path.c_str(), argv.data());
    // Reached only when exec fails, so the caller sees exit code 127.
    _exit(127);
  }
  // The parent must drop its write ends, or the reads would never see end of file.
  close(out[1]);
  close(err[1]);
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  int open = 2;
  while (open > 0 && poll(fds, 2, -1) > 0) {
    for (int i = 0; i < 2; ++i) {
      // POLLHUP is counted so a closed pipe is read once more, returns 0 and is closed; poll
      // ignores entries whose fd is -1.
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
      char buffer[4096];
      ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<size_t>(n));
      } else {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // A child killed by a signal leaves exitCode at -1.
  if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  return result;
}

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                           int stopSignal)
    : stopSignal_(stopSignal) {
  pid_ = fork();
  if (pid_ == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);  // a test that crashes leaves no server behind
    for (const std::string& pair : env) putenv(const_cast<char*>(pair.c_str()));
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    // execvp searches PATH for argv[0].
    execvp(args[0], args.data());
    _exit(127);
  }
}

ChildProcess::~ChildProcess() {
  if (pid_ <= 0) return;
  kill(pid_, stopSignal_);
  waitpid(pid_, nullptr, 0);
}

void ChildProcess::Stop() {
  if (pid_ > 0) kill(pid_, stopSignal_);
}

std::optional<int> ChildProcess::Exited(std::chrono::milliseconds wait) {
  for (auto until = std::chrono::steady_clock::now() + wait;;) {
    int status = 0;
    // WNOHANG returns at once; the loop retries every 10 ms until the deadline passes.
    if (pid_ > 0 && waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    if (std::chrono::steady_clock::now() > until) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace testing_support
