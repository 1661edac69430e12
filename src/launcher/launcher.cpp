/*
 * Reads the client's path from the product key, arms a due time from the user's hive, and on each
 * timer tick starts the client with "/auto" once that time (or an earlier ForceLaunch) has passed
 * and the network is up. Start must succeed before Tick does anything, since Tick returns nothing
 * while unarmed. After a start it writes LastRun, deletes ForceLaunch and re-arms from the hive.
 * Too many failed starts in a row, or a failed hive write, return exit code 1. Clock, network and
 * process start come through the injected environment.
 */
#include "launcher/launcher.h"

#include "platform/date_time.h"
#include "platform/launcher_schedule.h"
#include "platform/network.h"
#include "platform/process.h"
#include "platform/product.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "platform/trace.h"

namespace launcher {
namespace {

using platform::RegistryRoot;

// Start rejects InstallPath values larger than this many raw bytes before turning them into text.
constexpr size_t kMaxPathBytes = 522;  // 260 characters and the terminator, in UTF-16
constexpr size_t kMaxCommandLine = 280;

bool StartClient(const std::string& path) {
  // A command line that does not fit never reaches StartProgram; Tick counts it as a failed start
  // like any other.
  return ClientCommandLineFits(path) && platform::StartProgram({path, "/auto"});
}

}  // namespace

bool ClientCommandLineFits(const std::string& path) {
  // The 8 covers two quotes, a space and "/auto" (2 + 1 + 5); a 272-character path gives 280 and
  // fits, a 273-character one does not.
  return platform::CharacterCount(path) + 8 <= kMaxCommandLine;
}

LauncherEnvironment SystemEnvironment() {
  return {platform::Now, platform::IsNetworkUp,
          StartClient};
}

Launcher::Launcher(LauncherEnvironment environment) : environment_(std::move(environment)) {}

bool Launcher::Start() {
  auto path = platform::QueryProductValue("InstallPath");
  // A missing, oversized or unconvertible value yields no text, and an empty path also ends Start
  // with false.
  auto text = path && path->data.size() <= kMaxPathBytes ? platform::AsString(*path) : std::nullopt;
  if (!text || text->empty()) return false;
  clientPath_ = *text;
  return Arm();
}

bool Launcher::Arm() {
  armed_ = false;
  // The schedule is read fresh from the user's hive each time; without one armed_ stays false and
  // Tick does nothing.
  auto schedule = platform::ReadLauncherSchedule(platform::LoadHive(RegistryRoot::CurrentUser));
  if (!schedule) return false;
  nextDue_ = schedule->NextRun(std::nullopt);
  armed_ = true;
  return true;
}

std::optional<int> Launcher::Tick() {
  if (!armed_) return std::nullopt;
  int64_t now = environment_.now();
  int64_t due = nextDue_;
  auto force = platform::ReadScheduleNumber(platform::LoadHive(RegistryRoot::CurrentUser), "ForceLaunch");
  // ForceLaunch only wins when it is earlier: with due 1000, a ForceLaunch of 900 makes it due at
  // 900, while 1100 is ignored.
  if (force && *force < due) due = *force;
  if (now < due || !environment_.online()) return std::nullopt;

  if (!environment_.startClient(clientPath_)) {
    platform::Trace("cannot start " + clientPath_ + " /auto");
    // failedStarts_ counts consecutive failures; with the pre-increment, the 61st failure in a row
    // (61 > 60) ends the launcher.
    if (++failedStarts_ > kMaxFailedStarts) return 1;
    return std::nullopt;
  }
  platform::Log(platform::LogLevel::kInfo, "started " + clientPath_ + " /auto");
  failedStarts_ = 0;
  // Disarmed before the write, so a failed write leaves no timer running.
  armed_ = false;
  bool written = platform::UpdateHive(RegistryRoot::CurrentUser, [&](platform::RegistryHive& h) {
    // Without the product key in the user's hive the callback sets nothing and returns false.
    if (!h.HasKey(platform::kProductKey)) return false;
    h.SetValue(platform::kProductKey, "LastRun", platform::RegistryValue::Qword(static_cast<uint64_t>(now)));
    h.DeleteValue(platform::kProductKey, "ForceLaunch");
    return true;
  });
  if (!written) {
    platform::Trace("LastRun could not be written to the user's hive; the launcher ends");
    return 1;
  }
  // Re-arming reads the schedule again, so the next due time is computed after LastRun was
  // written.
  Arm();  // when this fails the launcher stays, without a timer, until it is closed
  return std::nullopt;
}

}  // namespace launcher
