#include "update/http_download.h"

#include <gtest/gtest.h>

#include "platform/proxy_resolver.h"
#include "support/raw_http_server.h"
#include "support/scoped_env.h"
#include "support/skip_or_fail.h"

namespace update {
namespace {

const bool kProxiesFromEnvironment = testing_support::UseProxiesFromEnvironmentOnly();

// The update download takes the proxy GIO's resolver chooses, as the XML-RPC calls do: here a PAC
// script's (an address only the resolver understands, so libcurl alone would not get there).
TEST(HttpDownload, TheProxyTheDesktopChoosesCarriesTheDownload) {
  ASSERT_TRUE(kProxiesFromEnvironment);
  testing_support::RawHttpServer proxy(testing_support::HttpReply("200 OK", "signed bytes"));
  testing_support::RawHttpServer pac(testing_support::HttpReply(
      "200 OK", "function FindProxyForURL(url, host) { return \"PROXY 127.0.0.1:" +
                    std::to_string(proxy.Port()) + "\"; }"));
  testing_support::ScopedEnv variable("http_proxy", "pac+" + pac.Url("/proxy.pac"));
  const std::string url = "http://updates.test/vumo/update.php?PLAT=x";
  auto answer = platform::DesktopProxiesFor(url, std::chrono::seconds(10), {});
  if (!answer || answer->empty() || answer->front() == "direct://")
    return testing_support::SkipOrFail("GIO runs no PAC script here (glib-networking, libproxy1-plugin-webkit)");

  HttpDownload download(url, "ua", {});
  ASSERT_TRUE(download.Send());
  EXPECT_EQ(download.Status(), 200);
  char buffer[64];
  long count = download.Read(buffer, sizeof buffer);
  EXPECT_EQ(std::string(buffer, count > 0 ? count : 0), "signed bytes");
  ASSERT_EQ(proxy.Requests().size(), 1u);
  EXPECT_EQ(proxy.Requests()[0].rfind("GET " + url + " HTTP/1.1\r\n", 0), 0u) << proxy.Requests()[0];
}

}  // namespace
}  // namespace update
