/*
 * Answers queries for desktop management classes from files under a root folder: DMI entries,
 * /proc/cpuinfo, /proc/meminfo, os-release and the kernel names. A static table maps each class to
 * named property getters. FirstMachineObject finds the class by name without ASCII case, builds
 * one MachineFiles for the query and calls every getter in table order. Files parsed by key are
 * cached per query, and data that is missing becomes an empty optional.
 */
#include "platform/machine_classes.h"

#include <algorithm>
#include <functional>
#include <map>
#include <set>

#include "platform/file_text.h"
#include "platform/kernel.h"
#include "platform/text.h"

namespace platform {
namespace {

// Upper size for cached files; single-line files read through Line stop at 4096 bytes.
constexpr size_t kMaxFileBytes = 1 << 20;
using Value = std::optional<std::string>;

// Reads the files behind the properties. Each is read at most once per query.
class MachineFiles {
 public:
  // root_ is prefixed directly to the relative paths, so it must end with '/', as "/" does.
  explicit MachineFiles(std::string root) : root_(std::move(root)) {}

  // One line of a small file such as a DMI entry, trimmed; nothing when missing or empty.
  Value Line(const std::string& relative) const {
    // Only the first line counts, and a file that is missing, unreadable or blank gives nothing.
    auto text = ReadFilePrefix(root_ + relative, 4096);
    if (!text) return std::nullopt;
    std::string line = Trim(text->substr(0, text->find('\n')));
    if (line.empty()) return std::nullopt;
    return line;
  }
  Value Dmi(const char* name) const { return Line(std::string("sys/class/dmi/id/") + name); }

  // The value of the first "key: value" (or "KEY=value") line of a file whose key is `key`;
  // for /proc/cpuinfo that is the first processor's.
  Value Field(const std::string& relative, std::string_view key, char separator) const {
    Value found;
    ForEachValue(relative, key, separator, [&](std::string value) {
      // Surrounding double quotes are removed. Example: PRETTY_NAME="Debian" gives Debian.
      if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        value = value.substr(1, value.size() - 2);
      found = std::move(value);
      // Returning false stops the scan at the first match.
      return false;
    });
    return found;
  }

  // Number of lines of /proc/cpuinfo whose key is `key`, or of their distinct values.
  size_t CpuKeyCount(std::string_view key, bool distinct) const {
    // Both tallies are kept in one pass, and distinct picks which one is returned.
    std::set<std::string> seen;
    size_t count = 0;
    ForEachValue("proc/cpuinfo", key, ':', [&](std::string value) {
      ++count;
      seen.insert(std::move(value));
      return true;
    });
    return distinct ? seen.size() : count;
  }

  Value Cpu(std::string_view key) const { return Field("proc/cpuinfo", key, ':'); }
  Value OsRelease(std::string_view key) const {
    // An empty or missing etc/os-release falls back to usr/lib/os-release.
    return Field(Cached("etc/os-release").empty() ? "usr/lib/os-release" : "etc/os-release", key,
                 '=');
  }
  // A /proc/meminfo entry in KiB.
  std::optional<long long> MemoryKiB(std::string_view key) const {
    // meminfo lines read like "MemTotal: 16384256 kB", with the key before the ':'.
    Value value = Field("proc/meminfo", key, ':');
    if (!value) return std::nullopt;
    return ParseInt64(*value);
  }

 private:
  const std::string& Cached(const std::string& relative) const {
    // try_emplace inserts an empty string on first use, and only then is the file read; a failed
    // read stays cached as "".
    auto [it, added] = cache_.try_emplace(relative);
    if (added) it->second = ReadFilePrefix(root_ + relative, kMaxFileBytes).value_or("");
    return it->second;
  }

  // Calls `visit` with the trimmed value of every line "key<separator>value" of the file whose
  // trimmed key is `key`, until it returns false.
  template <typename Visit>
  void ForEachValue(const std::string& relative, std::string_view key, char separator,
                    Visit visit) const {
    const std::string& text = Cached(relative);
    for (size_t pos = 0; pos < text.size();) {
      size_t end = std::min(text.find('\n', pos), text.size());
      std::string_view line(text.data() + pos, end - pos);
      pos = end + 1;
      size_t cut = line.find(separator);
      // Keys are compared trimmed but with case, unlike class names.
      if (cut == std::string_view::npos || Trim(line.substr(0, cut)) != key) continue;
      // The value is trimmed before visit. Example: "cpu MHz\t: 2400.000" gives "2400.000".
      if (!visit(Trim(line.substr(cut + 1)))) return;
    }
  }

  std::string root_;
  mutable std::map<std::string, std::string> cache_;
};

Value Number(std::optional<long long> value) {
  if (!value) return std::nullopt;
  return std::to_string(*value);
}

// A zero count is treated as missing data.
Value CountOrNull(size_t count) {
  if (count == 0) return std::nullopt;
  return std::to_string(count);
}

// "6.1.0-18-amd64" → "6.1.0": the version numbers of the kernel release.
Value KernelVersion(const MachineFiles& files) {
  Value release = files.Line("proc/sys/kernel/osrelease");
  if (!release) return std::nullopt;
  // Cuts at the first character that is neither a digit nor '.'; a release made only of digits and
  // dots is kept whole.
  size_t end = release->find_first_not_of("0123456789.");
  return release->substr(0, end);
}

// DMI's "MM/DD/YYYY" as the CIM date-time form "YYYYMMDD000000.000000+000".
Value BiosDate(const MachineFiles& files) {
  Value date = files.Dmi("bios_date");
  // A date not in MM/DD/YYYY form is returned unchanged. Example: 03/15/2021 gives
  // 20210315000000.000000+000.
  if (!date || date->size() != 10 || (*date)[2] != '/' || (*date)[5] != '/') return date;
  return date->substr(6, 4) + date->substr(0, 2) + date->substr(3, 2) + "000000.000000+000";
}

Value Upper(Value value) {
  if (value) *value = ToUpperAscii(*value);
  return value;
}

// Turns KiB into bytes for TotalPhysicalMemory. Example: 2048 KiB times 1024 gives 2097152.
std::optional<long long> Scaled(std::optional<long long> kib, long long factor) {
  if (kib) *kib *= factor;
  return kib;
}

Value ClockMHz(const MachineFiles& files) {
  Value mhz = files.Cpu("cpu MHz");
  // A missing clock gives nothing; otherwise the parsed number is returned as text.
  if (!mhz) return std::nullopt;
  return std::to_string(ParseInt64(*mhz));
}

using Getter = std::function<Value(const MachineFiles&)>;
struct PropertyDef {
  const char* name;
  Getter get;
};
struct ClassDef {
  const char* name;
  std::vector<PropertyDef> properties;
};

Getter Dmi(const char* entry) {
  return [entry](const MachineFiles& f) { return f.Dmi(entry); };
}
// The lambda holds its own copy of value, so the getter does not depend on the argument's
// lifetime.
Getter Fixed(std::string value) {
  return [value](const MachineFiles&) { return Value(value); };
}

const std::vector<ClassDef>& Classes() {
  // Built once, on first call, with thread-safe static initialisation. The property order here is
  // the order of the returned object.
  static const std::vector<ClassDef> classes = {
      {"Win32_ComputerSystem",
       {{"Manufacturer", Dmi("sys_vendor")},
        {"Model", Dmi("product_name")},
        {"SystemFamily", Dmi("product_family")},
        {"Name", [](const MachineFiles& f) { return f.Line("proc/sys/kernel/hostname"); }},
        {"TotalPhysicalMemory",
         [](const MachineFiles& f) { return Number(Scaled(f.MemoryKiB("MemTotal"), 1024)); }},
        {"NumberOfProcessors",
         [](const MachineFiles& f) {
           // Distinct physical ids count sockets. If none are listed, any processor line means one
           // socket, and no processor lines give nothing.
           size_t sockets = f.CpuKeyCount("physical id", true);
           return CountOrNull(sockets ? sockets : (f.CpuKeyCount("processor", false) ? 1 : 0));
         }},
        {"NumberOfLogicalProcessors",
         [](const MachineFiles& f) { return CountOrNull(f.CpuKeyCount("processor", false)); }},
        {"SystemType",
         [](const MachineFiles&) {
           std::string machine = KernelMachine();
           if (machine == "x86_64") return Value("x64-based PC");
           if (machine == "aarch64") return Value("ARM64-based PC");
           // Matches i386 to i686: four letters, starting with 'i' and ending in "86".
           if (machine.size() == 4 && machine[0] == 'i' && machine.substr(2) == "86")
             return Value("X86-based PC");
           // Other machine names pass through unchanged; "" from a uname failure comes back as an
           // empty value, not as nothing.
           return Value(machine);
         }}}},
      {"Win32_ComputerSystemProduct",
       {{"Vendor", Dmi("sys_vendor")},
        {"Name", Dmi("product_name")},
        {"Version", Dmi("product_version")},
        {"IdentifyingNumber", Dmi("product_serial")},
        {"SKUNumber", Dmi("product_sku")},
        {"UUID", [](const MachineFiles& f) { return Upper(f.Dmi("product_uuid")); }}}},
      {"Win32_BIOS",
       {{"Manufacturer", Dmi("bios_vendor")},
        {"Name", Dmi("bios_version")},
        {"Version", Dmi("bios_version")},
        {"SMBIOSBIOSVersion", Dmi("bios_version")},
        {"ReleaseDate", BiosDate},
        {"SerialNumber", Dmi("product_serial")}}},
      {"Win32_BaseBoard",
       {{"Manufacturer", Dmi("board_vendor")},
        {"Product", Dmi("board_name")},
        {"Version", Dmi("board_version")},
        {"SerialNumber", Dmi("board_serial")},
        {"Tag", Fixed("Base Board")}}},
      {"Win32_OperatingSystem",
       {{"Caption", [](const MachineFiles& f) { return f.OsRelease("PRETTY_NAME"); }},
        {"Manufacturer", [](const MachineFiles& f) { return f.OsRelease("NAME"); }},
        {"Version", KernelVersion},
        {"OSType", Fixed("36")},
        {"OSArchitecture",
         [](const MachineFiles&) { return Value(IsKernel64Bit() ? "64-bit" : "32-bit"); }},
        {"CSName", [](const MachineFiles& f) { return f.Line("proc/sys/kernel/hostname"); }},
        {"TotalVisibleMemorySize",
         [](const MachineFiles& f) { return Number(f.MemoryKiB("MemTotal")); }},
        {"FreePhysicalMemory",
         [](const MachineFiles& f) { return Number(f.MemoryKiB("MemAvailable")); }}}},
      {"Win32_Processor",
       {{"DeviceID", Fixed("CPU0")},
        {"Name", [](const MachineFiles& f) { return f.Cpu("model name"); }},
        {"Manufacturer", [](const MachineFiles& f) { return f.Cpu("vendor_id"); }},
        {"MaxClockSpeed", ClockMHz},
        {"CurrentClockSpeed", ClockMHz},
        {"NumberOfCores", [](const MachineFiles& f) { return f.Cpu("cpu cores"); }},
        {"NumberOfLogicalProcessors", [](const MachineFiles& f) { return f.Cpu("siblings"); }},
        {"AddressWidth",
         [](const MachineFiles&) { return Value(IsKernel64Bit() ? "64" : "32"); }}}},
  };
  return classes;
}

}  // namespace

std::optional<MachineObject> FirstMachineObject(const std::string& root,
                                                std::string_view className) {
  for (const ClassDef& def : Classes()) {
    // An unknown class name gives nothing.
    if (!EqualsNoCase(def.name, className)) continue;
    // A fresh MachineFiles for each query, so its cache lasts only while this object's getters
    // run.
    MachineFiles files(root);
    MachineObject object;
    for (const PropertyDef& property : def.properties)
      object.emplace_back(property.name, property.get(files));
    return object;
  }
  return std::nullopt;
}

}  // namespace platform
