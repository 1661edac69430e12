#pragma once
// One of the document's server operations (a registration, a catalogue refresh, a check, or
// several in a row), split at its requests so that a window can send them from a worker thread
// while the document and the store are touched only on the document's own thread:
//
//   while (operation.Advance()) operation.Send();
//
// Advance runs on the document's thread: it handles the reply of the request sent last, then
// either prepares the next request and returns true, or finishes the operation (stored, views
// told) and returns false. Send runs the prepared request on any thread, never at the same time
// as Advance, and touches nothing but what Advance prepared. Both throw server::ProxyError
// (server::CancelledError when the operation's cancellation ended an exchange); after a throw the
// operation is over and has left the document as a server error leaves it.
#include <functional>
#include <memory>
#include <vector>

namespace engine {

class ServerOperation {
 public:
  virtual ~ServerOperation() = default;
  virtual bool Advance() = 0;
  virtual void Send() = 0;
  // An exchange failed: keeps what the operation received before it, as far as it is kept when
  // the operation ends that way (see CheckCycle). Called before the failure is recorded.
  virtual void Settle() {}
};

// Runs `operation` to its end on the calling thread.
void RunToEnd(ServerOperation& operation);

// An operation of one request: `start` (document's thread) prepares it, `send` makes it, and
// `finish` (document's thread) handles its reply.
class SingleExchange final : public ServerOperation {
 public:
  SingleExchange(std::function<void()> start, std::function<void()> send,
                 std::function<void()> finish);
  bool Advance() override;
  void Send() override { send_(); }

 private:
  std::function<void()> start_, send_, finish_;
  bool started_ = false;
};

// Operations run one after the other. Each is made only when the one before it has finished, so
// it starts from the state that one left.
class OperationSequence final : public ServerOperation {
 public:
  using Maker = std::function<std::unique_ptr<ServerOperation>()>;
  explicit OperationSequence(std::vector<Maker> makers);
  bool Advance() override;
  void Send() override { current_->Send(); }
  void Settle() override {
    if (current_) current_->Settle();
  }

 private:
  std::vector<Maker> makers_;
  size_t next_ = 0;
  std::unique_ptr<ServerOperation> current_;
};

}  // namespace engine
