#pragma once
// What the idle and start-up benchmarks read of a running program from /proc: its processes (the
// program and every descendant), their context switches and their proportional set size.
#include <sys/types.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace bench {

// `root` and every process descending from it.
std::vector<pid_t> ProcessTree(pid_t root);
// Voluntary and involuntary context switches of every thread of the processes (each is a
// wake-up), by thread id.
std::map<pid_t, uint64_t> ContextSwitches(const std::vector<pid_t>& processes);
// The switches between two readings: of threads that lived through both, the difference; of
// threads born in between, all of theirs.
uint64_t SwitchesBetween(const std::map<pid_t, uint64_t>& before, const std::map<pid_t, uint64_t>& after);
// The sum of the processes' PSS in kB.
uint64_t PssKilobytes(const std::vector<pid_t>& processes);
// How many of the processes run a program whose name contains `part`.
size_t CountNamed(const std::vector<pid_t>& processes, const std::string& part);

}  // namespace bench
