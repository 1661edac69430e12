#include <gtest/gtest.h>

#include "engine_fixture.h"

namespace engine {
namespace {

class NavigationTest : public EngineTest, public DocumentObserver {
 protected:
  void OnDocumentUpdate(int hint) override { hints_.push_back(hint); }

  // Messages in list order: id, url ("" for none), unread.
  void Load(std::vector<std::tuple<std::string, std::string, bool>> items) {
    Doc().AddObserver(this);
    Doc().messages = {};
    for (auto& [id, url, unread] : items) {
      store::Message m;
      m.id = id;
      m.unread = unread;
      m.params = {{"mfgr", "VESK"}, {"topic", "t"}};
      if (!url.empty()) m.params["url"] = url;
      store::Merge(Doc().messages, m, now_);
    }
    Doc().RebuildDisplayList();
  }
  std::string Current() { return Doc().CurrentMessage().id; }

  std::vector<int> hints_;
};

TEST_F(NavigationTest, StepsWrapAroundTheShowableMessages) {
  Load({{"a", "u", false}, {"hidden", "", true}, {"b", "u", false}, {"c", "u", false}});
  EXPECT_EQ(Doc().displayList, (std::vector<std::string>{"a", "b", "c"}));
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
  EXPECT_EQ(Doc().currentIndex, -1);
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
  EXPECT_EQ(Doc().undoStack, (std::vector<std::string>{"b", "c"}));
  EXPECT_TRUE(store::Find(Doc().messages, "c").dirty);

  Doc().UndoDelete();  // the second-deleted comes back first
  EXPECT_EQ(Current(), "c");
  EXPECT_EQ(hints_.back(), HINT_SHOW_CURRENT);
  Doc().UndoDelete();
  EXPECT_EQ(Current(), "b");
  EXPECT_EQ(Doc().displayList.size(), 3u);
  Doc().UndoDelete();  // nothing left: nothing happens
  EXPECT_EQ(Current(), "b");

  Load({{"only", "u", true}});
  Doc().StepMessage(+1);
  Doc().DeleteCurrentMessage();
  EXPECT_EQ(Doc().currentIndex, -1);
  Doc().DeleteCurrentMessage();  // nothing current: nothing happens
  EXPECT_EQ(Doc().undoStack.size(), 1u);
  Doc().SaveState();
  EXPECT_TRUE(Doc().undoStack.empty());
}

TEST_F(NavigationTest, ExpiryWhileRunningHidesMessagesOnce) {
  Load({{"a", "u", true}, {"b", "u", true}});
  Doc().messages.messages[1].params["endtime"] = std::to_string(now_ + 60);
  EXPECT_FALSE(Doc().ExpireMessages());
  now_ += 120;
  hints_.clear();
  EXPECT_TRUE(Doc().ExpireMessages());
  EXPECT_EQ(Doc().displayList, std::vector<std::string>{"a"});
  EXPECT_EQ(hints_, std::vector<int>{HINT_GENERAL});
  EXPECT_FALSE(Doc().ExpireMessages());  // already hidden: no second refresh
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
