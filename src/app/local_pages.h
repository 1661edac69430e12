#pragma once
// The program's own status pages (LOADING.HTML, CHECKING.HTML, CHANNELS.HTML, EMPTY.HTML,
// NOSUBS.HTML, OFFLINE.HTML, MSGERROR.HTML). A file of the same name in "messages" beside the
// program replaces the built-in page. Toolkit-free.
#include <map>
#include <optional>
#include <string>

namespace app {

// The address of the Cancel link on the checking and channel pages: the window takes it instead
// of loading it, and cancels the server exchange.
inline constexpr const char* kCancelAddress = "vumo:cancel";

// The built-in pages by name.
const std::map<std::string, std::string>& BuiltInPages();

// The address of a local page: "file://<program folder>/messages/<name>" when that file exists,
// else "res://<program path>/<name>".
std::string LocalPageAddress(const std::string& name, const std::string& programPath);

// The text served for "res://.../<name>": the built-in page, with the message-report address
// filled in; nothing for an unknown name.
std::optional<std::string> ResourcePage(const std::string& url, const std::string& reportAddress);

}  // namespace app
