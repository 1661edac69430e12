// vumoClient: the desktop client. main() decides between the windowed program and, for an
// unattended start on a machine without a graphical session, the same engine flow without
// windows.
#include <unistd.h>
#include <wx/app.h>
#include <wx/evtloop.h>

#include <clocale>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <optional>

#include "app/announced_message.h"
#include "app/app_icon_wx.h"
#include "app/application_service.h"
#include "app/command_line.h"
#include "app/desktop_style_wx.h"
#include "app/dialogs_wx.h"
#include "app/instance_guard.h"
#include "app/main_frame_wx.h"
#include "app/startup_policy.h"
#include "app/toolkit_environment.h"
#include "engine/client_settings.h"
#include "engine/murmex_doc.h"
#include "platform/folders.h"
#include "platform/network.h"
#include "platform/process.h"
#include "platform/trace.h"
#include "platform/translation.h"
#include "schedule/scheduled_check.h"
#include "server/deployment.h"
#include "server/host_info.h"
#include "server/cancellation.h"
#include "server/proxy_error.h"

namespace app {
namespace {

// The process-wide start-up state and the single-instance guard, made before anything else.
struct Process {
  WOXACommandLineInfo command;
  engine::StartupState startup;
  server::HostInfo host;  // what this process tells the server; PrepareStart fills it in
  platform::InstanceLock lock{kInstanceGuid};
  std::optional<int> exitCode;  // set when start-up ended before the window opened
};

Process* process = nullptr;

// The document's environment for this process; the periodic check registers as the scheduler's.
engine::DocumentEnvironment SystemEnvironment(const Process& p) {
  engine::DocumentEnvironment environment = engine::DocumentEnvironment::System(p.startup, p.host);
  environment.registerScheduledCheck = schedule::RegisterPeriodicCheck;
  return environment;
}

constexpr int kUpgradeWaitMs = 30000;

PolicyHooks Hooks() {
  PolicyHooks hooks;
  hooks.osVersionAtLeast = server::OsVersionAtLeast;
  hooks.showVersionWarning = [](bool& dontShowAgain) {
    return ShowVersionWarningDialog(nullptr, dontShowAgain);
  };
  // Only the "/schedule" switch calls this, and registering is then the start's whole job: a
  // failure is reported and ends the program with status 1.
  hooks.registerScheduledCheck = [](const std::string& text, int frequency) {
    std::string error;
    if (schedule::RegisterScheduledCheck(text, frequency, schedule::ScheduleContext::System(),
                                         &error) == schedule::kOk)
      return;
    std::cerr << "vumoClient: /schedule failed: " << error << "\n";
    process->exitCode = 1;
  };
  hooks.removeScheduledTask = [](const std::string& folder, const std::string& name) {
    schedule::RemoveScheduledTask(folder, name);
  };
  hooks.oobeComplete = server::IsOobeComplete;
  hooks.networkAvailable = server::IsNetworkAvailable;
  return hooks;
}

// Single instance: an unattended start never disturbs a running instance; an interactive one
// asks it, and takes over when it gives way.
bool TakeInstance(Process& p) {
  if (p.lock.IsFirst()) return true;
  // Started again by an update installer: the client that ran it is closing, so this one waits
  // for it instead of asking it.
  if (p.command.upgrade && p.lock.WaitToBeFirst(kUpgradeWaitMs)) return true;
  if (p.command.autoRun || !AskRunningInstance(p.lock)) return false;
  return p.lock.WaitToBeFirst(250);
}

// Start-up up to the document: the store, the settings and the start-up policy. False ends it;
// `failed` tells an unusable store from a start the policy ended (a switch done, Exit chosen).
bool PrepareStart(Process& p, bool windows, bool* failed = nullptr) {
  store::Database* db = nullptr;
  try {
    db = &store::Database::Instance();
  } catch (const store::StorageException& e) {
    platform::Trace(e.what());
    if (failed) *failed = true;
    return false;
  }
  store::Settings& settings = store::Settings::Instance();
  store::LoadSettings(*db, settings);
  CreateUserProductKey(platform::ProgramPath());
  PolicyHooks hooks = Hooks();
  if (!windows) hooks.showVersionWarning = [](bool&) { return false; };
  if (!VersionWarning(p.command, settings, hooks)) return false;
  if (!ScheduleSwitch(p.command, hooks)) return false;
  if (!LogonStart(p.command, settings, hooks)) return false;
  p.startup.testMode = p.command.test;
  p.startup.autoMode = p.command.autoRun;
  if (p.command.import) p.startup.importFilePath = p.command.importPath;
  ResetSwitch(p.command, *db);
  ApplyMigration(OlderAssistantDatabasePath(), settings, p.startup, hooks, windows);
  // The language is known before the first server call of this start.
  p.host = server::HostInfo::FromEnvironment();
  return true;
}

void Shutdown(Process& p) {
  try {
    store::Database::Instance().CommitAndRelock();
  } catch (const store::StorageException&) {
  }
  p.lock.Release();
}

// An unattended start without a graphical session: the check runs and its messages are stored
// for later; nothing is announced.
int RunWithoutDisplay(Process& p) {
  if (!p.command.autoRun && !p.command.startup && !p.command.schedule) {
    std::cerr << "vumoClient: there is no graphical display (DISPLAY or WAYLAND_DISPLAY)\n";
    return 1;
  }
  if (!TakeInstance(p) || !PrepareStart(p, false)) return p.exitCode.value_or(0);
  if (p.startup.autoMode) {
    engine::CMurmexDoc doc(SystemEnvironment(p));
    doc.OnNewDocument();
    try {
      if (doc.Settings().OptedIn()) {
        // A stop request (SIGTERM, Ctrl+C) ends the exchange in flight; what came before is saved.
        server::CancelToken cancel = server::NewCancelToken();
        server::CancelOnSignals signals(cancel);
        engine::RunToEnd(*doc.UnattendedCheckOperation(cancel));
      } else {
        doc.SeedBuiltInContent();
      }
    } catch (const server::ProxyError& e) {
      platform::Trace(std::string("unattended check: ") + e.what());
    }
    doc.OnCloseDocument();
  }
  Shutdown(p);
  return 0;
}

class CMurmexApp : public wxApp {
 public:
  bool OnInit() override {
    // GTK took the whole locale from the environment at its start; numbers keep the C conventions.
    std::setlocale(LC_NUMERIC, "C");
    RestoreToolkitEnvironment();  // GTK has read it; what the client starts gets the user's
    // GTK's loop runs the default main context: the network monitor's changes arrive through it.
    platform::WatchNetworkFromMainLoop();
    Process& p = *process;
    bool failed = false;
    if (!PrepareStart(p, true, &failed)) {
      p.exitCode = failed ? 1 : p.exitCode.value_or(0);
      return false;
    }
    // The application's bus name from here on: the desktop's activations reach this client.
    service_ = ApplicationService::Start();
    doc_ = std::make_unique<engine::CMurmexDoc>(SystemEnvironment(p));
    if (!doc_->OnNewDocument()) return false;
    UseApplicationIconForEveryWindow();
    FollowDesktopColourScheme();

    ViewEnvironment environment;
    environment.programPath = platform::ProgramPath();
    environment.webHost = server::LoadDeployment().webHost;
    environment.reportAddress = "http://" + environment.webHost + "/vumo/report_msg.php";
    environment.restartFresh = [this] {
      RestartHooks hooks{[this] { if (GetTopWindow()) GetTopWindow()->Close(); },
                         [] { process->lock.Release(); },
                         [](const std::string& path) { return platform::StartProgram({path}); }};
      RestartFresh(store::Database::Instance(), platform::ProgramPath(), hooks);
    };
    environment.migratedPreferences = p.startup.migratedPreferences;
    environment.announced = &announced_;
    environment.openAnnounced = p.command.activated;
    environment.registerScheduledCheck = schedule::RegisterPeriodicCheck;
    environment.sourceManufacturer = [this] {
      return engine::SourceManufacturerOf(doc_->Host(), doc_->Settings());
    };
    auto* frame = new CMainFrame(*doc_, p.startup, std::move(environment), p.lock);
    frame->Place(p.startup.autoMode);
    if (!p.startup.autoMode) frame->Show();
    SetTopWindow(frame);
    frame->View().Logic().OnInitialUpdate();
    if (service_) {
      service_->SetHandler([this](const ActivationRequest& request) {
        // The window is gone once it closed; the program then ends and the request with it.
        auto* window = dynamic_cast<CMainFrame*>(GetTopWindow());
        if (window && !window->IsBeingDeleted()) window->OnActivation(request.messageId, request.startupId);
      });
    }
    return true;
  }

  int OnExit() override {
    service_.reset();
    Shutdown(*process);
    return wxApp::OnExit();
  }

 private:
  std::unique_ptr<engine::CMurmexDoc> doc_;
  std::unique_ptr<ApplicationService> service_;
  AnnouncedMessage announced_{AnnouncedMessage::DefaultPath()};
};

}  // namespace
}  // namespace app

wxIMPLEMENT_APP_NO_MAIN(app::CMurmexApp);

int main(int argc, char** argv) {
  std::vector<std::string> words(argv + 1, argv + argc);
  platform::InitTranslations();  // the help too speaks the user's language
  // Help and version are answered before anything with an effect: no lock, store or display.
  switch (app::FindInformationRequest(words)) {
    case app::InformationRequest::kHelp: std::cout << app::HelpText(); return 0;
    case app::InformationRequest::kVersion: std::cout << app::VersionText(); return 0;
    case app::InformationRequest::kNone: break;
  }
  platform::OpenLog("vumoClient", app::WantsVerboseLog(words));
  app::Process process;
  process.command = app::WOXACommandLineInfo::Parse(words);
  app::process = &process;
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if ((!x11 || !*x11) && (!wayland || !*wayland)) return app::RunWithoutDisplay(process);
  // Handing over to the running client, or giving way to it, is this start's whole job.
  if (!app::TakeInstance(process)) return 0;
  app::PrepareToolkitEnvironment();
  // The window toolkit sees only the program name: the switches are the program's own.
  int wxArgc = 1;
  int result = wxEntry(wxArgc, argv);
  return process.exitCode.value_or(result);
}
