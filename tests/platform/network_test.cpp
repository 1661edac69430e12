#include "platform/network.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <future>
#include <string>
#include <thread>

namespace platform {
namespace {

using C = Connectivity;

TEST(Network, OnlineIsWhatTheMonitorSaysAndTheInterfacesOnlyWithoutOne) {
  struct Case {
    std::optional<MonitorState> monitor;
    bool interfaceUp;
    bool online;
  } cases[] = {
      {MonitorState{true, C::kFull, false}, false, true},
      {MonitorState{false, C::kFull, false}, false, true},
      {MonitorState{false, C::kLimited, false}, false, true},
      {MonitorState{true, C::kPortal, false}, false, true},   // available: a captive portal may let it through
      {MonitorState{false, C::kPortal, false}, true, false},  // the monitor wins over the interfaces
      {MonitorState{false, C::kLocal, false}, true, false},
      {MonitorState{true, C::kLocal, false}, false, true},
      {std::nullopt, true, true},
      {std::nullopt, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.monitor ? static_cast<int>(c.monitor->connectivity) : 0)
                                    << " available " << (c.monitor && c.monitor->available)
                                    << " interfaces " << c.interfaceUp);
    EXPECT_EQ(IsOnline(c.monitor, c.interfaceUp), c.online);
  }
}

TEST(Network, LoopbackHosts) {
  for (const char* host : {"localhost", "LOCALHOST", "127.0.0.1", "127.9.8.7", "::1", "[::1]"})
    EXPECT_TRUE(IsLoopbackHost(host)) << host;
  for (const char* host : {"", "128.0.0.1", "10.0.0.1", "::2", "[::]", "localhost.example", "vendor.test"})
    EXPECT_FALSE(IsLoopbackHost(host)) << host;
}

// A GNetworkMonitor of the test's own, chosen by GIO as its default. Like GIO's real monitors it
// delivers each change from a source on the main context that was the thread's default when it
// was made, so the platform only learns of a change when something runs that context.
struct FakeMonitor {
  GObject parent;
  gboolean available;
  GNetworkConnectivity connectivity;
  gboolean metered;
  GMainContext* context;
};

enum { kPropAvailable = 1, kPropMetered, kPropConnectivity };

void FakeGetProperty(GObject* object, guint id, GValue* value, GParamSpec*) {
  auto* self = reinterpret_cast<FakeMonitor*>(object);
  if (id == kPropAvailable) g_value_set_boolean(value, self->available);
  if (id == kPropMetered) g_value_set_boolean(value, self->metered);
  if (id == kPropConnectivity) g_value_set_enum(value, self->connectivity);
}

void FakeClassInit(gpointer klass, gpointer) {
  GObjectClass* object = G_OBJECT_CLASS(klass);
  object->get_property = FakeGetProperty;
  g_object_class_override_property(object, kPropAvailable, "network-available");
  g_object_class_override_property(object, kPropMetered, "network-metered");
  g_object_class_override_property(object, kPropConnectivity, "connectivity");
}

void FakeInstanceInit(GTypeInstance* instance, gpointer) {
  auto* self = reinterpret_cast<FakeMonitor*>(instance);
  self->connectivity = G_NETWORK_CONNECTIVITY_LOCAL;
  self->context = g_main_context_ref_thread_default();
}

gboolean FakeCanReach(GNetworkMonitor*, GSocketConnectable*, GCancellable*, GError**) { return TRUE; }
void FakeMonitorInterfaceInit(gpointer iface, gpointer) {
  static_cast<GNetworkMonitorInterface*>(iface)->can_reach = FakeCanReach;
}
gboolean FakeInitableInit(GInitable*, GCancellable*, GError**) { return TRUE; }
void FakeInitableInterfaceInit(gpointer iface, gpointer) { static_cast<GInitableIface*>(iface)->init = FakeInitableInit; }

GType FakeMonitorType() {
  static GType type = [] {
    GTypeInfo info{};
    info.class_size = sizeof(GObjectClass);
    info.class_init = FakeClassInit;
    info.instance_size = sizeof(FakeMonitor);
    info.instance_init = FakeInstanceInit;
    GType t = g_type_register_static(G_TYPE_OBJECT, "VumoFakeNetworkMonitor", &info, GTypeFlags(0));
    GInterfaceInfo initable{FakeInitableInterfaceInit, nullptr, nullptr};
    g_type_add_interface_static(t, G_TYPE_INITABLE, &initable);
    GInterfaceInfo monitor{FakeMonitorInterfaceInit, nullptr, nullptr};
    g_type_add_interface_static(t, G_TYPE_NETWORK_MONITOR, &monitor);
    return t;
  }();
  return type;
}

// Before anything in this process asks GIO for its monitor: ours, by name and by priority.
const bool kFakeMonitorInstalled = [] {
  g_vfs_get_default();  // registers GIO's extension points and loads its modules
  g_io_extension_point_implement(G_NETWORK_MONITOR_EXTENSION_POINT_NAME, FakeMonitorType(),
                                 "vumo-test-monitor", 1000);
  setenv("GIO_USE_NETWORK_MONITOR", "vumo-test-monitor", 1);
  return true;
}();

struct Change {
  FakeMonitor* monitor;
  gboolean available;
  GNetworkConnectivity connectivity;
  gboolean metered;
};

// Posts a change the way a real monitor's netlink or D-Bus source delivers one.
void PostChange(FakeMonitor* monitor, bool available, GNetworkConnectivity connectivity, bool metered) {
  GSource* idle = g_idle_source_new();
  g_source_set_callback(
      idle,
      [](gpointer data) -> gboolean {
        auto* change = static_cast<Change*>(data);
        FakeMonitor* m = change->monitor;
        m->available = change->available;
        m->connectivity = change->connectivity;
        m->metered = change->metered;
        g_object_notify(G_OBJECT(m), "connectivity");
        g_signal_emit_by_name(m, "network-changed", m->available);
        return G_SOURCE_REMOVE;
      },
      new Change{monitor, available, connectivity, metered}, [](gpointer data) { delete static_cast<Change*>(data); });
  g_source_attach(idle, monitor->context);
  g_source_unref(idle);
}

// No main loop runs here (as in vumoctl and the launcher): every query takes in what the monitor
// posted since the last one, on whichever thread asks.
TEST(Network, FollowsTheMonitorWithoutAMainLoop) {
  ASSERT_TRUE(kFakeMonitorInstalled);
  std::optional<MonitorState> first = CurrentMonitorState();
  GNetworkMonitor* gio = g_network_monitor_get_default();
  ASSERT_STREQ(G_OBJECT_TYPE_NAME(gio), "VumoFakeNetworkMonitor");
  auto* fake = reinterpret_cast<FakeMonitor*>(gio);
  ASSERT_TRUE(first);
  EXPECT_FALSE(IsNetworkUp());  // local only, whatever the interfaces say

  struct Step {
    bool available;
    GNetworkConnectivity connectivity;
    bool metered;
    bool online;
  } steps[] = {
      {true, G_NETWORK_CONNECTIVITY_FULL, false, true},
      {false, G_NETWORK_CONNECTIVITY_LOCAL, false, false},
      {true, G_NETWORK_CONNECTIVITY_LIMITED, true, true},
      {false, G_NETWORK_CONNECTIVITY_PORTAL, true, false},
      {true, G_NETWORK_CONNECTIVITY_FULL, false, true},
  };
  bool fromWorker = false;
  for (const Step& step : steps) {
    SCOPED_TRACE(testing::Message() << "connectivity " << step.connectivity << (fromWorker ? " (worker)" : ""));
    PostChange(fake, step.available, step.connectivity, step.metered);
    if (fromWorker) {
      // A worker thread asks (as the transport does): it takes the change in itself.
      auto answer = std::async(std::launch::async, [] { return std::pair(IsNetworkUp(), IsNetworkMetered()); });
      EXPECT_EQ(answer.get(), std::pair(step.online, step.metered));
    } else {
      EXPECT_EQ(IsNetworkUp(), step.online);
      EXPECT_EQ(IsNetworkMetered(), step.metered);
    }
    std::optional<MonitorState> state = CurrentMonitorState();
    ASSERT_TRUE(state);
    EXPECT_EQ(static_cast<int>(state->connectivity), static_cast<int>(step.connectivity));
    fromWorker = !fromWorker;
  }
}

}  // namespace
}  // namespace platform
