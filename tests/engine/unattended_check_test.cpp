/*
 * Tests UnattendedOperation, which wraps an operation maker in a gate that first waits up to 120 s
 * for the network, polling at most every 250 ms. The gate puts the check off on a metered
 * connection, and it gives up the wait when a cancel token fires. FakeNetwork supplies the
 * NetworkConditions callbacks on a private clock that each sleep advances at once, so the waits
 * cost no real time. The document tests run the same gate in front of the whole check against a
 * fake server, and they show a user's check ignores the metered rule.
 */
#include "engine/unattended_check.h"

#include <gtest/gtest.h>

#include <chrono>

#include "engine_fixture.h"
#include "support/fake_server.h"
#include "support/temp_home.h"

namespace engine {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using Clock = NetworkConditions::Clock;

// Network conditions on a clock of the test's own: sleeping moves it on at once.
struct FakeNetwork {
  Clock::time_point start{};
  Clock::time_point now{};
  // Zero means reachable from the start.
  std::optional<seconds> backAfter = seconds(0);  // nullopt: the network never comes back
  bool metered = false;
  std::vector<milliseconds> sleeps;
  std::function<void()> onSleep;

  NetworkConditions Conditions() {
    NetworkConditions conditions;
    // Reachable once fake time has advanced by at least `backAfter` since `start`.
    conditions.reachable = [this] { return backAfter && now - start >= *backAfter; };
    conditions.metered = [this] { return metered; };
    conditions.now = [this] { return now; };
    // Each sleep is recorded and moves the clock on, then `onSleep` lets a test change state in
    // the middle of a wait.
    conditions.sleep = [this](milliseconds time) {
      sleeps.push_back(time);
      now += time;
      if (onSleep) onSleep();
    };
    return conditions;
  }
  milliseconds Waited() const { return std::chrono::duration_cast<milliseconds>(now - start); }
};

// An operation of one request that counts what is done with it.
struct Counted {
  // `made` counts operations built; the first two callbacks of each SingleExchange increment
  // `advanced` and `sent`.
  int made = 0, advanced = 0, sent = 0;
  std::function<std::unique_ptr<ServerOperation>()> Maker() {
    return [this] {
      ++made;
      return std::make_unique<SingleExchange>([this] { ++advanced; }, [this] { ++sent; }, [] {});
    };
  }
};

TEST(UnattendedCheck, WaitsUpToTwoMinutesForTheNetworkAndIsPutOffWhenMetered) {
  struct Case {
    const char* name;
    std::optional<seconds> backAfter;
    bool metered;
    bool runs;
    milliseconds waited;
    std::vector<std::string> notices;
  } cases[] = {
      {"online", seconds(0), false, true, milliseconds(0), {}},
      {"metered", seconds(0), true, false, milliseconds(0), {"unattended check put off: the connection is metered"}},
      {"back after 30 s", seconds(30), false, true, seconds(30),
       {"unattended check: no network; waiting up to 120 s for it", "unattended check: the network is back after 30 s"}},
      {"never back", std::nullopt, false, true, seconds(120),
       {"unattended check: no network; waiting up to 120 s for it", "unattended check: still no network after 120 s"}},
      {"back but metered", seconds(10), true, false, seconds(10),
       {"unattended check: no network; waiting up to 120 s for it", "unattended check: the network is back after 10 s",
        "unattended check put off: the connection is metered"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing_support::TraceCapture trace;
    FakeNetwork network;
    network.backAfter = c.backAfter;
    network.metered = c.metered;
    Counted operation;
    // No cancel token is passed; RunToEnd drives the gate and the operation it makes.
    auto gate = UnattendedOperation(network.Conditions(), nullptr, operation.Maker());
    RunToEnd(*gate);
    EXPECT_EQ(operation.made, c.runs ? 1 : 0);
    EXPECT_EQ(operation.sent, c.runs ? 1 : 0);
    EXPECT_EQ(network.Waited(), c.waited);  // never longer than two minutes
    // No single sleep exceeds 250 ms, so changes in the network are seen within a quarter second.
    for (milliseconds sleep : network.sleeps) EXPECT_LE(sleep, milliseconds(250));
    EXPECT_EQ(trace.Notices(), c.notices);
  }
}

// The token is cancelled during the third sleep, and Send throws right after it without a fourth
// sleep or making the operation.
TEST(UnattendedCheck, ClosingEndsTheWaitWithinAPollInterval) {
  FakeNetwork network;
  network.backAfter = std::nullopt;
  server::CancelToken cancel = server::NewCancelToken();
  network.onSleep = [&] {
    if (network.sleeps.size() == 3) cancel->Cancel();
  };
  Counted operation;
  auto gate = UnattendedOperation(network.Conditions(), cancel, operation.Maker());
  ASSERT_TRUE(gate->Advance());
  EXPECT_THROW(gate->Send(), server::CancelledError);
  EXPECT_EQ(network.sleeps.size(), 3u);
  EXPECT_EQ(operation.made, 0);
}

// The document's unattended check: after the wait it is the whole check as before, which either
// runs because the network came back or fails as one without a network does.
class UnattendedDocumentTest : public EngineTest {
 protected:
  // The fixture's network conditions take reachability from the fake server's flag and check the
  // URL they are asked about.
  UnattendedDocumentTest() {
    environment_.serverUrl = [] { return std::string("http://vendor.test/zelplex/vumo/rpc/vumo.php"); };
    environment_.openServer = server_.Opener();
    environment_.unattendedNetwork = [this](const std::string& url) {
      EXPECT_EQ(url, "http://vendor.test/zelplex/vumo/rpc/vumo.php");
      NetworkConditions conditions = network_.Conditions();
      conditions.reachable = [this] { return server_.reachable; };
      return conditions;
    };
  }
  testing_support::FakeServer server_;
  FakeNetwork network_;
};

TEST_F(UnattendedDocumentTest, TheCheckRunsOnceTheNetworkIsBack) {
  server_.reachable = false;
  // The server becomes reachable after 20 s of fake time, so the wait ends there.
  network_.onSleep = [this] { server_.reachable = network_.Waited() >= seconds(20); };
  RunToEnd(*Doc().UnattendedCheckOperation(nullptr));
  EXPECT_EQ(network_.Waited(), seconds(20));
  EXPECT_EQ(server_.Requests(), std::vector<std::string>{"getAllChannelsWithInfo"});
}

TEST_F(UnattendedDocumentTest, WithoutANetworkAfterTheWaitItFailsAsBefore) {
  // After the full 120 s wait the check runs and fails with code -4 without reaching the server.
  server_.reachable = false;
  try {
    RunToEnd(*Doc().UnattendedCheckOperation(nullptr));
    ADD_FAILURE() << "the check ran";
  } catch (const server::ProxyError& e) {
    EXPECT_EQ(e.Code(), -4);
    EXPECT_STREQ(e.what(), "No Internet connection detected.");
  }
  EXPECT_EQ(network_.Waited(), seconds(120));
  EXPECT_TRUE(server_.Requests().empty());
}

// The metered rule applies only to the unattended check; the notice appears exactly once.
TEST_F(UnattendedDocumentTest, AMeteredConnectionPutsItOffButNotAUserCheck) {
  network_.metered = true;
  testing_support::TraceCapture trace;
  RunToEnd(*Doc().UnattendedCheckOperation(nullptr));
  EXPECT_TRUE(server_.Requests().empty());
  EXPECT_EQ(std::count(trace.Notices().begin(), trace.Notices().end(),
                       "unattended check put off: the connection is metered"), 1);
  // The check the user asks for runs on the same connection.
  RunToEnd(*Doc().RefreshAndCheckOperation(nullptr));
  EXPECT_EQ(server_.Requests(), std::vector<std::string>{"getAllChannelsWithInfo"});
}

}  // namespace
}  // namespace engine
