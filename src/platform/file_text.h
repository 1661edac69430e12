#pragma once
#include <cstddef>
#include <optional>
#include <string>

namespace platform {

// The first `maxBytes` bytes of a file (all of it when shorter); nothing when it cannot be read.
std::optional<std::string> ReadFilePrefix(const std::string& path, size_t maxBytes);

}  // namespace platform
