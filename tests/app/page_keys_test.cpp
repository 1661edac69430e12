#include "app/page_keys.h"

#include <gtest/gtest.h>

namespace app {
namespace {

// Moving through the page always reaches it; scrolling only without Alt or Ctrl, which would
// make the same keys browser shortcuts (Alt+Left goes back, Ctrl+Home selects...).
TEST(PageKeys, ThePageGetsItsMovingAndScrollingKeysAndNoShortcut) {
  struct Case {
    PageKey key;
    bool plain, passes;
  } cases[] = {
      {PageKey::Tab, true, true},       {PageKey::Tab, false, true},
      {PageKey::Enter, false, true},    {PageKey::Escape, true, true},
      {PageKey::F5, false, true},       {PageKey::Arrow, true, true},
      {PageKey::Arrow, false, false},   {PageKey::PageUp, true, true},
      {PageKey::PageDown, true, true},  {PageKey::Home, true, true},
      {PageKey::End, false, false},     {PageKey::Space, true, true},
      {PageKey::Space, false, false},   {PageKey::Other, true, false},
      {PageKey::Other, false, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PageMayHandleKey(c.key, c.plain), c.passes)
        << static_cast<int>(c.key) << (c.plain ? " plain" : " with Alt or Ctrl");
}

}  // namespace
}  // namespace app
