#pragma once
// Runs the document's server operations without ever blocking the user-interface thread: each
// step of an operation (engine::ServerOperation::Advance) runs on the user-interface thread, and
// each request (Send) on a worker thread whose end is posted back. One operation at a time;
// whatever would touch the working set meanwhile waits for its end (WhenIdle). Toolkit-free:
// the window gives the function that posts to its thread. User-interface thread only, except
// where said.
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "engine/server_operation.h"
#include "server/cancellation.h"

namespace app {

// How an operation ended.
struct ServerOutcome {
  enum class Kind { Done, Failed, Cancelled };
  Kind kind = Kind::Done;
  std::string error;  // Failed: the ProxyError's text
  int32_t code = 0;   // Failed: its code
};

class ServerWork {
 public:
  // Hands a task to the user-interface thread; called from the worker thread.
  using Post = std::function<void(std::function<void()>)>;
  using Maker = std::function<std::unique_ptr<engine::ServerOperation>(server::CancelToken)>;
  using Done = std::function<void(const ServerOutcome&)>;

  explicit ServerWork(Post post);
  // Cancels a running operation and waits for its worker; `done` is not called any more.
  ~ServerWork();
  ServerWork(const ServerWork&) = delete;
  ServerWork& operator=(const ServerWork&) = delete;

  // Makes the operation with a fresh cancellation and runs its first step now; `done` is called
  // with its outcome once it has ended, then the tasks that waited run. Not while Busy.
  void Start(const Maker& make, Done done);
  bool Busy() const { return busy_; }

  // Ends the running operation's exchange in flight (within the transport's poll interval, 50 ms);
  // the operation then ends as Cancelled.
  void Cancel();
  // Cancels and waits here until the operation has ended and its `done` has run (for closing).
  void Finish();
  // Runs `task` now when no operation runs, else once the running one has ended.
  void WhenIdle(std::function<void()> task);

 private:
  // The user-interface thread's part after the last request (`sent` its failure, if any).
  void Step(std::exception_ptr sent);
  // The worker has sent its request: the next step, with the worker's failure.
  void Received();
  void SendOnWorker();
  void End(const ServerOutcome& outcome);
  void JoinWorker();

  Post post_;
  std::unique_ptr<engine::ServerOperation> operation_;
  server::CancelToken cancel_;
  Done done_;
  bool busy_ = false;
  std::thread worker_;
  std::exception_ptr sendFailure_;  // written by the worker before it posts, read after joining
  unsigned sendNumber_ = 0;         // a posted end of a request that Finish handled is stale
  std::deque<std::function<void()>> waiting_;
  // Posted tasks hold it weakly: one that arrives after this object has gone does nothing.
  std::shared_ptr<ServerWork*> self_ = std::make_shared<ServerWork*>(this);
};

}  // namespace app
