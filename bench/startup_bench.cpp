// How soon a start shows its first page, against the least a wx program needs to show a local
// page in a wxWebView of the same size. Programs start in alternation on a virtual display; each
// start is timed from fork to the first frame on the screen holding a colour of the awaited page
// (the screen is polled every few milliseconds). Prints the medians and their ratios:
// - the welcome page of a first start (the reference shows the same page), and
// - the first message of an opted-in start, after the channel and checking pages.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "desktop_profile.h"
#include "platform/product.h"
#include "platform/registry.h"
#include "support/run_program.h"
#include "support/temp_home.h"
#include "support/vendor_service.h"
#include "support/virtual_display.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr unsigned long kWelcomeButton = 0x7075b0;  // the welcome page's start button
constexpr unsigned long kMessageBackground = 0xeef1f5;  // the demo message pages' background

// Whether a pixel of `colour` is on the screen now.
bool OnScreen(Display* display, unsigned long colour) {
  Window root = DefaultRootWindow(display);
  XWindowAttributes attributes;
  XGetWindowAttributes(display, root, &attributes);
  XImage* image = XGetImage(display, root, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
  if (!image) return false;
  bool found = false;
  for (int y = 0; y < image->height && !found; y += 2)
    for (int x = 0; x < image->width && !found; x += 2)
      found = (XGetPixel(image, x, y) & 0xffffff) == colour;
  XDestroyImage(image);
  return found;
}

// Milliseconds from the start of `argv` until `colour` shows; -1 when it did not within 60 s.
double TimeToColour(Display* display, const std::vector<std::string>& argv,
                    const std::vector<std::string>& env, unsigned long colour) {
  auto started = Clock::now();
  testing_support::ChildProcess program(argv, env);
  while (Clock::now() - started < 60s) {
    if (OnScreen(display, colour))
      return std::chrono::duration<double, std::milli>(Clock::now() - started).count();
    std::this_thread::sleep_for(3ms);
  }
  return -1;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

}  // namespace

// The number of starts of each program may be given as the first argument (default 5).
int main(int argc, char** argv) {
  int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  testing_support::TempHome home;
  testing_support::VirtualDisplay virtualDisplay;
  Display* display = virtualDisplay.Name().empty() ? nullptr : XOpenDisplay(virtualDisplay.Name().c_str());
  if (!display) {
    std::fprintf(stderr, "bench_startup: Xvfb is not available\n");
    return 1;
  }
  testing_support::VendorService service(testing_support::DemoScenario());
  platform::SetRegistryValue(platform::RegistryRoot::LocalMachine, platform::kProductKey, "TestHost",
                             platform::RegistryValue::String(service.HostPort()));
  std::vector<std::string> env = {"DISPLAY=" + virtualDisplay.Name(), "NO_AT_BRIDGE=1"};
  std::string client = VUMO_CLIENT_PATH;
  std::string welcome = "file://" + std::filesystem::path(client).parent_path().string() +
                        "/messages/e70b9376-7dab-4aae-b4e6-479cedeff77c/EN/welcome.htm";

  std::vector<double> reference, first, optedIn;
  for (int round = 0; round < rounds; ++round) {
    reference.push_back(TimeToColour(display, {VUMO_REFERENCE_PATH, welcome}, env, kWelcomeButton));
    std::filesystem::remove_all(home.AppData());
    first.push_back(TimeToColour(display, {client}, env, kWelcomeButton));
    std::filesystem::remove_all(home.AppData());
    bench::OptInToVesk(home);
    optedIn.push_back(TimeToColour(display, {client, "/test"}, env, kMessageBackground));
  }
  double base = Median(reference);
  std::printf("reference (welcome page): %.0f ms\n", base);
  std::printf("first start, welcome page: %.0f ms, ratio %.2fx (goal 1.15x)\n", Median(first),
              Median(first) / base);
  std::printf("opted-in start, first message: %.0f ms, ratio %.2fx (goal 1.8x)\n", Median(optedIn),
              Median(optedIn) / base);
  XCloseDisplay(display);
  return 0;
}
