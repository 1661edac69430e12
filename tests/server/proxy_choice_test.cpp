/*
 * Tests how the transport picks a proxy. ChooseProxy merges the desktop resolver's answer with
 * what the libcurl environment variables allow, ProxyForLog strips credentials, and
 * EnvironmentProxyFor reads those variables. End-to-end tests then make real calls through local
 * proxies named by http_proxy, by a PAC script or by GNOME's settings. Before any test runs, a
 * global initializer sets up GIO to take proxies from the environment, or, in a child process
 * marked by an environment variable, from GNOME's settings. Tests that need a component that is
 * not installed go through SkipOrFail.
 */
#include "server/proxy_choice.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string_view>

#include "platform/proxy_resolver.h"
#include "server/server_connection.h"
#include "support/raw_http_server.h"
#include "support/run_program.h"
#include "support/scoped_env.h"
#include "support/skip_or_fail.h"

namespace server {
namespace {

using testing_support::HttpReply;
using testing_support::RawHttpServer;
using testing_support::ScopedEnv;
using Kind = ProxyChoice::Kind;
using std::chrono::milliseconds;

// Set in the child process that tests GNOME's settings (see below).
constexpr const char* kGnomeChild = "VUMO_TEST_GNOME_PROXY_SETTINGS";

// GIO's resolver for GNOME's settings, which runs PAC scripts through glib-networking's PAC
// runner on the session bus; the settings live in memory, for this process alone.
bool UseGnomeProxySettings() {
  // Applies the environment-only setup first, then asks GIO for GNOME's resolver and makes the
  // desktop look like GNOME. This has to happen before GIO first picks its default resolver.
  testing_support::UseProxiesFromEnvironmentOnly();
  setenv("GIO_USE_PROXY_RESOLVER", "gnome", 1);
  setenv("XDG_CURRENT_DESKTOP", "GNOME", 1);
  return true;
}

// Evaluated during static initialization, before any test calls into GIO. Which setup runs depends
// only on whether the child marker is set.
const bool kProxiesFromEnvironment =
    std::getenv(kGnomeChild) ? UseGnomeProxySettings() : testing_support::UseProxiesFromEnvironmentOnly();

// Hosts under .test never resolve through DNS, so a call that reaches this URL must have gone
// through a proxy.
constexpr const char* kVendorUrl = "http://vendor.test/zelplex/vumo/rpc/vumo.php";

// The desktop's list is read in order, and the first entry libcurl can use wins: direct, or an
// http, https or socks proxy. socks and socks5 are rewritten to socks5h, other SOCKS schemes keep
// their spelling, and schemes such as ftp are skipped. A direct answer defers to usable
// environment variables. With no usable entry or no answer at all, libcurl is left to the
// environment unless the environment holds an unusable value, which forces a direct connection.
TEST(ProxyChoice, TheFirstAnswerLibcurlCanUseDecides) {
  using Answer = std::optional<std::vector<std::string>>;
  using E = EnvironmentProxy;
  struct Case {
    Answer desktop;
    E environment;
    ProxyChoice choice;
  } cases[] = {
      {Answer{{"direct://"}}, E::kNone, {Kind::kDirect, ""}},
      {Answer{{"direct://"}}, E::kUnusable, {Kind::kDirect, ""}},  // "pac+..." never reaches libcurl
      {Answer{{"direct://"}}, E::kUsable, {Kind::kEnvironment, ""}},
      {Answer{{"http://proxy.lan:3128", "direct://"}}, E::kNone, {Kind::kProxy, "http://proxy.lan:3128"}},
      {Answer{{"http://u:p@proxy.lan:3128"}}, E::kUsable, {Kind::kProxy, "http://u:p@proxy.lan:3128"}},
      {Answer{{"https://proxy.lan:443"}}, E::kNone, {Kind::kProxy, "https://proxy.lan:443"}},
      {Answer{{"socks5://proxy.lan:1080"}}, E::kNone, {Kind::kProxy, "socks5h://proxy.lan:1080"}},
      {Answer{{"socks://proxy.lan:1080"}}, E::kNone, {Kind::kProxy, "socks5h://proxy.lan:1080"}},
      {Answer{{"socks4a://proxy.lan:1080"}}, E::kNone, {Kind::kProxy, "socks4a://proxy.lan:1080"}},
      {Answer{{"SOCKS4://proxy.lan:1080"}}, E::kNone, {Kind::kProxy, "SOCKS4://proxy.lan:1080"}},
      {Answer{{"ftp://proxy.lan:21", "http://next.lan:8080"}}, E::kNone, {Kind::kProxy, "http://next.lan:8080"}},
      {Answer{{"ftp://proxy.lan:21", "direct://"}}, E::kNone, {Kind::kDirect, ""}},
      {Answer{{"ftp://proxy.lan:21"}}, E::kUsable, {Kind::kEnvironment, ""}},
      {Answer{std::vector<std::string>{}}, E::kNone, {Kind::kEnvironment, ""}},
      {std::nullopt, E::kNone, {Kind::kEnvironment, ""}},
      {std::nullopt, E::kUsable, {Kind::kEnvironment, ""}},
      {std::nullopt, E::kUnusable, {Kind::kDirect, ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.desktop && !c.desktop->empty() ? c.desktop->front() : "(none)")
                                    << " environment " << static_cast<int>(c.environment));
    // The kinds are compared as ints so that a mismatch prints a number.
    ProxyChoice choice = ChooseProxy(c.desktop, c.environment);
    EXPECT_EQ(static_cast<int>(choice.kind), static_cast<int>(c.choice.kind));
    EXPECT_EQ(choice.proxy, c.choice.proxy);
  }
}

// The log names the proxy but never its user's password.
TEST(ProxyChoice, TheLogShowsTheProxyWithoutItsCredentials) {
  struct {
    const char* uri;
    const char* shown;
  } cases[] = {{"http://u:p@proxy.lan:3128", "http://proxy.lan:3128"},
               {"socks5h://user@proxy.lan:1080/", "socks5h://proxy.lan:1080/"},
               {"http://u:p@ss@proxy.lan", "http://proxy.lan"},
               {"http://proxy.lan:3128/a@b", "http://proxy.lan:3128/a@b"},
               {"proxy.lan:3128", "proxy.lan:3128"}};
  // Everything before the last "@" of the authority is dropped, even when the password holds an
  // "@". An "@" in the path, and an address without a scheme, are left unchanged.
  for (const auto& c : cases) EXPECT_EQ(ProxyForLog(c.uri), c.shown) << c.uri;
}

// Only the lowercase variable for the scheme counts, except that HTTPS is also read in upper case,
// and then all_proxy in either case. An empty variable falls through, and an address without a
// scheme counts as HTTP. A pac+ or wpad address makes the result unusable even when all_proxy is
// set.
TEST(ProxyChoice, ReadsTheEnvironmentAsLibcurlDoes) {
  using E = EnvironmentProxy;
  struct Case {
    std::string scheme;
    std::map<std::string, std::string> variables;
    E expected;
  } cases[] = {
      {"http", {}, E::kNone},
      {"http", {{"http_proxy", "http://p:1"}}, E::kUsable},
      {"http", {{"http_proxy", "p:1"}}, E::kUsable},  // no scheme: an HTTP proxy
      {"http", {{"HTTP_PROXY", "http://p:1"}}, E::kNone},  // libcurl never reads it
      {"http", {{"https_proxy", "http://p:1"}}, E::kNone},
      {"https", {{"HTTPS_PROXY", "socks5://p:1"}}, E::kUsable},
      {"https", {{"https_proxy", ""}, {"all_proxy", "socks5h://p:1"}}, E::kUsable},
      {"http", {{"ALL_PROXY", "http://p:1"}}, E::kUsable},
      {"http", {{"http_proxy", "pac+http://127.0.0.1/proxy.pac"}}, E::kUnusable},
      {"http", {{"http_proxy", "wpad://"}}, E::kUnusable},
      {"http", {{"http_proxy", "pac+http://x/p.pac"}, {"all_proxy", "http://p:1"}}, E::kUnusable},
  };
  for (const Case& c : cases) {
    // The lookup is passed in, so the cases never touch the process environment.
    auto getenv = [&c](const char* name) -> const char* {
      auto found = c.variables.find(name);
      return found == c.variables.end() ? nullptr : found->second.c_str();
    };
    EXPECT_EQ(static_cast<int>(EnvironmentProxyFor(c.scheme, getenv)), static_cast<int>(c.expected))
        << c.scheme << " " << (c.variables.empty() ? "" : c.variables.begin()->first);
  }
}

// A reply with the single string "via proxy", which marks a call answered by the test proxy.
std::string XmlRpcReply() {
  return HttpReply("200 OK",
                   "<?xml version=\"1.0\"?><methodResponse><params><param><value><string>via proxy"
                   "</string></value></param></params></methodResponse>");
}

// The call to a host that is not on this machine, as the transport makes it; its reply's text.
std::string CallVendor(const std::string& url) {
  // A default HostInfo is enough here; only the reply's text is compared.
  ServerConnection connection(url, HostInfo());
  return connection.Call("getAllChannelsWithInfo", RpcValue::Array()).Text();
}

// True only when GIO's default resolver is the libproxy-backed one, which is what hands the proxy
// variables to libproxy.
bool GioResolvesProxies() {
  return std::string_view(G_OBJECT_TYPE_NAME(g_proxy_resolver_get_default())) == "GLibproxyResolver";
}

// The proxy variables reach GIO's resolver (as with no desktop settings), whose answer carries
// the request: the proxy receives it in absolute form and its reply is the call's.
TEST(ProxyChoice, AProxyTheResolverNamesCarriesTheCall) {
  ASSERT_TRUE(kProxiesFromEnvironment);
  if (!GioResolvesProxies())
    return testing_support::SkipOrFail("GIO has no libproxy resolver (install glib-networking)");
  RawHttpServer proxy(XmlRpcReply());
  std::string address = "http://127.0.0.1:" + std::to_string(proxy.Port());
  ScopedEnv variable("http_proxy", address);

  // The resolver answers with exactly the address that was set.
  auto answer = platform::DesktopProxiesFor(kVendorUrl, milliseconds(10000), {});
  ASSERT_TRUE(answer);
  EXPECT_EQ(*answer, std::vector<std::string>{address});
  EXPECT_EQ(CallVendor(kVendorUrl), "via proxy");
  ASSERT_EQ(proxy.Requests().size(), 1u);
  // rfind at position 0 checks that the request starts with the absolute-form request line.
  EXPECT_EQ(proxy.Requests()[0].rfind("POST http://vendor.test/zelplex/vumo/rpc/vumo.php HTTP/1.1\r\n", 0), 0u)
      << proxy.Requests()[0];

  // The resolver's exclusions: no proxy for the excluded host.
  ScopedEnv excluded("no_proxy", "vendor.test");
  // The resolver reads no_proxy too, and then answers direct for the excluded host.
  EXPECT_EQ(platform::DesktopProxiesFor(kVendorUrl, milliseconds(10000), {}),
            std::optional(std::vector<std::string>{"direct://"}));
}

// A PAC script (libproxy's "pac+" address, run by its WebKit runner) chooses per host.
TEST(ProxyChoice, APacScriptChoosesTheProxyForEachHost) {
  ASSERT_TRUE(kProxiesFromEnvironment);
  if (!GioResolvesProxies())
    return testing_support::SkipOrFail("GIO has no libproxy resolver (install glib-networking)");
  RawHttpServer proxy(XmlRpcReply());
  // The server behind this port is destroyed at once, so connections to the port are refused.
  int closedPort;
  {
    RawHttpServer gone("");
    closedPort = gone.Port();
  }
  // Each host gets a different answer: the test proxy with a DIRECT fallback, the closed port, or
  // a SOCKS5 proxy. Any other host goes direct.
  std::string script =
      "function FindProxyForURL(url, host) {\n"
      "  if (host == \"vendor.test\") return \"PROXY 127.0.0.1:" + std::to_string(proxy.Port()) + "; DIRECT\";\n"
      "  if (host == \"refused.test\") return \"PROXY 127.0.0.1:" + std::to_string(closedPort) + "\";\n"
      "  if (host == \"socks.test\") return \"SOCKS5 127.0.0.1:1080\";\n"
      "  return \"DIRECT\";\n"
      "}\n";
  RawHttpServer pac(HttpReply("200 OK", script, true, "Content-Type: application/x-ns-proxy-autoconfig\r\n"));
  // The pac+ prefix passes the script's URL to libproxy through the ordinary proxy variable.
  ScopedEnv variable("http_proxy", "pac+" + pac.Url("/proxy.pac"));

  auto vendor = platform::DesktopProxiesFor(kVendorUrl, milliseconds(10000), {});
  // If libproxy cannot run the script, it answers direct or not at all, and the checks below would
  // prove nothing.
  if (!vendor || vendor->empty() || vendor->front() == "direct://")
    return testing_support::SkipOrFail("libproxy runs no PAC script here (install libproxy1-plugin-webkit)");
  EXPECT_EQ(ChooseProxy(vendor, EnvironmentProxyFor("http")),
            (ProxyChoice{Kind::kProxy, "http://127.0.0.1:" + std::to_string(proxy.Port())}));
  EXPECT_EQ(ChooseProxy(platform::DesktopProxiesFor("http://socks.test/", milliseconds(10000), {}),
                        EnvironmentProxyFor("http")),
            (ProxyChoice{Kind::kProxy, "socks5h://127.0.0.1:1080"}));
  // DIRECT: no proxy at all (libcurl must not take the "pac+" variable for one).
  EXPECT_EQ(ChooseProxy(platform::DesktopProxiesFor("http://other.test/", milliseconds(10000), {}),
                        EnvironmentProxyFor("http")),
            (ProxyChoice{Kind::kDirect, ""}));

  EXPECT_EQ(CallVendor(kVendorUrl), "via proxy");
  ASSERT_EQ(proxy.Requests().size(), 1u);
  EXPECT_EQ(proxy.Requests()[0].rfind("POST http://vendor.test/zelplex/vumo/rpc/vumo.php HTTP/1.1\r\n", 0), 0u);

  // A proxy that refuses fails the call as a refusing server always has.
  try {
    // The refused connection ends as a ProxyError with code -2 and the text for internet error
    // 12029.
    CallVendor("http://refused.test/zelplex/vumo/rpc/vumo.php");
    ADD_FAILURE() << "the call went through";
  } catch (const ProxyError& e) {
    EXPECT_EQ(e.Code(), -2);
    EXPECT_STREQ(e.what(), "Unable to send request: A connection with the server could not be established "
                           "(error 12029)");
  }
}

// The desktop's own settings: GNOME's proxy mode "auto" with an autoconfig address. The resolver
// is chosen once per process, so the test runs again in a child on a private session bus.
TEST(ProxyChoice, GnomesAutomaticSettingsChooseTheProxy) {
  // In the parent process, the test runs only itself again in a child under a fresh session bus,
  // and reports a skip when the child skipped.
  if (!std::getenv(kGnomeChild)) {
    if (access("/usr/bin/dbus-run-session", X_OK) != 0)
      return testing_support::SkipOrFail("dbus-run-session is missing (install dbus)");
    ScopedEnv child(kGnomeChild, "1");
    // /proc/self/exe gives the path of this test binary.
    std::string self = std::filesystem::read_symlink("/proc/self/exe");
    testing_support::ProgramResult run = testing_support::RunProgram(
        "/usr/bin/dbus-run-session",
        {"--", self, "--gtest_filter=ProxyChoice.GnomesAutomaticSettingsChooseTheProxy"});
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    if (run.out.find("[  SKIPPED ]") != std::string::npos) GTEST_SKIP() << run.out;
    return;
  }
  // Skips when the schema is not installed, because g_settings_new aborts on an unknown schema.
  GSettingsSchemaSource* schemas = g_settings_schema_source_get_default();
  GSettingsSchema* schema = schemas ? g_settings_schema_source_lookup(schemas, "org.gnome.system.proxy", TRUE) : nullptr;
  if (!schema) return testing_support::SkipOrFail("GNOME's proxy settings are not installed (gsettings-desktop-schemas)");
  g_settings_schema_unref(schema);
  RawHttpServer proxy(XmlRpcReply());
  RawHttpServer pac(HttpReply("200 OK", "function FindProxyForURL(url, host) { return host == \"vendor.test\" ? "
                                        "\"PROXY 127.0.0.1:" + std::to_string(proxy.Port()) + "\" : \"DIRECT\"; }"));
  // Writes mode "auto" and the PAC address, then drops the settings object; the written values
  // remain for the resolver to read.
  GSettings* settings = g_settings_new("org.gnome.system.proxy");
  g_settings_set_string(settings, "mode", "auto");
  g_settings_set_string(settings, "autoconfig-url", pac.Url("/proxy.pac").c_str());
  g_object_unref(settings);

  // GIO must have picked GNOME's resolver, as the environment set at start-up asked.
  EXPECT_STREQ(G_OBJECT_TYPE_NAME(g_proxy_resolver_get_default()), "GProxyResolverGnome");
  EXPECT_EQ(platform::DesktopProxiesFor("http://other.test/", milliseconds(10000), {}),
            std::optional(std::vector<std::string>{"direct://"}));
  EXPECT_EQ(CallVendor(kVendorUrl), "via proxy");
  ASSERT_EQ(proxy.Requests().size(), 1u);
  EXPECT_EQ(proxy.Requests()[0].rfind("POST http://vendor.test/zelplex/vumo/rpc/vumo.php HTTP/1.1\r\n", 0), 0u);
}

// A PAC script's server that never answers holds no request for longer than the time given, and a
// cancellation ends the wait at once.
TEST(ProxyChoice, ALookupThatGetsNoAnswerIsBoundedAndCancellable) {
  ASSERT_TRUE(kProxiesFromEnvironment);
  if (!GioResolvesProxies())
    return testing_support::SkipOrFail("GIO has no libproxy resolver (install glib-networking)");
  // This server never answers, so fetching the script waits until the lookup gives up.
  RawHttpServer pac("", true);
  ScopedEnv variable("http_proxy", "pac+" + pac.Url("/proxy.pac"));
  using Clock = std::chrono::steady_clock;

  Clock::time_point start = Clock::now();
  // A 300 ms limit ends the lookup with no answer; the bound of 2500 ms leaves room for slow
  // machines.
  EXPECT_EQ(platform::DesktopProxiesFor(kVendorUrl, milliseconds(300), {}), std::nullopt);
  EXPECT_LT(Clock::now() - start, milliseconds(2500));

  start = Clock::now();
  int asked = 0;
  // The callback is polled during the wait and reports cancellation from its third call on, so the
  // lookup ends long before its 60-second limit.
  EXPECT_EQ(platform::DesktopProxiesFor(kVendorUrl, milliseconds(60000), [&asked] { return ++asked > 2; }),
            std::nullopt);
  EXPECT_LT(Clock::now() - start, milliseconds(2500));
  EXPECT_GT(asked, 2);
}

}  // namespace
}  // namespace server
