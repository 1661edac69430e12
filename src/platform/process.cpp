#include "platform/process.h"

#include <fcntl.h>
#include <linux/close_range.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "platform/unique_fd.h"

extern char** environ;

namespace platform {
namespace {

std::vector<char*> Arguments(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  return args;
}

// Children start with default signal handling, whatever this process ignores.
void DefaultSignals(posix_spawnattr_t& attributes) {
  sigset_t all;
  sigfillset(&all);
  posix_spawnattr_setsigdefault(&attributes, &all);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
}

}  // namespace

std::string FindOnPath(const std::string& name) {
  if (name.empty()) return {};
  if (name.find('/') != std::string::npos) return access(name.c_str(), X_OK) == 0 ? name : "";
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  for (size_t pos = 0; pos <= dirs.size();) {
    size_t end = dirs.find(':', pos);
    if (end == std::string::npos) end = dirs.size();
    std::string dir = dirs.substr(pos, end - pos);
    std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
    struct stat info {};
    if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
        access(candidate.c_str(), X_OK) == 0)
      return candidate;
    pos = end + 1;
  }
  return {};
}

ProgramOutput RunProgramAndWait(const std::vector<std::string>& argv, int timeoutMs,
                                size_t maxOutput) {
  ProgramOutput result;
  if (argv.empty()) return result;
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) return result;
  UniqueFd readEnd(pipeFds[0]), writeEnd(pipeFds[1]);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, writeEnd.Get(), 1);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);  // none of this process's descriptors
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  DefaultSignals(attributes);
  std::vector<char*> args = Arguments(argv);
  pid_t pid = -1;
  int rc = posix_spawn(&pid, argv[0].c_str(), &actions, &attributes, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  writeEnd.Reset();  // the child's copy alone keeps the pipe open
  if (rc != 0) return result;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  bool timedOut = false;
  for (;;) {
    int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                    deadline - std::chrono::steady_clock::now())
                                    .count());
    if (left <= 0) {
      timedOut = true;
      break;
    }
    pollfd p{readEnd.Get(), POLLIN, 0};
    if (poll(&p, 1, left) < 0 && errno != EINTR) break;
    char buffer[4096];
    ssize_t n = read(readEnd.Get(), buffer, sizeof buffer);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) break;
    if (result.out.size() < maxOutput)
      result.out.append(buffer, std::min(static_cast<size_t>(n), maxOutput - result.out.size()));
  }
  readEnd.Reset();
  if (timedOut) kill(pid, SIGKILL);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!timedOut && WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  return result;
}

namespace {

// The current environment with `changes` ("NAME=value") put in place of their names.
std::vector<std::string> EnvironmentWith(const std::vector<std::string>& changes) {
  std::vector<std::string> result;
  auto changed = [&](const char* entry) {
    for (const std::string& change : changes) {
      size_t equals = change.find('=');
      if (equals != std::string::npos && std::strncmp(entry, change.c_str(), equals + 1) == 0) return true;
    }
    return false;
  };
  for (char** entry = environ; *entry; ++entry)
    if (!changed(*entry)) result.emplace_back(*entry);
  for (const std::string& change : changes)
    if (change.find('=') != std::string::npos) result.push_back(change);
  return result;
}

// In the intermediate child of StartProgramIn: reports errno to the parent and ends.
[[noreturn]] void ReportFailure(int fd) {
  int error = errno;
  ssize_t ignored = write(fd, &error, sizeof error);
  (void)ignored;
  _exit(127);
}

}  // namespace

int StartProgramIn(const std::vector<std::string>& argv, const std::string& workingDirectory,
                   const std::vector<std::string>& environment) {
  if (argv.empty()) return EINVAL;
  // Built before forking: no allocation after it.
  std::vector<char*> args = Arguments(argv);
  std::vector<std::string> variables = EnvironmentWith(environment);
  std::vector<char*> env = Arguments(variables);
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return errno;
  UniqueFd reportRead(ends[0]), reportWrite(ends[1]);
  // Started through an intermediate child that exits at once, so the program is nobody's child
  // here (never left as a zombie) and has a session of its own. Between fork and exec only
  // async-signal-safe calls are made.
  pid_t child = fork();
  if (child < 0) return errno;
  if (child == 0) {  // it never returns, so nothing here is closed by an owner going
    setsid();
    pid_t grandchild = fork();
    if (grandchild < 0) ReportFailure(reportWrite.Get());
    if (grandchild > 0) _exit(0);
    struct sigaction defaults {};
    defaults.sa_handler = SIG_DFL;
    for (int signal = 1; signal < NSIG; ++signal) sigaction(signal, &defaults, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // It inherits nothing: /dev/null for 0-2 (a caller waiting on a pipe of ours is not kept
    // waiting by it), and every other descriptor closes on exec (the report pipe among them).
    int devnull = open("/dev/null", O_RDWR);
    if (devnull >= 0) {
      for (int fd = 0; fd <= 2; ++fd) dup2(devnull, fd);
      if (devnull > 2) close(devnull);
    }
    close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
    if (!workingDirectory.empty() && chdir(workingDirectory.c_str()) != 0) ReportFailure(reportWrite.Get());
    execve(args[0], args.data(), env.data());
    ReportFailure(reportWrite.Get());
  }
  reportWrite.Reset();
  while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
  }
  // The pipe closes without data when the exec succeeded.
  int error = 0;
  ssize_t n;
  while ((n = read(reportRead.Get(), &error, sizeof error)) < 0 && errno == EINTR) {
  }
  return n == 0 ? 0 : (error != 0 ? error : EIO);
}

bool StartProgram(const std::vector<std::string>& argv) { return StartProgramIn(argv, "", {}) == 0; }

bool ShellOpen(const std::string& target) {
  if (target.empty() || target.front() == '-') return false;
  std::string opener = FindOnPath("xdg-open");
  return !opener.empty() && StartProgram({opener, target});
}

}  // namespace platform
