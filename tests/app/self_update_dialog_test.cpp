/*
 * Drives SelfUpdateDialog against a local vendor service that serves scripted update answers, with
 * a fake window that records what the dialog shows. The fixture's Environment gives each dialog
 * its run settings, a poster onto the test's UI queue, the document, and hooks for closing the
 * main window and starting programs; Settle handles posted notifications until the dialog lets go
 * of its worker. The tests cover each end of a run, restarting, an installer that cannot start,
 * marking install for unwritable program folders, and the view making one dialog for
 * DownloadUpdate.
 */
#include "app/self_update_dialog.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/message_view.h"
#include "engine/murmex_doc.h"
#include "platform/process.h"
#include "platform/res_string.h"
#include "server/error_texts.h"
#include "support/silent_tray.h"
#include "support/temp_home.h"
#include "support/ui_queue.h"
#include "support/vendor_service.h"
#include "update/update_request.h"

namespace app {
namespace {

namespace fs = std::filesystem;
using platform::ResString;
using platform::Text;

// Starts from the texts and zero progress a dialog shows first, so progress.back() has a value
// before any update arrives.
struct FakeUpdateWindow : UpdateDialogWindow {
  std::string status = "Downloading Update", cancelText = "Cancel";
  std::vector<int> progress{0};
  // everEnabled stays true once install was enabled, even after it is disabled again.
  bool error = false, installEnabled = false, everEnabled = false, elevated = false, shown = false;
  std::vector<std::string> boxes;
  // Lets a test act at the moment a given status is shown.
  std::function<void(const std::string&)> onStatus;

  void SetStatusText(const std::string& text) override {
    status = text;
    if (onStatus) onStatus(text);
  }
  void SetProgress(int percent) override { progress.push_back(percent); }
  void SetProgressError(bool e) override { error = e; }
  void SetCancelText(const std::string& text) override { cancelText = text; }
  void EnableInstall(bool enable) override {
    installEnabled = enable;
    everEnabled |= enable;
  }
  void MarkInstallElevated() override { elevated = true; }
  void ShowDialog() override { shown = true; }
  void HideDialog() override { shown = false; }
  // Caption and text are joined as "caption: text" so one string checks both.
  void ShowErrorBox(const std::string& text, const std::string& caption) override {
    boxes.push_back(caption + ": " + text);
  }
};

class SelfUpdateTest : public ::testing::Test {
 protected:
  // One service serves the whole suite; each test sets its answer with Serve before making a
  // dialog.
  static void SetUpTestSuite() { service_ = new testing_support::VendorService(testing_support::DemoScenario()); }
  static void TearDownTestSuite() { delete service_; }

  SelfUpdateTest() : db_(home_.Path() + "/murmex.dat", false) {
    settings_.Set("USID", "u-1");
    docEnvironment_.database = &db_;
    docEnvironment_.settings = &settings_;
    docEnvironment_.startup = &startup_;
    // The document sees a fixed clock and folders inside the temporary home.
    docEnvironment_.now = [] { return int64_t{1'700'000'000}; };
    docEnvironment_.programDirectory = ProgramFolder();
    docEnvironment_.appDataDirectory = home_.Path() + "/appdata";
    doc_ = std::make_unique<engine::CMurmexDoc>(docEnvironment_);
    // Both folders exist before any dialog, so the download and the installer have somewhere to
    // write.
    fs::create_directories(Temp());
    fs::create_directories(ProgramFolder());
  }

  std::string Temp() const { return home_.Path() + "/tmp"; }
  std::string ProgramFolder() const { return home_.Path() + "/program"; }

  SelfUpdateEnvironment Environment() {
    SelfUpdateEnvironment environment;
    // For each source the URL is the service's host and port plus UpdatePath(source), with the
    // service's CA file as an extra anchor and a connection check that always answers yes.
    environment.runSettings = [this](const std::string& source) {
      update::UpdateRunSettings settings;
      settings.url = "http://" + service_->HostPort() + update::UpdatePath(source);
      settings.tempFolder = Temp();
      settings.extraAnchorFile = service_->CaFile();
      settings.connectionAvailable = [] { return true; };
      return settings;
    };
    environment.post = ui_.Poster();
    environment.document = [this] { return doc_.get(); };
    environment.closeMainWindow = [this] { mainWindowClosed_ = true; };
    // Each argv is recorded before the program really starts, so a test sees both the call and
    // what the installer did.
    environment.startProgram = [this](const std::vector<std::string>& argv, const std::string& folder,
                                      const std::vector<std::string>& variables) {
      started_.push_back(argv);
      return platform::StartProgramIn(argv, folder, variables);
    };
    // A test sets programFolder_ only to try a folder other than the default.
    environment.programFolder = programFolder_.empty() ? ProgramFolder() : programFolder_;
    return environment;
  }

  // A dialog for `source` as DownloadUpdate makes it, with its window kept for the test.
  std::unique_ptr<SelfUpdateDialog> Dialog(const std::string& source = "QORV") {
    auto window = std::make_unique<FakeUpdateWindow>();
    window_ = window.get();
    auto dialog = std::make_unique<SelfUpdateDialog>(source, std::move(window), Environment());
    // Called here as the dialog system would; the tests settle right after, so the run is under
    // way once this returns.
    dialog->OnInitDialog();
    return dialog;
  }

  void Serve(const std::string& updateJson) { service_->ServeUpdate(updateJson, home_.Path()); }
  // Handles notifications until the dialog has let go of its run.
  bool Settle(SelfUpdateDialog& dialog) {
    // Every caller asserts the result, so a run that never ends fails the test.
    return ui_.RunUntil([&] { return !dialog.HasWorker(); });
  }
  // Counts update requests in the service's log; searching again from at + 1 moves past each
  // match, so counts taken before and after show how many requests a restart made.
  size_t UpdateRequests() const {
    std::string json = service_->RequestsJson();
    size_t count = 0;
    for (size_t at = json.find("\"method\": \"update\""); at != std::string::npos;
         at = json.find("\"method\": \"update\"", at + 1))
      ++count;
    return count;
  }

  testing_support::TempHome home_;
  store::Database db_;
  store::Settings settings_;
  engine::StartupState startup_;
  engine::DocumentEnvironment docEnvironment_;
  std::unique_ptr<engine::CMurmexDoc> doc_;
  testing_support::UiQueue ui_;
  FakeUpdateWindow* window_ = nullptr;
  bool mainWindowClosed_ = false;
  std::string programFolder_;  // when not the default
  std::vector<std::vector<std::string>> started_;
  static testing_support::VendorService* service_;
};
testing_support::VendorService* SelfUpdateTest::service_ = nullptr;

TEST_F(SelfUpdateTest, NotFoundShowsTheCodeOnASecondLineWithARedBarAndClose) {
  // A 404 answer ends with a two-line status, a red bar, Close on the button, install never
  // enabled and no file.
  Serve(R"({"status": 404})");
  auto dialog = Dialog();
  ASSERT_TRUE(Settle(*dialog));
  EXPECT_EQ(window_->status, "Unable to download update from server:\nReceived bad HTTP code 404 from server.");
  EXPECT_TRUE(window_->error);
  EXPECT_EQ(window_->cancelText, "Close");
  EXPECT_FALSE(window_->everEnabled);
  EXPECT_EQ(dialog->DownloadedFile(), "");
}

TEST_F(SelfUpdateTest, ReadyEnablesInstallWhichStartsTheProgramAndClosesTheClient) {
  // The "maker" installer downloads to a ready state at 100 percent; OnOK then starts the file
  // with "/upgrade", closes the main window and disables install.
  Serve(R"({"installer": "maker"})");
  auto dialog = Dialog();
  ASSERT_TRUE(Settle(*dialog));
  EXPECT_EQ(window_->status, "Update downloaded successfully.  Ready to install!");
  EXPECT_TRUE(window_->installEnabled);
  EXPECT_FALSE(window_->error);
  EXPECT_EQ(window_->progress.back(), 100);
  std::string program = dialog->DownloadedFile();
  ASSERT_FALSE(program.empty());

  dialog->OnOK();
  ASSERT_EQ(started_.size(), 1u);
  EXPECT_EQ(started_[0], (std::vector<std::string>{program, "/upgrade"}));
  EXPECT_TRUE(mainWindowClosed_);
  EXPECT_FALSE(window_->installEnabled);
  EXPECT_TRUE(window_->boxes.empty());
  // The installer ran with the client's program folder and recorded the update there.
  std::string log = ProgramFolder() + "/update.log";
  // The installer runs on its own, so the test waits up to 200 times 25 ms, five seconds, for the
  // log it writes.
  for (int i = 0; i < 200 && !fs::exists(log); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
  EXPECT_TRUE(fs::exists(log));
}

TEST_F(SelfUpdateTest, BadDownloadsNeverEnableInstall) {
  // started_ is not reset between kinds, so no kind may start anything.
  for (const char* installer : {"other", "unsigned", "truncated", "tampered"}) {
    SCOPED_TRACE(installer);
    Serve(std::string(R"({"installer": ")") + installer + "\"}");
    auto dialog = Dialog();
    ASSERT_TRUE(Settle(*dialog));
    EXPECT_FALSE(window_->everEnabled);
    EXPECT_TRUE(window_->error);
    EXPECT_EQ(window_->cancelText, "Close");
    EXPECT_EQ(dialog->DownloadedFile(), "");
    // Install pressed anyway (the button is disabled) starts nothing.
    dialog->OnOK();
    EXPECT_TRUE(started_.empty());
    EXPECT_FALSE(mainWindowClosed_);
  }
  // Every file a rejected download left in the temporary folder lacks owner execute permission.
  for (const auto& entry : fs::directory_iterator(Temp()))
    EXPECT_EQ(fs::status(entry).permissions() & fs::perms::owner_exec, fs::perms::none) << entry.path();
}

TEST_F(SelfUpdateTest, CancelDuringTheDownloadThenANewRunStartsFromZero) {
  // The large size keeps the download going long enough to cancel it partway through.
  Serve(R"({"installer": "maker", "size": 3000000})");
  auto dialog = Dialog();
  // At the first "Downloading update" status the hook removes itself and posts OnCancel, so the
  // queue handles it as the next click.
  window_->onStatus = [&](const std::string& text) {
    if (!text.starts_with("Downloading update")) return;
    window_->onStatus = nullptr;
    ui_.Post([&] { dialog->OnCancel(); });  // the user's click, handled next
  };
  ASSERT_TRUE(Settle(*dialog));
  EXPECT_EQ(window_->status, "Cancelled.");
  EXPECT_TRUE(dialog->Closed());
  EXPECT_FALSE(window_->shown);
  EXPECT_EQ(window_->cancelText, "Cancel");  // a cancelled run does not finish
  int cancelledAt = window_->progress.back();
  // The cancel landed partway: above 15 and below 95 percent.
  EXPECT_GE(cancelledAt, 15);
  EXPECT_LT(cancelledAt, 95);

  size_t requests = UpdateRequests();
  // Cleared so front() is the value RestartUpdate sets at once, before its worker reports
  // anything.
  window_->progress.clear();
  dialog->RestartUpdate();
  EXPECT_FALSE(dialog->Closed());
  EXPECT_EQ(window_->progress.front(), 0);
  ASSERT_TRUE(Settle(*dialog));
  EXPECT_EQ(UpdateRequests(), requests + 1);
  EXPECT_EQ(window_->progress[1], 0);  // the new run's first status
  EXPECT_TRUE(window_->installEnabled);
  EXPECT_EQ(window_->progress.back(), 100);
}

TEST_F(SelfUpdateTest, AnInstallerThatCannotStartShowsTheSystemText) {
  Serve(R"({"installer": "maker"})");
  auto dialog = Dialog();
  ASSERT_TRUE(Settle(*dialog));
  ASSERT_TRUE(window_->installEnabled);
  // Mode 0600 takes away execute permission, so starting fails with EACCES and the box shows the
  // system text for that code.
  chmod(dialog->DownloadedFile().c_str(), 0600);
  // Set by hand so hiding the dialog on failure can be seen.
  window_->shown = true;
  dialog->OnOK();
  ASSERT_EQ(window_->boxes.size(), 1u);
  EXPECT_EQ(window_->boxes[0], "Update Error: Unable to start updater:\n" + server::SystemErrorText(EACCES));
  EXPECT_FALSE(window_->shown);
  EXPECT_FALSE(mainWindowClosed_);
}

TEST_F(SelfUpdateTest, RestartWaitsUntilTheUserClosedTheDialog) {
  Serve(R"({"status": 404})");
  auto dialog = Dialog();
  ASSERT_TRUE(Settle(*dialog));
  size_t requests = UpdateRequests();
  // A finished run still showing Close is not restarted: no worker starts and the button keeps
  // Close.
  dialog->RestartUpdate();  // the finished run was not closed yet
  EXPECT_FALSE(dialog->HasWorker());
  EXPECT_EQ(window_->cancelText, "Close");
  dialog->OnCancel();
  EXPECT_EQ(window_->status, "Unable to download update from server:\nReceived bad HTTP code 404 from server.");
  // After closing, a restart puts back Cancel, clears the red bar and makes exactly one more
  // request.
  dialog->RestartUpdate();
  EXPECT_EQ(window_->cancelText, "Cancel");
  EXPECT_FALSE(window_->error);
  ASSERT_TRUE(Settle(*dialog));
  EXPECT_EQ(UpdateRequests(), requests + 1);
}

TEST_F(SelfUpdateTest, AProgramFolderTheUserCannotWriteMarksInstall) {
  Serve(R"({"status": 404})");
  // The mark is set while the dialog is made: a writable folder leaves it off, a folder that does
  // not exist sets it.
  auto writable = Dialog();
  EXPECT_FALSE(window_->elevated);
  ASSERT_TRUE(Settle(*writable));
  std::string folder = ProgramFolder();
  programFolder_ = folder + "/not-there";
  auto missing = Dialog();
  EXPECT_TRUE(window_->elevated);
  ASSERT_TRUE(Settle(*missing));
  if (geteuid() != 0) {  // root may write any folder
    programFolder_ = folder;
    // Mode 0500 makes the folder read-only; write permission comes back right after the dialog is
    // made, before its run is settled.
    chmod(folder.c_str(), 0500);
    auto locked = Dialog();
    EXPECT_TRUE(window_->elevated);
    chmod(folder.c_str(), 0700);
    ASSERT_TRUE(Settle(*locked));
  }
}

// The page's DownloadUpdate: the dialog is made once, for the first source, and shown each time.
TEST_F(SelfUpdateTest, DownloadUpdateMakesTheDialogOnceAndShowsItAgain) {
  Serve(R"({"status": 404})");
  // The pane and frame do nothing; the test only needs createUpdateDialog, which counts the
  // dialogs made and keeps the latest window in window_.
  struct Pane : BrowserPane {
    void Navigate(const std::string&) override {}
    void ScriptValuesChanged() override {}
  } pane;
  struct Frame : FrameHost {
    void SetTitle(const std::string&) override {}
    void ShowCounter(const std::string&, bool) override {}
    void ShowProgress(int, bool) override {}
    void SetProgress(int) override {}
    void EnableButtons(bool, bool, bool, bool) override {}
    void SetWaitCursor(bool) override {}
    void ShowAndRaise() override {}
    void Close() override {}
    void Post(ViewMessage) override {}
    void StartPageTimer(int) override {}
    void KillPageTimer() override {}
    void ShowInformation(const std::string&, const std::string&) override {}
    void ShowError(const std::string&, const std::string&) override {}
    bool AskYesNo(const std::string&, const std::string&) override { return false; }
    std::optional<std::string> ChooseRegistrationFile() override { return std::nullopt; }
    void ShowLicense() override {}
    int RunPreferences(const std::string&, GeneralValues&, SubscriptionsPage&,
                       const std::function<bool()>&) override { return kSheetCancel; }
    void OpenExternal(const std::string&) override {}
  } frame;
  ViewEnvironment environment;
  environment.programPath = ProgramFolder() + "/vumoClient";
  testing_support::SilentTray tray;
  environment.trayIcon = &tray;
  environment.trayTimers = &tray;
  environment.activity = &tray;
  int made = 0;
  environment.createUpdateDialog = [&](const std::string& source) {
    ++made;
    auto window = std::make_unique<FakeUpdateWindow>();
    window_ = window.get();
    return std::make_unique<SelfUpdateDialog>(source, std::move(window), Environment());
  };
  CMurmexView view(*doc_, startup_, pane, frame, environment);
  size_t requests = UpdateRequests();
  // The first call makes and shows the dialog; after OnCancel hides it, a call for VESK shows the
  // same dialog again, still for QORV, and makes a second request.
  view.DownloadUpdate("QORV");
  ASSERT_TRUE(Settle(*view.UpdateDialog()));
  EXPECT_TRUE(window_->shown);
  view.UpdateDialog()->OnCancel();
  EXPECT_FALSE(window_->shown);
  view.DownloadUpdate("VESK");
  EXPECT_TRUE(window_->shown);
  ASSERT_TRUE(Settle(*view.UpdateDialog()));
  EXPECT_EQ(made, 1);
  EXPECT_EQ(view.UpdateDialog()->Source(), "QORV");
  EXPECT_EQ(UpdateRequests(), requests + 2);
  // A page's call by name reaches the same dialog.
  view.UpdateDialog()->OnCancel();
  view.CallScript("DownloadUpdate", "QORV");
  EXPECT_TRUE(window_->shown);
  ASSERT_TRUE(Settle(*view.UpdateDialog()));
  EXPECT_EQ(UpdateRequests(), requests + 3);
}

}  // namespace
}  // namespace app
