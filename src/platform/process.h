#pragma once
// Starting other programs directly (never through a shell). Safe from any thread.
#include <optional>
#include <string>
#include <vector>

namespace platform {

// The full path of `name` found on $PATH (a name with a '/' is taken as it is); "" when none.
std::string FindOnPath(const std::string& name);

struct ProgramOutput {
  int exitCode = -1;   // -1 when it could not start, was killed or timed out
  std::string out;     // standard output, at most `maxOutput` bytes
};

// Runs `argv` (argv[0] is the program's path) with standard input from /dev/null, waits at most
// `timeoutMs` (then kills it) and returns its exit code and standard output.
ProgramOutput RunProgramAndWait(const std::vector<std::string>& argv, int timeoutMs = 30000,
                                size_t maxOutput = 64 * 1024);

// Starts `argv` in the background with the default signal handling and without waiting; it
// keeps running after this process ends. False when it could not be started.
bool StartProgram(const std::vector<std::string>& argv);

// The same in `workingDirectory` ("" keeps this process's) with `environment` ("NAME=value")
// added to or replacing this process's variables. 0 once it runs, else the errno of the failure
// (of changing folder or of the exec itself).
int StartProgramIn(const std::vector<std::string>& argv, const std::string& workingDirectory,
                   const std::vector<std::string>& environment);

// Opens an address or a document with the desktop's handler (xdg-open), as the shell's "open"
// verb does, without waiting. False when there is no handler or the target could pass for one
// of its options (it begins with '-').
bool ShellOpen(const std::string& target);

}  // namespace platform
