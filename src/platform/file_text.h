#pragma once
#include <cstddef>
#include <optional>
#include <string>

// Safe from any thread.
namespace platform {

// The first `maxBytes` bytes of a regular file (all of it when shorter); nothing when it cannot
// be read or is not a regular file (a device, a pipe or a folder could block or never end).
std::optional<std::string> ReadFilePrefix(const std::string& path, size_t maxBytes);

// Replaces `path` with `text` in one step: written to a temporary file beside it, flushed to disk
// and renamed over it, so a reader sees the old or the new file, never a part. False (and the
// old file kept) when any step fails.
bool WriteFileAtomically(const std::string& path, const std::string& text, unsigned mode = 0644);

// Opens a regular file for reading without blocking on special files; -1 (with errno set) when
// it cannot be opened or is not a regular file.
int OpenRegularFile(const std::string& path);

}  // namespace platform
