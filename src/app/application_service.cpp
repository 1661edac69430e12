/*
 * Serves the desktop application interface on the session bus and turns each of its calls into an
 * ActivationRequest. Start registers the object first, then asks for the bus name. GDBus calls
 * OnMethod on the main loop with the service as user data; it answers each call and hands the
 * request to Deliver, which passes it to the handler or keeps it until SetHandler installs one.
 * The service owns its bus connection, and its destructor gives up the name and the object before
 * dropping it.
 */
#include "app/application_service.h"

#include <cstring>

#include "platform/trace.h"

namespace app {
namespace {

constexpr const char* kIntrospection = R"xml(
<node>
  <interface name="org.freedesktop.Application">
    <method name="Activate">
      <arg type="a{sv}" name="platform_data" direction="in"/>
    </method>
    <method name="Open">
      <arg type="as" name="uris" direction="in"/>
      <arg type="a{sv}" name="platform_data" direction="in"/>
    </method>
    <method name="ActivateAction">
      <arg type="s" name="action_name" direction="in"/>
      <arg type="av" name="parameter" direction="in"/>
      <arg type="a{sv}" name="platform_data" direction="in"/>
    </method>
  </interface>
</node>)xml";

GDBusInterfaceInfo* ApplicationInterface() {
  // Parsed once and never freed, so the interface info stays valid while the object is registered;
  // a null node (XML that fails to parse) makes Start give up.
  static GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
  return node ? node->interfaces[0] : nullptr;
}

// The startup-notification id (X11) or the activation token (Wayland) the desktop passed along,
// so the window may take the focus the user's click gave.
std::string StartupId(GVariant* platformData) {
  const char* id = nullptr;
  // "&s" borrows the string from the variant, and the return copies it. A missing key, a value of
  // another type or an empty id falls through to the token.
  if (g_variant_lookup(platformData, "desktop-startup-id", "&s", &id) && *id) return id;
  if (g_variant_lookup(platformData, "activation-token", "&s", &id) && *id) return id;
  return {};
}

}  // namespace

std::unique_ptr<ApplicationService> ApplicationService::Start() {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) {
    platform::LogDebug(std::string("application: no session bus: ") + (error ? error->message : "?"));
    if (error) g_error_free(error);
    return nullptr;
  }
  // From here the service owns the connection. On either early return below, its destructor drops
  // it, and with objectId_ and ownerId_ still 0 it unregisters nothing.
  std::unique_ptr<ApplicationService> service(new ApplicationService(bus));
  // Static because GDBus keeps the pointer to the vtable for as long as the object stays
  // registered.
  static const GDBusInterfaceVTable vtable = {OnMethod, nullptr, nullptr, {}};
  GDBusInterfaceInfo* info = ApplicationInterface();
  service->objectId_ = info ? g_dbus_connection_register_object(bus, kApplicationPath, info, &vtable,
                                                                service.get(), nullptr, &error)
                            : 0;
  if (service->objectId_ == 0) {
    platform::Trace(std::string("application: the interface could not be served: ") + (error ? error->message : "?"));
    if (error) g_error_free(error);
    return nullptr;
  }
  // The object is there before the name: a call the bus held while it started this client finds
  // it. Without "do not queue", a client that is still closing hands the name over when it ends.
  service->ownerId_ = g_bus_own_name_on_connection(
      bus, kApplicationId, G_BUS_NAME_OWNER_FLAGS_NONE, nullptr,
      [](GDBusConnection*, const char* name, gpointer) {
        platform::LogDebug(std::string("application: the bus name ") + name + " is not ours (or not yet)");
      },
      nullptr, nullptr);
  return service;
}

ApplicationService::~ApplicationService() {
  if (ownerId_ != 0) g_bus_unown_name(ownerId_);
  // The name goes before the object, and both before the connection they were made on.
  if (objectId_ != 0) g_dbus_connection_unregister_object(bus_, objectId_);
  g_object_unref(bus_);
}

void ApplicationService::SetHandler(std::function<void(const ActivationRequest&)> handler) {
  handler_ = std::move(handler);
  // Only the last request before a handler is kept, because Deliver overwrites pending_. It is
  // copied out and cleared before the call, so a handler that leads to Deliver again does not
  // receive it twice.
  if (handler_ && pending_) {
    ActivationRequest request = *pending_;
    pending_.reset();
    handler_(request);
  }
}

void ApplicationService::Deliver(const ActivationRequest& request) {
  if (handler_) handler_(request);
  else pending_ = request;  // before the window exists: it takes the request when it does
}

void ApplicationService::OnMethod(GDBusConnection*, const char*, const char*, const char*,
                                  const char* method, GVariant* parameters,
                                  GDBusMethodInvocation* invocation, gpointer self) {
  auto* service = static_cast<ApplicationService*>(self);
  ActivationRequest request;
  if (std::strcmp(method, "Activate") == 0) {
    GVariant* platformData = g_variant_get_child_value(parameters, 0);
    request.startupId = StartupId(platformData);
    g_variant_unref(platformData);
  } else if (std::strcmp(method, "Open") == 0) {
    // The client opens no files or addresses: opening any is showing the window.
    GVariant* platformData = g_variant_get_child_value(parameters, 1);
    request.startupId = StartupId(platformData);
    g_variant_unref(platformData);
  } else {  // ActivateAction
    const char* action = nullptr;
    GVariant *parameter = nullptr, *platformData = nullptr;
    // The "@" parts give new references, which are unreffed below; action is borrowed from
    // parameters. GDBus checks the arguments against the introspection, so the signature matches
    // here.
    g_variant_get(parameters, "(&s@av@a{sv})", &action, &parameter, &platformData);
    request.startupId = StartupId(platformData);
    g_variant_unref(platformData);
    std::string problem;
    if (std::strcmp(action, kOpenMessageAction) != 0) {
      problem = std::string("no such action: ") + action;
    } else if (size_t count = g_variant_n_children(parameter); count == 1) {
      GVariant* boxed = g_variant_get_child_value(parameter, 0);
      GVariant* value = g_variant_get_variant(boxed);
      if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING)) request.messageId = g_variant_get_string(value, nullptr);
      else problem = std::string(kOpenMessageAction) + " takes a message id (a string) or nothing";
      g_variant_unref(value);
      g_variant_unref(boxed);
    } else if (count > 1) {
      problem = std::string(kOpenMessageAction) + " takes a message id (a string) or nothing";
    }
    g_variant_unref(parameter);
    if (!problem.empty())
      return g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.InvalidArgs",
                                                        problem.c_str());
  }
  // The caller gets its empty reply before the handler runs.
  g_dbus_method_invocation_return_value(invocation, nullptr);
  service->Deliver(request);
}

}  // namespace app
