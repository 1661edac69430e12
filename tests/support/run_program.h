#pragma once
// Runs a program as a child process and collects what it printed.
#include <string>
#include <vector>

namespace testing_support {

struct ProgramResult {
  int exitCode = -1;  // -1 when it did not exit normally
  std::string out;
  std::string err;
};

ProgramResult RunProgram(const std::string& path, const std::vector<std::string>& args);

}  // namespace testing_support
