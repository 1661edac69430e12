#include "app/announced_message.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "platform/file_text.h"
#include "platform/folders.h"
#include "platform/product.h"
#include "platform/trace.h"

namespace app {

std::string AnnouncedMessage::DefaultPath() {
  std::string base = platform::XdgDirectory("XDG_STATE_HOME", "/.local/state");
  if (base.empty()) return {};
  return base + "/" + platform::kMakerName + "/" + platform::kProductName + "/announced-message";
}

void AnnouncedMessage::Remember(const std::string& id) {
  if (path_.empty()) return;
  // An id the file could not give back whole is not kept: a later start would open another.
  if (id.empty() || id.size() > kMaxIdBytes || id.find('\n') != std::string::npos) return Forget();
  platform::CreateDirectories(path_.substr(0, path_.rfind('/')));
  if (!platform::WriteFileAtomically(path_, id + "\n", 0600))
    platform::Trace("the announced message could not be kept in " + path_);
}

std::string AnnouncedMessage::Recall() const {
  if (path_.empty()) return {};
  std::optional<std::string> text = platform::ReadFilePrefix(path_, kMaxIdBytes + 2);
  // One line, ended: a longer or cut file holds no id of ours.
  if (!text || text->size() < 2 || text->size() > kMaxIdBytes + 1 || text->back() != '\n') return {};
  text->pop_back();
  if (text->find('\n') != std::string::npos) return {};
  return *text;
}

void AnnouncedMessage::Forget() {
  if (path_.empty()) return;
  if (unlink(path_.c_str()) != 0 && errno != ENOENT)
    platform::Trace("the announced message could not be forgotten: " + path_ + ": " + std::strerror(errno));
}

}  // namespace app
