#include "platform/network.h"

#include <arpa/inet.h>
#include <gio/gio.h>
#include <ifaddrs.h>
#include <net/if.h>

#include <atomic>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/signal_connection.h"
#include "platform/text.h"
#include "platform/trace.h"

namespace platform {
namespace {

// Events a query takes in from the private context at most before it answers, so that a
// monitor that keeps posting cannot hold it.
constexpr int kMaxDispatches = 64;

std::atomic<bool> watchFromMainLoop{false};

// GIO's default monitor and its last report. The report is read again on every change the
// monitor announces, on the thread that takes the changes in, and kept in atomics so that any
// thread can read it without touching the monitor.
class NetworkWatch {
 public:
  // Made on first use and kept for the life of the process (never destroyed: a main loop may
  // still deliver changes while the process ends).
  static NetworkWatch& Instance() {
    static NetworkWatch* watch = new NetworkWatch(watchFromMainLoop.load());
    return *watch;
  }

  bool FromMainLoop() const { return context_ == nullptr; }

  std::optional<MonitorState> State() {
    if (!monitor_) return std::nullopt;
    TakeInChanges();
    MonitorState state;
    state.available = available_.load();
    state.connectivity = static_cast<Connectivity>(connectivity_.load());
    state.metered = metered_.load();
    return state;
  }

 private:
  explicit NetworkWatch(bool fromMainLoop) {
    // The monitor's sources attach to the thread-default context of the thread that makes it.
    if (!fromMainLoop) {
      context_ = g_main_context_new();
      g_main_context_push_thread_default(context_);
    }
    GNetworkMonitor* monitor = g_network_monitor_get_default();
    // GIO's base monitor is its fall-back where no real one starts: it watches nothing and
    // always says "available", so it cannot tell.
    if (monitor && std::string_view(G_OBJECT_TYPE_NAME(monitor)) != "GNetworkMonitorBase") {
      monitor_ = G_NETWORK_MONITOR(g_object_ref(monitor));
      Read();
      changed_ = SignalConnection(monitor_, "network-changed", G_CALLBACK(OnNetworkChanged), this);
      notified_ = SignalConnection(monitor_, "notify", G_CALLBACK(OnNotify), this);
    }
    if (context_) g_main_context_pop_thread_default(context_);
    LogDebug(std::string("network monitor: ") +
             (monitor_ ? G_OBJECT_TYPE_NAME(monitor_) : "none that can tell; the interfaces decide"));
  }

  void Read() {
    available_ = g_network_monitor_get_network_available(monitor_) != FALSE;
    connectivity_ = static_cast<int>(g_network_monitor_get_connectivity(monitor_));
    metered_ = g_network_monitor_get_network_metered(monitor_) != FALSE;
  }
  static void OnNetworkChanged(GNetworkMonitor*, gboolean, gpointer self) {
    static_cast<NetworkWatch*>(self)->Read();
  }
  static void OnNotify(GObject*, GParamSpec*, gpointer self) { static_cast<NetworkWatch*>(self)->Read(); }

  // Without a main loop the changes wait on the private context until a query runs it.
  void TakeInChanges() {
    if (!context_) return;
    std::lock_guard lock(mutex_);
    if (!g_main_context_acquire(context_)) return;
    for (int i = 0; i < kMaxDispatches && g_main_context_iteration(context_, FALSE); ++i) {
    }
    g_main_context_release(context_);
  }

  GNetworkMonitor* monitor_ = nullptr;
  GMainContext* context_ = nullptr;  // null: the default main context's loop takes changes in
  std::mutex mutex_;
  std::atomic<bool> available_{false};
  std::atomic<int> connectivity_{static_cast<int>(Connectivity::kLocal)};
  std::atomic<bool> metered_{false};
  SignalConnection changed_, notified_;  // last: they would go before what the handlers reach
};

}  // namespace

bool IsOnline(const std::optional<MonitorState>& monitor, bool interfaceUp) {
  if (!monitor) return interfaceUp;
  return monitor->available || monitor->connectivity == Connectivity::kFull ||
         monitor->connectivity == Connectivity::kLimited;
}

bool IsInterfaceUp() {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return false;
  bool up = false;
  for (ifaddrs* entry = list; entry && !up; entry = entry->ifa_next) {
    if (!entry->ifa_addr || !(entry->ifa_flags & IFF_UP) || (entry->ifa_flags & IFF_LOOPBACK))
      continue;
    int family = entry->ifa_addr->sa_family;
    up = family == AF_INET || family == AF_INET6;
  }
  freeifaddrs(list);
  return up;
}

std::optional<MonitorState> CurrentMonitorState() { return NetworkWatch::Instance().State(); }

bool IsNetworkUp() {
  std::optional<MonitorState> monitor = CurrentMonitorState();
  return IsOnline(monitor, !monitor && IsInterfaceUp());
}

bool IsNetworkMetered() {
  std::optional<MonitorState> monitor = CurrentMonitorState();
  return monitor && monitor->metered;
}

void WatchNetworkFromMainLoop() {
  watchFromMainLoop = true;
  if (!NetworkWatch::Instance().FromMainLoop())
    LogDebug("the network monitor was made before the main loop was named; it keeps its own context");
}

bool IsLoopbackHost(std::string_view host) {
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  if (EqualsNoCase(host, "localhost")) return true;
  std::string text(host);
  in_addr v4{};
  if (inet_pton(AF_INET, text.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  return inet_pton(AF_INET6, text.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

}  // namespace platform
