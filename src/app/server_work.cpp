/*
 * Drives one operation at a time as a loop across threads. Step runs Advance on the user-interface
 * thread; while it asks for more, SendOnWorker runs Send on a fresh thread and posts Received
 * back. Received joins that thread and steps again with any failure. End drops the operation,
 * calls done, then runs the waiting tasks. sendNumber_ turns stale posts into no-ops, and self_
 * does the same once the object is gone.
 */
#include "app/server_work.h"

#include "server/proxy_error.h"

namespace app {

ServerWork::ServerWork(Post post) : post_(std::move(post)) {}

ServerWork::~ServerWork() {
  if (cancel_) cancel_->Cancel();
  JoinWorker();
}

void ServerWork::JoinWorker() {
  if (worker_.joinable()) worker_.join();
}

void ServerWork::Start(const Maker& make, Done done) {
  cancel_ = server::NewCancelToken();
  done_ = std::move(done);
  busy_ = true;
  try {
    operation_ = make(cancel_);
  } catch (...) {
    // A throwing maker goes to Step as a failed request would, so it ends through the same catch
    // clauses.
    return Step(std::current_exception());
  }
  Step(nullptr);
}

void ServerWork::Received() {
  JoinWorker();
  Step(sendFailure_);
}

void ServerWork::Step(std::exception_ptr sent) {
  try {
    if (sent) std::rethrow_exception(sent);
    if (operation_->Advance()) return SendOnWorker();
    End({});
  } catch (const server::CancelledError&) {
    End({ServerOutcome::Kind::Cancelled, {}, server::CancelledError::kCode});
  } catch (const server::ProxyError& e) {
    End({ServerOutcome::Kind::Failed, e.what(), e.Code()});
  }
}

void ServerWork::SendOnWorker() {
  unsigned number = ++sendNumber_;
  sendFailure_ = nullptr;
  std::weak_ptr<ServerWork*> self = self_;
  worker_ = std::thread([this, self, number] {
    try {
      operation_->Send();
    } catch (...) {
      sendFailure_ = std::current_exception();
    }
    post_([self, number] {
      std::shared_ptr<ServerWork*> alive = self.lock();
      if (!alive) return;
      // Both checks are needed: an End or a Finish raises sendNumber_, so a post from an earlier
      // request is ignored.
      if ((*alive)->busy_ && number == (*alive)->sendNumber_) (*alive)->Received();
    });
  });
}

void ServerWork::End(const ServerOutcome& outcome) {
  operation_.reset();
  busy_ = false;
  ++sendNumber_;  // nothing posted before this end is handled any more
  Done done = std::move(done_);
  if (done) done(outcome);
  // A done callback may Start another operation; the loop then stops, and the rest wait for that
  // operation's end.
  while (!busy_ && !waiting_.empty()) {
    std::function<void()> task = std::move(waiting_.front());
    waiting_.pop_front();
    task();
  }
}

void ServerWork::Cancel() {
  if (busy_ && cancel_) cancel_->Cancel();
}

void ServerWork::Finish() {
  // Each request ends within the poll interval once cancelled; a step that prepares another
  // request finds it cancelled at once.
  while (busy_) {
    Cancel();
    ++sendNumber_;  // the worker's posted end is stale: it is handled here
    // Received joins the worker, so this blocks until the cancelled request returns. The loop
    // repeats while steps keep starting requests.
    Received();
  }
}

void ServerWork::WhenIdle(std::function<void()> task) {
  // When idle, the task runs at once, inside this call.
  if (!busy_) return task();
  waiting_.push_back(std::move(task));
}

}  // namespace app
