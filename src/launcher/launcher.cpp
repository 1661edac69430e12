#include "launcher/launcher.h"

#include "platform/date_time.h"
#include "platform/network.h"
#include "platform/process.h"
#include "platform/product.h"
#include "platform/registry.h"
#include "platform/text.h"

namespace launcher {
namespace {

using platform::RegistryRoot;

constexpr size_t kMaxPathBytes = 522;  // 260 characters and the terminator, in UTF-16
constexpr size_t kMaxCommandLine = 280;

// A value of the HKCU product key that is exactly `bytes` long, as a little-endian number.
std::optional<int64_t> ReadNumber(const platform::RegistryHive& hive, const char* name) {
  const platform::RegistryValue* value = hive.FindValue(platform::kProductKey, name);
  if (!value || value->data.size() != 8) return std::nullopt;
  uint64_t number = 0;
  for (size_t i = 0; i < 8; ++i) number |= static_cast<uint64_t>(value->data[i]) << (8 * i);
  return static_cast<int64_t>(number);
}

bool StartClient(const std::string& path) {
  return ClientCommandLineFits(path) && platform::StartProgram({path, "/auto"});
}

}  // namespace

bool ClientCommandLineFits(const std::string& path) {
  return platform::CharacterCount(path) + 8 <= kMaxCommandLine;
}

LauncherEnvironment SystemEnvironment() {
  return {platform::Now, platform::IsNetworkUp,
          StartClient};
}

std::optional<int64_t> PeriodOf(char16_t letter) {
  switch (letter) {
    case u'1': return 60;
    case u'5': return 300;
    case u'H': return 3600;
    case u'D': return 86400;
    case u'W': return 604800;
    case u'M': return 2592000;
    default: return std::nullopt;
  }
}

Launcher::Launcher(LauncherEnvironment environment) : environment_(std::move(environment)) {}

bool Launcher::Start() {
  auto path = platform::QueryProductValue("InstallPath");
  auto text = path && path->data.size() <= kMaxPathBytes ? platform::AsString(*path) : std::nullopt;
  if (!text || text->empty()) return false;
  clientPath_ = *text;
  return Arm();
}

bool Launcher::Arm() {
  armed_ = false;
  platform::RegistryHive hive = platform::LoadHive(RegistryRoot::CurrentUser);
  auto lastRun = ReadNumber(hive, "LastRun");
  const platform::RegistryValue* type = hive.FindValue(platform::kProductKey, "ScheduleType");
  if (!lastRun || !type || type->data.size() < 2 || type->data.size() > 4) return false;
  auto period = PeriodOf(static_cast<char16_t>(type->data[0] | type->data[1] << 8));
  if (!period) return false;
  nextDue_ = *lastRun + *period;
  armed_ = true;
  return true;
}

std::optional<int> Launcher::Tick() {
  if (!armed_) return std::nullopt;
  int64_t now = environment_.now();
  int64_t due = nextDue_;
  auto force = ReadNumber(platform::LoadHive(RegistryRoot::CurrentUser), "ForceLaunch");
  if (force && *force < due) due = *force;
  if (now < due || !environment_.online()) return std::nullopt;

  if (!environment_.startClient(clientPath_)) {
    if (++failedStarts_ > kMaxFailedStarts) return 1;
    return std::nullopt;
  }
  failedStarts_ = 0;
  armed_ = false;
  bool written = platform::UpdateHive(RegistryRoot::CurrentUser, [&](platform::RegistryHive& h) {
    if (!h.HasKey(platform::kProductKey)) return false;
    h.SetValue(platform::kProductKey, "LastRun", platform::RegistryValue::Qword(static_cast<uint64_t>(now)));
    h.DeleteValue(platform::kProductKey, "ForceLaunch");
    return true;
  });
  if (!written) return 1;
  Arm();  // when this fails the launcher stays, without a timer, until it is closed
  return std::nullopt;
}

}  // namespace launcher
