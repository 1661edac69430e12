#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/unique_fd.h"

// Safe from any thread.
namespace platform {

// The first `maxBytes` bytes of a regular file (all of it when shorter); nothing when it cannot
// be read or is not a regular file (a device, a pipe or a folder could block or never end).
std::optional<std::string> ReadFilePrefix(const std::string& path, size_t maxBytes);

// Replaces `path` with `text` in one step: written to a temporary file beside it, flushed to disk
// and renamed over it, so a reader sees the old or the new file, never a part. False (and the
// old file kept) when any step fails.
bool WriteFileAtomically(const std::string& path, const std::string& text, unsigned mode = 0644);

// Writes all of `data` to `fd` (retrying short writes); false on the first failure (errno set).
bool WriteAll(int fd, std::string_view data);

// Writes `content` as a new file with `mode` exactly (never over an existing file or through a
// link), flushed to disk; 0, or the errno of the failure (nothing is left behind then).
int WriteNewFile(const std::string& path, std::string_view content, unsigned mode);

// Whether `path` names a regular file (links followed).
bool IsRegularFile(const std::string& path);

// Whether this user may write in `path` (false for a path that does not exist).
bool CanWrite(const std::string& path);

// Opens a regular file for reading without blocking on special files; no descriptor (errno
// set) when it cannot be opened or is not a regular file.
UniqueFd OpenRegularFile(const std::string& path);

}  // namespace platform
