/*
 * Implements the registry, INI, WMI and file probes as ProbeFunction callbacks over the platform
 * layer. Each probe checks its argument count, queries the machine and returns the result as text,
 * with "1" or "0" for the existence checks. When the read pointer is set, it also writes a note
 * built by the helpers in the anonymous namespace, which show keys, registry data, WMI sources and
 * file status in the trace's ShownText and ShownValue forms. Some notes cost extra lookups, but
 * only when an observer asked for them.
 */
#include "filter/system_functions.h"

#include <cctype>
#include <string>
#include <vector>

#include "filter/evaluation_trace.h"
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
  // The root is the first four code points. "HKLM\Software\X" gives the root HKLM and the sub-key
  // Software\X, and "HKLMXSoftware" also gives the sub-key Software. A shorter text such as "HKL"
  // fails the comparison.
  for (int i = 0; i < 4 && pos < path.size(); ++i) platform::NextCodePoint(path, pos);
  std::string root = path.substr(0, pos);
  if (root != "HKLM" && root != "HKCU") throw ParserError("Unrecognized root key " + root);
  if (pos < path.size()) platform::NextCodePoint(path, pos);
  return {root == "HKLM" ? RegistryRoot::LocalMachine : RegistryRoot::CurrentUser,
          path.substr(pos)};
}

// The value a filter compares. String types are returned as text, and expandable strings with
// their environment references expanded. DWORD and QWORD are returned as decimal, or "" when the
// number cannot be read. Every other type gives "".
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

// Notes of what the probes read (see ProbeFunction).

std::string KeyText(const KeyPath& key) {
  std::string text = key.root == RegistryRoot::LocalMachine ? "HKLM" : "HKCU";
  return ShownText(key.subKey.empty() ? text : text + "\\" + key.subKey);
}

// The stored data as a registry editor would show it, with the type's name.
std::string DataText(const platform::RegistryValue& value) {
  std::string bytes = std::to_string(value.data.size()) + " bytes";
  switch (value.type) {
    case platform::kRegString:
      return ShownValue(platform::RegistryText(value.data)) + " (REG_SZ)";
    case platform::kRegExpandString:
      return ShownValue(platform::RegistryText(value.data)) + " (REG_EXPAND_SZ)";
    case platform::kRegDword:
      // The casts print DWORD and QWORD numbers as unsigned decimals; when no number can be read,
      // the byte count is shown instead.
      if (auto number = platform::AsNumber(value))
        return std::to_string(static_cast<uint32_t>(*number)) + " (REG_DWORD)";
      return bytes + " (REG_DWORD)";
    case platform::kRegQword:
      if (auto number = platform::AsNumber(value))
        return std::to_string(static_cast<uint64_t>(*number)) + " (REG_QWORD)";
      return bytes + " (REG_QWORD)";
    case platform::kRegMultiString: {
      std::string list;
      // Only the first eight items are listed, followed by ", ..." when there are more; data that
      // does not parse as a list shows as "[]".
      const size_t kShownItems = 8;
      std::vector<std::string> items =
          platform::AsMultiString(value).value_or(std::vector<std::string>{});
      for (size_t i = 0; i < items.size() && i < kShownItems; ++i)
        list += (i ? ", " : "") + ShownValue(items[i]);
      if (items.size() > kShownItems) list += ", ...";
      return "[" + list + "] (REG_MULTI_SZ)";
    }
    case platform::kRegNone:
      return bytes + " (REG_NONE)";
    case platform::kRegBinary:
      return bytes + " (REG_BINARY)";
    case platform::kRegDwordBigEndian:
      return bytes + " (REG_DWORD_BIG_ENDIAN)";
    default:
      return bytes + " (type " + std::to_string(value.type) + ")";
  }
}

void NoteKey(std::string* read, const KeyPath& key, bool exists) {
  if (read) *read = KeyText(key) + (exists ? " : key present" : " : key absent");
}

void NoteValue(std::string* read, const KeyPath& key, const std::string& name,
               const std::optional<platform::RegistryValue>& value) {
  if (!read) return;
  // When no value was found, one more lookup tells a missing key from a missing value, so the note
  // says "key absent" for the former; the empty value name shows as "(default)".
  if (!value && !platform::RegistryKeyExists(key.root, key.subKey))
    return NoteKey(read, key, false);
  *read = KeyText(key) + " : " + (name.empty() ? "(default)" : ShownText(name)) +
          (value ? " = " + DataText(*value) : " absent");
}

// "Class.Property" of the query's class, followed by the rest of the query (its WHERE part);
// the whole query when it names no class after FROM.
std::string WmiSource(const std::string& query, const std::string& property) {
  // Scans whitespace-separated words for FROM in any case; the word after it is the class, and the
  // trimmed remainder goes in parentheses. For "SELECT Model FROM Machine WHERE Id=2" with the
  // property "Model", the result is Machine.Model (WHERE Id=2). A FROM with nothing after it, or
  // no FROM at all, falls back to the whole query.
  size_t pos = 0;
  auto nextWord = [&query, &pos]() {
    while (pos < query.size() && std::isspace(static_cast<unsigned char>(query[pos]))) ++pos;
    size_t start = pos;
    while (pos < query.size() && !std::isspace(static_cast<unsigned char>(query[pos]))) ++pos;
    return std::string_view(query).substr(start, pos - start);
  };
  for (std::string_view word = nextWord(); !word.empty(); word = nextWord()) {
    if (!platform::EqualsNoCase(word, "FROM")) continue;
    std::string_view className = nextWord();
    if (className.empty()) break;
    std::string rest = platform::Trim(std::string_view(query).substr(pos));
    return ShownText(std::string(className) + "." + property) +
           (rest.empty() ? "" : " (" + ShownText(rest) + ")");
  }
  return "query " + ShownValue(query) + " property " + ShownText(property);
}

std::string FileStatusText(platform::FileStatus status,
                           const platform::FileAttributes& attributes) {
  switch (status) {
    case platform::FileStatus::Ok:
      return "present, " + std::to_string(attributes.size) + " bytes, modified " +
             platform::FileTimeText(attributes.lastWriteTime);
    case platform::FileStatus::FileNotFound:
      return "absent";
    case platform::FileStatus::PathNotFound:
      return "absent (a folder on its path is missing)";
    case platform::FileStatus::OtherError:
      break;
  }
  // OtherError, and any status the switch does not name, reads as "unreadable".
  return "unreadable";
}

}  // namespace

std::string RegKeyExists(const Arguments& args, void*, std::string* read) {
  RequireExactly(args, 1, "Exactly one parameter required for reg-key-exists");
  KeyPath key = ParseKeyPath(args[0]);
  bool exists = platform::RegistryKeyExists(key.root, key.subKey);
  NoteKey(read, key, exists);
  return exists ? "1" : "0";
}

std::string RegValExists(const Arguments& args, void*, std::string* read) {
  RequireExactly(args, 2, "Exactly two parameters required for reg-val-exists");
  KeyPath key = ParseKeyPath(args[0]);
  auto value = platform::QueryRegistryValue(key.root, key.subKey, args[1]);
  NoteValue(read, key, args[1], value);
  return value ? "1" : "0";
}

std::string RegValData(const Arguments& args, void*, std::string* read) {
  RequireExactly(args, 2, "Exactly two parameters required for reg-val-data");
  KeyPath key = ParseKeyPath(args[0]);
  auto value = platform::QueryRegistryValue(key.root, key.subKey, args[1]);
  NoteValue(read, key, args[1], value);
  // A missing value and a value with no data both give "" without calling ValueText.
  if (!value || value->data.empty()) return {};
  return ValueText(*value);
}

std::string IniValGet(const Arguments& args, void*, std::string* read) {
  RequireExactly(args, 3, "Exactly three parameters required for ini-val-get");
  std::string value = platform::ReadIniValue(args[0], args[1], args[2]);
  if (read) {
    *read = ShownText(args[0]);
    platform::FileAttributes attributes;
    // The file is checked only when the value came back empty; an empty value from an existing
    // file is noted as "absent or empty".
    bool absent = value.empty() &&
                  platform::ReadFileAttributes(args[0], attributes) != platform::FileStatus::Ok;
    if (absent)
      *read += " : file absent";
    else
      *read += " [" + ShownText(args[1]) + "] " + ShownText(args[2]) + " = " + ShownValue(value) +
               (value.empty() ? " (absent or empty)" : "");
  }
  return value;
}

std::string WmiQuery(const Arguments& args, void* context, std::string* read) {
  RequireExactly(args, 2, "Exactly two parameters required for wmi-query");
  // A null context uses "/" as the root.
  const std::string& root = context ? *static_cast<const std::string*>(context) : "/";
  std::string value = platform::WMIQuery(root).Query(args[0], args[1]);
  if (read)
    *read = "WMI " + WmiSource(args[0], args[1]) + " = " + ShownValue(value) +
            (value.empty() ? " (no object, property or value)" : "");
  return value;
}

std::string FileInfo(const Arguments& args, void*, std::string* read) {
  RequireExactly(args, 2, "file-info requires exactly 2 parameters");
  platform::FileAttributes attributes;
  platform::FileStatus status = platform::ReadFileAttributes(args[0], attributes);
  if (read) *read = "file " + ShownText(args[0]) + " : " + FileStatusText(status, attributes);
  // An unreadable file gives "" for every attribute, "exists" included. A missing file still
  // answers, so "exists" gives "0" for either kind of absence.
  if (status == platform::FileStatus::OtherError) return {};
  // Attribute names are matched after ASCII case folding; an unknown name gives "".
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
