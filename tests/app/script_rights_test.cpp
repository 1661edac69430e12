/*
 * Tests the two checks around the page's script object: which page addresses may use it, and which
 * posted messages are taken as calls. kRights is shared by both checks, and a call must pass the
 * token test in ParseScriptMessage and then AcceptScriptCall.
 */
#include "app/script_rights.h"

#include <gtest/gtest.h>

namespace {

using app::ScriptCall;

// Holds, in order, the local host and port allowed over http, the service domain, and the one file
// folder allowed.
const app::ScriptRights kRights{{"127.0.0.1:8080"}, "vumo-service.net", "/opt/vumo/messages/"};

// Files must lie under the folder, so an encoded space or ".." climbing out fails; the local
// server must match host and port exactly; the domain may carry subdomains, any case and a port
// over http or https, but not sit inside another host name, the user part or the query.
TEST(ScriptRights, OnlyLocalPagesAndTheServicesPagesMayUseTheScriptObject) {
  struct Case {
    const char* url;
    bool allowed;
  } cases[] = {
      {"res:///opt/vumo/vumoClient/EMPTY.HTML", true},
      {"file:///opt/vumo/messages/EMPTY.HTML", true},
      {"file:///opt/vumo/messages%20old/x.htm", false},
      {"file:///opt/vumo/messages/../../home/u/x.htm", false},
      {"file:///home/u/evil.htm", false},
      {"http://127.0.0.1:8080/pages/own.htm", true},
      {"http://127.0.0.1:8081/pages/own.htm", false},
      {"http://localhost:8080/pages/own.htm", false},
      {"https://vumo-service.net/x", true},
      {"https://www.VUMO-Service.net:443/x?y", true},
      {"http://a.b.vumo-service.net/x", true},
      {"http://evilvumo-service.net/x", false},
      {"http://vumo-service.net.evil.com/x", false},  // the domain in the middle of a host
      {"http://vumo-service.net@evil.com/x", false},  // the domain as user information
      {"http://evil.com/?vumo-service.net", false},
      {"ftp://www.vumo-service.net/x", false},
      {"about:blank", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(app::MayUseScriptObject(c.url, kRights), c.allowed) << c.url;
}

TEST(ScriptRights, OnlyCallsCarryingTheTokenFromAnAllowedPageAreTakenNewWindowsFromAnyPage) {
  // Each token is 32 characters and a new one is made on each call.
  const std::string token = app::NewScriptToken();
  EXPECT_EQ(token.size(), 32u);
  EXPECT_NE(token, app::NewScriptToken());
  const std::string service = "http://127.0.0.1:8080/pages/own.htm", foreign = "http://evil.com/";
  // A message is the token, a \x01 separator, the name, a separator and the argument, which keeps
  // any later separators; without the right token the first field is read as the name, as "0000"
  // shows, and the call is refused, while __newWindow is accepted from any page.
  struct Case {
    std::string message, page;
    bool accepted;
    std::string name, argument;
  } cases[] = {
      {token + "\x01" "DeleteMessage\x01", service, true, "DeleteMessage", ""},
      {token + "\x01" "DownloadUpdate\x01" "a\x01" "b", service, true, "DownloadUpdate", "a\x01" "b"},
      {"DeleteMessage\x01", service, false, "DeleteMessage", ""},             // posted by another script
      {"0000\x01" "DeleteMessage\x01", service, false, "0000", "DeleteMessage\x01"},  // a guessed token
      {token + "\x01" "DeleteMessage\x01", foreign, false, "DeleteMessage", ""},  // the page moved on
      {"__newWindow\x01http://x/", foreign, true, "__newWindow", "http://x/"},
  };
  for (const Case& c : cases) {
    ScriptCall call = app::ParseScriptMessage(c.message, token);
    EXPECT_EQ(app::AcceptScriptCall(call, c.page, kRights), c.accepted) << c.message;
    EXPECT_EQ(call.name, c.name);
    EXPECT_EQ(call.argument, c.argument);
  }
}

}  // namespace
