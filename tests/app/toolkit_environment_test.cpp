/*
 * Checks ToolkitGlSetting, which reads variables through the given lookup and returns a GDK_GL
 * value or nullopt. The table gives "disable" only for an X11 session without the user's own
 * GDK_GL; a Wayland session, a Wayland GDK_BACKEND or no DISPLAY at all leave it alone.
 */
#include "app/toolkit_environment.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

struct Case {
  const char* what;
  std::map<std::string, std::string> environment;
  std::optional<std::string> expected;
};

TEST(ToolkitEnvironmentTest, GtkGlIsSwitchedOffOnX11Only) {
  const Case cases[] = {
      {"an X11 session", {{"DISPLAY", ":0"}}, "disable"},
      {"a Wayland session", {{"DISPLAY", ":0"}, {"WAYLAND_DISPLAY", "wayland-0"}}, std::nullopt},
      {"X11 asked for in a Wayland session", {{"DISPLAY", ":0"}, {"WAYLAND_DISPLAY", "wayland-0"}, {"GDK_BACKEND", "x11"}}, "disable"},
      {"Wayland asked for", {{"DISPLAY", ":0"}, {"GDK_BACKEND", "wayland,x11"}}, std::nullopt},
      {"the user's own setting", {{"DISPLAY", ":0"}, {"GDK_GL", "always"}}, std::nullopt},
      {"an empty setting counts as none", {{"DISPLAY", ":0"}, {"GDK_GL", ""}, {"WAYLAND_DISPLAY", ""}}, "disable"},
      {"no display at all", {}, std::nullopt},
  };
  for (const Case& c : cases) {
    // An absent name gives nullptr, as getenv does, so an empty value and a missing one stay
    // distinct inputs.
    auto get = [&c](const char* name) -> const char* {
      auto found = c.environment.find(name);
      return found == c.environment.end() ? nullptr : found->second.c_str();
    };
    EXPECT_EQ(app::ToolkitGlSetting(get), c.expected) << c.what;
  }
}

}  // namespace
