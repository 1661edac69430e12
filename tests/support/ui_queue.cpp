/*
 * Post appends a task under the mutex and wakes the waiter. RunUntil, on the test's thread, pops
 * one task at a time and runs it with the lock released, so a task may Post further tasks without
 * deadlock.
 */
#include "support/ui_queue.h"

namespace testing_support {

void UiQueue::Post(std::function<void()> task) {
  std::lock_guard guard(mutex_);
  tasks_.push_back(std::move(task));
  posted_.notify_all();
}

std::function<void(std::function<void()>)> UiQueue::Poster() {
  return [this](std::function<void()> task) { Post(std::move(task)); };
}

bool UiQueue::RunUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    std::unique_lock guard(mutex_);
    // The wait lasts at most 10 ms; the deadline is checked only after a wait that brought no
    // task.
    if (tasks_.empty() &&
        !posted_.wait_for(guard, std::chrono::milliseconds(10), [&] { return !tasks_.empty(); })) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      continue;
    }
    std::function<void()> task = std::move(tasks_.front());
    tasks_.pop_front();
    // The lock is released before the task runs, so other threads can keep posting meanwhile.
    guard.unlock();
    task();
  }
  return true;
}

}  // namespace testing_support
