#include "app/tray_logic.h"

#include "platform/res_string.h"
#include "platform/text.h"
#include "store/catalogue.h"
#include "store/message.h"

namespace app {

using platform::FirstCharacters;
using platform::ResString;
using platform::Text;

namespace {

// Seconds between reminders for "MessageRemindInterval"; nothing when reminders are off.
std::optional<int64_t> ReminderPeriod(const store::Settings& settings) {
  switch (platform::ParseInt32(settings.Get(store::Setting::kMessageRemindInterval))) {
    case 1: return 3600;
    case 2: return 21600;
    case 3: return 86400;
    case 4: return 604800;
    default: return std::nullopt;
  }
}

std::string ChannelTitle(const store::ChannelList& channels, const std::string& code) {
  auto channel = store::FindChannel(channels, code);
  return channel == channels.end() ? std::string() : store::Param(channel->params, "channel_title");
}

}  // namespace

TrayAnnouncer::TrayAnnouncer(engine::CMurmexDoc& doc, TrayIcon& icon, TrayTimers& timers,
                             const UserActivity& activity, std::function<int64_t()> now,
                             std::function<void()> openWindow, std::function<void()> closeProgram)
    : doc_(doc), icon_(icon), timers_(timers), activity_(activity), now_(std::move(now)),
      openWindow_(std::move(openWindow)), closeProgram_(std::move(closeProgram)) {}

bool TrayAnnouncer::IsUserPresent() const {
  std::optional<int64_t> idle = activity_.IdleMilliseconds();
  if (!idle) return true;
  int64_t since = *idle < 0 ? -*idle : *idle;
  return since >= 10000 && since <= 60000;
}

std::string TrayAnnouncer::Tooltip() const {
  int unread = doc_.UnreadCount();
  return FirstCharacters(unread == 1 ? ResString<Text::kOneUnread>() : ResString<Text::kUnreadCount>(unread), kTooltipCharacters);
}

void TrayAnnouncer::AddTrayIcon() {
  if (doc_.UnreadCount() < 1) return;
  icon_.Add(Tooltip());
  present_ = true;
}

void TrayAnnouncer::RemoveTrayIcon() {
  if (!present_) return;
  icon_.Remove();
  present_ = false;
}

Balloon TrayAnnouncer::MakeBalloon() const {
  int unread = doc_.UnreadCount();
  if (unread == 1) {
    std::string text;
    const store::Message& current = doc_.CurrentMessage();
    if (current.unread) {
      std::string title = current.Param("title");
      if (ChannelTitle(doc_.Channels(), current.Param("mfgr")).empty() && !title.empty())
        text = FirstCharacters(title, kBalloonTextCharacters);
    }
    return {ResString<Text::kNewMessageTitle>(), text.empty() ? ResString<Text::kOneUnread>() : text};
  }
  // The one channel all unread messages come from (codes compared exactly), if there is one.
  std::string code;
  for (const store::Message& message : doc_.Messages().messages) {
    if (!message.unread) continue;
    if (message.Param("mfgr") == code) continue;
    if (!code.empty()) {
      code.clear();
      break;
    }
    code = message.Param("mfgr");
  }
  std::string channel = code.empty() ? "" : ChannelTitle(doc_.Channels(), code);
  std::string text = channel.empty() ? ResString<Text::kUnreadCount>(unread) : ResString<Text::kUnreadCountFrom>(unread, channel);
  if (text.size() > kBalloonTextCharacters && !channel.empty()) {
    // A long channel title is shortened so the whole sentence fits.
    std::string shell = ResString<Text::kUnreadCountFrom>(unread, std::string());
    size_t room = kBalloonTextCharacters > shell.size() + 3 ? kBalloonTextCharacters - shell.size() - 3 : 0;
    text = ResString<Text::kUnreadCountFrom>(unread, FirstCharacters(channel, room) + "...");
  }
  return {ResString<Text::kNewMessagesTitle>(), FirstCharacters(text, kBalloonTextCharacters)};
}

void TrayAnnouncer::UpdateTray(bool balloon) {
  if (doc_.UnreadCount() < 1) {
    timers_.StopRemind();
    RemoveTrayIcon();
    return;
  }
  if (!present_) AddTrayIcon();
  if (!present_) return;
  std::optional<Balloon> shown;
  if (balloon) {
    Balloon b = MakeBalloon();
    shown = Balloon{FirstCharacters(b.title, kBalloonTitleCharacters), b.text};
    if (announced_) announced_(AnnouncedId());
  }
  icon_.Update(Tooltip(), shown);
  RestartReminders();
}

std::string TrayAnnouncer::AnnouncedId() const {
  if (const store::Message& current = doc_.CurrentMessage(); current.unread) return current.id;
  return doc_.FirstUnreadListed();
}

void TrayAnnouncer::RestartReminders() {
  timers_.StopRemind();
  if (!ReminderPeriod(doc_.Settings())) return;
  lastReminder_ = now_();
  timers_.StartRemind(kRemindMs);
}

bool TrayAnnouncer::SelectUnread() {
  doc_.ExpireMessages();
  doc_.SelectInitialMessage();
  return doc_.CurrentMessage().unread;
}

void TrayAnnouncer::AnnounceNewMessages() {
  if (timers_.IdleWaitRunning() || doc_.UnreadCount() < 1) return;
  if (!IsUserPresent()) return timers_.StartIdleWait(kIdleWaitMs);
  if (!SelectUnread()) return closeProgram_();
  bool autoOpen = doc_.Settings().IsOn(store::Setting::kAutoOpenWindow);
  UpdateTray(!autoOpen);
  if (autoOpen) openWindow_();
  if (doc_.Settings().IsOn(store::Setting::kPlayNewMessageSound)) icon_.PlaySound();
}

void TrayAnnouncer::OnUnreadChanged() {
  if (present_) UpdateTray(false);
}

void TrayAnnouncer::OnIdleWaitTimer() {
  if (busy_() || !IsUserPresent()) return;
  if (!SelectUnread()) return closeProgram_();
  timers_.StopIdleWait();
  AnnounceNewMessages();
}

void TrayAnnouncer::OnRemindTimer() {
  if (busy_()) return;
  std::optional<int64_t> period = ReminderPeriod(doc_.Settings());
  if (!period) return timers_.StopRemind();
  if (now_() - lastReminder_ > *period && IsUserPresent()) UpdateTray(true);
}

void TrayAnnouncer::OnActivated() { openWindow_(); }

}  // namespace app
