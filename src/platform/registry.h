#pragma once
// The registry: two hive files in the ".reg" export format.
//   HKCU: $XDG_CONFIG_HOME/Quorvane Technologies/registry/HKCU.reg
//   HKLM: <first folder of $XDG_CONFIG_DIRS, default /etc/xdg>/Quorvane Technologies/registry/HKLM.reg
// A missing file is an empty hive. Readers read the file as it stands (writers replace it
// atomically, so a reader sees the old or the new whole file). Writers hold an exclusive flock
// on a sibling ".lock" file while they read, change and replace the hive, so two processes
// writing one hive never lose each other's values. A hive that cannot be read (any error but a
// missing file), is larger than 16 MB or does not parse is reported to the trace and read as far
// as it is valid, and is never rewritten: writes to it fail and say why.
// Safe to use from any thread and any process.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/registry_hive.h"

namespace platform {

// The hive file of a root.
std::string HivePath(RegistryRoot root);

// The hive as stored now.
RegistryHive LoadHive(RegistryRoot root);

// Reads the hive under its lock, lets `change` edit it, and replaces the file when `change`
// returns true. False (and the file unchanged) when `change` returns false, or when the hive
// cannot be read whole, the folder cannot be made or the file cannot be written; then `error`
// (when given) receives the reason, with the system's error text where there is one.
bool UpdateHive(RegistryRoot root, const std::function<bool(RegistryHive&)>& change,
                std::string* error = nullptr);

bool RegistryKeyExists(RegistryRoot root, std::string_view path);
std::optional<RegistryValue> QueryRegistryValue(RegistryRoot root, std::string_view path,
                                                std::string_view name);

// A value of the product's key: the machine's key when it exists (even if it lacks the value),
// else the user's; nothing when neither key exists or the value is missing.
std::optional<RegistryValue> QueryProductValue(std::string_view name);
// Writes through UpdateHive; `error` as there.
bool SetRegistryValue(RegistryRoot root, std::string_view path, std::string_view name,
                      const RegistryValue& value, std::string* error = nullptr);
bool DeleteRegistryValue(RegistryRoot root, std::string_view path, std::string_view name);
bool DeleteRegistryKey(RegistryRoot root, std::string_view path);

}  // namespace platform
