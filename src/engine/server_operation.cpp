/*
 * Drives server operations step by step: RunToEnd alternates Advance and Send, a single exchange
 * is two Advances around one Send, and a sequence chains operations that are made on demand.
 */
#include "engine/server_operation.h"

namespace engine {

void RunToEnd(ServerOperation& operation) {
  while (operation.Advance()) operation.Send();
}

SingleExchange::SingleExchange(std::function<void()> start, std::function<void()> send,
                               std::function<void()> finish)
    : start_(std::move(start)), send_(std::move(send)), finish_(std::move(finish)) {}

bool SingleExchange::Advance() {
  if (!started_) {
    started_ = true;
    start_();
    return true;
  }
  finish_();
  return false;
}

OperationSequence::OperationSequence(std::vector<Maker> makers) : makers_(std::move(makers)) {}

bool OperationSequence::Advance() {
  // A finished or not-yet-made operation is replaced by the next one, which is advanced at once.
  // An empty list ends at the first Advance.
  while (!current_ || !current_->Advance()) {
    if (next_ == makers_.size()) return false;
    current_ = makers_[next_++]();
  }
  return true;
}

}  // namespace engine
