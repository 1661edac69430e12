#include "app/local_pages.h"

#include "platform/file_text.h"

namespace app {

std::string LocalPageAddress(const std::string& name, const std::string& programPath) {
  std::string folder = programPath.substr(0, programPath.find_last_of('/'));
  std::string candidate = folder + "/messages/" + name;
  if (platform::IsRegularFile(candidate)) return "file://" + candidate;
  return "res://" + programPath + "/" + name;
}

std::optional<std::string> ResourcePage(const std::string& url, const std::string& reportAddress) {
  std::string name = url.substr(url.find_last_of('/') + 1);
  name = name.substr(0, name.find_first_of("?#"));
  auto page = BuiltInPages().find(name);
  if (page == BuiltInPages().end()) return std::nullopt;
  std::string text = page->second;
  const std::string token = "%REPORT_ADDRESS%";
  for (size_t at; (at = text.find(token)) != std::string::npos;) text.replace(at, token.size(), reportAddress);
  return text;
}

}  // namespace app
