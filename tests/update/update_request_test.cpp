#include "update/update_request.h"

#include <gtest/gtest.h>

namespace update {
namespace {

// The first two fields are the service and test hosts, which the loop below confirms by assigning
// serviceHost, and the third and fourth are the domain that is replaced and the one that replaces
// it.
TEST(UpdateRequest, TheHostIsTheEndpointsWithTheWebDomain) {
  server::Deployment deployment{"rpc.vumo-service.net", "rpctest.VUMO-Service.net", "vumo-service.net",
                                "quorvane.com", "www.quorvane.com", ""};
  EXPECT_EQ(UpdateHost(deployment, false), "rpc.quorvane.com");
  // The test host is written in mixed case and still has its domain replaced, so the domain
  // comparison ignores case.
  EXPECT_EQ(UpdateHost(deployment, true), "rpctest.quorvane.com");
  struct Case {
    std::string host, expected;
  } cases[] = {
      {"rpc.vumo-service.net:8080", "rpc.quorvane.com:8080"},
      {"127.0.0.1:8080", "127.0.0.1:8080"},
      {"[::1]:8080", "[::1]:8080"},
      {"::1", "::1"},
      {"updates.example.org", "updates.example.org"},
      {"vumo-service.net", "quorvane.com"},
      {"xvumo-service.net", "xvumo-service.net"},
  };
  for (const Case& c : cases) {
    deployment.serviceHost = c.host;
    EXPECT_EQ(UpdateHost(deployment, false), c.expected) << c.host;
  }
}

TEST(UpdateRequest, ThePathNamesPlatformVersionAndTheEncodedSource) {
  EXPECT_EQ(UpdatePath("QORV"), "/vumo/update.php?PLAT=linux&VERS=0120&SRCE=QORV");
  // The space, '&', '=' and '/' in the source become %20, %26, %3D and %2F, with uppercase hex, so
  // the source cannot break the query apart.
  EXPECT_EQ(UpdatePath("a b&c=d/é€"), "/vumo/update.php?PLAT=linux&VERS=0120&SRCE=a%20b%26c%3Dd%2F%E9%E2%82%AC");
  server::Deployment deployment{"127.0.0.1:9", "", "vumo-service.net", "quorvane.com", "", ""};
  EXPECT_EQ(UpdateUrl(deployment, false, "X"), "http://127.0.0.1:9/vumo/update.php?PLAT=linux&VERS=0120&SRCE=X");
}

}  // namespace
}  // namespace update
