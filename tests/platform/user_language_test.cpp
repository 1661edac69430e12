/*
 * Tests MessagesLocaleName, which takes the first non-empty of LC_ALL, LC_MESSAGES and LANG. It
 * also tests UserMessageLanguage, which returns the first non-empty LANGUAGE entry. It ignores
 * LANGUAGE when the locale is C or POSIX or is missing, and then returns the locale name itself.
 */
#include "platform/user_language.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "support/scoped_env.h"

namespace platform {
namespace {

using testing_support::ScopedEnv;

// The choice itself, as gettext makes it: the entry of LANGUAGE as written, or the locale name.
TEST(UserMessageLanguage, FollowsGettextsRules) {
  struct {
    std::optional<std::string> lcAll, lcMessages, lang, language;
    const char* locale;
    const char* choice;
  } cases[] = {
      {{}, {}, "de_DE.UTF-8", {}, "de_DE.UTF-8", "de_DE.UTF-8"},
      {{}, {}, "en_US.UTF-8", "pt_BR:de", "en_US.UTF-8", "pt_BR"},
      {{}, {}, "en_US", "::sr@latin:de", "en_US", "sr@latin"},
      {{}, {}, "en_US", ":", "en_US", "en_US"},  // no entry at all: the locale
      {"fr_FR", "de_DE", "it_IT", {}, "fr_FR", "fr_FR"},
      {"", "de_DE", "it_IT", {}, "de_DE", "de_DE"},
      {{}, {}, "C", "de", "C", "C"},
      {{}, "POSIX", "de_DE", "de", "POSIX", "POSIX"},
      {{}, {}, {}, "de", "", ""},
  };
  for (const auto& c : cases) {
    // An empty optional leaves the variable unset, as the last case shows: with no locale variable
    // at all, both the locale name and the choice are empty.
    ScopedEnv lcAll("LC_ALL", c.lcAll), lcMessages("LC_MESSAGES", c.lcMessages),
        lang("LANG", c.lang), language("LANGUAGE", c.language);
    std::string shown = c.lcAll.value_or("-") + " " + c.lcMessages.value_or("-") + " " +
                        c.lang.value_or("-") + " " + c.language.value_or("-");
    EXPECT_EQ(MessagesLocaleName(), c.locale) << shown;
    EXPECT_EQ(UserMessageLanguage(), c.choice) << shown;
  }
}

}  // namespace
}  // namespace platform
