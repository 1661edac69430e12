#pragma once
// One registry hive in memory, read from and written to the text of a standard ".reg" export
// (UTF-8): a header line, "[HKEY_...\path]" key lines and "name"=data value lines. Key and value
// names compare without ASCII case and keep the case they were first given.
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/registry_value.h"

namespace platform {

enum class RegistryRoot { LocalMachine, CurrentUser };

// "HKEY_LOCAL_MACHINE" or "HKEY_CURRENT_USER".
const char* RootName(RegistryRoot root);

class RegistryHive {
 public:
  struct ParseResult;
  // Reads a hive's text. Reading stops at the first line that is not valid; everything before
  // it is kept, and the result says where it stopped. Takes time linear in the text's length.
  static ParseResult Parse(std::string_view text, RegistryRoot root);

  // The hive as ".reg" text, as a registry export writes it.
  std::string Serialize(RegistryRoot root) const;

  // The root, every key written and every key above one exist; so does "SOFTWARE", which every
  // desktop registry holds.
  bool HasKey(std::string_view path) const;
  const RegistryValue* FindValue(std::string_view path, std::string_view name) const;
  // Names of the values of a key, in stored order.
  std::vector<std::string> ValueNames(std::string_view path) const;

  void CreateKey(std::string_view path);
  void SetValue(std::string_view path, std::string_view name, RegistryValue value);
  bool DeleteValue(std::string_view path, std::string_view name);
  // Deletes the key with every key below it.
  bool DeleteKey(std::string_view path);

 private:
  // Keys and values are found through hash indexes on their ASCII-folded names, so a hive with
  // many values is read in linear time; the vectors keep the order of first appearance.
  struct Key {
    std::string path;  // below the root, components joined by '\'; "" is the root
    std::vector<std::pair<std::string, RegistryValue>> values;  // "" is the default value "@"
    std::unordered_map<std::string, size_t> index;              // folded name -> position
  };

  Key* FindKey(std::string_view path);
  const Key* FindKey(std::string_view path) const;
  // The key of a normalized path, added when missing.
  Key& KeyOf(std::string normalPath);
  static void SetIn(Key& key, std::string_view name, RegistryValue value);
  static bool DeleteIn(Key& key, std::string_view name);

  std::vector<Key> keys_;                              // in order of first appearance
  std::unordered_map<std::string, size_t> keyIndex_;  // folded path -> position in keys_
};

struct RegistryHive::ParseResult {
  RegistryHive hive;
  bool complete = true;  // false when a line did not parse
  int errorLine = 0;     // 1-based line where reading stopped
  std::string error;     // what was wrong there
};

// A key path with empty components dropped ("\\SOFTWARE\\X\\" gives "SOFTWARE\X").
std::string NormalizeKeyPath(std::string_view path);

}  // namespace platform
