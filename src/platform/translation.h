#pragma once
// The program's texts in the user's language: gettext with the English texts as message ids,
// catalogues in the folder "locale" beside the programs.
#include <string>

namespace platform {

inline constexpr const char* kTextDomain = "vumo-client";

// Takes the locale from the environment and binds the text domain to `localeFolder` (default:
// "locale" beside the running program). Numbers keep the C conventions (the wire and the store
// read and write them). When the locale the environment names is not installed, the texts still
// follow the user's language (only the character classes and formats fall back to C.UTF-8).
// Call once at start-up, before any thread starts.
void InitTranslations(const std::string& localeFolder = "");

// The translation of `english`, or `english` itself.
std::string Translate(const char* english);

// The language of the catalogue gettext uses for this process ("de"), from the catalogue's own
// header; "" when the texts are the English ones. Pages and other translated files are chosen by
// it, so they always agree with the texts.
std::string TranslationLanguage();

// The "Language:" value of a catalogue header ("" when it names none).
std::string LanguageOfCatalogueHeader(const std::string& header);

}  // namespace platform
