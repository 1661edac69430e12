#pragma once
// Builds small Windows executables (PE files) carrying a version resource, for the tests of the
// version reader.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace testing_support {

// A version resource (VS_VERSIONINFO) with the given translation table and, per table name
// ("040904b0"), a FileVersion text.
std::string VersionResource(const std::vector<std::pair<uint16_t, uint16_t>>& translations,
                            const std::vector<std::pair<std::string, std::string>>& fileVersions);

// A minimal PE32 file whose resource section holds `resource` as its version resource.
std::string PeWithResource(const std::string& resource);

}  // namespace testing_support
