#pragma once
// Announcing unread messages: the tray icon and its tooltip, a balloon (desktop notification)
// once the user is back at the computer, the automatic opening of the window, the sound and the
// reminders. Toolkit-free: the window implements TrayIcon, TrayTimers and UserActivity; tests
// drive it with fakes. User-interface thread only.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "engine/murmex_doc.h"

namespace app {

struct Balloon {
  std::string title;  // at most 63 characters
  std::string text;   // at most 255 characters
};

class TrayIcon {
 public:
  virtual ~TrayIcon() = default;
  virtual void Add(const std::string& tooltip) = 0;
  virtual void Update(const std::string& tooltip, const std::optional<Balloon>& balloon) = 0;
  virtual void Remove() = 0;
  virtual void PlaySound() = 0;
};

class TrayTimers {
 public:
  virtual ~TrayTimers() = default;
  virtual void StartIdleWait(int milliseconds) = 0;
  virtual void StopIdleWait() = 0;
  virtual bool IdleWaitRunning() const = 0;
  virtual void StartRemind(int milliseconds) = 0;
  virtual void StopRemind() = 0;
};

class UserActivity {
 public:
  virtual ~UserActivity() = default;
  // Milliseconds since the last keyboard or mouse input; nothing when the desktop cannot tell.
  virtual std::optional<int64_t> IdleMilliseconds() const = 0;
};

// Text limits of the tray's fields, in characters, terminator excluded.
inline constexpr size_t kTooltipCharacters = 127;
inline constexpr size_t kBalloonTextCharacters = 255;
inline constexpr size_t kBalloonTitleCharacters = 63;


class TrayAnnouncer {
 public:
  static constexpr int kIdleWaitMs = 4000;
  static constexpr int kRemindMs = 30000;

  // `openWindow` opens the message window on the current message; `closeProgram` ends an
  // unattended run.
  TrayAnnouncer(engine::CMurmexDoc& doc, TrayIcon& icon, TrayTimers& timers,
                const UserActivity& activity, std::function<int64_t()> now,
                std::function<void()> openWindow, std::function<void()> closeProgram);

  // Present: the last input was between 10 and 60 seconds ago (both inclusive). Where the
  // desktop cannot tell, the user counts as present.
  bool IsUserPresent() const;

  // While `busy` is true (a server operation owns the working set) the timers' ticks do nothing;
  // they come again.
  void SetBusy(std::function<bool()> busy) { busy_ = std::move(busy); }

  // Told, with each balloon, the id of the message it announces (see AnnouncedId), so that a
  // click on it after the client ended can still open that message.
  void SetAnnounced(std::function<void(const std::string& id)> announced) { announced_ = std::move(announced); }
  // The current message when it is unread, else the first unread one listed; "" when none is.
  std::string AnnouncedId() const;

  void AddTrayIcon();
  void RemoveTrayIcon();
  void UpdateTray(bool balloon);
  // The unread messages changed: the icon, while it shows, follows them (and goes with the last).
  void OnUnreadChanged();
  void AnnounceNewMessages();
  void OnIdleWaitTimer();
  void OnRemindTimer();
  // A double click on the icon or a click on the balloon.
  void OnActivated();


 private:
  void RestartReminders();
  std::string Tooltip() const;
  Balloon MakeBalloon() const;
  // Expires what ended, selects the initial message; true when it is unread.
  bool SelectUnread();

  engine::CMurmexDoc& doc_;
  TrayIcon& icon_;
  TrayTimers& timers_;
  const UserActivity& activity_;
  std::function<int64_t()> now_;
  std::function<void()> openWindow_, closeProgram_;
  std::function<bool()> busy_ = [] { return false; };
  std::function<void(const std::string&)> announced_;
  bool present_ = false;
  int64_t lastReminder_ = 0;
};

}  // namespace app
