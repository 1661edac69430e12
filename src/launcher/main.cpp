// vumoScheduler: starts "vumoClient /auto" whenever the configured period has passed, where no
// task scheduler is available. It has no window: its message-only window is a socket that
// answers the client's close request. Single-threaded; it sleeps between ticks. It reads no
// argument but "--help", "--version" and "--verbose".
#include <poll.h>
#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "launcher/launcher.h"
#include "launcher/launcher_strings.h"
#include "platform/text.h"
#include "platform/trace.h"
#include "platform/translation.h"
#include "platform/window_message.h"

namespace {

// The timer's period. VUMO_SCHEDULER_TICK_MS shortens it for tests (a test hook; nothing else
// reads the environment).
int TickMilliseconds() {
  const char* value = std::getenv("VUMO_SCHEDULER_TICK_MS");
  int ms = value ? platform::ParseInt32(value) : 0;
  return ms > 0 ? ms : 60000;
}

}  // namespace

int main(int argc, char** argv) {
  platform::InitTranslations();  // the help speaks the user's language
  // Help and version are answered before anything with an effect: no window, no registry.
  if (auto text = launcher::InformationText(std::vector<std::string>(argv + 1, argv + argc))) {
    std::cout << *text;
    return 0;
  }
  std::vector<std::string> args(argv + 1, argv + argc);
  platform::OpenLog("vumoScheduler", std::find(args.begin(), args.end(), "--verbose") != args.end());
  signal(SIGPIPE, SIG_IGN);
  platform::MessageWindow window(launcher::LauncherString(109));
  if (!window.Valid()) return 0;
  launcher::Launcher schedule(launcher::SystemEnvironment());
  if (!schedule.Start()) return 0;

  const auto tick = std::chrono::milliseconds(TickMilliseconds());
  auto nextTick = std::chrono::steady_clock::now() + tick;
  bool closing = false;
  for (;;) {
    int wait = -1;  // without a timer only a close request ends the wait
    if (schedule.Armed()) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          nextTick - std::chrono::steady_clock::now());
      wait = static_cast<int>(std::max<int64_t>(0, left.count()));
    }
    pollfd p{window.Fd(), POLLIN, 0};
    int ready = poll(&p, 1, wait);
    if (ready < 0 && errno != EINTR) return 1;
    if (ready > 0) {
      window.HandleOne([&](const platform::WindowRequest& request) {
        if (request.message == platform::kMessageClose) closing = true;
        return 0;
      });
      if (closing) return 0;
      continue;
    }
    if (!schedule.Armed() || std::chrono::steady_clock::now() < nextTick) continue;
    nextTick += tick;
    if (auto exitCode = schedule.Tick()) return *exitCode;
    // A tick that took long (a slow start) does not make the next ones pile up.
    if (nextTick < std::chrono::steady_clock::now()) nextTick = std::chrono::steady_clock::now() + tick;
  }
}
