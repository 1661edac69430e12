/*
 * Tests ServerWork, which runs an engine::ServerOperation with Advance on the thread that started
 * it and Send on a worker, reports one ServerOutcome per run through its Done callback, and runs
 * WhenIdle tasks once no run is busy. GatedOperation holds each Send until the test sets open_ or
 * the run is cancelled, and logs every Advance. The worker's notices reach the test only when ui_
 * is run, so each test drives the queue with RunUntil.
 */
#include "app/server_work.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "support/ui_queue.h"

namespace app {
namespace {

// An operation of `requests` requests whose Send waits until the test opens the gate or the
// operation is cancelled; it records on which thread each part ran.
class GatedOperation : public engine::ServerOperation {
 public:
  // The cancel token comes from ServerWork, so Send sees Cancel through it.
  GatedOperation(int requests, server::CancelToken cancel, std::atomic<bool>& open,
                 std::vector<std::string>& log)
      : left_(requests), cancel_(std::move(cancel)), open_(open), log_(log) {}
  // Returns true while requests remain and false on the call after the last; with 2 requests the
  // log is advance, advance, finish.
  bool Advance() override {
    EXPECT_EQ(std::this_thread::get_id(), ui_);
    log_.push_back(left_ > 0 ? "advance" : "finish");
    return left_-- > 0;
  }
  // Polls every 2 ms; cancellation is checked again after the wait, so a cancel wins over an open
  // gate, and a nonzero failWith_ fails the request with that code.
  void Send() override {
    EXPECT_NE(std::this_thread::get_id(), ui_);
    while (!open_ && !cancel_->Cancelled()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    if (cancel_->Cancelled()) throw server::CancelledError();
    if (failWith_) throw server::ProxyError("the server said no", failWith_);
  }
  int32_t failWith_ = 0;

 private:
  int left_;
  server::CancelToken cancel_;
  std::atomic<bool>& open_;
  std::vector<std::string>& log_;
  // The thread that built the operation; Advance must run on it.
  std::thread::id ui_ = std::this_thread::get_id();
};

class ServerWorkTest : public ::testing::Test {
 protected:
  // Each maker builds an operation with the given request count and failure code, sharing the gate
  // and the log.
  ServerWork::Maker Operation(int requests, int32_t failWith = 0) {
    return [this, requests, failWith](server::CancelToken cancel) {
      auto operation = std::make_unique<GatedOperation>(requests, cancel, open_, log_);
      operation->failWith_ = failWith;
      return operation;
    };
  }
  ServerWork::Done Record() {
    return [this](const ServerOutcome& outcome) { outcomes_.push_back(outcome); };
  }

  testing_support::UiQueue ui_;
  std::atomic<bool> open_{false};
  std::vector<std::string> log_;
  std::vector<ServerOutcome> outcomes_;
};

TEST_F(ServerWorkTest, StepsRunOnTheCallersThreadAndWaitingTasksAfterTheEnd) {
  ServerWork work(ui_.Poster());
  work.Start(Operation(2), Record());
  EXPECT_TRUE(work.Busy());
  std::vector<std::string> ran;
  // Tasks given while busy wait and run in order after the outcome; once idle, WhenIdle runs its
  // task at once.
  work.WhenIdle([&] { ran.push_back("first"); });
  work.WhenIdle([&] { ran.push_back("second"); });
  EXPECT_TRUE(ran.empty());
  open_ = true;
  ASSERT_TRUE(ui_.RunUntil([&] { return !work.Busy(); }));
  EXPECT_EQ(log_, (std::vector<std::string>{"advance", "advance", "finish"}));
  ASSERT_EQ(outcomes_.size(), 1u);
  EXPECT_EQ(outcomes_[0].kind, ServerOutcome::Kind::Done);
  EXPECT_EQ(ran, (std::vector<std::string>{"first", "second"}));
  work.WhenIdle([&] { ran.push_back("now"); });
  EXPECT_EQ(ran.back(), "now");
}

TEST_F(ServerWorkTest, FailuresAndCancellationsEndTheOperationWithTheirKind) {
  ServerWork work(ui_.Poster());
  open_ = true;
  // The first Send fails, so the run ends Failed with the error's text and code.
  work.Start(Operation(3, -2), Record());
  ASSERT_TRUE(ui_.RunUntil([&] { return !work.Busy(); }));
  ASSERT_EQ(outcomes_.size(), 1u);
  EXPECT_EQ(outcomes_[0].kind, ServerOutcome::Kind::Failed);
  EXPECT_EQ(outcomes_[0].error, "the server said no");
  EXPECT_EQ(outcomes_[0].code, -2);
  EXPECT_EQ(log_.size(), 1u);  // no step after the failed request

  open_ = false;
  // With the gate closed, Cancel is what ends the run, as Cancelled.
  work.Start(Operation(3), Record());
  work.Cancel();
  ASSERT_TRUE(ui_.RunUntil([&] { return !work.Busy(); }));
  EXPECT_EQ(outcomes_.back().kind, ServerOutcome::Kind::Cancelled);

  // A making that fails (offline, a store that cannot be written) ends at once.
  work.Start([](server::CancelToken) -> std::unique_ptr<engine::ServerOperation> {
    throw server::ProxyError("No Internet connection detected.", -4);
  }, Record());
  EXPECT_FALSE(work.Busy());
  EXPECT_EQ(outcomes_.back().code, -4);
}

TEST_F(ServerWorkTest, FinishEndsTheOperationHereAndItsPostedEndIsIgnored) {
  ServerWork work(ui_.Poster());
  work.Start(Operation(5), Record());
  // Finish reports Cancelled at once and only once; the single Advance before it is the only step
  // that ran.
  work.Finish();
  EXPECT_FALSE(work.Busy());
  ASSERT_EQ(outcomes_.size(), 1u);
  EXPECT_EQ(outcomes_[0].kind, ServerOutcome::Kind::Cancelled);
  // The worker's own posted end arrives later and changes nothing.
  ui_.RunUntil([] { return false; }, std::chrono::milliseconds(100));
  EXPECT_EQ(outcomes_.size(), 1u);
  EXPECT_EQ(log_, std::vector<std::string>{"advance"});
}

TEST_F(ServerWorkTest, DestroyingTheWorkCancelsAndWaitsWithoutReporting) {
  {
    ServerWork work(ui_.Poster());
    // Leaving the scope destroys the work mid-run; it cancels, waits and reports nothing, and the
    // worker's post handled afterwards adds no outcome.
    work.Start(Operation(1), Record());
  }
  ui_.RunUntil([] { return false; }, std::chrono::milliseconds(100));  // the stale post is harmless
  EXPECT_TRUE(outcomes_.empty());
}

}  // namespace
}  // namespace app
