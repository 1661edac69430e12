#pragma once
// The client as the desktop's application "com.quorvane.VumoClient" on the session bus: it owns
// that name and answers org.freedesktop.Application at /com/quorvane/VumoClient. A desktop that
// activates the application (its menu entry, a click on one of its notifications) so reaches the
// running client, or, while none runs, starts one through the D-Bus service file (which gives
// the switch /activated). GLib main loop (the toolkit's) only.
#include <gio/gio.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace app {

// The bus name, the desktop entry's name and the notifications' "desktop-entry" hint.
inline constexpr const char* kApplicationId = "com.quorvane.VumoClient";
inline constexpr const char* kApplicationPath = "/com/quorvane/VumoClient";
// The one action: opens the window on the message whose id is its string parameter.
inline constexpr const char* kOpenMessageAction = "open-message";

// What an activation asks for.
struct ActivationRequest {
  std::string messageId;  // the message to open on; "" for the window as it is
  std::string startupId;  // the desktop's startup-notification id or activation token; "" none
};

class ApplicationService {
 public:
  // Serves the interface and asks for the name (queued behind a client that is still closing);
  // nothing when there is no session bus.
  static std::unique_ptr<ApplicationService> Start();
  ~ApplicationService();
  ApplicationService(const ApplicationService&) = delete;
  ApplicationService& operator=(const ApplicationService&) = delete;

  // Requests go to `handler` from now on; the last one that came before waits for it.
  void SetHandler(std::function<void(const ActivationRequest&)> handler);

 private:
  explicit ApplicationService(GDBusConnection* bus) : bus_(bus) {}
  static void OnMethod(GDBusConnection*, const char*, const char*, const char*, const char* method,
                       GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self);
  void Deliver(const ActivationRequest& request);

  GDBusConnection* bus_;
  unsigned objectId_ = 0, ownerId_ = 0;
  std::function<void(const ActivationRequest&)> handler_;
  std::optional<ActivationRequest> pending_;
};

}  // namespace app
