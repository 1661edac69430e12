#pragma once
// The message the client last announced with a desktop notification, kept in a small file of the
// client's own so that a click on the notification after the client ended (the desktop then
// starts the client by D-Bus activation) opens the window on that message. Toolkit-free;
// user-interface thread.
#include <string>

namespace app {

class AnnouncedMessage {
 public:
  // Message ids longer than this are not kept.
  static constexpr size_t kMaxIdBytes = 1024;

  explicit AnnouncedMessage(std::string path) : path_(std::move(path)) {}

  // "<XDG state home>/Quorvane Technologies/VUMO Client/announced-message" ($XDG_STATE_HOME,
  // default ~/.local/state); "" when there is no home.
  static std::string DefaultPath();

  // Keeps `id`, replacing the one kept before; a file that cannot be written is only traced.
  void Remember(const std::string& id);
  // The id kept; "" when there is none or the file does not hold one.
  std::string Recall() const;
  void Forget();

 private:
  std::string path_;
};

}  // namespace app
