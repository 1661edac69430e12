#include "platform/translation.h"

#include <libintl.h>

#include <clocale>
#include <cstdlib>
#include <string_view>

#include "platform/folders.h"
#include "platform/user_language.h"

namespace platform {
namespace {

// gettext reads the language list from LANGUAGE unless the messages locale is "C". A machine
// without the user's locale installed leaves the process in "C"; C.UTF-8 (always present) plus
// the user's choice as LANGUAGE gives the same texts gettext would have chosen.
void FallBackForMissingLocale() {
  std::string language = UserMessageLanguage();
  if (language.empty() || language == "C" || language == "POSIX") return;
  if (!std::setlocale(LC_CTYPE, "C.UTF-8") || !std::setlocale(LC_MESSAGES, "C.UTF-8")) return;
  if (const char* list = std::getenv("LANGUAGE"); !list || !*list) setenv("LANGUAGE", language.c_str(), 1);
}

}  // namespace

void InitTranslations(const std::string& localeFolder) {
  if (!std::setlocale(LC_ALL, "")) FallBackForMissingLocale();
  std::setlocale(LC_NUMERIC, "C");
  std::string folder = localeFolder.empty() ? ProgramDirectory() + "/locale" : localeFolder;
  bindtextdomain(kTextDomain, folder.c_str());
  bind_textdomain_codeset(kTextDomain, "UTF-8");
}

std::string LanguageOfCatalogueHeader(const std::string& header) {
  constexpr std::string_view kField = "Language:";
  for (size_t at = 0; at < header.size();) {
    size_t end = header.find('\n', at);
    if (end == std::string::npos) end = header.size();
    std::string_view line(header.data() + at, end - at);
    if (line.starts_with(kField)) {
      line.remove_prefix(kField.size());
      while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
      while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.remove_suffix(1);
      // Only a plain language tag can name a folder ("de", "pt_BR", "sr@latin").
      bool plain = !line.empty() && line.find_first_not_of(
          "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_@") == std::string_view::npos;
      return plain ? std::string(line) : std::string();
    }
    at = end + 1;
  }
  return {};
}

std::string TranslationLanguage() {
  // gettext answers the empty id with the header of the catalogue it chose, and with the empty
  // id itself when it uses none.
  return LanguageOfCatalogueHeader(dgettext(kTextDomain, ""));
}

std::string Translate(const char* english) {
  // The empty id would give the catalogue's header.
  return *english ? dgettext(kTextDomain, english) : english;
}

}  // namespace platform
