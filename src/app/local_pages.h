#pragma once
// The program's own status pages (LOADING.HTML, CHECKING.HTML, CHANNELS.HTML, EMPTY.HTML,
// NOSUBS.HTML, OFFLINE.HTML, MSGERROR.HTML). A file of the same name in "messages" beside the
// program replaces the built-in page. Toolkit-free.
#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace app {

// The address of the Cancel link on the checking and channel pages: the window takes it instead
// of loading it, and cancels the server exchange.
inline constexpr const char* kCancelAddress = "vumo:cancel";

// The built-in pages by name; a translated page is named "<language>/<name>" ("de/OFFLINE.HTML").
const std::map<std::string, std::string>& BuiltInPages();

// The address of a local page: "file://<program folder>/messages/<name>" when that file exists,
// else "res://<program path>/<name>".
std::string LocalPageAddress(const std::string& name, const std::string& programPath);

// The address to show for a message page `url`: a page the installation put beside the program
// (the folder of `programPath`) under "messages/<id>/EN/" is shown from the sibling folder of `language` ("de" → "DE") when
// that has the same file; every other address as it stands.
std::string TranslatedPageAddress(const std::string& url, const std::string& programPath,
                                  const std::string& language);

// What the built-in pages show of the client's state.
struct PageValues {
  std::string reportAddress;        // the vendor's message-report page
  std::string lastSuccessfulCheck;  // LastSuccessfulCheckText
  std::string language;             // the texts' language (TranslationLanguage); "" for English
};

// The text served for "res://.../<name>": the built-in page in `values.language` when there is
// one, else the English page, with the values filled in; nothing for an unknown name.
std::optional<std::string> ResourcePage(const std::string& url, const PageValues& values);

// The local date and time of the latest successful check ("YYYY-MM-DD HH:MM"), or "never", as
// the offline page and the About page show it after "Last successful check:".
std::string LastSuccessfulCheckText(int64_t lastSuccess);

}  // namespace app
