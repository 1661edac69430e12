#include "filter/system_functions.h"

#include <string>

#include "platform/environment.h"
#include "platform/file_attributes.h"
#include "platform/ini_file.h"
#include "platform/pe_version.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "platform/wmi_query.h"

namespace filter {
namespace {

using platform::RegistryRoot;

struct KeyPath {
  RegistryRoot root;
  std::string subKey;
};

// "HKLM" or "HKCU" (exactly, case-sensitive), one separator character that is skipped unseen,
// then the sub-key path. A path of the root alone opens the root.
KeyPath ParseKeyPath(const std::string& path) {
  size_t pos = 0;
  for (int i = 0; i < 4 && pos < path.size(); ++i) platform::NextCodePoint(path, pos);
  std::string root = path.substr(0, pos);
  if (root != "HKLM" && root != "HKCU") throw ParserError("Unrecognized root key " + root);
  if (pos < path.size()) platform::NextCodePoint(path, pos);
  return {root == "HKLM" ? RegistryRoot::LocalMachine : RegistryRoot::CurrentUser,
          path.substr(pos)};
}

std::optional<platform::RegistryValue> QueryValue(const Arguments& args) {
  KeyPath key = ParseKeyPath(args[0]);
  return platform::QueryRegistryValue(key.root, key.subKey, args[1]);
}

std::string ValueText(const platform::RegistryValue& value) {
  switch (value.type) {
    case platform::kRegString:
      return platform::RegistryText(value.data);
    case platform::kRegExpandString:
      return platform::ExpandEnvironmentReferences(platform::RegistryText(value.data));
    case platform::kRegDword:
    case platform::kRegQword: {
      auto number = platform::AsNumber(value);
      return number ? std::to_string(*number) : std::string();
    }
    default:
      return {};
  }
}

}  // namespace

std::string RegKeyExists(const Arguments& args, void*) {
  RequireExactly(args, 1, "Exactly one parameter required for reg-key-exists");
  KeyPath key = ParseKeyPath(args[0]);
  return platform::RegistryKeyExists(key.root, key.subKey) ? "1" : "0";
}

std::string RegValExists(const Arguments& args, void*) {
  RequireExactly(args, 2, "Exactly two parameters required for reg-val-exists");
  return QueryValue(args) ? "1" : "0";
}

std::string RegValData(const Arguments& args, void*) {
  RequireExactly(args, 2, "Exactly two parameters required for reg-val-data");
  auto value = QueryValue(args);
  if (!value || value->data.empty()) return {};
  return ValueText(*value);
}

std::string IniValGet(const Arguments& args, void*) {
  RequireExactly(args, 3, "Exactly three parameters required for ini-val-get");
  return platform::ReadIniValue(args[0], args[1], args[2]);
}

std::string WmiQuery(const Arguments& args, void* context) {
  RequireExactly(args, 2, "Exactly two parameters required for wmi-query");
  const std::string& root = context ? *static_cast<const std::string*>(context) : "/";
  return platform::WMIQuery(root).Query(args[0], args[1]);
}

std::string FileInfo(const Arguments& args, void*) {
  RequireExactly(args, 2, "file-info requires exactly 2 parameters");
  platform::FileAttributes attributes;
  platform::FileStatus status = platform::ReadFileAttributes(args[0], attributes);
  if (status == platform::FileStatus::OtherError) return {};
  std::string attribute = platform::ToLowerAscii(args[1]);
  if (attribute == "exists") return status == platform::FileStatus::Ok ? "1" : "0";
  if (attribute == "type") return "???";
  if (attribute == "size") return std::to_string(attributes.size);
  if (attribute == "created") return platform::FileTimeText(attributes.creationTime);
  if (attribute == "modified") return platform::FileTimeText(attributes.lastWriteTime);
  if (attribute == "version") return platform::FileVersionString(args[0]);
  return {};
}

}  // namespace filter
