#include "app/local_pages.h"

#include "platform/date_time.h"
#include "platform/file_text.h"
#include "platform/res_string.h"
#include "platform/text.h"

namespace app {

std::string LocalPageAddress(const std::string& name, const std::string& programPath) {
  // The program's folder is everything before the last '/': "/opt/app/client" gives "/opt/app".
  std::string folder = programPath.substr(0, programPath.find_last_of('/'));
  std::string candidate = folder + "/messages/" + name;
  if (platform::IsRegularFile(candidate)) return "file://" + candidate;
  return "res://" + programPath + "/" + name;
}

std::string TranslatedPageAddress(const std::string& url, const std::string& programPath,
                                  const std::string& language) {
  const std::string prefix = "file://" + programPath.substr(0, programPath.find_last_of('/')) + "/messages/";
  const std::string english = "/EN/";
  size_t at = url.rfind(english);
  // Only a file address under the messages folder, with "/EN/" after that prefix, the file
  // directly inside EN and no "/.." anywhere, is translated; e.g. ".../messages/42/EN/a.html" with
  // "de" becomes ".../messages/42/DE/a.html".
  if (language.empty() || !url.starts_with(prefix) || at == std::string::npos || at < prefix.size() ||
      url.find('/', at + english.size()) != std::string::npos || url.find("/..") != std::string::npos)
    return url;
  std::string candidate = url.substr(0, at) + "/" + platform::ToUpperAscii(language) + "/" +
                          url.substr(at + english.size());
  return platform::IsRegularFile(candidate.substr(7)) ? candidate : url;
}

namespace {

void Fill(std::string& text, const std::string& token, const std::string& value) {
  // Searching on after each value: a value holding a token is not filled in again.
  for (size_t at = 0; (at = text.find(token, at)) != std::string::npos; at += value.size())
    text.replace(at, token.size(), value);
}

}  // namespace

std::optional<std::string> ResourcePage(const std::string& url, const PageValues& values) {
  std::string name = url.substr(url.find_last_of('/') + 1);
  name = name.substr(0, name.find_first_of("?#"));
  // The page in the language of the program's texts when there is one, else the English page.
  auto page = BuiltInPages().end();
  if (!values.language.empty()) page = BuiltInPages().find(values.language + "/" + name);
  if (page == BuiltInPages().end()) page = BuiltInPages().find(name);
  if (page == BuiltInPages().end()) return std::nullopt;
  std::string text = page->second;
  Fill(text, "%REPORT_ADDRESS%", values.reportAddress);
  Fill(text, "%LAST_SUCCESSFUL_CHECK%", values.lastSuccessfulCheck);
  return text;
}

std::string LastSuccessfulCheckText(int64_t lastSuccess) {
  // A time of zero or less, or a formatting that yields nothing, both show the "never checked"
  // text.
  std::string text = lastSuccess > 0 ? platform::FormatLocalTime(lastSuccess, "%Y-%m-%d %H:%M") : "";
  return text.empty() ? platform::TableText(platform::Text::kNeverChecked) : text;
}

}  // namespace app
