#include "platform/translation.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <vector>

#include "platform/res_string.h"

namespace platform {
namespace {

TEST(Translation, ReadsTheLanguageOfACatalogueHeader) {
  struct Case {
    const char* header;
    const char* language;
  } cases[] = {
      {"Project-Id-Version: x\nLanguage: de\nMIME-Version: 1.0\n", "de"},
      {"Language:  pt_BR \n", "pt_BR"},
      {"Language: sr@latin", "sr@latin"},
      {"Language: \n", ""},
      {"Language: ../../etc\n", ""},  // never a path
      {"X-Language: de\n", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(LanguageOfCatalogueHeader(c.header), c.language) << c.header;
}

// The printf conversions of a text, in order, as ResString checks them.
std::vector<res_detail::Slot> Conversions(const std::string& text) {
  std::vector<res_detail::Slot> slots;
  for (size_t i = 0; i < text.size();) {
    res_detail::Slot slot{};
    if (text[i] != '%') ++i;
    else if (res_detail::NextConversion(text, i, slot)) slots.push_back(slot);
  }
  return slots;
}

// Runs `check` in a child process with `environment` set: the locale and gettext's choice are
// the process's, so each language is tried in a fresh one. The child exits 0 when it holds.
template <typename Check>
void InChild(std::vector<std::pair<const char*, const char*>> environment, Check check) {
  EXPECT_EXIT(
      {
        for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) unsetenv(name);
        for (auto [name, value] : environment) setenv(name, value, 1);
        InitTranslations(VUMO_LOCALE_DIR);
        std::exit(check() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(TranslationDeathTest, GermanFromLangEvenWithoutTheLocaleInstalled) {
  InChild({{"LANG", "de_DE.UTF-8"}}, [] {
    bool ok = TranslationLanguage() == "de" && TableText(Text::kMenuFile) == "&Datei" &&
              ResString<Text::kErrorWithCode>(std::string("x"), 5).find('5') != std::string::npos;
    if (!ok) std::cerr << TranslationLanguage() << " " << TableText(Text::kMenuFile) << "\n";
    return ok;
  });
}

TEST(TranslationDeathTest, LanguageListComesFirstAndTheCLocaleIgnoresIt) {
  struct Case {
    std::vector<std::pair<const char*, const char*>> environment;
    const char* language;
  } cases[] = {
      {{{"LANG", "en_US.UTF-8"}, {"LANGUAGE", "de"}}, "de"},
      {{{"LANG", "de_DE.UTF-8"}, {"LANGUAGE", "en"}}, ""},
      {{{"LANG", "C"}, {"LANGUAGE", "de"}}, ""},
      {{{"LC_ALL", "de_AT.UTF-8"}, {"LANG", "en_US.UTF-8"}}, "de"},
      {{{"LC_MESSAGES", "en_GB.UTF-8"}, {"LANG", "de_DE.UTF-8"}}, ""},
      {{}, ""},
  };
  for (const Case& c : cases) {
    std::string expected = c.language;
    InChild(c.environment, [expected] { return TranslationLanguage() == expected; });
  }
}

// Under an English or C locale every text is the table's English text, byte for byte.
TEST(TranslationDeathTest, EnglishLocalesKeepEveryTextAsItStands) {
  for (const char* locale : {"C", "en_US.UTF-8", "C.UTF-8"}) {
    InChild({{"LANG", locale}}, [] {
      for (Text id : res_detail::kAllTexts)
        if (TableText(id) != res_detail::EnglishText(id)) return false;
      return true;
    });
  }
}

// The whole table in German: every entry translated, with the English text's conversions.
TEST(TranslationDeathTest, EveryGermanTextKeepsTheConversionsOfItsEnglishText) {
  InChild({{"LANG", "de_DE.UTF-8"}}, [] {
    bool ok = true;
    for (Text id : res_detail::kAllTexts) {
      std::string english = res_detail::EnglishText(id), german = TableText(id);
      // Texts that read the same in German: names and pure formats.
      bool same = english == "%s" || english == "VUMO Client" || english == "Version %s" ||
                  english == "Dialog" || english == "Quorvane Technologies Inc.";
      if ((german == english && !same) || Conversions(german) != Conversions(english)) {
        std::cerr << "not translated or conversions differ: " << english << "\n";
        ok = false;
      }
    }
    return ok;
  });
}

}  // namespace
}  // namespace platform
