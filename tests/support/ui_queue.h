#pragma once
// A stand-in for the user-interface thread's event queue: other threads post tasks, the test's
// own thread runs them while it waits for a condition.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace testing_support {

class UiQueue {
 public:
  void Post(std::function<void()> task);
  // The posting function to hand to code under test.
  std::function<void(std::function<void()>)> Poster();
  // Runs posted tasks on this thread until `done` holds (checked after each task and at least
  // every 10 ms) or `timeout` passes; whether `done` held.
  bool RunUntil(const std::function<bool()>& done,
                std::chrono::milliseconds timeout = std::chrono::seconds(30));

 private:
  std::mutex mutex_;
  std::condition_variable posted_;
  std::deque<std::function<void()>> tasks_;
};

}  // namespace testing_support
