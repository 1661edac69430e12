// What a client waiting in the tray costs: an unattended run that found unread messages and
// announced them in the tray (the window not opened), measured over one minute against a
// minimal idle wx window: wake-ups (context switches of every thread of every process) and memory
// (PSS of all its processes), with the ratios of both.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <thread>

#include "desktop_profile.h"
#include "platform/product.h"
#include "platform/registry.h"
#include "process_tree.h"
#include "support/run_program.h"
#include "support/temp_home.h"
#include "support/vendor_service.h"
#include "support/virtual_display.h"

namespace {

using namespace std::chrono_literals;

struct Cost {
  double wakeupsPerMinute = 0;
  double pssMegabytes = 0;
  size_t webProcesses = 0;
};

// Lets the program settle for `settle`, then measures it for `span`.
Cost Measure(const testing_support::ChildProcess& program, std::chrono::seconds settle,
             std::chrono::seconds span) {
  std::this_thread::sleep_for(settle);
  auto before = bench::ContextSwitches(bench::ProcessTree(program.Pid()));
  std::this_thread::sleep_for(span);
  std::vector<pid_t> tree = bench::ProcessTree(program.Pid());
  Cost cost;
  cost.wakeupsPerMinute =
      static_cast<double>(bench::SwitchesBetween(before, bench::ContextSwitches(tree))) * 60.0 / span.count();
  cost.pssMegabytes = bench::PssKilobytes(tree) / 1024.0;
  cost.webProcesses = bench::CountNamed(tree, "WebKit");
  return cost;
}

}  // namespace

// The span of each measurement in seconds may be given as the first argument (default 60).
int main(int argc, char** argv) {
  testing_support::TempHome home;
  testing_support::VirtualDisplay display;
  if (display.Name().empty()) {
    std::fprintf(stderr, "bench_idle: Xvfb is not available\n");
    return 1;
  }
  testing_support::VendorService service(testing_support::DemoScenario());
  platform::SetRegistryValue(platform::RegistryRoot::LocalMachine, platform::kProductKey, "TestHost",
                             platform::RegistryValue::String(service.HostPort()));
  // New messages are announced in the tray only: no window opened, no sound.
  bench::OptInToVesk(home, {{"AutomaticUpdates", "1"}, {"AutoOpenWindow", "0"}, {"PlayNewMessageSound", "0"}});
  std::vector<std::string> env = {"DISPLAY=" + display.Name(), "NO_AT_BRIDGE=1"};
  std::chrono::seconds span(argc > 1 ? std::max(5, std::atoi(argv[1])) : 60);
  Cost client, reference;
  {
    testing_support::ChildProcess run({VUMO_CLIENT_PATH, "/auto", "/test"}, env);
    client = Measure(run, 20s, span);
  }
  {
    testing_support::ChildProcess idle({VUMO_REFERENCE_PATH}, env);
    reference = Measure(idle, 5s, span);
  }
  std::printf("tray-waiting client: %.0f wake-ups a minute, %.1f MB PSS, %zu WebKit processes\n",
              client.wakeupsPerMinute, client.pssMegabytes, client.webProcesses);
  std::printf("idle reference window: %.0f wake-ups a minute, %.1f MB PSS\n",
              reference.wakeupsPerMinute, reference.pssMegabytes);
  std::printf("ratio wake-ups: %.2fx, ratio PSS: %.2fx\n",
              client.wakeupsPerMinute / std::max(reference.wakeupsPerMinute, 1.0),
              client.pssMegabytes / std::max(reference.pssMegabytes, 1.0));
  return 0;
}
