#pragma once
// The tray on this desktop: a StatusNotifierItem where the panel shows them (registered again
// with every panel that starts later), else an icon in the system tray where there is one
// (wxTaskBarIcon); the balloon as a desktop notification through libnotify with the
// application's icon and desktop entry (clicking it opens the message), the theme's sound, the
// two timers, and the user's idle time from the X screen-saver extension.
#include <wx/taskbar.h>
#include <wx/timer.h>

#include <memory>

#include "app/status_notifier_item.h"
#include "app/tray_logic.h"

typedef struct _NotifyNotification NotifyNotification;

namespace app {

class WxTray : public wxEvtHandler, public TrayIcon, public TrayTimers, public UserActivity {
 public:
  WxTray();
  ~WxTray() override;

  // The announcer the timers and clicks report to.
  void Attach(TrayAnnouncer* announcer) { announcer_ = announcer; }

  void Add(const std::string& tooltip) override;
  void Update(const std::string& tooltip, const std::optional<Balloon>& balloon) override;
  void Remove() override;
  void PlaySound() override;
  void StartIdleWait(int milliseconds) override { idleWait_.Start(milliseconds); }
  void StopIdleWait() override { idleWait_.Stop(); }
  bool IdleWaitRunning() const override { return idleWait_.IsRunning(); }
  void StartRemind(int milliseconds) override { remind_.Start(milliseconds); }
  void StopRemind() override { remind_.Stop(); }
  std::optional<int64_t> IdleMilliseconds() const override;

 private:
  void Notify(const Balloon& balloon);
  void DropNotification();
  // The system tray's icon, where there is a system tray and none shows yet.
  void ShowSystemTrayIcon();

  TrayAnnouncer* announcer_ = nullptr;
  std::string tooltip_;
  std::unique_ptr<StatusNotifierItem> item_;  // where the panel shows items
  std::unique_ptr<wxTaskBarIcon> icon_;      // else the system tray, where there is one
  NotifyNotification* notification_ = nullptr;  // the last one shown, kept for its click
  wxTimer idleWait_, remind_;
};

}  // namespace app
