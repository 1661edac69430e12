/*
 * VirtualDisplay walks display numbers from a pid-based start up to 109, skipping any whose X
 * socket exists. It starts Xvfb on the first free number and waits up to 50 × 100 ms for its
 * socket. Name() is set only on success; on failure that server is stopped and the next number is
 * tried.
 */
#include "support/virtual_display.h"

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace testing_support {

VirtualDisplay::VirtualDisplay(const std::string& size) {
  // The pid-based start spreads parallel test processes apart: pid 1234 starts at 70 + 14 = 84.
  for (int number = 70 + getpid() % 20; number < 110; ++number) {
    std::string socket = "/tmp/.X11-unix/X" + std::to_string(number);
    if (std::filesystem::exists(socket)) continue;
    server_ = std::make_unique<ChildProcess>(std::vector<std::string>{"Xvfb", ":" + std::to_string(number), "-screen",
                                                                      "0", size + "x24", "-nolisten", "tcp"});
    for (int i = 0; i < 50; ++i) {
      if (std::filesystem::exists(socket)) {
        name_ = ":" + std::to_string(number);
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // Resetting stops this Xvfb through ChildProcess before the next number is tried.
    server_.reset();
  }
}

}  // namespace testing_support
