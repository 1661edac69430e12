#pragma once
// The machine-information classes that WQL queries can name, read from the files Linux keeps
// about the machine (/sys/class/dmi/id, /proc, /etc/os-release) under a root folder, so tests can
// point them at a fixture tree. Safe from any thread.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

// One object: property names in the class's spelling, each with its value or nothing (null).
using MachineObject = std::vector<std::pair<std::string, std::optional<std::string>>>;

// The first object of the class named `className` (compared without case); nothing when the
// class is unknown. `root` ends with '/'.
std::optional<MachineObject> FirstMachineObject(const std::string& root,
                                                std::string_view className);

}  // namespace platform
