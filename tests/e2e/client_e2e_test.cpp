// vumoClient as a real program: under a virtual X display (Xvfb) against the stand-in vendor
// service, and without any display for an unattended check. Screenshots go to the test's
// output folder (VUMO_E2E_OUTPUT) for a reviewer to look at.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <chrono>
#include <filesystem>
#include <functional>
#include <sstream>
#include <thread>

#include "platform/folders.h"
#include "platform/product.h"
#include "platform/registry.h"
#include "platform/window_message.h"
#include "store/database.h"
#include "store/message_store.h"
#include "store/settings.h"
#include "store/subscriptions.h"
#include "support/run_program.h"
#include "support/scoped_env.h"
#include "support/skip_or_fail.h"
#include "support/temp_home.h"
#include "support/vendor_service.h"
#include "support/virtual_display.h"

namespace {

using namespace std::chrono_literals;

using Child = testing_support::ChildProcess;

class ClientTest : public ::testing::Test {
 protected:
  ClientTest() : service_(testing_support::DemoScenario()) {
    platform::SetRegistryValue(platform::RegistryRoot::LocalMachine,
                               "SOFTWARE\\Quorvane Technologies\\VUMO Client", "TestHost",
                               platform::RegistryValue::String(service_.HostPort()));
    platform::SetRegistryValue(platform::RegistryRoot::LocalMachine,
                               "SOFTWARE\\Quorvane Technologies\\VUMO Client", "OriginalSource",
                               platform::RegistryValue::String("VESK"));
    platform::CreateDirectories(home_.AppData());
  }
  void OptIn() { SetSetting("UserOptIn", "1"); }
  void Subscribe(const std::string& mfgr, const std::vector<std::string>& topics) {
    store::Database db(home_.AppData() + "/murmex.dat", false);
    store::Subscriptions subs;
    store::LoadSubscriptions(db, subs);
    for (const std::string& topic : topics) store::Add(subs, store::NewTopicSubscription(db, topic, mfgr));
    EXPECT_TRUE(store::SaveSubscriptions(db, subs));
    db.CommitAndRelock();
  }
  size_t StoredMessages() {
    store::Database db(home_.AppData() + "/murmex.dat", false);
    return db.Query("SELECT msgid FROM Message").size();
  }
  // Starts Xvfb on a free display; "" when it cannot run here.
  std::string StartDisplay(const std::string& size = "1024x768") {
    xvfb_ = std::make_unique<testing_support::VirtualDisplay>(size);
    return display_ = xvfb_->Name();
  }
  std::unique_ptr<Child> Client(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {VUMO_CLIENT_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    // No accessibility bus under the bare virtual display.
    std::vector<std::string> env = {"DISPLAY=" + display_, "NO_AT_BRIDGE=1",
                                    "PATH=" + RecordingOpener() + ":" + std::getenv("PATH")};
    if (!busAddress_.empty()) env.push_back("DBUS_SESSION_BUS_ADDRESS=" + busAddress_);
    env.insert(env.end(), clientEnvironment_.begin(), clientEnvironment_.end());
    return std::make_unique<Child>(argv, env);
  }
  // A private session bus with the recording notification server on it, started with `flags`
  // (see the recorder); false when either cannot run here.
  bool StartNotificationServer(const std::vector<std::string>& flags) {
    std::string socket = home_.Path() + "/bus";
    bus_ = std::make_unique<Child>(std::vector<std::string>{"dbus-daemon", "--session", "--nofork",
                                                            "--nopidfile", "--address=unix:path=" + socket},
                                   std::vector<std::string>{});
    if (!Appears(socket)) return false;
    busAddress_ = "unix:path=" + socket;
    std::vector<std::string> argv = {VUMO_RECORDER_PATH, Notifications()};
    argv.insert(argv.end(), flags.begin(), flags.end());
    recorder_ = std::make_unique<Child>(argv, std::vector<std::string>{"DBUS_SESSION_BUS_ADDRESS=" + busAddress_});
    return Appears(Notifications());
  }
  std::string Notifications() const { return home_.Path() + "/notifications.txt"; }
  // A folder with an xdg-open that records the addresses the client opens, one a line.
  std::string RecordingOpener() {
    std::string bin = home_.Path() + "/bin";
    if (!std::filesystem::exists(bin + "/xdg-open")) {
      std::filesystem::create_directories(bin);
      testing_support::WriteFile(bin + "/xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$1\" >> " + Opened() + "\n");
      std::filesystem::permissions(bin + "/xdg-open", std::filesystem::perms::owner_all);
    }
    return bin;
  }
  std::string Opened() const { return home_.Path() + "/opened.txt"; }
  static size_t Occurrences(const std::string& text, const std::string& word) {
    size_t count = 0;
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++count;
    return count;
  }
  // The demo scenario with `offers` and a page of the test's own, "own.htm".
  void Scenario(const std::string& offers, const std::string& page) {
    std::string scenario = home_.Path() + "/scenario";
    std::filesystem::create_directories(scenario + "/pages");
    for (const char* name : {"catalogue.json", "behaviour.json"})
      std::filesystem::create_symlink(testing_support::DemoScenario() + "/" + name, scenario + "/" + name);
    testing_support::WriteFile(scenario + "/offers.json", offers);
    testing_support::WriteFile(scenario + "/pages/own.htm", page);
    service_.LoadScenario(scenario);
  }
  std::string WindowName(const std::string& window) {
    std::string name = testing_support::RunProgram("/usr/bin/env", {"DISPLAY=" + display_, "xdotool",
                                                                    "getwindowname", window}).out;
    return name.substr(0, name.find('\n'));
  }
  // Gives the main window the keyboard (there is no window manager to do it) and the page the
  // focus, by a click into it.
  void FocusThePage(const std::string& window) {
    testing_support::RunProgram("/usr/bin/env", {"DISPLAY=" + display_, "xdotool", "windowfocus", "--sync", window});
    auto [x, y] = PointOf(window, 0.5, 0.1);
    Click(x, y);
    std::this_thread::sleep_for(500ms);
  }
  std::string Recorded() const { return testing_support::ReadFile(Notifications()); }
  static bool Appears(const std::string& path) {
    for (int i = 0; i < 50; ++i) {
      if (std::filesystem::exists(path)) return true;
      std::this_thread::sleep_for(100ms);
    }
    return false;
  }
  std::string VisibleWindows() {
    return testing_support::RunProgram("/usr/bin/env", {"DISPLAY=" + display_, "xdotool", "search",
                                                        "--onlyvisible", "--name", "VUMO|Quorvane|Vesk"})
        .out;
  }
  void SetSetting(const std::string& key, const std::string& value) {
    store::Database db(home_.AppData() + "/murmex.dat", false);
    store::Settings settings;
    store::LoadSettings(db, settings);
    settings.Set(key, value);
    EXPECT_TRUE(store::SaveSettings(settings, db));
    db.CommitAndRelock();
  }
  void Screenshot(const std::string& name) {
    std::string folder = VUMO_E2E_OUTPUT;
    std::filesystem::create_directories(folder);
    testing_support::RunProgram("/usr/bin/env", {"DISPLAY=" + display_, "import", "-window", "root",
                                                 folder + "/" + name + ".png"});
  }
  void Keys(const std::vector<std::string>& keys) {
    for (const std::string& key : keys) {
      testing_support::RunProgram("/usr/bin/env", {"DISPLAY=" + display_, "xdotool", "key", key});
      std::this_thread::sleep_for(500ms);
    }
  }
  bool SheetOpen() { return !FindWindow("Edit VUMO Client Preferences").empty(); }
  std::string Setting(const std::string& key) {
    store::Database db(home_.AppData() + "/murmex.dat", false);
    store::Settings settings;
    store::LoadSettings(db, settings);
    return settings.Get(key);
  }
  // The first visible window whose name matches `pattern`; "" when there is none.
  std::string FindWindow(const std::string& pattern) {
    std::string found = testing_support::RunProgram("/usr/bin/env", {"DISPLAY=" + display_, "xdotool", "search",
                                                                     "--onlyvisible", "--name", pattern})
                            .out;
    return found.substr(0, found.find('\n'));
  }
  // The update dialog's window once it shows (within 10 s), "" when it does not.
  std::string UpdateDialog() {
    for (int i = 0; i < 40; ++i) {
      if (std::string found = FindWindow("^Dialog$"); !found.empty()) return found;
      std::this_thread::sleep_for(250ms);
    }
    return {};
  }
  struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
  };
  Rect Geometry(const std::string& window) {
    std::string shell = testing_support::RunProgram("/usr/bin/env", {"DISPLAY=" + display_, "xdotool",
                                                                     "getwindowgeometry", "--shell", window})
                            .out;
    auto value = [&](const std::string& key) {
      size_t at = shell.find(key + "=");
      return at == std::string::npos ? 0 : std::stoi(shell.substr(at + key.size() + 1));
    };
    return {value("X"), value("Y"), value("WIDTH"), value("HEIGHT")};
  }
  // A point of a window given as fractions of its size.
  std::pair<int, int> PointOf(const std::string& window, double across, double down) {
    Rect r = Geometry(window);
    return {r.x + static_cast<int>(r.width * across), r.y + static_cast<int>(r.height * down)};
  }
  // The colour of one pixel of a screenshot as ImageMagick names it ("srgb(211,47,47)").
  std::string PixelOf(const std::string& screenshot, std::pair<int, int> at) {
    std::string text = testing_support::RunProgram("/usr/bin/env", {"convert", std::string(VUMO_E2E_OUTPUT) + "/" +
                                                                    screenshot + ".png", "-crop",
                                                                    "1x1+" + std::to_string(at.first) + "+" +
                                                                    std::to_string(at.second), "txt:"})
                           .out;
    size_t at_ = text.rfind(' ');
    return at_ == std::string::npos ? text : text.substr(at_ + 1, text.find('\n', at_) - at_ - 1);
  }
  // Opens the page's first control (the release message's "Download update" button).
  void PressFirstControlOfThePage() {
    Click(500, 290);
    Keys({"Tab", "Return"});
  }
  void Click(int x, int y) {
    testing_support::RunProgram("/usr/bin/env", {"DISPLAY=" + display_, "xdotool", "mousemove",
                                                 std::to_string(x), std::to_string(y), "click", "1"});
  }

  // Serves the demo scenario with every reply to `method` held back for `seconds`.
  void DelayReplies(const std::string& method, int seconds) {
    std::string scenario = home_.Path() + "/delayed-" + method;
    std::filesystem::remove_all(scenario);
    std::filesystem::create_directories(scenario);
    for (const char* name : {"catalogue.json", "offers.json", "pages"})
      std::filesystem::create_symlink(testing_support::DemoScenario() + "/" + name, scenario + "/" + name);
    testing_support::WriteFile(scenario + "/behaviour.json",
                               "{\"" + method + "\": {\"delay\": " + std::to_string(seconds) + "}}");
    service_.LoadScenario(scenario);
  }
  // How many calls of `method` the service has received (it records a call before answering).
  size_t Calls(const std::string& method) {
    return Occurrences(service_.RequestsJson(), "\"method\": \"" + method + "\"");
  }
  bool WaitForCalls(const std::string& method, size_t count, std::chrono::milliseconds wait) {
    for (auto until = std::chrono::steady_clock::now() + wait; Calls(method) < count;) {
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(100ms);
    }
    return true;
  }
  // Stores the demo's messages through an unattended check without a display; false when none
  // were stored.
  bool StoreMessagesUnattended() {
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    auto result = testing_support::RunProgram(VUMO_CLIENT_PATH, {"/auto", "/test"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    return result.exitCode == 0 && StoredMessages() > 0;
  }
  // Every stored message (what it is, its place and whether it was deleted, not whether it was
  // read) and its parameters, one line each, in a stable order.
  std::string StoredMessageRows() {
    store::Database db(home_.AppData() + "/murmex.dat", false);
    std::string text;
    for (const char* sql : {"SELECT msgid, mfgr, topic, added, deleted, read, msgorder FROM Message ORDER BY msgid",
                            "SELECT m.msgid, p.param, p.value FROM Message m JOIN MessageParam p "
                            "ON p.msgid = m.msgid ORDER BY m.msgid, p.param"}) {
      for (const store::Row& row : db.Query(sql)) {
        for (const auto& [column, value] : row) text += column + "=" + value + " ";
        text += "\n";
      }
    }
    return text;
  }
  // SQLite's own check of the store file: "ok" when it is sound.
  std::string StoreIntegrity() {
    store::Database db(home_.AppData() + "/murmex.dat", false);
    auto rows = db.Query("PRAGMA integrity_check");
    return rows.empty() ? "" : rows[0]["integrity_check"];
  }
  // Asks a window to close the way a window manager does for its close button (the
  // WM_DELETE_WINDOW protocol); the virtual display has no window manager to do it.
  void CloseLikeAWindowManager(const std::string& window) {
    static const char* const kScript = R"(
import ctypes, sys
from ctypes import c_int, c_long, c_ulong, c_void_p, c_char_p
x = ctypes.CDLL("libX11.so.6")
x.XOpenDisplay.restype = c_void_p
x.XOpenDisplay.argtypes = [c_char_p]
x.XInternAtom.restype = c_ulong
x.XInternAtom.argtypes = [c_void_p, c_char_p, c_int]
x.XSync.argtypes = [c_void_p, c_int]
class ClientMessage(ctypes.Structure):
    _fields_ = [("type", c_int), ("serial", c_ulong), ("send_event", c_int), ("display", c_void_p),
                ("window", c_ulong), ("message_type", c_ulong), ("format", c_int), ("data", c_long * 5)]
class Event(ctypes.Union):
    _fields_ = [("xclient", ClientMessage), ("pad", c_long * 24)]
x.XSendEvent.argtypes = [c_void_p, c_ulong, c_int, c_long, ctypes.POINTER(Event)]
display = x.XOpenDisplay(None)
if not display:
    sys.exit(1)
event = Event()
event.xclient.type = 33  # ClientMessage
event.xclient.window = int(sys.argv[1])
event.xclient.message_type = x.XInternAtom(display, b"WM_PROTOCOLS", 0)
event.xclient.format = 32
event.xclient.data[0] = x.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
sent = x.XSendEvent(display, event.xclient.window, 0, 0, ctypes.byref(event))
x.XSync(display, 0)
sys.exit(0 if sent else 1)
)";
    auto sent = testing_support::RunProgram("/usr/bin/env", {"DISPLAY=" + display_, "python3", "-c", kScript, window});
    EXPECT_EQ(sent.exitCode, 0) << sent.err;
  }
  // The kinds of page the main window shows, told apart by colours only that kind uses.
  enum class Page { Busy, Quiet, Error, Message, Unknown };
  friend void PrintTo(Page page, std::ostream* out) {
    *out << std::array{"busy page", "empty or loading page", "error page", "message", "unknown page"}[int(page)];
  }
  // The page the window shows now, from a screenshot in the test's own folder: the Checking and
  // Channels pages' blue text with their Cancel link (#4B4F8C, underlined), the same text alone
  // (the empty and loading pages), the error page's heading, the demo messages' background.
  // The colours of an area of the screen now, one line each: "  926: (51,51,221) #3333DD ...".
  std::string ColoursOf(const Rect& area) {
    std::string shot = home_.Path() + "/area.png";
    testing_support::RunProgram("/usr/bin/env", {"DISPLAY=" + display_, "import", "-window", "root", shot});
    std::string crop = std::to_string(area.width) + "x" + std::to_string(area.height) + "+" +
                       std::to_string(area.x) + "+" + std::to_string(area.y);
    return testing_support::RunProgram("/usr/bin/env", {"convert", shot, "-crop", crop, "+repage", "-format",
                                                         "%c", "histogram:info:-"})
        .out;
  }
  Page PageShown(const std::string& window) {
    // The page fills the window's width above the row of buttons, 345 by 40 pixels high.
    Rect r = Geometry(window);
    std::string colours = ColoursOf({r.x, r.y + r.height - 40 - 345, r.width, 345});
    auto has = [&](const char* colour) { return colours.find(colour) != std::string::npos; };
    if (has("#7075B0")) return Page::Error;
    if (has("#3333DD")) return has("#4B4F8C") ? Page::Busy : Page::Quiet;
    if (has("#EEF1F5")) return Page::Message;
    return Page::Unknown;
  }
  bool WaitForPage(const std::string& window, Page page, std::chrono::milliseconds wait) {
    for (auto until = std::chrono::steady_clock::now() + wait; PageShown(window) != page;) {
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(100ms);
    }
    return true;
  }
  // Presses `key` and returns how long `window` went on showing the busy page after it (`limit`
  // when it did not stop).
  std::chrono::milliseconds BusyAfter(const std::string& window, const std::string& key,
                                      std::chrono::milliseconds limit) {
    return BusyAfter(window, [&] {
      testing_support::RunProgram("/usr/bin/env", {"DISPLAY=" + display_, "xdotool", "key", key});
    }, limit);
  }
  std::chrono::milliseconds BusyAfter(const std::string& window, const std::function<void()>& act,
                                      std::chrono::milliseconds limit) {
    auto pressed = std::chrono::steady_clock::now();
    act();
    for (;;) {
      auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - pressed);
      if (waited > limit) return limit;
      if (PageShown(window) != Page::Busy) return waited;
      std::this_thread::sleep_for(100ms);
    }
  }
  // The menu open on the display ("" when none): GTK names its pop-up window after the program.
  std::string OpenMenu() { return FindWindow("^vumoClient$"); }

  testing_support::TempHome home_;
  testing_support::VendorService service_;
  std::string display_, busAddress_;
  std::vector<std::string> clientEnvironment_;  // added to the client's environment ("NAME=value")
  std::unique_ptr<testing_support::VirtualDisplay> xvfb_;
  std::unique_ptr<Child> bus_, recorder_;
};

TEST_F(ClientTest, AnUnattendedCheckWithoutADisplayStoresTheMessages) {
  OptIn();
  // The older assistant's store, opted in: it waits for a start with a window to be taken over.
  std::string older = home_.DataHome() + "/Vesk/Vesk Assist/murmex.dat";
  std::filesystem::create_directories(std::filesystem::path(older).parent_path());
  {
    store::Database db(older, false);
    store::Settings settings;
    settings.Set("UserOptIn", "1");
    EXPECT_TRUE(store::SaveSettings(settings, db));
    db.CommitAndRelock();
  }
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  auto result = testing_support::RunProgram(VUMO_CLIENT_PATH, {"/auto", "/test"});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_GT(StoredMessages(), 0u);
  EXPECT_TRUE(std::filesystem::exists(older));
  // The user's product key exists from the first start, for the launcher's schedule; with no
  // installer's path in the machine's key, the user's key names the client.
  EXPECT_TRUE(platform::RegistryKeyExists(platform::RegistryRoot::CurrentUser, platform::kProductKey));
  auto path = platform::QueryRegistryValue(platform::RegistryRoot::CurrentUser, platform::kProductKey, "InstallPath");
  ASSERT_TRUE(path.has_value());
  EXPECT_TRUE(platform::AsString(*path).value_or("").ends_with("/vumoClient"));
  auto interactive = testing_support::RunProgram(VUMO_CLIENT_PATH, {});
  EXPECT_EQ(interactive.exitCode, 1);
  EXPECT_NE(interactive.err.find("no graphical display"), std::string::npos);
}

// The launcher that /schedule starts (there is no user manager here) keeps none of the caller's
// descriptors: a shell reading the client's output gets its end at once.
TEST_F(ClientTest, ACallerReadingScheduleOutputIsNotKeptWaitingByTheLauncher) {
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  // As an installer records it: the launcher reads the client's path from the machine's key.
  platform::SetRegistryValue(platform::RegistryRoot::LocalMachine, platform::kProductKey, "InstallPath",
                             platform::RegistryValue::String(VUMO_CLIENT_PATH));
  std::string answer = home_.Path() + "/answer.txt";
  Child shell({"/bin/sh", "-c", std::string("x=$(\"") + VUMO_CLIENT_PATH + "\" /schedule 2031-05-01); echo returned > " + answer});
  EXPECT_EQ(shell.Exited(15s), 0) << "the shell was kept waiting";
  EXPECT_EQ(testing_support::ReadFile(answer), "returned\n");
  // The launcher waits for 2031 under this test's runtime folder: it is closed here.
  bool running = false;
  for (int i = 0; i < 50 && !running; ++i, std::this_thread::sleep_for(100ms))
    running = platform::WindowExists(platform::kLauncherWindowClass);
  ASSERT_TRUE(running) << "no launcher was started";
  platform::SendWindowMessage(platform::kLauncherWindowClass, {platform::kMessageClose, 0, 0}, 5000);
}

TEST_F(ClientTest, FirstStartOptInAndOneInstance) {
  if (StartDisplay().empty()) return testing_support::SkipOrFail("Xvfb is not available");
  auto first = Client({"/test"});
  std::this_thread::sleep_for(6s);
  Screenshot("1-welcome");
  EXPECT_FALSE(first->Exited(0ms));

  // A second unattended start ends at once; a second interactive one hands over and ends.
  auto autoStart = Client({"/auto", "/test"});
  EXPECT_EQ(autoStart->Exited(5s), 0);
  auto interactive = Client({});
  EXPECT_EQ(interactive->Exited(5s), 0);
  EXPECT_FALSE(first->Exited(0ms));

  // "Start receiving messages" on the welcome page (the window is centred on 1024 x 768).
  Click(398, 399);
  std::this_thread::sleep_for(6s);
  std::string log = service_.RequestsJson();
  EXPECT_NE(log.find("registerNewClient"), std::string::npos) << "the opt-in did not reach the server";
  // The preferences sheet opens on the Subscriptions page with the OEM's channel subscribed;
  // OK closes it and starts the check.
  Screenshot("2-preferences-after-opt-in");
  // The OK button sits in the sheet's bottom-right corner.
  Rect sheet = Geometry(FindWindow("Edit VUMO Client Preferences"));
  Click(sheet.x + sheet.width - 65, sheet.y + sheet.height - 30);
  std::this_thread::sleep_for(6s);
  Screenshot("3-after-opt-in");
  log = service_.RequestsJson();
  EXPECT_NE(log.find("getOffersForRecords"), std::string::npos);
  first.reset();  // SIGTERM
}

TEST_F(ClientTest, AnUnattendedRunWaitsForTheUserThenShowsTheNewMessages) {
  if (StartDisplay().empty()) return testing_support::SkipOrFail("Xvfb is not available");
  OptIn();
  auto run = Client({"/auto", "/test"});
  std::this_thread::sleep_for(2s);
  EXPECT_EQ(VisibleWindows(), "");  // nothing shown while the check runs or the user is away
  Click(5, 5);               // the user is back: presence counts from 10 s after the last input
  std::this_thread::sleep_for(16s);
  EXPECT_NE(VisibleWindows(), "");
  Screenshot("4-unattended-announcement");
  EXPECT_FALSE(run->Exited(0ms));
  run.reset();  // SIGTERM: the program closes as if the user closed it
  EXPECT_GT(StoredMessages(), 0u);
}

// The desktop activates the client (its entry or a notification clicked) while the unattended
// check still waits for the server: the window opens once the check is done, and the run goes on
// with it instead of ending or announcing.
TEST_F(ClientTest, AnActivationDuringTheUnattendedCheckOpensTheWindowOnceItIsDone) {
  if (StartDisplay().empty()) return testing_support::SkipOrFail("Xvfb is not available");
  if (!StartNotificationServer({})) return testing_support::SkipOrFail("no private session bus here");
  OptIn();
  SetSetting("AutoOpenWindow", "0");
  DelayReplies("getOffersForRecords", 4);
  auto run = Client({"/auto", "/test"});
  ASSERT_TRUE(WaitForCalls("getOffersForRecords", 1, 20s));
  auto activate = testing_support::RunProgram(
      "/usr/bin/env", {"DBUS_SESSION_BUS_ADDRESS=" + busAddress_, "gdbus", "call", "--session", "--dest",
                       "com.quorvane.VumoClient", "--object-path", "/com/quorvane/VumoClient", "--method",
                       "org.freedesktop.Application.Activate", "{}"});
  EXPECT_EQ(activate.exitCode, 0) << activate.err;
  EXPECT_EQ(VisibleWindows(), "");  // not before the check is done
  std::this_thread::sleep_for(10s);
  // On the new message the check brought, the release of the client.
  EXPECT_FALSE(FindWindow("^VUMO Client 1.21 is available").empty()) << "visible: " << VisibleWindows();
  Screenshot("4b-activated-during-the-check");
  EXPECT_EQ(Recorded().find("New VUMO"), std::string::npos) << "announced although the window opened";
  EXPECT_FALSE(run->Exited(0ms));
}

TEST_F(ClientTest, AnUnattendedRunAnnouncesThroughANotificationWhoseClickOpensTheWindow) {
  if (StartDisplay().empty()) return testing_support::SkipOrFail("Xvfb is not available");
  if (!StartNotificationServer({"--click"})) return testing_support::SkipOrFail("no private session bus here");
  OptIn();
  SetSetting("AutoOpenWindow", "0");
  Subscribe("VESK", {"support", "news"});  // two new messages beside the program's own one
  auto run = Client({"/auto", "/test"});
  std::this_thread::sleep_for(2s);
  Click(5, 5);  // the user is back
  std::this_thread::sleep_for(16s);
  std::string shown = Recorded();
  // Three unread messages from two channels: the count without a channel name.
  EXPECT_NE(shown.find("VUMO Client\tNew VUMO messages available.\tYou have 3 unread messages available.\n"),
            std::string::npos)
      << shown;
  // The recording server clicked the notification: the window is open on the message.
  EXPECT_NE(VisibleWindows(), "");
  Screenshot("5-notification-clicked");
  EXPECT_FALSE(run->Exited(0ms));
}

// Under a German locale (installed or not) the notification, the window and the server's "lang"
// are German; the same run under English is the test above.
TEST_F(ClientTest, UnderAGermanLocaleTheClientSpeaksGermanAndAsksTheServerInGerman) {
  if (StartDisplay().empty()) return testing_support::SkipOrFail("Xvfb is not available");
  if (!StartNotificationServer({})) return testing_support::SkipOrFail("no private session bus here");
  OptIn();
  SetSetting("AutoOpenWindow", "0");
  Subscribe("VESK", {"support", "news"});
  clientEnvironment_ = {"LANG=de_DE.UTF-8", "LANGUAGE="};
  auto run = Client({"/auto", "/test"});
  std::this_thread::sleep_for(2s);
  Click(5, 5);
  std::this_thread::sleep_for(16s);
  std::string shown = Recorded();
  EXPECT_NE(shown.find("VUMO Client\tNeue VUMO-Nachrichten verfügbar.\tSie haben 3 ungelesene Nachrichten.\n"),
            std::string::npos)
      << shown;
  std::string log = service_.RequestsJson();
  EXPECT_NE(log.find("\"DEU\""), std::string::npos) << log;
  EXPECT_EQ(log.find("\"ENU\""), std::string::npos);
  EXPECT_FALSE(run->Exited(0ms));
}

TEST_F(ClientTest, ThePreferencesSheetOpensOnEachStartPageAndWritesTheSettingsOnOk) {
  if (StartDisplay().empty()) return testing_support::SkipOrFail("Xvfb is not available");
  OptIn();
  SetSetting("MessageRemindInterval", "7");  // not a choice: the sheet shows "once a day"
  Subscribe("VESK", {"support"});
  std::string sound = Setting("PlayNewMessageSound");
  auto run = Client({"/test"});
  std::this_thread::sleep_for(6s);
  // Without a window manager the main window never gets the keyboard focus, so the menus are
  // clicked (the window is centred on 1024 x 768); the sheet itself is used with the keyboard.
  struct Case {
    std::vector<std::pair<int, int>> clicks;
    std::string screenshot;
  };
  const std::pair<int, int> help{436, 131}, about{520, 207}, helpTopics{495, 156};
  const std::pair<int, int> edit{333, 131}, preferences{380, 258};
  for (const Case& c : {Case{{help, about}, "6-sheet-about"}, Case{{help, helpTopics}, "7-sheet-help"}}) {
    for (auto [x, y] : c.clicks) {
      Click(x, y);
      std::this_thread::sleep_for(1s);
    }
    EXPECT_TRUE(SheetOpen()) << c.screenshot;
    Screenshot(c.screenshot);
    Keys({"Escape"});  // Cancel: subscriptions exist, so the sheet closes without a question
    EXPECT_FALSE(SheetOpen()) << c.screenshot;
    Screenshot(c.screenshot + "-closed");
  }
  Click(edit.first, edit.second);
  std::this_thread::sleep_for(1s);
  Click(preferences.first, preferences.second);
  std::this_thread::sleep_for(1s);
  ASSERT_TRUE(SheetOpen());
  Keys({"alt+s"});  // the sound box by its mnemonic
  Screenshot("8-sheet-general-sound-toggled");
  Keys({"ctrl+Page_Down"});
  Screenshot("9-sheet-subscriptions");
  size_t requests = Occurrences(service_.RequestsJson(), "getOffersForRecords");
  Keys({"alt+o"});  // OK: opening the tab changed nothing, so no check starts
  EXPECT_FALSE(SheetOpen());
  std::this_thread::sleep_for(3s);
  EXPECT_EQ(Occurrences(service_.RequestsJson(), "getOffersForRecords"), requests)
      << "opening the Subscriptions tab started a check";
  // Ended by the desktop while the sheet is open: the sheet is cancelled, the program closes.
  Click(edit.first, edit.second);
  std::this_thread::sleep_for(1s);
  Click(preferences.first, preferences.second);
  std::this_thread::sleep_for(1s);
  ASSERT_TRUE(SheetOpen());
  run->Stop();
  EXPECT_EQ(run->Exited(10s), 0);
  EXPECT_EQ(Setting("MessageRemindInterval"), "7");  // the drop-down was never touched
  EXPECT_EQ(Setting("PlayNewMessageSound"), sound == "1" ? "0" : "1");
}

TEST_F(ClientTest, WhereThePanelShowsItemsTheIconIsAStatusNotifierItemWhoseClickOpensTheWindow) {
  if (StartDisplay().empty()) return testing_support::SkipOrFail("Xvfb is not available");
  if (!StartNotificationServer({"--tray", "--tray-click"})) return testing_support::SkipOrFail("no private session bus here");
  OptIn();
  SetSetting("AutoOpenWindow", "0");
  Subscribe("VESK", {"support", "news"});
  auto run = Client({"/auto", "/test"});
  std::this_thread::sleep_for(2s);
  Click(5, 5);  // the user is back
  std::this_thread::sleep_for(16s);
  std::string recorded = Recorded();
  EXPECT_NE(recorded.find("item\tVUMO Client\tYou have 3 unread messages available.\n"), std::string::npos)
      << recorded;
  EXPECT_NE(recorded.find("\tNew VUMO messages available.\t"), std::string::npos) << recorded;
  EXPECT_NE(VisibleWindows(), "");  // opened by the item's activation, the bubble was not clicked
  EXPECT_FALSE(run->Exited(0ms));
}

// A panel started after the client shows its item, and so does a panel restarted: the item
// registers once with every watcher that appears, with the application's themed icon and its
// picture drawn at the sizes panels use.
TEST_F(ClientTest, TheTrayItemRegistersWithEveryWatcherThatAppears) {
  if (StartDisplay().empty()) return testing_support::SkipOrFail("Xvfb is not available");
  if (!StartNotificationServer({})) return testing_support::SkipOrFail("no private session bus here");  // no watcher
  OptIn();
  Subscribe("VESK", {"support", "news"});
  auto run = Client({"/test"});
  // The check shows the first of three new messages; the two left unread put the item up.
  bool served = false;
  for (int i = 0; i < 80 && !served; ++i, std::this_thread::sleep_for(250ms)) {
    served = testing_support::RunProgram("/usr/bin/env", {"DBUS_SESSION_BUS_ADDRESS=" + busAddress_, "gdbus", "call",
                                                          "--session", "--dest", "org.freedesktop.DBus",
                                                          "--object-path", "/org/freedesktop/DBus", "--method",
                                                          "org.freedesktop.DBus.ListNames"})
                 .out.find("'org.kde.StatusNotifierItem-") != std::string::npos;
  }
  ASSERT_TRUE(served) << "no item on the bus";
  for (const char* round : {"started-later", "restarted"}) {
    std::string file = home_.Path() + "/watcher-" + round + ".txt";
    Child watcher({VUMO_RECORDER_PATH, file, "--watcher-only"}, {"DBUS_SESSION_BUS_ADDRESS=" + busAddress_});
    ASSERT_TRUE(Appears(file)) << round;
    for (int i = 0; i < 50 && Occurrences(testing_support::ReadFile(file), "\n") < 2; ++i)
      std::this_thread::sleep_for(100ms);
    std::this_thread::sleep_for(1s);  // time for a second registration, which must not come
    std::string seen = testing_support::ReadFile(file);
    EXPECT_EQ(Occurrences(seen, "item\t"), 1u) << round << "\n" << seen;
    EXPECT_NE(seen.find("item\tVUMO Client\tYou have 2 unread messages available.\n"), std::string::npos)
        << round << "\n" << seen;
    EXPECT_NE(seen.find("icon\tcom.quorvane.VumoClient\t16x16 22x22 24x24 32x32 48x48 64x64\n"), std::string::npos)
        << round << "\n" << seen;
  }  // the watcher ends with each round, as with a panel that ends
  EXPECT_FALSE(run->Exited(0ms));
}

// A click on the notification after the client ended: the desktop (the recorder, as GNOME does)
// activates the application named by the notification's desktop entry; the session bus starts
// the client by its service file, and the window opens at once on the message announced.
TEST_F(ClientTest, AClickOnTheNotificationAfterTheClientEndedStartsItOnThatMessage) {
  if (StartDisplay().empty()) return testing_support::SkipOrFail("Xvfb is not available");
  // The service file as installed, for this build's client on this display, where the session
  // bus looks (the bus takes the home folder from the password database, not from HOME, so the
  // data folder is named outright; it is the client's default one).
  setenv("XDG_DATA_HOME", home_.DataHome().c_str(), 1);
  testing_support::WriteFile(home_.DataHome() + "/dbus-1/services/com.quorvane.VumoClient.service",
                             "[D-BUS Service]\nName=com.quorvane.VumoClient\nExec=/usr/bin/env DISPLAY=" + display_ +
                                 " NO_AT_BRIDGE=1 '" VUMO_CLIENT_PATH "' /activated /test\n");
  if (!StartNotificationServer({"--click-after-exit"})) return testing_support::SkipOrFail("no private session bus here");
  OptIn();
  SetSetting("AutoOpenWindow", "0");
  auto run = Client({"/auto", "/test"});
  std::this_thread::sleep_for(2s);
  Click(5, 5);  // the user is back
  std::this_thread::sleep_for(16s);
  std::string recorded = Recorded();
  // The one new message, the vendor's release, announced with the application's icon and entry.
  EXPECT_NE(recorded.find("VUMO Client\tNew VUMO message available.\t"), std::string::npos) << recorded;
  EXPECT_NE(recorded.find("hints\tcom.quorvane.VumoClient\tcom.quorvane.VumoClient\n"), std::string::npos)
      << recorded;
  size_t checks = Calls("getOffersForRecords");
  run.reset();  // the session ends the client; the notification stays

  std::string activated;
  for (int i = 0; i < 100 && activated.empty(); ++i, std::this_thread::sleep_for(100ms)) {
    recorded = Recorded();
    if (size_t at = recorded.find("activat"); at != std::string::npos) activated = recorded.substr(at);
  }
  ASSERT_TRUE(activated.starts_with("activated\tcom.quorvane.VumoClient\t")) << recorded;
  pid_t pid = std::stoi(activated.substr(activated.rfind('\t') + 1));
  ASSERT_GT(pid, 0);
  std::string window;
  for (int i = 0; i < 60 && window.empty(); ++i, std::this_thread::sleep_for(250ms))
    window = FindWindow("^VUMO Client 1.21 is available -- Message from Test Server$");
  Screenshot("activated-on-the-announced-message");
  EXPECT_FALSE(window.empty()) << "visible: " << VisibleWindows();
  EXPECT_EQ(Calls("getOffersForRecords"), checks) << "the start by activation checked first";

  // Activated again while it runs: the same client answers; no second one starts.
  auto gdbus = [&](std::vector<std::string> args) {
    args.insert(args.begin(), {"DBUS_SESSION_BUS_ADDRESS=" + busAddress_, "gdbus", "call", "--session"});
    return testing_support::RunProgram("/usr/bin/env", args);
  };
  auto again = gdbus({"--dest", "com.quorvane.VumoClient", "--object-path", "/com/quorvane/VumoClient", "--method",
                      "org.freedesktop.Application.Activate", "{}"});
  EXPECT_EQ(again.exitCode, 0) << again.err;
  auto owner = gdbus({"--dest", "org.freedesktop.DBus", "--object-path", "/org/freedesktop/DBus", "--method",
                      "org.freedesktop.DBus.GetConnectionUnixProcessID", "com.quorvane.VumoClient"});
  EXPECT_EQ(owner.out, "(uint32 " + std::to_string(pid) + ",)\n") << owner.err;
  auto unknown = gdbus({"--dest", "com.quorvane.VumoClient", "--object-path", "/com/quorvane/VumoClient", "--method",
                        "org.freedesktop.Application.ActivateAction", "no-such-action", "[]", "{}"});
  EXPECT_NE(unknown.exitCode, 0);

  kill(pid, SIGTERM);
  bool ended = false;
  for (int i = 0; i < 100 && !ended; ++i, std::this_thread::sleep_for(100ms)) ended = kill(pid, 0) != 0;
  ASSERT_TRUE(ended);
  store::Database db(home_.AppData() + "/murmex.dat", false);
  auto rows = db.Query("SELECT read FROM Message WHERE msgid = 'qorv-vumo-0121'");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["read"], "1");  // shown, so read
}

TEST_F(ClientTest, AReleaseMessageDownloadsVerifiesAndInstallsTheSignedUpdate) {
  if (StartDisplay().empty()) return testing_support::SkipOrFail("Xvfb is not available");
  platform::SetRegistryValue(platform::RegistryRoot::LocalMachine, platform::kProductKey,
                             "UpdateTrustAnchor", platform::RegistryValue::String(service_.CaFile()));
  OptIn();
  {
    // The vendor's release message arrives through an unattended check.
    auto check = Client({"/auto", "/test"});
    std::this_thread::sleep_for(4s);
  }
  std::string log = std::filesystem::path(VUMO_CLIENT_PATH).parent_path() / "update.log";
  std::filesystem::remove(log);
  auto run = Client({"/test"});
  std::this_thread::sleep_for(6s);
  Screenshot("10-release-message");
  PressFirstControlOfThePage();
  std::string dialog = UpdateDialog();
  ASSERT_FALSE(dialog.empty()) << "no update dialog";
  std::this_thread::sleep_for(3s);
  Screenshot("11-update-ready");
  // "Install Update": 192 of the dialog's 232 units across, 72 of 86 down.
  auto [x, y] = PointOf(dialog, 192.0 / 232, 72.0 / 86);
  Click(x, y);
  // The installer records the update beside the program; the client closed itself for it.
  EXPECT_TRUE(Appears(log));
  EXPECT_EQ(run->Exited(10s), 0);
  std::this_thread::sleep_for(3s);
  Screenshot("12-started-again-after-update");
  EXPECT_NE(VisibleWindows(), "");  // the installer started the client again
  std::filesystem::remove(log);
}

TEST_F(ClientTest, AnUpdateTheServerDoesNotHaveEndsWithARedBarAndClose) {
  if (StartDisplay().empty()) return testing_support::SkipOrFail("Xvfb is not available");
  // The demo scenario, except that the update page answers 404.
  std::string scenario = home_.Path() + "/scenario";
  std::filesystem::create_directories(scenario);
  for (const char* name : {"catalogue.json", "offers.json", "pages"})
    std::filesystem::create_symlink(testing_support::DemoScenario() + "/" + name, scenario + "/" + name);
  testing_support::WriteFile(scenario + "/behaviour.json", R"({"update": {"status": 404}})");
  service_.LoadScenario(scenario);
  OptIn();
  {
    auto check = Client({"/auto", "/test"});
    std::this_thread::sleep_for(4s);
  }
  auto run = Client({"/test"});
  std::this_thread::sleep_for(6s);
  PressFirstControlOfThePage();
  std::string dialog = UpdateDialog();
  ASSERT_FALSE(dialog.empty()) << "no update dialog";
  std::this_thread::sleep_for(2s);
  Screenshot("13-update-not-found");
  // The bar (from 22 of 232 units across, 43 to 57 of 86 down) stopped at 15 % and turned red.
  for (double across : {0.12, 0.18})
    EXPECT_EQ(PixelOf("13-update-not-found", PointOf(dialog, across, 50.0 / 86)), "srgb(211,47,47)") << across;
  EXPECT_NE(PixelOf("13-update-not-found", PointOf(dialog, 0.5, 50.0 / 86)), "srgb(211,47,47)");
  EXPECT_FALSE(run->Exited(0ms));
}

// A page's window.open (with or without window features, also inside a frame), a link aimed at
// a new window and the message-error page's report link go to the user's browser; the client
// lives on.
TEST_F(ClientTest, NewWindowRequestsFromPagesOpenInTheBrowserAndTheClientLivesOn) {
  if (StartDisplay().empty()) return testing_support::SkipOrFail("Xvfb is not available");
  struct Case {
    std::string url, page, keys, opened;
  } cases[] = {
      {"{base}/pages/own.htm",
       "<h1>Own page</h1><button onclick=\"window.open('http://127.0.0.1:9/plain?a=1')\">Plain</button>"
       "<button onclick=\"window.open('http://127.0.0.1:9/featured', 'w', 'width=300,height=200,menubar=no')\">F</button>"
       "<a href='http://127.0.0.1:9/blank' target='_blank'>Blank</a>"
       "<iframe srcdoc=\"<button onclick=&quot;window.open('http://127.0.0.1:9/framed')&quot;>In</button>\"></iframe>",
       "Tab Return Tab Return Tab Return Tab Return",
       "http://127.0.0.1:9/plain?a=1\nhttp://127.0.0.1:9/featured\nhttp://127.0.0.1:9/blank\n"
       "http://127.0.0.1:9/framed\n"},
      {"{base}/pages/missing.htm", "", "Tab Tab Return", "/vumo/report_msg.php?msgid=own-1&err=Received%20invalid%20HTTP%20code%20404%20from%20server\n"},
  };
  OptIn();
  Subscribe("QORV", {"vumo"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    std::filesystem::remove_all(home_.Path() + "/scenario");
    std::filesystem::remove(Opened());
    Scenario(R"([{"mfgr": "QORV", "topic": "vumo", "struct": {"id": "own-1", "name": "vumo",
                 "offer": "Own page", "url": ")" + c.url + R"(", "endtime": "0"}}])", c.page);
    auto run = Client({"/test"});
    std::this_thread::sleep_for(8s);
    std::string window = FindWindow("VUMO|Own page");
    ASSERT_FALSE(window.empty());
    FocusThePage(window);
    std::istringstream words(c.keys);
    for (std::string word; words >> word;) Keys({word});
    std::this_thread::sleep_for(2s);
    Screenshot("14-new-window-" + std::to_string(&c - cases));
    EXPECT_FALSE(run->Exited(0ms)) << "the client ended";
    // Each address once, in order: one start of the browser per request.
    std::string opened = testing_support::ReadFile(Opened());
    EXPECT_EQ(Occurrences(opened, "\n"), Occurrences(c.opened, "\n")) << opened;
    EXPECT_NE(opened.find(c.opened), std::string::npos) << opened;
  }
}

// With the keyboard inside the page, the frame's accelerators and menus come first.
TEST_F(ClientTest, TheFramesKeysWorkWhileThePageHasTheFocus) {
  if (StartDisplay().empty()) return testing_support::SkipOrFail("Xvfb is not available");
  OptIn();
  Subscribe("VESK", {"support", "news"});
  auto run = Client({"/test"});
  std::this_thread::sleep_for(8s);
  std::string window = FindWindow("VUMO|Vesk|BIOS");
  ASSERT_FALSE(window.empty());
  FocusThePage(window);
  std::string first = WindowName(window);
  Keys({"alt+m", "d"});  // Message > Delete Message, by the menu's mnemonics
  std::this_thread::sleep_for(2s);
  std::string second = WindowName(window);
  EXPECT_NE(second, first);
  FocusThePage(window);
  Keys({"ctrl+z"});
  std::this_thread::sleep_for(2s);
  EXPECT_EQ(WindowName(window), first) << "Ctrl+Z did not restore the message";
  FocusThePage(window);
  Keys({"alt+m", "d"});
  std::this_thread::sleep_for(2s);
  FocusThePage(window);
  Keys({"alt+BackSpace"});
  std::this_thread::sleep_for(2s);
  EXPECT_EQ(WindowName(window), first) << "Alt+Backspace did not restore the message";
  FocusThePage(window);
  Keys({"F10"});
  Screenshot("15-menu-by-f10");
  Keys({"Escape", "Escape"});
  FocusThePage(window);
  Keys({"ctrl+q"});
  EXPECT_EQ(run->Exited(10s), 0);
}

// Only the main frame of the service's own pages may use window.external: a foreign page, a
// page reached by a redirect to another host and a foreign frame inside a service page reach
// nothing, whether through the object or by posting to the handler; the service page itself does.
TEST_F(ClientTest, OnlyTheServicesOwnPagesReachTheClient) {
  if (StartDisplay().empty()) return testing_support::SkipOrFail("Xvfb is not available");
  const std::string foreign = "http://localhost:" + service_.HostPort().substr(service_.HostPort().find(':') + 1);
  const std::string attempt =
      "<script>try { window.external.DeleteMessage(); } catch (e) {}"
      "try { parent.external.DeleteMessage(); } catch (e) {}"
      "try { window.webkit.messageHandlers.vumo.postMessage('DeleteMessage\\u0001'); } catch (e) {}</script>";
  struct Case {
    std::string url, page;
    bool deletesItself;
  } cases[] = {
      {foreign + "/pages/foreign.htm", "", false},
      {"{base}/pages/away.redirect", "", false},
      {"{base}/pages/own.htm",
       "<iframe src='" + foreign + "/pages/foreign.htm'></iframe>"
       "<script>setTimeout(function () { window.external.DeleteMessage(); }, 5000);</script>", true},
  };
  OptIn();
  Subscribe("QORV", {"vumo"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    std::filesystem::remove_all(home_.Path() + "/scenario");
    Scenario(R"([{"mfgr": "QORV", "topic": "vumo", "struct": {"id": "own-1", "name": "vumo",
                 "offer": "Own page", "url": ")" + c.url + R"(", "endtime": "0"}}])", c.page);
    testing_support::WriteFile(home_.Path() + "/scenario/pages/foreign.htm", "<h1>Foreign</h1>" + attempt);
    testing_support::WriteFile(home_.Path() + "/scenario/pages/away.redirect", foreign + "/pages/foreign.htm");
    auto run = Client({"/test"});
    std::this_thread::sleep_for(11s);
    Screenshot("17-script-rights-" + std::to_string(&c - cases));
    run.reset();  // the store is read once the program closed it
    store::Database db(home_.AppData() + "/murmex.dat", false);
    auto deleted = db.Query("SELECT deleted FROM Message WHERE msgid='own-1'");
    ASSERT_EQ(deleted.size(), 1u);
    EXPECT_EQ(deleted[0]["deleted"], c.deletesItself ? "1" : "0");
  }
}

// A reply held back this long never ends a wait the tests measure: a wait that ends was
// cancelled.
constexpr int kHeldReplySeconds = 20;

// While a check waits for the server the window answers: the Message menu opens with its
// commands greyed, Escape first closes the menu and then cancels the check at once, and the
// window goes back to the stored message without an error page. The next check runs as usual.
TEST_F(ClientTest, WhileACheckWaitsTheMenusOpenAndEscapeCancelsIt) {
  if (StartDisplay().empty()) return testing_support::SkipOrFail("Xvfb is not available");
  OptIn();
  Subscribe("VESK", {"support", "news"});
  ASSERT_TRUE(StoreMessagesUnattended());
  DelayReplies("getOffersForRecords", kHeldReplySeconds);
  size_t checks = Calls("getOffersForRecords");
  auto run = Client({"/test"});
  ASSERT_TRUE(WaitForCalls("getOffersForRecords", checks + 1, 20s)) << "no check started";
  std::string window = FindWindow("VUMO|Vesk|BIOS");
  ASSERT_FALSE(window.empty());
  ASSERT_TRUE(WaitForPage(window, Page::Busy, 5s)) << "no Checking page";

  FocusThePage(window);
  Keys({"alt+m"});
  std::string menu = OpenMenu();
  EXPECT_FALSE(menu.empty()) << "the Message menu did not open during the check";
  Screenshot("18-menu-open-during-check");
  if (!menu.empty()) {
    // Drawn below the menu bar, over the page.
    Rect bar = Geometry(window), popup = Geometry(menu);
    EXPECT_GT(popup.y, bar.y);
    EXPECT_GT(popup.height, 50);
  }
  Keys({"d"});  // Delete Message's mnemonic: greyed, so the menu stays open
  EXPECT_NE(OpenMenu(), "") << "Delete Message was enabled during the check";
  Keys({"Escape"});
  EXPECT_EQ(OpenMenu(), "") << "Escape did not close the menu";
  EXPECT_EQ(PageShown(window), Page::Busy) << "the Escape that closed the menu cancelled the check";

  std::chrono::milliseconds busy = BusyAfter(window, "Escape", 10s);
  EXPECT_LT(busy, 3s) << "Escape did not end the wait for the held reply";
  EXPECT_TRUE(WaitForPage(window, Page::Message, 10s)) << "the stored message did not come back";
  EXPECT_NE(WindowName(window), "VUMO Client");
  Screenshot("19-check-cancelled-by-escape");
  EXPECT_FALSE(run->Exited(0ms));

  // The next check, with a prompt reply, ends on the messages as usual.
  service_.LoadScenario(testing_support::DemoScenario());
  FocusThePage(window);
  Keys({"F5"});
  EXPECT_TRUE(WaitForCalls("getOffersForRecords", checks + 2, 10s)) << "F5 started no check";
  EXPECT_TRUE(WaitForPage(window, Page::Message, 15s)) << "the check after the cancelled one did not end well";
  Screenshot("20-check-after-cancel");
  FocusThePage(window);
  Keys({"ctrl+q"});
  EXPECT_EQ(run->Exited(10s), 0);
}

// Closing the window while a check waits for the server, by the menu's key or as a window
// manager does, ends the program at once with status 0; the messages stored before the check
// are all still there, in a sound store.
TEST_F(ClientTest, ClosingTheWindowDuringACheckEndsAtOnceWithTheStoreIntact) {
  if (StartDisplay().empty()) return testing_support::SkipOrFail("Xvfb is not available");
  OptIn();
  Subscribe("VESK", {"support", "news"});
  ASSERT_TRUE(StoreMessagesUnattended());
  DelayReplies("getOffersForRecords", kHeldReplySeconds);
  struct Case {
    std::string name;
    std::function<void(const std::string& window)> close;
  } cases[] = {
      {"Ctrl+Q", [this](const std::string& window) { FocusThePage(window); Keys({"ctrl+q"}); }},
      {"a window manager's close", [this](const std::string& window) { CloseLikeAWindowManager(window); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string stored = StoredMessageRows();
    size_t checks = Calls("getOffersForRecords");
    auto run = Client({"/test"});
    ASSERT_TRUE(WaitForCalls("getOffersForRecords", checks + 1, 20s)) << "no check started";
    std::string window = FindWindow("VUMO|Vesk|BIOS");
    ASSERT_FALSE(window.empty());
    c.close(window);
    EXPECT_EQ(run->Exited(5s), 0) << "the program did not end within 5 s of the close";
    run.reset();
    EXPECT_EQ(StoredMessageRows(), stored);
    EXPECT_EQ(StoreIntegrity(), "ok");
  }
}

// The Cancel link of the Channels and Checking pages, reached with the keyboard, ends the wait
// the same way: nothing was stored yet, so the empty page shows, without an error; after a
// cancelled catalogue refresh no check follows.
TEST_F(ClientTest, TheBusyPagesCancelLinkEndsTheWait) {
  if (StartDisplay().empty()) return testing_support::SkipOrFail("Xvfb is not available");
  OptIn();
  Subscribe("VESK", {"support"});
  struct Case {
    std::string method, screenshot;
    bool byMouse;
  } cases[] = {
      {"getAllChannelsWithInfo", "21-channels-cancelled-by-link", false},
      {"getOffersForRecords", "22-checking-cancelled-by-link", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    DelayReplies(c.method, kHeldReplySeconds);
    size_t calls = Calls(c.method);
    auto run = Client({"/test"});
    ASSERT_TRUE(WaitForCalls(c.method, calls + 1, 20s));
    std::string window = FindWindow("VUMO");
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(WaitForPage(window, Page::Busy, 5s));
    Screenshot(c.screenshot + "-before");
    size_t checks = Calls("getOffersForRecords");
    std::function<void()> activate = [&] {
      // The link is centred 60 pixels above the window's bottom (12 above the row of buttons).
      Rect r = Geometry(window);
      Click(r.x + r.width / 2, r.y + r.height - 60);
    };
    if (!c.byMouse) {
      FocusThePage(window);
      Keys({"Tab"});  // the link is the page's only control
      activate = [&] {
        testing_support::RunProgram("/usr/bin/env", {"DISPLAY=" + display_, "xdotool", "key", "Return"});
      };
    }
    std::chrono::milliseconds busy = BusyAfter(window, activate, 10s);
    EXPECT_LT(busy, 3s) << "the Cancel link did not end the wait for the held reply";
    EXPECT_TRUE(WaitForPage(window, Page::Quiet, 3s)) << "not the empty page";
    EXPECT_EQ(WindowName(window), "VUMO Client");
    std::this_thread::sleep_for(2s);
    EXPECT_EQ(PageShown(window), Page::Quiet);
    Screenshot(c.screenshot);
    EXPECT_EQ(Calls("getOffersForRecords"), checks) << "a check started after the cancel";
    EXPECT_FALSE(run->Exited(0ms));
  }
}

}  // namespace

namespace {

// Every file (anything but a folder) under `folder`.
std::vector<std::string> FilesUnder(const std::string& folder) {
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
    if (!entry.is_directory()) files.push_back(entry.path().string());
  return files;
}

// The desktop's preference from the settings portal: dark turns the welcome page and the buttons
// dark, light leaves them as they always were; the pictures are drawn for the screen's scale.
TEST_F(ClientTest, TheDesktopsDarkPreferenceTurnsThePageAndTheButtonsDark) {
  if (StartDisplay("2048x1536").empty()) return testing_support::SkipOrFail("Xvfb is not available");
  if (!StartNotificationServer({})) return testing_support::SkipOrFail("no private session bus");
  struct {
    const char* scheme;
    int scale;
    const char* page;  // the welcome page's background below its text
    const char* gear;  // the Preferences button's picture
  } cases[] = {
      {"1", 1, "#202127", "#A4A8EC"},
      {"2", 1, "#FFFFFF", "#505598"},
      {"1", 2, "#202127", "#A4A8EC"},
      {"2", 2, "#FFFFFF", "#505598"},
  };
  for (const auto& c : cases) {
    std::string ready = home_.Path() + "/portal-" + c.scheme + std::to_string(c.scale);
    auto portal = std::make_unique<Child>(std::vector<std::string>{VUMO_PORTAL_PATH, c.scheme, ready},
                                          std::vector<std::string>{"DBUS_SESSION_BUS_ADDRESS=" + busAddress_});
    ASSERT_TRUE(Appears(ready));
    clientEnvironment_ = {"GDK_SCALE=" + std::to_string(c.scale)};
    auto client = Client({"/test"});
    std::this_thread::sleep_for(7s);
    std::string name = std::string(c.scheme[0] == '1' ? "dark" : "light") + "-" + std::to_string(c.scale) + "x";
    Screenshot("style-" + name);
    std::string window = FindWindow("Welcome to the VUMO Client");
    ASSERT_FALSE(window.empty()) << name;
    Rect r = Geometry(window);
    int row = 40 * c.scale;  // the row of buttons at the window's foot
    EXPECT_NE(ColoursOf({r.x, r.y + r.height - row - 20 * c.scale, r.width, 10 * c.scale}).find(c.page),
              std::string::npos)
        << name;
    EXPECT_NE(ColoursOf({r.x, r.y + r.height - row, r.width / 3, row}).find(c.gear), std::string::npos) << name;
    client.reset();
    portal.reset();
    std::this_thread::sleep_for(1s);  // the portal's name is free again
  }
}

// --help and --version answer without a display and before anything with an effect: the fresh
// home they ran in holds no store, no hive and no lock afterwards, even with /auto beside them.
TEST(ClientInformation, HelpAndVersionAnswerWithoutADisplayAndLeaveNothingBehind) {
  struct {
    std::vector<std::string> args;
    std::string expected;
  } cases[] = {
      {{"--help"}, "  /schedule DATE   register the periodic check"},
      {{"-h"}, "usage: vumoClient [SWITCH]..."},
      {{"/auto", "/test", "--help"}, "default rpc.vumo-service.net"},
      {{"--version"}, std::string("vumoClient ") + platform::kDisplayVersion + " (build "},
      {{"/auto", "--version"}, std::string("vumoClient ") + platform::kDisplayVersion},
  };
  for (const auto& c : cases) {
    testing_support::TempHome home;
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    auto result = testing_support::RunProgram(VUMO_CLIENT_PATH, c.args);
    std::string shown = c.args.back();
    EXPECT_EQ(result.exitCode, 0) << shown << ": " << result.err;
    EXPECT_NE(result.out.find(c.expected), std::string::npos) << shown << ": " << result.out;
    EXPECT_EQ(result.err, "") << shown;
    EXPECT_EQ(FilesUnder(home.Path()), std::vector<std::string>{}) << shown;
  }
}

// The help of both programs speaks the user's language, the same choice the window's texts follow.
TEST(ClientInformation, TheHelpOfBothProgramsIsGermanUnderAGermanLocale) {
  testing_support::ScopedEnv language("LANGUAGE", std::nullopt), all("LC_ALL", std::nullopt),
      messages("LC_MESSAGES", std::nullopt), lang("LANG", "de_DE.UTF-8");
  struct {
    const char* program;
    std::string start;
    std::string line;
  } cases[] = {
      {VUMO_CLIENT_PATH, "Aufruf: vumoClient [SCHALTER]...\n", "  /schedule DATUM  die regelmäßige Prüfung"},
      {VUMO_SCHEDULER_PATH, "Aufruf: vumoScheduler\n", "  LastRun       Sekunden seit 1970"},
  };
  for (const auto& c : cases) {
    auto result = testing_support::RunProgram(c.program, {"--help"});
    EXPECT_EQ(result.exitCode, 0) << c.program;
    EXPECT_TRUE(result.out.starts_with(c.start)) << result.out;
    EXPECT_NE(result.out.find(c.line), std::string::npos) << result.out;
  }
}

}  // namespace
