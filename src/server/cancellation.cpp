/*
 * Sends SIGINT and SIGTERM to a handler that records the signal and cancels the token held by the
 * one live CancelOnSignals.
 */
#include "server/cancellation.h"

namespace server {
namespace {

// A raw pointer that the handler reads; token_ keeps the object alive for as long as the pointer
// is set.
std::atomic<Cancellation*> target{nullptr};
volatile sig_atomic_t received = 0;

void OnSignal(int signal) {
  received = signal;
  if (Cancellation* cancellation = target.load()) cancellation->Cancel();
}

}  // namespace

CancelOnSignals::CancelOnSignals(CancelToken token) : token_(std::move(token)) {
  received = 0;
  target.store(token_.get());
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, &savedInterrupt_);
  sigaction(SIGTERM, &action, &savedTerminate_);
}

// The handlers come back before the pointer is cleared, so a signal arriving in between still
// finds the live object.
CancelOnSignals::~CancelOnSignals() {
  sigaction(SIGINT, &savedInterrupt_, nullptr);
  sigaction(SIGTERM, &savedTerminate_, nullptr);
  target.store(nullptr);
}

int CancelOnSignals::Received() const { return received; }

}  // namespace server
