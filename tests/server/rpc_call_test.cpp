/*
 * Runs the RPC client against a local raw HTTP server that replays one fixed reply. The tests
 * check how each failed exchange becomes a ProxyError with a code and a message, and how RpcCall
 * encodes a request and fills its typed result slots. They also check how ServerConnection splits
 * its URL and how a cancel token stops a call. CallAgainst builds a fresh server and connection
 * for every reply, so cases share no state. Transport time-outs are a process-wide setting, so the
 * test that shortens them puts the saved values back before it asserts.
 */
#include "server/rpc_call.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "server/cancellation.h"
#include "server/http_post.h"
#include "server/server_connection.h"
#include "support/raw_http_server.h"

namespace server {
namespace {

using testing_support::HttpReply;
using testing_support::RawHttpServer;

// Wraps one value element in a successful method response, so each case only spells out the part
// under test.
std::string Response(const std::string& value) {
  return "<?xml version=\"1.0\"?><methodResponse><params><param>" + value +
         "</param></params></methodResponse>";
}

// Wraps raw struct members in a fault response, so cases can leave out faultCode or faultString,
// or give them the wrong type.
std::string Fault(const std::string& members) {
  return "<?xml version=\"1.0\"?><methodResponse><fault><value><struct>" + members +
         "</struct></value></fault></methodResponse>";
}

// Turns a success or a caught ProxyError into plain values that a table of cases can compare; a
// success gives code 0 and an empty message.
struct Outcome {
  bool ok;
  int32_t code;
  std::string message;
};

// The server lives only for this one call; hang makes it accept without answering. Only ProxyError
// is caught, so any other exception escapes and fails the test.
Outcome CallAgainst(const std::string& reply, bool hang = false) {
  RawHttpServer server(reply, hang);
  try {
    ServerConnection connection(server.Url(), HostInfo());
    connection.Call("getAllChannelsWithInfo", RpcValue::Array());
    return {true, 0, ""};
  } catch (const ProxyError& e) {
    return {false, e.Code(), e.what()};
  }
}

TEST(RpcCall, ReportsEveryFailureOfTheExchangeWithItsCodeAndText) {
  // Declares a 40,000,000-byte body but sends only a fragment. The expected text comes from the
  // Content-Length check, not from reading the body as in the short body case.
  std::string big = "HTTP/1.1 200 OK\r\nContent-Length: 40000000\r\n\r\n<methodResponse>";
  struct {
    std::string name, reply;
    int32_t code;
    std::string message;
  } cases[] = {
      {"404", HttpReply("404 Not Found", "<html>no</html>"), -2, "Invalid HTTP code 404 from server"},
      {"500", HttpReply("500 Internal Server Error", ""), -2, "Invalid HTTP code 500 from server"},
      {"no length", HttpReply("200 OK", Response("<value>x</value>"), false), -2,
       "Invalid Content-Length from server: The requested header could not be found (error 12150)"},
      {"chunked",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n", -2,
       "Invalid Content-Length from server: The requested header could not be found (error 12150)"},
      {"short body", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n<methodResponse>", -2,
       "Unable to read response from server: The connection with the server was terminated "
       "abnormally (error 12030)"},
      {"empty", HttpReply("200 OK", ""), -3, "Empty response from server"},
      {"too large", big, -2, "Invalid Content-Length from server: File too large (error 27)"},
      {"html", HttpReply("200 OK", "<html><body>Service unavailable</body></html>"), -3,
       "Invalid server response"},
      {"garbage", HttpReply("200 OK", "\x01\x02 not xml"), -3, "Invalid server response"},
      {"fault", HttpReply("200 OK", Fault("<member><name>faultCode</name><value><int>4</int>"
                                          "</value></member><member><name>faultString</name>"
                                          "<value><string>x</string></value></member>")),
       4, "x"},
      {"only faultString",
       HttpReply("200 OK", Fault("<member><name>faultString</name><value>bad</value></member>")),
       0, "bad"},
      {"faultCode not an int",
       HttpReply("200 OK", Fault("<member><name>faultCode</name><value>x</value></member>")), 0,
       ""},
  };
  // The codes group the failures: -2 for transport and header problems, and -3 for a body that is
  // empty or is not a method response. For faults the code is the server's own faultCode, or 0
  // when it is missing or not an int; the message is empty when faultString is absent.
  for (const auto& c : cases) {
    Outcome outcome = CallAgainst(c.reply);
    EXPECT_FALSE(outcome.ok) << c.name;
    EXPECT_EQ(outcome.code, c.code) << c.name;
    EXPECT_EQ(outcome.message, c.message) << c.name;
  }
}

// A struct under params counts as success when it carries no faultCode or faultString members.
TEST(RpcCall, AStructWithoutFaultMembersSucceeds) {
  EXPECT_TRUE(CallAgainst(HttpReply(
                              "200 OK", Response("<value><struct><member><name>a</name><value>1"
                                                 "</value></member></struct></value>")))
                  .ok);
}

TEST(RpcCall, RefusedAndHungServersFailWithTheSendError) {
  int closedPort;
  {
    // Leaving the scope destroys the server, so the port it held is expected to refuse the
    // connection.
    RawHttpServer gone("");
    closedPort = gone.Port();
  }
  try {
    ServerConnection connection("http://127.0.0.1:" + std::to_string(closedPort) + "/x",
                                HostInfo());
    connection.Call("m", RpcValue::Array());
    ADD_FAILURE();
  } catch (const ProxyError& e) {
    EXPECT_EQ(e.Code(), -2);
    EXPECT_STREQ(e.what(),
                 "Unable to send request: A connection with the server could not be established "
                 "(error 12029)");
  }
  TransportTimeouts saved = CurrentTransportTimeouts();
  // Shortens the time-outs so the hung server fails quickly, and restores them straight after the
  // call so that later tests run with the original values.
  SetTransportTimeouts({2, 1});
  Outcome hung = CallAgainst("", true);
  SetTransportTimeouts(saved);
  EXPECT_EQ(hung.code, -2);
  // A hung server shows up as a send failure with the time-out text, not as a read failure.
  EXPECT_EQ(hung.message, "Unable to send request: The operation timed out (error 12002)");
}

TEST(RpcCall, SendsCompactXmlAndReadsResultSlots) {
  // The reply contains entity references, so StringResult must come back with them resolved.
  RawHttpServer server(HttpReply("200 OK", Response("<value><string>Zürich &amp; &lt;co&gt;</string></value>")));
  RpcCall call(server.Url("/zelplex/vumo/rpc/vumo.php?debug=1"), "VUMO Client/1.20 (test)",
               "registerNewClient", false);
  call.Params().Append(RpcValue::String("a & b <é>"));
  ASSERT_TRUE(call.Execute());
  EXPECT_EQ(call.ResultType(), RpcType::String);
  EXPECT_EQ(call.StringResult(), "Zürich & <co>");
  EXPECT_EQ(call.ErrorCode(), 0);
  // Requests holds the raw request text; index 0 is the only request this call made.
  std::string request = server.Requests().at(0);
  EXPECT_TRUE(request.starts_with("POST /zelplex/vumo/rpc/vumo.php?debug=1 HTTP/1.1\r\n")) << request;
  EXPECT_NE(request.find("\r\nContent-Type: text/xml\r\n"), std::string::npos);
  EXPECT_NE(request.find("\r\nUser-Agent: VUMO Client/1.20 (test)\r\n"), std::string::npos);
  // Outgoing markup characters are written as numeric character references, while non-ASCII text
  // stays as raw UTF-8.
  EXPECT_NE(request.find("<string>a &#38; b &#60;é&#62;</string>"), std::string::npos) << request;

  // Each typed slot holds a value only when the result has that type; otherwise it holds false,
  // zero or nothing.
  for (auto [body, type] : {std::pair{"<value><boolean>1</boolean></value>", RpcType::Boolean},
                            {"<value><i4>7</i4></value>", RpcType::Int},
                            {"<value><base64>aGk=</base64></value>", RpcType::Base64}}) {
    RawHttpServer s(HttpReply("200 OK", Response(body)));
    RpcCall c(s.Url(), "ua", "m", false);
    ASSERT_TRUE(c.Execute()) << body;
    EXPECT_EQ(c.ResultType(), type);
    EXPECT_EQ(c.BoolResult(), type == RpcType::Boolean);
    EXPECT_EQ(c.IntResult(), type == RpcType::Int ? 7 : 0);
    EXPECT_EQ(c.Base64Result().has_value(), type == RpcType::Base64);
    if (c.Base64Result()) {
      // The expected string is built with an explicit length of 4, so its trailing NUL bytes take
      // part in the comparison.
      EXPECT_EQ(*c.Base64Result(), std::string("hi\0\0", 4));
    }
  }
}

// Only http and https URLs with a path of ordinary length give a ready connection; https without a
// port defaults to 443.
TEST(ServerConnection, SplitsTheUrlOrIsNotReady) {
  ServerConnection secure("https://127.0.0.1/zelplex/vumo/rpc/vumo.php", HostInfo());
  EXPECT_TRUE(secure.Ready());
  EXPECT_TRUE(secure.Secure());
  EXPECT_EQ(secure.Port(), 443);
  ServerConnection test("http://localhost:8080/zelplex/vumo/rpc/vumo.php?debug=1", HostInfo());
  EXPECT_FALSE(test.Secure());
  EXPECT_EQ(test.Host(), "localhost");
  EXPECT_EQ(test.Port(), 8080);
  EXPECT_EQ(test.Path(), "/zelplex/vumo/rpc/vumo.php?debug=1");
  // Text without a scheme, a different scheme and a path longer than a thousand characters all
  // leave the connection not ready, and every Call on it then throws -4.
  for (std::string bad : {std::string("not a url"), std::string("ftp://127.0.0.1/x"),
                          "http://127.0.0.1/" + std::string(1100, 'p')}) {
    ServerConnection connection(bad, HostInfo());
    EXPECT_FALSE(connection.Ready()) << bad;
    try {
      connection.Call("m", RpcValue::Array());
      ADD_FAILURE() << bad;
    } catch (const ProxyError& e) {
      EXPECT_EQ(e.Code(), -4);
      EXPECT_STREQ(e.what(), "No Internet connection detected.");
    }
  }
}

// A server that never answers: the cancellation ends the call long before the 60 s receive
// time-out, and a connection already cancelled sends nothing more.
TEST(ServerConnection, ACancellationEndsTheCallInFlightAndEveryLaterOne) {
  RawHttpServer hung("", true);
  CancelToken cancel = NewCancelToken();
  ServerConnection connection(hung.Url(), HostInfo(), cancel);
  // Cancels from another thread after 200 ms, while Call is blocked waiting on the hung server.
  std::thread canceller([cancel] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    cancel->Cancel();
  });
  auto started = std::chrono::steady_clock::now();
  EXPECT_THROW(connection.Call("getAllChannelsWithInfo", RpcValue::Array()), CancelledError);
  canceller.join();
  // The 10 s bound is far below the receive time-out, so passing shows that the cancel cut the
  // wait short.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
  EXPECT_EQ(hung.Requests().size(), 1u);
  EXPECT_THROW(connection.Call("getAllChannelsWithInfo", RpcValue::Array()), CancelledError);
  // The request count stays at one, which shows that the second Call threw without sending
  // anything.
  EXPECT_EQ(hung.Requests().size(), 1u);
}

}  // namespace
}  // namespace server
