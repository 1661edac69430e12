/*
 * Reads a running program's state from /proc. ProcessTree builds a parent-to-children map from the
 * stat file of every numeric /proc entry, then walks that map breadth-first from the root.
 * ContextSwitches, PssKilobytes and CountNamed read each listed process's task status,
 * smaps_rollup and comm files. SwitchesBetween compares two ContextSwitches readings. A file that
 * vanishes between listing and reading reads as empty text, so that process or thread is skipped
 * or adds 0.
 */
#include "process_tree.h"

#include <dirent.h>

#include <fstream>
#include <map>
#include <sstream>

namespace bench {
namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> Entries(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(folder.c_str())) {
    while (dirent* entry = readdir(dir))
      if (entry->d_name[0] != '.') names.push_back(entry->d_name);
    closedir(dir);
  }
  return names;
}

// The value of "Name:\t<number>" lines of a status or smaps file.
uint64_t Field(const std::string& text, const std::string& name) {
  size_t at = text.find(name + ":");
  // Parses the number after the colon, with stoull skipping the tab and spaces before it; a name
  // that is absent gives 0.
  return at == std::string::npos ? 0 : std::stoull(text.substr(at + name.size() + 1));
}

}  // namespace

std::vector<pid_t> ProcessTree(pid_t root) {
  std::multimap<pid_t, pid_t> children;
  for (const std::string& name : Entries("/proc")) {
    // Only all-digit entries are processes; others, such as self, are skipped.
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::string stat = ReadAll("/proc/" + name + "/stat");
    // The command name in parentheses may hold spaces or ')', so the state and parent are read
    // after the last ')'. For example, "42 (a) b) S 1 ..." gives state S and parent 1.
    size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(stat.substr(close + 2));
    char state;
    pid_t parent = 0;
    rest >> state >> parent;
    // A multimap keyed by parent, since one process can have many children.
    children.emplace(parent, static_cast<pid_t>(std::stol(name)));
  }
  std::vector<pid_t> tree{root};
  // Indexes rather than iterators, because push_back during the walk can invalidate vector
  // iterators; the loop ends once no newly added process has children.
  for (size_t next = 0; next < tree.size(); ++next) {
    auto [first, last] = children.equal_range(tree[next]);
    for (auto child = first; child != last; ++child) tree.push_back(child->second);
  }
  return tree;
}

std::map<pid_t, uint64_t> ContextSwitches(const std::vector<pid_t>& processes) {
  std::map<pid_t, uint64_t> switches;
  for (pid_t pid : processes) {
    std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    for (const std::string& task : Entries(tasks)) {
      std::string status = ReadAll(tasks + "/" + task + "/status");
      switches[static_cast<pid_t>(std::stol(task))] =
          Field(status, "voluntary_ctxt_switches") + Field(status, "nonvoluntary_ctxt_switches");
    }
  }
  return switches;
}

uint64_t SwitchesBetween(const std::map<pid_t, uint64_t>& before, const std::map<pid_t, uint64_t>& after) {
  uint64_t total = 0;
  // Threads gone by the second reading are absent from after and add nothing.
  for (const auto& [thread, count] : after) {
    auto earlier = before.find(thread);
    uint64_t base = earlier == before.end() ? 0 : earlier->second;
    total += count >= base ? count - base : count;  // a reused id is a new thread
  }
  return total;
}

uint64_t PssKilobytes(const std::vector<pid_t>& processes) {
  uint64_t total = 0;
  for (pid_t pid : processes) total += Field(ReadAll("/proc/" + std::to_string(pid) + "/smaps_rollup"), "Pss");
  return total;
}

size_t CountNamed(const std::vector<pid_t>& processes, const std::string& part) {
  size_t count = 0;
  for (pid_t pid : processes)
    if (ReadAll("/proc/" + std::to_string(pid) + "/comm").find(part) != std::string::npos) ++count;
  return count;
}

}  // namespace bench
