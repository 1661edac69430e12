#include <gtest/gtest.h>

#include <functional>

#include "engine_fixture.h"
#include "support/stored_messages.h"

namespace engine {
namespace {

class NavigationTest : public EngineTest, public DocumentObserver {
 protected:
  void OnDocumentUpdate(int hint) override { hints_.push_back(hint); }

  // Messages in list order: id, url ("" for none), unread; stored in place of the earlier ones
  // and loaded. `changed` may change them before they are stored.
  void Load(std::vector<std::tuple<std::string, std::string, bool>> items,
            const std::function<void(std::vector<store::Message>&)>& changed = {}) {
    Doc().AddObserver(this);
    std::vector<store::Message> messages;
    for (auto& [id, url, unread] : items) {
      store::Message m;
      m.id = id;
      m.unread = unread;
      m.params = {{"mfgr", "VESK"}, {"topic", "t"}};
      if (!url.empty()) m.params["url"] = url;
      messages.push_back(m);
    }
    if (changed) changed(messages);
    ASSERT_TRUE(testing_support::ReplaceStoredMessages(db_, messages));
    Doc().ReloadMessages();
    Doc().RebuildDisplayList();
  }
  std::string Current() { return Doc().CurrentMessage().id; }

  std::vector<int> hints_;
};

TEST_F(NavigationTest, StepsWrapAroundTheShowableMessages) {
  Load({{"a", "u", false}, {"hidden", "", true}, {"b", "u", false}, {"c", "u", false}});
  EXPECT_EQ(Doc().DisplayList(), (std::vector<std::string>{"a", "b", "c"}));
  struct {
    int delta;
    const char* expected;
  } steps[] = {{+1, "a"}, {+1, "b"}, {+1, "c"}, {+1, "a"}, {-1, "c"}, {-1, "b"}};
  for (const auto& step : steps) {
    Doc().StepMessage(step.delta);
    EXPECT_EQ(Current(), step.expected);
  }
  Load({{"only", "u", false}});
  Doc().StepMessage(+1);
  for (int delta : {+1, -1}) {
    Doc().StepMessage(delta);
    EXPECT_EQ(Current(), "only");
  }
  Load({});
  Doc().StepMessage(+1);
  EXPECT_EQ(Doc().CurrentIndex(), -1);
  EXPECT_EQ(Current(), "");
}

TEST_F(NavigationTest, TheFirstUnreadOrTheSavedMessageIsShownFirst) {
  Load({{"a", "u", false}, {"b", "u", true}, {"c", "u", true}});
  Doc().SelectInitialMessage();
  EXPECT_EQ(Current(), "b");
  EXPECT_EQ(hints_.back(), HINT_GENERAL);

  settings_.Set("SavedMessageId", "c");
  Doc().SelectInitialMessage();
  EXPECT_EQ(Current(), "c");
  EXPECT_EQ(settings_.Get("SavedMessageId"), "");  // read once and removed
  Doc().SelectInitialMessage();
  EXPECT_EQ(Current(), "c");  // kept for the process

  Load({{"a", "u", false}, {"b", "u", false}});
  Doc().SelectInitialMessage();  // "c" is gone: no unread either, so the first
  EXPECT_EQ(Current(), "a");
}

TEST_F(NavigationTest, DeletingAndUndoing) {
  Load({{"a", "u", true}, {"b", "u", true}, {"c", "u", true}});
  Doc().StepMessage(+1);
  Doc().StepMessage(+1);
  Doc().DeleteCurrentMessage();  // "b": the next one takes its place
  EXPECT_EQ(Current(), "c");
  Doc().DeleteCurrentMessage();  // the last one: the new last becomes current
  EXPECT_EQ(Current(), "a");
  EXPECT_TRUE(Doc().CanUndoDelete());
  EXPECT_TRUE(store::Find(Doc().Messages(), "c").dirty);

  Doc().UndoDelete();  // the second-deleted comes back first
  EXPECT_EQ(Current(), "c");
  EXPECT_EQ(hints_.back(), HINT_SHOW_CURRENT);
  Doc().UndoDelete();
  EXPECT_EQ(Current(), "b");
  EXPECT_EQ(Doc().DisplayList().size(), 3u);
  EXPECT_FALSE(Doc().CanUndoDelete());
  Doc().UndoDelete();  // nothing left: nothing happens
  EXPECT_EQ(Current(), "b");

  Load({{"only", "u", true}});
  Doc().StepMessage(+1);
  Doc().DeleteCurrentMessage();
  EXPECT_EQ(Doc().CurrentIndex(), -1);
  Doc().DeleteCurrentMessage();  // nothing current: nothing happens
  Doc().UndoDelete();
  EXPECT_EQ(Current(), "only");
  EXPECT_FALSE(Doc().CanUndoDelete());  // the second delete left nothing to undo
  Doc().DeleteCurrentMessage();
  Doc().SaveState();  // saved: the deletions can no longer be undone
  EXPECT_FALSE(Doc().CanUndoDelete());
}

// Selecting, reading and counting go through the document, which keeps the count its observers
// read in step: every change of a listed message's read state is announced once.
TEST_F(NavigationTest, SelectingAndReadingKeepTheUnreadCount) {
  Load({{"a", "u", true}, {"hidden", "", true}, {"b", "u", false}, {"c", "u", true}});
  EXPECT_EQ(Doc().UnreadCount(), 2);  // the hidden one is not listed
  EXPECT_EQ(Doc().FirstUnreadListed(), "a");
  struct {
    const char* id;
    bool listed;
  } selections[] = {{"c", true}, {"b", true}, {"hidden", false}, {"gone", false}, {"", false}};
  std::string current;
  for (const auto& s : selections) {
    EXPECT_EQ(Doc().SelectMessage(s.id), s.listed) << s.id;
    if (s.listed) current = s.id;
    EXPECT_EQ(Current(), current) << s.id;  // a refused selection changes nothing
  }
  hints_.clear();
  Doc().MarkRead("a");
  EXPECT_TRUE(store::Find(Doc().Messages(), "a").dirty);  // saved with the next SaveState
  Doc().MarkRead("a");                                     // read already: nothing to tell
  EXPECT_EQ(hints_, std::vector<int>{HINT_GENERAL});
  EXPECT_EQ(Doc().UnreadCount(), 1);
  EXPECT_EQ(Doc().FirstUnreadListed(), "c");
  Doc().MarkUnread("a");
  Doc().MarkUnread("gone");  // no such message: nothing happens
  EXPECT_EQ(hints_, (std::vector<int>{HINT_GENERAL, HINT_GENERAL}));
  EXPECT_EQ(Doc().UnreadCount(), 2);
}

TEST_F(NavigationTest, ExpiryWhileRunningHidesMessagesOnce) {
  now_ = platform::Now();  // loading hides what ended by the real clock
  Load({{"a", "u", true}, {"b", "u", true}},
       [this](auto& messages) { messages[1].params["endtime"] = std::to_string(now_ + 60); });
  EXPECT_FALSE(Doc().ExpireMessages());
  now_ += 120;
  hints_.clear();
  EXPECT_TRUE(Doc().ExpireMessages());
  EXPECT_EQ(Doc().DisplayList(), std::vector<std::string>{"a"});
  EXPECT_EQ(hints_, std::vector<int>{HINT_GENERAL});
  EXPECT_FALSE(Doc().ExpireMessages());  // already hidden: no second refresh
}

// Expiry never changes which message is current behind the user's back.
TEST_F(NavigationTest, ExpiryKeepsTheShownMessageCurrent) {
  now_ = platform::Now();
  auto ending = [this](std::vector<size_t> which) {
    return [this, which](std::vector<store::Message>& messages) {
      for (size_t i : which) messages[i].params["endtime"] = std::to_string(now_ + 60);
    };
  };
  // The shown message stays current while listed; one that ended gives way to the first after it
  // still listed, else to the last one listed, as a deleted one does.
  struct {
    std::vector<size_t> ended;
    const char* shown;
    const char* current;
  } cases[] = {
      {{0}, "b", "b"},        // one before the current one
      {{3}, "d", "c"},        // the current, last one: the new last follows
      {{0, 1}, "b", "c"},     // the current one and one before it: the next one, not one further
      {{1, 2, 3}, "b", "a"},  // the current one and all after it
      {{2}, "d", "d"},        // one before, not next to it
  };
  for (const auto& c : cases) {
    now_ = platform::Now();
    Load({{"a", "u", true}, {"b", "u", true}, {"c", "u", true}, {"d", "u", true}}, ending(c.ended));
    Doc().SelectMessage(c.shown);
    now_ += 120;
    EXPECT_TRUE(Doc().ExpireMessages());
    EXPECT_EQ(Current(), c.current) << "shown " << c.shown << ", " << c.ended.size() << " ended";
  }
}

TEST_F(NavigationTest, TheShownMessageIsRememberedForARestart) {
  Load({{"a", "u", true}, {"b", "u", true}});
  Doc().StepMessage(+1);
  Doc().StepMessage(+1);
  Doc().SaveCurrentMessageId();
  store::Settings reloaded;
  store::LoadSettings(db_, reloaded);
  EXPECT_EQ(reloaded.Get("SavedMessageId"), "b");
}

}  // namespace
}  // namespace engine
