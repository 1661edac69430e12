#pragma once
// The "FileVersion" text of a Windows executable's version resource, for files copied from the
// desktop platform; Linux files carry no version resource.
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// The FileVersion string of the file's version resource, looked up for each language and code
// page of its translation table in order; "" when the file is not a PE executable with one.
std::string FileVersionString(const std::string& path);

// The same over a version resource (a VS_VERSIONINFO block) already in memory.
std::string FileVersionFromResource(std::string_view resource);

}  // namespace platform
