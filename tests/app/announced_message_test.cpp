/*
 * Tests AnnouncedMessage, which keeps one message id in a file. The tests cover remembering an id,
 * reading it back through a fresh instance, and forgetting it, which removes the file. They also
 * cover the default path under the XDG state folder and rejecting ids or file contents that would
 * not read back as exactly one newline-ended id of at most kMaxIdBytes. Each test works under its
 * own TempHome.
 */
#include "app/announced_message.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "support/temp_home.h"

namespace app {
namespace {

TEST(AnnouncedMessage, KeepsTheLastIdUntilForgottenInTheUsersStateFolder) {
  testing_support::TempHome home;
  // The state folder does not exist yet: remembering makes it.
  std::string path = AnnouncedMessage::DefaultPath();
  EXPECT_EQ(path, home.Path() + "/.local/state/Quorvane Technologies/VUMO Client/announced-message");
  AnnouncedMessage memory(path);
  EXPECT_EQ(memory.Recall(), "");
  memory.Remember("vesk-support-bios-a07");
  EXPECT_EQ(AnnouncedMessage(path).Recall(), "vesk-support-bios-a07");  // as a later start reads it
  memory.Remember("qorv-vumo-0121");
  EXPECT_EQ(memory.Recall(), "qorv-vumo-0121");
  memory.Forget();
  EXPECT_EQ(memory.Recall(), "");
  EXPECT_FALSE(std::filesystem::exists(path));
  memory.Forget();  // nothing kept: nothing to do

  // An absolute XDG_STATE_HOME replaces ~/.local/state as the base folder.
  setenv("XDG_STATE_HOME", (home.Path() + "/state").c_str(), 1);
  EXPECT_EQ(AnnouncedMessage::DefaultPath(), home.Path() + "/state/Quorvane Technologies/VUMO Client/announced-message");
  // A relative value falls back to the same path as when the variable is unset.
  setenv("XDG_STATE_HOME", "relative/state", 1);  // not absolute: ignored
  EXPECT_EQ(AnnouncedMessage::DefaultPath(), path);
}

TEST(AnnouncedMessage, AnIdItCouldNotGiveBackWholeIsNotKept) {
  testing_support::TempHome home;
  AnnouncedMessage memory(home.Path() + "/announced");
  std::string longest(AnnouncedMessage::kMaxIdBytes, 'x');
  memory.Remember(longest);
  EXPECT_EQ(memory.Recall(), longest);
  // An empty id, an id one byte over the limit and an id with a newline each clear the id that was
  // kept before, rather than leaving it in place.
  for (const std::string& id : {std::string(), longest + "x", std::string("a\nb")}) {
    memory.Remember("kept-before");
    memory.Remember(id);
    EXPECT_EQ(memory.Recall(), "") << id.size();  // not the one kept before either
  }
}

TEST(AnnouncedMessage, AFileThatHoldsNoIdOfOursGivesNone) {
  testing_support::TempHome home;
  std::string path = home.Path() + "/announced";
  struct {
    std::string text, id;
  } cases[] = {
      {"m-1\n", "m-1"},
      {"", ""},
      {"\n", ""},
      {"m-1", ""},            // cut before its end
      {"m-1\nm-2\n", ""},     // not one line
      {std::string(AnnouncedMessage::kMaxIdBytes + 1, 'x') + "\n", ""},
      {std::string(5000, 'x'), ""},
  };
  // Each case writes the file's text and reads it through a new instance, as a later start would.
  for (const auto& c : cases) {
    testing_support::WriteFile(path, c.text);
    EXPECT_EQ(AnnouncedMessage(path).Recall(), c.id) << c.text.substr(0, 20);
  }
  std::filesystem::remove(path);
  // A directory at the file's path also reads as no id.
  std::filesystem::create_directory(path);  // a folder in its place
  EXPECT_EQ(AnnouncedMessage(path).Recall(), "");
}

}  // namespace
}  // namespace app
