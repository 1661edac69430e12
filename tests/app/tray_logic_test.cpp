/*
 * Drives TrayAnnouncer against a real document and store, through fakes that record what it does
 * to the icon, its timers and the user's idle time. The fixture builds the document over a
 * temporary store and the tray over that document, giving both a clock that reads now_, so
 * advancing now_ moves time for both. Each test fills the store with unread messages, reloads the
 * document, then calls the tray's entry points and checks the recorded balloons, tooltip, sounds,
 * timers and the open and close callbacks.
 */
#include "app/tray_logic.h"

#include <gtest/gtest.h>

#include "platform/text.h"
#include "store/catalogue.h"
#include "store/message_store.h"
#include "support/stored_messages.h"
#include "support/temp_home.h"

namespace app {
namespace {

// Keeps the last tooltip and every balloon passed to Update; an Update without a balloon changes
// only the tooltip.
struct FakeIcon : TrayIcon {
  bool shown = false;
  std::string tooltip;
  std::vector<Balloon> balloons;
  int sounds = 0;
  void Add(const std::string& t) override { shown = true, tooltip = t; }
  void Update(const std::string& t, const std::optional<Balloon>& b) override {
    tooltip = t;
    if (b) balloons.push_back(*b);
  }
  void Remove() override { shown = false; }
  void PlaySound() override { ++sounds; }
};

// Keeps only whether each timer runs; intervals are ignored, so tests check whether a timer is
// running, not its length.
struct FakeTimers : TrayTimers {
  bool idle = false, remind = false;
  void StartIdleWait(int) override { idle = true; }
  void StopIdleWait() override { idle = false; }
  bool IdleWaitRunning() const override { return idle; }
  void StartRemind(int) override { remind = true; }
  void StopRemind() override { remind = false; }
};

struct FakeActivity : UserActivity {
  // 20000 ms lies within the 10 to 60 s presence range tested below, so the user counts as present
  // unless a test changes it.
  std::optional<int64_t> idle = 20000;
  std::optional<int64_t> IdleMilliseconds() const override { return idle; }
};

class TrayTest : public ::testing::Test {
 protected:
  // db_ opens under home_'s path, which works only because home_ is declared before db_ and is
  // therefore built first.
  TrayTest() : db_(home_.Path() + "/murmex.dat", false) {
    environment_.database = &db_;
    environment_.settings = &settings_;
    environment_.startup = &startup_;
    environment_.now = [this] { return now_; };
    settings_.Set("UserOptIn", "1");  // every stored message is loaded, not the welcome alone
    // The document is built after environment_ is filled in; the tray is built after the document
    // and takes it by reference.
    doc_ = std::make_unique<engine::CMurmexDoc>(environment_);
    tray_ = std::make_unique<TrayAnnouncer>(
        *doc_, icon_, timers_, activity_, [this] { return now_; }, [this] { ++opened_; },
        [this] { ++closed_; });
  }
  // Unread messages: id, channel code, title.
  void Unread(std::vector<std::tuple<std::string, std::string, std::string>> items) {
    std::vector<store::Message> messages;
    for (auto& [id, mfgr, title] : items) {
      store::Message m;
      m.id = id;
      m.unread = true;
      m.params = {{"mfgr", mfgr}, {"topic", "t"}, {"url", "u"}, {"title", title}};
      messages.push_back(m);
    }
    ASSERT_TRUE(testing_support::ReplaceStoredMessages(db_, messages));
    doc_->ReloadMessages();
    doc_->RebuildDisplayList();
  }
  void Channel(const std::string& code, const std::string& title) {
    store::Channel c(code);
    c.params["channel_title"] = title;
    ASSERT_TRUE(store::SaveChannel(db_, c));
    doc_->LoadChannels();
  }
  // Forgets the channels and messages of an earlier case.
  void Clear() {
    // Ensures the channel tables exist so the DELETE statements also succeed on a store without
    // them.
    ASSERT_TRUE(store::EnsureChannelTables(db_));
    for (const char* table : {"ChannelParam", "Channel"})
      ASSERT_TRUE(db_.Write(std::string("DELETE FROM ") + table));
    ASSERT_TRUE(testing_support::ReplaceStoredMessages(db_, {}));
    doc_->LoadChannels();
    doc_->ReloadMessages();
  }

  testing_support::TempHome home_;
  store::Database db_;
  store::Settings settings_;
  engine::StartupState startup_;
  engine::DocumentEnvironment environment_;
  std::unique_ptr<engine::CMurmexDoc> doc_;
  FakeIcon icon_;
  FakeTimers timers_;
  FakeActivity activity_;
  // Counted in seconds: interval "1" reminds after 3600 of them.
  int64_t now_ = 1'700'000'000;
  int opened_ = 0, closed_ = 0;
  std::unique_ptr<TrayAnnouncer> tray_;
};

TEST_F(TrayTest, PresenceMeansTheLastInputWasTenToSixtySecondsAgo) {
  struct {
    std::optional<int64_t> idle;
    bool present;
  } cases[] = {{9999, false}, {10000, true}, {60000, true}, {60001, false}, {0, false},
               {std::nullopt, true}};
  for (const auto& c : cases) {
    activity_.idle = c.idle;
    EXPECT_EQ(tray_->IsUserPresent(), c.present) << (c.idle ? *c.idle : -1);
  }
}

// From the table: two messages name the channel in the text when both use VESK, even though the
// channel was saved as "vesk"; codes "X" and "x" give the count alone. A single message gives its
// own title, cut from 300 to 255 characters. The tooltip always gives the count.
TEST_F(TrayTest, BalloonTextsFollowTheUnreadMessages) {
  struct {
    std::vector<std::tuple<std::string, std::string, std::string>> messages;
    std::vector<std::pair<std::string, std::string>> channels;
    std::string title, text, tooltip;
  } cases[] = {
      {{{"a", "X", "Hello"}, {"b", "x", "World"}}, {{"X", "Ex"}}, "New VUMO messages available.",
       "You have 2 unread messages available.", "You have 2 unread messages available."},
      {{{"a", "VESK", "A"}, {"b", "VESK", "B"}}, {{"vesk", "Vesk Computer Corp."}},
       "New VUMO messages available.", "You have 2 unread messages available from Vesk Computer Corp..",
       "You have 2 unread messages available."},
      {{{"a", "VESK", "Driver update"}}, {{"VESK", "Vesk"}}, "New VUMO message available.",
       "You have one unread message available.", "You have one unread message available."},
      {{{"a", "NONE", "Driver update"}}, {}, "New VUMO message available.", "Driver update",
       "You have one unread message available."},
      {{{"a", "NONE", std::string(300, 'z')}}, {}, "New VUMO message available.",
       std::string(255, 'z'), "You have one unread message available."},
  };
  for (const auto& c : cases) {
    Clear();
    icon_.balloons.clear();
    for (auto& [code, title] : c.channels) Channel(code, title);
    Unread(c.messages);
    // Selects the first message so the balloon has a shown message to work from.
    doc_->SelectMessage(std::get<0>(c.messages.front()));
    tray_->UpdateTray(true);
    ASSERT_EQ(icon_.balloons.size(), 1u);
    EXPECT_EQ(icon_.balloons[0].title, c.title);
    EXPECT_EQ(icon_.balloons[0].text, c.text);
    EXPECT_EQ(icon_.tooltip, c.tooltip);
  }
  // A very long channel title is shortened so the sentence fits, on a character boundary.
  Clear();
  icon_.balloons.clear();
  std::string longTitle;
  for (int i = 0; i < 200; ++i) longTitle += "é";
  Channel("VESK", longTitle);
  Unread({{"a", "VESK", "A"}, {"b", "VESK", "B"}});
  tray_->UpdateTray(true);
  const std::string& text = icon_.balloons.at(0).text;
  size_t characters = 0;
  for (size_t pos = 0; pos < text.size(); ++characters) platform::NextCodePoint(text, pos);
  EXPECT_LE(characters, kBalloonTextCharacters);
  EXPECT_TRUE(text.ends_with("....")) << text;  // "..." then the sentence's full stop
}

TEST_F(TrayTest, AnnouncingWaitsForTheUserThenShowsTheBalloonOrTheWindow) {
  // Present after one idle tick: the timer stops, the icon shows one balloon and plays one sound
  // because PlayNewMessageSound is "1", and the window stays closed.
  settings_.Set("PlayNewMessageSound", "1");
  settings_.Set("AutoOpenWindow", "0");
  Unread({{"a", "VESK", "A"}, {"b", "VESK", "B"}});
  activity_.idle = 120000;  // away
  tray_->AnnounceNewMessages();
  EXPECT_TRUE(timers_.idle);
  EXPECT_FALSE(icon_.shown);
  tray_->OnIdleWaitTimer();  // still away
  EXPECT_TRUE(timers_.idle);
  activity_.idle = 15000;
  tray_->OnIdleWaitTimer();
  EXPECT_FALSE(timers_.idle);
  EXPECT_TRUE(icon_.shown);
  EXPECT_EQ(icon_.balloons.size(), 1u);
  EXPECT_EQ(icon_.sounds, 1);
  EXPECT_EQ(opened_, 0);
  EXPECT_TRUE(timers_.remind);  // interval 2 by default

  settings_.Set("AutoOpenWindow", "1");
  icon_.balloons.clear();
  tray_->AnnounceNewMessages();
  EXPECT_EQ(opened_, 1);
  EXPECT_TRUE(icon_.balloons.empty());  // the icon and tooltip only
}

// The message a click on the balloon opens after the client ended: the one shown when it is
// unread, else the first unread one listed; an update without a balloon announces nothing.
TEST_F(TrayTest, EachBalloonTellsWhichMessageItAnnounces) {
  std::vector<std::string> announced;
  tray_->SetAnnounced([&](const std::string& id) { announced.push_back(id); });
  settings_.Set("AutoOpenWindow", "0");
  Unread({{"a", "VESK", "A"}, {"b", "VESK", "B"}, {"c", "VESK", "C"}});
  // "a" is read, so the announcement selects "b"; UpdateTray(false) shows no balloon and reports
  // nothing.
  doc_->MarkRead("a");
  tray_->AnnounceNewMessages();  // selects the first unread message, "b"
  EXPECT_EQ(announced, (std::vector<std::string>{"b"}));

  doc_->SelectMessage("a");  // the user went back to "a", which is read
  tray_->UpdateTray(false);
  EXPECT_EQ(announced.size(), 1u);
  tray_->UpdateTray(true);  // a reminder
  doc_->SelectMessage("c");
  tray_->UpdateTray(true);
  // The reminder while read "a" is shown reports the first unread message, "b"; with unread "c"
  // selected, it reports "c".
  EXPECT_EQ(announced, (std::vector<std::string>{"b", "b", "c"}));

  settings_.Set("AutoOpenWindow", "1");  // the window opens instead of a balloon
  tray_->AnnounceNewMessages();
  EXPECT_EQ(announced.size(), 3u);
}

TEST_F(TrayTest, NothingUnreadLeftEndsTheRunAndRemovesTheIcon) {
  Unread({{"a", "VESK", "A"}, {"b", "VESK", "B"}});
  doc_->MarkRead("a");
  // The saved message is already read, so the run ends through the close callback and the icon is
  // removed.
  settings_.Set("SavedMessageId", "a");  // the message to open on was read meanwhile
  tray_->AnnounceNewMessages();
  EXPECT_EQ(closed_, 1);
  EXPECT_FALSE(icon_.shown);

  tray_->OnUnreadChanged();  // no icon: a change of the count does not put one up
  EXPECT_FALSE(icon_.shown);
  // UpdateTray, unlike OnUnreadChanged, puts the icon back; its tooltip counts only "b".
  tray_->UpdateTray(false);
  EXPECT_TRUE(icon_.shown);
  EXPECT_EQ(icon_.tooltip, "You have one unread message available.");
  doc_->MarkUnread("a");
  tray_->OnUnreadChanged();  // the icon follows the document's count
  EXPECT_EQ(icon_.tooltip, "You have 2 unread messages available.");
  doc_->MarkRead("a");
  doc_->MarkRead("b");
  tray_->OnUnreadChanged();  // the last unread message was read
  EXPECT_FALSE(icon_.shown);
  EXPECT_FALSE(timers_.remind);
}

TEST_F(TrayTest, RemindersComeAfterTheIntervalWhileTheUserIsPresent) {
  settings_.Set("MessageRemindInterval", "1");
  Unread({{"a", "VESK", "A"}, {"b", "VESK", "B"}});
  tray_->UpdateTray(false);
  EXPECT_TRUE(timers_.remind);
  now_ += 3600;
  tray_->OnRemindTimer();
  // After exactly 3600 s nothing shows; a reminder needs strictly more than the period.
  EXPECT_TRUE(icon_.balloons.empty());  // equal to the period: the next tick
  now_ += 7200;
  activity_.idle = 7200000;  // away for two hours
  tray_->OnRemindTimer();
  EXPECT_TRUE(icon_.balloons.empty());
  activity_.idle = 30000;
  // Time does not move on here: the reminder that was held while the user was away shows as soon
  // as the user is present.
  tray_->OnRemindTimer();
  EXPECT_EQ(icon_.balloons.size(), 1u);
  settings_.Set("MessageRemindInterval", "0");
  tray_->OnRemindTimer();
  EXPECT_FALSE(timers_.remind);
}

TEST_F(TrayTest, EachIntervalRemindsJustAfterItsPeriod) {
  const struct {
    const char* interval;
    int64_t period;  // 0: no reminders
  } cases[] = {{"1", 3600}, {"2", 21600}, {"3", 86400}, {"4", 604800}, {"5", 0}, {"7", 0}, {"", 0}};
  Unread({{"a", "VESK", "A"}, {"b", "VESK", "B"}});
  for (const auto& c : cases) {
    settings_.Set("MessageRemindInterval", c.interval);
    icon_.balloons.clear();
    tray_->UpdateTray(false);
    EXPECT_EQ(timers_.remind, c.period != 0) << c.interval;
    if (c.period == 0) continue;
    // now_ is not reset between cases; each case's times count from the UpdateTray call just
    // before.
    now_ += c.period;
    tray_->OnRemindTimer();
    EXPECT_TRUE(icon_.balloons.empty()) << c.interval;
    now_ += 1;
    tray_->OnRemindTimer();
    EXPECT_EQ(icon_.balloons.size(), 1u) << c.interval;
  }
}

}  // namespace
}  // namespace app
