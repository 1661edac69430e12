#pragma once
// A file's times and size as the desktop's file-information query gives them. Times are
// file-time units: 100-nanosecond steps since 1601-01-01 00:00 UTC; 0 is that instant.
#include <cstdint>
#include <string>

namespace platform {

enum class FileStatus { Ok, FileNotFound, PathNotFound, OtherError };

struct FileAttributes {
  uint64_t creationTime = 0;   // birth time where the file system keeps one, else change time
  uint64_t lastWriteTime = 0;
  uint64_t size = 0;
};

// Reads the attributes of `path` (left zero unless the status is Ok). A missing last component
// is FileNotFound; a missing or non-folder component before it is PathNotFound.
FileStatus ReadFileAttributes(const std::string& path, FileAttributes& attributes);

// Seconds and nanoseconds since 1970 as file-time units (0 for instants before 1601).
uint64_t ToFileTime(int64_t seconds, uint32_t nanoseconds);

// "YYYY-MM-DDTHH:MM:SS" in UTC; "" for file times past the supported range.
std::string FileTimeText(uint64_t fileTime);

}  // namespace platform
