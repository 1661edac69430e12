#pragma once
// A tray that shows nothing, timers that never fire and an activity source that cannot tell,
// for tests of the message window that do not look at the tray.
#include "app/tray_logic.h"

namespace testing_support {

struct SilentTray : app::TrayIcon, app::TrayTimers, app::UserActivity {
  void Add(const std::string&) override {}
  void Update(const std::string&, const std::optional<app::Balloon>&) override {}
  void Remove() override {}
  void PlaySound() override {}
  void StartIdleWait(int) override {}
  void StopIdleWait() override {}
  bool IdleWaitRunning() const override { return false; }
  void StartRemind(int) override {}
  void StopRemind() override {}
  std::optional<int64_t> IdleMilliseconds() const override { return std::nullopt; }
};

}  // namespace testing_support
