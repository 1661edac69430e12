/*
 * Decodes the launcher schedule from values of the product key: 8-byte little-endian numbers, and
 * a UTF-16 period letter mapped to seconds.
 */
#include "platform/launcher_schedule.h"

#include "platform/product.h"

namespace platform {

std::optional<int64_t> PeriodOf(char16_t letter) {
  switch (letter) {
    case u'1': return 60;
    case u'5': return 300;
    case u'H': return 3600;
    case u'D': return 86400;
    case u'W': return 604800;
    // 'M' is taken as 30 days.
    case u'M': return 2592000;
    default: return std::nullopt;
  }
}

std::optional<int64_t> ReadScheduleNumber(const RegistryHive& hive, const char* name) {
  const RegistryValue* value = hive.FindValue(kProductKey, name);
  if (!value || value->data.size() != 8) return std::nullopt;
  uint64_t number = 0;
  // Byte i supplies bits 8i to 8i+7, so the value is little-endian whatever the host order.
  for (size_t i = 0; i < 8; ++i) number |= static_cast<uint64_t>(value->data[i]) << (8 * i);
  return static_cast<int64_t>(number);
}

std::optional<LauncherSchedule> ReadLauncherSchedule(const RegistryHive& hive) {
  auto lastRun = ReadScheduleNumber(hive, "LastRun");
  const RegistryValue* type = hive.FindValue(kProductKey, "ScheduleType");
  // ScheduleType must be 2 to 4 bytes, and only its first UTF-16LE unit is read, so "D" is
  // accepted with or without a terminator.
  if (!lastRun || !type || type->data.size() < 2 || type->data.size() > 4) return std::nullopt;
  // Example: the bytes 'D' and 0 give u'D', which PeriodOf maps to 86400 seconds.
  char16_t letter = static_cast<char16_t>(type->data[0] | type->data[1] << 8);
  auto period = PeriodOf(letter);
  if (!period) return std::nullopt;
  return LauncherSchedule{*lastRun, *period, letter};
}

}  // namespace platform
