#include "platform/proxy_resolver.h"

#include <gio/gio.h>

#include <atomic>
#include <memory>
#include <string_view>

#include "platform/trace.h"

namespace platform {
namespace {

constexpr guint kPollMilliseconds = 50;
// How long a lookup that was given up is still waited for to end; a resolver that never answers
// a cancellation is left behind after that.
constexpr auto kGraceAfterGivingUp = std::chrono::seconds(1);

// Written by GIO's callback on the waiting thread's private context. Shared, so that a lookup
// left behind still has somewhere to write when it ends.
struct Lookup {
  std::atomic<bool> done{false};
  gchar** proxies = nullptr;
  std::string error;
  ~Lookup() { g_strfreev(proxies); }
};

void OnLookedUp(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<std::shared_ptr<Lookup>> holder(static_cast<std::shared_ptr<Lookup>*>(data));
  Lookup& lookup = **holder;
  GError* error = nullptr;
  lookup.proxies = g_proxy_resolver_lookup_finish(G_PROXY_RESOLVER(source), result, &error);
  if (error) {
    lookup.error = error->message;
    g_error_free(error);
  }
  lookup.done = true;
}

gboolean KeepTicking(gpointer) { return G_SOURCE_CONTINUE; }

// GIO's stand-in when no resolver module is installed: it answers "direct://" for everything.
bool IsDummy(GProxyResolver* resolver) {
  return std::string_view(G_OBJECT_TYPE_NAME(resolver)) == "GDummyProxyResolver";
}

}  // namespace

std::optional<std::vector<std::string>> DesktopProxiesFor(const std::string& url,
                                                          std::chrono::milliseconds timeout,
                                                          const std::function<bool()>& cancelled) {
  GProxyResolver* resolver = g_proxy_resolver_get_default();
  if (!resolver || IsDummy(resolver)) return std::nullopt;

  // The lookup's answer arrives on a private context that this thread runs while it waits; a
  // tick wakes it to look at the deadline and the cancellation.
  GMainContext* context = g_main_context_new();
  g_main_context_push_thread_default(context);
  GCancellable* cancellable = g_cancellable_new();
  auto lookup = std::make_shared<Lookup>();
  g_proxy_resolver_lookup_async(resolver, url.c_str(), cancellable, OnLookedUp,
                                new std::shared_ptr<Lookup>(lookup));
  GSource* tick = g_timeout_source_new(kPollMilliseconds);
  g_source_set_callback(tick, KeepTicking, nullptr, nullptr);
  g_source_attach(tick, context);

  using Clock = std::chrono::steady_clock;
  Clock::time_point deadline = Clock::now() + timeout;
  bool gaveUp = false;
  while (!lookup->done) {
    Clock::time_point now = Clock::now();
    if (!gaveUp && (now >= deadline || (cancelled && cancelled()))) {
      if (now >= deadline) Log(LogLevel::kNotice, "the desktop's proxy for " + url + " took too long to find");
      g_cancellable_cancel(cancellable);
      gaveUp = true;
      deadline = now + kGraceAfterGivingUp;
    } else if (gaveUp && now >= deadline) {
      break;
    }
    g_main_context_iteration(context, TRUE);
  }

  g_source_destroy(tick);
  g_source_unref(tick);
  g_object_unref(cancellable);
  g_main_context_pop_thread_default(context);
  g_main_context_unref(context);

  if (gaveUp || !lookup->done || !lookup->proxies) {
    if (!lookup->error.empty() && !gaveUp)
      LogDebug("the desktop's proxy for " + url + " is unknown: " + lookup->error);
    return std::nullopt;
  }
  std::vector<std::string> proxies;
  for (gchar** proxy = lookup->proxies; *proxy; ++proxy) proxies.emplace_back(*proxy);
  return proxies;
}

}  // namespace platform
